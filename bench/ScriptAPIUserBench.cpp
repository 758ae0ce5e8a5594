// The script package "user" from a Lua loop that the engine runs in an AI handler: the
// environment's variables. user.getEnvironmentVariable and user.setEnvironmentVariable of an
// existing name with 10 and with 10,000 variables (ns per call; goal: at most 2x from 10 to
// 10,000, the table being sorted), and user.unsetEnvironmentVariable with a pattern that
// removes every one of 1,000 and of 10,000 variables (ns per variable; goal: linear, one
// compacting pass, so the two figures stay close).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "ScriptBenchSupport.h"

namespace
{
// `count` number variables named v1, v2, ... in the bench's user's environment.
bool FillEnvironment(GamePlayer *user, long count)
{
    user->ClearEnvironment();
    AIVariable value;
    value.SetType(AIVariable::kTypeNumber);
    value.number = 1.0f;
    for (long i = 1; i <= count; ++i)
    {
        if (!user->SetEnvironmentVariable(String(("v" + std::to_string(i)).c_str()), value))
            return false;
    }
    return true;
}

// ns per call of `call` (with h the user's handle) looped over `rounds` rounds, best of 5.
double LoopNs(ScriptBench &bench, const std::string &call, long rounds)
{
    const double seconds = bench.Best("local h = this.getUser ( ) for i = 1, " + std::to_string(rounds) +
                                      " do local v = " + call + " end");
    return seconds * 1e9 / rounds;
}

void BM_GetAndSetEnvironmentVariable(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetUserPackage()}))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    const long rounds = 1000000;
    for (auto _ : state)
    {
        double ns[2][2];
        const long counts[2] = {10, 10000};
        for (int c = 0; c < 2; ++c)
        {
            if (!FillEnvironment(bench.GetUser(), counts[c]))
            {
                state.SkipWithError("the environment could not be filled");
                bench.Stop();
                return;
            }
            // An existing name from the middle of the table.
            const std::string name = "'v" + std::to_string(counts[c] / 2) + "'";
            ns[c][0] = LoopNs(bench, "user.getEnvironmentVariable ( h, " + name + " )", rounds);
            ns[c][1] = LoopNs(bench, "user.setEnvironmentVariable ( h, " + name + ", i )", rounds);
        }
        state.SetIterationTime((ns[0][0] + ns[1][0] + ns[0][1] + ns[1][1]) * rounds * 1e-9);
        const char *labels[2] = {"user.getEnvironmentVariable", "user.setEnvironmentVariable"};
        for (int f = 0; f < 2; ++f)
            std::printf("%s: %.1f ns per call with 10 variables, %.1f ns with 10,000, ratio %.2f (goal: at "
                        "most 2)\n",
                        labels[f], ns[0][f], ns[1][f], ns[0][f] > 0 ? ns[1][f] / ns[0][f] : 0.0);
    }
    bench.Stop();
}

void BM_UnsetEnvironmentVariablesByPattern(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetUserPackage()}))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    for (auto _ : state)
    {
        double perVariable[2];
        const long counts[2] = {1000, 10000};
        double total = 0.0;
        for (int c = 0; c < 2; ++c)
        {
            double best = 1e30;
            for (int run = 0; run < 5; ++run)
            {
                if (!FillEnvironment(bench.GetUser(), counts[c]))
                {
                    state.SkipWithError("the environment could not be filled");
                    bench.Stop();
                    return;
                }
                const double seconds = bench.Run("user.unsetEnvironmentVariable ( this.getUser ( ), 'v*' )");
                if (seconds >= 0 && seconds < best)
                    best = seconds;
                if (bench.GetUser()->GetEnvironmentVariableCount() != 0)
                {
                    state.SkipWithError("the pattern left variables");
                    bench.Stop();
                    return;
                }
            }
            total += best;
            perVariable[c] = best * 1e9 / counts[c];
        }
        state.SetIterationTime(total);
        std::printf("user.unsetEnvironmentVariable 'v*': %.1f ns per variable of 1,000, %.1f ns per variable "
                    "of 10,000, ratio %.2f (goal: linear, near 1)\n",
                    perVariable[0], perVariable[1],
                    perVariable[0] > 0 ? perVariable[1] / perVariable[0] : 0.0);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_GetAndSetEnvironmentVariable)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnsetEnvironmentVariablesByPattern)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
