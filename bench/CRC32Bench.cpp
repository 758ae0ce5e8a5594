// CRC-32 throughput of the engine's checksum against zlib's crc32 over the same 64 MiB buffer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "EngineCore/LowLevel/Core/CRC32.h"

static const u32 kBufferSize = 64u << 20;

static const std::vector<u8> &Buffer()
{
    static std::vector<u8> bytes = [] {
        std::vector<u8> data(kBufferSize);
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

// The figure the goal is stated in: engine throughput / zlib throughput, best of five runs each.
static void BM_RatioToZlib(benchmark::State &state)
{
    const std::vector<u8> &bytes = Buffer();
    typedef std::chrono::steady_clock Clock;
    double ratio = 0.0;
    for (auto _ : state)
    {
        double engineBest = 1e9, zlibBest = 1e9;
        for (int run = 0; run < 5; ++run)
        {
            Clock::time_point t0 = Clock::now();
            benchmark::DoNotOptimize(CRC32::Compute(kBufferSize, bytes.data()));
            Clock::time_point t1 = Clock::now();
            benchmark::DoNotOptimize(crc32(0L, bytes.data(), kBufferSize));
            Clock::time_point t2 = Clock::now();
            engineBest = std::min(engineBest, std::chrono::duration<double>(t1 - t0).count());
            zlibBest = std::min(zlibBest, std::chrono::duration<double>(t2 - t1).count());
        }
        ratio = zlibBest / engineBest;
    }
    state.counters["engine_vs_zlib"] = ratio;
    printf("CRC32 throughput: %.2fx zlib (goal >= 0.5x)\n", ratio);
}
BENCHMARK(BM_RatioToZlib)->Iterations(1)->Unit(benchmark::kMillisecond);
