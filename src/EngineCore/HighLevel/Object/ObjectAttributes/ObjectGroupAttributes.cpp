// ObjectGroupAttributes: adding, removing and copying the children of a group object.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"

ObjectGroupAttributes::~ObjectGroupAttributes()
{
    RemoveAllChildren(true);
}

bool ObjectGroupAttributes::AddChild(Object *child, bool keepGlobalTransform, u32 index)
{
    if (child->GetParent() == owner)
        return true;
    for (Object *ancestor = owner->GetParent(); ancestor; ancestor = ancestor->GetParent())
    {
        if (ancestor == child)
            return false;
    }
    child->AddRef();
    Scene *ownerScene = owner->GetScene();
    Scene *childScene = child->GetScene();
    if (childScene && childScene != ownerScene)
        childScene->RemoveObject(child, true);
    if (ownerScene && child->GetScene() != ownerScene)
        ownerScene->AddObject(child);
    if (child->GetParent())
        child->SetParent(nullptr, keepGlobalTransform);
    child->SetParent(owner, keepGlobalTransform);
    if (index == kAppend || index >= children.count)
        children.Add(child);
    else
        children.InsertAt(index, child);
    owner->SetBoundsDirty();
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
    Object *child = children.items[index];
    children.RemoveAt(index);
    child->SetParent(nullptr, keepGlobalTransform);
    owner->SetBoundsDirty();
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
    owner->SetBoundsDirty();
}

bool ObjectGroupAttributes::CopyFrom(const ObjectAttribute &source)
{
    RemoveAllChildren(true);
    ObjectFactory *factory = Kernel::GetInstance()->GetObjectFactory();
    const ObjectGroupAttributes &group = static_cast<const ObjectGroupAttributes &>(source);
    for (u32 i = 0; factory && i < group.children.count; ++i)
    {
        Object *copy = factory->CreateObjectCopy(group.children.items[i], 0);
        if (!copy)
            continue;
        AddChild(copy, false, kAppend);
        copy->Release();
    }
    return true;
}
