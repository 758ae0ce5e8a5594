// The script packages "math", "string" and "table" from Lua loops that the engine runs in an
// AI handler, beside the same loops run on Debian's liblua5.1 by a program of its own
// (RunLua51): math.sin and math.vectorNormalize beside Lua 5.1's math.sin and the same
// arithmetic written in Lua; string.format ( '%5.2f|%d', x, i ) and string.findFirstMatching
// ( s, '%d+', 0 ) beside string.format and string.find; table.add and table.getAt over
// 100,000 items beside appending to and indexing a Lua 5.1 table. Prints ns per operation and
// the ratios (goal: at most 2 for math and string, 3 for table).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "Lua51RunSupport.h"
#include "ScriptBenchSupport.h"

namespace
{
// Seconds Lua 5.1 takes to run the text; negative when it cannot run.
double RunLua51(const std::string &code)
{
    return RunOnLua51(code, "/tmp/qel_script_packages_bench.lua");
}

struct Pair
{
    const char *label;
    // Operations the loops make.
    double operations;
    // The loop the engine runs, and the loop Lua 5.1 runs.
    std::string engine, peer;
    double goal;
};

std::string Loop(long count, const std::string &setup, const std::string &body)
{
    return setup + "\nfor i = 1, " + std::to_string(count) + " do " + body + " end";
}

void BM_StandardPackages(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start(
            {AIScriptAPI::GetMathPackage(), AIScriptAPI::GetStringPackage(), AIScriptAPI::GetTablePackage()}))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    const long calls = 1000000;
    const long items = 100000, rounds = 20;
    const std::string text = "local s = 'item name 12345 and more text'";
    const Pair pairs[] = {
        {"math.sin", double(calls), Loop(calls, "", "local v = math.sin ( i )"),
         Loop(calls, "", "local v = math.sin ( i )"), 2},
        {"math.vectorNormalize", double(calls),
         Loop(calls, "", "local x, y, z = math.vectorNormalize ( i, 2, 3 )"),
         Loop(calls, "",
              "local a, b, c = i, 2, 3 local q = b * b + a * a + c * c local k = 0 if q > 1e-10 then k = 1 / "
              "math.sqrt ( q ) end local x, y, z = a * k, b * k, c * k"),
         2},
        {"string.format", double(calls),
         Loop(calls, "", "local v = string.format ( '%5.2f|%d', i * 0.5, i )"),
         Loop(calls, "", "local v = string.format ( '%5.2f|%d', i * 0.5, i )"), 2},
        {"string.findFirstMatching", double(calls),
         Loop(calls, text, "local a, n = string.findFirstMatching ( s, '%d+', 0 )"),
         Loop(calls, text, "local a, b = string.find ( s, '%d+' )"), 2},
        {"table.add", double(items * rounds),
         Loop(rounds, "",
              "local t = table.newInstance ( ) for j = 1, " + std::to_string(items) +
                  " do table.add ( t, j ) end"),
         Loop(rounds, "", "local t = { } for j = 1, " + std::to_string(items) + " do t[#t + 1] = j end"), 3},
        {"table.getAt", double(items * rounds),
         Loop(rounds,
              "local t = table.newInstance ( ) for j = 1, " + std::to_string(items) +
                  " do table.add ( t, j ) end",
              "for j = 0, " + std::to_string(items - 1) + " do local v = table.getAt ( t, j ) end"),
         Loop(rounds, "local t = { } for j = 1, " + std::to_string(items) + " do t[j] = j end",
              "for j = 1, " + std::to_string(items) + " do local v = t[j] end"),
         3},
    };
    for (auto _ : state)
    {
        double total = 0;
        for (const Pair &pair : pairs)
        {
            const double engine = bench.Run(pair.engine), peer = RunLua51(pair.peer);
            if (engine < 0 || peer < 0)
            {
                state.SkipWithError("a loop did not run");
                break;
            }
            total += engine;
            const double ns = engine * 1e9 / pair.operations, peerNs = peer * 1e9 / pair.operations;
            std::printf("%-26s %7.1f ns per operation, Lua 5.1 %7.1f ns, ratio %.2f (goal: at most %.0f)\n",
                        pair.label, ns, peerNs, peerNs > 0 ? ns / peerNs : 0.0, pair.goal);
        }
        state.SetIterationTime(total);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_StandardPackages)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
