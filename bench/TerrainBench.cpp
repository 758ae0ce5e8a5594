// Terrains of 8 x 8 and 32 x 32 chunks of 33 x 33 samples, each chunk with 50 instances of
// one vegetation layer: Terrain::Copy and Terrain::MatchAllChunkEdges, in microseconds of
// processor time per chunk; Terrain::Load of such terrains with 100 instances a chunk from a
// pack entry, also per chunk. All should cost the same per chunk whatever the grid's size.
// Terrain::UpdateVisibleChunks of one sprite layer of 100,000 instances over 16 x 16 chunks
// from the middle, in nanoseconds per listed instance. TerrainChunk::Load of a chunk record
// with 100,000 and 200,000 empty instance lists, and TerrainLayerCoverage::Read of a chunk
// list of 65,535 entries, both stored in falling key order: each should cost n log n.
// Each run starts with the caches emptied (outside the timing): the small grid would
// otherwise stay in the caches from one run to the next, and the large one not.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "PackBenchSupport.h"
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

// side x side chunks of 32 units, row by row, with rolling heights, their normals and
// `instances` instances each of one vegetation layer.
void Build(Terrain &terrain, u32 side, u32 instances = 50)
{
    u32 layer = 0;
    terrain.AddVegetationLayer(layer);
    AddRollingChunks(terrain, side, 32.0f, 33, false,
                     [&](u32 index)
                     {
                         terrain.AddChunkToVegetationLayer(index, layer);
                         for (u32 i = 0; i < instances; ++i)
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

namespace
{
// A folder of its own for the packs of this run.
const std::string &BenchFolder()
{
    static const BenchTempFolder folder("terrain-bench");
    return folder.Path();
}
} // namespace

// Terrain::Load of a record that Terrain::Save wrote, packed by PakFile::Build and opened
// through the file manager as a pack entry.
static void BM_TerrainLoadFromPack(benchmark::State &state)
{
    StartKernel();
    Kernel *kernel = Kernel::GetInstance();
    const u32 side = (u32)state.range(0);
    const std::string folder = BenchFolder() + "/terrain" + std::to_string(side);
    mkdir(folder.c_str(), 0755);
    kernel->SetDataPath(String((folder + "/").c_str()));
    bool saved = false;
    {
        Terrain source;
        Build(source, side, 100);
        source.GetChunkTree().Build(&source);
        File file;
        saved = file.OpenForWrite((folder + "/Terrain.bin").c_str(), true, 1u << 20) && source.Save(file) &&
                file.Close();
    }
    PakFile reader;
    if (!saved || !PackOneFile(folder, "Terrain.bin", "terrain", "bin", reader))
    {
        state.SkipWithError("cannot build the pack");
        return;
    }
    FileManager *files = kernel->GetFileManager();
    files->AddPack(&reader);
    double spent = 0.0;
    for (auto _ : state)
    {
        Terrain *loaded = QEL_NEW(Terrain, kMemTerrain);
        EvictCaches();
        const double t0 = ThreadMicroseconds();
        File file;
        if (!file.OpenForRead("Terrain.bin", true, " ", true, 0, false) || !loaded->Load(file))
            state.SkipWithError("the load failed");
        file.Close();
        spent += ThreadMicroseconds() - t0;
        benchmark::DoNotOptimize(loaded->GetChunkCount());
        QEL_DELETE(loaded);
    }
    files->RemovePack(&reader);
    state.counters["us_per_chunk"] = spent / ((double)state.iterations() * side * side);
}
BENCHMARK(BM_TerrainLoadFromPack)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// One sprite layer of 100,000 instances spread over 16 x 16 chunks of 32 units, the camera
// in the middle looking along +Z with a view distance of `range`: the frame's visibility step.
static void BM_TerrainUpdateVisibleChunks(benchmark::State &state)
{
    StartKernel();
    const f32 viewDistance = (f32)state.range(0);
    Terrain terrain;
    u32 layer = 0;
    terrain.AddVegetationLayer(layer);
    terrain.SetVegetationLayerViewDistance(layer, viewDistance);
    const u32 perChunk = 100000 / 256 + 1;
    u32 added = 0;
    AddRollingChunks(terrain, 16, 32.0f, 9, false,
                     [&](u32 index)
                     {
                         terrain.AddChunkToVegetationLayer(index, layer);
                         // Positions are from the chunk's object, at its corner.
                         for (u32 i = 0; i < perChunk && added < 100000; ++i, ++added)
                             terrain.AddVegetationInstance(index, layer,
                                                           {(f32)(i % 20) * 1.6f, 0.0f, (f32)(i / 20) * 1.6f},
                                                           {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0x608040FF);
                     });
    terrain.ComputeBounds();
    terrain.GetChunkTree().Build(&terrain);
    Object *camera = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeCamera, 0);
    camera->transform.SetTranslation({256.0f, 2.0f, 256.0f}, Transform::kGlobalSpace);
    camera->transform.LookAt({256.0f, 1.0f, 400.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, Transform::kGlobalSpace);
    camera->UpdateTransforms(true);
    ObjectCameraAttributes *attributes =
        static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    attributes->UpdateProjection(0.75f, 0);
    Array<Object *> cameras;
    cameras.Add(camera);
    terrain.UpdateVisibleChunks(cameras);
    double spent = 0.0;
    for (auto _ : state)
    {
        const double t0 = ThreadMicroseconds();
        terrain.UpdateVisibleChunks(cameras);
        spent += ThreadMicroseconds() - t0;
        benchmark::DoNotOptimize(terrain.GetVegetationLayer(layer)->visibleInstances.items);
    }
    const u32 listed = terrain.GetVegetationLayer(layer)->visibleInstances.count;
    state.counters["listed"] = listed;
    state.counters["ns_per_listed"] = listed ? spent * 1e3 / ((double)state.iterations() * listed) : 0.0;
    camera->Release();
}
BENCHMARK(BM_TerrainUpdateVisibleChunks)
    ->Arg(30)
    ->Arg(60)
    ->Arg(120)
    ->Arg(250)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

namespace
{
// A file in the benchmark's folder holding what `write` writes, its cursor at the start.
template <typename Write> bool OpenRecord(File &file, const char *name, Write write)
{
    if (!file.OpenForWrite((BenchFolder() + "/" + name).c_str(), true, 1u << 20))
        return false;
    write(file);
    file.SetCursor(0);
    return true;
}
} // namespace

// A chunk record of `lists` empty instance lists, keys falling from lists - 1 to 0.
static void BM_TerrainChunkLoadManyLists(benchmark::State &state)
{
    const u32 lists = (u32)state.range(0);
    File file;
    const bool opened = OpenRecord(file, "lists.bin",
                                   [lists](File &out)
                                   {
                                       const Vector3 zero = {0.0f, 0.0f, 0.0f};
                                       out.WriteUInt32(0);
                                       for (int i = 0; i < 3; ++i)
                                           out.WriteVector3(&zero.x);
                                       TerrainChunkHeights().Write(out);
                                       for (int i = 0; i < 3; ++i)
                                           out.WriteString(String());
                                       out.WriteUInt32(lists);
                                       for (u32 key = lists; key-- > 0;)
                                       {
                                           out.WriteUInt32(key);
                                           out.WriteUInt32(0);
                                       }
                                   });
    if (!opened)
    {
        state.SkipWithError("cannot write the record");
        return;
    }
    for (auto _ : state)
    {
        file.SetCursor(0);
        TerrainChunk chunk;
        if (!chunk.Load(file, 39) || chunk.instances.keys.count != lists)
            state.SkipWithError("the load failed");
        benchmark::DoNotOptimize(chunk.instances.keys.items);
    }
    file.Close();
}
BENCHMARK(BM_TerrainChunkLoadManyLists)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A layer's chunk list of 65,535 entries with empty masks, chunks falling from 65,534 to 0.
static void BM_TerrainLayerCoverageReadLongList(benchmark::State &state)
{
    File file;
    const bool opened = OpenRecord(file, "coverage.bin",
                                   [](File &out)
                                   {
                                       out.WriteUInt16(0xFFFF);
                                       for (u32 chunk = 0xFFFF; chunk-- > 0;)
                                       {
                                           out.WriteUInt16((u16)chunk);
                                           out.WriteByte(0);
                                       }
                                   });
    if (!opened)
    {
        state.SkipWithError("cannot write the record");
        return;
    }
    for (auto _ : state)
    {
        file.SetCursor(0);
        TerrainLayerCoverage coverage;
        if (!coverage.Read(file, true) || coverage.GetChunkCount() != 0xFFFF)
            state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(coverage.GetChunk(0));
    }
    file.Close();
}
BENCHMARK(BM_TerrainLayerCoverageReadLongList)->Unit(benchmark::kMillisecond);
