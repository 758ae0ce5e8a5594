// PointerArray: an Array of untyped pointers that a derived list can own through its base.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

// Holds the pointers only: nothing they point to is owned or released.
class PointerArray : public Array<void *>
{
  public:
    PointerArray() = default;
    virtual ~PointerArray() = default;

    // False when `pointer` is listed already or the storage cannot grow; otherwise appends
    // it and answers true.
    bool AddUnique(void *pointer)
    {
        for (u32 i = 0; i < count; ++i)
        {
            if (items[i] == pointer)
                return false;
        }
        return Add(pointer) != kNoIndex;
    }
};
