// ObjectFactory: hands out scene objects from its pool of ready-made objects; the kernel owns it.
#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Pool.h"

class ObjectModel;

// Objects are made only here and come back here through Object::Release. The pool's
// objects are constructed when the factory is, handed out as they are and rebuilt when
// they come back, so a game creates and destroys objects during play without allocating;
// once the pool is exhausted objects come from the heap. Main thread only.
class ObjectFactory
{
  public:
    static constexpr u32 kPoolCapacity = 1024;

    ObjectFactory();
    // Destroys every pooled object; heap objects still alive are not touched.
    ~ObjectFactory();
    ObjectFactory(const ObjectFactory &) = delete;
    ObjectFactory &operator=(const ObjectFactory &) = delete;

    // A new object with the attribute kinds of the mask; firstID 0 leaves its ID at 0,
    // any other gives it that ID. Null when neither the pool nor the heap has one.
    Object *CreateObject(u32 attributeMask, u32 firstID);
    // A new object that copies the model's default object and refers to the model; a
    // null model or one without a default object gives a bare object.
    Object *CreateObjectFromModel(ObjectModel *model, u32 firstID);
    // A copy of `source` (its group copies its subtree); null for a null source.
    Object *CreateObjectCopy(const Object *source, u32 firstID);
    // Gives `object` the ID and each group descendant, depth first, the following ones;
    // returns the ID after the last one given.
    u32 AssignIDs(Object *object, u32 id);
    // Takes back an object whose last reference went.
    void Free(Object *object);

    // Logs the pooled objects in use, newest first.
    void Dump() const;
    // Pooled objects in use.
    u32 GetUsedCount() const { return pool.usedCount; }
    bool IsPooled(const Object *object) const { return pool.Owns(object); }

  private:
    Pool<Object, kMemObjects> pool;
};
