// U32Set and U32KeyIndex, the two open-addressing indexes of u32 keys, with 1,000 and
// 262,144 keys (the longest diffusion list): ns per look-up of held and missing keys, per
// removal and re-insertion of a held key, and per key when a set is filled from empty. The
// keys are IDs handed out in turn, as the game's users are, visited in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/IndexedHashTable.h"
#include "EngineCore/LowLevel/Core/U32Set.h"

namespace
{
struct SetOps
{
    using Index = U32Set;
    static Index *Make() { return new U32Set(kMemGeneral); }
    static bool Add(Index &index, u32 key) { return index.Add(key); }
    static bool Find(const Index &index, u32 key) { return index.Contains(key); }
};

struct KeyIndexOps
{
    using Index = U32KeyIndex;
    static Index *Make() { return new U32KeyIndex(kMemGeneral); }
    static bool Add(Index &index, u32 key) { return index.Add(key, key); }
    static bool Find(const Index &index, u32 key)
    {
        u64 value;
        return index.Find(key, value);
    }
};

constexpr u32 kFirstID = 0x80000008u;

// The keys kFirstID onward, shuffled.
std::vector<u32> Keys(u32 count)
{
    std::vector<u32> keys(count);
    for (u32 i = 0; i < count; ++i)
        keys[i] = kFirstID + i;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

template <typename Ops> typename Ops::Index *Filled(const std::vector<u32> &keys)
{
    typename Ops::Index *index = Ops::Make();
    for (u32 key : keys)
        Ops::Add(*index, key);
    return index;
}

// Held keys, or with the second argument 1 the keys past them, in the same shuffled order.
template <typename Ops> void Find(benchmark::State &state)
{
    const std::vector<u32> keys = Keys((u32)state.range(0));
    typename Ops::Index *index = Filled<Ops>(keys);
    const u32 offset = state.range(1) ? (u32)keys.size() : 0;
    size_t at = 0;
    u32 found = 0;
    for (auto _ : state)
    {
        found += Ops::Find(*index, keys[at] + offset);
        at = at + 1 == keys.size() ? 0 : at + 1;
    }
    benchmark::DoNotOptimize(found);
    delete index;
}

template <typename Ops> void RemoveAndAdd(benchmark::State &state)
{
    const std::vector<u32> keys = Keys((u32)state.range(0));
    typename Ops::Index *index = Filled<Ops>(keys);
    size_t at = 0;
    for (auto _ : state)
    {
        index->Remove(keys[at]);
        Ops::Add(*index, keys[at]);
        at = at + 1 == keys.size() ? 0 : at + 1;
    }
    delete index;
}

template <typename Ops> void Fill(benchmark::State &state)
{
    const std::vector<u32> keys = Keys((u32)state.range(0));
    for (auto _ : state)
    {
        typename Ops::Index *index = Filled<Ops>(keys);
        benchmark::DoNotOptimize(index);
        delete index;
    }
    state.SetItemsProcessed((s64)state.iterations() * state.range(0));
}

BENCHMARK_TEMPLATE(Find, SetOps)->ArgNames({"keys", "missing"})->ArgsProduct({{1000, 262144}, {0, 1}});
BENCHMARK_TEMPLATE(Find, KeyIndexOps)->ArgNames({"keys", "missing"})->ArgsProduct({{1000, 262144}, {0, 1}});
BENCHMARK_TEMPLATE(RemoveAndAdd, SetOps)->Arg(1000)->Arg(262144);
BENCHMARK_TEMPLATE(RemoveAndAdd, KeyIndexOps)->Arg(1000)->Arg(262144);
BENCHMARK_TEMPLATE(Fill, SetOps)->Arg(1000)->Arg(262144)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Fill, KeyIndexOps)->Arg(1000)->Arg(262144)->Unit(benchmark::kMicrosecond);
} // namespace
