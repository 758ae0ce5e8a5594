// Transform hierarchy update: 10,000 transforms in a tree of depth 8, all global matrices
// rebuilt after the root moves, beside a plain Matrix44 product chain over the same tree.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"

namespace
{
const u32 kNodeCount = 10000;
const u32 kDepth = 8;

// Nodes level by level (every parent before its children), each under a random node of
// the level above; level sizes grow by a constant factor to reach kNodeCount.
struct Tree
{
    std::vector<u32> parentOf; // parentOf[0] is unused: node 0 is the root
    std::vector<Vector3> translations;
    std::vector<Quaternion> rotations;
    std::vector<Vector3> scales;

    Tree()
    {
        u32 seed = 12345;
        auto next = [&seed]()
        {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        auto uniform = [&next](f32 lo, f32 hi) { return lo + (hi - lo) * (next() & 0xFFFF) / 65535.0f; };

        // 1 + b + ... + b^7 = 10,000 for b near 3.55.
        u32 levelSizes[kDepth];
        f32 size = 1.0f;
        u32 total = 0;
        for (u32 level = 0; level < kDepth; ++level, size *= 3.55f)
            total += levelSizes[level] = static_cast<u32>(size + 0.5f);
        levelSizes[kDepth - 1] += kNodeCount - total;

        u32 levelStart = 0, previousStart = 0, previousSize = 0;
        for (u32 level = 0; level < kDepth; ++level)
        {
            for (u32 i = 0; i < levelSizes[level]; ++i)
            {
                parentOf.push_back(level ? previousStart + next() % previousSize : 0);
                translations.push_back({uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)});
                Quaternion q;
                q.SetFromAxisAngle({uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)}, uniform(-3, 3));
                rotations.push_back(q);
                scales.push_back({uniform(0.8f, 1.2f), uniform(0.8f, 1.2f), uniform(0.8f, 1.2f)});
            }
            previousStart = levelStart;
            previousSize = levelSizes[level];
            levelStart += levelSizes[level];
        }
    }
};

const Tree &SharedTree()
{
    static const Tree tree;
    return tree;
}

void SetCounters(benchmark::State &state)
{
    state.SetItemsProcessed(static_cast<s64>(state.iterations()) * kNodeCount);
    state.counters["per_transform"] = benchmark::Counter(
        kNodeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// Moving the root invalidates the whole tree; every node then rebuilds its global
// matrix, rotation, axes and inverse, parents first.
static void TransformHierarchyUpdate(benchmark::State &state)
{
    const Tree &tree = SharedTree();
    std::unique_ptr<Transform[]> nodes(new Transform[kNodeCount]);
    for (u32 i = 0; i < kNodeCount; ++i)
    {
        Transform &t = nodes[i];
        t.translation = tree.translations[i];
        t.rotation = tree.rotations[i];
        t.scale = tree.scales[i];
        t.flags |= Transform::kHasTranslation | Transform::kHasRotation | Transform::kHasScale;
        if (i)
            t.SetParent(&nodes[tree.parentOf[i]], false);
    }
    for (u32 i = 0; i < kNodeCount; ++i)
        nodes[i].UpdateGlobalMatrix();

    f32 step = 0.001f;
    for (auto _ : state)
    {
        nodes[0].Translate({step, 0, 0}, Transform::kParentSpace);
        step = -step;
        for (u32 i = 0; i < kNodeCount; ++i)
            nodes[i].UpdateGlobalMatrix();
        benchmark::DoNotOptimize(nodes[kNodeCount - 1].globalMatrix.m[12]);
    }
    SetCounters(state);
}
BENCHMARK(TransformHierarchyUpdate)->Unit(benchmark::kMicrosecond);

// The baseline: the same tree as precomputed local matrices, each global one the
// parent's global matrix times the local one.
static void MatrixChainUpdate(benchmark::State &state)
{
    const Tree &tree = SharedTree();
    std::vector<Matrix44> local(kNodeCount), global(kNodeCount);
    for (u32 i = 0; i < kNodeCount; ++i)
    {
        Matrix44 &m = local[i];
        m.SetFromTranslationRotation(tree.translations[i], tree.rotations[i]);
        for (u32 r = 0; r < 3; ++r)
        {
            m.m[r] *= tree.scales[i].x;
            m.m[4 + r] *= tree.scales[i].y;
            m.m[8 + r] *= tree.scales[i].z;
        }
    }

    f32 step = 0.001f;
    for (auto _ : state)
    {
        local[0].m[12] += step;
        step = -step;
        global[0] = local[0];
        for (u32 i = 1; i < kNodeCount; ++i)
            global[i].Multiply(global[tree.parentOf[i]], local[i]);
        benchmark::DoNotOptimize(global[kNodeCount - 1].m[12]);
    }
    SetCounters(state);
}
BENCHMARK(MatrixChainUpdate)->Unit(benchmark::kMicrosecond);
