// Freeing many small string buffers: 10^6 and 4x10^6 16-byte buffers taken from the process's
// manager, then given back in the order they were taken, as a collection or the close of a
// script state gives back the blocks of millions of objects. Only the frees are timed; the
// counter "ns/free" is the time of one. Finding a freed buffer's pool does not grow with the
// number of pools (one per 8,192 buffers of the class), so the time per free stays about the
// same from 10^6 to 4x10^6.
#include <benchmark/benchmark.h>

#include <vector>

#include "EngineCore/LowLevel/Core/StringManager.h"

namespace
{
void StringManager_FreeSmallBuffers(benchmark::State &state)
{
    StringManager *manager = StringManager::GetInstance();
    const size_t count = size_t(state.range(0));
    std::vector<char *> buffers(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (char *&buffer : buffers)
            buffer = manager->Alloc(16);
        state.ResumeTiming();
        for (char *&buffer : buffers)
            manager->Free(16, buffer);
    }
    // Seconds per free, printed with its prefix ("25n" for 25 ns).
    state.counters["per free"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(StringManager_FreeSmallBuffers)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
} // namespace
