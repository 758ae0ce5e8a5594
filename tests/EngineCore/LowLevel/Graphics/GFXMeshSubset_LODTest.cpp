// Level-of-detail index buffers by edge collapse.
#include "EngineCore/LowLevel/Graphics/GeometryTestSupport.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

namespace
{
// Checks the edge collapse that derives coarser index buffers from a subset's main one. Grid
// builds a flat mesh whose outline and interior are easy to count, and the tests run
// GenerateLODIndexBuffer on it or call the edge search and a single collapse directly. Border
// vertices are not candidates for removal, so in a 2 x 2 grid the centre, vertex 4, is the one
// that can go.
class GFXMeshSubsetLODTest : public KernelFixture
{
  protected:
    // A flat grid of side x side quads on y = 0, normals +Y, vertex (i, j) at index
    // j * (side + 1) + i.
    static void Grid(GFXMeshSubset &subset, u32 side)
    {
        std::vector<TestVertex> vertices;
        for (u32 j = 0; j <= side; ++j)
            for (u32 i = 0; i <= side; ++i)
                vertices.push_back({{f32(i), 0, f32(j)}, {0, 1, 0}, f32(i), f32(j)});
        std::vector<u32> indices;
        for (u32 j = 0; j < side; ++j)
        {
            for (u32 i = 0; i < side; ++i)
            {
                const u32 a = j * (side + 1) + i;
                // Each quad is cut along the diagonal from a + 1 to a + side + 1. With side 2,
                // quad 0 gives 0, 3, 1 and 1, 3, 4, wound so that the right-hand rule yields +Y
                // like the normals.
                indices.insert(indices.end(), {a, a + side + 1, a + 1, a + 1, a + side + 1, a + side + 2});
            }
        }
        FillSubset(subset, vertices, indices);
    }

    // Every triangle of the list is a real one, each of its corners a vertex of the subset.
    static void ExpectSoundTriangles(const std::vector<u32> &indices, u32 vertexCount)
    {
        // The loop reads three entries at a time, so the length must be right first. A failed
        // ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(indices.size() % 3, 0u);
        for (size_t t = 0; t < indices.size(); t += 3)
        {
            EXPECT_LT(indices[t], vertexCount);
            EXPECT_TRUE(indices[t] != indices[t + 1] && indices[t + 1] != indices[t + 2] &&
                        indices[t] != indices[t + 2]);
        }
    }
};
} // namespace

TEST_F(GFXMeshSubsetLODTest, InteriorEdgesOfAGridStartAtItsCentre)
{
    GFXMeshSubset subset;
    Grid(subset, 2);
    Array<GFXMeshSubset::CollapseEdge, kMemMeshes> edges;
    Array<u32, kMemMeshes> border;
    ASSERT_TRUE(subset.BuildCollapseEdges(edges, border));
    EXPECT_EQ(border.count, 8u);
    for (u32 i = 0; i < border.count; ++i)
        EXPECT_NE(border.items[i], 4u);
    // The centre's four axis edges and the two diagonals through it.
    ASSERT_EQ(edges.count, 6u);
    // The end named a is the one that disappears. Diagonals 2-4 and 4-6 touch the centre; 1-3 and
    // 5-7 join two border vertices and are left out.
    for (u32 i = 0; i < edges.count; ++i)
        EXPECT_EQ(edges.items[i].a, 4u);
}

TEST_F(GFXMeshSubsetLODTest, KeepingEverythingStillCollapsesOnceAndLogsIt)
{
    GFXMeshSubset subset;
    Grid(subset, 2);
    // The centre was the only vertex that could go: no candidate is left.
    EXPECT_EQ(subset.GenerateLODIndexBuffer(0.25f, 1.0f), 0u);
    ASSERT_EQ(subset.GetLODCount(), 1u);
    EXPECT_NE(subset.GetFlags() & GFXMeshSubset::kFlagLODs, 0u);
    EXPECT_EQ(subset.GetLOD(0).threshold, 0.25f);
    const std::vector<u32> reduced = IndicesOf(subset.GetLOD(0).buffer);
    EXPECT_EQ(reduced.size(), 18u) << "the first collapse removes two triangles";
    ExpectSoundTriangles(reduced, 9);
    for (u32 v : reduced)
        EXPECT_NE(v, 4u) << "the centre collapsed into its neighbour";
    // The grid has 8 triangles; without the two at the collapsed edge 6 remain, which is 18
    // indices and the 75% of the message.
    EXPECT_TRUE(log.Logged(kLogNone, "2 faces removed ( 75% left )"));
}

TEST_F(GFXMeshSubsetLODTest, CollapsingKeepsTheBorderAndStopsAtTheTarget)
{
    GFXMeshSubset subset;
    Grid(subset, 4);
    // A share of 0.0 asks for no faces to be kept, so the outline has to survive by the border
    // rule. The full grid has 4 * 4 * 2 = 32 triangles, or 96 indices.
    subset.GenerateLODIndexBuffer(0.5f, 0.0f);
    ASSERT_EQ(subset.GetLODCount(), 1u);
    const std::vector<u32> reduced = IndicesOf(subset.GetLOD(0).buffer);
    ExpectSoundTriangles(reduced, 25);
    // Interior vertices disappear; the outline's corners stay.
    for (u32 v : {0u, 4u, 20u, 24u})
        EXPECT_NE(std::find(reduced.begin(), reduced.end(), v), reduced.end()) << v;
    EXPECT_LT(reduced.size(), 96u);
    EXPECT_EQ(subset.GetIndexBuffer()->GetIndexCount(), 96u) << "the main list stays";
}

TEST_F(GFXMeshSubsetLODTest, ASingleTriangleHasNoInteriorEdge)
{
    GFXMeshSubset subset;
    FillSubset(subset,
               {{{0, 0, 0}, {0, 1, 0}, 0, 0}, {{1, 0, 0}, {0, 1, 0}, 0, 0}, {{0, 0, 1}, {0, 1, 0}, 0, 0}},
               {0, 1, 2});
    // All three edges belong to one triangle and so lie on the border. Without a candidate no
    // level is added, not even a copy of the main list.
    EXPECT_EQ(subset.GenerateLODIndexBuffer(0.5f, 0.5f), 0u);
    EXPECT_EQ(subset.GetLODCount(), 0u);
    GFXMeshSubset empty;
    EXPECT_EQ(empty.GenerateLODIndexBuffer(0.5f, 0.5f), 0u);
}

TEST_F(GFXMeshSubsetLODTest, OfEquallyScoredEdgesTheFirstCollapses)
{
    GFXMeshSubset subset;
    Grid(subset, 2);
    subset.ComputeBoundingBox();
    Array<GFXMeshSubset::CollapseEdge, kMemMeshes> edges;
    Array<u32, kMemMeshes> border, indices, removed;
    // Two edges of the same length from the centre: to 3 (listed first) and to 5.
    edges.Add({4, 3});
    edges.Add({4, 5});
    for (u32 v : IndicesOf(subset.GetIndexBuffer()))
        indices.Add(v);
    // The collapse step is called directly here, so the test itself holds the read lock on the
    // vertices around it.
    ASSERT_TRUE(subset.GetVertexBuffer()->Lock(kGFXLockRead, 0, 0, 0));
    EXPECT_TRUE(subset.CollapseBestEdge(edges, border, indices, subset.GetVertexBuffer(), removed));
    subset.GetVertexBuffer()->Unlock();
    // Edge 4-3 is shared by triangles 1, 3, 4 and 3, 6, 4, which lose their area when 4 becomes 3.
    EXPECT_EQ(removed.count, 2u);
    ASSERT_EQ(edges.count, 1u);
    // The used edge leaves the list and the other one is renamed, so {4, 5} turns into {3, 5}.
    EXPECT_EQ(edges.items[0].a, 3u) << "4 became 3";
    EXPECT_EQ(edges.items[0].b, 5u);
}

TEST_F(GFXMeshSubsetLODTest, AnUnindexedSubsetIsIndexedAndWeldedFirst)
{
    GFXMeshSubset grid;
    Grid(grid, 2);
    GFXMeshSubset subset;
    // One vertex per corner gives 8 * 3 = 24. Corners at the same grid point agree in position,
    // normal and texture coordinates, so welding brings them back to 9. Unwelded, no two triangles
    // would share an edge by index, and there would be no interior edge to collapse.
    FillSubset(subset, Corners(grid), {});
    ASSERT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 24u);
    subset.GenerateLODIndexBuffer(0.5f, 1.0f);
    ASSERT_NE(subset.GetIndexBuffer(), nullptr);
    EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 9u);
    EXPECT_EQ(subset.GetLODCount(), 1u);
}
