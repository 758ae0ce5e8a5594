// HashSlots: the block of slots behind the engine's open-addressing indexes of u32 keys
// (U32Set, U32KeyIndex): where a key lives, how the block grows, and how a key leaves.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The smallest power of two, at least 16, that holds `count` entries at half load, so that
// every probe ends at an empty slot soon; 0 when its slots of `slotBytes` would not fit a
// 32-bit size.
inline u32 HalfLoadCapacity(u32 count, u32 slotBytes)
{
    u64 capacity = 16;
    while (capacity < (u64)count * 2)
        capacity <<= 1;
    return capacity * slotBytes <= 0xFFFFFFFFull ? (u32)capacity : 0;
}

// Open addressing with linear probing over a power-of-two block, at most half full, so every
// probe ends at an empty slot; a removal shifts the run behind it back instead of leaving a
// mark. A `Slot` holds its u32 `key` and says whether it is used (IsUsed, Take, Free); what a
// slot cannot hold stays with the owner (U32Set's one value that marks free slots).
//
// The operations that grow or reorder the block live in HashSlots.inl, which the owner's
// source includes and instantiates for its slot.
template <typename Slot> class HashSlots
{
  public:
    explicit HashSlots(u32 category) : category(category) {}
    ~HashSlots() { Clear(true); }
    HashSlots(const HashSlots &) = delete;
    HashSlots &operator=(const HashSlots &) = delete;

    // The slot that holds `key`, or null.
    Slot *Find(u32 key) const
    {
        if (!capacity)
            return nullptr;
        Slot &slot = slots[Probe(key)];
        return slot.IsUsed() ? &slot : nullptr;
    }
    // The slot that holds `key`: the one it had (`added` false) or a free one taken for it
    // (`added` true). Null, with nothing changed, when the block cannot grow.
    Slot *Insert(u32 key, bool &added);
    // False when `key` was not held.
    bool Remove(u32 key);
    // Makes room for `count` keys in all without growing again; false when memory runs out
    // (nothing changed).
    bool Reserve(u32 count);
    // `freeMemory` also gives the block back.
    void Clear(bool freeMemory);
    // Asks the processor for the slot where a search for `key` starts: a caller that adds or
    // looks up many keys asks a few ahead, so that their cache misses overlap.
    void Prefetch(u32 key) const
    {
        if (capacity)
            __builtin_prefetch(slots + Home(key), 1);
    }
    u32 GetCount() const { return count; }

  private:
    // Fibonacci hashing, the top bits of the key times 2^64 / phi: consecutive keys, as IDs
    // handed out in turn are, land far apart.
    u32 Home(u32 key) const { return (u32)(((u64)key * 0x9E3779B97F4A7C15ull) >> shift); }
    // The slot that holds `key`, or the free slot where a search for it ends.
    u32 Probe(u32 key) const
    {
        u32 i = Home(key);
        while (slots[i].IsUsed() && slots[i].key != key)
            i = (i + 1) & (capacity - 1);
        return i;
    }
    // Moves every key into a block of `newCapacity` slots; false when it cannot be had.
    bool Rehash(u32 newCapacity);

    Slot *slots = nullptr;
    // 0 or a power of two, at least twice the count.
    u32 capacity = 0;
    // 64 less the bits of the capacity: what Home keeps of the product.
    u32 shift = 64;
    u32 count = 0;
    u32 category;
};
