// SceneObjectSet: the objects of a scene that have one attribute or controller kind.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"

#include <cstring>

class Object;

// Kept sorted by address, so membership is a bisection and a walk visits objects in address
// order, not ID order. Holds no references: the scene takes each object out before it
// lets go of it.
class SceneObjectSet
{
  public:
    SceneObjectSet() = default;
    SceneObjectSet(const SceneObjectSet &) = delete;
    SceneObjectSet &operator=(const SceneObjectSet &) = delete;

    // Nothing when the object is present already (or the storage cannot grow).
    void Insert(Object *object) { table.Add(object, object); }
    // Inserts `count` objects ascending by address without repeats in one merge, where one
    // Insert each would shift the stored addresses behind it every time. Objects present
    // already are skipped; when the storage cannot grow by `count` they go in one by one.
    void InsertSorted(Object *const *sorted, u32 count)
    {
        Array<Object *, kMemObjects> &keys = table.keys;
        Array<Object *, kMemObjects> &values = table.values;
        const u32 old = keys.count;
        if (count == 0 || old + count < old ||
            (keys.capacity < old + count && !keys.SetCapacity(old + count)) ||
            (values.capacity < old + count && !values.SetCapacity(old + count)))
        {
            for (u32 i = 0; i < count; ++i)
                Insert(sorted[i]);
            return;
        }
        // Merged from the back into the grown arrays; a repeat of a stored object is dropped
        // and the stored tail moved down over the gap it leaves.
        u32 write = old + count, from = old, next = count;
        while (next > 0)
        {
            Object *object = sorted[next - 1];
            if (from > 0 && keys.items[from - 1] > object)
                keys.items[--write] = keys.items[--from];
            else
            {
                if (!(from > 0 && keys.items[from - 1] == object))
                    keys.items[--write] = object;
                --next;
            }
        }
        // `write` is now the number of slots left unused by repeats, all below `from`.
        const u32 gap = write - from;
        if (gap)
            std::memmove(keys.items + from, keys.items + write, (old + count - write) * sizeof(Object *));
        keys.count = old + count - gap;
        std::memcpy(values.items, keys.items, keys.count * sizeof(Object *));
        values.count = keys.count;
    }
    // Nothing when the object is absent.
    void Remove(Object *object) { table.Remove(object); }
    bool Contains(Object *object) const
    {
        u32 index;
        return table.Find(object, index);
    }
    void Clear(bool freeMemory) { table.Clear(freeMemory); }

    u32 GetCount() const { return table.values.count; }
    Object *GetAt(u32 index) const { return table.values.items[index]; }

  private:
    SortedHashTable<Object *, Object *, kMemObjects> table;
};
