// HashSlots: the size of the slot blocks of the engine's open-addressing indexes.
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
