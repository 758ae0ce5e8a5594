/*
 * Checks a triangle tree against scenes small enough to work out by hand and against a brute-force
 * loop over 800 random triangles. Each test fills a flat vertex array, three entries per triangle,
 * builds the tree from it and then reads the nodes or runs segment queries. A triangle's index is
 * its position in that array divided by three, so tree results and brute-force results can be
 * compared by number. The visit counters are static and describe the latest query, so they are
 * read straight after it. The remembered last hit belongs to a tree and carries over between
 * queries, which makes query order matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Core/TriangleTree.h"

static void AddTriangle(Array<Vector3> &vertices, const Vector3 &a, const Vector3 &b, const Vector3 &c)
{
    vertices.Add(a);
    vertices.Add(b);
    vertices.Add(c);
}

// Small triangles near y = z = 0: eight at x in [0, 1] (indices 0-7), eight at x in [9, 10]
// (8-15), then two lying in the plane x = 5 and covering y + z <= 1 (16, 17). The vertex
// x coordinates average exactly 5, so the root splits on x at 5.
static void MakeSplitScene(Array<Vector3> &vertices)
{
    for (int side = 0; side < 2; ++side)
    {
        const float x = side ? 9.0f : 0.0f;
        for (int i = 0; i < 8; ++i)
            AddTriangle(vertices, {x, 0, 0}, {x + 0.5f, 0.1f, 0}, {x + 1.0f, 0, 0.1f});
    }
    // The two triangles have the same corners in opposite winding, so one normal points to +x and
    // the other to -x.
    AddTriangle(vertices, {5, 0, 0}, {5, 1, 0}, {5, 0, 1});
    AddTriangle(vertices, {5, 0, 0}, {5, 0, 1}, {5, 1, 0});
}

// Bounds are inclusive. A triangle lying in the plane x = 5 must count as inside a child box that
// starts exactly at 5.
static bool BoxContains(const BoundingBox &outer, const BoundingBox &inner)
{
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

static bool BoxContains(const BoundingBox &box, const Vector3 &p)
{
    return p.x >= box.min.x && p.y >= box.min.y && p.z >= box.min.z && p.x <= box.max.x && p.y <= box.max.y &&
           p.z <= box.max.z;
}

// Holds for any built tree: each triangle is listed by exactly one node, lies wholly inside that
// node's box, and child links agree with parent links. A failed ASSERT leaves only this helper,
// and the calling test goes on.
static void ExpectInvariants(const TriangleTree &tree)
{
    std::vector<int> seen(tree.GetTriangleCount(), 0);
    for (u32 n = 0; n < tree.GetNodeCount(); ++n)
    {
        const TriangleTreeNode &node = tree.GetNode(n);
        for (u32 i = 0; i < node.triangles.count; ++i)
        {
            const u32 index = node.triangles.items[i];
            // Must stop here on a bad index, since the next line uses it to write into the vector.
            ASSERT_LT(index, tree.GetTriangleCount());
            ++seen[index];
            const TreeTriangle &t = tree.GetTriangle(index);
            EXPECT_TRUE(BoxContains(node.box, t.a) && BoxContains(node.box, t.b) &&
                        BoxContains(node.box, t.c));
        }
        if (node.HasChildren())
        {
            EXPECT_GE(node.axis, 1);
            EXPECT_LE(node.axis, 3);
        }
        for (s32 child : {node.upperChild, node.lowerChild})
        {
            // -1 marks an absent child, and a node may have just one. The test comes before the
            // cast below, which would turn -1 into a huge unsigned index.
            if (child == -1)
                continue;
            ASSERT_LT((u32)child, tree.GetNodeCount());
            EXPECT_EQ(tree.GetNode(child).parent, (s32)n);
            EXPECT_TRUE(BoxContains(node.box, tree.GetNode(child).box));
        }
    }
    for (u32 i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], 1) << "triangle " << i;
}

TEST(TriangleTree, AnswersSegmentQueriesAsBruteForceDoes)
{
    // The fixed seed repeats the same number sequence on each run. How the distributions map it to
    // floats is up to the standard library, so the hit and miss totals are checked only against a
    // floor.
    std::mt19937 generator(4242);
    std::uniform_real_distribution<float> position(0.0f, 100.0f);
    std::uniform_real_distribution<float> offset(-6.0f, 6.0f);
    Array<Vector3> vertices;
    for (int i = 0; i < 800; ++i)
    {
        const Vector3 a = {position(generator), position(generator), position(generator)};
        AddTriangle(vertices, a, a + Vector3{offset(generator), offset(generator), offset(generator)},
                    a + Vector3{offset(generator), offset(generator), offset(generator)});
    }
    TriangleTree tree;
    tree.Build(vertices, 32);
    ASSERT_EQ(tree.GetTriangleCount(), 800u);
    EXPECT_GT(tree.GetNodeCount(), 40u);
    EXPECT_GE(tree.GetDepth(), 3u);
    EXPECT_LE(tree.GetDepth(), 32u);
    EXPECT_LE(tree.GetMaxNodeTriangles(), 800u);
    ExpectInvariants(tree);

    // Reaches beyond the vertices, which stay within -6 to 106, so some segments start or end
    // outside the root box.
    std::uniform_real_distribution<float> wide(-20.0f, 120.0f);
    int hits = 0;
    int misses = 0;
    for (int q = 0; q < 3000; ++q)
    {
        Segment segment;
        segment.start = {wide(generator), wide(generator), wide(generator)};
        // Alternate long segments with short ones, and repeat some to use the last-hit cache.
        if (q % 3 == 2)
            segment.end =
                segment.start + Vector3{offset(generator), offset(generator), offset(generator)} * 3.0f;
        else
            segment.end = {wide(generator), wide(generator), wide(generator)};
        // Facing alternates with period 2 and segment length with period 3, so every six queries
        // cover all combinations of the two.
        const bool facingOnly = (q & 1) != 0;

        bool any = false;
        // Also the expected value on a miss: the tree must write FLT_MAX to the distance when
        // nothing is hit.
        float nearest = FLT_MAX;
        u32 nearestIndex = 0;
        std::vector<u32> all;
        for (u32 i = 0; i < 800; ++i)
        {
            const Vector3 &a = vertices.items[3 * i];
            const Vector3 &b = vertices.items[3 * i + 1];
            const Vector3 &c = vertices.items[3 * i + 2];
            float distance;
            if (segment.IntersectTriangle(a, b, c, distance, facingOnly))
            {
                any = true;
                all.push_back(i);
                // The strict comparison keeps the lowest index when two distances are equal, and
                // the normal is later compared with that triangle's.
                if (distance < nearest)
                {
                    nearest = distance;
                    nearestIndex = i;
                }
            }
        }
        any ? ++hits : ++misses;

        // The second pass may start from the triangle remembered by the first. The shortcut must
        // not change the answer.
        for (int repeat = 0; repeat < 2; ++repeat)
            ASSERT_EQ(tree.IntersectsSegment(segment, facingOnly), any) << "query " << q;
        float distance = 0.0f;
        ASSERT_EQ(tree.IntersectSegment(segment, facingOnly, distance), any) << "query " << q;
        // Compared exactly, without tolerance, so the tree has to reach the same float as the
        // direct triangle test.
        ASSERT_EQ(distance, nearest) << "query " << q;
        Vector3 normal = {0, 0, 0};
        ASSERT_EQ(tree.IntersectSegmentWithNormal(segment, facingOnly, distance, normal), any);
        if (any)
        {
            EXPECT_EQ(normal, tree.GetTriangle(nearestIndex).normal);
        }
        Array<u32> collected;
        collected.Add(12345); // not cleared: the hits are appended
        ASSERT_EQ(tree.CollectIntersections(segment, facingOnly, collected), any);
        // Skips the entry added beforehand. Hits arrive in the order of the tree walk, while the
        // brute-force list is ascending, hence the sort before comparing.
        std::vector<u32> found(collected.items + 1, collected.items + collected.count);
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, all) << "query " << q;
        EXPECT_EQ(collected.items[0], 12345u);
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
}

TEST(TriangleTree, SplitsOnlyAboveSixteenTriangles)
{
    Array<Vector3> vertices;
    for (int i = 0; i < 16; ++i)
        AddTriangle(vertices, {(float)i, 0, 0}, {i + 0.5f, 1, 0}, {i + 1.0f, 0, 0.5f});
    TriangleTree tree;
    tree.Build(vertices, 32);
    ASSERT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetNode(0).triangles.count, 16u);
    EXPECT_EQ(tree.GetDepth(), 1u);
    EXPECT_EQ(tree.GetNode(0).parent, -1);

    // The seventeenth triangle crosses the limit. The extents are now 17, 1 and 0.5, so the split
    // is on x, which is axis 1. Building again replaces the earlier content.
    AddTriangle(vertices, {16, 0, 0}, {16.5f, 1, 0}, {17, 0, 0.5f});
    tree.Build(vertices, 32);
    ASSERT_GT(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetNode(0).axis, 1);
    EXPECT_TRUE(tree.GetNode(0).HasChildren());
    EXPECT_EQ(tree.GetDepth(), 1u); // only the root was split
    ExpectInvariants(tree);

    // Depth 0 keeps everything in the root.
    tree.Build(vertices, 0);
    ASSERT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetNode(0).triangles.count, 17u);
    EXPECT_EQ(tree.GetMinNodeTriangles(), 17u);
    EXPECT_EQ(tree.GetMaxNodeTriangles(), 17u);
}

TEST(TriangleTree, TrianglesOnTheSplitPlaneGoUpper)
{
    Array<Vector3> vertices;
    MakeSplitScene(vertices);
    TriangleTree tree;
    tree.Build(vertices, 32);
    ExpectInvariants(tree);
    const TriangleTreeNode &root = tree.GetNode(0);
    EXPECT_EQ(root.axis, 1);
    EXPECT_EQ(root.split, 5.0f);
    // No triangle straddles x = 5, so the root hands all 18 down: 8 lower, and 8 + 2 upper.
    EXPECT_EQ(root.triangles.count, 0u);
    ASSERT_NE(root.upperChild, -1);
    ASSERT_NE(root.lowerChild, -1);
    const TriangleTreeNode &upper = tree.GetNode(root.upperChild);
    const TriangleTreeNode &lower = tree.GetNode(root.lowerChild);
    EXPECT_EQ(upper.box.min.x, 5.0f);
    EXPECT_EQ(lower.box.max.x, 5.0f);
    ASSERT_EQ(upper.triangles.count, 10u);
    EXPECT_EQ(lower.triangles.count, 8u);
    const std::vector<u32> upperList(upper.triangles.items, upper.triangles.items + upper.triangles.count);
    // The order matters as well as the content: a node lists its triangles in input order, which
    // the count of tested triangles in the last-hit test relies on.
    EXPECT_EQ(upperList, (std::vector<u32>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    // The emptied root counts as a node, so the minimum is 0 and not the lower child's 8.
    EXPECT_EQ(tree.GetMinNodeTriangles(), 0u);
    EXPECT_EQ(tree.GetMaxNodeTriangles(), 10u);
}

// At y = z = 0.9 the segments are inside the root box but miss everything, as y + z = 1.8 lies
// outside the triangles at x = 5. No early hit cuts the walk short, so the counters show its full
// extent.
TEST(TriangleTree, WalksOnlyTheSidesASegmentReaches)
{
    Array<Vector3> vertices;
    MakeSplitScene(vertices);
    TriangleTree tree;
    tree.Build(vertices, 32);

    struct Case
    {
        const char *what;
        Segment segment;
        u32 nodes;
        u32 triangles;
    };
    // The node count includes the root, which holds no triangles: below is root + lower = 2 nodes
    // and 8 triangles, across is 3 nodes and 8 + 10 = 18. A segment that comes from below and ends
    // exactly at 5 visits the lower side only.
    const Case cases[] = {
        {"below the split", {{1, 0.9f, 0.9f}, {4, 0.9f, 0.9f}}, 2, 8},
        {"ending on the split", {{2, 0.9f, 0.9f}, {5, 0.9f, 0.9f}}, 2, 8},
        {"above the split", {{6, 0.9f, 0.9f}, {8, 0.9f, 0.9f}}, 2, 10},
        {"across the split", {{1, 0.9f, 0.9f}, {9.5f, 0.9f, 0.9f}}, 3, 18},
    };
    for (const Case &c : cases)
    {
        EXPECT_FALSE(tree.IntersectsSegment(c.segment, false)) << c.what;
        EXPECT_EQ(TriangleTree::GetNodesVisited(), c.nodes) << c.what;
        EXPECT_EQ(TriangleTree::GetTrianglesTested(), c.triangles) << c.what;
    }
}

TEST(TriangleTree, RemembersTheLastTriangleHit)
{
    Array<Vector3> vertices;
    MakeSplitScene(vertices);
    TriangleTree tree;
    tree.Build(vertices, 32);
    EXPECT_EQ(tree.GetLastHit(), -1);

    const Segment through = {{1, 0.2f, 0.2f}, {9, 0.2f, 0.2f}};
    ASSERT_TRUE(tree.IntersectsSegment(through, false));
    EXPECT_EQ(tree.GetLastHit(), 16);
    EXPECT_EQ(TriangleTree::GetNodesVisited(), 2u);
    // The upper child is walked first, although the segment starts on the lower side. Triangles 8
    // to 15 miss and 16 hits, giving 9 tests, and the walk stops there because any hit will do.
    EXPECT_EQ(TriangleTree::GetTrianglesTested(), 9u);

    // The same segment again succeeds on the remembered triangle alone.
    ASSERT_TRUE(tree.IntersectsSegment(through, false));
    // The counters are reset even when the shortcut answers, and the test of the remembered
    // triangle is not counted.
    EXPECT_EQ(TriangleTree::GetNodesVisited(), 0u);
    EXPECT_EQ(TriangleTree::GetTrianglesTested(), 0u);

    // Missing the root box forgets it.
    EXPECT_FALSE(tree.IntersectsSegment({{0, 5, 5}, {10, 5, 5}}, false));
    EXPECT_EQ(tree.GetLastHit(), -1);
}

TEST(TriangleTree, NearestHitAndItsNormal)
{
    Array<Vector3> vertices;
    // Two walls across the x axis at x = 3 and x = 2, facing -x.
    AddTriangle(vertices, {3, -1, -1}, {3, -1, 2}, {3, 2, -1});
    // The nearer wall is stored second, so returning the first hit found would give the wrong
    // distance.
    AddTriangle(vertices, {2, -1, -1}, {2, -1, 2}, {2, 2, -1});
    TriangleTree tree;
    tree.Build(vertices, 32);
    float distance = 0.0f;
    Vector3 normal = {0, 0, 0};
    ASSERT_TRUE(tree.IntersectSegmentWithNormal({{0, 0, 0}, {10, 0, 0}}, false, distance, normal));
    // Distances are squared: the wall at x = 2 gives 2 * 2 = 4, and from x = 10 the wall at x = 3
    // gives 7 * 7 = 49.
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(normal.z, 0.0f, 1e-6f);
    ASSERT_TRUE(tree.IntersectSegment({{0, 0, 0}, {10, 0, 0}}, true, distance)); // facing the segment
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_FALSE(tree.IntersectSegment({{10, 0, 0}, {0, 0, 0}}, true, distance)); // seen from behind
    // A miss overwrites the 4 left by the previous query.
    EXPECT_EQ(distance, FLT_MAX);
    ASSERT_TRUE(tree.IntersectSegment({{10, 0, 0}, {0, 0, 0}}, false, distance));
    EXPECT_FLOAT_EQ(distance, 49.0f);
    EXPECT_FALSE(tree.IntersectSegment({{0, 5, 5}, {10, 5, 5}}, false, distance));
    EXPECT_EQ(distance, FLT_MAX);
}

TEST(TriangleTree, ChoosesTheLongestAxisWithTiesToTheLater)
{
    struct Case
    {
        Vector3 a, b, c;
        u32 axis;
    };
    // Extents for the ties: (1, 1, 0) gives 2, (1, 0, 1) gives 3 and (1, 1, 1) gives 3. Axes are
    // numbered from 1.
    const Case cases[] = {
        {{0, 0, 0}, {2, 1, 0}, {0, 0, 1}, 1}, {{0, 0, 0}, {1, 2, 0}, {0, 0, 1}, 2},
        {{0, 0, 0}, {1, 1, 0}, {0, 0, 2}, 3}, {{0, 0, 0}, {1, 1, 0}, {0, 0, 0}, 2},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 3}, {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 3},
    };
    for (const Case &c : cases)
    {
        Array<Vector3> vertices;
        AddTriangle(vertices, c.a, c.b, c.c);
        TriangleTree tree;
        tree.Build(vertices, 32);
        // One triangle never splits the root, so the choice is asked for directly instead of being
        // read from the node.
        EXPECT_EQ(tree.ChooseSplitAxis(0), c.axis);
    }
}

TEST(TriangleTree, EmptyAndFailedBuildsAnswerNothing)
{
    TriangleTree tree;
    // With no nodes the minimum reads as the largest signed 32-bit value and the maximum as 0.
    EXPECT_EQ(tree.GetMinNodeTriangles(), 2147483647u);
    EXPECT_EQ(tree.GetMaxNodeTriangles(), 0u);
    const Segment segment = {{-1, 0.2f, 0.2f}, {10, 0.2f, 0.2f}};
    float distance = 0.0f;
    Array<u32> out;
    EXPECT_FALSE(tree.IntersectsSegment(segment, false));
    EXPECT_FALSE(tree.IntersectSegment(segment, false, distance));
    EXPECT_FALSE(tree.CollectIntersections(segment, false, out));

    Array<Vector3> vertices;
    MakeSplitScene(vertices);
    // 18 triangles make 54 vertices, so this is the 55th and the build is refused, leaving an
    // empty tree that can still be queried.
    vertices.Add({1, 1, 1}); // no longer a multiple of three
    tree.Build(vertices, 32);
    EXPECT_EQ(tree.GetNodeCount(), 0u);
    EXPECT_FALSE(tree.IntersectsSegment(segment, false));

    // Baseline while the tree is empty. A failed build and a later Clear must both come back to
    // this count, or blocks have leaked.
    const u32 blocks = Memory::GetAllocationCount();
    vertices.RemoveAt(vertices.count - 1);
    Memory::FailNextAllocations(1);
    tree.Build(vertices, 32);
    EXPECT_EQ(tree.GetNodeCount(), 0u);
    EXPECT_EQ(tree.GetTriangleCount(), 0u);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);

    // The forced failure applied to one allocation only, so the same tree object builds normally
    // now.
    tree.Build(vertices, 32);
    EXPECT_TRUE(tree.IntersectsSegment(segment, false));
    tree.Clear();
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(tree.GetDepth(), 0u);
    EXPECT_FALSE(tree.IntersectsSegment(segment, false));
}

TEST(TriangleTree, DegenerateTrianglesStayWithAZeroNormal)
{
    Array<Vector3> vertices;
    // Two equal corners make the cross product zero, which has no direction to normalise. The
    // triangle is kept, so the one after it still has index 1.
    AddTriangle(vertices, {1, 1, 1}, {1, 1, 1}, {2, 2, 2});
    AddTriangle(vertices, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    TriangleTree tree;
    tree.Build(vertices, 32);
    ASSERT_EQ(tree.GetTriangleCount(), 2u);
    EXPECT_EQ(tree.GetTriangle(0).normal, (Vector3{0, 0, 0}));
    EXPECT_NEAR(tree.GetTriangle(1).normal.z, 1.0f, 1e-6f);
    ExpectInvariants(tree);
}
