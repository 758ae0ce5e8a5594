// A HUD tree of 10,000 tagged components: creating them, finding them by tag, and the
// membership test every script call on a HUD object goes through, beside std::set::find over
// the same addresses (the goal is at most 1.5 times its time per lookup); then one
// HUDTree::Update with 1,000 running actions on empty streams.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
constexpr u32 kComponents = 10000;
constexpr u32 kActions = 1000;

const std::vector<std::string> &Tags()
{
    static std::vector<std::string> tags;
    if (tags.empty())
    {
        for (u32 i = 0; i < kComponents; ++i)
            tags.push_back("Component" + std::to_string(i));
    }
    return tags;
}

// One tree of tagged components, with the components and the tags in a shuffled order so
// lookups do not walk memory in sequence.
struct Fixture
{
    Fixture()
    {
        for (const std::string &tag : Tags())
            components.push_back(tree.CreateComponent(kHUDComponentLabel, tag.c_str()));
        std::mt19937 random(7);
        order.resize(kComponents);
        for (u32 i = 0; i < kComponents; ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (const HUDElement *c : components)
            addresses.insert(c);
    }
    HUDTree tree;
    std::vector<HUDElement *> components;
    std::vector<u32> order;
    std::set<const void *> addresses;
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_CreateComponent(benchmark::State &state)
{
    const std::vector<std::string> &tags = Tags();
    for (auto _ : state)
    {
        HUDTree *tree = QEL_NEW(HUDTree, kMemHUD);
        for (const std::string &tag : tags)
            benchmark::DoNotOptimize(tree->CreateComponent(kHUDComponentLabel, tag.c_str()));
        state.PauseTiming();
        tree->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_CreateComponent)->Unit(benchmark::kMillisecond);

void BM_TagLookup(benchmark::State &state)
{
    Fixture &f = Shared();
    const std::vector<std::string> &tags = Tags();
    u32 i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(f.tree.GetComponent(tags[f.order[i]].c_str()));
        i = i + 1 == kComponents ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TagLookup);

void BM_MembershipTest(benchmark::State &state)
{
    Fixture &f = Shared();
    u32 i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(f.tree.HasComponent(f.components[f.order[i]]));
        i = i + 1 == kComponents ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MembershipTest);

void BM_StdSetFind(benchmark::State &state)
{
    Fixture &f = Shared();
    u32 i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(f.addresses.find(f.components[f.order[i]]) != f.addresses.end());
        i = i + 1 == kComponents ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdSetFind);

void BM_UpdateThousandEmptyActions(benchmark::State &state)
{
    HUDTree tree;
    std::vector<HUDAction *> actions;
    for (u32 i = 0; i < kActions; ++i)
        actions.push_back(tree.CreateAction(nullptr));
    for (auto _ : state)
    {
        state.PauseTiming();
        for (HUDAction *action : actions)
            tree.CallAction(action);
        state.ResumeTiming();
        tree.Update(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * kActions);
}
BENCHMARK(BM_UpdateThousandEmptyActions)->Unit(benchmark::kMicrosecond);
} // namespace
