// What the engine asks of the X server itself, beside SDL: the handlers of
// protocol errors and of a lost connection, a window's real size, and input
// focus, the keys held down, and whether a window manager runs. Xlib's own error handlers end the process with exit(), which runs
// the process's destructors while the engine's threads still use what they
// destroy; the handlers here report through the engine's sinks instead.
// Every call does nothing (or answers false) for a window on another
// display server.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

struct SDL_Window;
struct SDL_SysWMmsg;

namespace platform {

// One protocol error (or a count of its repeats) as its sink gets it.
struct XErrorReport {
  // The error's name and request, "BadWindow (...) (request 25.0, resource
  // 0x1fffffff)"; a count line leaves the resource out.
  std::string text;
  // A BadWindow on X_SendEvent: SDL's own wake-up to a window just
  // destroyed (the engine sends no events), nothing to warn of.
  bool expected = false;
  // 0 for the error itself; else a count line: this many more of the same
  // error (error code and request, major.minor) came since its last line.
  uint64_t more = 0;
};

// Protocol errors are reported from the thread whose request failed, and
// the run goes on. Of each error (error code and request) the first 3 are
// reported; after that a count line at most once a minute, and the rest by
// FlushXErrorCounts. A lost connection is reported once, by the first thread
// that meets it, after the counts still held, then that thread ends the
// process at once with exit code 1 (no destructors run); other threads that
// meet it wait for that end.
using XErrorSink = void (*)(const XErrorReport& report);
using XReportSink = void (*)(const std::string& text);
void SetXReportSinks(XErrorSink protocolError, XReportSink connectionLost);

// Puts the engine's handlers in place. They need no display: set before
// SDL's video starts, they are the handlers SDL's own chains into and puts
// back when its video ends, so no X error ever reaches Xlib's default
// handler, which would end the process.
void InstallXErrorHandlers();

// Reports the repeats of every error not yet counted in a line (the end of
// the run).
void FlushXErrorCounts();

// The tests' way to meet X errors, from ZEP_TEST_X_ERROR in the
// environment. For the main window just made: "1" one request the server
// refuses, "sendevent" an XSendEvent to a window that does not exist,
// "repeat:N" N identical refused requests. With a null window, after SDL's
// video has ended: "end" one refused request on a connection of its own.
void RunXErrorTestHook(SDL_Window* window);

// The window's size as the X server has it (SDL reports the size it asked
// for, granted or not). False when the window is not on an X display.
bool GetXWindowSize(SDL_Window* window, int* width, int* height);

// Gives the window the keyboard focus; when it goes away the focus goes
// back to the window under the pointer (as on an X display without a window
// manager). For the engine's own boxes, which SDL cannot make active there.
void FocusXWindow(SDL_Window* window);

// The keys down on the window's X server now, whichever window has the
// focus, as Windows virtual-key numbers (keys without one left out). A key
// counts as SDL names it, by its place on the keyboard: a keypad digit key
// is its digit (96..105) whether Num Lock is on or not. False when the
// window is not on an X display.
bool GetHeldXKeys(SDL_Window* window, std::vector<uint32_t>* virtualKeys);

// Marks a window not yet shown as modal (_NET_WM_STATE_MODAL), which a
// window manager reads when it maps the window: with WM_TRANSIENT_FOR it
// keeps the window above its owner and gives it the focus its owner is
// given. It is no task of its own (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER).
void MarkXWindowModal(SDL_Window* window);

// Asks the window manager to keep the window no longer above the others
// (_NET_WM_STATE_ABOVE off), for a window that has left full screen: a
// window manager that raised a full-screen window above all (fluxbox)
// leaves the mark on it after, where SDL does not know of it.
void DropXWindowAbove(SDL_Window* window);

// Whether the window and all that holds it are mapped, so that it can take
// the focus (a focus request before that fails with BadMatch). True for a
// window not on an X display (nothing to wait for).
bool IsXWindowViewable(SDL_Window* window);

// Where the X server's input focus is now, seen from these windows: on one
// of them (or inside one), on no window at all (None, PointerRoot, or,
// where a window manager runs, a window of none it manages: its own, where
// it rests the focus between two windows), or on another; kUnknown when
// none of them is on an X display. SDL learns of a change only when it
// reads the event.
enum class XFocus { kUnknown, kAmong, kNoWindow, kElsewhere };
XFocus GetXFocusAmong(SDL_Window* const* windows, size_t count);

// The window's X id (for another program's dialog to attach to); 0 when it
// is not on an X display.
uint64_t XWindowIdOf(SDL_Window* window);

// Another program's dialog the engine waits on, made the dialog of the
// window `owner` (an X id) by the engine itself, as the program may not do
// it: once the program's window (the client whose _NET_WM_PID is `pid` and
// whose WM_CLIENT_MACHINE is this host) shows, it is made transient for the
// owner, moved and sized to lie whole, with its frame, on the monitor that
// holds the owner, centred over the owner, raised and given the focus.
// Over a connection of its own to the display DISPLAY names, whose
// protocol errors are no news (a window looked at may go at any moment).
class XForeignDialog {
 public:
  // How long the program's window is looked for before the search is given
  // up (a dialog shown elsewhere, on another display server, say).
  static constexpr std::chrono::seconds kSearchFor{8};

  XForeignDialog(uint64_t owner, long pid);
  ~XForeignDialog();
  XForeignDialog(const XForeignDialog&) = delete;
  XForeignDialog& operator=(const XForeignDialog&) = delete;
  // Called while the program runs. Until its window is found: looks for it
  // again, without holding the server (the server is held only while the
  // window found is checked again and acted on). Once it has been made the
  // owner's dialog: reads where its frame lies and, where the frame has left
  // the monitor, puts it back (no server grab, no raise, no focus request).
  // True once the window has been made the owner's dialog.
  bool adopt();

 private:
  // Makes the window found the owner's dialog, under a server grab, where
  // it still is the program's shown window there; false where it is not.
  bool takeIn(unsigned long window, bool managed);
  // Puts the adopted window back on the monitor where its frame left it.
  void keepOnMonitor();

  void* display_ = nullptr;
  uint64_t owner_ = 0;
  long pid_ = 0;
  std::string host_;
  std::chrono::steady_clock::time_point searchEnd_;
  unsigned long window_ = 0;  // the adopted window, 0 until then
  DesktopRect owned_;         // the owner's place when the window was adopted
  DesktopRect monitor_;       // the monitor that holds the owner
  DesktopRect lastFrame_;     // the frame last seen outside the monitor
};

// The Windows virtual-key number of the key an X KeyRelease let go of, for
// an SDL system event that carries one (SDL passes on no key-up for a key it
// forgot when the focus moved); 0 for any other message.
uint32_t XKeyReleaseOf(const SDL_SysWMmsg& message);

// What a window about to be made on the X display named by DISPLAY will
// meet: whether a window manager runs (the root window's
// _NET_SUPPORTING_WM_CHECK names an existing child window that names itself
// the same way; a stale name counts as none) and the screen's size. False
// when no X display answers.
struct XDesktop {
  bool windowManager = false;
  int width = 0;
  int height = 0;
};
bool QueryXDesktop(XDesktop* out);

}  // namespace platform
