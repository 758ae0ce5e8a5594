// HashSlots: insertion, removal and growth, instantiated once for each kind of slot by the
// source of the class that owns the block.
#pragma once

#include "EngineCore/LowLevel/Core/HashSlots.h"
#include "EngineCore/LowLevel/Core/Memory.h"

template <typename Slot> Slot *HashSlots<Slot>::Insert(u32 key, bool &added)
{
    added = false;
    // A key held already needs no room.
    if ((u64)(count + 1) * 2 > capacity)
    {
        if (Slot *held = Find(key))
            return held;
        if (!Reserve(count + 1))
            return nullptr;
    }
    // One probe finds the key or the free slot it goes to.
    Slot &slot = slots[Probe(key)];
    if (!slot.IsUsed())
    {
        slot.Take(key);
        ++count;
        added = true;
    }
    return &slot;
}

template <typename Slot> bool HashSlots<Slot>::Remove(u32 key)
{
    if (!capacity)
        return false;
    const u32 mask = capacity - 1;
    u32 hole = Probe(key);
    if (!slots[hole].IsUsed())
        return false;
    // Each slot of the run behind the hole moves back into it unless its key's home lies
    // (cyclically) after the hole and at or before the slot itself.
    for (u32 next = (hole + 1) & mask; slots[next].IsUsed(); next = (next + 1) & mask)
    {
        const u32 home = Home(slots[next].key);
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!stays)
        {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole].Free();
    --count;
    return true;
}

template <typename Slot> bool HashSlots<Slot>::Reserve(u32 wanted)
{
    const u32 needed = HalfLoadCapacity(wanted, (u32)sizeof(Slot));
    if (!needed)
        return false;
    return needed <= capacity || Rehash(needed);
}

template <typename Slot> void HashSlots<Slot>::Clear(bool freeMemory)
{
    if (freeMemory && slots)
    {
        Memory::Free(slots, capacity * (u32)sizeof(Slot));
        slots = nullptr;
        capacity = 0;
        shift = 64;
    }
    for (u32 i = 0; i < capacity; ++i)
        slots[i].Free();
    count = 0;
}

template <typename Slot> bool HashSlots<Slot>::Rehash(u32 newCapacity)
{
    Slot *grown =
        static_cast<Slot *>(Memory::Alloc(newCapacity * (u32)sizeof(Slot), category, __FILE__, __LINE__));
    if (!grown)
        return false;
    for (u32 i = 0; i < newCapacity; ++i)
        grown[i].Free();
    Slot *old = slots;
    const u32 oldCapacity = capacity;
    slots = grown;
    capacity = newCapacity;
    shift = 64 - (u32)__builtin_ctz(newCapacity);
    for (u32 i = 0; i < oldCapacity; ++i)
    {
        if (old[i].IsUsed())
            slots[Probe(old[i].key)] = old[i];
    }
    if (old)
        Memory::Free(old, oldCapacity * (u32)sizeof(Slot));
    return true;
}
