// SortedPointerSet: a set of pointers kept in ascending address order, searched by bisection.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Array.h"

// Holds the pointers only: nothing they point to is owned. No pointer is listed twice.
template <typename T, u32 category = kMemGeneral> class SortedPointerSet
{
  public:
    // True with `index` set when `pointer` is listed; otherwise false with `index` set to
    // the position that keeps the order.
    bool Find(const T *pointer, u32 &index) const
    {
        // Addresses compare as integers: ordering unrelated pointers directly is unspecified.
        const uintptr_t key = reinterpret_cast<uintptr_t>(pointer);
        u32 low = 0;
        u32 high = entries.count;
        while (low < high)
        {
            const u32 middle = low + (high - low) / 2;
            if (reinterpret_cast<uintptr_t>(entries.items[middle]) < key)
                low = middle + 1;
            else
                high = middle;
        }
        index = low;
        return low < entries.count && entries.items[low] == pointer;
    }
    bool Contains(const T *pointer) const
    {
        u32 index;
        return Find(pointer, index);
    }
    // False when `pointer` is listed already or the storage cannot grow.
    bool Add(T *pointer)
    {
        u32 index;
        return !Find(pointer, index) && entries.InsertAt(index, pointer);
    }
    // False when `pointer` is not listed.
    bool Remove(const T *pointer)
    {
        u32 index;
        if (!Find(pointer, index))
            return false;
        entries.RemoveAt(index);
        return true;
    }
    // `freeMemory` also gives the storage back.
    void Clear(bool freeMemory) { entries.Clear(freeMemory); }

    u32 GetCount() const { return entries.count; }
    u32 GetCapacity() const { return entries.capacity; }
    // `index` must be below the count.
    T *GetAt(u32 index) const { return entries.items[index]; }

  private:
    Array<T *, category> entries;
};
