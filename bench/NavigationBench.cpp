// Navigation: the path search corner to corner over a 128 x 128 grid mesh (16384 nodes)
// beside a plain A* over the same links with std::priority_queue, the same step costs (10
// and 14) and the same estimate (goal: at most 1.5 times its time), and the mesh build from
// unsorted nodes at 4096 and 16384 nodes (ms per build, growing like a sort).
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <vector>

#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Times path queries and mesh builds on a square grid of nodes one unit apart. Grid() builds a
// single mesh on first use, and both search benchmarks then run between the same two corner nodes
// of it, so their times and path lengths can be compared directly. The build benchmark makes a
// fresh mesh for each iteration instead. Both kinds of mesh are filled in the same scattered order
// and have their log output swallowed by the empty callback.
void Quiet(u32, const char *) {}

void FillGrid(SceneNavigationManager &mesh, u32 side)
{
    const u32 n = side * side;
    for (u32 k = 0; k < n; ++k)
    {
        // Visits each cell once in scattered order: 7919 is odd and n is a power of two for the
        // sides used, so no i repeats. With side 128, k = 1 gives i = 7919, the node at x = 61, z
        // = 111.
        const u32 i = static_cast<u32>((static_cast<u64>(k) * 7919u) % n);
        mesh.AddNode({static_cast<f32>(i / side), 0.0f, static_cast<f32>(i % side)});
    }
}

// A* with a binary heap from the standard library over the mesh's link graph.
bool PlainAStar(const SceneNavigationManager &mesh, u32 start, u32 goal, std::vector<u32> &path)
{
    const u32 n = mesh.GetNodeCount();
    std::vector<f32> g(n, INFINITY);
    std::vector<s32> parent(n, -1);
    std::vector<char> closed(n, 0);
    typedef std::pair<f32, u32> Entry;
    // std::greater turns the queue into a min-heap; equal costs are ordered by the lower node
    // index.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const Vector3 target = mesh.GetNode(goal)->position;
    g[start] = 0;
    open.push({0.0f, start});
    while (!open.empty())
    {
        const u32 cur = open.top().second;
        open.pop();
        if (cur == goal)
            break;
        // A node is pushed again whenever its cost improves, and its older entries stay in the
        // heap. They are dropped here once the node has been expanded.
        if (closed[cur])
            continue;
        closed[cur] = 1;
        const SceneNavigationNode *node = mesh.GetNode(cur);
        for (u32 slot = 0; slot < 8; ++slot)
        {
            const s32 link = node->links[slot];
            if (link < 0 || closed[link])
                continue;
            const f32 ng = g[cur] + (slot <= 3 ? 10.0f : 14.0f);
            if (ng >= g[link])
                continue;
            g[link] = ng;
            parent[link] = static_cast<s32>(cur);
            const Vector3 &p = mesh.GetNode(link)->position;
            // The estimate can exceed the real cost: from corner to corner it is 10 * (127 + 127)
            // = 2540, while 127 steps of 14 cost 1778. The path found is therefore not guaranteed
            // to be the cheapest.
            open.push({ng + 10.0f * (std::fabs(p.x - target.x) + std::fabs(p.z - target.z)),
                       static_cast<u32>(link)});
        }
    }
    // The start is closed before its links are followed and never gets a parent, so a search with
    // start equal to goal also returns false.
    if (parent[goal] < 0)
        return false;
    path.clear();
    // Follows parents back from the goal, so the path is stored goal first and ends at the start,
    // whose parent is -1.
    for (s32 i = static_cast<s32>(goal); i >= 0; i = parent[i])
        path.push_back(static_cast<u32>(i));
    return true;
}

struct GridMesh
{
    GridMesh()
    {
        Log::SetMessageCallback(Quiet);
        FillGrid(mesh, 128);
        mesh.Build();
        // Nodes were added in scattered order, so the corners are looked up by position once the
        // mesh is built.
        start = static_cast<u32>(mesh.FindNearestNode({0, 0, 0}));
        goal = static_cast<u32>(mesh.FindNearestNode({127, 0, 127}));
    }
    SceneNavigationManager mesh;
    u32 start, goal;
};

GridMesh &Grid()
{
    static GridMesh grid;
    return grid;
}

void BM_FindPath(benchmark::State &state)
{
    GridMesh &grid = Grid();
    Array<u32> path;
    for (auto _ : state)
    {
        path.count = 0;
        benchmark::DoNotOptimize(
            grid.mesh.FindPath(static_cast<s32>(grid.start), static_cast<s32>(grid.goal), path));
    }
    state.counters["pathNodes"] = static_cast<double>(path.count);
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMicrosecond);

void BM_PlainAStar(benchmark::State &state)
{
    GridMesh &grid = Grid();
    std::vector<u32> path;
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainAStar(grid.mesh, grid.start, grid.goal, path));
    state.counters["pathNodes"] = static_cast<double>(path.size());
}
BENCHMARK(BM_PlainAStar)->Unit(benchmark::kMicrosecond);

void BM_Build(benchmark::State &state)
{
    Log::SetMessageCallback(Quiet);
    const u32 side = static_cast<u32>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        SceneNavigationManager mesh;
        FillGrid(mesh, side);
        state.ResumeTiming();
        mesh.Build();
    }
    state.counters["nodes"] = static_cast<double>(side * side);
}
BENCHMARK(BM_Build)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
} // namespace
