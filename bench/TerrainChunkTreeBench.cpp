// The terrain chunk tree on the headless device, in processor time.
// BM_ChunkTreeUpdate: TerrainChunkTree::Update over grids of 16 x 16 and 64 x 64 chunks (341
// and 5461 nodes) with the camera standing still after the first frame, in microseconds per
// frame and per drawn entry; the cost should follow the drawn nodes, not the tree's size.
// BM_BuildNodeMesh: the leaf meshes of an 8 x 8 grid at resolutions 8, 16, 32 and 64 in
// nanoseconds per vertex, beside a plain loop that writes the same vertices and indices
// straight from the height blocks into arrays and uploads them with glBufferData; `ratio` is
// the first over the second.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "HeadlessSceneSupport.h"
#include "TerrainBenchSupport.h"

namespace
{
double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e9 + now.tv_nsec;
}

bool StartOnce()
{
    static bool started = StartHeadlessKernel(64, 64) != nullptr;
    return started;
}

// side x side chunks of 16 units with n x n samples of rolling ground, their objects at
// the chunk centres, and the tree over them.
void Build(Terrain &terrain, u32 side, u8 n, u8 resolution)
{
    AddRollingChunks(terrain, side, 16.0f, n, true, [](u32) {});
    terrain.ComputeBounds();
    terrain.SetNodeMeshResolution(resolution);
    terrain.GetChunkTree().Build(&terrain);
}
} // namespace

static void BM_ChunkTreeUpdate(benchmark::State &state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no headless device");
        return;
    }
    const u32 side = (u32)state.range(0);
    Terrain terrain;
    Build(terrain, side, 9, 8);
    Object *camera = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeCamera, 0);
    camera->transform.SetTranslation({40.0f, 25.0f, 40.0f}, Transform::kGlobalSpace);
    Array<Object *> cameras;
    cameras.Add(camera);
    TerrainChunkTree &tree = terrain.GetChunkTree();
    // The first frame builds the meshes of what it draws.
    tree.Update(cameras);
    double spent = 0.0;
    for (auto _ : state)
    {
        const double t0 = ThreadNanoseconds();
        tree.Update(cameras);
        spent += ThreadNanoseconds() - t0;
        benchmark::DoNotOptimize(tree.GetDrawEntryCount());
    }
    const double frames = (double)state.iterations();
    state.counters["nodes"] = tree.GetNodeCount();
    state.counters["entries"] = tree.GetDrawEntryCount();
    state.counters["us_per_frame"] = spent / frames * 1e-3;
    state.counters["ns_per_entry"] = spent / (frames * tree.GetDrawEntryCount());
    camera->Release();
}
BENCHMARK(BM_ChunkTreeUpdate)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

static void BM_BuildNodeMesh(benchmark::State &state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no headless device");
        return;
    }
    const u32 r = (u32)state.range(0);
    const u32 n = r + 1;
    // The 64 leaves of an 8 x 8 grid are built between two readings of the clock, which
    // costs a system call on some machines.
    const u32 side = 8;
    Terrain terrain;
    Build(terrain, side, (u8)(r + 1), (u8)r);
    TerrainChunkTree &tree = terrain.GetChunkTree();
    std::vector<u32> leaves;
    for (u32 i = 0; i < tree.GetNodeCount(); ++i)
    {
        if (tree.GetNode(i)->IsLeaf())
            leaves.push_back(i);
    }
    std::vector<f32> vertices(n * n * 8);
    std::vector<u16> indices(r * r * 6);
    GLuint buffers[2] = {0, 0};
    double engine = 0.0, plain = 0.0;
    for (auto _ : state)
    {
        for (u32 leaf : leaves)
            tree.ReleaseNodeMesh(leaf);
        tree.FlushCaches();
        double t0 = ThreadNanoseconds();
        for (u32 leaf : leaves)
            tree.BuildNodeMesh(leaf);
        engine += ThreadNanoseconds() - t0;

        t0 = ThreadNanoseconds();
        for (u32 chunk = 0; chunk < leaves.size(); ++chunk)
        {
            const TerrainChunkHeights &block = terrain.GetChunk(chunk)->heights;
            const f32 cell = 16.0f / r, k = 1.0f / 127.0f, step = 1.0f / r;
            for (u32 i = 0; i < n; ++i)
            {
                for (u32 j = 0; j < n; ++j)
                {
                    const TerrainHeightSample &s = block.GetSample(j, i);
                    f32 *v = &vertices[(i * n + j) * 8];
                    v[0] = -8.0f + i * cell;
                    v[1] = s.height;
                    v[2] = -8.0f + j * cell;
                    v[3] = s.nx * k;
                    v[4] = s.ny * k;
                    v[5] = s.nz * k;
                    v[6] = j * step;
                    v[7] = i * step;
                }
            }
            u16 *out = indices.data();
            for (u32 j = 0; j < r; ++j)
            {
                for (u32 i = 0; i < r; ++i)
                {
                    const u32 b = j + i * n;
                    const u16 quad[6] = {(u16)b,           (u16)(b + 1), (u16)(b + n + 1),
                                         (u16)(b + n + 1), (u16)(b + n), (u16)b};
                    for (u16 index : quad)
                        *out++ = index;
                }
            }
            // Each upload goes to buffers of its own, given back at once as the engine's
            // would be: many large buffers alive together slow the driver down.
            glGenBuffers(2, buffers);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
            glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(f32), vertices.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(u16), indices.data(),
                         GL_STATIC_DRAW);
            glDeleteBuffers(2, buffers);
            benchmark::DoNotOptimize(vertices.data());
        }
        plain += ThreadNanoseconds() - t0;
    }
    // Drop the bindings the plain loop left, which the device's cache does not know.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const double count = (double)state.iterations() * leaves.size() * n * n;
    state.counters["engine_ns_per_vertex"] = engine / count;
    state.counters["plain_ns_per_vertex"] = plain / count;
    state.counters["ratio"] = engine / plain;
}
BENCHMARK(BM_BuildNodeMesh)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
