// SDL counts the starts of each subsystem in plain counters, and every one
// of them also counts on its events: the main thread starts and ends video
// for its windows while the sound library's thread starts and ends audio
// for its output, so both go through these, one call at a time.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// SDL_InitSubSystem; false with SDL's reason in *error (may be null).
bool StartSdlSubsystem(uint32_t flags, std::string* error);
// SDL_QuitSubSystem.
void EndSdlSubsystem(uint32_t flags);

}  // namespace platform
