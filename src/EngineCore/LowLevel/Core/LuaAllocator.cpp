// LuaAllocator: the script VM's blocks, taken from and given back to the string pools.
#include "EngineCore/LowLevel/Core/LuaAllocator.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/StringManager.h"

// Serves the script VM's memory requests. Hook sorts them into frees and allocations, Realloc
// moves the contents to a fresh block even when shrinking, and both return old blocks through
// Free.
void *LuaAllocator::Realloc(void *block, u32 oldSize, u32 newSize)
{
    char *fresh = StringManager::GetInstance()->Alloc(newSize);
    if (!fresh)
        return nullptr;
    if (block)
    {
        // Growing 16 bytes to 40 and shrinking 40 to 16 both copy 16, so neither block is overrun.
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        Free(block, oldSize);
    }
    return fresh;
}

void LuaAllocator::Free(void *block, u32 oldSize)
{
    char *buffer = static_cast<char *>(block);
    StringManager::GetInstance()->Free(oldSize, buffer);
}

void *LuaAllocator::Hook(void *, void *block, size_t oldSize, size_t newSize)
{
    if (newSize == 0)
    {
        if (block)
            Free(block, (u32)oldSize);
        return nullptr;
    }
    if (newSize > 0xFFFFFFFFu || oldSize > 0xFFFFFFFFu)
        return nullptr;
    return Realloc(block, (u32)oldSize, (u32)newSize);
}
