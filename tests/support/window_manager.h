// A window manager (openbox, fluxbox) on a test's own X server, with a home
// folder of its own (for what it writes there), ended by its PID when the
// object goes and in any case after ten minutes. The test waits for it to
// run (XClient::waitForWindowManager); a test whose window manager is not
// installed ends with SERVER_UNAVAILABLE(why()) (tests/support/test_servers.h).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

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
    platform::RunProcess({"sh", "-c",
                          "HOME=\"$1\" DISPLAY=\"$2\" timeout 600 \"$3\" >\"$1/log\" 2>&1 </dev/null & "
                          "echo $! >\"$1/pid\"",
                          "sh", dir, display, program},
                         false);
    std::ifstream in(dir_.path() / "pid");
    std::getline(in, pid_);
    if (pid_.empty()) why_ = program + " did not start";
  }
  ~WindowManager() {
    if (!pid_.empty()) platform::RunProcess({"kill", pid_}, false);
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
  TempDir dir_;
  std::string pid_;
  std::string why_;
};
