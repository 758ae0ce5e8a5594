// The Ogg codecs' memory functions: every block they ask for comes from the engine allocator.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The malloc family of libogg, libvorbis and libtheora, counted by the engine allocator
// (category 22). Each block carries its size in a 16-byte header in front of it, which
// keeps the block aligned as malloc's are on x86_64. Usable from any thread.
class OGGMemoryWrapper
{
  public:
    // Null for 0 bytes or when the allocator fails.
    static void *Malloc(u32 size);
    // count x size bytes set to 0; null for 0 bytes, a product beyond 32 bits, or failure.
    static void *Calloc(u32 count, u32 size);
    // Realloc(null, n) is Malloc(n); Realloc(p, 0) frees p and returns null. Otherwise a new
    // block with the first min(old, n) bytes of p, which is freed; when the new block cannot
    // be had the result is null and p is left as it was.
    static void *Realloc(void *block, u32 size);
    // Null does nothing.
    static void Free(void *block);
};
