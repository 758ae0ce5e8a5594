// Scene: loading the scene file, saving it, and the models the scene refers to.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Timer.h"

namespace
{
// The initial capacity of a scene file being written.
constexpr u32 kSaveCapacity = 0x4000000;
// Files of this version or older are saved back at once in the newest one.
constexpr u8 kLastResavedVersion = 6;
} // namespace

// Puts the scene folder between the directory part of the name and its last part. With no slash in
// the name and no factory, Town gives the data path followed by Scenes/Town.scn. The path is
// cleared first, so a refused name returns false and leaves it empty.
bool Scene::BuildFilePath(String &path) const
{
    path.Clear();
    // Scene names come from scripts: one that climbs out of the data root is refused before
    // any path is made of it, and the scene then fails to open.
    if (!FileUtils::IsSafeRelativePath(name.GetBuffer()))
        return false;
    SceneFactory *factory = WorldContext::Get().sceneFactory;
    String head, tail;
    if (!name.SplitAtLastSlash(head, tail, false))
        tail = name;
    path = FileContext::Get().dataPath;
    path.Append(head);
    path.AppendText(factory ? factory->GetFolder().GetBuffer() : "Scenes/");
    path.Append(tail);
    path.AppendText(".scn");
    return true;
}

// Clear runs before the file is opened, so a file that cannot be opened returns false with the old
// content already dropped. A scene that is already loaded returns true untouched; Reload is the
// way past that exit.
bool Scene::Load()
{
    if (IsLoaded())
    {
        Log::Warning(kLogLoadSave, "Scene already loaded...");
        return true;
    }
    Timer timer;
    Clear();
    // This is the version that counts when sceneFile is already open, as OpenFile is then skipped
    // and cannot set it.
    u8 version = fileVersion;
    if (!sceneFile.IsOpen() && !OpenFile(sceneFile, version))
        return false;
    ReadSections(sceneFile, version);
    sceneFile.Close();
    UpdateObjectTransforms();
    SectorizeIfNeeded();
    // A stored sector tree was not built here, and the terrain's nodes (the chunk objects
    // among them) are stored without a sector: they take theirs from the tree now.
    if (terrain)
        terrain->GetChunkTree().UpdateSectors();
    if (ObjectModelFactory *models = WorldContext::Get().objectModelFactory)
    {
        for (u32 i = 0; i < modelsToLoad.count; ++i)
        {
            // The reference from LoadModel passes to loadedModels. If the list cannot store it, it
            // is released here, or nothing would ever give it back.
            ObjectModel *model = models->LoadModel(modelsToLoad.items[i]);
            if (model && loadedModels.Add(model) == kNoIndex)
                model->Release();
        }
    }
    timer.Update();
    // User and runtime objects are left out of the count, so 120 objects of which 5 are such are
    // reported as 115. The shift by 10 turns bytes into units of 1024.
    Log::MessageF(kLogLoadSave,
                  "Scene '%s' loaded in %.1fs (%d objects, memory used: %dKo, allocs count: %d)",
                  name.GetBuffer(), (f64)timer.elapsed,
                  (int)(GetObjectCount() - CountRuntimeObjects(SceneObjectIterator::kAllKinds)),
                  (int)(Memory::GetAllocatedBytes() >> 10), (int)Memory::GetAllocationCount());
    ResourceFactory *resources = ResourceContext::Get().factory;
    ObjectModelFactory *models = WorldContext::Get().objectModelFactory;
    Log::MessageF(kLogLoadSave, "Total persistent resources loaded: %d",
                  (int)(resources ? resources->GetPersistentResourceCount() : 0));
    Log::MessageF(kLogLoadSave, "Total temporary  resources loaded: %d",
                  (int)(resources ? resources->GetTemporaryResourceCount() : 0));
    Log::MessageF(kLogLoadSave, "Total models loaded: %d", (int)(models ? models->GetModelCount() : 0));
    if (resourcePhaseStarted)
        LogPreloadStatistics();
    Reinitialize();
    flags |= kSceneLoaded;
    // Version 6 is saved again and version 7 is not. The result is ignored, so a scene that cannot
    // be written back still counts as loaded.
    if (version <= kLastResavedVersion)
        Save();
    flags &= ~kSceneModified;
    StopPreload(false);
    // Told last, when the loaded flag is set, the modified flag is clear and the preload has been
    // stopped.
    if (SceneFactory *factory = WorldContext::Get().sceneFactory)
        factory->NotifySceneLoaded(name);
    return true;
}

// Builds the sector tree when there is none, or when the stored one cannot divide space. A failure
// is logged and no more, so Load carries on.
void Scene::SectorizeIfNeeded()
{
    if (!sectorManager)
        return;
    bool needed = sectorManager->GetSectorCount() == 0;
    if (!needed)
    {
        // Sector 0 is taken as the root. One axis with no extent is enough to rebuild: a box from
        // y = 0 to y = 0 has no volume, however wide it is.
        const BoundingBox &root = sectorManager->GetSector(0).box;
        needed = root.max.x - root.min.x == 0.0f || root.max.y - root.min.y == 0.0f ||
                 root.max.z - root.min.z == 0.0f;
    }
    if (!needed)
        return;
    Log::MessageF(kLogLoadSave, "Sectorizing scene '%s'", name.GetBuffer());
    if (!sectorManager->Sectorize())
        Log::WarningF(kLogLoadSave, "Scene '%s' sectorization failed", name.GetBuffer());
}

void Scene::LogPreloadStatistics() const
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory)
        return;
    Log::Message(kLogLoadSave, "Preloading statistics:");
    u32 totalFiles = 0;
    f32 totalSeconds = 0.0f;
    String label;
    for (u32 type = 0; type < ResourceFactory::kTypeCount; ++type)
    {
        // Types without preloaded files get no line, and if that goes for all of them the total is
        // left out too.
        if (preloadFiles[type] == 0)
            continue;
        if (type < 1 || type > ResourceFactory::kLastType)
            Log::Warning(kLogNone, "Unknown resource type");
        factory->GetTypeLabel(type, label);
        Log::MessageF(kLogLoadSave, "- %s%4d files, %.2f seconds", label.GetBuffer(), (int)preloadFiles[type],
                      (f64)preloadSeconds[type]);
        totalFiles += preloadFiles[type];
        totalSeconds += preloadSeconds[type];
    }
    if (totalFiles)
        Log::MessageF(kLogLoadSave, "- Total:          %4d files, %.2f seconds", (int)totalFiles,
                      (f64)totalSeconds);
}

bool Scene::Reload()
{
    // Without this, Load would take its already loaded exit and read nothing. If Load then fails,
    // the scene stays marked as not loaded.
    flags &= ~kSceneLoaded;
    return Load();
}

// The name, integrity and path checks come before the file is opened for writing, so a scene that
// fails one leaves the file on disk as it was.
bool Scene::Save()
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to save a scene file an empty file name");
        return false;
    }
    if (!CheckIntegrity(true))
    {
        Log::ErrorF(kLogLoadSave, "Integrity check failed on scene '%s'", name.GetBuffer());
        return false;
    }
    // Written where Load reads it, so that the re-save of an old file is the file read next.
    String path;
    if (!BuildFilePath(path))
        return false;
    File file;
    if (!file.OpenForWrite(path.GetBuffer(), true, kSaveCapacity))
        return false;
    // The signature comes first, then the version byte, then the sections; a reader has to take
    // them in this order.
    Resource::WriteSignature(file, signatureKind);
    file.WriteByte(kFileVersion);
    WriteSections(file);
    // The modified flag is cleared after a successful close, so a failed write leaves the scene
    // marked as it was.
    if (!file.Close())
        return false;
    flags &= ~kSceneModified;
    Log::MessageF(kLogLoadSave, "Saved scene '%s' ( %d objects )", name.GetBuffer(),
                  (int)(GetObjectCount() - CountRuntimeObjects(SceneObjectIterator::kAllKinds)));
    return true;
}

bool Scene::ListReferencedModels(u32 kindMask, Array<ObjectModel *> &list, bool terrainOnly)
{
    bool added = false;
    if (!terrainOnly)
    {
        SceneObjectIterator it(this);
        // The call stands to the left of the || on purpose. The other way round, the first object
        // that added a model would stop the later ones from being asked.
        for (Object *object = it.First(kindMask); object; object = it.Next())
            added = object->ListReferencedModels(kindMask, list) || added;
    }
    if (terrain)
        added = terrain->ListReferencedModels(kindMask, list) || added;
    return added;
}
