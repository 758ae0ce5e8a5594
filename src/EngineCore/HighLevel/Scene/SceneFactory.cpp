// SceneFactory: finding, creating and naming scenes, and the dump of the live ones.
#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Log.h"

// Keeps a table of named scenes that holds raw pointers and no references, so a scene must be
// taken out with RemoveScene before its memory goes. GetScene searches the table by name and falls
// back to CreateScene, which makes a scene, names it through NameScene and only then lists it.
// NameScene is the step that refuses duplicate names, while NewScene bypasses both the check and
// the table. The two callbacks are stored with their user pointers and run when the notify methods
// are called.
SceneFactory::SceneFactory()
    : folder("Scenes/"), loadedCallback(nullptr), loadedCallbackUser(nullptr), clearedCallback(nullptr),
      clearedCallbackUser(nullptr)
{
}

// The factory never destroys scenes: their holders do.
SceneFactory::~SceneFactory()
{
    scenes.Clear(true);
}

Scene *SceneFactory::GetScene(const String &name)
{
    for (u32 i = 0; i < scenes.count; ++i)
    {
        if (HashTableKey<String>::Compare(scenes.items[i]->name, name) == 0)
        {
            // The table holds no reference of its own, so the caller gets one here and has to
            // release it.
            scenes.items[i]->AddRef();
            return scenes.items[i];
        }
    }
    return CreateScene(name);
}

Scene *SceneFactory::CreateScene(const String &name)
{
    Scene *scene = QEL_NEW(Scene, kMemMisc);
    if (!scene)
        return nullptr;
    if (!NameScene(scene, name))
    {
        // The name was taken. The scene is not in the table yet, so releasing it is the whole
        // cleanup.
        scene->Release();
        return nullptr;
    }
    scenes.Add(scene);
    return scene;
}

bool SceneFactory::NameScene(Scene *scene, const String &name)
{
    for (u32 i = 0; i < scenes.count; ++i)
    {
        if (HashTableKey<String>::Compare(scenes.items[i]->name, name) == 0)
            return false;
    }
    ApplyName(scene, name);
    return true;
}

// Sets name and ID together, because the ID is the CRC-32 of the name and would go stale if the
// name changed alone. It does not look for duplicates; NameScene does that before calling.
void SceneFactory::ApplyName(Scene *scene, const String &name)
{
    scene->name = name;
    scene->flags |= Scene::kSceneRenamed;
    scene->sceneID = CRC32::ComputeString(name.GetBuffer());
}

Scene *SceneFactory::NewScene(const String *name)
{
    Scene *scene = QEL_NEW(Scene, kMemMisc);
    // No duplicate check here: the scene stays out of the table, so it may share its name with a
    // listed one.
    if (scene && name)
        ApplyName(scene, *name);
    return scene;
}

bool SceneFactory::RemoveScene(Scene *scene)
{
    return scenes.Remove(scene);
}

void SceneFactory::SetSceneLoadedCallback(SceneCallback function, void *user)
{
    loadedCallback = function;
    loadedCallbackUser = user;
}

void SceneFactory::SetSceneClearedCallback(SceneCallback function, void *user)
{
    clearedCallback = function;
    clearedCallbackUser = user;
}

void SceneFactory::NotifySceneLoaded(const String &sceneName)
{
    if (loadedCallback)
        loadedCallback(sceneName, loadedCallbackUser, this);
}

void SceneFactory::NotifySceneCleared(const String &sceneName)
{
    if (clearedCallback)
        clearedCallback(sceneName, clearedCallbackUser, this);
}

void SceneFactory::Dump() const
{
    Log::Message(kLogNone, "========================");
    Log::Message(kLogNone, "Dumping Scene Factory :");
    Log::Message(kLogNone, "========================");
    Log::MessageF(kLogNone, "Scenes (%d) :", scenes.count);
    for (u32 i = 0; i < scenes.count; ++i)
    {
        const Scene *scene = scenes.items[i];
        Log::MessageF(kLogNone, "    -> '%s' (%d)",
                      scene->name.IsEmpty() ? "Unknown" : scene->name.GetBuffer(), scene->GetRefCount());
    }
    Log::Message(kLogNone, "========================");
}
