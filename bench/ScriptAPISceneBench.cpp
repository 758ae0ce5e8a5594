// The scene package run by the AI engine: scene.getFirstHitCollider from a Lua loop in a
// scene of 1,000 box colliders, in microseconds per ray, beside the same 1,000 boxes built
// in an ODE hash space and the same rays collided with dSpaceCollide2 (goal: at most 2x);
// then scene.getTaggedObject in nanoseconds per call with 10 and with 10,000 tags (goal: the
// larger table at most 2x the smaller).
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "SceneRayBenchSupport.h"
#include "ScriptBenchSupport.h"

namespace
{
using namespace SceneRayBench;

// Times two scene calls made from Lua, each against a reference: rays against the same boxes in
// ODE, and tag lookups in a large table against a small one. Each benchmark starts a ScriptBench,
// puts its scene in benchScene and builds Lua source as a string, which gets at the scene through
// a registered C function. The scene therefore has to be set before the string runs, and it is
// cleared, released and set to null before the bench stops. One set of rays goes both into the Lua
// text and to RunOnODE.
constexpr int kRays = 16;
// Keep this a multiple of kRays: RayLoop divides the two as integers, 20000 / 16 = 1250 rounds,
// and both results are divided by the full 20,000.
constexpr long kRayCasts = 20000;
constexpr f32 kRayLength = 60.0f;

Scene *benchScene = nullptr;

// Reads benchScene at the time of the call, so one registration serves the scenes that
// TaggedObjectNanoseconds sets up one after the other.
int PushBenchScene(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleScene, benchScene);
    return 1;
}

struct Ray
{
    f32 start[3], direction[3];
};

// Rays from outside the grid toward points inside it, the same every run.
std::vector<Ray> MakeRays()
{
    std::vector<Ray> rays;
    u32 seed = 12345;
    // Steps a 32-bit generator, whose overflow simply wraps, and keeps the top 24 bits. A float
    // holds 24 bits exactly, so the result lies in 0 to just under 1 and never rounds up to 1.
    auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return f32(seed >> 8) / f32(1u << 24);
    };
    const f32 extent = kBoxesPerSide * kSpacing;
    for (int i = 0; i < kRays; ++i)
    {
        Ray ray;
        const f32 target[3] = {next() * extent, next() * extent, next() * extent};
        // Targets have x of 0 or more, so a start at x = -5 makes the direction at least 5 long
        // and the division by the length below is never by zero.
        ray.start[0] = -5.0f;
        ray.start[1] = next() * extent;
        ray.start[2] = next() * extent;
        f32 length = 0.0f;
        for (int a = 0; a < 3; ++a)
        {
            ray.direction[a] = target[a] - ray.start[a];
            length += ray.direction[a] * ray.direction[a];
        }
        length = std::sqrt(length);
        for (f32 &d : ray.direction)
            d /= length;
        rays.push_back(ray);
    }
    return rays;
}

// Microseconds per ray for the ODE side. The space and the ray are built before the clock starts
// and destroyed after it is read, so only placing and colliding the ray are timed. The hit count
// starts again from zero on each call.
double RunOnODE(const std::vector<Ray> &rays, int &hits)
{
    dSpaceID space = MakeODEBoxSpace();
    // Created in no space, so the ray is not among the geoms it is tested against, and it needs
    // its own destroy call besides that of the space.
    dGeomID geom = dCreateRay(nullptr, kRayLength);
    hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < kRayCasts; ++i)
    {
        const Ray &ray = rays[i % kRays];
        dGeomRaySet(geom, ray.start[0], ray.start[1], ray.start[2], ray.direction[0], ray.direction[1],
                    ray.direction[2]);
        hits += CollideNearest(geom, space).hit;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dGeomDestroy(geom);
    dSpaceDestroy(space);
    return seconds * 1e6 / double(kRayCasts);
}

// Writes the rays into a Lua table and loops over them, so that making the table happens once per
// run and not once per cast. Lua accepts the comma left after the last entry.
std::string RayLoop(const std::vector<Ray> &rays)
{
    std::string code = "local s = benchScene ( ) local rays = { ";
    for (const Ray &ray : rays)
    {
        char text[256];
        // Nine significant digits are enough to restore a 32-bit float exactly, so the text loses
        // nothing of the values ODE gets.
        std::snprintf(text, sizeof(text), "{ %.9g, %.9g, %.9g, %.9g, %.9g, %.9g }, ", ray.start[0],
                      ray.start[1], ray.start[2], ray.direction[0], ray.direction[1], ray.direction[2]);
        code += text;
    }
    code += "} for i = 1, " + std::to_string(kRayCasts / kRays) + " do for k = 1, " + std::to_string(kRays) +
            " do local r = rays[k] scene.getFirstHitCollider ( s, r[1], r[2], r[3], r[4], r[5], r[6], " +
            std::to_string(kRayLength) + " ) end end";
    return code;
}

void BM_FirstHitCollider(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetScenePackage()}))
    {
        state.SkipWithError("the game could not start");
        return;
    }
    lua_register(bench.GetLuaState(), "benchScene", PushBenchScene);
    benchScene = WorldContext::Get().sceneFactory->GetScene(String("Bench"));
    GFXMesh *mesh = MakeBoxMesh();
    AddBoxColliders(benchScene, mesh);
    const std::vector<Ray> rays = MakeRays();
    const std::string code = RayLoop(rays);
    double ours = 0, theirs = 0;
    int runs = 0, hits = 0;
    for (auto _ : state)
    {
        const double seconds = bench.Best(code, 3);
        // A best time this large is taken as a failed loop. Leaving here keeps runs at its old
        // count, and with none completed no figures are reported.
        if (seconds >= 1e30)
        {
            state.SkipWithError("the Lua loop failed");
            break;
        }
        ours += seconds * 1e6 / double(kRayCasts);
        theirs += RunOnODE(rays, hits);
        ++runs;
    }
    if (runs > 0)
    {
        state.counters["qel_us"] = ours / runs;
        state.counters["ode_us"] = theirs / runs;
        std::printf("scene.getFirstHitCollider %.2f us per ray, ODE hash space %.2f us (%d of %d rays hit), "
                    "ratio %.2f (goal: at most 2)\n",
                    ours / runs, theirs / runs, hits, int(kRayCasts), theirs > 0 ? ours / theirs : 0.0);
    }
    if (mesh)
        mesh->Release();
    benchScene->Clear();
    benchScene->Release();
    benchScene = nullptr;
    bench.Stop();
}
// The library's own time spans the whole body, including the building of the ODE space; the
// per-ray results are in the counters and the printed line.
BENCHMARK(BM_FirstHitCollider)->Iterations(1)->Unit(benchmark::kMicrosecond);

// ns per scene.getTaggedObject call on a scene of `tags` tagged objects.
double TaggedObjectNanoseconds(ScriptBench &bench, int tags)
{
    benchScene = WorldContext::Get().sceneFactory->GetScene(String("Tags"));
    Game *game = GameContext::Get().GetCurrentGame();
    for (int i = 0; i < tags; ++i)
    {
        Object *object = game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag);
        benchScene->AddObject(object);
        benchScene->SetObjectTag(String(("tag" + std::to_string(i)).c_str()), object->GetID());
    }
    constexpr long kCalls = 200000;
    std::string code = "local s = benchScene ( ) local names = { ";
    // Both sizes look up ten different names. With 10 tags, k * 997 % 10 gives 0, 7, 4, 1, 8, 5,
    // 2, 9, 6, 3; with 10,000 it gives 0, 997, 1994 up to 8973, spread over the table.
    for (int k = 0; k < 10; ++k)
        code += "'tag" + std::to_string(k * 997 % tags) + "', ";
    code += "} for i = 1, " + std::to_string(kCalls / 10) +
            " do for k = 1, 10 do scene.getTaggedObject ( s, names[k] ) end end";
    const double seconds = bench.Best(code, 3);
    // Clear needs the scene, so it comes before the reference is given up.
    benchScene->Clear();
    benchScene->Release();
    benchScene = nullptr;
    return seconds * 1e9 / double(kCalls);
}

void BM_TaggedObject(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetScenePackage()}))
    {
        state.SkipWithError("the game could not start");
        return;
    }
    lua_register(bench.GetLuaState(), "benchScene", PushBenchScene);
    for (auto _ : state)
    {
        const double few = TaggedObjectNanoseconds(bench, 10);
        const double many = TaggedObjectNanoseconds(bench, 10000);
        state.counters["ns_10_tags"] = few;
        state.counters["ns_10000_tags"] = many;
        std::printf(
            "scene.getTaggedObject %.0f ns with 10 tags, %.0f ns with 10,000 tags, ratio %.2f (goal: at "
            "most 2)\n",
            few, many, few > 0 ? many / few : 0.0);
    }
    bench.Stop();
}
// The library's time here includes creating and tagging the objects, so compare the counters
// instead.
BENCHMARK(BM_TaggedObject)->Iterations(1)->Unit(benchmark::kMicrosecond);
} // namespace
