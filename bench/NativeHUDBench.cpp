// The hud package's native callbacks through a plug-in's engine API table beside their script
// twins called from Lua in the same game: hud.setComponentPosition followed by
// hud.getComponentPosition on each of 1,000 components, and hud.setLabelTextHeight on a
// label (nanoseconds per call through the table and from Lua, and their ratio; goal: at most
// 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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
constexpr int kComponents = 1000;
// With 1,000 components, 20 rounds give 20,000 position pairs, which is 40,000 calls, and the
// label loop also makes 20,000 calls.
constexpr int kRounds = 20;

// The steady clock does not jump when the system time is changed, so a difference can't come out
// negative.
double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

NativeAPICallback Slot(const PluginEngineAPITable &table, NativeAPIIdentifier identifier)
{
    return table.GetSlot(PluginEngineAPITable::FindSlot(identifier));
}

// The script time is a difference of two measurements and could come out at zero or below, in
// which case the ratio is printed as 0.
void Report(const char *what, double native, double script)
{
    std::printf("%s: %.1f ns per call through the plug-in's table; the script twin from Lua: %.1f ns; "
                "ratio %.2f (goal: at most 0.5)\n",
                what, native, script, script > 0 ? native / script : 0.0);
}

// The scripts are timed first and then the native loops, on the same components and with the same
// values, so the two figures differ by the way the calls are made.
void BM_NativeHUDBesideItsScriptTwins(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetHUDPackage()}))
    {
        state.SkipWithError("the game could not start");
        return;
    }
    AIEngine *engine = AIScriptAPI::GetEngine();
    HUDTree *tree = bench.GetUser()->GetHUDTree();
    PluginEngineAPITable table;
    AIEngine::RegisterNativeAPIFunctions(&table);
    const NativeAPICallback setPosition = Slot(table, kNativeAPI_hud_setComponentPosition);
    const NativeAPICallback getPosition = Slot(table, kNativeAPI_hud_getComponentPosition);
    const NativeAPICallback setHeight = Slot(table, kNativeAPI_hud_setLabelTextHeight);
    // The callbacks are called without further checks in the timed loops, so a missing one must
    // end the benchmark here, after the game is stopped.
    if (!engine || !tree || !setPosition || !getPosition || !setHeight)
    {
        state.SkipWithError("the hud callbacks are not in the table");
        bench.Stop();
        return;
    }
    std::vector<HUDElement *> components;
    // Only the first component gets a tag. Lua looks it up as 'Label' and the native loop reaches
    // it as handles[0], so both change the same label.
    for (int i = 0; i < kComponents; ++i)
        components.push_back(tree->CreateComponent(kHUDComponentLabel, i == 0 ? "Label" : nullptr));

    // Lua: the handles are gathered first, then the same calls; the gathering alone is
    // measured and taken off.
    const std::string gather =
        "local u = this.getUser ( ) local hs = { }\n"
        "for i = 0, hud.getComponentCount ( u ) - 1 do hs[i + 1] = hud.getComponentAt ( u, i ) "
        "end\n";
    // The gathering stores component 0 in hs[1], so i runs from 1 to 1,000. Component 0 gets x = 1
    // and y = r, which the native loop matches with i + 1.
    const std::string positions = gather + "for r = 1, " + std::to_string(kRounds) + " do for i = 1, " +
                                  std::to_string(kComponents) +
                                  " do local h = hs[i] hud.setComponentPosition ( h, i, r ) "
                                  "local x, y = hud.getComponentPosition ( h ) end end\n";
    // Two heights in turn, so that every call stores a new value.
    const std::string heights = gather + "local l = hud.getComponent ( u, 'Label' )\nfor i = 1, " +
                                std::to_string(kRounds * kComponents / 2) +
                                " do hud.setLabelTextHeight ( l, 40 ) hud.setLabelTextHeight ( l, 60 ) end\n";
    // For the positions this counts set and get pairs, so the time is divided by twice the value;
    // for the heights it is the number of calls itself.
    const double callPairs = double(kRounds) * kComponents;

    for (auto _ : state)
    {
        // If the gathering took 1 ms and the position script 9 ms, the remaining 8 ms over 40,000
        // calls would be 200 ns per call. Both scripts begin with the same gathering, so one base
        // serves both.
        const double base = bench.Best(gather);
        const double scriptPositions = (bench.Best(positions) - base) * 1e9 / (2 * callPairs);
        const double scriptHeights = (bench.Best(heights) - base) * 1e9 / callPairs;

        // Native: handles made as the engine hands them to a plug-in, then the same calls.
        std::vector<QelX::AIVariable> handles(kComponents);
        // The handles are made after the last script run of the iteration, so nothing a script
        // does to the handle table comes between their making and their use.
        for (int i = 0; i < kComponents; ++i)
        {
            handles[i].type = QelX::AIVariable::kTypeHandle;
            handles[i].handleValue = engine->CreateHandle(kAIHandleHUDComponent, components[i], false);
        }
        double nativePositions = 1e30, nativeHeights = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            // The arrays are reused for all calls of a run; the two results hold the x and y that
            // the getter returns.
            QelX::AIVariable arguments[3], results[2];
            auto start = std::chrono::steady_clock::now();
            for (int r = 1; r <= kRounds; ++r)
            {
                for (int i = 0; i < kComponents; ++i)
                {
                    arguments[0] = handles[i];
                    arguments[1].SetNumberValue(f32(i + 1));
                    arguments[2].SetNumberValue(f32(r));
                    setPosition(3, arguments, results);
                    // The getter shares the argument array but is told of one argument, the
                    // handle; the coordinates left from the setter lie beyond that count.
                    getPosition(1, arguments, results);
                    // This makes the compiler treat the results as used, so the work of storing
                    // them stays in the loop.
                    benchmark::DoNotOptimize(results);
                }
            }
            const double positionsNs = Seconds(start) * 1e9 / (2 * callPairs);
            start = std::chrono::steady_clock::now();
            arguments[0] = handles[0];
            // Odd calls pass 40 and even ones 60. The last call, number 20,000, leaves 60, so the
            // next run's first call, with 40, is a change as well.
            for (int i = 1; i <= kRounds * kComponents; ++i)
            {
                arguments[1].SetNumberValue(i % 2 ? 40.0f : 60.0f);
                setHeight(2, arguments, results);
                benchmark::DoNotOptimize(arguments);
            }
            const double heightsNs = Seconds(start) * 1e9 / callPairs;
            // The two minima are independent, so the best position time and the best height time
            // may come from different runs.
            nativePositions = positionsNs < nativePositions ? positionsNs : nativePositions;
            nativeHeights = heightsNs < nativeHeights ? heightsNs : nativeHeights;
        }
        // The framework's own report shows the position time only; the height result is found in
        // the printed line.
        state.SetIterationTime(nativePositions * 1e-9);
        Report("hud.setComponentPosition and hud.getComponentPosition on 1,000 components", nativePositions,
               scriptPositions);
        Report("hud.setLabelTextHeight on a label", nativeHeights, scriptHeights);
    }
    bench.Stop();
}
} // namespace

// Manual time replaces the measured length of the body, which also holds the script runs and the
// making of handles.
BENCHMARK(BM_NativeHUDBesideItsScriptTwins)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
