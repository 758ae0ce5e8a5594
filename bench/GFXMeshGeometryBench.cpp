// Mesh geometry: WeldVertices on a 300,000-vertex triangle soup in which each vertex appears
// six times, beside libmeshoptimizer's exact remap of the same vertices
// (meshopt_generateVertexRemap then meshopt_remapVertexBuffer); and BuildSphere with 20
// segments and its finishing passes.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
// Times an engine weld, a library remap and a sphere build as separate benchmark cases. The two
// weld cases read the same static soup, so their items per second compare directly, and each
// reports how many vertices it kept. The engine cases first start the kernel, which happens once
// per process; the remap needs only the bytes. Welding changes its subset, so fresh buffers are
// made for each iteration with the clock paused.
const u32 kSoupVertices = 300000;
const u32 kCopies = 6;
// Must equal both the eight floats made per vertex (8 x 4 = 32 bytes) and the vertex size of
// layout 1, because the soup is copied whole into such a buffer.
const u32 kStride = 32;

void Quiet(u32, const char *) {}

void StartKernel()
{
    static const BenchTempFolder folder("geometry-bench");
    // The static's initializer runs once, however many cases call this. The callbacks go in before
    // Init so that its messages are silenced too.
    static bool started = []
    {
        Log::SetMessageCallback(Quiet);
        Log::SetWarningCallback(Quiet);
        GameContext::Install(*Kernel::GetInstance());
        Kernel::GetInstance()->Init(1);
        Kernel::GetInstance()->SetDataPath(String(folder.Path().c_str()));
        return true;
    }();
    (void)started;
}

// The soup's vertices in layout 1: 50,000 distinct vertices scattered in a 100-unit cube,
// each written at six places of the list in a shuffled order.
const std::vector<u8> &Soup()
{
    static const std::vector<u8> bytes = []
    {
        const u32 unique = kSoupVertices / kCopies;
        u32 seed = 39;
        // Arithmetic wraps modulo 2^32. The shift drops the low bits, which repeat soonest in such
        // a generator, and the fixed seed gives the same soup on each run.
        auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        std::vector<f32> distinct(size_t(unique) * 8);
        // All eight floats get a value from 0 to 99.9999, not just the position: 123456 becomes
        // 12.3456.
        for (f32 &value : distinct)
            value = f32(next() % 1000000) / 10000.0f;
        std::vector<u32> order(kSoupVertices);
        for (u32 i = 0; i < kSoupVertices; ++i)
            order[i] = i % unique;
        // Fisher-Yates shuffle: i + 1 lets an entry stay where it is.
        for (u32 i = kSoupVertices - 1; i > 0; --i)
            std::swap(order[i], order[next() % (i + 1)]);
        std::vector<u8> out(size_t(kSoupVertices) * kStride);
        // The source offset counts floats and the target offset counts bytes: distinct vertex 3
        // starts at float 24, which is byte 96.
        for (u32 i = 0; i < kSoupVertices; ++i)
            std::memcpy(out.data() + size_t(i) * kStride, distinct.data() + size_t(order[i]) * 8, kStride);
        return out;
    }();
    return bytes;
}

void BM_WeldVertices(benchmark::State &state)
{
    StartKernel();
    const std::vector<u8> &soup = Soup();
    u32 kept = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        GFXMeshSubset subset;
        GFXVertexBuffer *vertices = nullptr;
        GFXIndexBuffer *indices = nullptr;
        // Indices take four bytes because the highest, 299,999, does not fit in 16 bits.
        if (!GFXVertexBuffer::Create(1, 0, 0, kSoupVertices, &vertices) ||
            !GFXIndexBuffer::Create(4, 0, 0, kSoupVertices, &indices))
            std::abort();
        std::memcpy(vertices->GetData(), soup.data(), soup.size());
        // Corner i uses vertex i, so nothing is shared before the weld.
        for (u32 i = 0; i < kSoupVertices; ++i)
            std::memcpy(indices->GetData() + size_t(i) * 4, &i, 4);
        subset.SetVertexBuffer(vertices);
        subset.SetIndexBuffer(indices);
        // The subset keeps using both buffers, so this relies on the setters holding their own
        // references.
        vertices->Release();
        indices->Release();
        state.ResumeTiming();

        subset.WeldVertices();

        state.PauseTiming();
        // Read before Clear empties the subset. Clearing while paused keeps that work out of the
        // destructor, which runs after timing resumes.
        kept = subset.GetVertexBuffer()->GetVertexCount();
        subset.Clear();
        state.ResumeTiming();
    }
    state.counters["kept"] = kept;
    state.SetItemsProcessed(state.iterations() * kSoupVertices);
}
BENCHMARK(BM_WeldVertices)->Unit(benchmark::kMillisecond);

void BM_MeshoptimizerRemap(benchmark::State &state)
{
    const std::vector<u8> &soup = Soup();
    std::vector<unsigned int> remap(kSoupVertices);
    std::vector<u8> compact(soup.size());
    size_t kept = 0;
    for (auto _ : state)
    {
        // A null index list means unindexed input, so the index count equals the vertex count. The
        // table filled here drives the copy below.
        kept = meshopt_generateVertexRemap(remap.data(), nullptr, kSoupVertices, soup.data(), kSoupVertices,
                                           kStride);
        meshopt_remapVertexBuffer(compact.data(), soup.data(), kSoupVertices, kStride, remap.data());
        benchmark::DoNotOptimize(compact.data());
    }
    state.counters["kept"] = f64(kept);
    state.SetItemsProcessed(state.iterations() * kSoupVertices);
}
BENCHMARK(BM_MeshoptimizerRemap)->Unit(benchmark::kMillisecond);

void BM_BuildSphere(benchmark::State &state)
{
    StartKernel();
    u32 vertices = 0;
    for (auto _ : state)
    {
        // Creating and destroying the subset is part of the measured time.
        GFXMeshSubset subset;
        MeshGenerator::Get()->BuildSphere(&subset, {0, 0, 0}, 1, 20);
        vertices = subset.GetVertexBuffer()->GetVertexCount();
    }
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_BuildSphere)->Unit(benchmark::kMicrosecond);
} // namespace
