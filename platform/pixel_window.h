// A plain window that shows pixels the engine draws itself, without OpenGL:
// the engine's own message boxes where SDL cannot show one. SDL's video runs
// while one exists; its input comes through the window event wait
// (window.h), told apart by the window's id. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

struct SDL_Window;

namespace platform {

// What a window about to be made over `owner` (null: none) will meet:
// whether a window manager frames it (and shows its title there), and the
// largest client height that keeps it whole on the monitor that holds the
// owner (without an owner, on the screen; 0: not known).
struct PixelDesktop {
  bool windowManager = true;
  int maxHeight = 0;
};
PixelDesktop QueryPixelDesktop(SDL_Window* owner);
// The largest client height that keeps a window whole on `monitor`, with
// room for a window manager's frame where one frames it.
int MaxClientHeightOn(const DesktopRect& monitor, bool framed);

class PixelWindow {
 public:
  // A shown window of the client size w x h, centred on the display (with
  // an owner: over the owner, inside the owner's monitor); while
  // it exists the window event wait reports kKeyReleased. With an owner it
  // is the owner's dialog, as a window manager reads it when it maps the
  // window: transient for the owner, typed _NET_WM_WINDOW_TYPE_DIALOG and
  // marked modal, so that it stays above the owner and is given the focus
  // the owner is given. Null on failure with SDL's reason in *error.
  static std::unique_ptr<PixelWindow> create(std::u16string_view title, int width, int height, SDL_Window* owner,
                                             std::string* error);
  ~PixelWindow();
  PixelWindow(const PixelWindow&) = delete;
  PixelWindow& operator=(const PixelWindow&) = delete;

  uint32_t id() const;
  SDL_Window* handle() const { return window_; }
  // Raises the window and gives it the keyboard focus once it is viewable
  // (a request before that fails, and a window manager that keeps a
  // full-screen window on top then leaves this one under it); false, and
  // nothing done, while it is not yet.
  bool raiseAndFocus();
  // Shows w x h BGRA pixels (rows top first, no padding) at the top left.
  // False when SDL cannot show them.
  bool show(const uint8_t* bgra, int width, int height);
  // The keys held down now (Windows virtual-key numbers), taken from the
  // display server; empty where it cannot tell.
  std::vector<uint32_t> heldKeys() const;

 private:
  explicit PixelWindow(SDL_Window* window) : window_(window) {}
  SDL_Window* window_;
};

}  // namespace platform
