// CRC-32 throughput of the engine's checksum (folding and table methods) against zlib's
// crc32 over the same 64 MiB buffer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "EngineCore/LowLevel/Core/CRC32.h"

// The benchmarks run the engine's checksum and zlib's over one shared buffer of 67,108,864 bytes,
// which is filled once and then only read. The first three report the throughput of one method
// each, and the last times all three in turn and reports ratios. The choice between folding and
// tables is a switch held by CRC32 itself, so code that turns folding off must turn it on again
// before anything else is measured.
static const u32 kBufferSize = 64u << 20;

static const std::vector<u8> &Buffer()
{
    static std::vector<u8> bytes = []
    {
        std::vector<u8> data(kBufferSize);
        // The fixed start value gives the same bytes in each run. The state wraps at 32 bits, and
        // its top byte is taken because the low bits of such a generator repeat after short
        // periods.
        u32 state = 0x9E3779B9u;
        for (u8 &b : data)
        {
            state = state * 1664525u + 1013904223u;
            b = static_cast<u8>(state >> 24);
        }
        return data;
    }();
    return bytes;
}

static void BM_EngineCRC32(benchmark::State &state)
{
    const std::vector<u8> &bytes = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32::Compute(kBufferSize, bytes.data()));
    // The cast makes the product 64 bits wide, as 64 iterations of 64 MiB already reach 2^32
    // bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_EngineCRC32)->Unit(benchmark::kMillisecond);

static void BM_ZlibCRC32(benchmark::State &state)
{
    const std::vector<u8> &bytes = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, bytes.data(), kBufferSize));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_ZlibCRC32)->Unit(benchmark::kMillisecond);

static void BM_EngineCRC32TableOnly(benchmark::State &state)
{
    const std::vector<u8> &bytes = Buffer();
    CRC32::EnableFolding(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32::Compute(kBufferSize, bytes.data()));
    // Without this, the benchmarks that run later would measure the table method under the
    // engine's name.
    CRC32::EnableFolding(true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_EngineCRC32TableOnly)->Unit(benchmark::kMillisecond);

// The figure the goal is stated in: engine throughput / zlib throughput on 64 MiB, best of
// seven runs each, taken in turns; the table method alone is shown beside it.
static void BM_RatioToZlib(benchmark::State &state)
{
    const std::vector<u8> &bytes = Buffer();
    typedef std::chrono::steady_clock Clock;
    double ratio = 0.0, tableRatio = 0.0;
    for (auto _ : state)
    {
        // Start values far above any real time in seconds, so the first run replaces them.
        double engineBest = 1e9, tableBest = 1e9, zlibBest = 1e9;
        // Taking the three in turn within each run spreads slow spells of the machine over all of
        // them, and keeping the shortest time drops the disturbed runs.
        for (int run = 0; run < 7; ++run)
        {
            Clock::time_point t0 = Clock::now();
            benchmark::DoNotOptimize(CRC32::Compute(kBufferSize, bytes.data()));
            Clock::time_point t1 = Clock::now();
            benchmark::DoNotOptimize(crc32(0L, bytes.data(), kBufferSize));
            Clock::time_point t2 = Clock::now();
            CRC32::EnableFolding(false);
            benchmark::DoNotOptimize(CRC32::Compute(kBufferSize, bytes.data()));
            CRC32::EnableFolding(true);
            Clock::time_point t3 = Clock::now();
            engineBest = std::min(engineBest, std::chrono::duration<double>(t1 - t0).count());
            zlibBest = std::min(zlibBest, std::chrono::duration<double>(t2 - t1).count());
            tableBest = std::min(tableBest, std::chrono::duration<double>(t3 - t2).count());
        }
        // The byte count is the same on both sides, so the throughput ratio is the inverse ratio
        // of the times: 25 ms for zlib against 10 ms for the engine gives 2.5.
        ratio = zlibBest / engineBest;
        tableRatio = zlibBest / tableBest;
    }
    state.counters["engine_vs_zlib"] = ratio;
    state.counters["table_vs_zlib"] = tableRatio;
    printf("CRC32 throughput on 64 MiB: %.2fx zlib (goal >= 2x; folding %s), table method alone %.2fx\n",
           ratio, CRC32::HasFolding() ? "on" : "not available", tableRatio);
}
// One iteration already holds the seven rounds. The time reported covers all of them together, so
// the result is in the counters and the printed line.
BENCHMARK(BM_RatioToZlib)->Iterations(1)->Unit(benchmark::kMillisecond);
