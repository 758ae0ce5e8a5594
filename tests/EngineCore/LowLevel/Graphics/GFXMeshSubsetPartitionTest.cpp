// The subset spatial partition: its build rules and limits, where triangles go, and the
// frustum query against a brute-force test of every triangle.
#include "EngineCore/LowLevel/Graphics/GFXMeshSubsetPartition.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

namespace
{
// The corners stay in their order, so {0, 1, 2} and {1, 2, 0} are different triangles. Comparisons
// therefore also notice a partition that rotates or flips the winding.
typedef std::array<u32, 3> Triangle;

// The frustum whose inside is the box.
Frustum BoxFrustum(const Vector3 &min, const Vector3 &max)
{
    // A point is inside when x*a + y*b + z*c + d is not negative for all six planes. With min.x =
    // 5 the first plane gives x - 5, zero at the face and positive beyond it; with max.x = 15 the
    // second gives 15 - x.
    Frustum f;
    f.planes[0] = {1, 0, 0, -min.x};
    f.planes[1] = {-1, 0, 0, max.x};
    f.planes[2] = {0, 1, 0, -min.y};
    f.planes[3] = {0, -1, 0, max.y};
    f.planes[4] = {0, 0, 1, -min.z};
    f.planes[5] = {0, 0, -1, max.z};
    return f;
}

// A camera at the origin looking down -Z.
Frustum Perspective(f32 angle)
{
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetPerspective(angle, angle, 1.0f, 200.0f, false);
    Frustum f;
    f.Build(view, projection);
    return f;
}

struct Grid
{
    std::vector<Vector3> positions;
    std::vector<u32> indices;
};

// n x n quads over [-50, 50] in x and z, gently rolling in y, two triangles each.
Grid MakeGrid(u32 n)
{
    Grid grid;
    // Rows run along x, n + 1 vertices each, which is what the index formula below relies on. A 64
    // grid has 65 * 65 = 4225 vertices and 8192 triangles. The height stays between -7 and -3.
    for (u32 z = 0; z <= n; ++z)
        for (u32 x = 0; x <= n; ++x)
            grid.positions.push_back({-50.0f + 100.0f * x / n, std::sin(x * 0.3f) + std::cos(z * 0.2f) - 5.0f,
                                      -50.0f + 100.0f * z / n});
    for (u32 z = 0; z < n; ++z)
        for (u32 x = 0; x < n; ++x)
        {
            // For n = 4, x = 1, z = 2 the corners are a = 11, b = 12, c = 16, d = 17, giving the
            // triangles (11, 16, 12) and (12, 16, 17).
            const u32 a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
        }
    return grid;
}

class GFXMeshSubsetPartitionTest : public KernelFixture
{
  protected:
    void TearDown() override
    {
        // The subset is a member and is destroyed only after TearDown, so its buffers have to be
        // given back here, while the kernel is still up.
        subset.Clear();
        KernelFixture::TearDown();
    }
    void SetGeometry(const std::vector<Vector3> &positions, const std::vector<u32> &indices)
    {
        GFXVertexBuffer *vertices = MakeVertices(positions);
        subset.SetVertexBuffer(vertices);
        // The subset keeps its own reference, so the one from creation is dropped at once; the
        // index buffer is treated the same way.
        vertices->Release();
        // No indices means no index buffer at all, in which case the partition takes the vertices
        // three by three in order. An index buffer that exists but is empty is a different case,
        // tested in RefusedGeometry.
        GFXIndexBuffer *buffer = indices.empty() ? nullptr : MakeIndices(indices, 4);
        subset.SetIndexBuffer(buffer);
        if (buffer)
            buffer->Release();
    }
    // The triangles of every run, each as its three corner indices.
    std::multiset<Triangle> Runs(const GFXMeshSubsetPartition &p)
    {
        // A multiset, so that a triangle stored in two runs differs from one stored once. Nodes
        // own ranges of one shared index array, given by first and count, and the ranges must hold
        // whole triangles.
        std::multiset<Triangle> all;
        for (u32 n = 0; n < p.GetNodeCount(); ++n)
        {
            const GFXMeshSubsetPartition::Node &node = p.GetNode(n);
            EXPECT_EQ(node.count % 3, 0u);
            for (u32 i = node.first; i < node.first + node.count; i += 3)
                all.insert({p.GetIndices()[i], p.GetIndices()[i + 1], p.GetIndices()[i + 2]});
        }
        return all;
    }
    static std::multiset<Triangle> TrianglesOf(const std::vector<u32> &indices)
    {
        std::multiset<Triangle> all;
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            all.insert({indices[i], indices[i + 1], indices[i + 2]});
        return all;
    }
    // The triangles the query wrote, and its draw count.
    std::multiset<Triangle> Collect(const Frustum &frustum, const Matrix44 *transform, u32 indexCount)
    {
        GFXIndexBuffer *out = nullptr;
        // The buffer has room for the indices of the whole subset, so the result is not cut short
        // for lack of space.
        EXPECT_TRUE(GFXIndexBuffer::Create(2, 1, 0, indexCount, &out));
        // A value the query would not produce: if it left the draw count alone when nothing is
        // visible, the caller would see that here.
        out->SetDrawCount(12345);
        EXPECT_TRUE(subset.GetSpatialPartition()->CollectVisibleIndices(out, frustum, transform));
        std::vector<u32> all = IndicesOf(out);
        // Only the indices up to the draw count belong to the result; what lies behind them in the
        // buffer is not looked at.
        all.resize(out->GetDrawCount());
        out->Release();
        return TrianglesOf(all);
    }

    GFXMeshSubset subset;
};
} // namespace

TEST_F(GFXMeshSubsetPartitionTest, SmallSubsetsAndDepthZeroBuildOneLeaf)
{
    const struct
    {
        u32 quads;
        u32 maxDepth;
        bool oneLeaf;
    } cases[] = {{8, 32, true}, {9, 32, false}, {9, 0, true}, {100, 0, true}, {100, 1, false}};
    // Eight quads are 16 triangles, the most a leaf holds, and nine are 18, which forces a split.
    // A depth limit of 0 forbids splitting, so even 200 triangles stay in one leaf.
    for (const auto &c : cases)
    {
        std::vector<Vector3> strip;
        std::vector<u32> indices;
        for (u32 q = 0; q <= c.quads; ++q)
        {
            strip.push_back({(f32)q, 0, 0});
            strip.push_back({(f32)q, 1, 0});
        }
        // Neighbouring quads share two vertices: quad 0 gives (0, 1, 2) and (2, 1, 3), quad 1
        // starts at vertex 2. No triangle spans more than one step in x.
        for (u32 q = 0; q < c.quads; ++q)
            indices.insert(indices.end(), {2 * q, 2 * q + 1, 2 * q + 2, 2 * q + 2, 2 * q + 1, 2 * q + 3});
        SetGeometry(strip, indices);
        ASSERT_TRUE(subset.BuildSpatialPartition(c.maxDepth)) << c.quads;
        const GFXMeshSubsetPartition &p = *subset.GetSpatialPartition();
        EXPECT_EQ(p.GetNodeCount() == 1, c.oneLeaf) << c.quads << " " << c.maxDepth;
        EXPECT_EQ(Runs(p), TrianglesOf(indices));
        if (c.oneLeaf)
        {
            EXPECT_EQ(p.GetDepth(), 1u);
            // Without a split the indices keep their original order, not just the same set of
            // triangles. They are compared as 16-bit values, the width the partition stores.
            EXPECT_EQ(std::vector<u16>(p.GetIndices(), p.GetIndices() + p.GetIndexCount()),
                      std::vector<u16>(indices.begin(), indices.end()));
        }
        if (c.maxDepth == 1 && !c.oneLeaf)
        {
            EXPECT_EQ(p.GetNodeCount(), 3u) << "one split, two leaves";
        }
        EXPECT_EQ(p.GetNode(0).box.max, (Vector3{(f32)c.quads, 1, 0}));
    }
}

TEST_F(GFXMeshSubsetPartitionTest, RefusedGeometry)
{
    // Points in rows of three, spread apart in x and one row further in y each time. A spread of 0
    // puts all of them at the origin, which leaves the root box without any size.
    auto line = [](u32 count, f32 spread)
    {
        std::vector<Vector3> positions(count);
        for (u32 i = 0; i < count; ++i)
            positions[i] = {spread * (f32)(i % 3), (f32)(i / 3) * spread, 0};
        return positions;
    };
    const struct
    {
        const char *what;
        std::vector<Vector3> positions;
        std::vector<u32> indices;
        bool built;
    } cases[] = {
        {"65535 vertices", line(65535, 0.01f), {}, true},
        {"65536 vertices", line(65536, 0.01f), {}, false},
        {"all at the origin", line(30, 0.0f), {}, false},
        {"no vertices", {}, {}, false},
        // Only the referenced vertices count for the root box.
        {"referenced vertices at the origin", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 5, 5}}, {0, 1, 2}, false},
    };
    for (const auto &c : cases)
    {
        // The same subset serves all cases. The second one starts with the partition the first one
        // built, so a refusal also has to end with the flag cleared and no partition left over.
        SetGeometry(c.positions, c.indices);
        EXPECT_EQ(subset.BuildSpatialPartition(32), c.built) << c.what;
        EXPECT_EQ((subset.GetFlags() & GFXMeshSubset::kFlagPartition) != 0, c.built) << c.what;
        EXPECT_EQ(subset.GetSpatialPartition() != nullptr, c.built) << c.what;
        if (c.built)
        {
            // Only the first case gets here. Its 65535 vertices without an index buffer become
            // 21845 triangles, one index per vertex.
            EXPECT_EQ(subset.GetSpatialPartition()->GetIndexCount(), 65535u);
        }
    }
    // An empty index buffer; a missing vertex buffer.
    GFXMeshSubsetPartition partition;
    GFXVertexBuffer *vertices = MakeVertices(line(9, 1.0f));
    GFXIndexBuffer *empty = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 0, &empty));
    // An empty index buffer is refused, while a null one is accepted as long as there are
    // vertices: the nine vertices then form three triangles in a single leaf.
    EXPECT_FALSE(partition.Build(vertices, empty, 32));
    EXPECT_FALSE(partition.Build(nullptr, nullptr, 32));
    EXPECT_TRUE(partition.Build(vertices, nullptr, 32));
    EXPECT_EQ(partition.GetNodeCount(), 1u);
    partition.Clear();
    EXPECT_EQ(partition.GetNodeCount(), 0u);
    vertices->Release();
    empty->Release();
}

TEST_F(GFXMeshSubsetPartitionTest, EveryTriangleLiesInOneRunOfABoxThatHoldsIt)
{
    const Grid grid = MakeGrid(40);
    SetGeometry(grid.positions, grid.indices);
    ASSERT_TRUE(subset.BuildSpatialPartition(32));
    const GFXMeshSubsetPartition &p = *subset.GetSpatialPartition();
    EXPECT_EQ(Runs(p), TrianglesOf(grid.indices));
    u32 deepest = 1;
    for (u32 n = 0; n < p.GetNodeCount(); ++n)
    {
        const GFXMeshSubsetPartition::Node &node = p.GetNode(n);
        // Levels count from 1 at the root, by climbing the parent links until -1.
        u32 level = 1;
        for (s32 up = node.parent; up != -1; up = p.GetNode(up).parent)
            ++level;
        const bool split = node.upper != -1 || node.lower != -1;
        // Only nodes that split count towards the depth. A root with two leaves therefore has
        // depth 1, the same as a single leaf, which is why the search starts at 1.
        if (split)
            deepest = std::max(deepest, level);
        else
            EXPECT_LE(node.count, 48u) << "leaves stop at 16 triangles";
        // The bounds are inclusive because a vertex may lie exactly on a face, as those on a split
        // plane do.
        for (u32 i = node.first; i < node.first + node.count; ++i)
        {
            const Vector3 v = grid.positions[p.GetIndices()[i]];
            EXPECT_TRUE(v.x >= node.box.min.x && v.x <= node.box.max.x && v.z >= node.box.min.z &&
                        v.z <= node.box.max.z && v.y >= node.box.min.y && v.y <= node.box.max.y);
        }
        if (!split)
            continue;
        // The split is a vertex coordinate; children share the split as their bound.
        const auto coordinate = [&](const Vector3 &v)
        { return node.axis == 1 ? v.x : (node.axis == 2 ? v.y : v.z); };
        // Exact equality is meant: the split is taken over from a vertex, not computed, so no
        // rounding comes in.
        EXPECT_TRUE(std::any_of(grid.positions.begin(), grid.positions.end(),
                                [&](const Vector3 &v) { return coordinate(v) == node.split; }));
        if (node.upper != -1)
        {
            EXPECT_EQ(coordinate(p.GetNode(node.upper).box.min), node.split);
            EXPECT_EQ(p.GetNode(node.upper).parent, (s32)n);
        }
        if (node.lower != -1)
        {
            EXPECT_EQ(coordinate(p.GetNode(node.lower).box.max), node.split);
        }
    }
    EXPECT_EQ(p.GetDepth(), deepest);
    // Guards the test itself: 3200 triangles with at most 16 in a leaf must give a tree of some
    // depth, or the checks above would prove little.
    EXPECT_GT(deepest, 3u);
}

TEST_F(GFXMeshSubsetPartitionTest, TriangleAcrossTheSplitStaysWithItsSplitNode)
{
    // Two clusters of 20 triangles at x = -10 and x = 10 and one long triangle between them
    // whose apex, at x = 0, is the coordinate nearest the mean: the split.
    std::vector<Vector3> positions;
    std::vector<u32> indices;
    for (int side = -1; side <= 1; side += 2)
        for (u32 i = 0; i < 20; ++i)
        {
            const u32 base = (u32)positions.size();
            // The clusters are shifted slightly from triangle to triangle, so the 126 x
            // coordinates average about 0.25. The nearest vertex coordinate is then 0, well away
            // from both clusters.
            const f32 x = side * 10.0f + 0.01f * i;
            positions.insert(positions.end(), {{x, 0, 0}, {x + 0.5f, 0, 0}, {x, 0.5f, 0.2f}});
            indices.insert(indices.end(), {base, base + 1, base + 2});
        }
    const u32 base = (u32)positions.size();
    positions.insert(positions.end(), {{-10, 0, 0}, {10.5f, 0, 0}, {0, 0.5f, 0}});
    indices.insert(indices.end(), {base, base + 1, base + 2});
    // A triangle in the split plane goes up.
    const u32 flat = (u32)positions.size();
    positions.insert(positions.end(), {{0, 0, 0}, {0, 0.4f, 0}, {0, 0, 0.1f}});
    indices.insert(indices.end(), {flat, flat + 1, flat + 2});
    SetGeometry(positions, indices);
    ASSERT_TRUE(subset.BuildSpatialPartition(32));
    const GFXMeshSubsetPartition &p = *subset.GetSpatialPartition();
    const GFXMeshSubsetPartition::Node &root = p.GetNode(0);
    EXPECT_EQ(root.axis, 1);
    EXPECT_EQ(root.split, 0.0f);
    // Three indices are one triangle: only the long one crosses x = 0, so the root keeps nothing
    // else.
    ASSERT_EQ(root.count, 3u);
    EXPECT_EQ(p.GetIndices()[root.first], base);
    ASSERT_NE(root.upper, -1);
    ASSERT_NE(root.lower, -1);
    // The flat triangle's node lies below the upper child.
    s32 holder = -1;
    for (u32 n = 0; n < p.GetNodeCount(); ++n)
        for (u32 i = p.GetNode(n).first; i < p.GetNode(n).first + p.GetNode(n).count; i += 3)
            if (p.GetIndices()[i] == flat)
                holder = (s32)n;
    ASSERT_GT(holder, 0);
    // Climbs from the node that holds the flat triangle to the child of the root above it, since
    // the upper child may have been split again.
    while (p.GetNode(holder).parent != 0)
        holder = p.GetNode(holder).parent;
    EXPECT_EQ(holder, root.upper);

    // A frustum around the upper child's cluster only: the root's box is seen too, so the
    // long triangle comes with the cluster; the other cluster does not.
    const std::multiset<Triangle> seen =
        Collect(BoxFrustum({5, -1, -1}, {15, 1, 1}), nullptr, (u32)indices.size());
    // The 20 triangles of the right cluster, the long one and the flat one. The flat one is at x =
    // 0, outside the frustum, and comes along because the query tests node boxes and not single
    // triangles.
    EXPECT_EQ(seen.size(), 22u);
    EXPECT_EQ(seen.count({base, base + 1, base + 2}), 1u);
    EXPECT_EQ(seen.count({0, 1, 2}), 0u);
    // Nothing in view: nothing, not even the root's run.
    EXPECT_TRUE(Collect(BoxFrustum({100, 100, 100}, {101, 101, 101}), nullptr, (u32)indices.size()).empty());
}

TEST_F(GFXMeshSubsetPartitionTest, VisibleIndicesHoldEveryTriangleInView)
{
    const Grid grid = MakeGrid(64);
    SetGeometry(grid.positions, grid.indices);
    ASSERT_TRUE(subset.BuildSpatialPartition(32));
    // A fixed seed, so a failing view can be reproduced from its number.
    std::mt19937 rng(99);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    const Frustum camera = Perspective(0.4f);
    int viewsWithTriangles = 0;
    for (int view = 0; view < 12; ++view)
    {
        Matrix44 move;
        Quaternion turn;
        turn.SetFromAxisAngle({unit(rng), unit(rng), unit(rng)}, 3.0f * unit(rng));
        move.SetFromTranslationRotation({40 * unit(rng), 10 * unit(rng), 40 * unit(rng)}, turn);
        // Views 0, 3, 6 and 9 pass no transform and look through the unmoved camera; the others
        // exercise the transform path.
        const Matrix44 *transform = view % 3 == 0 ? nullptr : &move;
        // The brute-force test moves the frustum itself, while the query gets the original camera
        // and the matrix. Both must arrive at the same frustum.
        Frustum moved = camera;
        if (transform)
            moved.Transform(move);
        std::multiset<Triangle> expected;
        for (size_t i = 0; i < grid.indices.size(); i += 3)
        {
            // The box starts as a single corner and is merged with the other two. Testing triangle
            // boxes matches the kind of test the query makes on nodes, so what passes here must be
            // in its result.
            BoundingBox box = {grid.positions[grid.indices[i]], grid.positions[grid.indices[i]]};
            for (u32 k = 1; k < 3; ++k)
                box.Merge({grid.positions[grid.indices[i + k]], grid.positions[grid.indices[i + k]]});
            if (moved.IntersectsBox(box))
                expected.insert({grid.indices[i], grid.indices[i + 1], grid.indices[i + 2]});
        }
        // Counts views that see some triangles but not all; the others would pass even with a
        // query that returns nothing or everything.
        viewsWithTriangles += !expected.empty() && expected.size() < grid.indices.size() / 3;
        const std::multiset<Triangle> seen = Collect(camera, transform, (u32)grid.indices.size());
        for (const Triangle &t : expected)
            ASSERT_EQ(seen.count(t), 1u) << "view " << view;
        // Whole nodes: more may come, but each triangle once and only the subset's own.
        const std::multiset<Triangle> all = TrianglesOf(grid.indices);
        for (const Triangle &t : seen)
            ASSERT_EQ(seen.count(t), 1u) << "view " << view;
        EXPECT_TRUE(std::includes(all.begin(), all.end(), seen.begin(), seen.end()));
        // Bounds the surplus that whole nodes bring: a view with 100 expected triangles may return
        // 900, far from the 8192 of the grid.
        EXPECT_LE(seen.size(), expected.size() * 3 + 600) << "view " << view;
    }
    EXPECT_GE(viewsWithTriangles, 4) << "views that see part of the grid";
}

TEST_F(GFXMeshSubsetPartitionTest, QueryRefusals)
{
    const Grid grid = MakeGrid(4);
    SetGeometry(grid.positions, grid.indices);
    ASSERT_TRUE(subset.BuildSpatialPartition(32));
    GFXMeshSubsetPartition *p = subset.GetSpatialPartition();
    const Frustum everything = BoxFrustum({-100, -100, -100}, {100, 100, 100});
    EXPECT_FALSE(p->CollectVisibleIndices(nullptr, everything, nullptr));
    GFXIndexBuffer *wide = MakeIndices(grid.indices, 4);
    wide->SetDrawCount(5);
    // The partition writes 16-bit indices, so a buffer of 4-byte ones is refused, and its draw
    // count must stay at the 5 set before.
    EXPECT_FALSE(p->CollectVisibleIndices(wide, everything, nullptr));
    EXPECT_EQ(wide->GetDrawCount(), 5u);
    wide->Release();
    // A buffer smaller than the partition takes what fits.
    GFXIndexBuffer *small = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 9, &small));
    // The grid has 96 indices and the buffer room for 9. The query still succeeds and fills it
    // with three whole triangles.
    EXPECT_TRUE(p->CollectVisibleIndices(small, everything, nullptr));
    EXPECT_EQ(small->GetDrawCount(), 9u);
    small->Release();
}
