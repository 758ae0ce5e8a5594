// RefCounted: root of every shared engine object, destroyed when its last holder lets go.
#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"

// An object starts with the one reference of its creator. Counts are plain words, touched
// by the main thread only. Engine objects come from Memory::Alloc, so each concrete class
// releases itself with its own size: it implements Release as
//     void Release() override { ReleaseReference(this); }
class RefCounted
{
  public:
    // Drops one reference; the last one destroys the object and frees its memory.
    virtual void Release() = 0;
    virtual ~RefCounted() = default;

    RefCounted *AddRef()
    {
        ++refCount;
        return this;
    }
    u32 GetRefCount() const { return refCount; }

  protected:
    RefCounted() = default;
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;

    // `object` is `this` in the concrete class's Release, which fixes the size freed.
    template <typename Concrete> static void ReleaseReference(Concrete *object)
    {
        if (--object->refCount == 0)
            Memory::Delete(object);
    }

  private:
    u32 refCount = 1;
};

// Points a holder's slot at `object`: the reference on the old object is released and one
// on the new taken; the same pointer changes nothing. Null is allowed either way.
template <typename T> void ReplaceReference(T *&slot, T *object)
{
    if (slot == object)
        return;
    if (slot)
        slot->Release();
    slot = object;
    if (object)
        object->AddRef();
}
