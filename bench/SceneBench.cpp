// Scenes: finding an object by ID among 4096 beside std::map's find on the same IDs, and the
// frame update of scenes from 256 to 4096 distance-activated objects without controllers,
// seen from an active camera (the time per object should stay flat), and writing and reading
// the sections of a scene file of 256 to 4096 tagged lights and cameras in memory (µs per
// object, which should stay flat too).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
Kernel *StartedKernel()
{
    static bool started = Kernel::GetInstance()->Init(1);
    (void)started;
    return Kernel::GetInstance();
}

// A scene of `count` objects spread over a 200-unit cube, each activated by distance from
// a camera at the centre (in at 50, out at 60), so about a tenth of them are active.
struct FilledScene
{
    explicit FilledScene(u32 count)
    {
        Kernel *kernel = StartedKernel();
        scene = kernel->GetSceneFactory()->NewScene(nullptr);
        std::mt19937 random(count);
        std::uniform_real_distribution<f32> coordinate(-100.0f, 100.0f);
        ObjectFactory *factory = kernel->GetObjectFactory();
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
    Kernel *kernel = StartedKernel();
    const u32 count = (u32)state.range(0);
    Scene *source = kernel->GetSceneFactory()->NewScene(nullptr);
    Scene *target = kernel->GetSceneFactory()->NewScene(nullptr);
    ObjectFactory *factory = kernel->GetObjectFactory();
    for (u32 i = 0; i < count; ++i)
    {
        Object *object = factory->CreateObject(i % 2 ? Object::kAttributeLight : Object::kAttributeCamera, 0);
        source->AddObject(object);
        source->SetObjectTag(String(("Object" + std::to_string(i)).c_str()), object->GetID());
        object->Release();
    }
    // The stream is a file opened for writing: its bytes stay in memory until it closes.
    static std::string folder = []
    {
        char pattern[] = "/tmp/qelbench.XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    f64 writeSeconds = 0, readSeconds = 0;
    for (auto _ : state)
    {
        File file;
        file.OpenForWrite((folder + "/bench.scn").c_str(), true, count * 128);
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
} // namespace
