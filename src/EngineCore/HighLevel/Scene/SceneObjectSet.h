// SceneObjectSet: the objects of a scene that have one attribute or controller kind.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"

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
