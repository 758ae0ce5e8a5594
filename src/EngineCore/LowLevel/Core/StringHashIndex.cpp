// StringHashIndex: open addressing with linear probing at most half full, so every probe
// ends at an empty slot; removals shift the run behind them back instead of leaving marks.
#include "EngineCore/LowLevel/Core/StringHashIndex.h"

#include "EngineCore/LowLevel/Core/HashSlots.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

u32 StringHashIndex::Hash(const char *text, u32 length)
{
    // FNV-1a over the length and the bytes, then the 32-bit finaliser of MurmurHash3, so
    // that the low bits that pick the slot depend on every byte.
    u32 hash = 2166136261u;
    hash = (hash ^ length) * 16777619u;
    for (u32 i = 0; i + 1 < length && text[i]; ++i)
        hash = (hash ^ (u8)text[i]) * 16777619u;
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    return hash ^ (hash >> 16);
}

bool StringHashIndex::Find(const String *keys, const char *text, u32 length, u32 &position) const
{
    if (!capacity)
        return false;
    const u32 hash = Hash(text, length);
    const u32 mask = capacity - 1;
    for (u32 i = hash & mask;; i = (i + 1) & mask)
    {
        const Slot &slot = slots[i];
        if (slot.position == kEmpty)
            return false;
        if (slot.hash == hash && HashTableKey<String>::CompareText(text, length, keys[slot.position]) == 0)
        {
            position = slot.position;
            return true;
        }
    }
}

void StringHashIndex::Inserted(const String *keys, u32 count, u32 position)
{
    if ((u64)count * 2 > capacity)
    {
        Rebuild(keys, count);
        return;
    }
    // Keys mostly arrive in order: an appended key moves no other.
    if (position + 1 < count)
        Shift(position, 1);
    Place(Hash(keys[position].GetBuffer(), keys[position].GetLength()), position);
}

void StringHashIndex::Removed(const String &key, u32 position, u32 count)
{
    if (!capacity)
        return;
    const u32 mask = capacity - 1;
    u32 hole = Hash(key.GetBuffer(), key.GetLength()) & mask;
    while (slots[hole].position != position)
    {
        if (slots[hole].position == kEmpty)
        {
            // Out of step with its keys: answer nothing until the next rebuild.
            Free();
            stale = true;
            return;
        }
        hole = (hole + 1) & mask;
    }
    // Each slot of the run behind the hole moves back into it unless its home lies
    // (cyclically) after the hole and at or before the slot itself.
    for (u32 next = (hole + 1) & mask; slots[next].position != kEmpty; next = (next + 1) & mask)
    {
        const u32 home = slots[next].hash & mask;
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!stays)
        {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole].position = kEmpty;
    if (position + 1 < count)
        Shift(position + 1, -1);
}

void StringHashIndex::Rebuild(const String *keys, u32 count)
{
    const u32 wanted = HalfLoadCapacity(count, sizeof(Slot));
    if (!wanted || (wanted != capacity && !Allocate(wanted)))
    {
        Free();
        stale = true;
        return;
    }
    for (u32 i = 0; i < capacity; ++i)
        slots[i].position = kEmpty;
    for (u32 i = 0; i < count; ++i)
        Place(Hash(keys[i].GetBuffer(), keys[i].GetLength()), i);
    stale = false;
}

void StringHashIndex::Clear(bool freeMemory)
{
    if (freeMemory)
        Free();
    for (u32 i = 0; i < capacity; ++i)
        slots[i].position = kEmpty;
    stale = false;
}

bool StringHashIndex::Allocate(u32 newCapacity)
{
    Free();
    slots = static_cast<Slot *>(Memory::Alloc(newCapacity * (u32)sizeof(Slot), category, __FILE__, __LINE__));
    if (!slots)
        return false;
    capacity = newCapacity;
    return true;
}

void StringHashIndex::Free()
{
    if (slots)
        Memory::Free(slots, capacity * (u32)sizeof(Slot));
    slots = nullptr;
    capacity = 0;
}

void StringHashIndex::Place(u32 hash, u32 position)
{
    const u32 mask = capacity - 1;
    u32 i = hash & mask;
    while (slots[i].position != kEmpty)
        i = (i + 1) & mask;
    slots[i] = {hash, position};
}

void StringHashIndex::Shift(u32 from, s32 delta)
{
    for (u32 i = 0; i < capacity; ++i)
    {
        if (slots[i].position != kEmpty && slots[i].position >= from)
            slots[i].position += (u32)delta;
    }
}
