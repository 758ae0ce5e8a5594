// U32Set: the values in a block of HashSlots, the empty marker beside it.
#include "EngineCore/LowLevel/Core/U32Set.h"

#include "EngineCore/LowLevel/Core/HashSlots.inl"

// Each call splits off 0xFFFFFFFF first, since a slot holding it would read as free; a bool
// records that value and the slot table holds the others.
template class HashSlots<U32Set::Slot>;

bool U32Set::Contains(u32 value) const
{
    if (value == kEmpty)
        return holdsEmptyMarker;
    return slots.Find(value) != nullptr;
}

bool U32Set::Add(u32 value)
{
    if (value == kEmpty)
    {
        holdsEmptyMarker = true;
        return true;
    }
    bool added;
    return slots.Insert(value, added) != nullptr;
}

bool U32Set::Remove(u32 value)
{
    if (value == kEmpty)
    {
        // Read before clearing, so a second removal gives false.
        const bool held = holdsEmptyMarker;
        holdsEmptyMarker = false;
        return held;
    }
    return slots.Remove(value);
}

void U32Set::Clear(bool freeMemory)
{
    slots.Clear(freeMemory);
    holdsEmptyMarker = false;
}
