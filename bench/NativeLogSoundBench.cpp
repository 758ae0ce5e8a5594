// Two native callbacks called as a plug-in calls them, through its engine API table, beside
// their script twins called from a Lua loop in the same game: log.message of four values (a
// string, a number, a boolean and nil) and sound.isPlaying of an object's sound controller.
// The log goes to no file during the runs. Prints nanoseconds per call and the native /
// script ratio (goal: at most 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "QelTestPlugin.h"
#include "ScriptBenchSupport.h"

namespace
{
Object *benchObject = nullptr;

// benchObject ( ): a handle on the object with a sound controller.
int PushBenchObject(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, benchObject);
    return 1;
}

// The best of five runs of `calls` calls, in nanoseconds per call.
template <typename Call> double BestNative(long calls, Call call)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i)
            call(i);
        const double ns =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
        best = ns < best ? ns : best;
    }
    return best;
}

void BM_NativeBesideScript(benchmark::State &state)
{
    ScriptBench bench;
    bool ready = bench.Start(
        {AIScriptAPI::GetAIPackage(), AIScriptAPI::GetLogPackage(), AIScriptAPI::GetSoundPackage()});
    AIEngine *engine = ready ? AIScriptAPI::GetEngine() : nullptr;
    ready = engine && engine->AddNativePlugin(QelTestPluginGetInstance());
    Game *game = GameContext::Get().GetCurrentGame();
    ObjectModel *model = ready ? WorldContext::Get().objectModelFactory->NewModel(0) : nullptr;
    benchObject = model && game ? game->CreateRuntimeObject(model, 0x80000000u) : nullptr;
    ready = ready && benchObject && benchObject->CreateSoundController();
    if (!ready)
    {
        state.SkipWithError("the game, its object or the plug-in could not be made");
        return;
    }
    lua_register(bench.GetLuaState(), "benchObject", PushBenchObject);
    Log::SetFile(nullptr);
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    const NativeAPICallback logMessage =
        table->GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_log_message));
    const NativeAPICallback isPlaying =
        table->GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_sound_isPlaying));
    if (!logMessage || !isPlaying)
    {
        state.SkipWithError("the callbacks are not in the plug-in's table");
        return;
    }
    QelX::AIVariable logArguments[4], soundArguments[2], result;
    logArguments[0].SetStringValue("a");
    logArguments[2].SetBooleanValue(true);
    logArguments[3].SetNil();
    soundArguments[0].SetNil();
    soundArguments[0].type = QelX::AIVariable::kTypeHandle;
    soundArguments[1].SetNumberValue(0.0f);
    const long calls = 100000;
    const std::string loop = "local h = benchObject ( ) for i = 1, " + std::to_string(calls) + " do ";
    for (auto _ : state)
    {
        const double nativeLog = BestNative(calls,
                                            [&](long i)
                                            {
                                                logArguments[1].SetNumberValue(f32(i));
                                                logMessage(4, logArguments, &result);
                                            });
        const double scriptLog = bench.Best(loop + "log.message ( 'a', i, true, nil ) end") * 1e9 / calls;
        // Handles live until the outermost AI call returns, so the Lua runs above emptied the
        // table: a new one for the native loop.
        soundArguments[0].handleValue = engine->CreateHandle(kAIHandleObject, benchObject, false);
        const double nativeSound = BestNative(calls,
                                              [&](long)
                                              {
                                                  isPlaying(2, soundArguments, &result);
                                                  benchmark::DoNotOptimize(result);
                                              });
        const double scriptSound = bench.Best(loop + "local b = sound.isPlaying ( h, 0 ) end") * 1e9 / calls;
        std::printf(
            "log.message of four values through the plug-in's table: %.1f ns per call; from Lua: %.1f ns; "
            "ratio %.2f (goal: at most 0.5)\n",
            nativeLog, scriptLog, scriptLog > 0 ? nativeLog / scriptLog : 0.0);
        std::printf(
            "sound.isPlaying through the plug-in's table: %.1f ns per call; from Lua: %.1f ns; ratio %.2f "
            "(goal: at most 0.5)\n",
            nativeSound, scriptSound, scriptSound > 0 ? nativeSound / scriptSound : 0.0);
        state.SetIterationTime((nativeLog + nativeSound) * 1e-9);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_NativeBesideScript)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
