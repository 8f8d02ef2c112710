// The process's heap as the operating system sees it. Any thread.
#pragma once

namespace platform {

// Gives the pages of freed heap memory back to the system. The allocator
// keeps them otherwise, so the transient peak of start-up (the shader
// compiler's work) would stay resident for the whole run.
void ReleaseFreedMemory();

// Lets the threads started from now on share two heaps, where the allocator
// would give each its own. Each heap holds 64 MB of address space whether it
// is used or not: at the title screen, with the sound, font and renderer
// threads running, the run would hold about 800 MB of address space instead
// of about 420 MB, and under an address-space limit the renderer's own
// allocations fail inside the graphics library, which does not survive them.
// Called first thing in main, before any thread starts.
void ShareFewHeaps();

}  // namespace platform
