// The script package "hashtable" from a Lua loop that the engine runs in an AI handler:
// hashtable.get of a number from maps of 10,000 and 100,000 keys beside a bare C function
// taking the same two arguments in the same loop and Lua state (ns per call and the ratio;
// goal at most 3); the handles of one AI call made by hashtable.get of a table value and
// emptied when the call ends, per handle for 10,000 and 100,000 handles (goal: flat within
// 20%); and hashtable.remove of stored tables that no handle names while 100 and 100,000
// other handles are live, per removal (goal: flat within 20%).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "ScriptBenchSupport.h"

namespace
{
// Pushes one number for its two arguments, looking nothing up.
int Bare(lua_State *L)
{
    lua_pushnumber(L, lua_tonumber(L, 2));
    return 1;
}

// The game with the hashtable package and the bare function "bare".
bool Start(ScriptBench &bench)
{
    if (!bench.Start({AIScriptAPI::GetHashTablePackage()}))
        return false;
    lua_register(bench.GetLuaState(), "bare", Bare);
    return true;
}

// A loop over 1,000 keys spread over the map, repeated: `function` ( h, key ) each time.
std::string LookupLoop(const char *function, long keys, long rounds)
{
    return "local h = this.map ( ) local keys = { }\n"
           "for j = 1, 1000 do keys[j] = 'k' .. ( j * " +
           std::to_string(keys / 1000) +
           " ) end\n"
           "for r = 1, " +
           std::to_string(rounds) + " do for j = 1, 1000 do local v = " + function +
           " ( h, keys[j] ) end end";
}

void BM_HashTableGet(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    const long rounds = 2000;
    const double calls = 1000.0 * rounds;
    for (auto _ : state)
    {
        for (long keys : {10000L, 100000L})
        {
            if (!bench.Fill(keys))
            {
                state.SkipWithError("the map could not be filled");
                break;
            }
            const double get = bench.Run(LookupLoop("hashtable.get", keys, rounds)) * 1e9 / calls;
            const double bare = bench.Run(LookupLoop("bare", keys, rounds)) * 1e9 / calls;
            state.SetIterationTime(get * calls * 1e-9);
            std::printf(
                "hashtable.get of a number, %ld keys: %.1f ns per call, bare C function %.1f ns, ratio "
                "%.2f (goal: at most 3)\n",
                keys, get, bare, bare > 0 ? get / bare : 0.0);
        }
    }
    bench.Stop();
}

void BM_HandlesOfOneCall(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench) ||
        bench.Run(
            "hashtable.add ( this.map ( ), 't', this.items ( ) ) hashtable.add ( this.map ( ), 'n', 1 )") < 0)
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    for (auto _ : state)
    {
        double perHandle[2] = {0, 0};
        int which = 0;
        for (long handles : {10000L, 100000L})
        {
            const std::string loop = "local h = this.map ( ) for i = 1, " + std::to_string(handles) +
                                     " do local t = hashtable.get ( h, 't' ) end";
            // The best of five runs, each one call with its end-of-call reset.
            perHandle[which++] = bench.Best(loop) * 1e9 / double(handles);
        }
        state.SetIterationTime(perHandle[1] * 1e-9);
        std::printf(
            "One AI call making handles (hashtable.get of a table value), with its reset: %.1f ns per "
            "handle for 10,000, %.1f ns for 100,000, ratio %.2f (goal: within 20%%)\n",
            perHandle[0], perHandle[1], perHandle[0] > 0 ? perHandle[1] / perHandle[0] : 0.0);
    }
    bench.Stop();
}

void BM_RemovalsBesideLiveHandles(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench) || bench.Run("hashtable.add ( this.map ( ), 'n', 1 )") < 0)
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    const long removals = 10000;
    // Stored tables under t1 ... tN, appended in order; removed from the last one down, so
    // no removal moves the others.
    const std::string fill = "local h = this.map ( ) for i = 1, " + std::to_string(removals) +
                             " do hashtable.add ( h, 't' .. i, this.items ( ) ) end";
    for (auto _ : state)
    {
        double perRemoval[2] = {0, 0};
        int which = 0;
        for (long live : {100L, 100000L})
        {
            const std::string handles = "local h = this.map ( ) for i = 1, " + std::to_string(live) +
                                        " do local n = this.items ( ) end\n";
            const std::string remove =
                "for i = " + std::to_string(removals) + ", 1, -1 do hashtable.remove ( h, 't' .. i ) end";
            const std::string keys =
                "for i = " + std::to_string(removals) + ", 1, -1 do local k = 't' .. i end";
            double best = 1e30;
            for (int run = 0; run < 5; ++run)
            {
                if (bench.Run(fill) < 0)
                    break;
                const double withRemovals = bench.Run(handles + remove);
                if (bench.Run(fill) < 0)
                    break;
                const double without = bench.Run(handles + keys);
                if (withRemovals >= 0 && without >= 0 && withRemovals - without < best)
                    best = withRemovals - without;
            }
            perRemoval[which++] = best * 1e9 / double(removals);
        }
        state.SetIterationTime(perRemoval[1] * 1e-9);
        std::printf("hashtable.remove of a stored table no handle names: %.1f ns per removal beside 100 live "
                    "handles, %.1f ns beside 100,000, ratio %.2f (goal: within 20%%)\n",
                    perRemoval[0], perRemoval[1], perRemoval[0] > 0 ? perRemoval[1] / perRemoval[0] : 0.0);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_HashTableGet)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HandlesOfOneCall)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RemovalsBesideLiveHandles)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
