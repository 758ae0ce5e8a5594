// ObjectFactory: hands out scene objects from its pool; the kernel owns it.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Object;
class ObjectModel;

// Objects are made only here and come back here through Object::Release.
class ObjectFactory
{
  public:
    ObjectFactory();
    ~ObjectFactory();
    ObjectFactory(const ObjectFactory &) = delete;
    ObjectFactory &operator=(const ObjectFactory &) = delete;

    // A new object with the attribute kinds of the mask; firstID 0 leaves its ID at 0,
    // any other gives it and its group descendants consecutive IDs. Null when memory
    // runs out.
    Object *CreateObject(u32 attributeMask, u32 firstID);
    // A bare object that takes the attributes, settings and model of the model's default
    // object; a null model or one without a default object gives a bare object.
    Object *CreateObjectFromModel(ObjectModel *model, u32 firstID);
    // A deep copy of `source` (its group copies its children); null for a null source.
    Object *CreateObjectCopy(const Object *source, u32 firstID);
    // Gives `object` the ID and each group descendant, depth first, the following ones;
    // returns the ID after the last one given.
    u32 AssignIDs(Object *object, u32 id);
    // Takes back an object whose last reference went.
    void Free(Object *object);

    // Logs the objects still handed out.
    void Dump() const;
    u32 GetUsedCount() const { return usedCount; }

  private:
    u32 usedCount;
};
