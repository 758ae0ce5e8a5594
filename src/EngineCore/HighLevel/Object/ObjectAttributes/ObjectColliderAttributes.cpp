// ObjectColliderAttributes: the record block, the copy and the scene events.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// Object records before this version carry an empty collider block.
const u32 kFirstVersionWithFlags = 43;

// Null without an owner, a scene or a manager. Each caller tests for it, so outside a scene the
// geometry work is skipped instead of failing.
SceneDynamicsManager *ManagerOf(const Object *owner)
{
    Scene *scene = owner ? owner->GetScene() : nullptr;
    return scene ? scene->GetDynamicsManager() : nullptr;
}
} // namespace

ObjectColliderAttributes::~ObjectColliderAttributes()
{
    // The manager is asked to drop the owner's geometries while the owner and the list still
    // exist. The list is freed afterwards, and the records in it are not deleted here.
    if (records.count != 0)
    {
        if (SceneDynamicsManager *manager = ManagerOf(owner))
            manager->RemoveColliderGeoms(owner);
    }
    records.Clear(true);
}

bool ObjectColliderAttributes::Load(File &file, u32 recordVersion)
{
    if (!file.EnterReadChunk())
        return false;
    if (recordVersion >= kFirstVersionWithFlags)
    {
        // Read into a local so that a failed read leaves the current flags in place. Records older
        // than version 43 keep them too, and the chunk is closed either way.
        u32 value;
        if (file.ReadUInt32(&value))
            flags = value;
    }
    file.EndReadChunk();
    return true;
}

bool ObjectColliderAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt32(flags);
    file.EndWriteChunk();
    return true;
}

bool ObjectColliderAttributes::CopyFrom(const Object &source)
{
    const ObjectColliderAttributes *other =
        static_cast<const ObjectColliderAttributes *>(source.GetAttribute(Object::kKindCollider));
    // Goes through the setter instead of assigning the flags, so geometries already built here are
    // switched to match. The records and the state belong to each object and are not copied.
    if (other)
        SetFollowsActivation((other->flags & kFlagFollowsActivation) != 0);
    return true;
}

void ObjectColliderAttributes::OnLeaveScene()
{
    if (records.count == 0)
        return;
    if (SceneDynamicsManager *manager = ManagerOf(owner))
        manager->RemoveColliderGeoms(owner);
}

void ObjectColliderAttributes::OnEnterScene()
{
    if (SceneDynamicsManager *manager = ManagerOf(owner))
        manager->BuildColliderGeoms(owner);
}

void ObjectColliderAttributes::OnTransformChanged()
{
    SceneDynamicsManager *manager = ManagerOf(owner);
    // The manager test sits in the loop condition: without one the loop ends before its first
    // pass.
    for (u32 i = 0; manager && i < records.count; ++i)
        manager->UpdateColliderGeomTransform(records.items[i]);
}

void ObjectColliderAttributes::OnActivate()
{
    if (flags & kFlagFollowsActivation)
        SetGeomsEnabled(true);
}

void ObjectColliderAttributes::OnDeactivate()
{
    if (flags & kFlagFollowsActivation)
        SetGeomsEnabled(false);
}

bool ObjectColliderAttributes::GetBoundingBox(BoundingBox &out)
{
    out = BoundingBox{};
    return true;
}

void ObjectColliderAttributes::AddGeomRecord(ColliderGeomRecord *record)
{
    for (u32 i = 0; i < records.count; ++i)
    {
        // A record listed twice would have its transform and its enabled state forwarded twice,
        // and a single removal would leave the other entry behind.
        if (records.items[i] == record)
            return;
    }
    records.Add(record);
}

void ObjectColliderAttributes::RemoveGeomRecord(ColliderGeomRecord *record)
{
    records.Remove(record);
}

void ObjectColliderAttributes::SetGeomsEnabled(bool enabled)
{
    SceneDynamicsManager *manager = ManagerOf(owner);
    if (!manager)
        return;
    for (u32 i = 0; i < records.count; ++i)
        manager->SetColliderGeomEnabled(records.items[i], enabled);
    // Recorded even when the list is empty, as long as there is a manager.
    if (enabled)
        state |= kStateGeomsEnabled;
    else
        state &= ~u32(kStateGeomsEnabled);
}

void ObjectColliderAttributes::SetFollowsActivation(bool follows)
{
    // An unchanged setting returns here, so a repeated call never overrides the present enabled
    // state of the geometries.
    if (((flags & kFlagFollowsActivation) != 0) == follows)
        return;
    if (follows)
    {
        flags |= kFlagFollowsActivation;
        // The geometries take the owner's present activity at once instead of waiting for the next
        // activation event. With an inactive owner in a scene, flags go from 0 to 1 and the
        // geometries are disabled.
        SetGeomsEnabled(owner && (owner->state & Object::kStateActive) != 0);
    }
    else
    {
        flags &= ~u32(kFlagFollowsActivation);
        // With the link cut, activation events no longer reach the geometries, so they are enabled
        // here. Otherwise those of an inactive owner would stay off.
        SetGeomsEnabled(true);
    }
}
