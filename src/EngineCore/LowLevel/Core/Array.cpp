// Array: the block header shared by Array, Queue and Pool.
#include "EngineCore/LowLevel/Core/Array.h"

// Allocates and releases item blocks whose capacity is kept in a header before the items. Release
// computes the allocated size from it, so it needs the same itemSize as Allocate.
void *ArrayBlock::Allocate(u32 capacity, u32 itemSize, u32 category, const char *sourceFile, u32 line)
{
    // Computed in 64 bits: 0x10000000 items of 16 bytes give 0x100000010, which is refused instead
    // of wrapping to 16.
    const u64 size = u64(capacity) * itemSize + kHeaderSize;
    if (size > 0xFFFFFFFFu)
        return nullptr;
    u8 *block = static_cast<u8 *>(Memory::Alloc(u32(size), category, sourceFile, line));
    if (!block)
        return nullptr;
    *reinterpret_cast<u32 *>(block) = capacity;
    return block + kHeaderSize;
}

void ArrayBlock::Release(void *items, u32 itemSize)
{
    if (!items)
        return;
    u8 *block = static_cast<u8 *>(items) - kHeaderSize;
    const u32 capacity = *reinterpret_cast<const u32 *>(block);
    Memory::Free(block, capacity * itemSize + kHeaderSize);
}
