// Freeing many small string buffers: 10^6 and 4x10^6 16-byte buffers taken from the process's
// manager, then given back in the order they were taken (as a collection or the close of a
// script state gives back the blocks of millions of objects made one after the other), or in
// a shuffled order. Only the frees are timed; the counter "per free" is the time of one.
// Finding a freed buffer's pool does not grow with the number of pools (one per 8,192
// buffers of the class), so the time per free stays about the same from 10^6 to 4x10^6.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/StringManager.h"

namespace
{
void FreeSmallBuffers(benchmark::State &state, bool shuffled)
{
    StringManager *manager = StringManager::GetInstance();
    const size_t count = size_t(state.range(0));
    std::vector<char *> buffers(count);
    std::mt19937 random(1);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (char *&buffer : buffers)
            buffer = manager->Alloc(16);
        if (shuffled)
            std::shuffle(buffers.begin(), buffers.end(), random);
        state.ResumeTiming();
        for (char *&buffer : buffers)
            manager->Free(16, buffer);
    }
    // Seconds per free, printed with its prefix ("25n" for 25 ns).
    state.counters["per free"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void StringManager_FreeSmallBuffersInOrder(benchmark::State &state)
{
    FreeSmallBuffers(state, false);
}
BENCHMARK(StringManager_FreeSmallBuffersInOrder)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

void StringManager_FreeSmallBuffersShuffled(benchmark::State &state)
{
    FreeSmallBuffers(state, true);
}
BENCHMARK(StringManager_FreeSmallBuffersShuffled)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
} // namespace
