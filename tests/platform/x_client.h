// A second client of a test's X server that looks for the engine's windows
// and plays the player: keys and clicks sent to a window, or keys held on
// the server's own keyboard (XTEST); and plays a window manager's sign of
// life. Only this file's source includes Xlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return display_ != nullptr; }
  // A viewable top-level window of this name other than `other` (also one
  // a window manager framed); 0 when none shows within the time.
  unsigned long waitForWindow(const std::string& name, int timeoutMs, unsigned long other = 0);
  // True once the window is gone or no longer viewable.
  bool waitUntilGone(unsigned long window, int timeoutMs);
  // True once the window has the keyboard focus.
  bool waitForFocus(unsigned long window, int timeoutMs);
  // A key press and release (an X key symbol name: "Return", "Escape").
  void pressKey(unsigned long window, const char* keysym);
  // The pointer moved to (x, y) of the window, then a left click there by
  // the server's own pointer (XTEST), as a player's hand: the window
  // manager sees it as well.
  void clickByHand(unsigned long window, int x, int y);
  // The pointer moved to (x, y) of the window, then a left click there.
  void click(unsigned long window, int x, int y);
  // Asks the window to close, as a window manager's close button does.
  void close(unsigned long window);
  // Gives the window the keyboard focus.
  void focus(unsigned long window);
  // Presses (down) or lets go of a key on the server's own keyboard, as a
  // player's hand: the key goes to the focused window, and the server
  // repeats a held key itself.
  void holdKey(const char* keysym, bool down);
  // Turns the server's repeating of held keys on or off.
  void setAutoRepeat(bool on);
  // Counts the key presses the server delivers to the window from now on
  // (held keys' repeats included); true once `count` have come.
  void watchKeyPresses(unsigned long window);
  bool waitForKeyPresses(int count, int timeoutMs);

  // The window manager check on the root window (_NET_SUPPORTING_WM_CHECK),
  // on a 1 x 1 window of this client's, which lives as long as the client:
  // kNone removes it; kSelfNamed names a window that names itself (a window
  // manager runs); kDestroyed names a window that is gone; kNotSelfNamed a
  // window without the property.
  enum class WmCheck { kNone, kSelfNamed, kDestroyed, kNotSelfNamed };
  void setWindowManagerCheck(WmCheck check);

  // Once a window manager runs (its check names a window that names
  // itself): true, or false when none does within the time.
  bool waitForWindowManager(int timeoutMs);
  // Returns once the window manager has handled everything sent to the
  // server before (it answers a request of this client's in turn); false
  // when it gives no answer within the time.
  bool syncWithWindowManager(int timeoutMs);
  // True once a window manager has taken the window in (WM_STATE on it).
  bool waitUntilManaged(unsigned long window, int timeoutMs);
  // The window the window manager calls active (_NET_ACTIVE_WINDOW), 0 for
  // none.
  unsigned long activeWindow();
  // Where the window lies on the screen, and whether it shows (viewable).
  struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
  };
  Place placeOf(unsigned long window);
  // The same with the frame the window manager has put around it.
  Place framedPlaceOf(unsigned long window);
  // The window the window is transient for (WM_TRANSIENT_FOR), 0 for none.
  unsigned long transientFor(unsigned long window);
  // The names of the atoms a property of the window lists
  // (_NET_WM_STATE, _NET_WM_WINDOW_TYPE).
  std::vector<std::string> atomsOf(unsigned long window, const char* property);
  // Whether `window` is stacked above `other` (each with its frame).
  bool stacksAbove(unsigned long window, unsigned long other);
  // Another program's window: a plain one of this name, which a window
  // manager frames and may focus; destroyed with the client.
  unsigned long openOther(const std::string& name);
  // Asks the window manager to make the window active (as a task bar does).
  void activate(unsigned long window);
  // A window of one colour over that part of the screen, which no window
  // manager frames or moves (override-redirect), and its end.
  unsigned long cover(int x, int y, int width, int height, uint32_t rgb);
  void uncover(unsigned long window);

  // Moves the window to (x, y) of the screen and gives it this size, as a
  // window manager or a tool would (no window manager: the server does it
  // at once).
  void moveResize(unsigned long window, int x, int y, int width, int height);
  // The same, then true once the window has a ConfigureNotify (the window
  // manager acted on it); false when none comes within the time.
  bool moveResizeAndWait(unsigned long window, int x, int y, int width, int height, int timeoutMs);

  // Records from now on the core requests with these opcodes that other
  // clients send (the RECORD extension); false where the server cannot.
  bool recordRequests(const std::vector<int>& opcodes);
  // The requests recorded so far, in order: each one's opcode and its first
  // argument (the window of a request on a window).
  struct Request {
    int opcode = 0;
    uint32_t argument = 0;
  };
  std::vector<Request> recordedRequests();
  unsigned long rootWindow();

  // The window's pixels as the X server holds them (what the player sees):
  // 0xRRGGBB each, rows top first. Empty when the window cannot be read
  // (gone, or partly off the screen).
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
  };
  Image capture(unsigned long window);
  // The screen's pixels where the window lies, whatever window shows there
  // (a window's own pixels may be kept where another covers it).
  Image captureOnScreen(unsigned long window);

 private:
  // The window's area of `from` (the window itself or the root).
  Image captureArea(unsigned long window, unsigned long from);

  void* display_ = nullptr;
  void* recording_ = nullptr;  // the connection the recorded requests come on
  unsigned long context_ = 0;
  unsigned long ownIdBase_ = 0;
  std::vector<Request> recorded_;
  unsigned long watched_ = 0;
  int keyPresses_ = 0;
};
