// The start of SDL's video for one window of any kind (OpenGL or pixel
// window): the quit signals, the engine's X error handlers before SDL's
// video starts, and the window; quit signals become quit events while a
// window exists. Main thread.
#include "platform/video_window.h"

#include <SDL2/SDL.h>

#include "platform/quit_signals.h"
#include "platform/sdl_subsystem.h"
#include "platform/utf8.h"
#include "platform/x11_display.h"

namespace platform {

SDL_Window* CreateVideoWindow(std::u16string_view title, int width, int height, uint32_t flags, void (*prepare)(),
                              std::string* error) {
  const bool quitSignals = BeginQuitSignals();
  // SDL's video keeps the handlers it finds and puts them back at its end.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) InstallXErrorHandlers();
  if (!StartSdlSubsystem(SDL_INIT_VIDEO, error)) {
    if (quitSignals) EndQuitSignals();
    return nullptr;
  }
  if (prepare) prepare();
  SDL_Window* window = SDL_CreateWindow(ToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, flags);
  if (!window) {
    if (error) *error = SDL_GetError();
    if (quitSignals) EndQuitSignals();
    EndSdlSubsystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return window;
}

void DestroyVideoWindow(SDL_Window* window) {
  if (!window) return;
  SDL_DestroyWindow(window);
  EndQuitSignals();
  EndSdlSubsystem(SDL_INIT_VIDEO);
}

}  // namespace platform
