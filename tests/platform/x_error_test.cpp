// The engine's X error handlers over a whole video run on an X server of
// the test's own: SDL's video keeps the handlers it finds at its start and
// puts them back at its end, so they must be the engine's before it starts.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/video_window.h"
#include "platform/x11_display.h"
#include "tests/support/test_servers.h"
#include "tests/support/xvfb.h"

namespace {

void printError(const platform::XErrorReport& report) { std::fprintf(stderr, "engine: %s\n", report.text.c_str()); }
void printLost(const std::string& text) { std::fprintf(stderr, "engine: %s\n", text.c_str()); }

// An X server of the test's own. A death-test child, which runs the test's
// body again, uses its parent's.
struct TestDisplay {
  TestDisplay() {
    const char* inherited = std::getenv("ZEP_TEST_PARENT_DISPLAY");
    if (inherited && *inherited) {
      name = inherited;
      return;
    }
    server = std::make_unique<Xvfb>();
    name = server->display();
    if (!name.empty()) setenv("ZEP_TEST_PARENT_DISPLAY", name.c_str(), 1);
  }
  ~TestDisplay() {
    if (server) unsetenv("ZEP_TEST_PARENT_DISPLAY");
  }
  std::string why() const { return server ? server->why() : "no display"; }
  std::unique_ptr<Xvfb> server;
  std::string name;
};

}  // namespace

// After SDL's video has fully ended, an X error on a connection of its own
// reaches the engine's handler and the process goes on. In a child process:
// Xlib's handler is the process's, and a window made earlier in this process
// would hide what a fresh start meets.
TEST(XErrors, AnErrorAfterSDLsVideoEndedIsTheEnginesToReport) {
  const TestDisplay display;
  if (display.name.empty()) SERVER_UNAVAILABLE(display.why());
  const auto run = [&] {
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    platform::SetXReportSinks(&printError, &printLost);
    std::string why;
    SDL_Window* window = platform::CreateVideoWindow(u"x error test", 64, 64, SDL_WINDOW_HIDDEN, nullptr, &why);
    if (!window) {
      std::fprintf(stderr, "no window: %s\n", why.c_str());
      std::_Exit(2);
    }
    platform::DestroyVideoWindow(window);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) std::_Exit(3);
    Display* fresh = XOpenDisplay(display.name.c_str());
    if (!fresh) std::_Exit(4);
    XMapWindow(fresh, 0x1FFFFFFF);  // a window of no client: BadWindow
    XSync(fresh, False);
    XCloseDisplay(fresh);
    std::fflush(nullptr);
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "engine: BadWindow[^\n]*request 8\\.0");
}
