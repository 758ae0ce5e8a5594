// The script package "hud": hud.getComponent by tag and hud.setComponentOpacity on the handle
// it gives, from a Lua loop that the engine runs in an AI handler, with 10 and with 10,000
// tagged components in the user's tree (ns per pair of calls; the cost must stay flat, within
// 25%), beside the tree's own tag lookup (HUDTree::GetComponent) timed in the same run, as
// the ratio of the script pair to the engine lookup.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "ScriptBenchSupport.h"

namespace
{
// The tree holds `count` labels tagged "c0" to "c<count - 1>".
bool FillTree(HUDTree *tree, u32 count)
{
    tree->Clear();
    for (u32 i = 0; i < count; ++i)
    {
        if (!tree->CreateComponent(kHUDComponentLabel, ("c" + std::to_string(i)).c_str()))
            return false;
    }
    return true;
}

// Seconds per HUDTree::GetComponent of the tag, the best of five runs.
double EngineLookup(const HUDTree *tree, const char *tag, long calls)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        const HUDElement *found = nullptr;
        for (long i = 0; i < calls; ++i)
        {
            found = tree->GetComponent(tag);
            benchmark::DoNotOptimize(found);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = seconds < best ? seconds : best;
    }
    return best / double(calls);
}

void BM_GetComponentAndSetOpacity(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetHUDPackage()}))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    HUDTree *tree = bench.GetUser()->GetHUDTree();
    const long calls = 100000;
    // Both functions are taken into locals first, so the loop times the calls alone.
    const std::string loop =
        "local u, get, set = this.getUser ( ), hud.getComponent, hud.setComponentOpacity "
        "for i = 1, " +
        std::to_string(calls) + " do set ( get ( u, 'c7' ), 128 ) end";
    for (auto _ : state)
    {
        const u32 sizes[2] = {10, 10000};
        double script[2] = {0, 0};
        double engine[2] = {0, 0};
        for (int which = 0; which < 2; ++which)
        {
            if (!FillTree(tree, sizes[which]))
            {
                state.SkipWithError("the components could not be made");
                bench.Stop();
                return;
            }
            script[which] = bench.Best(loop) * 1e9 / double(calls);
            engine[which] = EngineLookup(tree, "c7", calls * 10) * 1e9;
            if (tree->GetComponent("c7")->opacity != 128)
            {
                state.SkipWithError("the opacity was not set");
                bench.Stop();
                return;
            }
        }
        state.SetIterationTime(script[1] * double(calls) * 1e-9);
        for (int which = 0; which < 2; ++which)
            std::printf("%u tagged components: hud.getComponent + hud.setComponentOpacity %.1f ns per pair, "
                        "HUDTree::GetComponent %.1f ns, ratio %.1f\n",
                        sizes[which], script[which], engine[which],
                        engine[which] > 0 ? script[which] / engine[which] : 0.0);
        std::printf("script cost at 10,000 over 10: %.2f (goal: within 0.75 to 1.25)\n",
                    script[0] > 0 ? script[1] / script[0] : 0.0);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_GetComponentAndSetOpacity)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
