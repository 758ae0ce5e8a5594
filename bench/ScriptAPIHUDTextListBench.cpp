// The script package "hud": text and list functions from Lua loops that the engine runs in
// an AI handler. hud.setLabelTextHeight ( h, 20 ) with 20 already stored, beside a bare C
// function registered in the same state that reads the same two arguments and compares one
// float (ns per call and the ratio; goal at most 1.5); and hud.getListSelectedItemCount on
// lists of 1,000 and 10,000 rows with every other row selected (µs per call; the cost must
// grow linearly with the rows); hud.removeListAllItems and hud.destroyComponent on lists of
// 20,000 and 200,000 rows (ms per call; linear: removing row 0 again and again took 11 s for
// 200,000 rows).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "ScriptBenchSupport.h"

namespace
{
// What the bare function compares with and stores into (its first call stores).
f32 &BareHeight()
{
    static f32 height = 0.0f;
    return height;
}

// Reads a light userdata and a number as the setter does, and compares one float.
int Bare(lua_State *L)
{
    const void *component = lua_touserdata(L, 1);
    const f32 height = f32(lua_tonumber(L, 2)) * 0.01f;
    if (component && height != BareHeight())
        BareHeight() = height;
    return 0;
}

bool Start(ScriptBench &bench)
{
    if (!bench.Start({AIScriptAPI::GetHUDPackage()}))
        return false;
    lua_register(bench.GetLuaState(), "bare", Bare);
    return true;
}

// Makes the user's tree hold one component of `kind` alone.
HUDElement *Only(ScriptBench &bench, u8 kind)
{
    HUDTree *tree = bench.GetUser()->GetHUDTree();
    tree->Clear();
    return tree->CreateComponent(kind, nullptr);
}

void BM_SetLabelTextHeightUnchanged(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    // The height stored as the setter stores 20, so that every timed call finds it equal.
    HUDElement *label = Only(bench, kHUDComponentLabel);
    bench.Run("hud.setLabelTextHeight ( hud.getComponentAt ( this.getUser ( ), 0 ), 20 )");
    const f32 stored = label->textHeight;
    const long calls = 1000000;
    // Both functions are taken into locals first, so each loop times the call alone.
    auto loop = [calls](const char *function)
    {
        return "local h = hud.getComponentAt ( this.getUser ( ), 0 ) local f = " + std::string(function) +
               " for i = 1, " + std::to_string(calls) + " do f ( h, 20 ) end";
    };
    for (auto _ : state)
    {
        const double set = bench.Best(loop("hud.setLabelTextHeight")) * 1e9 / double(calls);
        const double bare = bench.Best(loop("bare")) * 1e9 / double(calls);
        state.SetIterationTime(set * double(calls) * 1e-9);
        std::printf("hud.setLabelTextHeight ( h, 20 ), unchanged: %.1f ns per call, bare C function %.1f ns, "
                    "ratio %.2f (goal: at most 1.5)\n",
                    set, bare, bare > 0 ? set / bare : 0.0);
    }
    if (stored == 0.5f || label->textHeight != stored)
        state.SkipWithError("the setter did not store the height once and keep it");
    bench.Stop();
}

void BM_GetListSelectedItemCount(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    const long calls = 1000;
    const std::string loop = "local h = hud.getComponentAt ( this.getUser ( ), 0 ) for i = 1, " +
                             std::to_string(calls) + " do local n = hud.getListSelectedItemCount ( h ) end";
    for (auto _ : state)
    {
        double perCall[2] = {0, 0};
        const u32 rows[2] = {1000, 10000};
        for (int which = 0; which < 2; ++which)
        {
            HUDElement *list = Only(bench, kHUDComponentList);
            for (u32 i = 0; i < rows[which]; ++i)
                list->AddListItem(String("row"), nullptr);
            for (u32 i = 0; i < rows[which]; i += 2)
                list->SelectListItemAt(i, true);
            if (list->GetListSelectedItemCount() != rows[which] / 2)
            {
                state.SkipWithError("the rows could not be selected");
                bench.Stop();
                return;
            }
            perCall[which] = bench.Best(loop) / double(calls);
        }
        state.SetIterationTime(perCall[1]);
        std::printf(
            "hud.getListSelectedItemCount, every other row selected: %.2f µs for 1,000 rows (%.2f ns a "
            "row), %.2f µs for 10,000 rows (%.2f ns a row), cost per row at 10,000 over 1,000 %.2f "
            "(goal: linear, about 1)\n",
            perCall[0] * 1e6, perCall[0] * 1e9 / 1000.0, perCall[1] * 1e6, perCall[1] * 1e9 / 10000.0,
            perCall[0] > 0 ? (perCall[1] / 10000.0) / (perCall[0] / 1000.0) : 0.0);
    }
    bench.Stop();
}

// Seconds one call of `function` ( h ) takes on a list of `rows` rows alone in the tree,
// each row with its own text; negative when the list could not be filled.
double TimeOnList(ScriptBench &bench, const char *function, u32 rows)
{
    HUDElement *list = Only(bench, kHUDComponentList);
    for (u32 i = 0; i < rows; ++i)
    {
        if (list->AddListItem(String::FromUInt(i), nullptr) < 0)
            return -1.0;
    }
    return bench.Run("local h = hud.getComponentAt ( this.getUser ( ), 0 ) " + std::string(function) +
                     " ( h )");
}

void BM_RemoveOrDestroyBigList(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    const u32 rows[2] = {20000, 200000};
    for (auto _ : state)
    {
        for (const char *function : {"hud.removeListAllItems", "hud.destroyComponent"})
        {
            double seconds[2] = {0, 0};
            for (int which = 0; which < 2; ++which)
                seconds[which] = TimeOnList(bench, function, rows[which]);
            if (seconds[0] < 0 || seconds[1] < 0)
            {
                state.SkipWithError("the list could not be filled or the call failed");
                bench.Stop();
                return;
            }
            state.SetIterationTime(seconds[1]);
            std::printf("%s: %.2f ms for 20,000 rows, %.2f ms for 200,000 rows, cost per row at 200,000 over "
                        "20,000 %.2f (goal: linear, about 1)\n",
                        function, seconds[0] * 1e3, seconds[1] * 1e3,
                        seconds[0] > 0 ? (seconds[1] / 200000.0) / (seconds[0] / 20000.0) : 0.0);
        }
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_SetLabelTextHeightUnchanged)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GetListSelectedItemCount)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveOrDestroyBigList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
