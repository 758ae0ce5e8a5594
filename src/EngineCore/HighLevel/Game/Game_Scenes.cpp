// Game scenes, references and kept resources: the scene table, the resources and models the
// game declares, the user's models and what scripts keep loaded.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceReferenceTable.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace
{
// Compares as the string-keyed hash tables do, so the lists here and those tables agree on which
// names are equal.
bool SameName(const String &a, const String &b)
{
    return HashTableKey<String>::Compare(a, b) == 0;
}

// The scene table and the release list hold this checksum instead of the name, so a key must be
// computed here for lookups to match.
u32 SceneKey(const String &sceneName)
{
    return CRC32::ComputeString(sceneName.GetBuffer());
}

// Appends the model unless listed; true when it was appended.
bool AddModelOnce(Array<ObjectModel *> &list, ObjectModel *model)
{
    // Compares pointers, not names. The list gets no reference of its own, so its models must be
    // kept alive elsewhere.
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i] == model)
            return false;
    }
    return list.Add(model) != kNoIndex;
}

} // namespace

// Touches just the lowest bit; other bits in modifiedFlags survive.
void Game::SetModified(bool modified)
{
    if (modified)
        modifiedFlags |= 1;
    else
        modifiedFlags &= ~1;
}

// Returns a borrowed pointer, or null for an unknown key.
Scene *Game::FindScene(u32 sceneKey) const
{
    u32 index;
    return scenes.Find(sceneKey, index) ? scenes.values.items[index].scene : nullptr;
}

// A scene already listed keeps its old flags, and the game isn't marked as modified. For a new
// one, the reference that GetScene returns passes to the table.
void Game::AddSceneReference(const String &sceneName, u32 flags)
{
    const u32 key = SceneKey(sceneName);
    u32 index;
    if (scenes.Find(key, index))
        return;
    SceneFactory *factory = WorldContext::Get().sceneFactory;
    if (Scene *scene = factory ? factory->GetScene(sceneName) : nullptr)
    {
        const SceneReference reference = {scene, flags};
        // The table didn't take the reference, so it is given back here.
        if (!scenes.Add(key, reference))
            scene->Release();
    }
    SetModified(true);
}

void Game::RemoveSceneReference(const String &sceneName)
{
    u32 index;
    if (scenes.Find(SceneKey(sceneName), index))
        RemoveSceneReferenceAt(index);
}

// Entries shift on removal, so an index obtained earlier must not be used again afterwards. An
// index past the end or an entry without a scene changes nothing.
void Game::RemoveSceneReferenceAt(u32 index)
{
    if (index >= scenes.keys.count || !scenes.values.items[index].scene)
        return;
    scenes.values.items[index].scene->Release();
    scenes.RemoveAt(index);
    SetModified(true);
}

// Points at the scene's own name, not a copy, so it is good for as long as the scene lives.
String *Game::GetSceneNameAt(u32 index) const
{
    if (index >= scenes.keys.count || !scenes.values.items[index].scene)
        return nullptr;
    return &scenes.values.items[index].scene->name;
}

// Changes the optional bit alone; LoadAllScenes reads it to decide whether a failed load counts.
void Game::SetSceneReferenceFlag(u32 index, bool optional)
{
    if (index < scenes.keys.count)
    {
        if (optional)
            scenes.values.items[index].flags |= kSceneReferenceOptional;
        else
            scenes.values.items[index].flags &= ~kSceneReferenceOptional;
    }
    SetModified(true);
}

// Just queues the key, once however often it is asked for; ReleaseScheduledScenes does the work
// later.
void Game::ScheduleSceneRelease(u32 sceneKey)
{
    for (u32 i = 0; i < sceneReleaseList.count; ++i)
    {
        if (sceneReleaseList.items[i] == sceneKey)
            return;
    }
    sceneReleaseList.Add(sceneKey);
}

// Gives up the table's references and empties it, whereas ClearScenes empties the scenes' content
// and keeps the entries.
void Game::ReleaseAllScenes()
{
    for (u32 i = 0; i < scenes.values.count; ++i)
    {
        if (Scene *scene = scenes.values.items[i].scene)
            scene->Release();
    }
    scenes.Clear(true);
    SetModified(true);
}

void Game::ClearScenes()
{
    for (u32 i = 0; i < scenes.values.count; ++i)
    {
        if (Scene *scene = scenes.values.items[i].scene)
        {
            // The preload is ended before the content goes, so that it doesn't go on filling a
            // scene that is being cleared.
            scene->StopPreload(true);
            scene->Clear();
        }
    }
}

// A failure doesn't end the loop, so the remaining scenes are still loaded. Runtime scenes are
// skipped, and an optional scene that fails leaves the result true.
bool Game::LoadAllScenes()
{
    bool loaded = true;
    for (u32 i = 0; i < scenes.values.count; ++i)
    {
        const SceneReference &reference = scenes.values.items[i];
        if ((reference.flags & kSceneReferenceRuntime) || !reference.scene)
            continue;
        if (!reference.scene->Load() && !(reference.flags & kSceneReferenceOptional))
            loaded = false;
    }
    return loaded;
}

void Game::ReinitializeScenes()
{
    for (u32 i = 0; i < scenes.values.count; ++i)
    {
        if (Scene *scene = scenes.values.items[i].scene)
            scene->Reinitialize();
    }
}

// Clears the content of queued scenes but leaves their table entries. A scene that is in use when
// its turn comes is dropped from the queue uncleared, so it has to be scheduled again.
void Game::ReleaseScheduledScenes()
{
    while (sceneReleaseList.count)
    {
        const u32 last = sceneReleaseList.count - 1;
        Scene *scene = FindScene(sceneReleaseList.items[last]);
        if (scene && !IsSceneInUse(scene->GetID()))
        {
            // Runtime objects go with the content of the scene they stand in.
            for (u32 i = runtimeObjects.keys.count; i-- > 0;)
            {
                // One destruction may remove more than one entry, hence the second bounds check.
                // If destroying entry 7 leaves 5 entries, 6 and 5 are skipped and the loop goes on
                // at 4. Without recursion, group members are detached and judged by their own
                // scene.
                if (i < runtimeObjects.keys.count && runtimeObjects.values.items[i]->GetScene() == scene)
                    DestroyRuntimeObject(runtimeObjects.keys.items[i], false, false);
            }
            // The destroyed objects may have held the highest IDs, so the counter is worked out
            // again.
            UpdateNextRuntimeObjectID();
            scene->StopPreload(true);
            scene->Clear();
        }
        sceneReleaseList.RemoveAt(last);
    }
}

// Type and name together identify an entry, so one name may be listed under several types.
void Game::AddResourceReference(u8 type, const String &resourceName)
{
    if (!IsResourceReferenced(type, resourceName))
    {
        ResourceReference reference;
        reference.type = type;
        reference.name = resourceName;
        referencedResources.Add(reference);
    }
    SetModified(true);
}

void Game::RemoveResourceReference(u8 type, const String &resourceName)
{
    for (u32 i = 0; i < referencedResources.count; ++i)
    {
        const ResourceReference &entry = referencedResources.items[i];
        if (entry.type == type && SameName(entry.name, resourceName))
        {
            // The loop must end here: entry refers into the array that has just changed. One
            // removal is enough, as AddResourceReference lists no pair twice.
            referencedResources.RemoveAt(i);
            break;
        }
    }
    SetModified(true);
}

void Game::RemoveResourceReferenceAt(u32 index)
{
    referencedResources.RemoveAt(index);
    SetModified(true);
}

bool Game::IsResourceReferenced(u32 type, const String &resourceName) const
{
    for (u32 i = 0; i < referencedResources.count; ++i)
    {
        const ResourceReference &entry = referencedResources.items[i];
        if (entry.type == type && SameName(entry.name, resourceName))
            return true;
    }
    return false;
}

void Game::AddModelReference(const String &modelName)
{
    if (!IsModelReferenced(modelName))
        referencedModels.Add(modelName);
    SetModified(true);
}

void Game::RemoveModelReference(const String &modelName)
{
    for (u32 i = 0; i < referencedModels.count; ++i)
    {
        if (SameName(referencedModels.items[i], modelName))
        {
            referencedModels.RemoveAt(i);
            break;
        }
    }
    SetModified(true);
}

void Game::RemoveModelReferenceAt(u32 index)
{
    referencedModels.RemoveAt(index);
    SetModified(true);
}

bool Game::IsModelReferenced(const String &modelName) const
{
    for (u32 i = 0; i < referencedModels.count; ++i)
    {
        if (SameName(referencedModels.items[i], modelName))
            return true;
    }
    return false;
}

// The list holds one reference for a kept model however often it is forced: after two calls with
// force true, a single call with force false releases it. Names not in the list are loaded when
// forced and ignored otherwise.
void Game::ForceModelToStayLoaded(const String &modelName, bool force)
{
    for (u32 i = 0; i < keptModels.count; ++i)
    {
        ObjectModel *model = keptModels.items[i];
        if (!SameName(model->GetName(), modelName))
            continue;
        if (!force)
        {
            // Taken off the list before the release, which may destroy the model.
            keptModels.RemoveAt(i);
            model->Release();
        }
        return;
    }
    if (!force)
        return;
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    if (ObjectModel *model = factory ? factory->LoadModel(modelName) : nullptr)
    {
        // If the list can't grow, the reference from LoadModel has no owner and is given back.
        if (keptModels.Add(model) == kNoIndex)
            model->Release();
    }
}

// Works as ForceModelToStayLoaded does, but the type must match as well as the name.
void Game::ForceResourceToStayLoaded(u32 type, const String &resourceName, bool force)
{
    for (u32 i = 0; i < keptResources.count; ++i)
    {
        Resource *resource = keptResources.items[i];
        if (resource->GetType() != type || !SameName(resource->GetName(), resourceName))
            continue;
        if (!force)
        {
            keptResources.RemoveAt(i);
            resource->Release();
        }
        return;
    }
    if (!force)
        return;
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (Resource *resource = factory ? factory->GetResource(type, resourceName) : nullptr)
    {
        if (keptResources.Add(resource) == kNoIndex)
            resource->Release();
    }
}

// Gives back the one reference the list holds for each model, then empties it so that no released
// pointer stays behind.
void Game::ReleaseKeptModels()
{
    for (u32 i = 0; i < keptModels.count; ++i)
        keptModels.items[i]->Release();
    keptModels.Clear(true);
}

void Game::ReleaseKeptResources()
{
    for (u32 i = 0; i < keptResources.count; ++i)
        keptResources.items[i]->Release();
    keptResources.Clear(true);
}

// False for null, for a model already listed and when the list can't grow. The reference is taken
// after the add, so a refused model's count is unchanged.
bool Game::AddUserAIModel(AIModel *model)
{
    if (!model)
        return false;
    for (u32 i = 0; i < userAIModels.count; ++i)
    {
        if (userAIModels.items[i] == model)
            return false;
    }
    if (userAIModels.Add(model) == kNoIndex)
        return false;
    model->AddRef();
    SetModified(true);
    return true;
}

void Game::RemoveUserAIModelAt(u32 index)
{
    // The index is checked before anything is released.
    if (index >= userAIModels.count)
        return;
    // Read before the removal, since the entry is gone when the model is released.
    AIModel *model = userAIModels.items[index];
    userAIModels.RemoveAt(index);
    model->Release();
    SetModified(true);
}

void Game::RemoveAllUserAIModels()
{
    // Index 0 is valid while the count is nonzero, so each pass shortens the list and the loop
    // ends.
    while (userAIModels.count)
        RemoveUserAIModelAt(0);
}

// The references move with the pointers, so no count changes. Equal or invalid indexes do nothing
// and don't mark the game as modified.
void Game::SwapUserAIModels(u32 i, u32 j)
{
    if (i == j || i >= userAIModels.count || j >= userAIModels.count)
        return;
    AIModel *model = userAIModels.items[i];
    userAIModels.items[i] = userAIModels.items[j];
    userAIModels.items[j] = model;
    SetModified(true);
}

void Game::SetUserMainObjectModel(ObjectModel *model)
{
    // Needed for more than speed: for the same model, the release below could destroy it before
    // AddRef runs.
    if (model == userMainObjectModel)
        return;
    if (userMainObjectModel)
        userMainObjectModel->Release();
    userMainObjectModel = model;
    if (model)
        model->AddRef();
    SetModified(true);
}

void Game::SetUserMainCameraModel(ObjectModel *model)
{
    // As for the main object model, this keeps the release from destroying the model that is about
    // to be stored.
    if (model == userMainCameraModel)
        return;
    if (userMainCameraModel)
        userMainCameraModel->Release();
    userMainCameraModel = model;
    if (model)
        model->AddRef();
    SetModified(true);
}

// Gathers from the user AI models, the two main models, the scenes, and the referenced models and
// resources. True means that this call added something. The calls stand left of "|| added" because
// the other order would skip them once added is true.
bool Game::GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified)
{
    bool added = false;
    for (u32 i = 0; i < userAIModels.count; ++i)
    {
        AIModel *model = userAIModels.items[i];
        // The filters decide whether the model itself is listed. Its references are walked below
        // either way, so a modified resource under an unmodified model is still found.
        if ((type == Resource::kAllTypes || type == kResourceAIModel) &&
            (!onlyModified || model->IsModified()))
        {
            ResourceReference reference;
            reference.type = kResourceAIModel;
            reference.name = model->GetName();
            added = list.AddUnique(reference) || added;
        }
        added = model->GetReferencedResources(type, list, onlyModified) || added;
    }
    ObjectModel *userModels[2] = {userMainObjectModel, userMainCameraModel};
    for (ObjectModel *model : userModels)
    {
        if (model)
            added = model->ListReferencedResources(type, list, onlyModified) || added;
    }
    for (u32 i = 0; i < scenes.values.count; ++i)
    {
        if (Scene *scene = scenes.values.items[i].scene)
            added = scene->GetReferencedResources(0x7FFFFFFFu, type, list, onlyModified) || added;
    }
    ObjectModelFactory *models = WorldContext::Get().objectModelFactory;
    for (u32 i = 0; models && i < referencedModels.count; ++i)
    {
        if (ObjectModel *model = models->LoadModel(referencedModels.items[i]))
        {
            // The reference from LoadModel is held just for this walk and released right after it.
            added = model->ListReferencedResources(type, list, onlyModified) || added;
            model->Release();
        }
    }
    ResourceFactory *factory = ResourceContext::Get().factory;
    for (u32 i = 0; factory && i < referencedResources.count; ++i)
    {
        const ResourceReference &entry = referencedResources.items[i];
        Resource *resource = factory->GetResource(entry.type, entry.name);
        if (!resource)
            continue;
        // An entry of another type isn't listed itself, but what it refers to is still searched
        // for the wanted type.
        if ((type == Resource::kAllTypes || type == entry.type) && (!onlyModified || resource->IsModified()))
        {
            ResourceReference reference;
            reference.type = entry.type;
            reference.name = entry.name;
            added = list.AddUnique(reference) || added;
        }
        added = resource->GetReferencedResources(type, list, onlyModified) || added;
        resource->Release();
    }
    return added;
}

// Walks the main models and the scenes; the names in referencedModels are not followed. A main
// model is appended before the models it refers to, and nothing here adds a reference for the
// list.
bool Game::GetReferencedModels(u32 selector, Array<ObjectModel *> &list)
{
    bool added = false;
    ObjectModel *userModels[2] = {userMainObjectModel, userMainCameraModel};
    for (ObjectModel *model : userModels)
    {
        if (!model)
            continue;
        added = AddModelOnce(list, model) || added;
        added = model->ListReferencedModels(selector, list) || added;
    }
    for (u32 i = 0; i < scenes.values.count; ++i)
    {
        if (Scene *scene = scenes.values.items[i].scene)
            added = scene->ListReferencedModels(selector, list, false) || added;
    }
    return added;
}

// The game owns the table and deletes the old one when another is set; null just deletes it.
// Setting the same pointer must return early, or the table would be deleted and then stored.
void Game::SetResourceReferenceTable(ResourceReferenceTable *table)
{
    if (table == resourceReferenceTable)
        return;
    QEL_DELETE(resourceReferenceTable);
    resourceReferenceTable = table;
}
