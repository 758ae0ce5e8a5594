// ObjectAttribute: base of the attribute kinds an object carries (camera, group, light ...).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Object;

class ObjectAttribute
{
  public:
    explicit ObjectAttribute(Object *ownerObject) : owner(ownerObject) {}
    virtual ~ObjectAttribute() = default;
    ObjectAttribute(const ObjectAttribute &) = delete;
    ObjectAttribute &operator=(const ObjectAttribute &) = delete;

    // Takes over the settings of the same kind of attribute of another object.
    virtual bool CopyFrom(const ObjectAttribute &) { return true; }

    Object *GetOwner() const { return owner; }

  protected:
    Object *owner;
};
