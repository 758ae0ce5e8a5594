// Array against std::vector on appends, insertions and removals. Each benchmark runs the
// same work on both containers in every iteration; the reported time is Array's and the
// counter "array/vector" is the ratio of the two totals (below 1 means Array is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "EngineCore/LowLevel/Core/Array.h"

namespace
{
using Clock = std::chrono::steady_clock;

struct ArrayOps
{
    using Container = Array<u32>;
    static void Reserve(Container &c, u32 n) { c.Grow(n); }
    static void Push(Container &c, u32 v) { c.Add(v); }
    static void Insert(Container &c, u32 at, u32 v) { c.InsertAt(at, v); }
    static void Remove(Container &c, u32 at) { c.RemoveAt(at); }
    static u32 Size(const Container &c) { return c.count; }
    static const u32 *Data(const Container &c) { return c.items; }
};

struct VectorOps
{
    using Container = std::vector<u32>;
    static void Reserve(Container &c, u32 n) { c.reserve(n); }
    static void Push(Container &c, u32 v) { c.push_back(v); }
    static void Insert(Container &c, u32 at, u32 v) { c.insert(c.begin() + at, v); }
    static void Remove(Container &c, u32 at) { c.erase(c.begin() + at); }
    static u32 Size(const Container &c) { return u32(c.size()); }
    static const u32 *Data(const Container &c) { return c.data(); }
};

// Appends n items to a fresh container, growth included.
template <typename Ops> void PushWork(u32 n)
{
    typename Ops::Container c;
    for (u32 i = 0; i < n; ++i)
        Ops::Push(c, i);
    benchmark::DoNotOptimize(Ops::Data(c));
}

// Appends n items into a block reserved beforehand: the append step alone.
template <typename Ops> void PushReservedWork(u32 n)
{
    typename Ops::Container c;
    Ops::Reserve(c, n);
    for (u32 i = 0; i < n; ++i)
        Ops::Push(c, i);
    benchmark::DoNotOptimize(Ops::Data(c));
}

// Builds n items by inserting each in the middle.
template <typename Ops> void InsertWork(u32 n)
{
    typename Ops::Container c;
    for (u32 i = 0; i < n; ++i)
        Ops::Insert(c, Ops::Size(c) / 2, i);
    benchmark::DoNotOptimize(Ops::Data(c));
}

// Fills n items, then empties the container by removing from the middle.
template <typename Ops> void RemoveWork(u32 n)
{
    typename Ops::Container c;
    for (u32 i = 0; i < n; ++i)
        Ops::Push(c, i);
    while (Ops::Size(c))
        Ops::Remove(c, Ops::Size(c) / 2);
    benchmark::DoNotOptimize(Ops::Data(c));
}

template <void (*ArrayWork)(u32), void (*VectorWork)(u32)> void Compare(benchmark::State &state)
{
    const u32 n = u32(state.range(0));
    double arraySeconds = 0, vectorSeconds = 0;
    bool arrayFirst = true;
    for (auto _ : state)
    {
        // Alternate which container runs first, so neither always inherits the other's
        // freshly released blocks and warm caches.
        double a, v;
        if (arrayFirst)
        {
            const auto t0 = Clock::now();
            ArrayWork(n);
            const auto t1 = Clock::now();
            VectorWork(n);
            const auto t2 = Clock::now();
            a = std::chrono::duration<double>(t1 - t0).count();
            v = std::chrono::duration<double>(t2 - t1).count();
        }
        else
        {
            const auto t0 = Clock::now();
            VectorWork(n);
            const auto t1 = Clock::now();
            ArrayWork(n);
            const auto t2 = Clock::now();
            v = std::chrono::duration<double>(t1 - t0).count();
            a = std::chrono::duration<double>(t2 - t1).count();
        }
        arrayFirst = !arrayFirst;
        arraySeconds += a;
        vectorSeconds += v;
        state.SetIterationTime(a);
    }
    state.counters["array/vector"] = arraySeconds / vectorSeconds;
    state.counters["vector_ns"] = benchmark::Counter(vectorSeconds * 1e9, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK(Compare<PushWork<ArrayOps>, PushWork<VectorOps>>)
    ->Name("Push")
    ->UseManualTime()
    ->Arg(16)
    ->Arg(1024)
    ->Arg(100000);
BENCHMARK(Compare<PushReservedWork<ArrayOps>, PushReservedWork<VectorOps>>)
    ->Name("PushReserved")
    ->UseManualTime()
    ->Arg(1024)
    ->Arg(100000);
BENCHMARK(Compare<InsertWork<ArrayOps>, InsertWork<VectorOps>>)
    ->Name("InsertMiddle")
    ->UseManualTime()
    ->Arg(16)
    ->Arg(1024)
    ->Arg(10000);
BENCHMARK(Compare<RemoveWork<ArrayOps>, RemoveWork<VectorOps>>)
    ->Name("RemoveMiddle")
    ->UseManualTime()
    ->Arg(16)
    ->Arg(1024)
    ->Arg(10000);
