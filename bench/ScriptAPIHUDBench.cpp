// The script package "hud" from Lua loops that the engine runs in an AI handler:
// hud.getComponentCount ( hUser ) beside a bare C function that reads one light userdata
// and pushes one number, in the same loop and Lua state (ns per call and the ratio; goal at
// most 1.5); walking 10,000 and 1,000 components with hud.getComponentAt in one call (µs,
// and the cost per index: flat within 25%); and destroying 1,000 components in one call
// while 10,000 and 1,000 handles are live (the cost may grow at most linearly with the
// live handles).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "ScriptBenchSupport.h"

namespace
{
// Reads one light userdata and pushes one number.
int Bare(lua_State *L)
{
    lua_pushnumber(L, lua_touserdata(L, 1) ? 1.0f : 0.0f);
    return 1;
}

// The components that destroyAll ( ) destroys.
std::vector<HUDElement *> &Doomed()
{
    static std::vector<HUDElement *> doomed;
    return doomed;
}

// Seconds the last destroyAll ( ) took, measured around the destruction alone.
double &DestroySeconds()
{
    static double seconds = 0.0;
    return seconds;
}

int DestroyAll(lua_State *)
{
    const auto start = std::chrono::steady_clock::now();
    for (HUDElement *component : Doomed())
        component->GetTree()->DestroyComponent(component);
    DestroySeconds() = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Doomed().clear();
    return 0;
}

bool Start(ScriptBench &bench)
{
    if (!bench.Start({AIScriptAPI::GetHUDPackage()}))
        return false;
    lua_register(bench.GetLuaState(), "bare", Bare);
    lua_register(bench.GetLuaState(), "destroyAll", DestroyAll);
    return true;
}

// Makes the user's tree hold `count` labels.
void Fill(ScriptBench &bench, u32 count)
{
    HUDTree *tree = bench.GetUser()->GetHUDTree();
    tree->Clear();
    for (u32 i = 0; i < count; ++i)
        tree->CreateComponent(kHUDComponentLabel, nullptr);
}

void BM_GetComponentCount(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    Fill(bench, 10);
    const long calls = 1000000;
    auto loop = [calls](const char *function)
    {
        return "local u = this.getUser ( ) for i = 1, " + std::to_string(calls) +
               " do local n = " + function + " ( u ) end";
    };
    for (auto _ : state)
    {
        const double count = bench.Best(loop("hud.getComponentCount")) * 1e9 / double(calls);
        const double bare = bench.Best(loop("bare")) * 1e9 / double(calls);
        state.SetIterationTime(count * double(calls) * 1e-9);
        std::printf(
            "hud.getComponentCount: %.1f ns per call, bare C function %.1f ns, ratio %.2f (goal: at most "
            "1.5)\n",
            count, bare, bare > 0 ? count / bare : 0.0);
    }
    bench.Stop();
}

void BM_WalkComponents(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    for (auto _ : state)
    {
        double perIndex[2] = {0, 0}, total[2] = {0, 0};
        int which = 0;
        for (u32 count : {1000u, 10000u})
        {
            Fill(bench, count);
            const std::string walk =
                "local u = this.getUser ( )\n"
                "for i = 0, hud.getComponentCount ( u ) - 1 do local c = hud.getComponentAt ( "
                "u, i ) end";
            total[which] = bench.Best(walk);
            perIndex[which] = total[which] * 1e9 / double(count);
            ++which;
        }
        state.SetIterationTime(total[1]);
        std::printf(
            "Walking components with hud.getComponentAt in one call: %.0f µs for 1,000 (%.1f ns an index), "
            "%.0f µs for 10,000 (%.1f ns an index), ratio %.2f (goal: within 25%%)\n",
            total[0] * 1e6, perIndex[0], total[1] * 1e6, perIndex[1],
            perIndex[0] > 0 ? perIndex[1] / perIndex[0] : 0.0);
    }
    bench.Stop();
}

void BM_DestroyBesideLiveHandles(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    const u32 destroyed = 1000;
    HUDTree *tree = bench.GetUser()->GetHUDTree();
    for (auto _ : state)
    {
        double cost[2] = {0, 0};
        int which = 0;
        for (long live : {1000L, 10000L})
        {
            // The live handles name a component that stays; the doomed ones have none.
            const std::string handles = "local u = this.getUser ( ) for i = 1, " + std::to_string(live) +
                                        " do local c = hud.getComponentAt ( u, 0 ) end\n";
            double best = 1e30;
            for (int run = 0; run < 5; ++run)
            {
                Fill(bench, 1);
                for (u32 i = 0; i < destroyed; ++i)
                    Doomed().push_back(tree->CreateComponent(kHUDComponentLabel, nullptr));
                if (bench.Run(handles + "destroyAll ( )") >= 0 && DestroySeconds() < best)
                    best = DestroySeconds();
            }
            cost[which++] = best;
        }
        state.SetIterationTime(cost[1]);
        std::printf(
            "Destroying 1,000 components in one call: %.0f µs beside 1,000 live handles, %.0f µs beside "
            "10,000, ratio %.2f (goal: at most linear in the live handles)\n",
            cost[0] * 1e6, cost[1] * 1e6, cost[0] > 0 ? cost[1] / cost[0] : 0.0);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_GetComponentCount)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_WalkComponents)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestroyBesideLiveHandles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
