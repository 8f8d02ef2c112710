// A window manager (openbox, fluxbox) on a test's own X server, with a home
// folder of its own (for what it writes there), killed by its PID when the
// object goes and in any case after ten minutes. The test waits for it to
// run (XClient::waitForWindowManager); a test whose window manager is not
// installed ends with SERVER_UNAVAILABLE(why()) (tests/support/test_servers.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "tests/support/test_support.h"

class WindowManager {
 public:
  WindowManager(const std::string& program, const std::string& display) {
    if (!platform::ProgramOnPath(program)) {
      why_ = program + " is not installed (tools/install-deps.sh installs it)";
      return;
    }
    const std::string dir = dir_.path().string();
    // fluxbox leaves the root window's picture alone: the tool it sets it
    // with is missing here, and says so in a window over the test's.
    if (program == "fluxbox") dir_.write(".fluxbox/overlay", "background: none\n");
    // The window manager writes its own PID (exec keeps it): fluxbox does
    // not end on the SIGTERM timeout would pass on, so it is killed itself.
    platform::RunProcess({"sh", "-c",
                          "HOME=\"$1\" DISPLAY=\"$2\" timeout -s KILL 600 sh -c 'echo $$ >\"$1/pid\"; exec \"$2\"' "
                          "sh \"$1\" \"$3\" >\"$1/log\" 2>&1 </dev/null &",
                          "sh", dir, display, program},
                         false);
    // Written once the window manager's shell runs.
    for (int i = 0; i < 1000 && readPid().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid_ = readPid();
    if (pid_.empty()) why_ = program + " did not start";
  }
  ~WindowManager() {
    if (!pid_.empty()) platform::RunProcess({"kill", "-KILL", pid_}, false);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // Why it does not run; empty when it was started.
  const std::string& why() const { return why_; }
  // What it wrote (for a failure's message).
  std::string log() const {
    std::ifstream in(dir_.path() / "log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string readPid() const {
    std::ifstream in(dir_.path() / "pid");
    std::string pid;
    std::getline(in, pid);
    return pid;
  }

  TempDir dir_;
  std::string pid_;
  std::string why_;
};
