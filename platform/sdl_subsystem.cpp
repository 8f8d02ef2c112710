// Starts and ends of SDL's subsystems, one at a time, and the pushes of
// other threads that must not meet SDL's events ending.
#include "platform/sdl_subsystem.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace platform {
namespace {

std::mutex& Counts() {
  static std::mutex counts;
  return counts;
}

}  // namespace

bool StartSdlSubsystem(uint32_t flags, std::string* error) {
  std::lock_guard<std::mutex> hold(Counts());
  if (SDL_InitSubSystem(flags) == 0) return true;
  if (error) *error = SDL_GetError();
  return false;
}

void EndSdlSubsystem(uint32_t flags) {
  std::lock_guard<std::mutex> hold(Counts());
  SDL_QuitSubSystem(flags);
}

int PushSdlEventWhileEventsRun(SDL_Event* event) {
  std::lock_guard<std::mutex> hold(Counts());
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return 0;
  return SDL_PushEvent(event);
}

}  // namespace platform
