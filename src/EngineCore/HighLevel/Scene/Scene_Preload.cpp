// Scene: preloading over frames: the scene file, the references of the scene and of extra
// models, then the resources a few per frame, so that Load finds them in memory.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Timer.h"

namespace
{
// The smallest listed resource: its type byte and the count of an empty name.
constexpr u32 kMinReferenceBytes = 5;
// The most resources a step loads while maxFilesPerFrame allows more: after one of these
// types the step ends.
bool EndsStep(u32 type)
{
    return type == kResourceTexture || type == kResourceSound || type == kResourceMusic;
}

// The pending references in ascending load rank, the order among equal ranks kept.
void SortByLoadRank(ResourceReferenceList &list)
{
    // Marks the ranks in use, so the list is walked once for each of those and not 256 times: with
    // ranks 3 and 7 present, two passes are made.
    bool present[256] = {};
    for (u32 i = 0; i < list.count; ++i)
        present[ResourceFactory::GetLoadRank(list.items[i].type)] = true;
    // The sorted copy gets its room before the list is touched. If that fails, the list keeps its
    // entries and its old order.
    ResourceReferenceList sorted;
    if (!sorted.SetCapacity(list.count))
        return;
    for (u32 rank = 0; rank < 256; ++rank)
    {
        for (u32 i = 0; present[rank] && i < list.count; ++i)
        {
            if (ResourceFactory::GetLoadRank(list.items[i].type) == rank)
                sorted.Add(list.items[i]);
        }
    }
    list.Clear(false);
    for (u32 i = 0; i < sorted.count; ++i)
        list.Add(sorted.items[i]);
}

// The directory part of a name, with its slash; empty without one.
String HeadOf(const String &name)
{
    String head, tail;
    name.SplitAtLastSlash(head, tail, false);
    return head;
}
} // namespace

// Only sets the preload up; UpdatePreload does the rest step by step. The model lists and counters
// are set even when the scene file could not be started.
bool Scene::Preload(const Array<String> &additionalModels, u32 filesPerFrame)
{
    if (IsLoaded())
    {
        Log::Warning(kLogLoadSave, "Trying to preload a scene that is already loaded");
        return false;
    }
    if (!preloadFilePath.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to preload a scene that is already preloading");
        return false;
    }
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to preload a scene with an empty file name");
        return false;
    }
    FileManager *files = FileContext::Get().fileManager;
    // On success the path stays filled, and that is what sends UpdatePreload into the scene phase.
    bool started = BuildFilePath(preloadFilePath) && files && files->PreloadFile(preloadFilePath);
    if (!started)
    {
        // Without the file manager's help the file is read here and now.
        preloadFilePath.Clear();
        u8 version = 0;
        sceneFile.Close();
        started = OpenFile(sceneFile, version) && ReadResourceReferences(sceneFile, version);
    }
    modelsToScan.Clear(false);
    modelsToLoad.Clear(false);
    for (u32 i = 0; i < additionalModels.count; ++i)
    {
        // Two lists because UpdateModelPhase uses up the first while it looks for references; the
        // second is left alone by the update steps.
        modelsToScan.Add(additionalModels.items[i]);
        modelsToLoad.Add(additionalModels.items[i]);
    }
    resourcePhaseStarted = 0;
    // Zero would allow neither loads nor starts in UpdateResourcePhase, and the preload would
    // never finish.
    maxFilesPerFrame = filesPerFrame ? filesPerFrame : 1;
    for (u32 type = 0; type < ResourceFactory::kTypeCount; ++type)
    {
        preloadSeconds[type] = 0.0f;
        preloadFiles[type] = 0;
    }
    return started;
}

// Replaces the pending references with the list stored in the file. Returns false only when the
// count cannot fit the remaining bytes; an older version or an absent chunk counts as read and
// leaves the lists as they were.
bool Scene::ReadResourceReferences(File &file, u8 version)
{
    if (version < 24)
        return true;
    const u32 position = file.GetCursor();
    bool read = true;
    u32 count = 0;
    if (file.EnterReadChunk())
    {
        file.ReadUInt32(&count);
        ReleasePreloadedResources();
        pendingReferences.Clear(false);
        referencesInFlight.Clear(false);
        // The product is taken in 64 bits because a damaged count could wrap: 858993460 entries of
        // 5 bytes would come out as 4 in 32 bits and pass the test.
        if ((u64)count * kMinReferenceBytes > file.GetRemaining())
        {
            Log::WarningF(kLogLoadSave, "Scene '%s' lists %u resources in %u bytes", name.GetBuffer(), count,
                          file.GetRemaining());
            read = false;
            // With no entries the loop is skipped, but the chunk is still ended and the cursor
            // still put back.
            count = 0;
        }
        pendingReferences.Grow(count);
        for (u32 i = 0; i < count; ++i)
        {
            ResourceReference reference;
            // A failed read ends the list early; the references read before it are kept and the
            // result stays true.
            if (!file.ReadByte(&reference.type) || !file.ReadString(reference.name))
                break;
            pendingReferences.Add(reference);
        }
        file.EndReadChunk();
    }
    // Puts the cursor back where the caller had it, so the file can be read on as if the list had
    // not been visited.
    file.SetCursor(position);
    return read;
}

// Runs one phase per call and returns the progress from 0 to 1, or -1 on failure. The scene must
// come first because reading its list clears the pending references, and the models must precede
// the resources so that their references are in the list when it is sorted.
f32 Scene::UpdatePreload()
{
    if (!preloadFilePath.IsEmpty())
        return UpdateScenePhase();
    if (modelsToScan.count)
        return UpdateModelPhase();
    if (pendingReferences.count || referencesInFlight.count)
        return UpdateResourcePhase();
    return GetPreloadProgress();
}

f32 Scene::FailPreload()
{
    StopPreload(true);
    return -1.0f;
}

f32 Scene::UpdateScenePhase()
{
    FileManager *files = FileContext::Get().fileManager;
    if (!files || files->IsPreloadRejected(preloadFilePath))
        return FailPreload();
    if (files->IsPreloadPending(preloadFilePath))
        return 0.0f;
    // Neither rejected, pending nor ready means nothing will arrive any more, so waiting would not
    // end.
    if (!files->IsFilePreloaded(preloadFilePath))
        return FailPreload();
    u8 version = 0;
    sceneFile.Close();
    if (OpenFile(sceneFile, version) && !ReadResourceReferences(sceneFile, version))
        return FailPreload();
    // When the open failed, Load opens the file itself later.
    preloadFilePath.Clear();
    return GetPreloadProgress();
}

// Handles the last model of the list per call. It stays listed while its file is requested or
// pending, and leaves once it is read or cannot be had, so one bad model does not hold up the
// preload.
f32 Scene::UpdateModelPhase()
{
    FileManager *files = FileContext::Get().fileManager;
    ObjectModelFactory *models = WorldContext::Get().objectModelFactory;
    // Needs a non-empty list, or the subtraction wraps; UpdatePreload checks this before the call.
    const u32 last = modelsToScan.count - 1;
    String path;
    if (!files || !models || !models->BuildModelFilePath(modelsToScan.items[last], path) ||
        files->IsPreloadRejected(path))
        modelsToScan.RemoveAt(last);
    else if (files->IsPreloadPending(path))
        return GetPreloadProgress();
    else if (files->IsFilePreloaded(path))
    {
        File file;
        if (file.OpenForRead(path.GetBuffer(), true, " ", true, 0, false))
        {
            ResourceReferenceList found;
            ObjectModelFactory::ReadFileReferences(file, found);
            for (u32 i = 0; i < found.count; ++i)
                pendingReferences.AddUnique(found.items[i]);
            file.Close();
        }
        modelsToScan.RemoveAt(last);
    }
    else if (!files->PreloadFile(path))
        modelsToScan.RemoveAt(last);
    return GetPreloadProgress();
}

// First loads from the front of the in-flight queue, then refills the queue from the end of the
// pending list. Taking from the end of the sorted list starts the highest rank first: ranks 1, 3,
// 5 are requested as 5, 3, 1 and loaded in that order.
f32 Scene::UpdateResourcePhase()
{
    FileManager *files = FileContext::Get().fileManager;
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!resourcePhaseStarted)
    {
        SortByLoadRank(pendingReferences);
        resourcePhaseStarted = 1;
    }
    const bool pushed = ResourceContext::Get().PushFolder(HeadOf(name));
    const u32 loads =
        maxFilesPerFrame < referencesInFlight.count ? maxFilesPerFrame : referencesInFlight.count;
    for (u32 i = 0; i < loads; ++i)
    {
        const ResourceReference &oldest = referencesInFlight.items[0];
        // The oldest file is still on its way. Later ones wait behind it even if they are ready,
        // which keeps the load order.
        if (!PreloadResourceFile(oldest))
            break;
        if (files)
            files->Update();
        // Copied because the reference into the queue is no longer valid for this entry after
        // RemoveAt, and the type is needed once more below.
        const u32 type = oldest.type;
        Timer timer;
        String fullName(ResourceContext::Get().GetFolder());
        fullName.Append(oldest.name);
        Resource *resource = factory ? factory->GetResource(type, fullName) : nullptr;
        if (resource)
        {
            timer.Update();
            // Types past the table are loaded but counted nowhere.
            if (type < ResourceFactory::kTypeCount)
            {
                preloadFiles[type] += 1;
                preloadSeconds[type] += timer.elapsed;
            }
            // The list owns the reference obtained from the factory; if it cannot take the entry,
            // the reference is given back here.
            if (preloadedResources.Add(resource) == kNoIndex)
                resource->Release();
        }
        referencesInFlight.RemoveAt(0);
        if (files)
            files->Update();
        if (resource && EndsStep(type))
            break;
    }
    // Requests run ahead of loading: with 3 files per frame up to 6 are in flight, so with 4 in
    // the queue two more are started.
    const u32 inFlightLimit = 2 * maxFilesPerFrame;
    const u32 starts = inFlightLimit < pendingReferences.count ? inFlightLimit : pendingReferences.count;
    for (u32 i = 0; i < starts && referencesInFlight.count < inFlightLimit; ++i)
    {
        const u32 last = pendingReferences.count - 1;
        // The answer is not needed here, since the load loop asks again when the entry reaches the
        // front.
        PreloadResourceFile(pendingReferences.items[last]);
        referencesInFlight.Add(pendingReferences.items[last]);
        pendingReferences.RemoveAt(last);
        if (files)
            files->Update();
    }
    if (pushed)
        ResourceContext::Get().PopFolder();
    return GetPreloadProgress();
}

// Returns false while the file is still to be waited for. True means only that waiting has no use:
// the resource exists, its file is ready or rejected, or no single file can be named for it.
bool Scene::PreloadResourceFile(const ResourceReference &reference)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    FileManager *files = FileContext::Get().fileManager;
    if (!factory || !files)
        return true;
    String fullName(ResourceContext::Get().GetFolder());
    fullName.Append(reference.name);
    if (factory->FindResource(reference.type, fullName))
        return true;
    const u32 type = reference.type;
    const bool known = type >= 1 && type <= ResourceFactory::kLastType;
    if (!known)
        Log::Warning(kLogNone, "Unknown resource type");
    // A name that climbs out of the data root is not asked for; the resource factory
    // refuses it when it is loaded.
    if (!FileUtils::IsSafeRelativePath(fullName.GetBuffer()))
        return true;
    String path(FileContext::Get().dataPath);
    path.Append(ResourceContext::Get().GetFolder());
    path.Append(factory->GetResourcesFolder());
    path.Append(factory->GetTypeFolder(type));
    path.Append(reference.name);
    path.AppendChar('.');
    const u32 extensions = known ? factory->GetTypeExtensionCount(type) : 0;
    if (extensions == 1)
        path.Append(factory->GetTypeExtension(type, 0));
    else
    {
        if (!FileContext::Get().clientFlag || extensions == 0)
            return true;
        // With several possible extensions the existing files decide. Only one match settles the
        // path; with none or two, nothing is requested and the caller goes on to the factory.
        u32 found = 0, foundIndex = 0;
        for (u32 i = 0; i < extensions; ++i)
        {
            String candidate(path);
            FilePlace reached;
            candidate.Append(factory->GetTypeExtension(type, i));
            if (FileContext::Get().ReachContent(candidate.GetBuffer(), reached) &&
                FileUtils::FileExists(reached))
            {
                ++found;
                foundIndex = i;
            }
        }
        if (found != 1)
            return true;
        path.Append(factory->GetTypeExtension(type, foundIndex));
    }
    if (files->IsPreloadRejected(path) || files->IsFilePreloaded(path))
        return true;
    if (!files->IsPreloadPending(path))
        files->PreloadFile(path);
    return false;
}

f32 Scene::GetPreloadProgress() const
{
    if (IsLoaded())
        return 1.0f;
    // The number of resources is not known yet in these phases, so no fraction can be given.
    if (!preloadFilePath.IsEmpty() || modelsToScan.count)
        return 0.0f;
    const u32 waiting = pendingReferences.count + referencesInFlight.count;
    if (waiting == 0)
        return 1.0f;
    // For example, 4 loaded with 12 waiting gives 4 / 16 = 0.25. A resource that failed to load is
    // in neither count.
    const f32 progress = (f32)preloadedResources.count / (f32)(waiting + preloadedResources.count);
    // Keeps 1 for the moment nothing waits: 199 loaded and 1 waiting would be 0.995 and is
    // reported as 0.99.
    return progress > 0.99f ? 0.99f : progress;
}

void Scene::ReleasePreloadedResources()
{
    for (u32 i = 0; i < preloadedResources.count; ++i)
        preloadedResources.items[i]->Release();
    preloadedResources.Clear(true);
}

// Drops all preload state and returns the held resource references. The loaded models are released
// only on request, so a caller can end the preload and keep them.
void Scene::StopPreload(bool releaseModels)
{
    ReleasePreloadedResources();
    referencesInFlight.Clear(true);
    pendingReferences.Clear(true);
    modelsToScan.Clear(true);
    modelsToLoad.Clear(true);
    preloadFilePath.Clear();
    sceneFile.Close();
    if (releaseModels)
    {
        for (u32 i = 0; i < loadedModels.count; ++i)
            loadedModels.items[i]->Release();
        loadedModels.Clear(true);
    }
    // Makes the next preload sort its own list again.
    resourcePhaseStarted = 0;
    maxFilesPerFrame = 1;
}
