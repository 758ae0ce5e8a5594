// ObjectGroupAttributes: the group attribute: the ordered children of an object.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

// The only way objects are parented: each listed child has the owner as parent, and the
// parent link holds one reference to it. The list order is the order of ID assignment,
// transform propagation and iteration.
class ObjectGroupAttributes : public ObjectAttribute
{
  public:
    static constexpr u32 kAppend = 0xFFFFFFFFu;

    ObjectGroupAttributes() = default;
    // Detaches every child, keeping their global placement; children nobody else holds go.
    ~ObjectGroupAttributes() override;

    // Inserts before `index` (kAppend, or any index not below the count, appends). True
    // without a change when the child is already here; false for the owner itself, an
    // ancestor of the owner, and when the list cannot grow (the child is then left
    // unparented, in the owner's scene). The child moves into the owner's scene, or out
    // of its scene when the owner has none.
    bool AddChild(Object *child, bool keepGlobalTransform, u32 index);
    // Keeps the child's global placement; false when it is not listed.
    bool RemoveChild(Object *child);
    bool RemoveChildAt(u32 index, bool keepGlobalTransform);
    // Detaches every child (their parent links released) and frees the list.
    void RemoveAllChildren(bool keepGlobalTransform);

    u32 GetChildCount() const { return children.count; }
    Object *GetChildAt(u32 index) const { return index < children.count ? children.items[index] : nullptr; }

    // The block: a chunk holding the count of saved children (neither user nor runtime
    // objects), then one chunk per saved child holding its object record. Load makes a child
    // of each non-empty entry chunk, which keeps the ID of its record.
    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    // Copies of the source's children in order, each copying its own subtree; the copies
    // have ID 0.
    bool CopyFrom(const Object &source) override;
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                 bool skipModel) override;
    bool ListReferencedModels(u32 value, Array<ObjectModel *> &models) override;
    // The union of the children's world boxes; false without children.
    bool GetBoundingBox(BoundingBox &out) override;

  private:
    bool IsSavedChild(const Object *child) const;

    Array<Object *, kMemObjects> children;
};
