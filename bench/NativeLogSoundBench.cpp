// Two native callbacks through the engine API table beside their script twins called from
// Lua in the same game: log.message of four values (a string, a number, a boolean and
// nil) and sound.isPlaying of an object's sound controller, each called in a Lua loop
// through the plug-in's table (qeltest.call) and straight from Lua. The log goes nowhere
// during the runs. Prints nanoseconds per call and the native / script ratio (goal: at most
// 0.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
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
    const long calls = 100000;
    const std::string loop = "local h = benchObject ( ) for i = 1, " + std::to_string(calls) + " do ";
    struct Pair
    {
        const char *what;
        std::string native, script;
    };
    const std::string logSlot = std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_log_message));
    const std::string soundSlot = std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_sound_isPlaying));
    const Pair pairs[] = {
        {"log.message of four values", "qeltest.call ( " + logSlot + ", 'a', i, true, nil )",
         "log.message ( 'a', i, true, nil )"},
        {"sound.isPlaying", "qeltest.call ( " + soundSlot + ", h, 0 )", "sound.isPlaying ( h, 0 )"},
    };
    for (auto _ : state)
    {
        double total = 0;
        for (const Pair &p : pairs)
        {
            const double native = bench.Best(loop + p.native + " end") * 1e9 / calls;
            const double script = bench.Best(loop + p.script + " end") * 1e9 / calls;
            total += native;
            std::printf("%s through the plug-in's table: %.1f ns per call; the script function: %.1f ns; "
                        "ratio %.2f (goal: at most 0.5)\n",
                        p.what, native, script, script > 0 ? native / script : 0.0);
        }
        state.SetIterationTime(total * 1e-9);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_NativeBesideScript)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
