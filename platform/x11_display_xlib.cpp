// Xlib error handlers (process-wide, on every connection, SDL's included),
// the X server's own view of a window's size, input focus and held keys,
// over the display SDL opened; the window manager check on a connection of
// its own. The handlers may run on any thread that used a display.
#include "platform/x11_display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/window.h"

namespace platform {

namespace {

std::atomic<XErrorSink> g_protocolSink{nullptr};
std::atomic<XReportSink> g_lostSink{nullptr};

// A window of no client: any request on it is refused with BadWindow.
constexpr Window kNoWindow = 0x1FFFFFFF;

// Of each error the first kWrittenInFull are reported one by one; after
// that their count, at most once per kCountInterval.
constexpr uint64_t kWrittenInFull = 3;
constexpr std::chrono::minutes kCountInterval{1};

// Errors are the same when their code and request are: the resource id
// changes with every frame.
struct ErrorKind {
  unsigned code = 0;
  unsigned major = 0;
  unsigned minor = 0;
  bool operator<(const ErrorKind& o) const {
    return std::tie(code, major, minor) < std::tie(o.code, o.major, o.minor);
  }
};

struct ErrorCount {
  uint64_t seen = 0;
  uint64_t uncounted = 0;  // seen since the last line about this error
  std::chrono::steady_clock::time_point lastLine;
  std::string text;  // name and request, for the count line
  bool expected = false;
};

struct ErrorCounts {
  // Also held while the sink writes, so the lines of one error keep their
  // order. Sinks make no X requests.
  std::mutex mutex;
  std::map<ErrorKind, ErrorCount> kinds;
};

ErrorCounts& errorCounts() {
  static ErrorCounts* counts = new ErrorCounts;  // used up to the process's last moment
  return *counts;
}

void reportCount(XErrorSink sink, ErrorCount& count, std::chrono::steady_clock::time_point now) {
  XErrorReport report;
  report.text = count.text;
  report.expected = count.expected;
  report.more = count.uncounted;
  count.uncounted = 0;
  count.lastLine = now;
  if (sink) sink(report);
}

// Connections whose protocol errors are no news: the foreign dialog's,
// which looks at other programs' windows without holding the server, so
// any of them may be gone by the time a request reaches it.
struct QuietDisplays {
  std::mutex mutex;
  std::vector<Display*> displays;
};

QuietDisplays& quietDisplays() {
  static QuietDisplays* quiet = new QuietDisplays;  // used up to the process's last moment
  return *quiet;
}

void setQuiet(Display* display, bool quiet) {
  QuietDisplays& q = quietDisplays();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.displays.erase(std::remove(q.displays.begin(), q.displays.end(), display), q.displays.end());
  if (quiet) q.displays.push_back(display);
}

bool isQuiet(Display* display) {
  QuietDisplays& q = quietDisplays();
  std::lock_guard<std::mutex> lock(q.mutex);
  return std::find(q.displays.begin(), q.displays.end(), display) != q.displays.end();
}

int onProtocolError(Display* display, XErrorEvent* error) {
  if (isQuiet(display)) return 0;
  char name[160] = {};
  XGetErrorText(display, error->error_code, name, sizeof name);
  const ErrorKind kind{error->error_code, error->request_code, error->minor_code};
  char request[240];
  std::snprintf(request, sizeof request, "%s (request %u.%u", name, kind.major, kind.minor);
  const auto now = std::chrono::steady_clock::now();
  const XErrorSink sink = g_protocolSink.load();
  ErrorCounts& counts = errorCounts();
  std::lock_guard<std::mutex> lock(counts.mutex);
  ErrorCount& count = counts.kinds[kind];
  if (++count.seen <= kWrittenInFull) {
    count.text = std::string(request) + ")";
    count.expected = kind.code == BadWindow && kind.major == X_SendEvent;
    count.lastLine = now;
    char resource[40];
    std::snprintf(resource, sizeof resource, ", resource 0x%lx)", static_cast<unsigned long>(error->resourceid));
    XErrorReport report;
    report.text = request + std::string(resource);
    report.expected = count.expected;
    if (sink) sink(report);
    return 0;
  }
  ++count.uncounted;
  if (now - count.lastLine >= kCountInterval) reportCount(sink, count, now);
  return 0;
}

// Xlib ends the process itself when this returns: it does not. The first
// thread here writes what is held and ends the process; the others would
// end it before those lines are out, so they wait for that end.
int onConnectionLost(Display*) {
  static std::atomic<bool> claimed{false};
  thread_local bool reporting = false;
  if (!reporting) {
    if (claimed.exchange(true)) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    reporting = true;
    FlushXErrorCounts();
    if (XReportSink sink = g_lostSink.load()) sink("the connection to the X server was lost");
  }
  std::fflush(nullptr);
  std::_Exit(1);
}

bool x11Info(SDL_Window* window, Display** display, Window* xwindow) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display != nullptr;
}

void refuseRequests(Display* display, long times) {
  for (long i = 0; i < times; ++i) XMapWindow(display, kNoWindow);
  XSync(display, False);
}

// The SDL key code of a key's unshifted key symbol (0 for keys SDL's key
// codes leave to scan codes and the engine gives no virtual-key number).
int32_t sdlKeycodeOf(KeySym symbol) {
  if (symbol >= XK_A && symbol <= XK_Z) return static_cast<int32_t>(symbol - XK_A + SDLK_a);
  if (symbol >= XK_space && symbol <= XK_asciitilde) return static_cast<int32_t>(symbol);
  if (symbol >= XK_F1 && symbol <= XK_F12) return static_cast<int32_t>(symbol - XK_F1 + SDLK_F1);
  if (symbol >= XK_KP_1 && symbol <= XK_KP_9) return static_cast<int32_t>(symbol - XK_KP_1 + SDLK_KP_1);
  switch (symbol) {
    case XK_BackSpace: return SDLK_BACKSPACE;
    case XK_Tab:
    case XK_ISO_Left_Tab: return SDLK_TAB;
    case XK_Return: return SDLK_RETURN;
    case XK_KP_Enter: return SDLK_KP_ENTER;
    case XK_Escape: return SDLK_ESCAPE;
    case XK_Delete: return SDLK_DELETE;
    case XK_Shift_L: return SDLK_LSHIFT;
    case XK_Shift_R: return SDLK_RSHIFT;
    case XK_Control_L: return SDLK_LCTRL;
    case XK_Control_R: return SDLK_RCTRL;
    case XK_Alt_L: return SDLK_LALT;
    case XK_Alt_R: return SDLK_RALT;
    case XK_Prior: return SDLK_PAGEUP;
    case XK_Next: return SDLK_PAGEDOWN;
    case XK_End: return SDLK_END;
    case XK_Home: return SDLK_HOME;
    case XK_Left: return SDLK_LEFT;
    case XK_Up: return SDLK_UP;
    case XK_Right: return SDLK_RIGHT;
    case XK_Down: return SDLK_DOWN;
    case XK_Insert: return SDLK_INSERT;
    case XK_KP_0: return SDLK_KP_0;
    default: return 0;
  }
}

// The key's virtual-key number as SDL names the key, by its place: a
// keypad key's digit is its second level (the first, without Num Lock, is
// its arrow or Home), and SDL gives the digit either way.
uint32_t virtualKeyOf(Display* display, unsigned keycode) {
  if (keycode > 255) return 0;
  const KeyCode code = static_cast<KeyCode>(keycode);
  const KeySym shifted = XkbKeycodeToKeysym(display, code, 0, 1);
  if (shifted >= XK_KP_0 && shifted <= XK_KP_9) return VirtualKeyFromSdlKeycode(sdlKeycodeOf(shifted));
  return VirtualKeyFromSdlKeycode(sdlKeycodeOf(XkbKeycodeToKeysym(display, code, 0, 0)));
}

// The `n` 32-bit values of a window property of type `type` into `out`;
// false, with `out` untouched, unless exactly `n` such values are there.
bool readLongs(Display* display, Window window, Atom property, Atom type, long* out, unsigned long n) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, window, property, 0, static_cast<long>(n), False, type, &actual,
                                       &format, &count, &after, &data) == Success &&
                    data && actual == type && format == 32 && count == n;
  if (read) std::copy_n(reinterpret_cast<long*>(data), n, out);
  if (data) XFree(data);
  return read;
}

// The window a window property names, 0 when it names none.
Window windowNamedBy(Display* display, Window window, Atom property) {
  long named = 0;
  return readLongs(display, window, property, XA_WINDOW, &named, 1) ? static_cast<Window>(named) : 0;
}

// The children of `window`, bottom first; none where it is gone.
std::vector<Window> childrenOf(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

// Whether a window manager runs: the root window's _NET_SUPPORTING_WM_CHECK
// names an existing child window (one of `rootChildren`) that names itself the same way (a stale
// name counts as none). Under a server grab where a window the check names
// must not go between the look for it and the question put to it.
bool windowManagerRuns(Display* display, const std::vector<Window>& rootChildren) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const Window named = windowNamedBy(display, DefaultRootWindow(display), check);
  return named && std::find(rootChildren.begin(), rootChildren.end(), named) != rootChildren.end() &&
         windowNamedBy(display, named, check) == named;
}


// The first value of a 32-bit property, or `otherwise`.
long cardinalOf(Display* display, Window window, Atom property, Atom wanted, long otherwise) {
  long value = otherwise;
  readLongs(display, window, property, wanted, &value, 1);
  return value;
}

// The text of the window's WM_CLIENT_MACHINE, empty where it has none.
std::string clientMachineOf(Display* display, Window window) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string machine;
  if (XGetWindowProperty(display, window, XA_WM_CLIENT_MACHINE, 0, 64, False, AnyPropertyType, &actual, &format,
                         &count, &after, &data) == Success &&
      data && format == 8) {
    machine.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return machine;
}

// Whether `window`, of the attributes given, is the shown window of the
// process `pid` on the host `host`: viewable, no override-redirect one,
// and one a window manager has taken in (WM_STATE) where one runs.
bool isShownWindowOf(Display* display, Window window, const XWindowAttributes& attributes, long pid,
                     const std::string& host, bool managed) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  return attributes.map_state == IsViewable && !attributes.override_redirect &&
         cardinalOf(display, window, pidAtom, XA_CARDINAL, -1) == pid && clientMachineOf(display, window) == host &&
         (!managed || cardinalOf(display, window, wmState, wmState, -1) >= 0);
}

// The same, its attributes read first; a window gone meanwhile is none.
bool isShownWindowOf(Display* display, Window window, long pid, const std::string& host, bool managed) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) &&
         isShownWindowOf(display, window, attributes, pid, host, managed);
}

// The shown window of the process `pid` on `host` among `windows` (top
// first) or `depth` levels under them (a window manager's frame holds its
// client a level or two down), or 0. The tree may change while it is
// walked: a window gone on the way is passed over.
Window shownWindowAmong(Display* display, const std::vector<Window>& windows, long pid, const std::string& host,
                        bool managed, int depth) {
  for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, *window, &attributes) || attributes.map_state != IsViewable) continue;
    if (isShownWindowOf(display, *window, attributes, pid, host, managed)) return *window;
    if (depth == 0) continue;
    const Window found = shownWindowAmong(display, childrenOf(display, *window), pid, host, managed, depth - 1);
    if (found) return found;
  }
  return 0;
}

// This host's name, as a program on it gives in WM_CLIENT_MACHINE.
std::string localHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The window's frame edges (left, right, top, bottom) as the window
// manager tells them; all 0 where none runs or it tells none.
void frameEdgesOf(Display* display, Window window, bool managed, long edges[4]) {
  std::fill_n(edges, 4, 0L);
  if (!managed) return;
  const Atom extentsAtom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  readLongs(display, window, extentsAtom, XA_CARDINAL, edges, 4);
}

// Where the focus is, seen from `ours` (GetXFocusAmong), under a server grab.
XFocus focusAmong(Display* display, const std::vector<Window>& ours);

// Where the window lies on the screen.
DesktopRect placeOf(Display* display, Window window) {
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  DesktopRect place;
  if (!XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth)) return place;
  XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  return {x, y, static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

}  // namespace

void SetXReportSinks(XErrorSink protocolError, XReportSink connectionLost) {
  g_protocolSink.store(protocolError);
  g_lostSink.store(connectionLost);
}

void InstallXErrorHandlers() {
  XSetErrorHandler(onProtocolError);
  XSetIOErrorHandler(onConnectionLost);
}

void FlushXErrorCounts() {
  const auto now = std::chrono::steady_clock::now();
  const XErrorSink sink = g_protocolSink.load();
  ErrorCounts& counts = errorCounts();
  std::lock_guard<std::mutex> lock(counts.mutex);
  for (auto& [kind, count] : counts.kinds) {
    if (count.uncounted > 0) reportCount(sink, count, now);
  }
}

void RunXErrorTestHook(SDL_Window* window) {
  const char* hook = std::getenv("ZEP_TEST_X_ERROR");
  if (!hook) return;
  if (!window) {
    if (std::strcmp(hook, "end") != 0 || SDL_WasInit(SDL_INIT_VIDEO) != 0) return;
    if (Display* display = XOpenDisplay(nullptr)) {
      refuseRequests(display, 1);
      XCloseDisplay(display);
    }
    return;
  }
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Info(window, &display, &xwindow)) return;
  if (std::strcmp(hook, "1") == 0) {
    refuseRequests(display, 1);
  } else if (std::strcmp(hook, "sendevent") == 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = kNoWindow;
    event.xclient.format = 32;
    XSendEvent(display, kNoWindow, False, NoEventMask, &event);
    XSync(display, False);
  } else if (std::strncmp(hook, "repeat:", 7) == 0) {
    refuseRequests(display, std::clamp(std::strtol(hook + 7, nullptr, 10), 0L, 100000L));
  }
}

bool GetXWindowSize(SDL_Window* window, int* width, int* height) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Info(window, &display, &xwindow)) return false;
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, xwindow, &root, &x, &y, &w, &h, &border, &depth)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

void FocusXWindow(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Info(window, &display, &xwindow)) return;
  XSetInputFocus(display, xwindow, RevertToPointerRoot, CurrentTime);
  XFlush(display);
}

bool GetHeldXKeys(SDL_Window* window, std::vector<uint32_t>* virtualKeys) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Info(window, &display, &xwindow)) return false;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  virtualKeys->clear();
  for (unsigned keycode = 0; keycode < 256; ++keycode) {
    if (!(keys[keycode / 8] & (1 << (keycode % 8)))) continue;
    const uint32_t key = virtualKeyOf(display, keycode);
    if (key && std::find(virtualKeys->begin(), virtualKeys->end(), key) == virtualKeys->end()) {
      virtualKeys->push_back(key);
    }
  }
  return true;
}

void MarkXWindowModal(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Info(window, &display, &xwindow)) return;
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom marks[] = {XInternAtom(display, "_NET_WM_STATE_MODAL", False),
                  XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                  XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
  XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(marks), 3);
  XFlush(display);
}

void DropXWindowAbove(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Info(window, &display, &xwindow)) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xwindow;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 0;  // remove
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

bool IsXWindowViewable(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Info(window, &display, &xwindow)) return true;
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, xwindow, &attributes) && attributes.map_state == IsViewable;
}

XFocus GetXFocusAmong(SDL_Window* const* windows, size_t count) {
  Display* display = nullptr;
  std::vector<Window> ours;
  for (size_t i = 0; i < count; ++i) {
    Window xwindow = 0;
    if (x11Info(windows[i], &display, &xwindow)) ours.push_back(xwindow);
  }
  if (ours.empty()) return XFocus::kUnknown;
  // Held still while it walks up from the focus: no window on the way can
  // go (a request on one gone would be an error).
  XGrabServer(display);
  const XFocus focus = focusAmong(display, ours);
  XUngrabServer(display);
  XFlush(display);
  return focus;
}

namespace {

XFocus focusAmong(Display* display, const std::vector<Window>& ours) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return XFocus::kNoWindow;
  // The windows a window manager manages (none without one): the focus on
  // a window of none of them rests on one of the window manager's own,
  // between two that have it.
  std::vector<Window> clients;
  const Window root = DefaultRootWindow(display);
  const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", True);
  Atom type = 0;
  int format = 0;
  unsigned long listed = 0, after = 0;
  unsigned char* data = nullptr;
  const bool managed = list != None &&
                       XGetWindowProperty(display, root, list, 0, 4096, False, XA_WINDOW, &type, &format, &listed,
                                          &after, &data) == Success &&
                       data && format == 32;
  if (managed) {
    const unsigned long* ids = reinterpret_cast<const unsigned long*>(data);
    clients.assign(ids, ids + listed);
  }
  if (data) XFree(data);
  // From the focus up to the root: one of ours, or another program's.
  for (;;) {
    if (std::find(ours.begin(), ours.end(), focus) != ours.end()) return XFocus::kAmong;
    if (std::find(clients.begin(), clients.end(), focus) != clients.end()) return XFocus::kElsewhere;
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned childCount = 0;
    if (!XQueryTree(display, focus, &rootOut, &parent, &children, &childCount)) break;
    if (children) XFree(children);
    if (parent == root || parent == None) break;
    focus = parent;
  }
  return managed ? XFocus::kNoWindow : XFocus::kElsewhere;
}

}  // namespace

uint64_t XWindowIdOf(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  return x11Info(window, &display, &xwindow) ? static_cast<uint64_t>(xwindow) : 0;
}

XForeignDialog::XForeignDialog(uint64_t owner, long pid)
    : owner_(owner), pid_(pid), host_(localHostName()), searchEnd_(std::chrono::steady_clock::now() + kSearchFor) {
  const char* name = std::getenv("DISPLAY");
  if (owner_ && pid_ > 0 && !host_.empty() && name && *name) display_ = XOpenDisplay(name);
  if (display_) setQuiet(static_cast<Display*>(display_), true);
}

XForeignDialog::~XForeignDialog() {
  if (!display_) return;
  XCloseDisplay(static_cast<Display*>(display_));
  setQuiet(static_cast<Display*>(display_), false);
}

bool XForeignDialog::adopt() {
  if (!display_) return false;
  if (window_) {
    keepOnMonitor();
    return true;
  }
  if (std::chrono::steady_clock::now() >= searchEnd_) return false;
  Display* display = static_cast<Display*>(display_);
  // Looked for without holding the server: a desktop whose dialog shows
  // elsewhere would freeze at every look.
  const std::vector<Window> topLevel = childrenOf(display, DefaultRootWindow(display));
  const bool managed = windowManagerRuns(display, topLevel);
  const Window found = shownWindowAmong(display, topLevel, pid_, host_, managed, 2);
  return found && takeIn(found, managed);
}

bool XForeignDialog::takeIn(unsigned long found, bool managed) {
  Display* display = static_cast<Display*>(display_);
  const Window root = DefaultRootWindow(display);
  const Window owner = static_cast<Window>(owner_);
  const Window dialog = static_cast<Window>(found);
  // Held still while it checks again and acts: the window cannot go, nor
  // become another's, meanwhile.
  XGrabServer(display);
  XWindowAttributes ownerAttributes;
  if (isShownWindowOf(display, dialog, pid_, host_, managed) && XGetWindowAttributes(display, owner, &ownerAttributes)) {
    XSetTransientForHint(display, dialog, owner);
    owned_ = placeOf(display, owner);
    const DesktopRect screen{0, 0, DisplayWidth(display, DefaultScreen(display)),
                             DisplayHeight(display, DefaultScreen(display))};
    if (!MonitorHolding(owned_, DisplayBoundsAll(), &monitor_)) monitor_ = screen;
    // The frame kept on the monitor: the dialog's window shrinks where its
    // frame would not fit.
    long edges[4];
    frameEdgesOf(display, dialog, managed, edges);
    const DesktopRect client = placeOf(display, dialog);
    // A window manager places the frame's top left where the client asks
    // (north-west gravity); without one the client goes there itself.
    const DesktopRect at = FramedOver(owned_, monitor_, client.width, client.height,
                                      static_cast<int32_t>(edges[0] + edges[1]),
                                      static_cast<int32_t>(edges[2] + edges[3]));
    XMoveResizeWindow(display, dialog, at.x, at.y, static_cast<unsigned>(at.width), static_cast<unsigned>(at.height));
    XRaiseWindow(display, dialog);
    if (managed) {
      // As a pager asks (source 2): a window manager that holds back focus
      // taken by applications gives it.
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = dialog;
      event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;
      event.xclient.data.l[1] = CurrentTime;
      event.xclient.data.l[2] = static_cast<long>(owner);
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
      XSetInputFocus(display, dialog, RevertToPointerRoot, CurrentTime);
    }
    window_ = dialog;
  }
  XUngrabServer(display);
  XSync(display, False);
  return window_ != 0;
}

void XForeignDialog::keepOnMonitor() {
  Display* display = static_cast<Display*>(display_);
  const Window dialog = static_cast<Window>(window_);
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  // Gone: nothing to keep.
  if (!XGetGeometry(display, dialog, &root, &x, &y, &w, &h, &border, &depth)) return;
  Window child = 0;
  XTranslateCoordinates(display, dialog, root, 0, 0, &x, &y, &child);
  long edges[4];
  frameEdgesOf(display, dialog, true, edges);
  const int32_t aroundX = static_cast<int32_t>(edges[0] + edges[1]);
  const int32_t aroundY = static_cast<int32_t>(edges[2] + edges[3]);
  const DesktopRect frame{x - static_cast<int32_t>(edges[0]), y - static_cast<int32_t>(edges[2]),
                          static_cast<int32_t>(w) + aroundX, static_cast<int32_t>(h) + aroundY};
  const DesktopRect& m = monitor_;
  const bool inside = frame.x >= m.x && frame.y >= m.y && frame.x + frame.width <= m.x + m.width &&
                      frame.y + frame.height <= m.y + m.height;
  // Put back once for each place it was taken to: a window manager that
  // will not have it there is not fought at every look.
  const bool seen = frame == lastFrame_;
  if (inside) lastFrame_ = {};
  if (inside || seen) return;
  lastFrame_ = frame;
  const DesktopRect at = FramedOver(owned_, monitor_, static_cast<int32_t>(w), static_cast<int32_t>(h), aroundX, aroundY);
  XMoveResizeWindow(display, dialog, at.x, at.y, static_cast<unsigned>(at.width), static_cast<unsigned>(at.height));
  XFlush(display);
}

uint32_t XKeyReleaseOf(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& event = message.msg.x11.event;
  if (event.type != KeyRelease || !event.xkey.display) return 0;
  return virtualKeyOf(event.xkey.display, event.xkey.keycode);
}

bool QueryXDesktop(XDesktop* out) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  out->width = DisplayWidth(display, DefaultScreen(display));
  out->height = DisplayHeight(display, DefaultScreen(display));
  XGrabServer(display);
  out->windowManager = windowManagerRuns(display, childrenOf(display, DefaultRootWindow(display)));
  XUngrabServer(display);
  XCloseDisplay(display);
  return true;
}

}  // namespace platform
