/*
 * Drives and watches an X display for tests, from outside the program under test: it finds windows
 * by title and waits for them to map, close, take focus or be managed, sends keys, clicks and
 * close requests, and reads back geometry, frame extents, properties, stacking order and pixels.
 * The connection opened by the constructor is shared by every method, and all but recordedRequests
 * check it first, answering 0, false or empty when it could not be opened. Request recording takes
 * a second connection that the RECORD extension fills with other clients' requests; recordRequests
 * starts it once and recordedRequests drains it. The waiting methods poll through waitFor rather
 * than block on events.
 */
#include "tests/platform/x_client.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A window can go between the listing and the question about it.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Turns a stored connection handle back into the Display* that Xlib calls take.
Display* asDisplay(void* display) { return static_cast<Display*>(display); }

// Runs the test first, so a zero or negative timeout still gets one try, then retries every 20 ms
// until the deadline; with 100 ms that is about six tries.
template <class Test>
bool waitFor(int timeoutMs, Test test) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Also false when the attributes can't be read, as for a destroyed window (the error is
// swallowed), so a vanished window counts as not viewable.
bool viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// WM_NAME as bytes, whatever its type (SDL writes UTF8_STRING).
std::string titleOf(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 1024 32-bit units, that is 4096 bytes of title; a window with no WM_NAME yields
  // an empty string.
  if (XGetWindowProperty(display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success || !data) {
    return {};
  }
  // Only 8-bit data is kept as text; a 16- or 32-bit property comes back empty.
  std::string title(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
  XFree(data);
  return title;
}

}  // namespace

XClient::XClient(const std::string& display) {
  // The handler is process-wide, so every later X error on any connection is dropped instead of
  // ending the process; calls then simply report failure.
  XSetErrorHandler(ignoreErrors);
  // Null when the display can't be opened; the methods then do nothing.
  display_ = XOpenDisplay(display.c_str());
}

XClient::~XClient() {
  // The context lives on display_, so recording_ is shut down first and display_ is closed last.
  if (recording_) {
    // The recording connection ends its data once the server has the end.
    XRecordDisableContext(asDisplay(display_), context_);
    XRecordFreeContext(asDisplay(display_), context_);
    XSync(asDisplay(display_), False);
    XCloseDisplay(asDisplay(recording_));
  }
  if (display_) XCloseDisplay(asDisplay(display_));
}

bool XClient::recordRequests(const std::vector<int>& opcodes) {
  Display* display = asDisplay(display_);
  int major = 0, minor = 0;
  // Fails when there is no connection, recording has already started, no opcodes are given, or the
  // server lacks RECORD.
  if (!display || recording_ || opcodes.empty() || !XRecordQueryVersion(display, &major, &minor)) return false;
  std::vector<XRecordRange*> ranges;
  for (const int opcode : opcodes) {
    XRecordRange* range = XRecordAllocRange();
    // Each opcode becomes a range of one core request; values above 255 are cut to their low byte.
    range->core_requests.first = range->core_requests.last = static_cast<unsigned char>(opcode);
    ranges.push_back(range);
  }
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(display, XRecordFromClientSequence, &clients, 1, ranges.data(),
                                  static_cast<int>(ranges.size()));
  // The ranges are only needed for the create call and are released straight after.
  for (XRecordRange* range : ranges) XFree(range);
  // This client's own requests are left out.
  const Pixmap own = XCreatePixmap(display, DefaultRootWindow(display), 1, 1, DefaultDepth(display, 0));
  // A fresh resource id carries this client's id base; masking it out gives the value intercepted
  // data report in id_base, so take can tell this client's own requests apart.
  ownIdBase_ = own & XRecordIdBaseMask(display);
  XFreePixmap(display, own);
  // Makes the server hold the context before the second connection tries to enable it.
  XSync(display, False);
  // A context id of 0 means creation failed; the async enable ties up its connection with recorded
  // data, hence a separate one.
  Display* recording = context_ ? XOpenDisplay(DisplayString(display)) : nullptr;
  if (!recording) return false;
  const auto take = [](XPointer closure, XRecordInterceptData* data) {
    XClient* self = reinterpret_cast<XClient*>(closure);
    // data_len counts 4-byte units; one unit holds the opcode, a second brings the first 32-bit
    // field after the request header.
    if (data->category == XRecordFromClient && data->id_base != self->ownIdBase_ && data->data_len >= 1) {
      Request request;
      request.opcode = data->data[0];
      // Bytes 4 to 7 of the request, which for MapWindow, for instance, is the window id.
      if (data->data_len >= 2) std::memcpy(&request.argument, data->data + 4, 4);
      self->recorded_.push_back(request);
    }
    // Every intercepted block is released, kept or not.
    XRecordFreeData(data);
  };
  if (!XRecordEnableContextAsync(recording, context_, take, reinterpret_cast<XPointer>(this))) {
    XCloseDisplay(recording);
    return false;
  }
  // Set only once enabling succeeded, so the destructor tears down only a live context.
  recording_ = recording;
  return true;
}

std::vector<XClient::Request> XClient::recordedRequests() {
  // Runs take over whatever the server has sent so far; recorded_ is never cleared, so each call
  // returns all requests since recording began.
  if (recording_) XRecordProcessReplies(asDisplay(recording_));
  return recorded_;
}

// 0 when the display could not be opened.
unsigned long XClient::rootWindow() { return display_ ? DefaultRootWindow(asDisplay(display_)) : 0; }

unsigned long XClient::waitForWindow(const std::string& name, int timeoutMs, unsigned long other) {
  Display* display = asDisplay(display_);
  if (!display) return 0;
  Window found = 0;
  // A window manager puts each top-level window into a frame of its own: a
  // few levels down.
  const auto search = [&](auto& self, Window under, int depth) -> void {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count && !found; ++i) {
      // A window titled exactly as asked and viewable matches, unless it is other, which lets a
      // caller find a second window with the same title.
      if (children[i] != other && titleOf(display, children[i]) == name && viewable(display, children[i])) {
        found = children[i];
      } else if (depth > 0) {
        // Children of a match are not searched, and the first match in the order XQueryTree lists
        // wins.
        self(self, children[i], depth - 1);
      }
    }
    if (children) XFree(children);
  };
  waitFor(timeoutMs, [&] {
    // Depth 2 reaches the root's children, their children and grandchildren: three levels, enough
    // for a frame and one wrapper. Returns 0 on timeout.
    search(search, DefaultRootWindow(display), 2);
    return found != 0;
  });
  return found;
}

bool XClient::waitUntilGone(unsigned long window, int timeoutMs) {
  Display* display = asDisplay(display_);
  // True once the window is unmapped or no longer exists.
  return display && waitFor(timeoutMs, [&] { return !viewable(display, window); });
}

bool XClient::waitForFocus(unsigned long window, int timeoutMs) {
  Display* display = asDisplay(display_);
  return display && waitFor(timeoutMs, [&] {
           Window focus = 0;
           int revert = 0;
           XGetInputFocus(display, &focus, &revert);
           // Only the exact window counts; focus on one of its children or on the pointer root
           // does not.
           return focus == window;
         });
}

void XClient::pressKey(unsigned long window, const char* keysym) {
  Display* display = asDisplay(display_);
  if (!display) return;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.time = CurrentTime;
  event.xkey.x = event.xkey.y = 1;
  event.xkey.same_screen = True;
  // An unknown keysym, or one with no key on this keyboard, gives keycode 0.
  event.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym(keysym));
  event.type = KeyPress;
  // Sent straight to the window with propagation on and no modifier state; press and release go
  // back to back.
  XSendEvent(display, window, True, KeyPressMask, &event);
  event.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, &event);
  XSync(display, False);
}

void XClient::click(unsigned long window, int x, int y) {
  Display* display = asDisplay(display_);
  if (!display) return;
  // A real move, so the window sees the pointer arrive where it is clicked.
  XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
  // Gives the program time to handle the motion before the button arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xbutton.display = display;
  event.xbutton.window = window;
  event.xbutton.root = DefaultRootWindow(display);
  event.xbutton.time = CurrentTime;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.same_screen = True;
  event.xbutton.button = Button1;
  event.type = ButtonPress;
  XSendEvent(display, window, True, ButtonPressMask, &event);
  event.type = ButtonRelease;
  // The release reports button 1 as held, as a real release does; the press reports no buttons.
  event.xbutton.state = Button1Mask;
  XSendEvent(display, window, True, ButtonReleaseMask, &event);
  XSync(display, False);
}

void XClient::clickByHand(unsigned long window, int x, int y) {
  Display* display = asDisplay(display_);
  if (!display) return;
  XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
  // XTest events go through the server's own input path, so the click lands on whatever is under
  // the pointer and a window manager sees it too, unlike the events click sends.
  XTestFakeButtonEvent(display, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display, Button1, False, CurrentTime);
  XSync(display, False);
}

void XClient::close(unsigned long window) {
  Display* display = asDisplay(display_);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The close request a window manager sends; with no event mask it goes to the window's owner
  // whatever input it selected.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

void XClient::focus(unsigned long window) {
  Display* display = asDisplay(display_);
  if (!display) return;
  // If the window later becomes unviewable, focus falls back to the pointer root.
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

void XClient::holdKey(const char* keysym, bool down) {
  Display* display = asDisplay(display_);
  if (!display) return;
  // A single press or release through XTest; a held key auto-repeats as the server's setting
  // allows, see setAutoRepeat.
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(keysym)), down ? True : False, CurrentTime);
  XSync(display, False);
}

void XClient::setAutoRepeat(bool on) {
  Display* display = asDisplay(display_);
  if (!display) return;
  // A server keyboard setting: it holds for every client until changed again.
  if (on) XAutoRepeatOn(display);
  else XAutoRepeatOff(display);
  XSync(display, False);
}

void XClient::watchKeyPresses(unsigned long window) {
  Display* display = asDisplay(display_);
  if (!display) return;
  watched_ = window;
  keyPresses_ = 0;
  // Replaces this client's earlier event mask on the window; moveResizeAndWait later clears it to
  // none, which ends the watch.
  XSelectInput(display, window, KeyPressMask);
  XSync(display, False);
}

bool XClient::waitForKeyPresses(int count, int timeoutMs) {
  Display* display = asDisplay(display_);
  return display && waitFor(timeoutMs, [&] {
           // Every queued event is taken off and only key presses on the watched window counted;
           // the count runs from watchKeyPresses, not from this call.
           while (XPending(display)) {
             XEvent event;
             XNextEvent(display, &event);
             if (event.type == KeyPress && event.xkey.window == watched_) ++keyPresses_;
           }
           return keyPresses_ >= count;
         });
}

void XClient::setWindowManagerCheck(WmCheck check) {
  Display* display = asDisplay(display_);
  if (!display) return;
  const Window root = DefaultRootWindow(display);
  const Atom property = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  if (check == WmCheck::kNone) {
    XDeleteProperty(display, root, property);
    XSync(display, False);
    return;
  }
  // A 1x1 window that is never mapped and lasts as long as this connection.
  const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  unsigned long named = window;
  const auto name = [&](Window on) {
    XChangeProperty(display, on, property, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&named),
                    1);
  };
  // Only kSelfNamed makes the window name itself, the form waitForWindowManager accepts;
  // kDestroyed leaves the root naming a window that is gone.
  if (check == WmCheck::kSelfNamed) name(window);
  name(root);
  if (check == WmCheck::kDestroyed) XDestroyWindow(display, window);
  XSync(display, False);
}

namespace {

// The window a window property names, 0 for none.
Window windowNamedBy(Display* display, Window window, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  // 32-bit property data comes back from Xlib as longs, hence the read through unsigned long.
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 1) {
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return named;
}

// A request about the window to the window manager, sent to the root.
void askWindowManager(Display* display, Window window, const char* request, long first) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, request, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = CurrentTime;
  // Sent to the root with the substructure masks, where a window manager listens; data.l[1] is the
  // timestamp slot.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
}

// The frame a window manager puts around the window (_NET_FRAME_EXTENTS:
// left, right, top, bottom); false while it has told none.
bool frameExtentsOf(Display* display, Window window, long extents[4]) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool set = XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                                      XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
                   data && format == 32 && count == 4;
  // Copied in order left, right, top, bottom.
  if (set) std::copy_n(reinterpret_cast<const long*>(data), 4, extents);
  if (data) XFree(data);
  return set;
}

}  // namespace

bool XClient::waitForWindowManager(int timeoutMs) {
  Display* display = asDisplay(display_);
  return display && waitFor(timeoutMs, [&] {
           const Window named = windowNamedBy(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
           // A stale root property naming a destroyed window reads as 0 on that window and fails
           // the check.
           return named && windowNamedBy(display, named, "_NET_SUPPORTING_WM_CHECK") == named;
         });
}

bool XClient::syncWithWindowManager(int timeoutMs) {
  Display* display = asDisplay(display_);
  if (!display) return false;
  // A window manager answers the question of a window's frame by setting
  // _NET_FRAME_EXTENTS on it, after what came before.
  const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  askWindowManager(display, probe, "_NET_REQUEST_FRAME_EXTENTS", 0);
  long extents[4];
  // With no window manager the probe gets no answer and this returns false at the timeout.
  const bool answered = waitFor(timeoutMs, [&] { return frameExtentsOf(display, probe, extents); });
  // The probe is removed whether or not an answer came.
  XDestroyWindow(display, probe);
  XSync(display, False);
  return answered;
}

bool XClient::waitUntilManaged(unsigned long window, int timeoutMs) {
  Display* display = asDisplay(display_);
  const Atom state = display ? XInternAtom(display, "WM_STATE", False) : 0;
  return display && waitFor(timeoutMs, [&] {
           Atom type = 0;
           int format = 0;
           unsigned long count = 0, after = 0;
           unsigned char* data = nullptr;
           const bool set = XGetWindowProperty(display, window, state, 0, 2, False, AnyPropertyType, &type, &format,
                                               &count, &after, &data) == Success &&
                            data && count > 0;
           if (data) XFree(data);
           return set;
         });
}

unsigned long XClient::activeWindow() {
  Display* display = asDisplay(display_);
  // 0 when no window manager publishes an active window.
  return display ? windowNamedBy(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW") : 0;
}

XClient::Place XClient::placeOf(unsigned long window) {
  Place place;
  Display* display = asDisplay(display_);
  XWindowAttributes attributes;
  // A default-built Place when the window can't be read.
  if (!display || !XGetWindowAttributes(display, window, &attributes)) return place;
  Window child = 0;
  // The origin inside any frame, in root coordinates.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place.x, &place.y, &child);
  place.width = attributes.width;
  place.height = attributes.height;
  place.viewable = attributes.map_state == IsViewable;
  return place;
}

XClient::Place XClient::framedPlaceOf(unsigned long window) {
  Place place = placeOf(window);
  long extents[4];
  Display* display = asDisplay(display_);
  // A window at 100,50 sized 640x480 with extents 2, 2, 24, 2 becomes 98,26 sized 644x506; without
  // extents the place is unchanged.
  if (display && frameExtentsOf(display, window, extents)) {
    place.x -= static_cast<int>(extents[0]);
    place.y -= static_cast<int>(extents[2]);
    place.width += static_cast<int>(extents[0] + extents[1]);
    place.height += static_cast<int>(extents[2] + extents[3]);
  }
  return place;
}

unsigned long XClient::transientFor(unsigned long window) {
  Display* display = asDisplay(display_);
  Window owner = 0;
  // 0 when the window carries no transient-for hint.
  if (!display || !XGetTransientForHint(display, window, &owner)) return 0;
  return owner;
}

std::vector<std::string> XClient::atomsOf(unsigned long window, const char* property) {
  std::vector<std::string> names;
  Display* display = asDisplay(display_);
  if (!display) return names;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // At most 64 atoms are read; names keep the property's order and any atom whose name can't be
  // had is skipped.
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
      if (name) names.emplace_back(name);
      if (name) XFree(name);
    }
  }
  if (data) XFree(data);
  return names;
}

bool XClient::stacksAbove(unsigned long window, unsigned long other) {
  Display* display = asDisplay(display_);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  // The child of the root that holds the window (its frame, or itself).
  const auto topOf = [&](Window w) {
    for (;;) {
      Window rootOut = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      // 0 when the window can't be queried, which makes the whole answer false.
      if (!XQueryTree(display, w, &rootOut, &parent, &children, &count)) return Window{0};
      if (children) XFree(children);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
  };
  const Window top = topOf(window), otherTop = topOf(other);
  Window rootOut = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!top || !otherTop || !XQueryTree(display, root, &rootOut, &parent, &children, &count)) return false;
  // Bottom first.
  Window* end = children + count;
  // The search for top starts at otherTop's place, so a window whose top is the same as other's
  // counts as above it, and an otherTop not found gives false.
  const bool above = std::find(std::find(children, end, otherTop), end, top) != end;
  if (children) XFree(children);
  return above;
}

unsigned long XClient::openOther(const std::string& name) {
  Display* display = asDisplay(display_);
  if (!display) return 0;
  // Does not wait for the map; use waitForWindow to find it shown.
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0, 0xFFFFFF);
  XStoreName(display, window, name.c_str());
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

void XClient::activate(unsigned long window) {
  Display* display = asDisplay(display_);
  // From a pager or task bar (2): the player's choice.
  if (display) askWindowManager(display, window, "_NET_ACTIVE_WINDOW", 2);
}

unsigned long XClient::cover(int x, int y, int width, int height, uint32_t rgb) {
  Display* display = asDisplay(display_);
  if (!display) return 0;
  XSetWindowAttributes attributes{};
  // Override-redirect keeps a window manager from framing, moving or restacking it, so it sits
  // exactly at x,y.
  attributes.override_redirect = True;
  attributes.background_pixel = rgb;  // the test server's 24-bit TrueColor visual
  const Window window =
      XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  // Mapped on top of the stack, so it hides what lies beneath on screen.
  XMapRaised(display, window);
  XSync(display, False);
  return window;
}

void XClient::uncover(unsigned long window) {
  Display* display = asDisplay(display_);
  if (!display) return;
  // Destroys any window given, not only ones made by cover.
  XDestroyWindow(display, window);
  XSync(display, False);
}

void XClient::moveResize(unsigned long window, int x, int y, int width, int height) {
  Display* display = asDisplay(display_);
  if (!display) return;
  // A window manager may change or refuse the request for a managed window; the sync only makes
  // sure it was sent.
  XMoveResizeWindow(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display, False);
}

bool XClient::moveResizeAndWait(unsigned long window, int x, int y, int width, int height, int timeoutMs) {
  Display* display = asDisplay(display_);
  if (!display) return false;
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
  XEvent event;
  // Drops ConfigureNotify events already queued, so only one caused by this move counts.
  while (XCheckTypedWindowEvent(display, window, ConfigureNotify, &event)) {
  }
  moveResize(window, x, y, width, height);
  // True means some ConfigureNotify arrived; the geometry it reports may differ from what was
  // asked.
  const bool told = waitFor(timeoutMs, [&] { return XCheckTypedWindowEvent(display, window, ConfigureNotify, &event); });
  // Clears every event selection this client had on the window, including a key-press watch.
  XSelectInput(display, window, NoEventMask);
  XSync(display, False);
  return told;
}

// Reads the window itself, where parts hidden by other windows may hold undefined contents;
// captureOnScreen reads what the screen shows, covers included.
XClient::Image XClient::capture(unsigned long window) { return captureArea(window, window); }

XClient::Image XClient::captureOnScreen(unsigned long window) {
  Display* display = asDisplay(display_);
  return display ? captureArea(window, DefaultRootWindow(display)) : Image{};
}

XClient::Image XClient::captureArea(unsigned long window, unsigned long from) {
  Image image;
  Display* display = asDisplay(display_);
  XWindowAttributes attributes;
  if (!display || !XGetWindowAttributes(display, window, &attributes)) return image;
  int x = 0, y = 0;
  if (from != window) {
    Window child = 0;
    // The window's origin in the coordinates of from, so the rectangle read matches the window's
    // area there.
    XTranslateCoordinates(display, window, from, 0, 0, &x, &y, &child);
  }
  XImage* pixels = XGetImage(display, from, x, y, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  // XGetImage fails when the rectangle does not lie wholly inside from; the error is swallowed and
  // an empty image comes back.
  if (!pixels) return image;
  // A mask's lowest set bit, to bring its channel down to 0..255 (8 bits a
  // channel: the test server's 24-bit visual).
  const auto channel = [](unsigned long value, unsigned long mask) {
    if (!mask) return 0u;
    while (!(mask & 1)) {
      mask >>= 1;
      value >>= 1;
    }
    return static_cast<unsigned>(value & mask & 0xFF);
  };
  image.width = attributes.width;
  image.height = attributes.height;
  image.rgb.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned long p = XGetPixel(pixels, x, y);
      // Row-major, one 0xRRGGBB value a pixel, width times height values in all.
      image.rgb[static_cast<size_t>(y) * image.width + x] = channel(p, pixels->red_mask) << 16 |
                                                             channel(p, pixels->green_mask) << 8 |
                                                             channel(p, pixels->blue_mask);
    }
  }
  XDestroyImage(pixels);
  return image;
}
