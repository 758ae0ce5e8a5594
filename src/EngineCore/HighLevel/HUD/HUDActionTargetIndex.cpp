// HUDActionTargetIndex: slots, the address hash, growth and removal.
#include "EngineCore/HighLevel/HUD/HUDActionTargetIndex.h"

#include <cstring>

namespace
{
// Keeps two tables in step: slots, reached through the low half of a serial, and a hash that leads
// from an address to its slot. Adding makes room in the hash before it takes a slot, so a failure
// at either step lists nothing; only then are both entries written and the count raised. Removing
// clears both and chains the slot into a free list for the next addition.
constexpr u32 kFirstBucketCount = 16;
constexpr u32 kLargestBucketCount = 0x80000000u;
} // namespace

HUDActionTargetIndex::~HUDActionTargetIndex()
{
    Clear(true);
}

const HUDActionTargetIndex::Bucket *HUDActionTargetIndex::FindBucket(u64 address) const
{
    // Without a table `shift` is 64, which a 64-bit value must not be shifted by, so the empty
    // index returns before Home runs. The loop below ends because at least half the buckets are
    // empty.
    if (!count)
        return nullptr;
    const u32 mask = bucketCount - 1;
    for (u32 i = Home(address);; i = (i + 1) & mask)
    {
        const Bucket &bucket = buckets[i];
        if (bucket.address == address)
            return &bucket;
        if (!bucket.address)
            return nullptr;
    }
}

u64 HUDActionTargetIndex::Add(const void *object, u64 sequence)
{
    if (!object || Contains(object))
        return 0;
    // At most half full, so that a missing address ends its probe quickly.
    if (u64(count + 1) * 2 > bucketCount)
    {
        // With 16 buckets the eighth object still fits (8 x 2 = 16); the ninth doubles the table
        // to 32.
        if (bucketCount >= kLargestBucketCount || !Rehash(bucketCount ? bucketCount * 2 : kFirstBucketCount))
            return 0;
    }
    const u32 slot = TakeSlot();
    if (slot == kNoSlot)
        return 0;
    // The sequence part is never 0, so neither is a serial.
    u64 high = sequence & 0xFFFFFFFFull;
    if (!high)
        high = 1;
    // Sequence 5 in slot 3 gives 0x0000000500000003.
    const u64 serial = (high << 32) | slot;
    slots.items[slot] = Slot{Key(object), serial};
    Insert(Key(object), slot);
    ++count;
    return serial;
}

u32 HUDActionTargetIndex::TakeSlot()
{
    // The slot freed last is reused first.
    if (firstFreeSlot != kNoSlot)
    {
        const u32 slot = firstFreeSlot;
        firstFreeSlot = static_cast<u32>(slots.items[slot].serial);
        return slot;
    }
    if (slots.count == kNoSlot)
        return kNoSlot;
    const u32 slot = slots.Add(Slot{0, 0});
    return slot == kNoIndex ? kNoSlot : slot;
}

bool HUDActionTargetIndex::Remove(const void *object)
{
    const Bucket *found = object ? FindBucket(Key(object)) : nullptr;
    if (!found)
        return false;
    const u32 slot = found->slot;
    slots.items[slot] = Slot{0, firstFreeSlot};
    firstFreeSlot = slot;
    // Backward shift: each bucket after the hole that may live there moves into it, so every
    // probe sequence stays unbroken.
    const u32 mask = bucketCount - 1;
    u32 hole = static_cast<u32>(found - buckets);
    for (u32 next = (hole + 1) & mask; buckets[next].address; next = (next + 1) & mask)
    {
        const u32 home = Home(buckets[next].address);
        // The bucket stays when its home lies cyclically after the hole, up to its own place.
        const bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        // With 16 buckets, the hole at 14 and an entry at 1, a home of 15 stays, as its probe
        // starts after the hole; a home of 13 moves, or the hole would cut it off.
        if (staysPut)
            continue;
        buckets[hole] = buckets[next];
        hole = next;
    }
    buckets[hole] = Bucket{0, 0};
    --count;
    return true;
}

void HUDActionTargetIndex::Clear(bool freeMemory)
{
    count = 0;
    firstFreeSlot = kNoSlot;
    slots.Clear(freeMemory);
    if (!buckets)
        return;
    if (!freeMemory)
    {
        std::memset(static_cast<void *>(buckets), 0, sizeof(Bucket) * bucketCount);
        return;
    }
    Memory::Free(buckets, static_cast<u32>(sizeof(Bucket) * bucketCount));
    buckets = nullptr;
    bucketCount = 0;
    shift = 64;
}

bool HUDActionTargetIndex::Rehash(u32 newCapacity)
{
    const u64 bytes = u64(sizeof(Bucket)) * newCapacity;
    if (bytes > 0xFFFFFFFFull)
        return false;
    void *block = Memory::Alloc(static_cast<u32>(bytes), kMemHUD, __FILE__, __LINE__);
    // The old table is still in place here, so a failed growth loses nothing.
    if (!block)
        return false;
    std::memset(block, 0, static_cast<size_t>(bytes));
    Bucket *old = buckets;
    const u32 oldCount = bucketCount;
    buckets = static_cast<Bucket *>(block);
    bucketCount = newCapacity;
    u32 bits = 0;
    while ((1u << bits) < newCapacity)
        ++bits;
    // For 16 buckets, 4 bits give a shift of 60, and Home yields 0 to 15.
    shift = 64 - bits;
    // A new shift changes the homes, so entries are inserted afresh; their slot numbers stay,
    // which keeps serials valid.
    for (u32 i = 0; i < oldCount; ++i)
    {
        if (old[i].address)
            Insert(old[i].address, old[i].slot);
    }
    if (old)
        Memory::Free(old, static_cast<u32>(sizeof(Bucket) * oldCount));
    return true;
}

void HUDActionTargetIndex::Insert(u64 address, u32 slot)
{
    const u32 mask = bucketCount - 1;
    u32 i = Home(address);
    while (buckets[i].address)
        i = (i + 1) & mask;
    buckets[i] = Bucket{address, slot};
}
