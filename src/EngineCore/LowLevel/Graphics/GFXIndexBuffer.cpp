// GFXIndexBuffer: creation, storage, locks and uploads, resizing, copies and the narrowing
// and triangle reordering of Optimize.
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include <algorithm>
#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Copies the bytes because the address need not be aligned for the index type. Sizes other than 2
// are read as 4 bytes.
u32 ReadIndex(const u8 *at, u8 size)
{
    if (size == 2)
    {
        u16 index;
        std::memcpy(&index, at, 2);
        return index;
    }
    u32 index;
    std::memcpy(&index, at, 4);
    return index;
}

// A 2-byte index keeps the low 16 bits: 70000 is stored as 4464.
void WriteIndex(u8 *at, u8 size, u32 index)
{
    if (size == 2)
    {
        const u16 low = u16(index);
        std::memcpy(at, &low, 2);
    }
    else
        std::memcpy(at, &index, 4);
}

} // namespace

bool GFXIndexBuffer::Create(u8 indexSize, u8 usage, u32 flags, u32 count, GFXIndexBuffer **out)
{
    *out = nullptr;
    if (indexSize != 2 && indexSize != 4)
    {
        Log::WarningF(kLogRendering, "Index buffers hold 2- or 4-byte indices, not %u", indexSize);
        return false;
    }
    GFXIndexBuffer *buffer = Allocate();
    *out = buffer;
    if (!buffer)
        return false;
    // AllocateData takes no arguments, so the fields that describe the block are set first.
    buffer->storage.elementSize = indexSize;
    buffer->storage.count = buffer->drawCount = buffer->indexLimit = count;
    buffer->storage.usage = usage;
    buffer->storage.creationFlags = flags;
    return buffer->storage.AllocateData();
}

GFXIndexBuffer *GFXIndexBuffer::Allocate()
{
    GFXIndexBuffer *buffer = QEL_NEW(GFXIndexBuffer, kMemMeshes);
    if (!buffer)
        Log::Error(kLogNone, "Not enough memory to allocate index buffer");
    return buffer;
}

GFXIndexBuffer::GFXIndexBuffer()
    : storage(GFXBufferStorage::kIndices), drawCount(0), indexLimit(0), highestIndex(0), highestKnown(false)
{
    storage.elementSize = 4;
    DeviceContext::Get().RegisterIndexBuffer(this);
}

GFXIndexBuffer::~GFXIndexBuffer()
{
    storage.FreeData();
    DeviceContext::Get().UnregisterIndexBuffer(this);
}

bool GFXIndexBuffer::Lock(u8 mode, u32 first, u32 count, u8 flags)
{
    // Whoever holds a lock that is not a read may write any value.
    if (mode != kGFXLockRead)
        highestKnown = false;
    // If this fails the cached highest index is already dropped, which costs just another count.
    return storage.Lock(mode, first, count, flags);
}

void GFXIndexBuffer::Unlock()
{
    storage.Unlock();
}

bool GFXIndexBuffer::SetDynamic(u8 usage)
{
    return storage.SetDynamic(usage);
}

bool GFXIndexBuffer::Resize(u32 count)
{
    // An unchanged count returns before the draw count and the index limit are touched, so values
    // lowered by an owner survive; a real resize sets both to the new count.
    if (count == storage.count)
        return true;
    if (!storage.Resize(count))
        return false;
    drawCount = indexLimit = count;
    highestKnown = false;
    return true;
}

// Scans the CPU copy once and keeps the answer until something clears highestKnown. Any new code
// that changes indices has to clear it too. Without data the result is 0.
u32 GFXIndexBuffer::GetHighestIndex() const
{
    if (highestKnown)
        return highestIndex;
    u32 highest = 0;
    const u8 size = GetIndexSize();
    for (u32 i = 0; storage.data && i < storage.count; ++i)
    {
        const u32 index = ReadIndex(storage.data + size_t(i) * size, size);
        highest = index > highest ? index : highest;
    }
    highestIndex = highest;
    highestKnown = true;
    return highest;
}

bool GFXIndexBuffer::ReadLockedIndex(u32 index, u32 &value) const
{
    const u8 size = GetIndexSize();
    // `index` counts from the start of the window and lockSize is in bytes. The product is taken
    // in 64 bits: for index 0x3FFFFFFF of 4 bytes it is 2^32, which would wrap to 0 in 32 bits and
    // pass.
    if (!storage.lockPointer || (u64(index) + 1) * size > storage.lockSize)
        return false;
    value = ReadIndex(storage.lockPointer + size_t(index) * size, size);
    return true;
}

bool GFXIndexBuffer::WriteLockedIndex(u32 index, u32 value)
{
    const u8 size = GetIndexSize();
    if (!storage.lockPointer || (u64(index) + 1) * size > storage.lockSize)
        return false;
    WriteIndex(storage.lockPointer + size_t(index) * size, size, value);
    // Lock already cleared this, but GetHighestIndex may have been called since, while the lock
    // was open.
    highestKnown = false;
    return true;
}

// Holds a read lock on the source and a write lock on this buffer for the copy. If the second is
// refused, the first is released and nothing is copied.
bool GFXIndexBuffer::CopyFrom(GFXIndexBuffer *src, u32 srcFirst, u32 dstFirst, u32 count,
                              const u32 *baseVertex)
{
    if (!src || !src->Lock(kGFXLockRead, srcFirst, count, 0))
        return false;
    // Taken before this buffer locks: src may be this buffer.
    const u8 *from = src->storage.lockPointer;
    const u8 fromSize = src->GetIndexSize();
    if (!Lock(kGFXLockWrite, dstFirst, count, 0))
    {
        src->Unlock();
        return false;
    }
    u8 *to = storage.lockPointer;
    const u8 indexSize = GetIndexSize();
    // Equal sizes without an offset are moved as one block; memmove because the two ranges may
    // overlap when src is this buffer. Otherwise each index is converted, so with base vertex 100
    // index 5 arrives as 105.
    if (!baseVertex && fromSize == indexSize)
        std::memmove(to, from, size_t(count) * indexSize);
    else
    {
        const u32 base = baseVertex ? *baseVertex : 0;
        for (u32 i = 0; i < count; ++i)
            WriteIndex(to + size_t(i) * indexSize, indexSize,
                       ReadIndex(from + size_t(i) * fromSize, fromSize) + base);
    }
    Unlock();
    src->Unlock();
    return true;
}

bool GFXIndexBuffer::Optimize(bool reorder)
{
    if (!storage.count || !storage.data)
        return false;
    highestKnown = false;
    // Narrowing comes first, so the reordering already works on the smaller indices.
    bool changed = GetIndexSize() > 2 && Narrow();
    // Reorder stands on the left of the || so that it runs even when narrowing has already changed
    // the buffer.
    if (reorder)
        changed = Reorder() || changed;
    return changed;
}

// Reads all indices before allocating: 65535 still fits, while a single 65536 leaves the buffer at
// 4 bytes.
bool GFXIndexBuffer::Narrow()
{
    if (GetIndexSize() != 4 || !Lock(kGFXLockRead, 0, 0, 0))
        return false;
    const u8 *wide = storage.lockPointer;
    const u32 indexCount = storage.count;
    for (u32 i = 0; i < indexCount; ++i)
    {
        if (ReadIndex(wide + size_t(i) * 4, 4) > 0xFFFF)
        {
            Unlock();
            return false;
        }
    }
    // The narrow copy is made before the wide one goes, so a refusal keeps the buffer whole.
    u8 *narrow = storage.MakeBlock(u64(indexCount) * 2);
    if (!narrow)
    {
        Unlock();
        return false;
    }
    for (u32 i = 0; i < indexCount; ++i)
        WriteIndex(narrow + size_t(i) * 2, 2, ReadIndex(wide + size_t(i) * 4, 4));
    // `wide` points into the block that is about to be replaced, so the lock ends once the last
    // index is read.
    Unlock();
    storage.ReplaceData(narrow, 2);
    // The GPU buffer still held 4-byte indices. Its result is not passed on: true here means that
    // the CPU copy was narrowed.
    storage.CreateDeviceBuffer(true);
    return true;
}

// Greedy and in place: for each position it swaps the best matching later triangle into the next
// one. (0,1,2) (7,8,9) (1,2,3) becomes (0,1,2) (1,2,3) (7,8,9). The order of indices inside a
// triangle is kept, and so is its winding.
bool GFXIndexBuffer::Reorder()
{
    if (!Lock(kGFXLockReadWrite, 0, 0, 0))
        return false;
    u8 *indices = storage.lockPointer;
    const u8 indexSize = GetIndexSize();
    const u32 triangleBytes = 3u * indexSize;
    // Whole triangles only: one or two trailing indices stay where they are.
    const u32 triangles = storage.count / 3;

    // The triangles sharing an index with a triangle are found through the triangles of each
    // vertex (by their first position), so a triangle's search visits its neighbours only.
    // Positions change as triangles are swapped: place[id] and idAt[position] follow them.
    // The vertices are the distinct indices in ascending order, so the tables are as large
    // as the indices present whatever their values: a few triangles of a file naming vertex
    // 1e9 reserved and walked a billion entries.
    Array<u32, kMemMeshes> vertices, firstOf, next, users, place, idAt;
    // Everything is reserved here, before any index moves, so the Add calls below stay within
    // capacity and a failure leaves the order unchanged. firstOf has one entry more, for the end
    // of the last vertex's range.
    if (!triangles || !vertices.SetCapacity(triangles * 3) || !firstOf.SetCapacity(triangles * 3 + 1) ||
        !next.SetCapacity(triangles * 3) || !users.SetCapacity(triangles * 3) ||
        !place.SetCapacity(triangles) || !idAt.SetCapacity(triangles))
    {
        Unlock();
        return false;
    }
    for (u32 i = 0; i < triangles * 3; ++i)
        vertices.Add(ReadIndex(indices + size_t(i) * indexSize, indexSize));
    std::sort(vertices.items, vertices.items + vertices.count);
    const u32 vertexCount =
        u32(std::unique(vertices.items, vertices.items + vertices.count) - vertices.items);
    // Gives the rank of an index among the distinct values: with 7 and 1000000000 present they are
    // 0 and 1. The index must occur in the buffer; swapping triangles adds no new values, so this
    // holds throughout.
    const auto vertexOf = [&vertices, vertexCount](u32 index)
    { return u32(std::lower_bound(vertices.items, vertices.items + vertexCount, index) - vertices.items); };
    for (u32 v = 0; v <= vertexCount; ++v)
        firstOf.Add(0);
    // Counts are stored one slot up, so that the running sum below turns them into range starts.
    // For (5,6,7) (6,7,8) the counts are 1, 2, 2, 1 and firstOf becomes 0, 1, 3, 5, 6.
    for (u32 i = 0; i < triangles * 3; ++i)
        ++firstOf.items[vertexOf(ReadIndex(indices + size_t(i) * indexSize, indexSize)) + 1];
    for (u32 v = 0; v < vertexCount; ++v)
        firstOf.items[v + 1] += firstOf.items[v];
    for (u32 i = 0; i < triangles * 3; ++i)
        users.Add(0);
    // `next` is the write position within each vertex's range; firstOf itself must stay intact for
    // the search.
    for (u32 v = 0; v < vertexCount; ++v)
        next.Add(firstOf.items[v]);
    for (u32 i = 0; i < triangles * 3; ++i)
        users.items[next.items[vertexOf(ReadIndex(indices + size_t(i) * indexSize, indexSize))]++] = i / 3;
    for (u32 t = 0; t < triangles; ++t)
    {
        place.Add(t);
        idAt.Add(t);
    }

    bool swapped = false;
    for (u32 t = 0; t + 1 < triangles; ++t)
    {
        const u8 *current = indices + size_t(t) * triangleBytes;
        // Copied by value, once for the whole search from this triangle.
        const u32 a[3] = {ReadIndex(current, indexSize), ReadIndex(current + indexSize, indexSize),
                          ReadIndex(current + 2 * indexSize, indexSize)};
        // The first (lowest placed) later triangle with the most shared indices wins.
        u32 best = 0, winner = 0;
        for (u32 k = 0; k < 3; ++k)
        {
            const u32 vertex = vertexOf(a[k]);
            for (u32 u = firstOf.items[vertex]; u < firstOf.items[vertex + 1]; ++u)
            {
                // `users` keeps the triangles' original numbers and is never rewritten; `place`
                // turns one into its present position. Positions up to `t` are already settled.
                const u32 j = place.items[users.items[u]];
                if (j <= t)
                    continue;
                const u8 *other = indices + size_t(j) * triangleBytes;
                u32 score = 0;
                for (u32 c = 0; c < 3; ++c)
                {
                    const u32 b = ReadIndex(other + c * indexSize, indexSize);
                    // Counts equal pairs, so two ordinary triangles with a common edge score 2. A
                    // triangle that repeats an index can score higher.
                    score += (a[0] == b) + (a[1] == b) + (a[2] == b);
                }
                if (score > best || (score == best && j < winner))
                {
                    best = score;
                    winner = j;
                }
            }
        }
        // With no shared index the order stays as it is, and a winner already in the next position
        // needs no swap.
        if (best > 0 && winner != t + 1)
        {
            // Twelve bytes hold a triangle of the largest index size, three times 4.
            u8 held[12];
            u8 *next = indices + size_t(t + 1) * triangleBytes;
            u8 *chosen = indices + size_t(winner) * triangleBytes;
            std::memcpy(held, next, triangleBytes);
            std::memcpy(next, chosen, triangleBytes);
            std::memcpy(chosen, held, triangleBytes);
            // Both tables must follow the swap, or later searches would score the wrong triangles.
            // For a first swap of positions 1 and 3, idAt[1] = 3 and idAt[3] = 1, and `place`
            // mirrors them.
            const u32 movedForward = idAt.items[winner], movedBack = idAt.items[t + 1];
            idAt.items[t + 1] = movedForward;
            idAt.items[winner] = movedBack;
            place.items[movedForward] = t + 1;
            place.items[movedBack] = winner;
            swapped = true;
        }
    }
    Unlock();
    return swapped;
}
