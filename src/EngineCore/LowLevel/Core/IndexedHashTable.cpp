// U32KeyIndex: the keys and their values in a block of HashSlots.
#include "EngineCore/LowLevel/Core/IndexedHashTable.h"

#include "EngineCore/LowLevel/Core/HashSlots.inl"

template class HashSlots<U32KeyIndex::Slot>;

bool U32KeyIndex::Add(u32 key, u64 value)
{
    bool added;
    Slot *slot = slots.Insert(key, added);
    if (!slot || !added)
        return false;
    slot->value = value;
    return true;
}
