// Scenes: finding an object by ID among 4096 beside std::map's find on the same IDs, and the
// frame update of scenes from 256 to 4096 distance-activated objects without controllers,
// seen from an active camera (the time per object should stay flat).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"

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
} // namespace
