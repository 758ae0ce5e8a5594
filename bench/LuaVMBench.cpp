// Runs standard script benchmarks on the engine's script VM and, in the same run, on the
// system's lua5.1 interpreter with the same script; reports both times and their ratio
// (ratio < 1: the engine's VM is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"

namespace
{
// Every script runs unchanged on both interpreters: no 5.1-only syntax, no libraries.
const char kFib[] = "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
                    "local r = fib(32)\n";

// The first half works on an array: 400,000 stores, then 5 x 400,000 = 2,000,000 indexed reads.
// The second works on string keys: h[k] is nil in the first round, so "or 0" starts each count,
// and each of the 1,000 keys ends at 200.
const char kTables[] =
    "local t = {}\n"
    "for i = 1, 400000 do t[i] = i end\n"
    "local s = 0\n"
    "for j = 1, 5 do for i = 1, 400000 do s = s + t[i] end end\n"
    "local h = {}\n"
    "local keys = {}\n"
    "for i = 1, 1000 do keys[i] = 'key' .. i end\n"
    "for j = 1, 200 do for i = 1, 1000 do local k = keys[i] h[k] = (h[k] or 0) + 1 end end\n";

// The 20,000 appends each build a new string from the whole of s, about 200 million characters in
// all (1 + 2 + ... + 20,000). The last loop compares strings and finds one match, at i = 5.
const char kStrings[] = "local parts = {}\n"
                        "for i = 1, 200000 do parts[i] = 'item' .. i .. ';' end\n"
                        "local s = ''\n"
                        "for i = 1, 20000 do s = s .. 'x' end\n"
                        "local n = 0\n"
                        "for i = 1, 200000 do if parts[i] == 'item5;' then n = n + 1 end end\n";

// An instance holds only x and y, so add and len2 are found through the metatable's __index.
// setmetatable comes from the base library, which RunOnOurs has to open for this script.
const char kMethods[] = "local Point = {}\n"
                        "Point.__index = Point\n"
                        "function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end\n"
                        "function Point:add(o) self.x = self.x + o.x self.y = self.y + o.y return self end\n"
                        "function Point:len2() return self.x * self.x + self.y * self.y end\n"
                        "local p = Point.new(0, 0) local d = Point.new(1, 1)\n"
                        "local acc = 0\n"
                        "for i = 1, 3000000 do p:add(d) acc = acc + p:len2() * 0 end\n";

// Each call of make gives a closure with its own c: for i = 1, f(1) returns 2 and f(2) returns 4.
const char kClosures[] = "local function make(n) local c = n return function(x) c = c + x return c end end\n"
                         "local total = 0\n"
                         "for i = 1, 800000 do local f = make(i) total = total + f(1) + f(2) end\n"
                         "local adders = {}\n"
                         "for i = 1, 100 do adders[i] = make(i) end\n"
                         "for j = 1, 20000 do for i = 1, 100 do adders[i](1) end end\n";

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opens a new state for each run, so no globals or garbage of an earlier run reach the timing.
double RunOnOurs(const char *script)
{
    lua_State *L = lua_open();
    luaopen_base(L);
    lua_settop(L, 0);
    // The clock covers compiling and running, but not opening or closing the state; RunOnLua51
    // likewise takes off the interpreter's start-up.
    auto start = std::chrono::steady_clock::now();
    // Either call leaves its error message on top of the stack, where index -1 reads it; a compile
    // error skips the run.
    if (luaL_loadbuffer(L, script, strlen(script), "=bench") != 0 || lua_pcall(L, 0, 0, 0) != 0)
    {
        fprintf(stderr, "script failed: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    double t = Seconds(start);
    lua_close(L);
    return t;
}

std::string WriteScript(const char *name, const char *script)
{
    std::string path = std::string("/tmp/qel_luabench_") + name + ".lua";
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    fputs(script, f);
    fclose(f);
    return path;
}

// Wall time of one lua5.1 run, without the process start-up (measured on an empty script).
double RunOnLua51(const std::string &path)
{
    // Kept between calls, so start-up is measured once; it stays -1 when a measurement fails, and
    // the next call tries again.
    static double startup = -1;
    if (startup < 0)
    {
        std::string empty = WriteScript("empty", "");
        double best = 1e9;
        for (int i = 0; i < 5; i++)
        {
            auto s = std::chrono::steady_clock::now();
            if (system(("lua5.1 " + empty).c_str()) != 0)
                return -1;
            double t = Seconds(s);
            if (t < best)
                best = t;
        }
        startup = best;
    }
    auto start = std::chrono::steady_clock::now();
    if (system(("lua5.1 " + path).c_str()) != 0)
        return -1;
    double t = Seconds(start) - startup;
    // Timer noise can make a very short run look quicker than the start-up; 0 keeps that apart
    // from the -1 that means failure.
    return t > 0 ? t : 0;
}

void BM_Script(benchmark::State &state, const char *name, const char *script)
{
    std::string path = WriteScript(name, script);
    double ours = 0;
    double theirs = 0;
    int runs = 0;
    for (auto _ : state)
    {
        double t = RunOnOurs(script);
        state.SetIterationTime(t);
        ours += t;
        double l = RunOnLua51(path);
        if (l < 0)
        {
            state.SkipWithError("lua5.1 is not available");
            return;
        }
        theirs += l;
        runs++;
    }
    if (runs > 0)
    {
        state.counters["qel_ms"] = 1000.0 * ours / runs;
        state.counters["lua51_ms"] = 1000.0 * theirs / runs;
        // Both sums cover the same runs, so their ratio is that of the means: 0.6 s against 0.8 s
        // gives 0.75.
        state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    }
}
} // namespace

BENCHMARK_CAPTURE(BM_Script, fib, "fib", kFib)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, tables, "tables", kTables)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, strings, "strings", kStrings)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, methods, "methods", kMethods)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, closures, "closures", kClosures)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
