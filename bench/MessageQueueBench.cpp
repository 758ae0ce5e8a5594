// The AI message queue: 100,000 user events with three arguments (a number, a string and a
// boolean) sent and flushed to a handler that returns at once, in nanoseconds per event,
// beside 100,000 protected calls of the same handler with the same three arguments on
// Debian's liblua5.1 (CallLua51 "event"), with their ratio; then 10,000 messages posted with
// random delays and advanced until every one is due, in milliseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "AIBenchSupport.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
constexpr long kEvents = 100000;
constexpr u32 kPosts = 10000;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A started kernel with a current game whose user 1 runs the model "Bench" with an empty
// onHit (a, b, c); null when it cannot be built.
Game *NewBenchGame()
{
    Kernel *kernel = Kernel::GetInstance();
    GameContext::Install(*kernel);
    if (!kernel->Init(1))
        return nullptr;
    Game *game = Game::Create();
    ResourceFactory *factory = kernel->GetResourceFactory();
    AIModel *model =
        game ? static_cast<AIModel *>(factory->CreateResource(kResourceAIModel, String("Bench"))) : nullptr;
    Script *onHit = model ? NewChunk(factory, "Bench_Handler_onHit", "onHit", "a, b, c") : nullptr;
    if (!onHit)
        return nullptr;
    model->handlers.AddKey(String("onHit"));
    model->handlers.FindValue(String("onHit"))->SetChunk(onHit);
    onHit->Release();
    GameContext::Get().SetCurrentGame(game);
    GamePlayer *user = game->CreatePlayer(1, 0, 0);
    AIModelInstance *instance = user ? user->GetAIController()->AddInstance(model) : nullptr;
    model->Release();
    if (!instance)
        return nullptr;
    instance->Initialise();
    return game;
}

void EndBenchGame(Game *game)
{
    Kernel *kernel = Kernel::GetInstance();
    GameContext::Get().SetCurrentGame(nullptr);
    if (game)
        game->Release();
    kernel->Shutdown();
}

// The bench game, or null with the benchmark skipped and the kernel shut down.
Game *StartBenchGame(benchmark::State &state)
{
    Game *game = NewBenchGame();
    if (!game)
    {
        state.SkipWithError("the game could not be built");
        EndBenchGame(game);
    }
    return game;
}

void BM_SendAndFlushEvents(benchmark::State &state)
{
    Game *game = StartBenchGame(state);
    if (!game)
        return;
    MessageQueue *queue = game->GetMessageQueue();
    GamePlayer *user = game->GetPlayer(1);
    auto sendAndFlush = [queue, user]
    {
        for (long i = 0; i < kEvents; ++i)
        {
            queue->PushStringArgument("onHit");
            queue->PushNumberArgument(f32(i));
            queue->PushStringArgument("text");
            queue->PushBooleanArgument(true);
            queue->SendMessage(user, "Bench", MessageQueue::kKindUserEvent);
        }
        queue->Flush();
    };
    // The yardstick runs first: starting its program between the rounds would leave every
    // page of the queue to be copied on its next write.
    double theirs = 0;
    for (int i = 0; i < 3; ++i)
    {
        const double yardstick = RunOnLua51(kEvents, "event");
        if (yardstick < 0)
        {
            state.SkipWithError("the liblua5.1 program could not be run");
            EndBenchGame(game);
            return;
        }
        theirs += yardstick / 3;
    }
    // A first round, not timed, grows the queue to its working size as a running game's does.
    sendAndFlush();
    double ours = 0;
    int runs = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        sendAndFlush();
        const double perEvent = Seconds(start) * 1e9 / double(kEvents);
        state.SetIterationTime(perEvent * 1e-9);
        if (queue->GetRecords().GetSize() != 0)
        {
            state.SkipWithError("events were left in the queue");
            break;
        }
        ours += perEvent;
        ++runs;
    }
    EndBenchGame(game);
    if (runs > 0)
    {
        state.counters["qel_ns"] = ours / runs;
        state.counters["lua51_ns"] = theirs;
        state.counters["ratio"] = theirs > 0 ? ours / runs / theirs : 0;
        std::printf(
            "Send and flush of an event with three arguments %.1f ns, liblua5.1 call %.1f ns, ratio %.2f "
            "(goal: at most 3)\n",
            ours / runs, theirs, theirs > 0 ? ours / runs / theirs : 0.0);
    }
}

void BM_PostAndAdvance(benchmark::State &state)
{
    Game *game = StartBenchGame(state);
    if (!game)
        return;
    MessageQueue *queue = game->GetMessageQueue();
    GamePlayer *user = game->GetPlayer(1);
    u32 seed = 12345;
    double total = 0;
    int runs = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (u32 i = 0; i < kPosts; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            queue->PushStringArgument("onHit");
            queue->PushNumberArgument(f32(i));
            queue->PostMessage(user, "Bench", MessageQueue::kKindUserEvent,
                               f32(seed >> 8) / f32(1u << 24) * 10.0f);
        }
        // Frames of a tenth of a second until the last one is due; what becomes due is
        // taken out, as a flush would.
        while (queue->GetDelayedMessageCount() != 0)
        {
            queue->AdvanceDelayed(0.1f);
            queue->GetRecords().Empty(false);
        }
        const double milliseconds = Seconds(start) * 1e3;
        state.SetIterationTime(milliseconds * 1e-3);
        total += milliseconds;
        ++runs;
    }
    EndBenchGame(game);
    if (runs > 0)
        std::printf("Posting %u messages with random delays and advancing them to the end: %.2f ms\n", kPosts,
                    total / runs);
}
} // namespace

BENCHMARK(BM_SendAndFlushEvents)->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PostAndAdvance)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
