// Object: transform propagation through the hierarchy and the world bounding volumes.
#include "EngineCore/HighLevel/Object/Object.h"

#include <cmath>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"

namespace
{
// The kinds asked for a box, in this order; cameras and colliders have no box of their own.
const u32 kBoxKinds[] = {Object::kKindShape,     Object::kKindOccluder, Object::kKindGroup,
                         Object::kKindSensor,    Object::kKindLight,    Object::kKindReflector,
                         Object::kKindProjector, Object::kKindSfx};
} // namespace

// Works depth first: this object's global matrix, then the children, then this object's own
// volumes, so a group's box is asked for once its children have refreshed theirs. Returns true
// when this object or any descendant moved, which makes each parent up the chain refresh its
// volumes as well.
bool Object::UpdateTransforms(bool force)
{
    const bool changed = force || (transform.flags & Transform::kDirty);
    if (changed)
        transform.UpdateGlobalMatrix();
    bool result = changed;
    // Each child is forced by this object's own change, not by its siblings'.
    if (ObjectGroupAttributes *group = GetGroupAttributes())
    {
        // The child's call stands left of the ||, so a true result from an earlier sibling cannot
        // short-circuit it and leave that subtree stale.
        for (u32 i = 0; i < group->GetChildCount(); ++i)
            result = group->GetChildAt(i)->UpdateTransforms(changed) || result;
    }
    if (result)
    {
        OnTransformChanged();
        UpdateBoundingVolumes();
    }
    else if (state & kStateBoundsDirty)
    {
        // Reached when nothing moved but the bounds were marked stale: the volumes are rebuilt
        // without telling the attributes and controllers of a move, and the caller still gets
        // false.
        UpdateBoundingVolumes();
    }
    return result;
}

void Object::OnTransformChanged()
{
    NotifyAttributes(&ObjectAttribute::OnTransformChanged);
    if (soundController)
        soundController->Update();
    if (dynController)
        dynController->OnTransformChanged();
}

void Object::UpdateBoundingVolumes()
{
    // The first box reported is taken whole; later ones are merged in unless they are
    // all zero.
    bool found = false;
    for (u32 kind : kBoxKinds)
    {
        ObjectAttribute *attribute = attributes[kind];
        if (!attribute)
            continue;
        // An attribute that returns false leaves found unset, so the next kind in the list writes
        // worldBox afresh instead of merging into it.
        if (!found)
        {
            found = attribute->GetBoundingBox(worldBox);
            continue;
        }
        // Starts at zero so that an attribute which writes no box is skipped by the test below.
        BoundingBox box{};
        attribute->GetBoundingBox(box);
        if (!box.IsZero())
            worldBox.Merge(box);
    }
    if (!found || worldBox.IsZero())
    {
        // With no usable box the object gets a one-unit cube around its position: at (2, 0, 0) it
        // spans (1.5, -0.5, -0.5) to (2.5, 0.5, 0.5).
        const Vector3 position = transform.GetGlobalTranslation();
        const Vector3 half = {0.5f, 0.5f, 0.5f};
        worldBox.min = position - half;
        worldBox.max = position + half;
    }
    // The radius is half the box's diagonal, so the sphere reaches the corners; the one-unit cube
    // gives about 0.87.
    worldSphere.center = worldBox.GetCenter();
    worldSphere.radius = (worldBox.max - worldBox.min).GetLength() * 0.5f;
    centreDistance = worldSphere.center.GetLength();
    state &= ~kStateBoundsDirty;
    // Comes last because the new volumes must be in place before the object's sector is looked up
    // again.
    if (scene && scene->GetSectorManager())
        scene->GetSectorManager()->UpdateObjectSector(this, nullptr);
}

// Marks bounds as stale without touching the transform's own dirty bit, so the next
// UpdateTransforms rebuilds volumes but no matrices on this account.
void SetObjectTransformDirty(Object *object, bool up, bool down)
{
    if (!object)
        return;
    object->state |= Object::kStateBoundsDirty;
    if (up)
    {
        // Ancestors need their own mark: a child that refreshes just its bounds returns false from
        // UpdateTransforms, which alone would not make the parent rebuild its box.
        for (Object *ancestor = object->GetParent(); ancestor; ancestor = ancestor->GetParent())
            ancestor->state |= Object::kStateBoundsDirty;
    }
    if (!down)
        return;
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        // Passes up as false, since the ancestors were dealt with by the first call and need no
        // second climb from each descendant.
        for (u32 i = 0; i < group->GetChildCount(); ++i)
            SetObjectTransformDirty(group->GetChildAt(i), false, true);
    }
}
