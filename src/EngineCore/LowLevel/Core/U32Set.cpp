// U32Set: open addressing with linear probing over a power-of-two block of slots.
#include "EngineCore/LowLevel/Core/U32Set.h"

#include "EngineCore/LowLevel/Core/HashSlots.h"
#include "EngineCore/LowLevel/Core/Memory.h"

bool U32Set::Contains(u32 value) const
{
    if (value == kEmpty)
        return holdsEmptyMarker;
    if (!capacity)
        return false;
    for (u32 i = Home(value);; i = (i + 1) & (capacity - 1))
    {
        if (slots[i] == value)
            return true;
        if (slots[i] == kEmpty)
            return false;
    }
}

bool U32Set::Add(u32 value)
{
    if (value == kEmpty)
    {
        count += holdsEmptyMarker ? 0 : 1;
        holdsEmptyMarker = true;
        return true;
    }
    if ((u64)(count + 1) * 2 > capacity && !Contains(value) && !Reserve(count + 1))
        return false;
    // One probe finds the value or the empty slot it goes to.
    u32 i = Home(value);
    while (slots[i] != kEmpty)
    {
        if (slots[i] == value)
            return true;
        i = (i + 1) & (capacity - 1);
    }
    slots[i] = value;
    ++count;
    return true;
}

bool U32Set::Remove(u32 value)
{
    if (value == kEmpty)
    {
        if (!holdsEmptyMarker)
            return false;
        holdsEmptyMarker = false;
        --count;
        return true;
    }
    if (!capacity)
        return false;
    const u32 mask = capacity - 1;
    u32 hole = Home(value);
    while (slots[hole] != value)
    {
        if (slots[hole] == kEmpty)
            return false;
        hole = (hole + 1) & mask;
    }
    // Each value of the run behind the hole moves back into it unless its home lies
    // (cyclically) after the hole and at or before the value's own slot.
    for (u32 next = (hole + 1) & mask; slots[next] != kEmpty; next = (next + 1) & mask)
    {
        const u32 home = Home(slots[next]);
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!stays)
        {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole] = kEmpty;
    --count;
    return true;
}

bool U32Set::Reserve(u32 wanted)
{
    const u32 needed = HalfLoadCapacity(wanted, sizeof(u32));
    if (!needed)
        return false;
    return needed <= capacity || Rehash(needed);
}

void U32Set::Clear(bool freeMemory)
{
    if (freeMemory && slots)
    {
        Memory::Free(slots, capacity * (u32)sizeof(u32));
        slots = nullptr;
        capacity = 0;
    }
    for (u32 i = 0; i < capacity; ++i)
        slots[i] = kEmpty;
    count = 0;
    holdsEmptyMarker = false;
}

bool U32Set::Rehash(u32 newCapacity)
{
    u32 *grown =
        static_cast<u32 *>(Memory::Alloc(newCapacity * (u32)sizeof(u32), category, __FILE__, __LINE__));
    if (!grown)
        return false;
    for (u32 i = 0; i < newCapacity; ++i)
        grown[i] = kEmpty;
    u32 *old = slots;
    const u32 oldCapacity = capacity;
    slots = grown;
    capacity = newCapacity;
    for (u32 i = 0; i < oldCapacity; ++i)
    {
        if (old[i] != kEmpty)
            Place(old[i]);
    }
    if (old)
        Memory::Free(old, oldCapacity * (u32)sizeof(u32));
    return true;
}

void U32Set::Place(u32 value)
{
    u32 i = Home(value);
    while (slots[i] != kEmpty)
        i = (i + 1) & (capacity - 1);
    slots[i] = value;
}
