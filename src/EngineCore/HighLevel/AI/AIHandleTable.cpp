// AIHandleTable: appending handles, and the index by object that clears the handles of a
// freed object.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"

#include <cstdint>
#include <cstring>

u32 AIHandleTable::BucketOf(const void *object) const
{
    // Fibonacci hashing of the address without its alignment bits.
    const u64 key = u64(reinterpret_cast<uintptr_t>(object)) >> 4;
    return u32((key * 0x9E3779B97F4A7C15ull) >> 32) & (buckets.count - 1);
}

bool AIHandleTable::Rehash(u32 entryCount)
{
    u32 size = 64;
    while (size < 2 * u64(entryCount))
        size *= 2;
    if (size > buckets.capacity && !buckets.SetCapacity(size))
        return false;
    buckets.count = size;
    std::memset(buckets.items, 0, sizeof(u32) * size);
    for (u32 i = 0; i < count; ++i)
    {
        const u32 bucket = BucketOf(items[i].GetKey());
        items[i].next = buckets.items[bucket];
        buckets.items[bucket] = i + 1;
    }
    return true;
}

u32 AIHandleTable::Append(u32 kind, void *object, const void *container, u32 level, u32 parent)
{
    if (count == capacity && !Grow(0))
        return 0;
    if (2 * u64(count + 1) > buckets.count && !Rehash(count + 1))
        return 0;
    const u32 bucket = BucketOf(container ? container : object);
    Add(AIHandleEntry{kind, object, buckets.items[bucket], container, level, parent});
    buckets.items[bucket] = count;
    return count;
}

u32 AIHandleTable::FindHandle(const void *object, u8 kind) const
{
    if (!object || count == 0)
        return 0;
    for (u32 handle = buckets.items[BucketOf(object)]; handle; handle = items[handle - 1].next)
    {
        const AIHandleEntry &entry = items[handle - 1];
        if (entry.object == object && !entry.container && (entry.kind & 0xFFu) == kind)
            return handle;
    }
    return 0;
}

void AIHandleTable::Forget(const void *object, bool itself)
{
    if (!object || count == 0)
        return;
    // Entries naming the object and those of its parts share its chain. Cleared entries
    // leave the chain, so every chain head still has its key.
    u32 *link = &buckets.items[BucketOf(object)];
    while (*link)
    {
        AIHandleEntry &entry = items[*link - 1];
        if (entry.container == object || (itself && entry.object == object && !entry.container))
        {
            entry.object = nullptr;
            *link = entry.next;
            entry.next = 0;
        }
        else
            link = &entry.next;
    }
}

void AIHandleTable::Empty()
{
    // Only the chains in use are reset, so a call that made few handles pays for few;
    // cleared entries may reset a bucket of null, which is harmless.
    for (u32 i = 0; i < count; ++i)
        buckets.items[BucketOf(items[i].GetKey())] = 0;
    count = 0;
}
