// Scenes: finding an object by ID among 4096 beside std::map's find on the same IDs, and the
// frame update of scenes from 256 to 4096 distance-activated objects without controllers,
// seen from an active camera (the time per object should stay flat), and writing and reading
// the sections of a scene file of 256 to 4096 tagged lights and cameras in memory (µs per
// object, which should stay flat too); Scene::Load of a scene of 256 to 4096 lights from a
// pack entry, with the objects' addresses in order or shuffled (µs per object, flat within
// 25 %); and the sector tree built over 1024 and 4096
// shape objects, then every object's sector looked up (ms per build, ns per lookup, which
// should be of the same order at both sizes: one walk down the tree's depth), also with
// the deepest settings a file may store (the build stays in milliseconds).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "PackBenchSupport.h"

namespace
{
Kernel *StartedKernel()
{
    static bool started = []
    {
        GameContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(1);
    }();
    (void)started;
    return Kernel::GetInstance();
}

// A scene of `count` objects spread over a 200-unit cube, each activated by distance from
// a camera at the centre (in at 50, out at 60), so about a tenth of them are active.
struct FilledScene
{
    explicit FilledScene(u32 count)
    {
        StartedKernel();
        scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
        std::mt19937 random(count);
        std::uniform_real_distribution<f32> coordinate(-100.0f, 100.0f);
        ObjectFactory *factory = WorldContext::Get().objectFactory;
        for (u32 i = 0; i < count; ++i)
        {
            Object *object = factory->CreateObject(0, 0);
            object->transform.SetTranslation({coordinate(random), coordinate(random), coordinate(random)},
                                             Transform::kParentSpace);
            object->flags |= Object::kFlagDistanceActivation;
            object->activationInDistance = 50.0f;
            object->activationOutDistance = 60.0f;
            scene->AddObject(object);
            object->Release();
        }
        camera = factory->CreateObject(Object::kAttributeCamera, 0);
        scene->AddObject(camera);
        scene->SetActiveCamera(camera);
        camera->Release();
        scene->UpdateObjectTransforms();
    }
    ~FilledScene() { scene->Release(); }

    Scene *scene = nullptr;
    Object *camera = nullptr;
};

// The IDs of the scene's objects in a fixed random order.
std::vector<u32> ShuffledIDs(const Scene *scene)
{
    std::vector<u32> ids;
    for (u32 i = 0; i < scene->GetObjectCount(); ++i)
        ids.push_back(scene->GetObjectAt(i)->GetID());
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    return ids;
}

// Both lookups alternating in the same run: ns per lookup and their ratio (the goal is at
// most 1.0).
void BM_GetObjectByIDAgainstStdMap(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    FilledScene filled(4096);
    const std::vector<u32> ids = ShuffledIDs(filled.scene);
    std::map<u32, Object *> map;
    for (u32 id : ids)
        map[id] = filled.scene->GetObjectByID(id);
    f64 sceneSeconds = 0, mapSeconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (u32 id : ids)
            benchmark::DoNotOptimize(filled.scene->GetObjectByID(id));
        const Clock::time_point middle = Clock::now();
        for (u32 id : ids)
            benchmark::DoNotOptimize(map.find(id)->second);
        const Clock::time_point end = Clock::now();
        sceneSeconds += std::chrono::duration<f64>(middle - start).count();
        mapSeconds += std::chrono::duration<f64>(end - middle).count();
    }
    const f64 lookups = (f64)state.iterations() * (f64)ids.size();
    state.counters["scene_ns_per_lookup"] = sceneSeconds * 1e9 / lookups;
    state.counters["map_ns_per_lookup"] = mapSeconds * 1e9 / lookups;
    state.counters["ratio"] = mapSeconds > 0 ? sceneSeconds / mapSeconds : 0;
}
BENCHMARK(BM_GetObjectByIDAgainstStdMap);

void BM_UpdateDistanceActivated(benchmark::State &state)
{
    FilledScene filled((u32)state.range(0));
    const u32 objects = filled.scene->GetObjectCount();
    for (auto _ : state)
        filled.scene->Update(1.0f / 60.0f, Scene::kAlwaysUpdate);
    state.counters["objects"] = (f64)objects;
    state.counters["ns_per_object"] = benchmark::Counter(
        (f64)state.iterations() * (f64)objects, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateDistanceActivated)->Arg(256)->Arg(1024)->Arg(4096);

// Write, then read into an emptied scene, the sections of a scene of top-level objects, each
// a light or a camera with a tag; the two are timed apart.
void BM_SceneFileWriteRead(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    StartedKernel();
    const u32 count = (u32)state.range(0);
    Scene *source = WorldContext::Get().sceneFactory->NewScene(nullptr);
    Scene *target = WorldContext::Get().sceneFactory->NewScene(nullptr);
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    for (u32 i = 0; i < count; ++i)
    {
        Object *object = factory->CreateObject(i % 2 ? Object::kAttributeLight : Object::kAttributeCamera, 0);
        source->AddObject(object);
        source->SetObjectTag(String(("Object" + std::to_string(i)).c_str()), object->GetID());
        object->Release();
    }
    // The stream is a file opened for writing: its bytes stay in memory until it closes.
    static const BenchTempFolder folder("scene-file-bench");
    f64 writeSeconds = 0, readSeconds = 0;
    for (auto _ : state)
    {
        File file;
        file.OpenForWrite((folder / "bench.scn").c_str(), true, count * 128);
        const Clock::time_point start = Clock::now();
        source->WriteSections(file);
        const Clock::time_point middle = Clock::now();
        file.SetCursor(0);
        target->ReadSections(file, Scene::kFileVersion);
        const Clock::time_point end = Clock::now();
        writeSeconds += std::chrono::duration<f64>(middle - start).count();
        readSeconds += std::chrono::duration<f64>(end - middle).count();
        state.PauseTiming();
        target->Clear();
        state.ResumeTiming();
    }
    const f64 objects = (f64)state.iterations() * count;
    state.counters["objects"] = count;
    state.counters["write_us_per_object"] = writeSeconds * 1e6 / objects;
    state.counters["read_us_per_object"] = readSeconds * 1e6 / objects;
    target->Release();
    source->Release();
}
BENCHMARK(BM_SceneFileWriteRead)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// A folder of its own for the pack and the data path.
const std::string &BenchFolder()
{
    static const BenchTempFolder folder("scene-bench");
    return folder.Path();
}

// Scene::Load of "Scenes/LightsN.scn" from a pack in the data path's folder: the scene is
// written by Scene::Save, packed by PakFile::Build and read back through the file manager.
// With a second argument of 1, the object factory hands out its objects in a shuffled order
// of addresses before each load, as after a game has made and dropped objects for a while.
void BM_SceneLoadFromPack(benchmark::State &state)
{
    const bool shuffled = state.range(1) != 0;
    std::mt19937 random(11);
    Kernel *kernel = StartedKernel();
    const u32 count = (u32)state.range(0);
    const std::string folder = BenchFolder() + "/pack" + std::to_string(count);
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/Scenes").c_str(), 0755);
    kernel->SetDataPath(String((folder + "/").c_str()));
    const String sceneName(("Lights" + std::to_string(count)).c_str());
    Scene *source = WorldContext::Get().sceneFactory->GetScene(sceneName);
    for (u32 i = 0; i < count; ++i)
    {
        Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeLight, 0);
        object->transform.SetTranslation({(f32)(i % 64), 0.0f, (f32)(i / 64)}, Transform::kParentSpace);
        source->AddObject(object);
        object->Release();
    }
    const bool saved = source->Save();
    source->Release();
    const std::string entry = std::string("Scenes/") + sceneName.GetBuffer() + ".scn";
    PakFile reader;
    if (!saved || !PackOneFile(folder, entry, "scenes", "scn", reader))
    {
        state.SkipWithError("cannot build the pack");
        return;
    }
    FileManager *files = kernel->GetFileManager();
    files->AddPack(&reader);
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(sceneName);
    for (auto _ : state)
    {
        if (!scene->Load())
            state.SkipWithError("the load failed");
        state.PauseTiming();
        scene->flags &= ~Scene::kSceneLoaded;
        scene->Clear();
        if (shuffled)
        {
            std::vector<Object *> spare;
            for (u32 i = 0; i < count; ++i)
                spare.push_back(WorldContext::Get().objectFactory->CreateObject(0, 0));
            std::shuffle(spare.begin(), spare.end(), random);
            for (Object *object : spare)
                object->Release();
        }
        state.ResumeTiming();
    }
    scene->Release();
    files->RemovePack(&reader);
    state.counters["objects"] = count;
    state.counters["us_per_object"] = benchmark::Counter(
        (f64)state.iterations() * count * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneLoadFromPack)
    ->ArgsProduct({{256, 1024, 4096}, {0, 1}})
    ->ArgNames({"", "shuffled"})
    ->Unit(benchmark::kMillisecond);

// The tree over `count` 1 x 1 x 1 shapes spread over a 2000-unit cube with the default
// settings, then UpdateObjectSector for every object. With a second argument of 1, the
// settings a hostile scene file may store: depth 20 and a minimum size of 0 (raised to the
// floor), so the tree stops at the sector bound.
void BM_SectorizeAndLookUp(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    StartedKernel();
    const u32 count = (u32)state.range(0);
    Scene *scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
    std::mt19937 random(count);
    std::uniform_real_distribution<f32> coordinate(-1000.0f, 1000.0f);
    for (u32 i = 0; i < count; ++i)
    {
        Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeShape, 0);
        object->transform.SetTranslation({coordinate(random), coordinate(random), coordinate(random)},
                                         Transform::kParentSpace);
        scene->AddObject(object);
        object->Release();
    }
    scene->UpdateObjectTransforms();
    SceneSectorManager *sectors = scene->GetSectorManager();
    if (state.range(1) != 0)
    {
        sectors->SetMaxDepth(SceneSectorManager::kMaxDepthLimit);
        sectors->SetMinSectorSize({0.0f, 0.0f, 0.0f});
    }
    f64 buildSeconds = 0, lookupSeconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        sectors->Sectorize();
        const Clock::time_point middle = Clock::now();
        for (u32 i = 0; i < count; ++i)
            sectors->UpdateObjectSector(scene->GetObjectAt(i), nullptr);
        const Clock::time_point end = Clock::now();
        buildSeconds += std::chrono::duration<f64>(middle - start).count();
        lookupSeconds += std::chrono::duration<f64>(end - middle).count();
    }
    const f64 runs = (f64)state.iterations();
    state.counters["sectors"] = sectors->GetSectorCount();
    state.counters["build_ms"] = buildSeconds * 1e3 / runs;
    state.counters["lookup_ns"] = lookupSeconds * 1e9 / (runs * count);
    scene->Release();
}
BENCHMARK(BM_SectorizeAndLookUp)
    ->Args({1024, 0})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->ArgNames({"", "hostile"})
    ->Unit(benchmark::kMillisecond);
} // namespace
