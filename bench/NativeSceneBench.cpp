// The scene package's native callbacks through the plug-in's engine API table beside their
// script twins called from a Lua loop in the same game: scene.getTaggedObject on a scene of
// 1,000 tagged objects, scene.setFogColor followed by scene.getFogColor, and scene.getObjectAt
// over every object of a scene of 1,000 objects. Nanoseconds per call (per pair for the
// colour) and the ratio native / script (goal: at most 0.5). Then scene.getFirstHitColliderEx
// on a grid of 1,000 box colliders with rays that cross ten of them, beside the same rays
// collided by ODE's dSpaceCollide2 with the same boxes in a hash space (goal: at most 2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "QelTestPlugin.h"
#include "SceneRayBenchSupport.h"
#include "ScriptBenchSupport.h"

namespace
{
// Also the modulus that picks the names asked for, so changing it changes which tags are looked
// up.
constexpr int kTags = 1000;
// Handles a native loop makes before it lets them go, as the end of an AI call does.
constexpr long kHandlesPerCall = 1000;

// The scene of the benchmark now running, which PushBenchScene and BestNative read without being
// given it. Each benchmark sets it after its game has started and puts it back to null at its end,
// so two of them must not overlap.
Scene *benchScene = nullptr;

// Reads benchScene when a script calls it and not when it is registered. It may therefore be
// registered before the scene exists, as long as no chunk runs until then.
int PushBenchScene(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleScene, benchScene);
    return 1;
}

// Fills the table anew for each lookup, so the callers need no common setup and no order among
// them. A slot without a callback gives null, which they test before any timing.
NativeAPICallback SceneCallback(NativeAPIIdentifier identifier)
{
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    AIEngine::RegisterNativeAPIFunctions(table);
    return table->GetSlot(PluginEngineAPITable::FindSlot(identifier));
}

// Time since start spread over the calls: 20000 casts in 0.01 s are 0.01 * 1e9 / 20000 = 500 ns
// each.
double Nanoseconds(std::chrono::steady_clock::time_point start, long calls)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
}

// The best of five runs of `calls` native calls, in nanoseconds per call. Every
// kHandlesPerCall calls the engine's handles are cleared and the scene handle made again.
template <typename Body>
double BestNative(AIEngine *engine, QelX::AIVariable &sceneArgument, long calls, Body body)
{
    // sceneArgument is a reference to the first entry of the caller's argument array, so a handle
    // renewed here is the one the body then passes to its callback.
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i)
        {
            // i = 0 passes too, so a run starts with a new handle whatever happened before it.
            // With 200000 calls the handles are renewed 200 times per run; that cost is timed,
            // spread over 1000 calls each time.
            if (i % kHandlesPerCall == 0)
            {
                // Clearing also ends the old scene handle, so the new one has to be made after it
                // and before the body runs. Without the clearing, the handles that callbacks
                // return would pile up over the run.
                engine->ClearHandles();
                sceneArgument.SetNil();
                sceneArgument.type = QelX::AIVariable::kTypeHandle;
                sceneArgument.handleValue = engine->CreateHandle(kAIHandleScene, benchScene, false);
            }
            // The body gets the running index, from which it chooses its input, so different calls
            // can ask for different things.
            body(i);
        }
        const double ns = Nanoseconds(start, calls);
        best = ns < best ? ns : best;
    }
    // Drops the handles of the last stretch. The one left in sceneArgument is dead from here on
    // and must not be used until it is made again.
    engine->ClearHandles();
    return best;
}

// Builds a scene of 1,000 tagged objects and times two things on it, the tag lookup and the fog
// colour pair, each first through the table and then from Lua. Both sides work on the same scene
// and are divided by the same kCalls, so their figures can be compared directly.
void BM_SceneCallbacksBesideTheirScriptTwins(benchmark::State &state)
{
    ScriptBench bench;
    // A failed start leaves the engine null, and the test below turns that into a skipped
    // benchmark.
    AIEngine *engine = bench.Start({AIScriptAPI::GetScenePackage()}) ? AIScriptAPI::GetEngine() : nullptr;
    const NativeAPICallback getTagged = SceneCallback(kNativeAPI_scene_getTaggedObject);
    const NativeAPICallback setFog = SceneCallback(kNativeAPI_scene_setFogColor);
    const NativeAPICallback getFog = SceneCallback(kNativeAPI_scene_getFogColor);
    if (!engine || !getTagged || !setFog || !getFog)
    {
        state.SkipWithError("no engine, or the scene callbacks are not in the table");
        return;
    }
    lua_register(bench.GetLuaState(), "benchScene", PushBenchScene);
    benchScene = WorldContext::Get().sceneFactory->GetScene(String("Tags"));
    Game *game = GameContext::Get().GetCurrentGame();
    std::vector<std::string> names;
    for (int i = 0; i < kTags; ++i)
    {
        Object *object = game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag);
        benchScene->AddObject(object);
        names.push_back("tag" + std::to_string(i));
        // A tag is tied to an object's ID, so the object is made first. The names run from tag0 to
        // tag999, one for each object.
        benchScene->SetObjectTag(String(names.back().c_str()), object->GetID());
    }
    // Ten names spread over the table, as the script loop asks for them.
    std::vector<std::string> asked;
    std::string list;
    for (int k = 0; k < 10; ++k)
    {
        // 997 and 1000 share no factor, so the ten places all differ: 0, 997, 994 and so on down
        // to 973 for k = 9.
        asked.push_back(names[size_t(k * 997 % kTags)]);
        // Collects the inside of a Lua table constructor: 'tag0', 'tag997' and so on. The comma
        // left after the last name is allowed there.
        list += "'" + asked.back() + "', ";
    }
    // Must be a multiple of 10: the script runs kCalls / 10 = 20000 rounds of ten names, which
    // makes the same 200000 lookups as the native loop.
    constexpr long kCalls = 200000;
    QelX::AIVariable arguments[4];
    QelX::AIVariable results[3];
    for (auto _ : state)
    {
        // BestNative looks after arguments[0], the scene handle, so the body fills the entries
        // from 1 on and leaves the first alone.
        const double nativeTag = BestNative(engine, arguments[0], kCalls,
                                            [&](long i)
                                            {
                                                // Goes round the same ten names as the script. asked
                                                // is complete by now, so the pointer to its text
                                                // stays valid through the loop.
                                                arguments[1].SetStringValue(asked[size_t(i) % 10].c_str());
                                                getTagged(2, arguments, results);
                                                benchmark::DoNotOptimize(results);
                                            });
        const double scriptTag =
            bench.Best("local s = benchScene ( ) local names = { " + list + "} for i = 1, " +
                       std::to_string(kCalls / 10) +
                       " do for k = 1, 10 do scene.getTaggedObject ( s, names[k] ) end end") *
            1e9 / kCalls;
        const double nativeFog = BestNative(engine, arguments[0], kCalls,
                                            [&](long i)
                                            {
                                                // The first part of the colour rises from 0 towards
                                                // 1 (i = 50000 gives 0.25), so each set writes a new
                                                // value. The script divides by the same number, and
                                                // both sides pay for the division.
                                                arguments[1].SetNumberValue(f32(i) / f32(kCalls));
                                                arguments[2].SetNumberValue(0.5f);
                                                arguments[3].SetNumberValue(0.25f);
                                                setFog(4, arguments, results);
                                                // The getter needs only the scene, so the same array
                                                // serves with a count of 1. It reads after the set,
                                                // so one pass is a full pair.
                                                getFog(1, arguments, results);
                                                benchmark::DoNotOptimize(results);
                                            });
        const double scriptFog = bench.Best("local s = benchScene ( ) for i = 1, " + std::to_string(kCalls) +
                                            " do scene.setFogColor ( s, i / " + std::to_string(kCalls) +
                                            ", 0.5, 0.25 ) "
                                            "local r, g, b = scene.getFogColor ( s ) end") *
                                 1e9 / kCalls;
        std::printf("scene.getTaggedObject with %d tags: native %.1f ns per call, script %.1f ns; ratio %.2f "
                    "(goal: at most 0.5)\n",
                    kTags, nativeTag, scriptTag, scriptTag > 0 ? nativeTag / scriptTag : 0.0);
        std::printf(
            "scene.setFogColor then scene.getFogColor: native %.1f ns per pair, script %.1f ns; ratio "
            "%.2f (goal: at most 0.5)\n",
            nativeFog, scriptFog, scriptFog > 0 ? nativeFog / scriptFog : 0.0);
        // A single figure can be reported, and the tag lookup is chosen; the fog times are only
        // printed.
        state.SetIterationTime(nativeTag * 1e-9);
    }
    // The scene is cleared while this reference still holds it, then let go. The pointer is
    // emptied so that a later call of PushBenchScene cannot push the old scene.
    benchScene->Clear();
    benchScene->Release();
    benchScene = nullptr;
    bench.Stop();
}
} // namespace

// The benchmark's own clock would take in the script loops and all the repeats, so the body hands
// over its time and runs once.
BENCHMARK(BM_SceneCallbacksBesideTheirScriptTwins)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kNanosecond);

namespace
{
// Walks a scene by index, natively and from Lua. BestNative lets the returned handles go every
// 1000 calls, which with 1,000 objects is once per walk.
void BM_ObjectWalkBesideItsScriptTwin(benchmark::State &state)
{
    ScriptBench bench;
    AIEngine *engine = bench.Start({AIScriptAPI::GetScenePackage()}) ? AIScriptAPI::GetEngine() : nullptr;
    const NativeAPICallback getObjectAt = SceneCallback(kNativeAPI_scene_getObjectAt);
    if (!engine || !getObjectAt)
    {
        state.SkipWithError("no engine, or scene.getObjectAt is not in the table");
        return;
    }
    lua_register(bench.GetLuaState(), "benchScene", PushBenchScene);
    benchScene = WorldContext::Get().sceneFactory->GetScene(String("Walk"));
    Game *game = GameContext::Get().GetCurrentGame();
    // Must divide kCalls: the script makes kCalls / kObjects = 200 whole walks, while the native
    // loop goes round with a remainder.
    constexpr int kObjects = 1000;
    for (int i = 0; i < kObjects; ++i)
        benchScene->AddObject(game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag));
    constexpr long kCalls = 200000;
    QelX::AIVariable arguments[2];
    QelX::AIVariable results[1];
    for (auto _ : state)
    {
        const double native = BestNative(engine, arguments[0], kCalls,
                                         [&](long i)
                                         {
                                             // Indexes start at 0, so i % 1000 gives 0 to 999, the
                                             // range of the script's inner loop.
                                             arguments[1].SetNumberValue(f32(i % kObjects));
                                             getObjectAt(2, arguments, results);
                                             benchmark::DoNotOptimize(results);
                                         });
        const double script =
            bench.Best("local s = benchScene ( ) for i = 1, " + std::to_string(kCalls / kObjects) +
                       " do for k = 0, " + std::to_string(kObjects - 1) +
                       " do scene.getObjectAt ( s, k ) end end") *
            1e9 / kCalls;
        std::printf("scene.getObjectAt over %d objects: native %.1f ns per call, script %.1f ns; ratio %.2f "
                    "(goal: at most 0.5)\n",
                    kObjects, native, script, script > 0 ? native / script : 0.0);
        state.SetIterationTime(native * 1e-9);
    }
    benchScene->Clear();
    benchScene->Release();
    benchScene = nullptr;
    bench.Stop();
}

// Rays along +x through rows of the grid, each tilted a little, so that each crosses the ten
// boxes of its row and hits the first.
struct GridRay
{
    // RowRays scales direction to length 1, so the length passed with it and the distances
    // compared later are in the scene's own units.
    Vector3 start, direction;
};
// Makes sixteen rays, more than the ten rows a side has, so the row indexes wrap round. Nothing is
// random, so each run casts the same rays.
std::vector<GridRay> RowRays()
{
    std::vector<GridRay> rays;
    for (int row = 0; row < 16; ++row)
    {
        // The remainders keep both indexes inside the grid while the second steps by three: row 4
        // takes y index 4 and z index 12 % 10 = 2.
        const Vector3 centre = SceneRayBench::BoxCentre(0, row % SceneRayBench::kBoxesPerSide,
                                                        (row * 3) % SceneRayBench::kBoxesPerSide);
        // The y slope goes from -0.008 to 0.008 and the z slope from -0.003 to 0.003; row 4 gets
        // 0.016 - 0.008 = 0.008 and 0.003 - 0.003 = 0. Over 50 units the ray drifts by at most
        // about 0.4 in y and 0.15 in z, which keeps it close to its row.
        const Vector3 direction = {1.0f, 0.004f * f32(row % 5) - 0.008f, 0.003f * f32(row % 3) - 0.003f};
        const f32 length =
            std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        // The small offsets in y and z move the ray off the line through the box centres. Dividing
        // by the length makes the direction a unit vector.
        rays.push_back({{-5.0f, centre.y + 0.1f, centre.z - 0.2f}, direction * (1.0f / length)});
    }
    return rays;
}

// Given both to the callback and to the ODE ray; with two different lengths the sides could
// disagree on far boxes.
constexpr f32 kGridRayLength = 50.0f;

// Casts the same rays through two copies of one grid, scene colliders for the callback and ODE
// boxes for the reference. A first pass compares the answers ray by ray, then each side is timed
// over the same sequence of casts.
void BM_FirstHitColliderExBesideODE(benchmark::State &state)
{
    ScriptBench bench;
    AIEngine *engine = bench.Start({AIScriptAPI::GetScenePackage()}) ? AIScriptAPI::GetEngine() : nullptr;
    const NativeAPICallback cast = SceneCallback(kNativeAPI_scene_getFirstHitColliderEx);
    // The mesh is made only when the engine has started. It is tested with the rest below, before
    // the scene and the ODE objects are built.
    GFXMesh *mesh = engine ? SceneRayBench::MakeBoxMesh() : nullptr;
    if (!engine || !cast || !mesh)
    {
        state.SkipWithError("no engine, no box mesh, or scene.getFirstHitColliderEx is not in the table");
        return;
    }
    benchScene = WorldContext::Get().sceneFactory->GetScene(String("Grid"));
    SceneRayBench::AddBoxColliders(benchScene, mesh);
    const std::vector<GridRay> rays = RowRays();
    dSpaceID space = SceneRayBench::MakeODEBoxSpace();
    // Made without a space, so the ray is collided with the box space explicitly and has to be
    // destroyed by itself. The length is set here once; dGeomRaySet changes only the start and the
    // direction.
    dGeomID odeRay = dCreateRay(nullptr, kGridRayLength);
    // Both must agree on every ray before the times mean anything.
    QelX::AIVariable arguments[8];
    // On a hit, results[0] is a handle and results[1] the distance along the ray, the two entries
    // that the check below reads.
    QelX::AIVariable results[9];
    const auto setRay = [&](const GridRay &ray)
    {
        // The order is the callback's: start, direction, length. They go to entries 1 to 7,
        // because entry 0 holds the scene handle, which makes the 8 arguments given to cast.
        const f32 values[7] = {ray.start.x,     ray.start.y,     ray.start.z,   ray.direction.x,
                               ray.direction.y, ray.direction.z, kGridRayLength};
        for (int k = 0; k < 7; ++k)
            arguments[k + 1].SetNumberValue(values[k]);
    };
    int agreeing = 0;
    for (const GridRay &ray : rays)
    {
        // No AI call ends here to let the handles go, so it is done by hand for each ray. The
        // scene handle goes with them and is made again.
        engine->ClearHandles();
        arguments[0].SetNil();
        arguments[0].type = QelX::AIVariable::kTypeHandle;
        arguments[0].handleValue = engine->CreateHandle(kAIHandleScene, benchScene, false);
        setRay(ray);
        cast(8, arguments, results);
        dGeomRaySet(odeRay, ray.start.x, ray.start.y, ray.start.z, ray.direction.x, ray.direction.y,
                    ray.direction.z);
        const SceneRayBench::NearestContact nearest = SceneRayBench::CollideNearest(odeRay, space);
        // For a ray, ODE's contact depth is the distance from its start to the hit. A ray counts
        // when both sides hit and the distances differ by less than 0.001, so 4.5000 and 4.5004
        // agree. The type is tested first, so the distance is read only after a hit. The count is
        // printed beside the times; look for 16 of 16.
        agreeing += nearest.hit && results[0].type == QelX::AIVariable::kTypeHandle &&
                    std::fabs(results[1].numberValue - f32(nearest.contact.depth)) < 1e-3f;
    }
    // With 16 rays, each one is cast 1250 times per run.
    constexpr long kCasts = 20000;
    for (auto _ : state)
    {
        const double native = BestNative(engine, arguments[0], kCasts,
                                         [&](long i)
                                         {
                                             // Filling in the ray is timed, as dGeomRaySet is in
                                             // the ODE loop, and both loops take the rays in the
                                             // same order.
                                             setRay(rays[size_t(i) % rays.size()]);
                                             cast(8, arguments, results);
                                             benchmark::DoNotOptimize(results);
                                         });
        // Best of five as in BestNative, but written out here, since ODE needs no handles and
        // should not be charged for renewing them.
        double ode = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < kCasts; ++i)
            {
                const GridRay &ray = rays[size_t(i) % rays.size()];
                dGeomRaySet(odeRay, ray.start.x, ray.start.y, ray.start.z, ray.direction.x, ray.direction.y,
                            ray.direction.z);
                const SceneRayBench::NearestContact nearest = SceneRayBench::CollideNearest(odeRay, space);
                benchmark::DoNotOptimize(nearest);
            }
            const double ns = Nanoseconds(start, kCasts);
            ode = ns < ode ? ns : ode;
        }
        std::printf("scene.getFirstHitColliderEx on %d boxes (rays crossing 10): native %.0f ns per ray, ODE "
                    "hash space %.0f ns (%d of %zu rays agree); ratio %.2f (goal: at most 2)\n",
                    SceneRayBench::kBoxesPerSide * SceneRayBench::kBoxesPerSide *
                        SceneRayBench::kBoxesPerSide,
                    native, ode, agreeing, rays.size(), ode > 0 ? native / ode : 0.0);
        state.SetIterationTime(native * 1e-9);
    }
    // The ray belongs to no space, so destroying the space would not take it along.
    dGeomDestroy(odeRay);
    dSpaceDestroy(space);
    // This reference was held through all the casts, so the mesh stayed valid while the colliders
    // were in use.
    mesh->Release();
    benchScene->Clear();
    benchScene->Release();
    benchScene = nullptr;
    bench.Stop();
}
} // namespace

BENCHMARK(BM_ObjectWalkBesideItsScriptTwin)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FirstHitColliderExBesideODE)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
