// U32Set: a set of 32-bit numbers (user IDs and the like) that answers membership in
// constant time, for lists that keep their own order beside it.
#pragma once

#include "EngineCore/LowLevel/Core/HashSlots.h"
#include "EngineCore/LowLevel/Core/Memory.h"

// The values sit in a block of HashSlots, one u32 a slot. Every u32 may be held: the one
// that marks free slots is remembered apart.
class U32Set
{
  public:
    explicit U32Set(u32 category = kMemGeneral) : slots(category) {}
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
    void Prefetch(u32 value) const { slots.Prefetch(value); }
    // Makes room for `count` values in all without growing again; false when memory runs
    // out (the set is unchanged).
    bool Reserve(u32 count) { return slots.Reserve(count); }
    // `freeMemory` also gives the slots back.
    void Clear(bool freeMemory);
    u32 GetCount() const { return slots.GetCount() + (holdsEmptyMarker ? 1 : 0); }

  private:
    static constexpr u32 kEmpty = 0xFFFFFFFFu;

    struct Slot
    {
        u32 key;

        bool IsUsed() const { return key != kEmpty; }
        void Take(u32 value) { key = value; }
        void Free() { key = kEmpty; }
    };

    HashSlots<Slot> slots;
    bool holdsEmptyMarker = false;
};
