// ObjectGroupAttributes: adding, removing and copying the children of a group object.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"

ObjectGroupAttributes::~ObjectGroupAttributes()
{
    RemoveAllChildren(true);
}

// The child follows the owner: into the owner's scene (with its subtree), or out of its
// scene when the owner has none.
static void MoveToScene(Object *child, Scene *ownerScene)
{
    Scene *childScene = child->GetScene();
    if (childScene == ownerScene)
        return;
    if (childScene)
        childScene->RemoveObject(child, true);
    if (ownerScene)
        ownerScene->AddObject(child);
}

bool ObjectGroupAttributes::AddChild(Object *child, bool keepGlobalTransform, u32 index)
{
    if (!child || child == owner)
        return false;
    if (child->GetParent() == owner)
        return true;
    if (child->IsAncestorOf(owner))
        return false;

    // Leaving a scene or a parent may drop every other reference.
    child->AddRef();
    MoveToScene(child, owner->GetScene());
    if (child->GetParent())
        child->SetParent(nullptr, keepGlobalTransform);
    child->SetParent(owner, keepGlobalTransform);

    const bool listed =
        index < children.count ? children.InsertAt(index, child) : children.Add(child) != kNoIndex;
    if (!listed)
    {
        // An unlisted child would be parented but never updated or saved through the group.
        child->SetParent(nullptr, keepGlobalTransform);
        child->Release();
        return false;
    }
    SetObjectTransformDirty(owner, true, false);
    child->Release();
    return true;
}

bool ObjectGroupAttributes::RemoveChild(Object *child)
{
    for (u32 i = 0; i < children.count; ++i)
    {
        if (children.items[i] == child)
            return RemoveChildAt(i, true);
    }
    return false;
}

bool ObjectGroupAttributes::RemoveChildAt(u32 index, bool keepGlobalTransform)
{
    if (index >= children.count)
        return false;
    children.items[index]->SetParent(nullptr, keepGlobalTransform);
    children.RemoveAt(index);
    SetObjectTransformDirty(owner, true, false);
    return true;
}

void ObjectGroupAttributes::RemoveAllChildren(bool keepGlobalTransform)
{
    if (children.count == 0)
        return;
    // Cutting a link may destroy the child with its own group, never this list.
    for (u32 i = 0; i < children.count; ++i)
        children.items[i]->SetParent(nullptr, keepGlobalTransform);
    children.Clear(true);
    SetObjectTransformDirty(owner, true, false);
}

bool ObjectGroupAttributes::IsSavedChild(const Object *child) const
{
    return !(child->flags & Object::kFlagUserObject) && !child->IsRuntimeObject() &&
           child->GetParent() == owner;
}

bool ObjectGroupAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    u32 saved = 0;
    for (u32 i = 0; i < children.count; ++i)
        saved += IsSavedChild(children.items[i]) ? 1 : 0;
    file.WriteUInt32(saved);
    for (u32 i = 0; i < children.count; ++i)
    {
        Object *child = children.items[i];
        if (!IsSavedChild(child))
            continue;
        file.BeginWriteChunk();
        child->Save(file);
        file.EndWriteChunk();
    }
    file.EndWriteChunk();
    return true;
}

bool ObjectGroupAttributes::Load(File &file, u32)
{
    // Each child record carries its own version.
    if (!file.EnterReadChunk())
        return false;
    u32 count = 0;
    file.ReadUInt32(&count);
    // Each entry holds at least its chunk length.
    if (count > file.GetRemaining() / 4)
        count = 0;
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    for (u32 i = 0; i < count; ++i)
    {
        if (file.BeginReadChunk() && file.GetChunkSize() != 0 && factory)
        {
            // A record nested too deep is dropped, and its entry with it.
            if (Object *child = factory->CreateObject(0, 0))
            {
                if (child->LoadRecord(file))
                    AddChild(child, false, kAppend);
                child->Release();
            }
        }
        file.EndReadChunk();
    }
    file.EndReadChunk();
    return true;
}

bool ObjectGroupAttributes::CopyFrom(const Object &source)
{
    RemoveAllChildren(true);
    const ObjectGroupAttributes *group = source.GetGroupAttributes();
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    if (!group || !factory)
        return true;
    for (u32 i = 0; i < group->children.count; ++i)
    {
        Object *copy = factory->CreateObjectCopy(group->children.items[i], 0);
        if (!copy)
            continue;
        // The parent link holds the copy; one that could not be added goes back.
        AddChild(copy, false, kAppend);
        copy->Release();
    }
    return true;
}

bool ObjectGroupAttributes::ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                                    bool skipModel)
{
    bool appended = false;
    for (u32 i = 0; i < children.count; ++i)
        appended =
            children.items[i]->ListReferencedResources(type, list, onlyModified, skipModel) || appended;
    return appended;
}

bool ObjectGroupAttributes::ListReferencedModels(u32 value, Array<ObjectModel *> &models)
{
    bool appended = false;
    for (u32 i = 0; i < children.count; ++i)
        appended = children.items[i]->ListReferencedModels(value, models) || appended;
    return appended;
}

bool ObjectGroupAttributes::GetBoundingBox(BoundingBox &out)
{
    if (children.count == 0)
        return false;
    out = children.items[0]->worldBox;
    for (u32 i = 1; i < children.count; ++i)
        out.Merge(children.items[i]->worldBox);
    return true;
}
