// The test's own PulseAudio server and a reader of its sink's monitor.
#include "tests/support/pulse_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/process.h"

namespace {

// Gives the first line of the file, or empty when the file is missing or empty; the PID files are
// polled with it, so empty means "not written yet".
std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return {};
  return line;
}

// Each line read overwrites the last, so only the file's final line is kept; the failure messages
// quote that line of the log.
std::string LastLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  return last;
}

// kill -0 sends no signal and only tests whether the process exists, so a nonzero exit reads as
// ended.
bool Alive(const std::string& pid) { return platform::RunProcess({"kill", "-0", pid}, false).exitCode == 0; }

}  // namespace

PulseServer::PulseServer() {
  for (const char* name : {"home", "runtime", "config", "state"}) {
    std::filesystem::create_directories(dir_.path() / name);
  }
  // Owner-only permissions are set before start(), because the server's XDG_RUNTIME_DIR points at
  // this folder.
  std::filesystem::permissions(dir_.path() / "runtime", std::filesystem::perms::owner_all);
  start();
}

PulseServer::~PulseServer() { stop(); }

std::string PulseServer::address() const { return "unix:" + (dir_.path() / "native").string(); }

std::string PulseServer::childEnvironment() const {
  return "SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=" + address();
}

bool PulseServer::answers() const {
  // The address goes in as $1 rather than being spliced into the script, so the shell never parses
  // the folder's path; any failure of pactl, a missing server included, reads as false.
  return platform::RunProcess({"sh", "-c", "exec pactl -s \"$1\" info >/dev/null 2>&1", "sh", address()}, false)
             .exitCode == 0;
}

// Launches the server in the background, then polls every 20 ms for up to 60 s: first for the PID
// file, then for pactl to answer. A dead PID ends the wait early, and a timeout kills the PID it
// read.
bool PulseServer::start() {
  if (running()) return true;
  for (const char* program : {"pulseaudio", "pactl", "parec"}) {
    if (!platform::ProgramOnPath(program)) {
      why_ = std::string(program) + " is not installed (tools/install-deps.sh installs pulseaudio)";
      return false;
    }
  }
  const std::string dir = dir_.path().string();
  // Removing the old PID file keeps a PID left by an earlier run, after stop(), from being taken
  // for the new server's.
  std::filesystem::remove(dir_.path() / "pid");
  // No display and a session bus that leads nowhere: the server would
  // otherwise start a bus of its own. The inner shell writes its PID and
  // becomes the server, so the PID is the server's.
  platform::RunProcess(
      {"sh", "-c",
       "(env -u DISPLAY HOME=\"$1/home\" XDG_RUNTIME_DIR=\"$1/runtime\" XDG_CONFIG_HOME=\"$1/config\" "
       "PULSE_STATE_PATH=\"$1/state\" DBUS_SESSION_BUS_ADDRESS=\"unix:path=$1/no-bus\" "
       "DBUS_SYSTEM_BUS_ADDRESS=\"unix:path=$1/no-bus\" "
       "timeout -s KILL 600 sh -c 'echo $$ >\"$1/pid\"; exec pulseaudio -n --daemonize=no --exit-idle-time=-1 "
       "--use-pid-file=no --load=\"module-null-sink sink_name=$2\" "
       "--load=\"module-native-protocol-unix auth-anonymous=1 socket=$1/native\"' sh \"$1\" \"$2\" "
       ">>\"$1/log\" 2>&1 </dev/null &)",
       "sh", dir, kSink},
      false);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string pid;
  while (std::chrono::steady_clock::now() < end) {
    if (pid.empty()) pid = ReadLine(dir_.path() / "pid");
    if (!pid.empty()) {
      if (answers()) {
        pid_ = pid;
        why_.clear();
        return true;
      }
      // This is checked only after answers() fails, so a server that is already reachable is never
      // reported as dead.
      if (!Alive(pid)) {
        why_ = "pulseaudio ended at start: " + LastLines(dir_.path() / "log");
        return false;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!pid.empty()) platform::RunProcess({"kill", "-KILL", pid}, false);
  why_ = "pulseaudio took no clients within a minute: " + LastLines(dir_.path() / "log");
  return false;
}

void PulseServer::stop() {
  if (!running()) return;
  platform::RunProcess({"kill", "-KILL", pid_}, false);
  // pid_ is cleared before the wait, so running() is false and start() may launch again; the wait
  // ends after 60 s whether or not pactl still answers.
  pid_.clear();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answers() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool PulseServer::hangAt(const std::filesystem::path& socket) {
  // SIGSTOP leaves the process and its bound socket in place. Renaming the socket file moves the
  // path clients reach it by, so the old address refuses them. If the rename fails, the server
  // stays stopped and false is returned.
  if (!running() || platform::RunProcess({"kill", "-STOP", pid_}, false).exitCode != 0) return false;
  std::error_code ec;
  std::filesystem::rename(dir_.path() / "native", socket, ec);
  return !ec;
}

int PulseServer::waitingClients() const {
  // A listening socket's receive queue is its queue of connections not yet
  // accepted; it keeps the name it was bound to.
  const platform::ProcessResult listed = platform::RunProcess({"ss", "-xlnH"}, true);
  if (listed.exitCode != 0) return -1;
  // The path is padded with spaces so that a longer path beginning with this one does not match.
  const std::string name = " " + (dir_.path() / "native").string() + " ";
  for (size_t at = 0; at < listed.output.size();) {
    // find gives npos for a last line without a newline; min clamps it to the size, so substr
    // takes the rest.
    const size_t end = std::min(listed.output.find('\n', at), listed.output.size());
    const std::string line = listed.output.substr(at, end - at);
    at = end + 1;
    if (line.find(name) == std::string::npos) continue;
    char state[32] = {};
    int queued = -1;
    // The fields are netid, state, then receive queue. For example, a line "u_str LISTEN 2 128
    // ..." skips u_str, reads LISTEN and returns 2.
    if (std::sscanf(line.c_str(), "%*s %31s %d", state, &queued) == 2) return queued;
  }
  return -1;
}

PulseMonitor::PulseMonitor(const PulseServer& server) {
  const std::string pidFile = (dir_.path() / "pid").string();
  // The shell writes its own PID and then execs parec, so the file names parec's process. parec's
  // errors go to the monitor's log, and its raw samples come through the pipe.
  const std::string command = "echo $$ >'" + pidFile + "'; exec parec -s '" + server.address() +
                              "' -d " + PulseServer::kSink +
                              ".monitor --latency-msec=50 --raw --format=s16le --channels=2 --rate=44100 2>>'" +
                              (dir_.path() / "log").string() + "'";
  pipe_ = popen(command.c_str(), "r");
  if (!pipe_) {
    // With no pipe there is no reader, so ended_ is set here to let waits return at once.
    ended_ = true;
    return;
  }
  reader_ = std::thread([this] { read(); });
}

PulseMonitor::~PulseMonitor() {
  if (!pipe_) return;
  // parec wrote its PID before it became parec; until then the pipe is
  // still open, so wait for the file (or for the reader to end).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string pid;
  // Polls every 10 ms for up to 60 s until the PID appears or the reader has seen the pipe end.
  while (pid.empty() && std::chrono::steady_clock::now() < end) {
    pid = ReadLine(dir_.path() / "pid");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) break;
    }
    if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A plain kill (SIGTERM) ends parec, so fread sees end of file; join must come before pclose so
  // the reader never reads a closed stream.
  if (!pid.empty()) platform::RunProcess({"kill", pid}, false);
  reader_.join();
  pclose(pipe_);
}

// Decodes each read as little-endian signed 16-bit samples, left and right alike, and records the
// loudest absolute value of the read.
void PulseMonitor::read() {
  char bytes[4096];
  size_t kept = 0;  // an odd byte carried to the next read
  for (;;) {
    const size_t got = std::fread(bytes + kept, 1, sizeof bytes - kept, pipe_);
    if (got == 0) break;
    const size_t total = kept + got;
    int peak = 0;
    for (size_t at = 0; at + 1 < total; at += 2) {
      // For example, bytes 0x00 0x80 give 0x8000, which as int16_t is -32768, and abs turns it
      // into 32768.
      const int sample = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                                     static_cast<unsigned char>(bytes[at + 1]) << 8));
      peak = std::max(peak, std::abs(sample));
    }
    // An odd total leaves its last byte as the low half of the next sample, so it moves to the
    // front and the next fread fills in after it. For example, 4095 bytes decode 2047 samples and
    // carry 1.
    kept = total % 2;
    if (kept) bytes[0] = bytes[total - 1];
    std::lock_guard<std::mutex> lock(mutex_);
    listening_ = true;
    // Only a peak above the last recorded one is appended, so peaks_ only rises and its back is
    // the loudest since forget(). listening_ is set on the first read, even a silent one.
    if (peak > (peaks_.empty() ? 0 : peaks_.back().second)) peaks_.emplace_back(std::chrono::steady_clock::now(), peak);
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // This is reached when fread returns 0, at end of file or on an error; setting ended_ wakes
  // every wait so none runs to its bound.
  ended_ = true;
  changed_.notify_all();
}

bool PulseMonitor::waitUntilListening(std::chrono::seconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate also stops on ended_, but only listening_ decides the result, so a parec that
  // ended before any read gives false.
  return changed_.wait_for(lock, bound, [this] { return listening_ || ended_; }) && listening_;
}

bool PulseMonitor::waitForSound(int level, std::chrono::seconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto heard = [&] { return !peaks_.empty() && peaks_.back().second >= level; };
  changed_.wait_for(lock, bound, [&] { return heard() || ended_; });
  return heard();
}

std::chrono::steady_clock::time_point PulseMonitor::heardAt(int level) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Because peaks_ only rises, the first entry at or above the level is the earliest read that
  // reached it. The default time point means none did.
  for (const auto& [at, peak] : peaks_) {
    if (peak >= level) return at;
  }
  return {};
}

void PulseMonitor::forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty peaks_ makes 0 the baseline for the next append, so any nonzero peak is recorded
  // afresh.
  peaks_.clear();
}
