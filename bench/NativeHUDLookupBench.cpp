// hud.getComponent by tag through a plug-in's engine API table, in a user's HUD of 1,000
// tagged components, beside its script twin called from Lua in the same game (nanoseconds per
// call through the table and from Lua, and their ratio; goal: at most 0.5). Each run makes
// 1,000 calls, as an AI call of a busy script might: every call makes a handle, and a run of
// 100,000 would time the handle table's growth rather than the lookups. The engine work both
// share, the tree's tag lookup and the making of a handle, is timed alone beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "ScriptBenchSupport.h"

namespace
{
constexpr u32 kComponents = 1000;
constexpr long kCalls = 1000;
constexpr int kRuns = 200;

// Nanoseconds per call of `call` (kCalls calls after `prepare`), the best of kRuns runs.
template <typename Prepare, typename Call> double BestNs(Prepare prepare, Call call)
{
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run)
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < kCalls; ++i)
            call();
        const double ns = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                          1e9 / double(kCalls);
        best = ns < best ? ns : best;
    }
    return best;
}

void BM_NativeGetComponentBesideItsScriptTwin(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetHUDPackage()}))
    {
        state.SkipWithError("the game could not start");
        return;
    }
    AIEngine *engine = AIScriptAPI::GetEngine();
    GamePlayer *user = bench.GetUser();
    HUDTree *tree = user->GetHUDTree();
    PluginEngineAPITable table;
    AIEngine::RegisterNativeAPIFunctions(&table);
    const NativeAPICallback getComponent =
        table.GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_hud_getComponent));
    if (!engine || !tree || !getComponent)
    {
        state.SkipWithError("hud.getComponent is not in the table");
        bench.Stop();
        return;
    }
    for (u32 i = 0; i < kComponents; ++i)
    {
        if (!tree->CreateComponent(kHUDComponentLabel, ("c" + std::to_string(i)).c_str()))
        {
            state.SkipWithError("the components could not be made");
            bench.Stop();
            return;
        }
    }
    // The function is taken into a local first; the run of that alone is taken off.
    const std::string prologue = "local u, get = this.getUser ( ), hud.getComponent\n";
    const std::string loop =
        prologue + "for i = 1, " + std::to_string(kCalls) + " do local h = get ( u, 'c500' ) end\n";

    for (auto _ : state)
    {
        const double script = (bench.Best(loop, kRuns) - bench.Best(prologue, kRuns)) * 1e9 / double(kCalls);
        // Each call makes a handle, as each script call does; the table starts empty for every
        // run, as it does for every AI call.
        QelX::AIVariable arguments[2], results[1];
        const auto clear = [&]()
        {
            engine->ClearHandles();
            arguments[0].SetNil();
            arguments[0].type = QelX::AIVariable::kTypeHandle;
            arguments[0].handleValue = engine->CreateHandle(kAIHandleUser, user, false);
            arguments[1].SetStringValue("c500");
        };
        const double native = BestNs(clear,
                                     [&]()
                                     {
                                         getComponent(2, arguments, results);
                                         benchmark::DoNotOptimize(results);
                                     });
        const double lookup = BestNs([]() {},
                                     [&]()
                                     {
                                         const HUDElement *found = tree->GetComponent("c500");
                                         benchmark::DoNotOptimize(found);
                                     });
        const double make = BestNs([&]() { engine->ClearHandles(); },
                                   [&]()
                                   {
                                       const u32 handle =
                                           engine->CreateHandle(kAIHandleHUDComponent, tree, false);
                                       benchmark::DoNotOptimize(handle);
                                   });
        engine->ClearHandles();
        state.SetIterationTime(native * 1e-9);
        std::printf("hud.getComponent by tag among %u tagged components: %.1f ns per call through the "
                    "plug-in's table; the script twin from Lua: %.1f ns; ratio %.2f (goal: at most 0.5); of "
                    "which both spend on the tree's tag lookup %.1f ns and on making the handle %.1f ns\n",
                    kComponents, native, script, script > 0 ? native / script : 0.0, lookup, make);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_NativeGetComponentBesideItsScriptTwin)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kNanosecond);
