// ObjectAttribute: base of the ten attribute kinds an object carries (camera, group, light ...).
#pragma once

#include <cstddef>

#include "EngineCore/LowLevel/Core/Array.h"

struct BoundingBox;
class File;
class Object;
class ObjectModel;
class ResourceReferenceList;

// An attribute belongs to exactly one object, which makes it, attaches it and destroys it;
// the object is the only caller of these operations. Attributes come from the engine
// allocator and are destroyed through the virtual destructor, which frees them with
// their own class's size.
class ObjectAttribute
{
  public:
    ObjectAttribute() = default;
    virtual ~ObjectAttribute() = default;
    ObjectAttribute(const ObjectAttribute &) = delete;
    ObjectAttribute &operator=(const ObjectAttribute &) = delete;
    static void operator delete(void *block, std::size_t size);

    // The attribute's block inside the object record; Load gets the record's version.
    virtual bool Load(File &file, u32 recordVersion) = 0;
    virtual bool Save(File &file) = 0;
    // Takes the settings of the attribute of the same kind on `source`; the object has
    // already given itself the source's attribute kinds. Copies nothing by default.
    virtual bool CopyFrom(const Object &source);
    // Appends what the attribute refers to; true when anything was appended.
    virtual bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                         bool skipModel);
    virtual bool ListReferencedModels(u32 value, Array<ObjectModel *> &models);
    // Notifications, in the object's order. During OnLeaveScene the owner still has its
    // old scene; during OnEnterScene it has the new one, or none when it just left.
    virtual void OnModelChanged() {}
    virtual void OnHierarchyChanged() {}
    virtual void OnLeaveScene() {}
    virtual void OnEnterScene() {}
    virtual void OnTransformChanged() {}
    virtual void Reset() {}
    virtual void Update(f32) {}
    // The owner is set, its mask does not hold this attribute's bit yet.
    virtual void OnAttach() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    // Writes the attribute's world-space box; false when it has none.
    virtual bool GetBoundingBox(BoundingBox &out) = 0;

    Object *GetOwner() const { return owner; }

    // Set by the object when it attaches the attribute.
    Object *owner = nullptr;
};
