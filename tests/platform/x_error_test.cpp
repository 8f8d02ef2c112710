// The engine's X error handlers over a whole video run on an X server of
// the test's own: SDL's video keeps the handlers it finds at its start and
// puts them back at its end, so they must be the engine's before it starts.
// And where the server's input focus is, seen from the engine's windows,
// and which window another program's dialog is.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>
#include <vector>

#include "platform/video_window.h"
#include "platform/x11_display.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_support.h"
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

namespace {

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Whether the windows are all viewable, waited for up to 20 s.
bool AllViewable(Display* display, std::initializer_list<Window> windows) {
  const auto all = [&] {
    return std::all_of(windows.begin(), windows.end(), [&](Window w) { return Viewable(display, w); });
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!all() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return all();
}

}  // namespace

// Where the focus is, seen from a game window and its box, for each place
// another client puts it: on no window at all (None, PointerRoot, and,
// where a window manager lists the windows it manages, a window it does
// not list, such as its own), on another program's window, or on one of
// the engine's (or inside one). With no window manager every window is
// some program's.
TEST(XFocus, TheFocusIsAmongTheWindowsOnNoWindowOrElsewhere) {
  Xvfb server;
  if (server.display().empty()) SERVER_UNAVAILABLE(server.why());
  const ScopedEnv displayName("DISPLAY", server.display().c_str());
  const ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  std::string why;
  using Video = std::unique_ptr<SDL_Window, void (*)(SDL_Window*)>;
  const Video game(platform::CreateVideoWindow(u"game", 200, 150, 0, nullptr, &why), platform::DestroyVideoWindow);
  const Video box(platform::CreateVideoWindow(u"box", 100, 50, 0, nullptr, &why), platform::DestroyVideoWindow);
  const std::unique_ptr<Display, int (*)(Display*)> client(XOpenDisplay(server.display().c_str()), XCloseDisplay);
  ASSERT_TRUE(game && box && client) << why;
  Display* display = client.get();
  SDL_Window* const ours[] = {game.get(), box.get()};
  const Window root = DefaultRootWindow(display);
  const Window gameId = platform::XWindowIdOf(game.get()), boxId = platform::XWindowIdOf(box.get());
  XSetWindowAttributes unmanaged{};
  unmanaged.override_redirect = True;
  const Window own = XCreateWindow(display, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect, &unmanaged);
  const Window other = XCreateSimpleWindow(display, root, 300, 300, 100, 100, 0, 0, 0);
  const Window inOther = XCreateSimpleWindow(display, other, 10, 10, 20, 20, 0, 0, 0);
  const Window inBox = XCreateSimpleWindow(display, boxId, 10, 10, 20, 20, 0, 0, 0);
  for (const Window w : {own, other, inOther, inBox}) XMapWindow(display, w);
  XSync(display, False);
  ASSERT_TRUE(AllViewable(display, {gameId, boxId, own, other, inOther, inBox}));

  using platform::XFocus;
  struct Row {
    const char* where;
    Window focus;
    XFocus bare, managed;  // with no window manager; with one that lists the windows it manages
  };
  const Row rows[] = {
      {"None", None, XFocus::kNoWindow, XFocus::kNoWindow},
      {"PointerRoot", PointerRoot, XFocus::kNoWindow, XFocus::kNoWindow},
      {"an unmanaged window", own, XFocus::kElsewhere, XFocus::kNoWindow},
      {"another program's window", other, XFocus::kElsewhere, XFocus::kElsewhere},
      {"inside another program's window", inOther, XFocus::kElsewhere, XFocus::kElsewhere},
      {"the game", gameId, XFocus::kAmong, XFocus::kAmong},
      {"the box", boxId, XFocus::kAmong, XFocus::kAmong},
      {"inside the box", inBox, XFocus::kAmong, XFocus::kAmong},
  };
  const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
  for (const bool managed : {false, true}) {
    if (managed) {
      unsigned long listed[] = {gameId, other, boxId};
      XChangeProperty(display, root, clientList, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(listed), 3);
    }
    for (const Row& row : rows) {
      XSetInputFocus(display, row.focus, RevertToNone, CurrentTime);
      XSync(display, False);
      EXPECT_EQ(platform::GetXFocusAmong(ours, 2), managed ? row.managed : row.bare)
          << row.where << (managed ? ", managed" : ", no window manager");
    }
  }
}

// Another program's dialog is the shown window of the program's process
// id on this host: it is made the owner's dialog, whole on the screen;
// another host's window, or another process's, is left alone.
TEST(XForeignDialogs, TheDialogIsTheWindowOfTheProcessOnThisHost) {
  Xvfb server;
  if (server.display().empty()) SERVER_UNAVAILABLE(server.why());
  const ScopedEnv displayName("DISPLAY", server.display().c_str());
  const std::unique_ptr<Display, int (*)(Display*)> client(XOpenDisplay(server.display().c_str()), XCloseDisplay);
  ASSERT_TRUE(client);
  Display* display = client.get();
  const Window root = DefaultRootWindow(display);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const Window owner = XCreateSimpleWindow(display, root, 100, 100, 200, 150, 0, 0, 0);
  XMapWindow(display, owner);
  struct Row {
    const char* what;
    long pid;
    const char* machine;  // null: none
    long program;         // the process whose dialog is looked for
    bool adopted;
  };
  const Row rows[] = {
      {"another host's", 4001, "elsewhere.example", 4001, false},
      {"no host's", 4002, nullptr, 4002, false},
      {"another process's", 4003, host, 4004, false},
      {"the process's on this host", 4005, host, 4005, true},
  };
  for (const Row& row : rows) {
    // Taller than the screen.
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 300, 1000, 0, 0, 0);
    const long pid = row.pid;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (row.machine) {
      XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(row.machine), static_cast<int>(std::strlen(row.machine)));
    }
    XMapWindow(display, window);
    XSync(display, False);
    ASSERT_TRUE(AllViewable(display, {window, owner})) << row.what;
    platform::XForeignDialog dialog(owner, row.program);
    EXPECT_EQ(dialog.adopt(), row.adopted) << row.what;
    Window transientFor = 0;
    XGetTransientForHint(display, window, &transientFor);
    EXPECT_EQ(transientFor, row.adopted ? owner : 0) << row.what;
    XWindowAttributes attributes;
    XSync(display, False);
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.y + attributes.height <= 768, row.adopted) << row.what;
    XDestroyWindow(display, window);
  }
}
