// string.findFirstMatching called as a plug-in calls it, through an engine API table, with
// "%d+" over a text of 10,000 characters whose only digits end it; beside Debian's Lua 5.1
// running string.find on the same text and pattern, in the small program RunLua51 (its
// library exports the same C names as the engine's VM, so it runs apart). Prints
// nanoseconds per search and the native / Lua 5.1 ratio (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "Lua51RunSupport.h"

namespace
{
void BM_FindFirstMatchingBesideLua51(benchmark::State &state)
{
    PluginEngineAPITable table;
    if (!AIEngine::RegisterNativeAPIFunctions(&table))
    {
        state.SkipWithError("the callbacks could not be registered");
        return;
    }
    const NativeAPICallback find =
        table.GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_string_findFirstMatching));
    if (!find)
    {
        state.SkipWithError("string.findFirstMatching is not in the table");
        return;
    }
    const std::string text = std::string(9990, 'x') + "0123456789";
    QelX::AIVariable arguments[3], results[2];
    arguments[0].SetStringValue(text.c_str());
    arguments[1].SetStringValue("%d+");
    arguments[2].SetNumberValue(0.0f);
    const long calls = 2000;
    const std::string peer = "local s = string.rep ( 'x', 9990 ) .. '0123456789'\n"
                             "local find = string.find\n"
                             "for i = 1, " +
                             std::to_string(calls) + " do local a, b = find ( s, '%d+', 1 ) end\n";
    for (auto _ : state)
    {
        double native = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i)
            {
                find(3, arguments, results);
                benchmark::DoNotOptimize(results);
            }
            const double ns =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
            native = ns < native ? ns : native;
        }
        double lua = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            const double seconds = RunOnLua51(peer, "/tmp/qel_native_string_bench.lua");
            if (seconds >= 0 && seconds * 1e9 / calls < lua)
                lua = seconds * 1e9 / calls;
        }
        if (results[0].numberValue != 9990.0f || results[1].numberValue != 10.0f)
        {
            state.SkipWithError("the search found the wrong digits");
            return;
        }
        std::printf("string.findFirstMatching ( 10,000 characters, '%%d+' ) through the table: %.0f ns; "
                    "Lua 5.1 string.find: %.0f ns; ratio %.2f (goal: at most 1.5)\n",
                    native, lua, lua < 1e29 ? native / lua : 0.0);
        state.SetIterationTime(native * 1e-9);
    }
}
} // namespace

BENCHMARK(BM_FindFirstMatchingBesideLua51)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
