// The project's own plug-in driven as a game drives it. First the Lua round trip: a Lua loop
// calls qeltest.echo with four numbers, which reach the plug-in through
// ai.callNativePluginFunction and come back as its four results, beside a C function
// registered with lua_register that reads the four numbers and pushes them back, in the same
// Lua state (nanoseconds per call and their ratio; goal: at most 2). Then a native callback
// through the plug-in's engine API table, math.vectorCrossProduct of six numbers, beside the
// same arithmetic called directly (nanoseconds per call and their ratio; goal: at most 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "QelTestPlugin.h"
#include "ScriptBenchSupport.h"

namespace
{
int EchoFourNumbers(lua_State *L)
{
    const lua_Number a = lua_tonumber(L, 1), b = lua_tonumber(L, 2), c = lua_tonumber(L, 3),
                     d = lua_tonumber(L, 4);
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    lua_pushnumber(L, c);
    lua_pushnumber(L, d);
    return 4;
}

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
    const std::string loop = "for i = 1, " + std::to_string(calls) + " do local a, b, c, d = ";
    for (auto _ : state)
    {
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

__attribute__((noinline)) void Cross(f32 ax, f32 ay, f32 az, f32 bx, f32 by, f32 bz, f32 *out)
{
    out[0] = ay * bz - az * by;
    out[1] = az * bx - ax * bz;
    out[2] = ax * by - ay * bx;
}

double Nanoseconds(std::chrono::steady_clock::time_point start, long calls)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
}

void BM_CallbackThroughThePluginsTable(benchmark::State &state)
{
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    AIEngine::RegisterNativeAPIFunctions(table);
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
                for (int k = 0; k < 6; ++k)
                    arguments[k].SetNumberValue(f32(i + k));
                benchmark::DoNotOptimize(arguments);
                cross(6, arguments, results);
                benchmark::DoNotOptimize(results);
            }
            const double throughTable = Nanoseconds(start, calls);
            start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i)
            {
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
} // namespace

BENCHMARK(BM_PluginRoundTrip)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CallbackThroughThePluginsTable)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
