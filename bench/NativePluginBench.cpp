// The project's own plug-in driven as a game drives it. First the Lua round trip: a Lua loop
// calls qeltest.echo with four numbers, which reach the plug-in through
// ai.callNativePluginFunction and come back as its four results, beside a C function
// registered with lua_register that reads the four numbers and pushes them back, in the same
// Lua state (nanoseconds per call and their ratio; goal: at most 2). Then a native callback
// through the plug-in's engine API table, math.vectorCrossProduct of six numbers, beside the
// same arithmetic called directly (nanoseconds per call and their ratio; goal: at most 3).
// Then two data callbacks through the table: hashtable.get on a map of 10,000 keys beside
// std::map<std::string, float>::find of the same keys (goal: at most 2), and string.format
// of "%d %s %5.2f" beside snprintf of the same format and values (goal: at most 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/TextKey.h"
#include "QelTestPlugin.h"
#include "ScriptBenchSupport.h"

namespace
{
// The yardstick for qeltest.echo: four reads from the Lua stack and four pushes, with nothing in
// between. The returned 4 tells Lua how many values on top of the stack are results, so it must
// match the pushes.
int EchoFourNumbers(lua_State *L)
{
    // All four are read before the first push. With only three arguments passed, index 4 would
    // otherwise name the value just pushed; read here, it gives 0.
    const lua_Number a = lua_tonumber(L, 1), b = lua_tonumber(L, 2), c = lua_tonumber(L, 3),
                     d = lua_tonumber(L, 4);
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    lua_pushnumber(L, c);
    lua_pushnumber(L, d);
    return 4;
}

// Times three ways of echoing four numbers in one Lua state. The plug-in has to be added before a
// chunk runs, since the loops call its functions by name. After a failure the range-for gets no
// iterations, so control goes straight on to bench.Stop ( ).
void BM_PluginRoundTrip(benchmark::State &state)
{
    ScriptBench bench;
    bool ready = bench.Start({AIScriptAPI::GetAIPackage()});
    AIEngine *engine = ready ? AIScriptAPI::GetEngine() : nullptr;
    ready = engine && engine->AddNativePlugin(QelTestPluginGetInstance());
    if (ready)
        lua_register(bench.GetLuaState(), "echoFourNumbers", EchoFourNumbers);
    if (!ready)
        state.SkipWithError("the plug-in could not be added");
    const long calls = 200000;
    // The shared head ends in an assignment to four locals, so each variant takes all four results
    // and differs only in the call: for i = 1, 200000 do local a, b, c, d = qeltest.echo ( i, 2,
    // 3, 4 ) end.
    const std::string loop = "for i = 1, " + std::to_string(calls) + " do local a, b, c, d = ";
    for (auto _ : state)
    {
        // From seconds per chunk to nanoseconds per call: 0.05 s would be 0.05 * 1e9 / 200000 =
        // 250 ns.
        const double plugin = bench.Best(loop + "qeltest.echo ( i, 2, 3, 4 ) end") * 1e9 / calls;
        const double lua = bench.Best(loop + "echoFourNumbers ( i, 2, 3, 4 ) end") * 1e9 / calls;
        // The share of the generated Lua function (its argument table and unpack): the same
        // call made straight, echo being the plug-in's fifth function (record 4).
        const double direct =
            bench.Best(loop + "ai.callNativePluginFunction ( 4, i, 2, 3, 4 ) end") * 1e9 / calls;
        state.SetIterationTime(plugin * 1e-9);
        std::printf(
            "qeltest.echo of four numbers: %.1f ns per call (ai.callNativePluginFunction called straight: "
            "%.1f ns); a lua_register function: %.1f ns; ratio %.2f (goal: at most 2)\n",
            plugin, direct, lua, lua > 0 ? plugin / lua : 0.0);
    }
    bench.Stop();
}

// noinline keeps this a real call, as the callback is; inlined, the loop would time the bare
// arithmetic. For (1, 0, 0) and (0, 1, 0) only out[2] = 1 * 1 - 0 * 0 is not zero, which gives (0,
// 0, 1).
__attribute__((noinline)) void Cross(f32 ax, f32 ay, f32 az, f32 bx, f32 by, f32 bz, f32 *out)
{
    out[0] = ay * bz - az * by;
    out[1] = az * bx - ax * bz;
    out[2] = ax * by - ay * bx;
}

// Reads the clock on entry, so call it directly after the loop: whatever stands between is charged
// to the calls. start is a copy, which lets the caller reuse its variable for the next loop.
double Nanoseconds(std::chrono::steady_clock::time_point start, long calls)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
}

// Starts no ScriptBench: the arguments are plain numbers without a handle or a script, so filling
// the plug-in's table is all the setup.
void BM_CallbackThroughThePluginsTable(benchmark::State &state)
{
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    AIEngine::RegisterNativeAPIFunctions(table);
    // The slot is found once, outside the timed loops, so these pay for the call through the
    // pointer and not for the search.
    const NativeAPICallback cross =
        table->GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_math_vectorCrossProduct));
    if (!cross)
        state.SkipWithError("math.vectorCrossProduct is not in the table");
    const long calls = 5000000;
    QelX::AIVariable arguments[6];
    QelX::AIVariable results[3];
    f32 direct[3];
    for (auto _ : state)
    {
        double best[2] = {1e30, 1e30};
        for (int run = 0; run < 5; ++run)
        {
            auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i)
            {
                // The inputs move with i: for i = 10 they are (10, 11, 12) and (13, 14, 15), whose
                // product is (165 - 168, 156 - 150, 140 - 143) = (-3, 6, -3).
                for (int k = 0; k < 6; ++k)
                    arguments[k].SetNumberValue(f32(i + k));
                // Makes the compiler treat the arguments as read and changed here, so the six
                // stores are really done in each pass.
                benchmark::DoNotOptimize(arguments);
                cross(6, arguments, results);
                benchmark::DoNotOptimize(results);
            }
            const double throughTable = Nanoseconds(start, calls);
            start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i)
            {
                // The reference also converts and stores its six inputs inside the loop, so both
                // sides carry that cost. DoNotOptimize then keeps the compiler from working out
                // the product ahead of time.
                f32 values[6];
                for (int k = 0; k < 6; ++k)
                    values[k] = f32(i + k);
                benchmark::DoNotOptimize(values);
                Cross(values[0], values[1], values[2], values[3], values[4], values[5], direct);
                benchmark::DoNotOptimize(direct);
            }
            const double plain = Nanoseconds(start, calls);
            best[0] = throughTable < best[0] ? throughTable : best[0];
            best[1] = plain < best[1] ? plain : best[1];
        }
        state.SetIterationTime(best[0] * 1e-9);
        std::printf("math.vectorCrossProduct through the plug-in's table: %.2f ns per call; the arithmetic "
                    "called directly: %.2f ns; ratio %.2f (goal: at most 3)\n",
                    best[0], best[1], best[1] > 0 ? best[0] / best[1] : 0.0);
    }
}
// The best of five timed runs of each of two loops, in nanoseconds per call; prints them.
template <typename Native, typename Plain>
double CompareLoops(const char *what, const char *reference, const char *goal, long calls, Native native,
                    Plain plain)
{
    double best[2] = {1e30, 1e30};
    for (int run = 0; run < 5; ++run)
    {
        // The two loops take turns within a run, so a slow spell of the machine is less likely to
        // fall on one side alone.
        auto start = std::chrono::steady_clock::now();
        // The bodies come as template parameters, which lets the compiler inline them; the loop
        // then adds little of its own to a call.
        for (long i = 0; i < calls; ++i)
            native(i);
        const double throughTable = Nanoseconds(start, calls);
        start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i)
            plain(i);
        const double direct = Nanoseconds(start, calls);
        best[0] = throughTable < best[0] ? throughTable : best[0];
        best[1] = direct < best[1] ? direct : best[1];
    }
    // The ratio is taken between the two least times, which may come from different runs: 30 ns
    // against 20 ns prints 1.50. A reference time of 0 prints 0.00 and avoids the division.
    std::printf("%s through the plug-in's table: %.1f ns per call; %s: %.1f ns; ratio %.2f (goal: %s)\n",
                what, best[0], reference, best[1], best[1] > 0 ? best[0] / best[1] : 0.0, goal);
    return best[0];
}

// Fills the plug-in's table on each call, so a benchmark that uses it does not depend on another
// having run first. The result can be null, and callers test it before their loops.
NativeAPICallback TableCallback(NativeAPIIdentifier identifier)
{
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    AIEngine::RegisterNativeAPIFunctions(table);
    return table->GetSlot(PluginEngineAPITable::FindSlot(identifier));
}

// Fills a script hashtable and a std::map with the same keys and numbers, then looks the keys up
// in the same order. The handle is made from the address of the local map, which therefore has to
// stay in place until the loops are done.
void BM_HashTableGetThroughThePluginsTable(benchmark::State &state)
{
    ScriptBench bench;
    // No script packages are asked for: the engine is needed to make the handle, and no Lua chunk
    // runs here.
    AIEngine *engine = bench.Start({}) ? AIScriptAPI::GetEngine() : nullptr;
    const NativeAPICallback get = TableCallback(kNativeAPI_hashtable_get);
    if (!engine || !get)
        state.SkipWithError("no engine, or hashtable.get is not in the table");
    const u32 count = 10000;
    std::vector<std::string> keys;
    AIVariable::Hashtable map;
    std::map<std::string, float> reference;
    for (u32 i = 0; i < count; ++i)
    {
        // Scatters the numbers so that keys do not arrive in sorted order: i = 1 gives key7919, i
        // = 13 gives 102947 - 100003, so key2944. 100003 is prime and larger than count, so no key
        // comes twice, and the largest product, 9999 * 7919 = 79182081, fits in a u32.
        keys.push_back("key" + std::to_string(i * 7919u % 100003u));
        u32 index;
        // index is filled in by Find, so it is used only after the key has gone in and been found
        // again.
        if (map.AddKey(TextKey(keys.back().c_str())) && map.Find(TextKey(keys.back().c_str()), index))
        {
            map.values.items[index].SetType(AIVariable::kTypeNumber);
            map.values.items[index].number = f32(i);
        }
        reference[keys.back()] = f32(i);
    }
    QelX::AIVariable arguments[2];
    arguments[0].type = QelX::AIVariable::kTypeHandle;
    arguments[0].handleValue = engine ? engine->CreateHandle(kAIHandleHashtable, &map, false) : 0;
    QelX::AIVariable result;
    for (auto _ : state)
    {
        // Both bodies take keys[i % 10000], so they ask for the same sequence: 2000000 calls are
        // 200 passes over the keys.
        const double best = CompareLoops(
            "hashtable.get on 10,000 keys", "std::map<std::string, float>::find", "at most 2", 2000000,
            [&](long i)
            {
                // Setting the key is timed as part of the call. The text belongs to keys, which no
                // longer changes, so the pointer stays valid.
                arguments[1].SetStringValue(keys[size_t(i) % count].c_str());
                get(2, arguments, &result);
                benchmark::DoNotOptimize(result);
            },
            [&](long i)
            {
                auto found = reference.find(keys[size_t(i) % count]);
                benchmark::DoNotOptimize(found);
            });
        state.SetIterationTime(best * 1e-9);
    }
    bench.Stop();
}

void BM_StringFormatThroughThePluginsTable(benchmark::State &state)
{
    const NativeAPICallback format = TableCallback(kNativeAPI_string_format);
    if (!format)
        state.SkipWithError("string.format is not in the table");
    QelX::AIVariable arguments[4];
    // The format and the text for %s stay the same and are set once; entries 1 and 3, the numbers
    // for %d and %5.2f, are set anew in each call.
    arguments[0].SetStringValue("%d %s %5.2f");
    arguments[2].SetStringValue("abc");
    QelX::AIVariable result;
    char buffer[64];
    for (auto _ : state)
    {
        const double best = CompareLoops(
            "string.format of \"%d %s %5.2f\"", "snprintf of the same", "at most 3", 1000000,
            [&](long i)
            {
                // Numbers are passed as f32, the one for %d too. The mask keeps it a whole number
                // up to 1023, which an f32 holds exactly.
                arguments[1].SetNumberValue(f32(i & 1023));
                arguments[3].SetNumberValue(3.14159f);
                format(4, arguments, &result);
                benchmark::DoNotOptimize(result);
            },
            [&](long i)
            {
                // %5.2f pads 3.14 to five characters. The longest text has 4 + 1 + 3 + 1 + 5 = 14
                // characters and its end mark, which fits the 64 bytes.
                std::snprintf(buffer, sizeof(buffer), "%d %s %5.2f", int(i & 1023), "abc", 3.14159);
                benchmark::DoNotOptimize(buffer);
            });
        state.SetIterationTime(best * 1e-9);
    }
}
} // namespace

BENCHMARK(BM_HashTableGetThroughThePluginsTable)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StringFormatThroughThePluginsTable)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kNanosecond);
// The body measures its own loops, so the reported time is the one given to SetIterationTime. One
// iteration is enough, as the repeats are inside the chunks.
BENCHMARK(BM_PluginRoundTrip)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CallbackThroughThePluginsTable)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
