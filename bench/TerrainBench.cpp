// Terrains of 8 x 8 and 32 x 32 chunks of 33 x 33 samples, each chunk with 50 instances of
// one vegetation layer: Terrain::Copy and Terrain::MatchAllChunkEdges, in microseconds of
// processor time per chunk. Both should cost the same per chunk whatever the grid's size.
// Each run starts with the caches emptied (outside the timing): the small grid would
// otherwise stay in the caches from one run to the next, and the large one not.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "TerrainBenchSupport.h"

namespace
{
void StartKernel()
{
    static bool started = []
    {
        WorldContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(1);
    }();
    (void)started;
}

// This thread's processor time in microseconds: the machine may be shared.
double ThreadMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec * 1e-3;
}

// Reads and writes a block larger than the processor's caches.
void EvictCaches()
{
    static std::vector<u8> block(64u << 20);
    for (size_t i = 0; i < block.size(); i += 64)
        block[i] = (u8)(block[i] + 1);
    benchmark::DoNotOptimize(block.data());
}

// side x side chunks of 32 units, row by row, with rolling heights, their normals and 50
// instances each of one vegetation layer.
void Build(Terrain &terrain, u32 side)
{
    u32 layer = 0;
    terrain.AddVegetationLayer(layer);
    AddRollingChunks(terrain, side, 32.0f, 33, false,
                     [&](u32 index)
                     {
                         terrain.AddChunkToVegetationLayer(index, layer);
                         for (u32 i = 0; i < 50; ++i)
                             terrain.AddVegetationInstance(index, layer,
                                                           {(f32)(i % 7) * 4.0f, 0.0f, (f32)(i / 7) * 4.0f},
                                                           {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.8f, 0x608040FF);
                     });
    terrain.ComputeBounds();
}
} // namespace

static void BM_TerrainCopy(benchmark::State &state)
{
    StartKernel();
    const u32 side = (u32)state.range(0);
    Terrain source;
    Build(source, side);
    double spent = 0.0;
    for (auto _ : state)
    {
        Terrain *copy = QEL_NEW(Terrain, kMemTerrain);
        EvictCaches();
        const double t0 = ThreadMicroseconds();
        copy->Copy(source);
        spent += ThreadMicroseconds() - t0;
        benchmark::DoNotOptimize(copy->GetChunkCount());
        QEL_DELETE(copy);
    }
    state.counters["us_per_chunk"] = spent / ((double)state.iterations() * side * side);
}
BENCHMARK(BM_TerrainCopy)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

static void BM_TerrainMatchAllChunkEdges(benchmark::State &state)
{
    StartKernel();
    const u32 side = (u32)state.range(0);
    Terrain terrain;
    Build(terrain, side);
    double spent = 0.0;
    for (auto _ : state)
    {
        EvictCaches();
        const double t0 = ThreadMicroseconds();
        terrain.MatchAllChunkEdges();
        spent += ThreadMicroseconds() - t0;
        benchmark::DoNotOptimize(terrain.GetChunk(0)->heights.GetSamples());
    }
    state.counters["us_per_chunk"] = spent / ((double)state.iterations() * side * side);
}
BENCHMARK(BM_TerrainMatchAllChunkEdges)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
