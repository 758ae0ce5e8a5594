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

// Makes `slot` hold `value`: the new value gains a reference before the old one loses its
// own, so a value held only through the old one survives. The same value changes nothing.
// Serves every holder of AddRef/Release objects.
template <typename T> void ReplaceReference(T *&slot, T *value)
{
    if (slot == value)
        return;
    T *previous = slot;
    slot = value;
    if (value)
        value->AddRef();
    if (previous)
        previous->Release();
}
