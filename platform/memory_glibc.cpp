/*
 * Backs both heap calls with glibc's malloc_trim and mallopt.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace platform {

// Pad 0 keeps no spare bytes at the heap's top.
void ReleaseFreedMemory() { malloc_trim(0); }

void ShareFewHeaps() { mallopt(M_ARENA_MAX, 2); }

}  // namespace platform
