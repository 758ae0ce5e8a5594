// ArrayRoom: room taken in an Array ahead of the items, and written once.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/Array.h"

// Makes room in `list` for `wanted` items in all (nothing when it has room already) and
// writes the room once, so that its memory is the process's before the items come: items
// added in a hurry later (thousands at once, as a lost link's users leave) meet no fresh
// pages, whose first use costs a loaded machine more than the adding. False when the block
// cannot be had.
template <typename T, u32 category> bool ReserveWritten(Array<T, category> &list, u32 wanted)
{
    if (wanted <= list.capacity)
        return true;
    if (!list.SetCapacity(wanted))
        return false;
    std::memset(static_cast<void *>(list.items + list.count), 0,
                size_t(list.capacity - list.count) * sizeof(T));
    return true;
}
