// A PulseAudio server of the test's own: a null sink and a unix socket in a
// temporary folder that also holds its home, runtime, configuration and state
// folders, so it never meets the machine's own server or the user's files.
// It is ended by its PID (and in any case after ten minutes) and can be
// started again on the same socket, as a sound server restarts under a game.
// What plays on the sink is heard on its monitor through a PulseMonitor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_servers.h"
#include "tests/support/test_support.h"

class PulseServer {
 public:
  // Starts the server; running() and why() tell how that went.
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool running() const { return !pid_.empty(); }
  // Why the last start failed (for the skip or failure message).
  const std::string& why() const { return why_; }

  // Starts the server on the socket it had before and waits until it takes
  // clients; false (with why()) when it did not within a minute.
  bool start();
  // Kills the server (SIGKILL, as a crash) and waits until its socket
  // refuses clients. Its clients meet a lost server.
  void stop();

  // Stops the server (SIGSTOP) as a server that hangs, and moves its
  // listening socket to `socket`: a client that connects there waits for an
  // answer for ever, while nothing could connect before the stop. It stays
  // stopped until it is killed. False when it does not run.
  bool hangAt(const std::filesystem::path& socket);
  // How many connections wait unaccepted on the server's listening socket
  // (ss -x); -1 when ss cannot tell.
  int waitingClients() const;

  // "unix:<folder>/native", for PULSE_SERVER or -s.
  std::string address() const;
  // The null sink's name; "<sink>.monitor" is its monitor source.
  static constexpr const char* kSink = "zep_test_sink";
  // The environment a child needs to play on this server, as words before
  // the program in a shell command (test binaries preset SDL's dummy driver).
  std::string childEnvironment() const;
  // The folder of the server's files (its log is "log").
  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  bool answers() const;  // pactl info succeeds

  TempDir dir_;
  std::string pid_;
  std::string why_;
};

// parec on the sink's monitor, read through a pipe while it runs (a parec
// ended by a signal would lose what it buffered). Signed 16-bit stereo at
// 44100 Hz, 50 ms latency.
class PulseMonitor {
 public:
  explicit PulseMonitor(const PulseServer& server);
  ~PulseMonitor();
  PulseMonitor(const PulseMonitor&) = delete;
  PulseMonitor& operator=(const PulseMonitor&) = delete;

  // True once parec runs and has delivered its first samples.
  bool waitUntilListening(std::chrono::seconds bound = std::chrono::seconds(60));
  // Waits until a sample of at least `level` (absolute) has been read since
  // the monitor started or since the last forget(); false when the bound
  // passed or parec ended first.
  bool waitForSound(int level = kHeard, std::chrono::seconds bound = std::chrono::seconds(60));
  // When the first such sample was read (valid after waitForSound's true).
  std::chrono::steady_clock::time_point heardAt(int level = kHeard) const;
  // Starts a fresh wait: what was heard so far no longer counts.
  void forget();

  // Above what a silent sink gives (exact zeros).
  static constexpr int kHeard = 64;

 private:
  void read();

  TempDir dir_;
  std::FILE* pipe_ = nullptr;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool listening_ = false;
  bool ended_ = false;
  // Each time the loudest sample since forget() grew: when, and to what.
  std::vector<std::pair<std::chrono::steady_clock::time_point, int>> peaks_;
};
