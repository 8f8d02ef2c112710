// Xlib error handlers, the X server's own view of a window's size, input
// focus and held keys, over the display SDL opened; the window manager
// check on a connection of its own. The handlers may run on any thread
// that used the display.
#include "platform/x11_display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window.h"

namespace platform {

namespace {

std::atomic<XReportSink> g_protocolSink{nullptr};
std::atomic<XReportSink> g_lostSink{nullptr};

int onProtocolError(Display* display, XErrorEvent* error) {
  char name[160] = {};
  XGetErrorText(display, error->error_code, name, sizeof name);
  char line[320];
  std::snprintf(line, sizeof line, "%s (request %u.%u, resource 0x%lx)", name,
                static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code),
                static_cast<unsigned long>(error->resourceid));
  if (XReportSink sink = g_protocolSink.load()) sink(line);
  return 0;
}

// Xlib ends the process itself when this returns: it does not.
int onConnectionLost(Display*) {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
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

uint32_t virtualKeyOf(Display* display, unsigned keycode) {
  if (keycode > 255) return 0;
  return VirtualKeyFromSdlKeycode(sdlKeycodeOf(XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0)));
}

// The window a window property names, 0 when it names none.
Window windowNamedBy(Display* display, Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data && type == XA_WINDOW && format == 32 && count == 1) {
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return named;
}

bool isChildOf(Display* display, Window parent, Window window) {
  Window root = 0, parentOut = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return false;
  const bool found = std::find(children, children + count, window) != children + count;
  if (children) XFree(children);
  return found;
}

}  // namespace

void SetXReportSinks(XReportSink protocolError, XReportSink connectionLost) {
  g_protocolSink.store(protocolError);
  g_lostSink.store(connectionLost);
}

void InstallXErrorHandlers(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11Info(window, &display, &xwindow)) return;
  XSetErrorHandler(onProtocolError);
  XSetIOErrorHandler(onConnectionLost);
  const char* forced = std::getenv("ZEP_TEST_X_ERROR");
  if (forced && std::strcmp(forced, "1") == 0) {
    // A window of no client: the server answers BadWindow.
    XMapWindow(display, 0x1FFFFFFF);
    XSync(display, False);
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
  out->windowManager = false;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check != None) {
    // Held still while it looks, the server cannot destroy the named window
    // between the look for it and the question put to it (which would be an
    // error).
    const Window root = DefaultRootWindow(display);
    XGrabServer(display);
    const Window named = windowNamedBy(display, root, check);
    out->windowManager = named && isChildOf(display, root, named) && windowNamedBy(display, named, check) == named;
    XUngrabServer(display);
  }
  XCloseDisplay(display);
  return true;
}

}  // namespace platform
