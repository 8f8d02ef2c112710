// SDL counts the starts of each subsystem in plain counters, and video,
// audio and joystick also count on its events. The engine changes them on
// the main thread only (video for each window and box, events once for the
// sound output's run: audio's own start connects to a sound server) and
// through these, one call at a time; other threads read the events' count
// only through PushSdlEventWhileEventsRun, under the same lock, so that
// SDL's events cannot end between the look and the push. The sound
// library's thread starts and restarts SDL's audio driver alone
// (SDL_AudioQuit / SDL_AudioInit, which touch no count) without this lock:
// a driver's connect may wait on a sound server for ever, and a box or a
// window must not wait with it.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;

namespace platform {

// SDL_InitSubSystem; false with SDL's reason in *error (may be null). Main
// thread.
bool StartSdlSubsystem(uint32_t flags, std::string* error);
// SDL_QuitSubSystem. Main thread.
void EndSdlSubsystem(uint32_t flags);
// Any thread: SDL_PushEvent while SDL's events run (SDL_WasInit of the
// events is not 0); 0 without pushing otherwise.
int PushSdlEventWhileEventsRun(SDL_Event* event);

}  // namespace platform
