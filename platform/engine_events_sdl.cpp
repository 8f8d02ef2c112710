// The engine's SDL event types over SDL_RegisterEvents.
#include "platform/engine_events.h"

#include <SDL2/SDL.h>

#include "platform/sdl_subsystem.h"

namespace platform {

namespace {

constexpr int kTypeCount = 2;

// The first of the engine's types; the static's first use registers all.
uint32_t firstType() {
  static const uint32_t first = SDL_RegisterEvents(kTypeCount);
  return first;
}

}  // namespace

void RegisterEngineEventTypes() { firstType(); }

uint32_t EngineEventType(EngineEvent event) {
  const uint32_t first = firstType();
  if (first == static_cast<uint32_t>(-1)) return first;
  return first + static_cast<uint32_t>(event);
}

bool PushEngineEvent(EngineEvent event, int32_t code) {
  const uint32_t type = EngineEventType(event);
  if (type == static_cast<uint32_t>(-1)) return false;
  SDL_Event pushed{};
  pushed.type = type;
  pushed.user.code = code;
  return PushSdlEventWhileEventsRun(&pushed) == 1;
}

}  // namespace platform
