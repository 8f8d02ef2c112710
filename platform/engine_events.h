// The engine's own SDL event types, the news other threads send the main
// thread: a movie's end, and the wake-up of the box thread's wait when
// another thread asks for a box. SDL_RegisterEvents is not thread-safe, so
// they are registered together, once, on the main thread before any other
// thread can push one; then any thread may push.
#pragma once

#include <cstdint>

namespace platform {

enum class EngineEvent { kMovieNotice, kBoxWake };

// Main thread, at start-up (again: nothing more happens).
void RegisterEngineEventTypes();
// The SDL event type; static_cast<uint32_t>(-1) when SDL had none left.
uint32_t EngineEventType(EngineEvent event);
// Any thread: pushes the event with this code. False when SDL's events are
// not running (nothing is pushed then: SDL may be ending them) or the
// queue refused it.
bool PushEngineEvent(EngineEvent event, int32_t code);

}  // namespace platform
