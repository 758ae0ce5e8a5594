// AIEngine::CallFunction of a model function with four number arguments, beside the same
// look-up and protected call made straight on Debian's liblua5.1 by a separate program
// (CallLua51); reports both in nanoseconds per call and their ratio (ratio < 1: the engine
// is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"

namespace
{
constexpr long kCalls = 2000000;

double Nanoseconds(std::chrono::steady_clock::time_point start, long calls)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 /
           double(calls);
}

// Nanoseconds per call of the liblua5.1 program, -1 when it cannot be run.
double RunOnLua51(long calls)
{
    const std::string command = std::string(QEL_CALL_LUA51_PROGRAM) + " " + std::to_string(calls);
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double nanoseconds = -1;
    if (std::fscanf(pipe, "%lf", &nanoseconds) != 1)
        nanoseconds = -1;
    return pclose(pipe) == 0 ? nanoseconds : -1;
}

void BM_CallFunction(benchmark::State &state)
{
    AIEngine engine;
    if (!engine.RunString("Player = {} function Player.onHit(a, b, c, d) end"))
    {
        state.SkipWithError("the model function could not be defined");
        return;
    }
    Array<String, kMemAI> noFolder;
    AIVariable arguments[4];
    for (AIVariable &argument : arguments)
        argument.SetType(AIVariable::kTypeNumber);
    double ours = 0;
    double theirs = 0;
    int runs = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < kCalls; ++i)
        {
            for (int n = 0; n < 4; ++n)
                arguments[n].number = f32(i + n);
            if (!engine.CallFunction(noFolder, "Player", "onHit", 4, arguments))
            {
                state.SkipWithError("the call failed");
                return;
            }
        }
        const double perCall = Nanoseconds(start, kCalls);
        state.SetIterationTime(perCall * 1e-9);
        const double yardstick = RunOnLua51(kCalls);
        if (yardstick < 0)
        {
            state.SkipWithError("the liblua5.1 program could not be run");
            return;
        }
        ours += perCall;
        theirs += yardstick;
        ++runs;
    }
    if (runs > 0)
    {
        state.counters["qel_ns"] = ours / runs;
        state.counters["lua51_ns"] = theirs / runs;
        state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
        std::printf("AIEngine::CallFunction %.1f ns, liblua5.1 %.1f ns, ratio %.2f (goal: at most 2)\n",
                    ours / runs, theirs / runs, theirs > 0 ? ours / theirs : 0.0);
    }
}
} // namespace

BENCHMARK(BM_CallFunction)->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
