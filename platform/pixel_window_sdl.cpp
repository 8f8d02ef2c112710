// Pixel windows over SDL's window surface, kept in software (no renderer, no
// OpenGL context of its own).
#include "platform/pixel_window.h"

#include <SDL2/SDL.h>

#include "platform/video_window.h"
#include "platform/window.h"
#include "platform/x11_display.h"

namespace platform {

namespace {

// Room left on the screen for a window manager's frame around the client.
constexpr int kFrameAllowance = 48;

}  // namespace

int MaxClientHeightOn(const DesktopRect& monitor, bool framed) {
  return FramedOver(monitor, monitor, 1, monitor.height, 0, framed ? kFrameAllowance : 0).height;
}

PixelDesktop QueryPixelDesktop(SDL_Window* owner) {
  PixelDesktop desktop;
  XDesktop x;
  const bool onX = QueryXDesktop(&x);
  if (onX) desktop.windowManager = x.windowManager;
  DesktopRect monitor;
  if (owner && GetDisplayBounds(owner, &monitor)) {
    desktop.maxHeight = MaxClientHeightOn(monitor, desktop.windowManager);
  } else if (onX) {
    desktop.maxHeight = MaxClientHeightOn({0, 0, x.width, x.height}, x.windowManager);
  } else {
    SDL_Rect usable;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      desktop.maxHeight = MaxClientHeightOn({usable.x, usable.y, usable.w, usable.h}, true);
    }
  }
  return desktop;
}

std::unique_ptr<PixelWindow> PixelWindow::create(std::u16string_view title, int width, int height, SDL_Window* owner,
                                                 std::string* error) {
  if (width < 1 || height < 1) {
    if (error) *error = "empty window";
    return nullptr;
  }
  // The window's surface stays a plain buffer SDL copies to the display.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A window manager reads the type, the owner and the modal mark when it
  // maps the window: all are in place before it is shown.
  if (owner) SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  SDL_Window* window = CreateVideoWindow(title, width, height, SDL_WINDOW_HIDDEN, nullptr, error);
  if (owner) SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
  if (!window) return nullptr;
  if (owner) {
    SDL_SetWindowModalFor(window, owner);
    MarkXWindowModal(window);
    // Over its owner, on the owner's monitor (a window made centred is on
    // the first one).
    DesktopRect bounds, over;
    if (GetDisplayBounds(owner, &bounds)) {
      GetClientPosition(owner, &over.x, &over.y);
      GetClientSize(owner, &over.width, &over.height);
      const DesktopRect at = CentredOver(over, bounds, width, height);
      SDL_SetWindowPosition(window, at.x, at.y);
    }
  }
  SDL_ShowWindow(window);
  WatchKeyReleases(true);
  return std::unique_ptr<PixelWindow>(new PixelWindow(window));
}

bool PixelWindow::raiseAndFocus() {
  if (!IsXWindowViewable(window_)) return false;
  SDL_RaiseWindow(window_);
  FocusXWindow(window_);
  return true;
}

PixelWindow::~PixelWindow() {
  WatchKeyReleases(false);
  DestroyVideoWindow(window_);
}

uint32_t PixelWindow::id() const { return SDL_GetWindowID(window_); }

bool PixelWindow::show(const uint8_t* bgra, int width, int height) {
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target || !bgra || width < 1 || height < 1) return false;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(bgra), width, height, 32, width * 4,
                                                           SDL_PIXELFORMAT_BGRA32);
  if (!source) return false;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  const bool copied = SDL_BlitSurface(source, nullptr, target, nullptr) == 0;
  SDL_FreeSurface(source);
  return copied && SDL_UpdateWindowSurface(window_) == 0;
}

std::vector<uint32_t> PixelWindow::heldKeys() const {
  std::vector<uint32_t> keys;
  GetHeldXKeys(window_, &keys);
  return keys;
}

}  // namespace platform
