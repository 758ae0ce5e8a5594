// The script package "hud" from Lua loops that the engine runs in an AI handler:
// hud.getComponentCount ( hUser ) beside a bare C function that reads one light userdata
// and pushes one number, in the same loop and Lua state (ns per call and the ratio; goal at
// most 1.5); walking 10,000 and 1,000 components with hud.getComponentAt in one call (µs,
// and the cost per index: flat within 25%); and destroying 1,000 components in one call
// while 10,000 and 1,000 handles are live (the cost may grow at most linearly with the
// live handles). Then hud.setComponentPosition ( h, 25, 75 ) beside a bare C function that
// reads the three arguments and stores two floats, and hud.pushActionCommandArgument ( a, 1.5 )
// inside an open command beside a bare C function that appends the same five bytes to a
// Buffer (goal for both: at most 1.5); and one call that writes 10,000 commands of four
// arguments (ms, with the cost per command flat against 1,000 commands).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "ScriptBenchSupport.h"

namespace
{
// Reads one light userdata and pushes one number.
int Bare(lua_State *L)
{
    lua_pushnumber(L, lua_touserdata(L, 1) ? 1.0f : 0.0f);
    return 1;
}

// Reads three arguments and stores two floats, as hud.setComponentPosition does without
// resolving its handle.
Vector2 storedPosition;
int BareStore(lua_State *L)
{
    if (lua_touserdata(L, 1))
        storedPosition =
            Vector2{f32(lua_tonumber(L, 2)) * 0.02f - 1.0f, f32(lua_tonumber(L, 3)) * 0.02f - 1.0f};
    return 0;
}

// Appends the five bytes of a number argument to a Buffer, as hud.pushActionCommandArgument
// does without resolving its handle or classifying its argument.
Buffer appended;
int BareAppend(lua_State *L)
{
    if (lua_touserdata(L, 1))
    {
        u8 bytes[5] = {kHUDTagFloat};
        const f32 value = f32(lua_tonumber(L, 2));
        std::memcpy(bytes + 1, &value, 4);
        appended.Append(5, bytes);
    }
    return 0;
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
    // The bare functions are reached as package functions are, as fields of a table.
    static const luaL_reg kBare[] = {
        {"count", Bare}, {"store", BareStore}, {"append", BareAppend}, {nullptr, nullptr}};
    luaL_openlib(bench.GetLuaState(), "bare", kBare, 0);
    lua_settop(bench.GetLuaState(), 0);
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

// The best times of two loops run in turn, many times, so that both meet the same load of a
// busy machine; `before` runs ahead of every run of either.
void BestOfPair(ScriptBench &bench, const std::string &first, const std::string &second, double &firstBest,
                double &secondBest, void (*before)() = nullptr)
{
    firstBest = secondBest = 1e30;
    for (int run = 0; run < 15; ++run)
    {
        for (int which = 0; which < 2; ++which)
        {
            if (before)
                before();
            const double seconds = bench.Run(which ? second : first);
            double &best = which ? secondBest : firstBest;
            if (seconds >= 0 && seconds < best)
                best = seconds;
        }
    }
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
        double count, bare;
        BestOfPair(bench, loop("hud.getComponentCount"), loop("bare.count"), count, bare);
        count *= 1e9 / double(calls);
        bare *= 1e9 / double(calls);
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
// A Lua loop of `calls` calls of `function` ( <arguments> ), after `setup`.
std::string Loop(const std::string &setup, const char *function, const char *arguments, long calls)
{
    return setup + " for i = 1, " + std::to_string(calls) + " do " + function + " ( " + arguments + " ) end";
}

void BM_SetComponentPosition(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    Fill(bench, 1);
    const long calls = 1000000;
    const std::string setup = "local h = hud.getComponentAt ( this.getUser ( ), 0 )";
    for (auto _ : state)
    {
        double set, bare;
        BestOfPair(bench, Loop(setup, "hud.setComponentPosition", "h, 25, 75", calls),
                   Loop(setup, "bare.store", "h, 25, 75", calls), set, bare);
        set *= 1e9 / calls;
        bare *= 1e9 / calls;
        state.SetIterationTime(set * double(calls) * 1e-9);
        std::printf(
            "hud.setComponentPosition: %.1f ns per call, bare C function %.1f ns, ratio %.2f (goal: at "
            "most 1.5)\n",
            set, bare, bare > 0 ? set / bare : 0.0);
    }
    bench.Stop();
}

// The action that hud.pushActionCommandArgument writes into, and the calls of a run.
HUDAction *pushed = nullptr;
const long kPushCalls = 200000;

// Before each run: an empty stream inside an open command and an empty buffer, both with room
// for every append of the run, so that neither times its growth (which the command-writing
// bench covers).
void ResetPushTargets()
{
    pushed->commandStream.Empty(true);
    pushed->commandStream.Reserve(u32(kPushCalls) * 5 + 1);
    pushed->BeginCommand(kHUDCommandSleep);
    appended.Empty(true);
    appended.Reserve(u32(kPushCalls) * 5);
}

void BM_PushActionCommandArgument(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    pushed = bench.GetUser()->GetHUDTree()->CreateAction(nullptr);
    const std::string setup = "local a = hud.getActionAt ( this.getUser ( ), 0 )";
    for (auto _ : state)
    {
        double push, bare;
        BestOfPair(bench, Loop(setup, "hud.pushActionCommandArgument", "a, 1.5", kPushCalls),
                   Loop(setup, "bare.append", "a, 1.5", kPushCalls), push, bare, ResetPushTargets);
        state.SetIterationTime(push);
        std::printf(
            "hud.pushActionCommandArgument: %.1f ns per call, bare C function %.1f ns, ratio %.2f (goal: "
            "at most 1.5); buffer %u bytes\n",
            push * 1e9 / kPushCalls, bare * 1e9 / kPushCalls, bare > 0 ? push / bare : 0.0,
            appended.GetSize());
    }
    appended.Empty(true);
    pushed = nullptr;
    bench.Stop();
}

void BM_WriteCommands(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    Fill(bench, 1);
    HUDAction *action = bench.GetUser()->GetHUDTree()->CreateAction(nullptr);
    for (auto _ : state)
    {
        double perCommand[2] = {0, 0}, total[2] = {0, 0};
        int which = 0;
        for (long commands : {1000L, 10000L})
        {
            // SetPosition-like commands of four arguments: a handle, two numbers, a boolean.
            const std::string code =
                "local u = this.getUser ( )\n"
                "local a, h = hud.getActionAt ( u, 0 ), hud.getComponentAt ( u, 0 )\n"
                "for i = 1, " +
                std::to_string(commands) +
                " do\n"
                "  hud.beginActionCommand ( a, hud.kCommandTypeSetPosition )\n"
                "  hud.pushActionCommandArgument ( a, h ) hud.pushActionCommandArgument ( a, i )\n"
                "  hud.pushActionCommandArgument ( a, 50 ) hud.pushActionCommandArgument ( a, true )\n"
                "  hud.endActionCommand ( a )\n"
                "end";
            double best = 1e30;
            for (int run = 0; run < 5; ++run)
            {
                action->commandStream.Empty(true);
                const double seconds = bench.Run(code);
                if (seconds >= 0 && seconds < best)
                    best = seconds;
            }
            total[which] = best;
            perCommand[which] = best * 1e9 / double(commands);
            ++which;
        }
        state.SetIterationTime(total[1]);
        std::printf(
            "Writing commands of four arguments in one call: %.2f ms for 1,000 (%.0f ns a command), %.2f ms "
            "for 10,000 (%.0f ns a command), ratio %.2f; stream %u bytes\n",
            total[0] * 1e3, perCommand[0], total[1] * 1e3, perCommand[1],
            perCommand[0] > 0 ? perCommand[1] / perCommand[0] : 0.0, action->commandStream.GetSize());
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_GetComponentCount)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_WalkComponents)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestroyBesideLiveHandles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetComponentPosition)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PushActionCommandArgument)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_WriteCommands)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
