// U32KeyIndex: open addressing with linear probing over a power-of-two block of slots.
#include "EngineCore/LowLevel/Core/IndexedHashTable.h"

#include "EngineCore/LowLevel/Core/HashSlots.h"
#include "EngineCore/LowLevel/Core/Memory.h"

u32 U32KeyIndex::Probe(u32 key) const
{
    u32 i = Home(key);
    while (slots[i].used && slots[i].key != key)
        i = (i + 1) & (capacity - 1);
    return i;
}

bool U32KeyIndex::Find(u32 key, u64 &value) const
{
    if (!capacity)
        return false;
    const Slot &slot = slots[Probe(key)];
    if (!slot.used)
        return false;
    value = slot.value;
    return true;
}

bool U32KeyIndex::Add(u32 key, u64 value)
{
    if (!Reserve(count + 1))
        return false;
    Slot &slot = slots[Probe(key)];
    if (slot.used)
        return false;
    slot.key = key;
    slot.value = value;
    slot.used = 1;
    ++count;
    return true;
}

bool U32KeyIndex::Remove(u32 key)
{
    if (!capacity)
        return false;
    const u32 mask = capacity - 1;
    u32 hole = Probe(key);
    if (!slots[hole].used)
        return false;
    // Each entry of the run behind the hole moves back into it unless its home lies
    // (cyclically) after the hole and at or before the entry's own slot.
    for (u32 next = (hole + 1) & mask; slots[next].used; next = (next + 1) & mask)
    {
        const u32 home = Home(slots[next].key);
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!stays)
        {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole].used = 0;
    --count;
    return true;
}

bool U32KeyIndex::Reserve(u32 wanted)
{
    const u32 needed = HalfLoadCapacity(wanted, (u32)sizeof(Slot));
    if (!needed)
        return false;
    return needed <= capacity || Rehash(needed);
}

void U32KeyIndex::Clear(bool freeMemory)
{
    if (freeMemory && slots)
    {
        Memory::Free(slots, capacity * (u32)sizeof(Slot));
        slots = nullptr;
        capacity = 0;
        shift = 64;
    }
    for (u32 i = 0; i < capacity; ++i)
        slots[i].used = 0;
    count = 0;
}

bool U32KeyIndex::Rehash(u32 newCapacity)
{
    Slot *grown =
        static_cast<Slot *>(Memory::Alloc(newCapacity * (u32)sizeof(Slot), category, __FILE__, __LINE__));
    if (!grown)
        return false;
    for (u32 i = 0; i < newCapacity; ++i)
        grown[i].used = 0;
    Slot *old = slots;
    const u32 oldCapacity = capacity;
    slots = grown;
    capacity = newCapacity;
    shift = 64 - (u32)__builtin_ctz(newCapacity);
    for (u32 i = 0; i < oldCapacity; ++i)
    {
        if (old[i].used)
            slots[Probe(old[i].key)] = old[i];
    }
    if (old)
        Memory::Free(old, oldCapacity * (u32)sizeof(Slot));
    return true;
}
