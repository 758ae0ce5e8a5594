// LuaAllocator: the script VM's memory hooks, served from the string pools.
#pragma once

#include <cstddef>

#include "EngineCore/LowLevel/Core/Types.h"

// Blocks come from StringManager::Alloc and go back through StringManager::Free with the
// size the VM gives, so the engine's counters see the VM's memory. The pools serve the
// main thread only, which is the only thread that runs scripts.
class LuaAllocator
{
  public:
    // A new block of `newSize` bytes; when `block` is not null, the smaller of the two
    // sizes is copied into it and `block` is given back. Null, with `block` untouched, when
    // no block can be had.
    static void *Realloc(void *block, u32 oldSize, u32 newSize);
    static void Free(void *block, u32 oldSize);
    // Both in the VM's hook form (lua_AllocHook): `newSize` 0 frees. Sizes beyond 32 bits
    // are refused.
    static void *Hook(void *user, void *block, size_t oldSize, size_t newSize);
};
