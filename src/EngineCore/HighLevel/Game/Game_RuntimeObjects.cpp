// Game runtime objects: objects made from models while the game runs, their IDs, deferred
// deletion and lookup.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

// Passing the bare runtime flag as the ID asks for the next free one. The returned pointer is
// borrowed: the table holds the reference, so a caller that keeps the object must add its own.
Object *Game::CreateRuntimeObject(ObjectModel *model, u32 id)
{
    if (id == Object::kRuntimeIDFlag)
    {
        id = nextRuntimeObjectID++;
    }
    else if (!(id & Object::kRuntimeIDFlag))
    {
        Log::Warning(kLogDebug, "Trying to create a runtime object without the ID runtime flag... ignored");
        return nullptr;
    }
    else if (id + 1 > nextRuntimeObjectID)
    {
        // The counter stays above IDs chosen by callers, so automatic ones don't collide with
        // them. With the counter at N, an explicit N + 4 moves it to N + 5.
        nextRuntimeObjectID = id + 1;
    }
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    Object *object = factory ? factory->CreateObjectFromModel(model, id) : nullptr;
    if (!object)
    {
        Log::Warning(kLogDebug,
                     "Could not create a runtime object : model not found or object pool is full...");
        return nullptr;
    }
    if (!RegisterRuntimeObject(id, object))
    {
        Log::Warning(kLogDebug, "Could not create a runtime object : ID already in use...");
        object->Release();
        return nullptr;
    }
    // The table keeps its own reference.
    object->Release();
    return object;
}

// Adds the object under its ID, then does the same for the members of a group, down through nested
// groups. Members get fresh IDs from the counter in place of those they had.
bool Game::RegisterRuntimeObject(u32 id, Object *object)
{
    u32 index;
    if (!runtimeObjects.FindInsertIndex(id, index) || !runtimeObjects.Add(id, object))
    {
        Log::Warning(kLogDebug, "Could not create a runtime object : ID already in use...");
        return false;
    }
    // Taken after the entry is in, so a refused ID leaves the reference count unchanged.
    object->AddRef();
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        for (u32 i = 0; i < group->GetChildCount(); ++i)
        {
            Object *member = group->GetChildAt(i);
            const u32 memberID = nextRuntimeObjectID++;
            member->SetID(memberID);
            if (!RegisterRuntimeObject(memberID, member))
                return false;
        }
    }
    return true;
}

// Immediate destruction takes the object out of the table and gives up the table's reference.
// Deferred destruction marks it and queues its ID; it stays in the table until
// DestroyPendingObjects runs. An unknown runtime ID gives false when immediate but true when
// deferred.
bool Game::DestroyRuntimeObject(u32 id, bool deferred, bool recursive)
{
    if (!(id & Object::kRuntimeIDFlag))
    {
        Log::Warning(kLogDebug, "Trying to delete a non-runtime object... ignored");
        return false;
    }
    u32 index;
    const bool found = runtimeObjects.Find(id, index);
    if (!deferred)
    {
        if (!found)
            return false;
        Object *object = runtimeObjects.values.items[index];
        // Out of the table before the callbacks below, so a nested destroy of the same ID finds
        // nothing. The table's reference is still held until the Release at the end, which keeps
        // the pointer valid.
        runtimeObjects.RemoveAt(index);
        if (object->state & Object::kStateActive)
        {
            // Cleared first, so the object no longer counts as active while OnDeactivate runs.
            object->state &= ~Object::kStateActive;
            object->OnDeactivate();
        }
        if (ObjectGroupAttributes *group = object->GetGroupAttributes())
        {
            if (recursive)
            {
                // Each member is held for the call: its destruction may cut it loose.
                for (u32 i = 0; i < group->GetChildCount(); ++i)
                {
                    Object *member = group->GetChildAt(i);
                    member->AddRef();
                    DestroyRuntimeObject(member->GetID(), false, true);
                    member->Release();
                }
            }
            else
            {
                group->RemoveAllChildren(true);
            }
        }
        ClearObjectReferences(object);
        if (Scene *scene = object->GetScene())
            scene->RemoveObject(object, false);
        object->Release();
        return true;
    }
    if (!found || !runtimeObjects.values.items[index])
        return true;
    Object *object = runtimeObjects.values.items[index];
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        if (recursive)
        {
            for (u32 i = 0; i < group->GetChildCount(); ++i)
            {
                Object *member = group->GetChildAt(i);
                member->AddRef();
                DestroyRuntimeObject(member->GetID(), true, true);
                member->Release();
            }
        }
        // Members queued above have their own pending IDs, and the others stay in the table as
        // separate objects, so the group can be taken apart now.
        group->RemoveAllChildren(true);
        object->DestroyAttributes(Object::kAttributeGroup, true);
    }
    object->state |= Object::kStateDestroyPending;
    pendingObjectDeletions.Add(id);
    // Runs here and again at the real destruction, which also clears references taken in between.
    ClearObjectReferences(object);
    return true;
}

// Climbs to the topmost runtime parent before destroying, and does so without recursion: the
// members are detached, stay in the table and are taken by later passes. The counter then starts
// over, as no ID is in use.
void Game::DestroyAllRuntimeObjects()
{
    while (runtimeObjects.keys.count)
    {
        Object *object = runtimeObjects.values.items[0];
        while (object->GetParent() && object->GetParent()->IsRuntimeObject())
            object = object->GetParent();
        if (!DestroyRuntimeObject(object->GetID(), false, false))
        {
            // An entry whose ID no longer matches its object would stop the loop ending.
            runtimeObjects.RemoveAt(0);
        }
    }
    nextRuntimeObjectID = kFirstRuntimeObjectID;
}

// Puts the counter one past the highest ID in the table or the deletion queue. Queued IDs count
// because a new object that got one would be destroyed when the queue is drained. Offsets 0 and 2
// in the table and 4 in the queue give 5.
void Game::UpdateNextRuntimeObjectID()
{
    nextRuntimeObjectID = kFirstRuntimeObjectID;
    for (u32 i = 0; i < runtimeObjects.keys.count; ++i)
    {
        if (runtimeObjects.keys.items[i] + 1 > nextRuntimeObjectID)
            nextRuntimeObjectID = runtimeObjects.keys.items[i] + 1;
    }
    for (u32 i = 0; i < pendingObjectDeletions.count; ++i)
    {
        if (pendingObjectDeletions.items[i] + 1 > nextRuntimeObjectID)
            nextRuntimeObjectID = pendingObjectDeletions.items[i] + 1;
    }
}

void Game::ClearObjectReferences(Object *object)
{
    if (messageQueue)
        messageQueue->OnObjectDestroyed(object);
    for (u32 i = 0; i < users.values.count; ++i)
    {
        if (GamePlayer *user = users.values.items[i])
            user->ClearObjectReferences(object);
    }
}

// Scene key 0 selects the runtime table; another key searches that scene, and gives null while it
// isn't loaded. The pointer is borrowed.
Object *Game::FindObject(u32 objectID, u32 sceneKey) const
{
    if (sceneKey == 0)
    {
        u32 index;
        return runtimeObjects.Find(objectID, index) ? runtimeObjects.values.items[index] : nullptr;
    }
    Scene *scene = FindScene(sceneKey);
    return scene && scene->IsLoaded() ? scene->GetObjectByID(objectID) : nullptr;
}

void Game::DestroyPendingObjects()
{
    while (pendingObjectDeletions.count)
    {
        const u32 last = pendingObjectDeletions.count - 1;
        // The result is ignored: an ID already destroyed or queued twice just isn't found. IDs
        // queued during this call land behind index last, so the removal below still takes out the
        // one just handled.
        DestroyRuntimeObject(pendingObjectDeletions.items[last], false, true);
        pendingObjectDeletions.RemoveAt(last);
    }
}
