// Meshes: the partition's frustum query on a 65,025-vertex grid subset with about a quarter
// of it in view, beside testing every triangle against the same frustum; and the load of a
// 20 MiB mesh file beside a plain fread of the same file (into the same block each time,
// and into a new one).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubsetPartition.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GridMeshSupport.h"

namespace
{
const u32 kGridSide = 255;
const u32 kFileSubsets = 7;

void Quiet(u32, const char *) {}

// The kernel on a private data folder, started once for the program.
const std::string &DataFolder()
{
    static const BenchTempFolder temp("mesh-bench");
    static std::string folder = []
    {
        const std::string made = temp.Path();
        Log::SetMessageCallback(Quiet);
        Log::SetWarningCallback(Quiet);
        GameContext::Install(*Kernel::GetInstance());
        Kernel::GetInstance()->Init(1);
        Kernel::GetInstance()->SetDataPath(String(made.c_str()));
        return made;
    }();
    return folder;
}

// A camera at the origin looking down -Z whose view at z = -50 is [-25, 25] both ways: a
// quarter of the grid.
Frustum QuarterView()
{
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetPerspective(std::atan(0.5f), std::atan(0.5f), 1.0f, 200.0f, false);
    Frustum frustum;
    frustum.Build(view, projection);
    return frustum;
}

// Every triangle's box tested against the frustum, the visible ones written out: the
// work the partition saves.
u32 CollectByBruteForce(const GFXMeshSubset &subset, const Frustum &frustum, u16 *out)
{
    const u8 *vertices = subset.GetVertexBuffer()->GetData();
    const u16 *indices = reinterpret_cast<const u16 *>(subset.GetIndexBuffer()->GetData());
    const u32 count = subset.GetIndexBuffer()->GetIndexCount();
    u32 written = 0;
    for (u32 i = 0; i < count; i += 3)
    {
        Vector3 p[3];
        for (u32 k = 0; k < 3; ++k)
            std::memcpy(&p[k], vertices + indices[i + k] * 32, sizeof(Vector3));
        BoundingBox box = {p[0], p[0]};
        box.Merge({p[1], p[1]});
        box.Merge({p[2], p[2]});
        if (!frustum.IntersectsBox(box))
            continue;
        std::memcpy(out + written, indices + i, 3 * sizeof(u16));
        written += 3;
    }
    return written;
}

// Both ways in turn within each iteration, so that the ratio compares the same moments of
// the machine (goal: the partition at least 4 times as fast).
void BM_CollectVisibleIndices(benchmark::State &state)
{
    DataFolder();
    GFXMeshSubset subset;
    FillGrid(&subset, kGridSide, kGridSide, 0.0f);
    if (!subset.BuildSpatialPartition(32))
    {
        state.SkipWithError("no partition");
        return;
    }
    const u32 indexCount = subset.GetIndexBuffer()->GetIndexCount();
    GFXIndexBuffer *out = nullptr;
    if (!GFXIndexBuffer::Create(2, 1, 0, indexCount, &out))
    {
        state.SkipWithError("no output buffer");
        return;
    }
    std::vector<u16> bruteOut(indexCount);
    const Frustum frustum = QuarterView();
    typedef std::chrono::steady_clock Clock;
    Clock::duration partition{}, brute{};
    u32 bruteCount = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        subset.GetSpatialPartition()->CollectVisibleIndices(out, frustum, nullptr);
        const Clock::time_point middle = Clock::now();
        bruteCount = CollectByBruteForce(subset, frustum, bruteOut.data());
        const Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(bruteOut.data());
        partition += middle - start;
        brute += end - middle;
    }
    const double partitionSeconds = std::chrono::duration<double>(partition).count();
    const double bruteSeconds = std::chrono::duration<double>(brute).count();
    state.counters["partition_us"] = partitionSeconds * 1e6 / double(state.iterations());
    state.counters["brute_force_us"] = bruteSeconds * 1e6 / double(state.iterations());
    state.counters["speed_ratio"] = partitionSeconds > 0.0 ? bruteSeconds / partitionSeconds : 0.0;
    state.counters["visible_share"] = double(bruteCount) / indexCount;
    state.counters["drawn_share"] = double(out->GetDrawCount()) / indexCount;
    state.counters["depth"] = subset.GetSpatialPartition()->GetDepth();
    out->Release();
}
BENCHMARK(BM_CollectVisibleIndices)->Unit(benchmark::kMicrosecond);

// Seven grid subsets of 65,025 vertices and 387,096 indices: about 20 MiB.
const std::string &MeshFilePath()
{
    static std::string path = []
    {
        const std::string folder = DataFolder();
        mkdir((folder + "/Resources").c_str(), 0755);
        mkdir((folder + "/Resources/Meshes").c_str(), 0755);
        GFXMesh *mesh =
            static_cast<GFXMesh *>(Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(
                kResourceMesh, String("Big"), false));
        for (u32 i = 0; i < kFileSubsets; ++i)
            FillGrid(mesh->AddSubset(), kGridSide, kGridSide, f32(i));
        const bool saved = mesh->Save();
        mesh->Release();
        return saved ? folder + "/Resources/Meshes/Big.msh" : std::string();
    }();
    return path;
}

long FileSize(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

void BM_MeshLoad(benchmark::State &state)
{
    const std::string &path = MeshFilePath();
    if (path.empty())
    {
        state.SkipWithError("no mesh file");
        return;
    }
    for (auto _ : state)
    {
        GFXMesh *mesh =
            static_cast<GFXMesh *>(Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(
                kResourceMesh, String("Big"), false));
        if (!mesh->Load())
            state.SkipWithError("load failed");
        mesh->Release();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(FileSize(path)));
}
BENCHMARK(BM_MeshLoad)->Unit(benchmark::kMillisecond);

void BM_FreadSameFile(benchmark::State &state)
{
    const std::string &path = MeshFilePath();
    const long size = FileSize(path);
    std::vector<char> bytes(size_t(size > 0 ? size : 1));
    for (auto _ : state)
    {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            state.SkipWithError("read failed");
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_FreadSameFile)->Unit(benchmark::kMillisecond);

// The same read into a block allocated and touched anew each time, as a load must: on a
// machine where page faults are dear, most of a load's time.
void BM_FreadIntoNewBlock(benchmark::State &state)
{
    const std::string &path = MeshFilePath();
    const long size = FileSize(path);
    for (auto _ : state)
    {
        std::vector<char> bytes(size_t(size > 0 ? size : 1));
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            state.SkipWithError("read failed");
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_FreadIntoNewBlock)->Unit(benchmark::kMillisecond);
} // namespace
