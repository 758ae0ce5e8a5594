// Scene: loading the scene file, preloading, and the models the scene refers to.
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Timer.h"

// The scene folder goes between the two halves of the name. With the fallback folder, a name split
// into A/ and B gives the data path followed by A/Scenes/B.scn; a name without a slash is all
// tail.
void Scene::BuildFilePath(String &path) const
{
    Kernel *kernel = Kernel::GetInstance();
    SceneFactory *factory = kernel->GetSceneFactory();
    String head, tail;
    if (!name.SplitAtLastSlash(head, tail, false))
        tail = name;
    path = kernel->GetDataPath();
    path.Append(head);
    path.AppendText(factory ? factory->GetFolder().GetBuffer() : "Scenes/");
    path.Append(tail);
    path.AppendText(".scn");
}

bool Scene::Load()
{
    // A loaded scene is left as it is and counts as success; Reload drops the flag to get past
    // this test.
    if (IsLoaded())
    {
        Log::Warning(kLogLoadSave, "Scene already loaded...");
        return true;
    }
    Timer timer;
    // Happens before the file is opened, so a failed load leaves a cleared scene, not the previous
    // one.
    Clear();
    File file;
    u8 version = 0;
    if (!OpenFile(file, version))
        return false;
    ReadSections(file, version);
    file.Close();
    if (ObjectModelFactory *models = Kernel::GetInstance()->GetObjectModelFactory())
    {
        for (u32 i = 0; i < modelsToLoad.count; ++i)
        {
            if (ObjectModel *model = models->LoadModel(modelsToLoad.items[i]))
            {
                // loadedModels keeps the reference from LoadModel until StopPreload(true); if the
                // array cannot grow, it is dropped at once.
                if (loadedModels.Add(model) == 0xFFFFFFFFu)
                    model->Release();
            }
        }
    }
    timer.Update();
    Log::MessageF(kLogLoadSave,
                  "Scene '%s' loaded in %.1fs (%d objects, memory used: %dKo, allocs count: %d)",
                  name.GetBuffer(), (f64)timer.elapsed, (int)GetObjectCount(),
                  (int)(Memory::GetAllocatedBytes() >> 10), (int)Memory::GetAllocationCount());
    Reinitialize();
    flags |= kSceneLoaded;
    // Comes after all the steps that fill the scene, so a fresh load does not count as a change.
    flags &= ~kSceneModified;
    // Empties the list of names but keeps the models just loaded.
    StopPreload(false);
    if (SceneFactory *factory = Kernel::GetInstance()->GetSceneFactory())
        factory->NotifySceneLoaded(name);
    return true;
}

bool Scene::Reload()
{
    flags &= ~kSceneLoaded;
    return Load();
}

// Loads nothing itself: it queues the model names for Load and tests that the scene file opens
// with a known signature.
bool Scene::Preload(const Array<String> &additionalModels, u32 filesPerFrame)
{
    // Must come first, since it empties the queue and resets maxFilesPerFrame.
    StopPreload(false);
    maxFilesPerFrame = filesPerFrame ? filesPerFrame : 1;
    for (u32 i = 0; i < additionalModels.count; ++i)
        modelsToLoad.Add(additionalModels.items[i]);
    if (IsLoaded())
        return true;
    // The file must exist for a later Load to succeed.
    File file;
    u8 version = 0;
    preloading = OpenFile(file, version);
    file.Close();
    return preloading;
}

f32 Scene::UpdatePreload()
{
    return GetPreloadProgress();
}

f32 Scene::GetPreloadProgress() const
{
    // The resources are loaded by Load itself, so nothing waits in between.
    return 1.0f;
}

// Cancels the pending names in any case; releaseModels also gives up the references Load
// collected.
void Scene::StopPreload(bool releaseModels)
{
    modelsToLoad.Clear(true);
    preloading = false;
    maxFilesPerFrame = 1;
    if (!releaseModels)
        return;
    for (u32 i = 0; i < loadedModels.count; ++i)
        loadedModels.items[i]->Release();
    loadedModels.Clear(true);
}

bool Scene::ListReferencedModels(u32 kindMask, Array<ObjectModel *> &list, bool terrainOnly)
{
    bool added = false;
    if (!terrainOnly)
    {
        SceneObjectIterator it(this);
        // kindMask limits only the objects; the terrain below is asked regardless of it.
        for (Object *object = it.First(kindMask); object; object = it.Next())
            added = object->ListReferencedModels(kindMask, list) || added;
    }
    if (terrain)
        added = terrain->ListReferencedModels(list) || added;
    return added;
}
