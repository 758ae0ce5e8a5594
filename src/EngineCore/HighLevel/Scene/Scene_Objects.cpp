// Scene objects: adding and removing them with their IDs, the kind sets, counts, bounds and
// transforms.
#include <algorithm>
#include <cmath>

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The bit of `flags` behind each controller set, in set order: dynamics comes before
// navigation although its bit is the higher one.
const u32 kControllerSetFlags[Scene::kKindSetCount - Object::kAttributeKindCount] = {
    Object::kFlagHasAIController, Object::kFlagHasAnimController, Object::kFlagHasDYNController,
    Object::kFlagHasNAVController, Object::kFlagHasSoundController};

bool IsUserOrRuntimeObject(const Object *object)
{
    return (object->flags & Object::kFlagUserObject) || object->IsRuntimeObject();
}

bool HasParent(const Object *object)
{
    return (object->flags & Object::kFlagHasParent) != 0;
}

// The objects of the kind mask that `keep` accepts.
template <typename Keep> u32 CountSelected(const Scene *scene, u32 kindMask, Keep keep)
{
    u32 count = 0;
    SceneObjectIterator it(scene);
    for (Object *object = it.First(kindMask); object; object = it.Next())
        count += keep(object) ? 1 : 0;
    return count;
}

// One axis of the bounding cube grown over another sphere's extent on that axis; the
// largest half extent so far is kept in `largestHalf`.
void GrowAxis(f32 &centre, f32 halfSide, f32 otherCentre, f32 otherRadius, f32 &largestHalf)
{
    const f32 hi = std::fmax(centre + halfSide, otherCentre + otherRadius);
    const f32 lo = std::fmin(centre - halfSide, otherCentre - otherRadius);
    centre = (hi + lo) * 0.5f;
    largestHalf = std::fmax(largestHalf, (hi - lo) * 0.5f);
}
} // namespace

bool Scene::AddObject(Object *object)
{
    return InsertObject(object, !object->IsRuntimeObject());
}

bool Scene::AddObjectKeepID(Object *object)
{
    return InsertObject(object, false);
}

bool Scene::InsertObject(Object *object, bool assignNewID)
{
    if (!PlaceObject(object, assignNewID))
        return false;
    const bool placed = PlaceChildObjects(object, assignNewID);
    // The subtree's transforms and bounds are brought up to date once, from its root, when
    // all of it is in: doing it at every level would cost a deep hierarchy its depth times
    // its size.
    PoseRuntimeObjects(object);
    object->UpdateTransforms(true);
    SettleDistanceClipping(object);
    return placed;
}

bool Scene::PlaceObject(Object *object, bool assignNewID)
{
    // An object belongs to one scene: a move goes through removal. Adding one twice would
    // list it under two IDs and leave one entry behind when it goes.
    if (object->GetScene())
        return false;
    const u32 id = assignNewID ? TakeNextObjectID() : object->GetID();
    if (id == 0)
    {
        Log::Warning(kLogNone, "Skipping object with invalid ID");
        return false;
    }
    u32 index;
    if (!objects.FindInsertIndex(id, index) || !objects.Add(id, object))
        return false;
    object->SetID(id);
    object->SetScene(this);
    object->transform.InvalidateHierarchy();
    UpdateObjectKindSets(object);
    return true;
}

bool Scene::PlaceChildObjects(Object *object, bool assignNewID)
{
    ObjectGroupAttributes *group = object->GetGroupAttributes();
    for (u32 i = 0; group && i < group->GetChildCount(); ++i)
    {
        // A child with a runtime ID keeps it, as AddObject would, so the game still finds
        // it by that ID.
        Object *child = group->GetChildAt(i);
        const bool childNewID = assignNewID && !child->IsRuntimeObject();
        if (!PlaceObject(child, childNewID) || !PlaceChildObjects(child, childNewID))
        {
            Log::Warning(kLogNone, "Could not add group object sub objects");
            return false;
        }
    }
    return true;
}

void Scene::PoseRuntimeObjects(Object *object)
{
    // Children first, as each was once placed whole before its parent.
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        for (u32 i = 0; i < group->GetChildCount(); ++i)
        {
            if (group->GetChildAt(i)->GetScene() == this)
                PoseRuntimeObjects(group->GetChildAt(i));
        }
    }
    // A runtime object shows its first pose as soon as it is placed.
    if (object->IsRuntimeObject() && (object->flags & Object::kFlagHasAnimController))
    {
        if (AnimController *animation = object->GetAnimController())
            animation->Update(0.0f, nullptr, true);
    }
}

void Scene::SettleDistanceClipping(Object *object)
{
    if (!activeCamera)
        return;
    if (object->flags & Object::kFlagDistanceClipping)
    {
        const Vector3 viewer = activeCamera->transform.GetGlobalTranslation();
        object->UpdateDistanceClipping((object->worldSphere.center - viewer).GetLength(), 1000.0f);
    }
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        for (u32 i = 0; i < group->GetChildCount(); ++i)
        {
            if (group->GetChildAt(i)->GetScene() == this)
                SettleDistanceClipping(group->GetChildAt(i));
        }
    }
}

bool Scene::RemoveObject(Object *object, bool recursive)
{
    if (!object)
        return false;
    u32 index;
    if (!objects.Find(object->GetID(), index) || objects.values.items[index] != object)
    {
        Log::WarningF(kLogNone, "Trying to remove an object which is not in the scene (ID:%x)",
                      object->GetID());
        return false;
    }
    // Held until it is out of every list: leaving the scene may drop its last reference.
    object->AddRef();
    NotifyEditorState(kEditorObjectLeaving, object);
    if (const String *tag = GetObjectTag(object))
    {
        const String copy = *tag;
        RemoveTag(copy);
    }
    objects.RemoveAt(index);
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        if (recursive)
        {
            for (u32 i = 0; i < group->GetChildCount(); ++i)
            {
                Object *child = group->GetChildAt(i);
                if (child->GetScene() == this)
                    RemoveObject(child, true);
            }
        }
        else
        {
            group->RemoveAllChildren(true);
        }
    }
    // An object out of the scene no longer views it.
    if (activeCamera == object)
        SetActiveCamera(nullptr);
    // Joints and contacts of the scene's other bodies hold the object without a reference.
    const SceneObjectSet &bodies = kindSets[kSetDYNController];
    for (u32 i = 0; i < bodies.GetCount(); ++i)
    {
        if (DYNController *controller = bodies.GetAt(i)->GetDYNController())
        {
            controller->DestroyJointsWith(object);
            controller->ForgetContactsWith(object);
        }
    }
    object->SetScene(nullptr);
    RemoveFromKindSets(object);
    object->Release();
    return true;
}

bool Scene::RemoveRuntimeObjects()
{
    // Collected first: the removals change the table being walked.
    scratchObjects.Clear(false);
    for (u32 i = 0; i < objects.values.count; ++i)
    {
        Object *object = objects.values.items[i];
        if (IsUserOrRuntimeObject(object) && !HasParent(object))
            scratchObjects.Add(object);
    }
    bool removed = true;
    for (u32 i = 0; i < scratchObjects.count; ++i)
        removed = RemoveObject(scratchObjects.items[i], true) && removed;
    scratchObjects.Clear(false);
    return removed;
}

Object *Scene::GetObjectByID(u32 id) const
{
    u32 index;
    return objects.Find(id, index) ? objects.values.items[index] : nullptr;
}

namespace
{
// The scene takes over the factory's reference of an object it could add.
Object *PlaceNewObject(Scene *scene, Object *object)
{
    if (object && scene->AddObject(object))
        object->Release();
    return object;
}
} // namespace

Object *Scene::CreateObject(u32 attributeMask)
{
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    return PlaceNewObject(this, factory ? factory->CreateObject(attributeMask, 0) : nullptr);
}

Object *Scene::CreateObjectFromModel(ObjectModel *model)
{
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    return PlaceNewObject(this, factory ? factory->CreateObjectFromModel(model, 0) : nullptr);
}

Object *Scene::CreateObjectCopy(const Object *source)
{
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    return PlaceNewObject(this, factory ? factory->CreateObjectCopy(source, 0) : nullptr);
}

u32 Scene::TakeNextObjectID()
{
    // IDs with bit 31 belong to the game's runtime objects and 0 is no ID: past the last
    // scene ID there is none to give.
    if (nextObjectID == 0 || (nextObjectID & Object::kRuntimeIDFlag))
        return 0;
    return nextObjectID++;
}

void Scene::RecomputeNextObjectID()
{
    nextObjectID = 1;
    for (u32 i = 0; i < objects.keys.count; ++i)
    {
        const u32 id = objects.keys.items[i];
        if (!(id & Object::kRuntimeIDFlag) && id >= nextObjectID)
            nextObjectID = id + 1;
    }
}

void Scene::UpdateObjectKindSets(Object *object)
{
    // A note that cannot be stored is no loss: the object then goes in at once.
    if (batchingKindSets && kindSetBatch.Add(object) != kNoIndex)
        return;
    for (u32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
    {
        if (object->attributeMask & (1u << kind))
            kindSets[kind].Insert(object);
        else
            kindSets[kind].Remove(object);
    }
    for (u32 i = 0; i < kKindSetCount - Object::kAttributeKindCount; ++i)
    {
        SceneObjectSet &set = kindSets[Object::kAttributeKindCount + i];
        if (object->flags & kControllerSetFlags[i])
            set.Insert(object);
        else
            set.Remove(object);
    }
}

void Scene::RemoveFromKindSets(Object *object)
{
    if (batchingKindSets)
        while (kindSetBatch.Remove(object))
        {
        }
    for (SceneObjectSet &set : kindSets)
        set.Remove(object);
}

void Scene::BeginKindSetBatch()
{
    batchingKindSets = true;
    kindSetBatch.Clear(false);
}

void Scene::EndKindSetBatch()
{
    batchingKindSets = false;
    Object **noted = kindSetBatch.items;
    const u32 count = kindSetBatch.count;
    std::sort(noted, noted + count);
    const u32 unique = u32(std::unique(noted, noted + count) - noted);
    // Each set in turn: the noted objects that belong to it, still ascending, merged in;
    // the others taken out (a noted object may have been in a set before the batch).
    Array<Object *, kMemObjects> members;
    for (u32 set = 0; set < kKindSetCount; ++set)
    {
        members.Clear(false);
        for (u32 i = 0; i < unique; ++i)
        {
            Object *object = noted[i];
            if (BelongsToKindSet(object, set))
            {
                if (members.Add(object) == kNoIndex)
                    kindSets[set].Insert(object);
            }
            else
                kindSets[set].Remove(object);
        }
        kindSets[set].InsertSorted(members.items, members.count);
    }
    members.Clear(true);
    kindSetBatch.Clear(true);
}

bool Scene::BelongsToKindSet(const Object *object, u32 set)
{
    if (set < Object::kAttributeKindCount)
        return (object->attributeMask & (1u << set)) != 0;
    return (object->flags & kControllerSetFlags[set - Object::kAttributeKindCount]) != 0;
}

void Scene::ClearKindSets()
{
    for (SceneObjectSet &set : kindSets)
        set.Clear(true);
}

bool Scene::MatchesKindMask(const Object *object, u32 kindMask)
{
    if (kindMask == SceneObjectIterator::kAllKinds)
        return true;
    return kindMask == 0 ? object->attributeMask == 0 : (object->attributeMask & kindMask) != 0;
}

bool Scene::HasObjects(u32 kindMask) const
{
    SceneObjectIterator it(this);
    return it.First(kindMask) != nullptr;
}

u32 Scene::CountObjects(u32 kindMask) const
{
    return CountSelected(this, kindMask, [](const Object *) { return true; });
}

u32 Scene::CountRuntimeObjects(u32 kindMask) const
{
    return CountSelected(this, kindMask, IsUserOrRuntimeObject);
}

u32 Scene::CountChildObjects(u32 kindMask) const
{
    return CountSelected(this, kindMask, HasParent);
}

u32 Scene::CountPersistentRootObjects(u32 kindMask) const
{
    return CountSelected(this, kindMask,
                         [](const Object *object)
                         { return !IsUserOrRuntimeObject(object) && !HasParent(object); });
}

BoundingSphere Scene::ComputeBoundingSphere(u32 kindMask, bool excludeActiveCamera)
{
    UpdateObjectTransforms();
    const Object *skipped = excludeActiveCamera ? activeCamera : nullptr;
    BoundingSphere sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
    SceneObjectIterator it(this);
    u32 count = 0;
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    for (Object *object = it.First(kindMask); object; object = it.Next())
    {
        if (object != skipped)
        {
            sum += object->worldSphere.center;
            ++count;
        }
    }
    if (count == 0)
        return sphere;
    sphere.center = sum * (1.0f / (f32)count);
    // The cube of half side `radius` around the centre grows over each sphere's box.
    for (Object *object = it.First(kindMask); object; object = it.Next())
    {
        if (object == skipped)
            continue;
        const BoundingSphere &other = object->worldSphere;
        f32 radius = 0.0f;
        GrowAxis(sphere.center.x, sphere.radius, other.center.x, other.radius, radius);
        GrowAxis(sphere.center.y, sphere.radius, other.center.y, other.radius, radius);
        GrowAxis(sphere.center.z, sphere.radius, other.center.z, other.radius, radius);
        sphere.radius = radius;
    }
    return sphere;
}

void Scene::UpdateObjectTransforms()
{
    for (u32 i = 0; i < objects.values.count; ++i)
    {
        Object *object = objects.values.items[i];
        if (!HasParent(object))
            object->UpdateTransforms(false);
    }
}

void Scene::UpdateAllObjectSectors()
{
    if (!sectorManager)
        return;
    for (u32 i = 0; i < objects.values.count; ++i)
        sectorManager->UpdateObjectSector(objects.values.items[i], nullptr);
}

bool Scene::HasObjectsOfKind(u32 attributeBit) const
{
    for (u32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
    {
        if ((attributeBit & (1u << kind)) && kindSets[kind].GetCount())
            return true;
    }
    return false;
}
