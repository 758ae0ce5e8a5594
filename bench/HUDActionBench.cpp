// HUD actions run by the tree's frame update: 1,000 and 10,000 running actions (and sizes
// between and beyond, with the time per action), each executing one set-position command and
// one sleep per frame (the stream is set-position, sleep 0 ms, restart), so the time per frame
// must grow no faster than the action count.
// Beside it the same property changes made by direct writes to the components, also timed
// frame by frame in the same run for their ratio; the goal for the ratio (reading tagged
// arguments and checking membership) is at most 4.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
struct Fixture
{
    explicit Fixture(u32 count)
    {
        for (u32 i = 0; i < count; ++i)
        {
            HUDElement *component = tree.CreateComponent(kHUDComponentLabel, nullptr);
            HUDAction *action = tree.CreateAction(nullptr);
            components.push_back(component);
            action->BeginCommand(kHUDCommandSetPosition);
            action->PushHandleArgument(HUDHandle::FromComponent(component));
            action->PushNumberArgument(f32(i % 100));
            action->PushNumberArgument(50.0f);
            action->EndCommand();
            action->BeginCommand(kHUDCommandSleep);
            action->PushNumberArgument(0.0f);
            action->EndCommand();
            action->BeginCommand(kHUDCommandRestart);
            action->EndCommand();
            tree.CallAction(action);
        }
    }
    HUDTree tree;
    std::vector<HUDElement *> components;
};

// 1,000 and 10,000 are the counts the goal names; the sizes between and beyond show where the
// time per action settles once the actions' data no longer fits the core's caches.
void Sizes(benchmark::internal::Benchmark *b)
{
    for (int count : {1000, 2000, 5000, 10000, 20000})
        b->Arg(count);
}

// Time per action or write (shown as "n" for nanoseconds).
void PerItem(benchmark::State &state)
{
    state.counters["per_item"] =
        benchmark::Counter(f64(state.iterations()) * f64(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RunningActions(benchmark::State &state)
{
    Fixture fixture(u32(state.range(0)));
    for (auto _ : state)
        fixture.tree.Update(0.016f);
    state.counters["actions"] = f64(fixture.tree.GetRunningActionCount());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    PerItem(state);
}
BENCHMARK(BM_RunningActions)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_DirectPositionWrites(benchmark::State &state)
{
    Fixture fixture(u32(state.range(0)));
    const u32 count = u32(fixture.components.size());
    for (auto _ : state)
    {
        for (u32 i = 0; i < count; ++i)
        {
            HUDElement *component = fixture.components[i];
            component->position = Vector2{f32(i % 100) * 0.02f - 1.0f, 50.0f * 0.02f - 1.0f};
            benchmark::DoNotOptimize(component->position);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    PerItem(state);
}
BENCHMARK(BM_DirectPositionWrites)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// Both in the same run, frame after frame, on the same tree: the counters give the time of a
// frame of actions, of the same writes made directly, and their ratio.
void BM_ActionsBesideDirectWrites(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Fixture fixture(u32(state.range(0)));
    const u32 count = u32(fixture.components.size());
    f64 actionSeconds = 0.0;
    f64 directSeconds = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        fixture.tree.Update(0.016f);
        const Clock::time_point middle = Clock::now();
        for (u32 i = 0; i < count; ++i)
        {
            HUDElement *component = fixture.components[i];
            component->position = Vector2{f32(i % 100) * 0.02f - 1.0f, 50.0f * 0.02f - 1.0f};
            benchmark::DoNotOptimize(component->position);
        }
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        actionSeconds += std::chrono::duration<f64>(middle - start).count();
        directSeconds += std::chrono::duration<f64>(end - middle).count();
    }
    const f64 frames = f64(state.iterations());
    state.counters["actions_us"] = actionSeconds / frames * 1e6;
    state.counters["direct_us"] = directSeconds / frames * 1e6;
    state.counters["ratio"] = directSeconds > 0.0 ? actionSeconds / directSeconds : 0.0;
}
BENCHMARK(BM_ActionsBesideDirectWrites)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace
