// U32Set: a set of 32-bit numbers (user IDs and the like) that answers membership in
// constant time, for lists that keep their own order beside it.
#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"

// Open addressing with linear probing, at most half full, so every probe ends at an empty
// slot; removals shift the run behind them back instead of leaving marks. Every u32 may be
// held: the one that marks empty slots is remembered apart.
class U32Set
{
  public:
    explicit U32Set(u32 category = kMemGeneral) : category(category) {}
    ~U32Set() { Clear(true); }
    U32Set(const U32Set &) = delete;
    U32Set &operator=(const U32Set &) = delete;

    bool Contains(u32 value) const;
    // True also when the value is held already; false, with the set unchanged, when the
    // slots cannot grow.
    bool Add(u32 value);
    // False when the value was not held.
    bool Remove(u32 value);
    // Asks the processor for the slot where a search for `value` starts: a caller that
    // adds or looks up many values asks a few ahead, so that their cache misses overlap.
    void Prefetch(u32 value) const
    {
        if (capacity)
            __builtin_prefetch(slots + Home(value), 1);
    }
    // Makes room for `count` values in all without growing again; false when memory runs
    // out (the set is unchanged).
    bool Reserve(u32 count);
    // `freeMemory` also gives the slots back.
    void Clear(bool freeMemory);
    u32 GetCount() const { return count; }

  private:
    static constexpr u32 kEmpty = 0xFFFFFFFFu;

    // The slot a search for the value starts at. The 32-bit finaliser of MurmurHash3:
    // neighbouring IDs land far apart, and the low bits that pick the slot depend on every
    // bit of the value.
    u32 Home(u32 value) const
    {
        value ^= value >> 16;
        value *= 0x85EBCA6Bu;
        value ^= value >> 13;
        value *= 0xC2B2AE35u;
        value ^= value >> 16;
        return value & (capacity - 1);
    }
    // Moves every value into a block of `newCapacity` slots; false when it cannot be had.
    bool Rehash(u32 newCapacity);
    void Place(u32 value);

    u32 *slots = nullptr;
    u32 capacity = 0;
    // Values held, the empty marker included.
    u32 count = 0;
    bool holdsEmptyMarker = false;
    u32 category;
};
