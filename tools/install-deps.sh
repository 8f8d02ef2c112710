#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests, sanitizer and fuzz builds need.
# Quick when everything is already there; uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake g++ make pkg-config util-linux
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libsdl2-dev libopengl-dev libgl1-mesa-dri libx11-dev xvfb
  # The desktop tests: X core fonts (with them SDL's own box could show),
  # keys held on the server's keyboard, two window managers (fluxbox keeps
  # a full-screen window above the others); a sound server, and ss to see
  # the clients waiting on it.
  xfonts-base libxtst-dev openbox fluxbox pulseaudio iproute2
  # Folder and text dialogs, tested with the real program.
  zenity
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-dejavu-core
  libpng-dev zlib1g-dev
  libvorbis-dev libogg-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
