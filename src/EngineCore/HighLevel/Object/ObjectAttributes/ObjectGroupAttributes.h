// ObjectGroupAttributes: the group attribute: the ordered children of an object.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/LowLevel/Core/Array.h"

// Each listed child has the owner as parent; the parent link holds one reference to it.
// The list order is the order of ID assignment and iteration.
class ObjectGroupAttributes : public ObjectAttribute
{
  public:
    static constexpr u32 kAppend = 0xFFFFFFFFu;

    explicit ObjectGroupAttributes(Object *ownerObject) : ObjectAttribute(ownerObject) {}
    // Detaches every child, keeping their global placement.
    ~ObjectGroupAttributes() override;

    // Inserts before `index` (kAppend or the count appends). True without change when the
    // child is already in the group; false for an ancestor of the owner (no cycles).
    bool AddChild(Object *child, bool keepGlobalTransform, u32 index);
    bool RemoveChild(Object *child);
    bool RemoveChildAt(u32 index, bool keepGlobalTransform);
    // Detaches every child (their parent links released) and frees the list.
    void RemoveAllChildren(bool keepGlobalTransform);
    // Copies of the source group's children, in order (deep: copies copy their groups).
    bool CopyFrom(const ObjectAttribute &source) override;

    u32 GetChildCount() const { return children.count; }
    Object *GetChildAt(u32 index) const { return index < children.count ? children.items[index] : nullptr; }

  private:
    Array<Object *, kMemObjects> children;
};
