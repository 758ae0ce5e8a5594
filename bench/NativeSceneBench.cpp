// The scene package's native callbacks through the plug-in's engine API table beside their
// script twins called from a Lua loop in the same game: scene.getTaggedObject on a scene of
// 1,000 tagged objects, and scene.setFogColor followed by scene.getFogColor. Nanoseconds per
// call (per pair for the colour) and the ratio native / script (goal: at most 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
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
#include "ScriptBenchSupport.h"

namespace
{
constexpr int kTags = 1000;
// Handles a native loop makes before it lets them go, as the end of an AI call does.
constexpr long kHandlesPerCall = 1000;

Scene *benchScene = nullptr;

int PushBenchScene(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleScene, benchScene);
    return 1;
}

NativeAPICallback SceneCallback(NativeAPIIdentifier identifier)
{
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    AIEngine::RegisterNativeAPIFunctions(table);
    return table->GetSlot(PluginEngineAPITable::FindSlot(identifier));
}

double Nanoseconds(std::chrono::steady_clock::time_point start, long calls)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
}

// The best of five runs of `calls` native calls, in nanoseconds per call. Every
// kHandlesPerCall calls the engine's handles are cleared and the scene handle made again.
template <typename Body>
double BestNative(AIEngine *engine, QelX::AIVariable &sceneArgument, long calls, Body body)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i)
        {
            if (i % kHandlesPerCall == 0)
            {
                engine->ClearHandles();
                sceneArgument.SetNil();
                sceneArgument.type = QelX::AIVariable::kTypeHandle;
                sceneArgument.handleValue = engine->CreateHandle(kAIHandleScene, benchScene, false);
            }
            body(i);
        }
        const double ns = Nanoseconds(start, calls);
        best = ns < best ? ns : best;
    }
    engine->ClearHandles();
    return best;
}

void BM_SceneCallbacksBesideTheirScriptTwins(benchmark::State &state)
{
    ScriptBench bench;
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
        benchScene->SetObjectTag(String(names.back().c_str()), object->GetID());
    }
    // Ten names spread over the table, as the script loop asks for them.
    std::vector<std::string> asked;
    std::string list;
    for (int k = 0; k < 10; ++k)
    {
        asked.push_back(names[size_t(k * 997 % kTags)]);
        list += "'" + asked.back() + "', ";
    }
    constexpr long kCalls = 200000;
    QelX::AIVariable arguments[4];
    QelX::AIVariable results[3];
    for (auto _ : state)
    {
        const double nativeTag = BestNative(engine, arguments[0], kCalls,
                                            [&](long i)
                                            {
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
                                                arguments[1].SetNumberValue(f32(i) / f32(kCalls));
                                                arguments[2].SetNumberValue(0.5f);
                                                arguments[3].SetNumberValue(0.25f);
                                                setFog(4, arguments, results);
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
        state.SetIterationTime(nativeTag * 1e-9);
    }
    benchScene->Clear();
    benchScene->Release();
    benchScene = nullptr;
    bench.Stop();
}
} // namespace

BENCHMARK(BM_SceneCallbacksBesideTheirScriptTwins)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kNanosecond);
