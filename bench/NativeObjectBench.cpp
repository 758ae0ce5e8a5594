// object.setTranslation then object.getTranslation, in global space, on an object that has a
// parent: through the plug-in's engine API table, beside the script twins called from a Lua
// loop in an AI handler (ratio; goal: at most 0.5), and beside the Transform operations
// called directly (ratio; goal: at most 1.5), alone and with the bounds marking that each
// change makes. Nanoseconds per pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "QelTestPlugin.h"
#include "ScriptBenchSupport.h"

namespace
{
// A lua_CFunction receives nothing but the Lua state, so the child reaches PushBenchChild through
// this global. It is set once the scene is built and put back to null after the scene is cleared.
Object *benchChild = nullptr;

// Bound to the Lua name child by lua_register. The timed chunk calls it once, ahead of its loop,
// so the cost of making the handle is spread over all the pairs.
int PushBenchChild(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, benchChild);
    return 1;
}

// Average cost of one call since start: 0.02 s over 200000 calls is 0.02 * 1e9 / 200000 = 100 ns.
// calls must not be 0.
double Nanoseconds(std::chrono::steady_clock::time_point start, long calls)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
}

// A turned and moved parent and its child in the scene; the child.
Object *MakePair(Scene *scene)
{
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    Object *parent = factory->CreateObject(0, 1), *child = factory->CreateObject(0, 2);
    // Both pointers are tested before either reaches AddObject, so a failed creation ends here and
    // gives null.
    if (!parent || !child || !scene->AddObject(parent) || !scene->AddObject(child))
        return nullptr;
    // Drops the creator's references. The raw pointers stay in use below and the child is
    // returned, so this relies on the scene now keeping both objects alive.
    parent->Release();
    child->Release();
    // A parent that is both turned and moved makes the child's global translation differ from its
    // local one, so the set and the get each have a real conversion to do.
    Quaternion turn;
    turn.SetFromEulerAngles(0.3f, 0.5f, 0.1f);
    parent->transform.SetRotation(turn, Transform::kGlobalSpace);
    parent->transform.SetTranslation({1.0f, 2.0f, 3.0f}, Transform::kGlobalSpace);
    // The group attributes must exist before GetGroupAttributes can be followed to add a child;
    // the || keeps that order and leaves on the first failure.
    if (!parent->CreateAttributes(Object::kAttributeGroup, false) ||
        !parent->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend))
        return nullptr;
    return child;
}

// Builds the pair, then times four loops in turn for five rounds and keeps the least time of each,
// the one least disturbed by other work. Setup failures are carried in ready instead of returning,
// so the clean-up at the end is reached on those paths too.
void BM_SetAndGetTranslation(benchmark::State &state)
{
    ScriptBench bench;
    Scene *scene = nullptr;
    bool ready = bench.Start({AIScriptAPI::GetObjectPackage()});
    if (ready)
    {
        // The scene is kept apart from ready, so that it can still be cleared and released below
        // when MakePair fails.
        scene = WorldContext::Get().sceneFactory->GetScene(String("NativeObjectBench"));
        benchChild = scene ? MakePair(scene) : nullptr;
        ready = benchChild != nullptr;
    }
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    AIEngine *engine = AIScriptAPI::GetEngine();
    // The table has to be filled before the two slots are read. When the setup has failed the &&
    // skips the filling, and the tests of set and get cover a slot that is empty.
    ready = ready && engine && AIEngine::RegisterNativeAPIFunctions(table);
    const NativeAPICallback set =
        table->GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_object_setTranslation));
    const NativeAPICallback get =
        table->GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_object_getTranslation));
    if (!ready || !set || !get)
        state.SkipWithError("the game, its objects or the callbacks are missing");
    else
        lua_register(bench.GetLuaState(), "child", PushBenchChild);
    const long calls = 200000;
    for (auto _ : state)
    {
        // A range-for over state does not end by itself after SkipWithError, so it is left by hand
        // before a null callback or engine could be used.
        if (!ready || !set || !get)
            break;
        // In order: native, Lua, direct, direct with marking. 1e30 is above any real time, so the
        // first round replaces it.
        double best[4] = {1e30, 1e30, 1e30, 1e30};
        for (int run = 0; run < 5; ++run)
        {
            // Made outside any AI call, the handle stays valid until the Lua loop's call ends.
            QelX::AIVariable arguments[5], results[3];
            // The handle argument is put together by hand: emptied, marked as a handle, then given
            // its value. This is done in each round because the Lua call further down ends the
            // handle's life.
            arguments[0].SetNil();
            arguments[0].type = QelX::AIVariable::kTypeHandle;
            arguments[0].handleValue = engine->CreateHandle(kAIHandleObject, benchChild, false);
            // The last argument selects the space; 0 is the same choice as the closing 0 in the
            // script's calls.
            arguments[4].SetNumberValue(0.0f);
            // The setter takes handle, x, y, z and space, the getter only handle and space. Its
            // array copies entries 0 and 4, so both must be filled before this line.
            const QelX::AIVariable getArguments[2] = {arguments[0], arguments[4]};
            auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i)
            {
                // x runs from 0 to 1023 and starts again (i = 1025 gives 1), so each pair writes a
                // new value that an f32 holds exactly.
                arguments[1].SetNumberValue(f32(i & 1023));
                arguments[2].SetNumberValue(2.0f);
                arguments[3].SetNumberValue(3.0f);
                set(5, arguments, results);
                get(2, getArguments, results);
                benchmark::DoNotOptimize(results);
            }
            const double native = Nanoseconds(start, calls);
            // Best gives seconds for the whole chunk, hence the factor 1e9 / calls. The Lua loop
            // and the lookups of object and its functions are part of the figure.
            const double lua = bench.Best("local h = child ( ) for i = 1, " + std::to_string(calls) +
                                              " do object.setTranslation ( h, i, 2, 3, 0 ) "
                                              "local x, y, z = object.getTranslation ( h, 0 ) end",
                                          1) *
                               1e9 / calls;
            start = std::chrono::steady_clock::now();
            Transform &transform = benchChild->transform;
            for (long i = 0; i < calls; ++i)
            {
                // The same change and read without handle, argument variables or table, so the
                // difference from the native figure is the cost of the interface.
                transform.SetTranslation({f32(i & 1023), 2.0f, 3.0f}, Transform::kGlobalSpace);
                Vector3 v = transform.GetTranslation(Transform::kGlobalSpace);
                benchmark::DoNotOptimize(v);
            }
            const double direct = Nanoseconds(start, calls);
            // The same with the bounds marking that every change makes (SetObjectTransformDirty).
            start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i)
            {
                transform.SetTranslation({f32(i & 1023), 2.0f, 3.0f}, Transform::kGlobalSpace);
                SetObjectTransformDirty(benchChild, true, true);
                Vector3 v = transform.GetTranslation(Transform::kGlobalSpace);
                benchmark::DoNotOptimize(v);
            }
            const double marked = Nanoseconds(start, calls);
            best[0] = native < best[0] ? native : best[0];
            best[1] = lua < best[1] ? lua : best[1];
            best[2] = direct < best[2] ? direct : best[2];
            best[3] = marked < best[3] ? marked : best[3];
        }
        // Only the native figure goes into the benchmark's report, in seconds; the other three
        // appear just in the printed line.
        state.SetIterationTime(best[0] * 1e-9);
        std::printf(
            "object.setTranslation and getTranslation in global space under a parent, through the "
            "plug-in's table: %.1f ns per pair; the script twins from Lua: %.1f ns, ratio %.2f (goal: "
            "at most 0.5); the Transform operations directly: %.1f ns, ratio %.2f (goal: at most 1.5); "
            "they and the bounds marking: %.1f ns, ratio %.2f\n",
            best[0], best[1], best[1] > 0 ? best[0] / best[1] : 0.0, best[2],
            best[2] > 0 ? best[0] / best[2] : 0.0, best[3], best[3] > 0 ? best[0] / best[3] : 0.0);
    }
    // Also runs after a failed setup. Clear comes first, while this reference still holds the
    // scene, and both come before the game is stopped.
    if (scene)
    {
        scene->Clear();
        scene->Release();
    }
    benchChild = nullptr;
    bench.Stop();
}
} // namespace

BENCHMARK(BM_SetAndGetTranslation)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
