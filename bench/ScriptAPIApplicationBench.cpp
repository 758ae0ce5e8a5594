// The script package "application" from a Lua loop that the engine runs in an AI handler,
// each function beside a bare C function registered in the same Lua state that takes the
// same arguments and gives the same results (ns per call and the ratio):
// application.getLastFrameTime (goal at most 1.3x) and application.getCurrentUserAIVariable
// of a number variable of the last of four models of 32 variables each that the user runs
// (goal at most 3x). Beside them, the further models of a scene preloading picked from lists
// of 10,000, 40,000 and 80,000 distinct names, each once in order (the whole list in well under
// a second: the work grows as n log n).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "ScriptBenchSupport.h"

namespace
{
// No arguments, one number.
int BareTime(lua_State *L)
{
    lua_pushnumber(L, 0.016f);
    return 1;
}

// Two texts read, one number.
int BareVariable(lua_State *L)
{
    const char *model = lua_tostring(L, 1);
    const char *variable = lua_tostring(L, 2);
    lua_pushnumber(L, model && variable ? 12.0f : 0.0f);
    return 1;
}

// Four models of 32 number variables ("v1" to "v31", then "score"), the last "Hero", run by
// the bench's user after its own model.
bool AddModels(ScriptBench &bench)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    for (const char *name : {"Walker", "Talker", "Looker", "Hero"})
    {
        AIModel *model = static_cast<AIModel *>(factory->CreateResource(kResourceAIModel, String(name)));
        if (!model)
            return false;
        AIVariable value;
        value.SetType(AIVariable::kTypeNumber);
        value.number = 12.0f;
        for (int i = 1; i <= 32; ++i)
        {
            const std::string variable = i == 32 ? "score" : "v" + std::to_string(i);
            model->variables.AddKey(String(variable.c_str()));
            model->variables.FindValue(String(variable.c_str()))->value.Copy(value);
        }
        const bool added = bench.GetUser()->GetAIController()->AddInstance(model) != nullptr;
        model->Release();
        if (!added)
            return false;
    }
    return true;
}

std::string Loop(const std::string &call, long rounds)
{
    return "local f = " + call.substr(0, call.find(' ')) + " for i = 1, " + std::to_string(rounds) +
           " do local v = f" + call.substr(call.find(' ')) + " end";
}

void Measure(benchmark::State &state, const char *label, const std::string &call, const std::string &bare,
             double goal)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetApplicationPackage()}) || !AddModels(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    GameContext::Get().GetCurrentGame()->SetDefaultUserID(bench.GetUser()->GetUserID());
    lua_register(bench.GetLuaState(), "bareTime", BareTime);
    lua_register(bench.GetLuaState(), "bareVariable", BareVariable);
    const long rounds = 2000000;
    for (auto _ : state)
    {
        const double seconds = bench.Run(Loop(call, rounds));
        const double bareSeconds = bench.Run(Loop(bare, rounds));
        if (seconds < 0 || bareSeconds < 0)
        {
            state.SkipWithError("the loop failed");
            break;
        }
        state.SetIterationTime(seconds);
        const double ns = seconds * 1e9 / rounds, bareNs = bareSeconds * 1e9 / rounds;
        std::printf("%s: %.1f ns per call, bare C function %.1f ns, ratio %.2f (goal: at most %.1f)\n", label,
                    ns, bareNs, bareNs > 0 ? ns / bareNs : 0.0, goal);
    }
    bench.Stop();
}

void BM_GetLastFrameTime(benchmark::State &state)
{
    Measure(state, "application.getLastFrameTime", "application.getLastFrameTime ( )", "bareTime ( )", 1.3);
}

void BM_GetCurrentUserAIVariable(benchmark::State &state)
{
    Measure(state, "application.getCurrentUserAIVariable of a number, 4 x 32 variables",
            "application.getCurrentUserAIVariable ( 'Hero', 'score' )", "bareVariable ( 'Hero', 'score' )",
            3.0);
}
// The names as a script's table holds them, no two alike.
void BM_CollectPreloadModels(benchmark::State &state)
{
    std::vector<AIVariable> items(size_t(state.range(0)));
    for (size_t i = 0; i < items.size(); ++i)
        items[i].SetString(String(("Models/Forest/Tree" + std::to_string(i * 7919u % items.size())).c_str()));
    for (auto _ : state)
    {
        Array<String> models;
        const auto start = std::chrono::steady_clock::now();
        const bool collected =
            AIScriptAPI::Application::CollectPreloadModels(items.data(), u32(items.size()), models);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        if (!collected || models.count != items.size())
        {
            state.SkipWithError("the names were not all kept");
            break;
        }
        state.SetIterationTime(seconds.count());
    }
}
} // namespace

BENCHMARK(BM_CollectPreloadModels)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(80000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLastFrameTime)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetCurrentUserAIVariable)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
