#!/usr/bin/env bash
# Keeps every outside header in its owner folder:
#   SDL, Xlib, POSIX/Linux system headers, fontconfig, FFmpeg -> platform/
#   OpenGL, FreeType, libpng                            -> gdev/
#   zlib                                                -> app/
#   libvorbis, libogg                                   -> sound/
# and the engine's layers in their order (the table below). Tests count as
# the folder they mirror for outside headers (tests/gdev/ may use OpenGL to
# read pixels back, for example) and stand outside the layers, as do bench/,
# fuzz/ and tools/: they may include any engine header. The C programs in
# tools/ stand alone (measuring helpers, never linked with the engine) and
# are not checked.
set -uo pipefail
cd "$(dirname "$0")/.."

# The engine's layers, lowest first. A layer is a folder. A file may include
# the headers of its own layer and of the layers listed before it, never
# those of a layer listed after it, so no library links back up and every
# folder can be built and tested on what stands before it. platform/ is the
# bottom: it includes no engine folder (it returns results and error codes;
# its callers log). core/ includes platform/ alone.
layers=(
  platform    # the Linux layer: SDL, POSIX and the other system libraries
  core        # formatter, log, string helpers, private heap, SharedRef, fatal, S-expression reader and values
  app         # application shell: game environment, configuration reader, events, timers, files, registry
  script      # scenario compiler, script machine, the built-in calling protocol
  gdev        # graphics device, images and fonts
  sound       # sound library, mixer and movie player
  window      # the main window, its frame step and the boxes it draws
  scene       # scene, layers and GUI, and the scene's start-up with the window
  gamestate   # game state, settings file and saves, flow mode
  setup       # installer, patcher and uninstaller
  userfunc    # the numbered built-in functions
  controller  # the application controller and its scheduler
  invoker     # the process entry of app_w
)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

layer=""
layer_of() {  # engine path -> $layer (empty for a path outside the engine)
  layer=""
  case "$1" in
    */*)
      layer=${1%%/*}
      [ -n "${rank[$layer]+x}" ] || layer="" ;;
  esac
}

owner=""
owner_of() {  # header -> $owner, its owner folder, or empty for everyone's
  case "$1" in
    SDL2/*|SDL.h|SDL_*.h|X11/*|unistd.h|fcntl.h|sys/*|spawn.h|iconv.h|dirent.h|pthread.h|dlfcn.h|pwd.h|poll.h|termios.h|fontconfig/*|libavformat/*|libavcodec/*|libswscale/*|libswresample/*|libavutil/*)
      owner=platform ;;
    GL/*|GLES*/*|EGL/*|ft2build.h|freetype/*|png.h|pngconf.h)
      owner=gdev ;;
    zlib.h|zconf.h)
      owner=app ;;
    vorbis/*|ogg/*)
      owner=sound ;;
    *) owner="" ;;
  esac
}

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
fail=0

while IFS= read -r file; do
  [[ "$file" == tools/*.c ]] && continue
  folder=${file#tests/}
  folder=${folder%%/*}
  file_layer=""
  if [[ "$file" != tests/* ]]; then
    layer_of "$file"
    file_layer=$layer
  fi
  while IFS= read -r line; do
    [[ $line =~ $include_re ]] || continue
    header=${BASH_REMATCH[1]}
    owner_of "$header"
    if [ -n "$owner" ] && [ "$owner" != "$folder" ]; then
      echo "check-includes: $file includes <$header>, which only $owner/ may include"
      fail=1
    fi
    [ -n "$file_layer" ] || continue
    layer_of "$header"
    if [ -n "$layer" ] && [ "${rank[$layer]}" -gt "${rank[$file_layer]}" ]; then
      if [ "$file_layer" = platform ]; then
        echo "check-includes: $file includes \"$header\": platform/ includes no engine folder"
      else
        echo "check-includes: $file includes \"$header\": layer $file_layer may not include layer $layer, which stands above it (tools/check-includes.sh, layers)"
      fi
      fail=1
    fi
  done < <(grep -E "$include_re" "$file")
done < <(git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.cc' '*.c')

if [ $fail -ne 0 ]; then
  exit 1
fi
echo "check-includes: ok"
