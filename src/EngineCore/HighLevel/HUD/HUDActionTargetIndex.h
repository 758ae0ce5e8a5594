// HUDActionTargetIndex: the live objects of one kind that a HUD tree owns, each in a slot
// named by its serial, so that the handle arguments of action streams and membership are
// checked in constant time without reading through an address that may be stale.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Array.h"

// An object's serial is a creation sequence number in its high 32 bits and its slot in the
// low 32 bits: a handle (address and serial) is checked against one slot, and objects made
// one after another sit in neighbouring slots, so a frame of actions walks the slots in
// order. A slot freed by a removal is reused by a later object with a new sequence number,
// which no handle of the old object carries (the 32-bit sequence repeats only after 2^32
// creations, and then only a handle to the very same address and slot could match). Membership by address
// alone goes through a hash of the addresses (open addressing, linear probing, at most half full; removals
// shift the entries after them back, so no tombstones build up). Main thread only.
class HUDActionTargetIndex
{
  public:
    HUDActionTargetIndex() = default;
    ~HUDActionTargetIndex();
    HUDActionTargetIndex(const HUDActionTargetIndex &) = delete;
    HUDActionTargetIndex &operator=(const HUDActionTargetIndex &) = delete;

    // Lists the object and gives the serial it is known by from now on, made of `sequence`
    // and its slot; 0, with nothing changed, for a null object, one listed already, or when
    // the tables cannot grow.
    u64 Add(const void *object, u64 sequence);
    // False when the object is not listed.
    bool Remove(const void *object);
    bool Contains(const void *object) const { return object && FindBucket(Key(object)); }
    // The object listed at `address` with that serial; null for anything else.
    void *Match(u64 address, u64 serial) const
    {
        const u64 slot = serial & 0xFFFFFFFFull;
        if (slot >= slots.count)
            return nullptr;
        const Slot &entry = slots.items[slot];
        return address && entry.address == address && entry.serial == serial
                   ? reinterpret_cast<void *>(static_cast<uintptr_t>(address))
                   : nullptr;
    }
    // Forgets every object; `freeMemory` also gives the tables back.
    void Clear(bool freeMemory);
    u32 GetCount() const { return count; }

  private:
    // A free slot has address 0; its serial field then holds the next free slot.
    struct Slot
    {
        u64 address;
        u64 serial;
    };
    // An address of 0 marks an empty bucket.
    struct Bucket
    {
        u64 address;
        u32 slot;
    };
    static constexpr u32 kNoSlot = 0xFFFFFFFFu;

    static u64 Key(const void *object) { return static_cast<u64>(reinterpret_cast<uintptr_t>(object)); }
    // Fibonacci hashing: objects allocated one after another land far apart.
    u32 Home(u64 address) const { return static_cast<u32>((address * 0x9E3779B97F4A7C15ull) >> shift); }
    const Bucket *FindBucket(u64 address) const;
    // Moves every bucket into a table of `newCapacity` buckets (a power of two).
    bool Rehash(u32 newCapacity);
    void Insert(u64 address, u32 slot);
    // A free slot, reused or appended; kNoSlot when none can be had.
    u32 TakeSlot();

    Array<Slot, kMemHUD> slots;
    u32 firstFreeSlot = kNoSlot;
    Bucket *buckets = nullptr;
    // 0 or a power of two, always above twice the count.
    u32 bucketCount = 0;
    u32 shift = 64;
    u32 count = 0;
};
