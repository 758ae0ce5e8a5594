// The Ogg codecs' memory functions: every block they ask for comes from the engine allocator.
#include "EngineCore/External/ogg/OGGMemoryWrapper.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Array.h"

// The size lives in the engine's 16-byte block header: the libraries store doubles and
// 64-bit words in their blocks, which a 4-byte prefix would leave misaligned.
void *OGGMemoryWrapper::Malloc(u32 size)
{
    return size ? ArrayBlock::Allocate(size, 1, kMemSounds, __FILE__, __LINE__) : nullptr;
}

void *OGGMemoryWrapper::Calloc(u32 count, u32 size)
{
    const u64 bytes = (u64)count * size;
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    void *block = Malloc((u32)bytes);
    if (block)
        std::memset(block, 0, (size_t)bytes);
    return block;
}

void *OGGMemoryWrapper::Realloc(void *block, u32 size)
{
    if (size == 0)
    {
        Free(block);
        return nullptr;
    }
    void *grown = Malloc(size);
    if (!grown || !block)
        return grown;
    const u32 old = ArrayBlock::GetCapacity(block);
    std::memcpy(grown, block, old < size ? old : size);
    Free(block);
    return grown;
}

void OGGMemoryWrapper::Free(void *block)
{
    ArrayBlock::Release(block, 1);
}
