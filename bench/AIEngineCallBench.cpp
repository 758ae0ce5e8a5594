// AIEngine::CallFunction of a model function with four number arguments, beside the same
// look-up and protected call made straight on Debian's liblua5.1 by a separate program
// (CallLua51); reports both in nanoseconds per call and their ratio (ratio < 1: the engine
// is faster). Then one frame of 1,000 users' AI instances, each running onEnterFrame and its
// current state's onLoop, beside the 2,000 bare calls of the same functions on liblua5.1, in
// microseconds per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "AIBenchSupport.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// Both benchmarks set up their engine state before the benchmark loop, time a block of engine work
// by hand, and then run the external program for the same count once their own clock has been
// read. Only the engine's share goes to SetIterationTime, while the sums of both sides give the
// averages and the ratio after the loop. The first benchmark needs no more than a local AIEngine.
// The second brings up the kernel, a game and its users, and has to take them down again in order
// on its way out.
constexpr long kCalls = 2000000;

// Reads the clock on entry, so work done after the call is not counted. A block of 0.2 s over
// 2,000,000 calls gives 0.2 * 1e9 / 2,000,000 = 100 ns.
double Nanoseconds(std::chrono::steady_clock::time_point start, long calls)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 /
           double(calls);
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
            // The arguments change with each call: call 5 passes 5, 6, 7 and 8. The values stay
            // near 2,000,000, well below 2^24, so f32 holds them exactly.
            for (int n = 0; n < 4; ++n)
                arguments[n].number = f32(i + n);
            // The result is checked on each call, so a failing call ends the benchmark instead of
            // being timed as a fast one.
            if (!engine.CallFunction(noFolder, "Player", "onHit", 4, arguments))
            {
                state.SkipWithError("the call failed");
                return;
            }
        }
        const double perCall = Nanoseconds(start, kCalls);
        // SetIterationTime takes seconds, so the nanoseconds of one call are scaled back. The
        // reported time is thus that of a single call, not of the block of kCalls.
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
    // A run that was skipped leaves no samples, and the averages below would then divide by zero.
    if (runs > 0)
    {
        state.counters["qel_ns"] = ours / runs;
        state.counters["lua51_ns"] = theirs / runs;
        // Both sums cover the same number of runs, so their quotient is also the ratio of the
        // averages. A sum of zero from the program gives 0 instead of a division by zero.
        state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
        std::printf("AIEngine::CallFunction %.1f ns, liblua5.1 %.1f ns, ratio %.2f (goal: at most 2)\n",
                    ours / runs, theirs / runs, theirs > 0 ? ours / theirs : 0.0);
    }
}
constexpr u32 kUsers = 1000;
constexpr long kFrames = 200;

// The model "Bench": an onEnterFrame handler and the initial state S with only an onLoop.
AIModel *NewBenchModel(ResourceFactory *factory)
{
    AIModel *model = static_cast<AIModel *>(factory->CreateResource(kResourceAIModel, String("Bench")));
    Script *onEnterFrame = NewChunk(factory, "Bench_Handler_onEnterFrame", "onEnterFrame", "");
    Script *onLoop = NewChunk(factory, "Bench_State_S_onLoop", "S_onLoop", "");
    if (!model || !onEnterFrame || !onLoop)
        return nullptr;
    // The key has to be added first, since FindValue then gives the entry that the chunk is set
    // on.
    model->handlers.AddKey(String("onEnterFrame"));
    model->handlers.FindValue(String("onEnterFrame"))->SetChunk(onEnterFrame);
    model->states.AddKey(String("S"));
    AIModelState *state = model->states.FindValue(String("S"));
    state->SetOnLoop(onLoop);
    // This state gets no chunk for entering or leaving, and the flags mark both as empty, which
    // leaves onLoop as its one function.
    state->emptyFlags = AIModelState::kEmptyOnEnter | AIModelState::kEmptyOnLeave;
    // Must be the same name as the key added to the states above.
    model->initialState = String("S");
    // The references from creation are given up only after both chunks have been set in the model.
    // The model's own reference passes to the caller, which releases it.
    onEnterFrame->Release();
    onLoop->Release();
    return model;
}

// The order of the set-up matters: the context is installed before the kernel starts, and the game
// is made current before its users are created.
void BM_UserAIFrame(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    GameContext::Install(*kernel);
    if (!kernel->Init(1))
    {
        state.SkipWithError("the kernel did not start");
        return;
    }
    Game *game = Game::Create();
    AIModel *model = game ? NewBenchModel(kernel->GetResourceFactory()) : nullptr;
    if (!model)
    {
        state.SkipWithError("the game or the model could not be built");
        kernel->Shutdown();
        return;
    }
    GameContext::Get().SetCurrentGame(game);
    Array<AIController *> controllers;
    for (u32 id = 1; id <= kUsers; ++id)
    {
        GamePlayer *user = game->CreatePlayer(id, 0, 0);
        // A user that cannot be created or given an instance is left out, so a count below kUsers
        // later shows that the set-up failed.
        if (user && user->GetAIController()->AddInstance(model))
            controllers.Add(user->GetAIController());
    }
    model->Release();
    // The first frame initialises every instance and enters S.
    bool ran = controllers.count == kUsers;
    // Stops at the first Update that fails. Running this frame here keeps the one-time work of the
    // instances out of the measured frames.
    for (u32 i = 0; ran && i < controllers.count; ++i)
        ran = controllers.items[i]->Update();
    double ours = 0;
    double theirs = 0;
    int runs = 0;
    for (auto _ : state)
    {
        if (!ran)
        {
            state.SkipWithError("the instances could not run");
            // Leaves the loop instead of the function, so that the game and the kernel are still
            // taken down below.
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        for (long frame = 0; frame < kFrames; ++frame)
        {
            for (u32 i = 0; i < controllers.count; ++i)
                controllers.items[i]->Update();
        }
        // Nanoseconds per frame become microseconds here and seconds in the next line: 200 frames
        // in 0.02 s are 100,000 ns, so 100 us, so 0.0001 s.
        const double perFrame = Nanoseconds(start, kFrames) * 1e-3;
        state.SetIterationTime(perFrame * 1e-6);
        const double yardstick = RunOnLua51(kFrames, "frame");
        if (yardstick < 0)
        {
            state.SkipWithError("the liblua5.1 program could not be run");
            break;
        }
        ours += perFrame;
        theirs += yardstick;
        ++runs;
    }
    // The context lets go of the game before the game is released, and the kernel goes last
    // because the game was built on it.
    GameContext::Get().SetCurrentGame(nullptr);
    game->Release();
    kernel->Shutdown();
    if (runs > 0)
    {
        state.counters["qel_us"] = ours / runs;
        state.counters["lua51_us"] = theirs / runs;
        state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
        std::printf("User AI frame (%u instances, %u calls) %.1f us, liblua5.1 %.1f us, ratio %.2f (goal: at "
                    "most 3)\n",
                    kUsers, 2 * kUsers, ours / runs, theirs / runs, theirs > 0 ? ours / theirs : 0.0);
    }
}
} // namespace

// Three iterations are enough, and are fixed, because each one already averages a block of
// 2,000,000 calls.
BENCHMARK(BM_CallFunction)->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_UserAIFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
