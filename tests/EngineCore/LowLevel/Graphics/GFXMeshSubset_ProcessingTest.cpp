// Subset geometry processing: welding, expansion, normals, box texture coordinates,
// tangents, morphing, joint pruning, and the whole-mesh operations that apply them.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GeometryTestSupport.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"
#include "EngineCore/LowLevel/Graphics/TangentReferenceData.h"

namespace
{
class GFXMeshSubsetProcessingTest : public KernelFixture
{
  protected:
    // A unit quad on z = 0 facing +Z as two triangles of 6 vertices.
    static std::vector<TestVertex> QuadSoup()
    {
        const Vector3 n = {0, 0, 1};
        const TestVertex a = {{0, 0, 0}, n, 0, 0}, b = {{1, 0, 0}, n, 1, 0}, c = {{1, 1, 0}, n, 1, 1},
                         d = {{0, 1, 0}, n, 0, 1};
        // Positions 2 and 3 both hold c, and positions 0 and 5 both hold a, so the six vertices
        // are four distinct ones.
        return {a, b, c, c, d, a};
    }
    // The 8 corners of a unit cube, one texture coordinate each, and its 12 triangles.
    static std::vector<TestVertex> CubeCorners()
    {
        std::vector<TestVertex> out;
        // Bit 0 of i gives x, bit 1 gives y and bit 2 gives z: corner 6 is (0, 1, 1). CubeIndices
        // relies on this numbering. The normals start at zero.
        for (int i = 0; i < 8; ++i)
            out.push_back({{f32(i & 1), f32((i >> 1) & 1), f32((i >> 2) & 1)}, {0, 0, 0}, 0.5f, 0.5f});
        return out;
    }
    static std::vector<u32> CubeIndices()
    {
        // Two triangles per face, wound so that the cross product of the edges points outwards.
        // For 0, 2, 1 the edges are +y and +x, whose product is -z, the outside of the face at z =
        // 0. The face normal test depends on this.
        return {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    }
};
} // namespace

TEST_F(GFXMeshSubsetProcessingTest, WeldingAQuadSoupLeavesFourVerticesAndNarrowedIndices)
{
    GFXMeshSubset subset;
    FillSubset(subset, QuadSoup(), {0, 1, 2, 3, 4, 5});
    const auto before = TriangleSet(subset);
    ASSERT_TRUE(subset.WeldVertices());
    EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 4u);
    EXPECT_EQ(subset.GetIndexBuffer()->GetIndexCount(), 6u);
    EXPECT_EQ(subset.GetIndexBuffer()->GetIndexSize(), 2) << "optimised: narrowed";
    EXPECT_EQ(TriangleSet(subset), before);
}

// Each case changes a single component of one vertex, and each pair of cases brackets a tolerance:
// between 0.0005 and 0.002 for texture coordinates and normals, between 0.00005 and 0.0002 for
// positions.
TEST_F(GFXMeshSubsetProcessingTest, WeldingComparesEachComponentWithItsTolerance)
{
    struct Case
    {
        const char *name;
        TestVertex second;
        u32 expectedVertices;
    };
    const TestVertex first = {{0, 0, 0}, {0, 0, 1}, 0.5f, 0.5f};
    const Case cases[] = {
        {"texture 0.002 apart", {{0, 0, 0}, {0, 0, 1}, 0.502f, 0.5f}, 4},
        {"texture 0.0005 apart", {{0, 0, 0}, {0, 0, 1}, 0.5005f, 0.5f}, 3},
        {"position 0.00005 apart", {{0.00005f, 0, 0}, {0, 0, 1}, 0.5f, 0.5f}, 3},
        {"position 0.0002 apart", {{0.0002f, 0, 0}, {0, 0, 1}, 0.5f, 0.5f}, 4},
        {"normal 0.0005 apart", {{0, 0, 0}, {0, 0.0005f, 1}, 0.5f, 0.5f}, 3},
        {"normal 0.002 apart", {{0, 0, 0}, {0, 0.002f, 1}, 0.5f, 0.5f}, 4},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        GFXMeshSubset subset;
        // Both triangles share vertices 2 and 3, and each candidate has its own triangle. No
        // vertex is unused, so the count can fall to 3 only by merging vertices 0 and 1.
        FillSubset(subset, {first, c.second, {{1, 0, 0}, {0, 0, 1}, 0, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 0}},
                   {0, 2, 3, 1, 2, 3});
        ASSERT_TRUE(subset.WeldVertices());
        EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), c.expectedVertices);
    }
}

TEST_F(GFXMeshSubsetProcessingTest, LayoutsWithoutAComparisonAreNeverWeldedButOrphansGo)
{
    // Layout 15: position, normal, colour, texture coordinates 0; vertex 2 is unused.
    const TestVertex same = {{0, 0, 0}, {0, 0, 1}, 0, 0};
    GFXMeshSubset subset;
    FillSubset(subset, {same, same, {{5, 5, 5}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 0, 0}}, {0, 1, 3},
               15);
    ASSERT_TRUE(subset.WeldVertices());
    EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 3u);
    // Vertex 2 is dropped, so old vertex 3 moves down to slot 2 and the last index must follow it.
    EXPECT_EQ(IndicesOf(subset.GetIndexBuffer()), (std::vector<u32>{0, 1, 2}));
    ExpectNear(VertexOf(subset.GetVertexBuffer(), 2).position, {1, 0, 0});
}

TEST_F(GFXMeshSubsetProcessingTest, WeldingKeepsEveryTriangleWhenTheCountOnlyLooksSequential)
{
    // Six indices over six vertices, but not 0..5: vertex 3 equals vertex 0 and sits at
    // index position 5. Rewriting position 3 (which holds 5) would lose vertex 5.
    std::vector<TestVertex> v = QuadSoup();
    v[3] = v[0];
    v[5] = {{2, 2, 0}, {0, 0, 1}, 0.25f, 0.75f};
    GFXMeshSubset subset;
    FillSubset(subset, v, {0, 1, 2, 5, 4, 3});
    const auto before = TriangleSet(subset);
    ASSERT_TRUE(subset.WeldVertices());
    EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 5u);
    EXPECT_EQ(TriangleSet(subset), before);
}

TEST_F(GFXMeshSubsetProcessingTest, WeldingRefusesIndicesPastTheVerticesAndWithoutIndexBuffer)
{
    GFXMeshSubset unindexed;
    FillSubset(unindexed, QuadSoup(), {});
    EXPECT_FALSE(unindexed.WeldVertices());

    GFXMeshSubset broken;
    // Index 9 points past the six vertices. A refusal must leave the buffers as they were, so
    // checking has to come before rewriting.
    FillSubset(broken, QuadSoup(), {0, 1, 2, 3, 4, 9});
    EXPECT_FALSE(broken.WeldVertices());
    EXPECT_EQ(broken.GetVertexBuffer()->GetVertexCount(), 6u);
    EXPECT_EQ(IndicesOf(broken.GetIndexBuffer()), (std::vector<u32>{0, 1, 2, 3, 4, 9}));

    // Two indices make no complete triangle: the call reports success and does nothing, so even
    // the four vertices that no index uses stay.
    GFXMeshSubset tiny;
    FillSubset(tiny, QuadSoup(), {0, 1});
    EXPECT_TRUE(tiny.WeldVertices());
    EXPECT_EQ(tiny.GetVertexBuffer()->GetVertexCount(), 6u);
}

// Expansion writes the vertices out in index order, 36 for 12 triangles. The index, tangent and
// LOD buffers belong to the old numbering, so none of them may survive.
TEST_F(GFXMeshSubsetProcessingTest, ExpandingGivesOneVertexPerIndexAndDropsTheOtherBuffers)
{
    GFXMeshSubset subset;
    FillSubset(subset, CubeCorners(), CubeIndices());
    GFXIndexBuffer *lod = MakeIndices({0, 1, 2});
    subset.AddLODIndexBuffer(lod, 0.5f);
    lod->Release();
    ASSERT_TRUE(subset.ComputeTangents());
    // Read while the index buffer still exists: this is the vertex of each triangle corner in
    // index order, which the expanded buffer must reproduce exactly.
    const auto corners = Corners(subset);

    subset.ExpandIndexedVertices();
    EXPECT_EQ(subset.GetIndexBuffer(), nullptr);
    EXPECT_EQ(subset.GetTangentBuffer(), nullptr);
    EXPECT_EQ(subset.GetLODCount(), 0u);
    EXPECT_EQ(subset.GetFlags() & (GFXMeshSubset::kFlagIndexed | GFXMeshSubset::kFlagTangents), 0u);
    ASSERT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 36u);
    for (u32 i = 0; i < 36; ++i)
        ExpectNear(VertexOf(subset.GetVertexBuffer(), i).position, corners[i].position, 0.0f);
}

TEST_F(GFXMeshSubsetProcessingTest, ExpandingKeepsTheOldGeometryWhenItCannotCopy)
{
    GFXMeshSubset subset;
    // Index 60 lies beyond the six vertices. Finding the same vertex buffer object afterwards
    // shows that the old geometry was not replaced by a half-filled copy.
    FillSubset(subset, QuadSoup(), {0, 1, 2, 3, 4, 60});
    GFXVertexBuffer *old = subset.GetVertexBuffer();
    subset.ExpandIndexedVertices();
    EXPECT_EQ(subset.GetVertexBuffer(), old);
    ASSERT_NE(subset.GetIndexBuffer(), nullptr);
}

// A cube corner belongs to three faces with different normals, so it can no longer be one vertex:
// 8 corners times 3 faces gives 24. The triangles of one face still share vertices, and the 36
// indices remain.
TEST_F(GFXMeshSubsetProcessingTest, FaceNormalsSplitAnIndexedCubeIntoTwentyFourVertices)
{
    GFXMeshSubset subset;
    FillSubset(subset, CubeCorners(), CubeIndices());
    ASSERT_TRUE(subset.ComputeFaceNormals());
    EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 24u);
    EXPECT_EQ(subset.GetIndexBuffer()->GetIndexCount(), 36u);
    // Every corner's normal is its face's: an axis, pointing away from the centre.
    for (const TestVertex &c : Corners(subset))
    {
        EXPECT_NEAR(c.normal.GetLength(), 1.0f, 1e-6f);
        // Each coordinate of a corner is 0.5 from the centre, so an outward axis gives +0.5 and an
        // inward one -0.5. The sign therefore checks the winding as well.
        const Vector3 out = c.position - Vector3{0.5f, 0.5f, 0.5f};
        EXPECT_NEAR(c.normal.Dot(out), 0.5f, 1e-6f);
    }
}

// Three points on the x axis span no area, so their cross product is zero and has no direction.
// The result must be a zero vector, not the NaN of a division by zero length. The starting normal
// (1, 1, 1) shows that it was written.
TEST_F(GFXMeshSubsetProcessingTest, ADegenerateTriangleGetsAZeroFaceNormal)
{
    GFXMeshSubset subset;
    FillSubset(subset,
               {{{0, 0, 0}, {1, 1, 1}, 0, 0}, {{1, 0, 0}, {1, 1, 1}, 0, 0}, {{2, 0, 0}, {1, 1, 1}, 0, 0}},
               {});
    ASSERT_TRUE(subset.ComputeFaceNormals());
    for (u32 i = 0; i < 3; ++i)
        ExpectNear(VertexOf(subset.GetVertexBuffer(), i).normal, {0, 0, 0}, 0.0f);
}

TEST_F(GFXMeshSubsetProcessingTest, SmoothNormalsOfAFlatQuadAreTheQuadsNormal)
{
    std::vector<TestVertex> quad = QuadSoup();
    for (TestVertex &v : quad)
        v.normal = {0.3f, 0.1f, 0.0f};
    GFXMeshSubset subset;
    FillSubset(subset, quad, {0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(subset.ComputeSmoothNormals());
    for (u32 i = 0; i < 6; ++i)
        ExpectNear(VertexOf(subset.GetVertexBuffer(), i).normal, {0, 0, 1});
}

TEST_F(GFXMeshSubsetProcessingTest, SmoothNormalsCountAFaceOncePerTriangleCorner)
{
    // The generated box: corner (+,+,+) lies in both triangles of its three faces, corner
    // (-,+,-) in both top triangles but one of the -X and one of the -Z.
    GFXMeshSubset subset;
    ASSERT_TRUE(MeshGenerator::Get()->BuildBox(&subset, {2, 2, 2}, {0, 0, 0}));
    ASSERT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 24u);
    ASSERT_TRUE(subset.ComputeSmoothNormals());
    // At (1, 1, 1) each face counts twice, and (2, 2, 2) normalises to r3 on each axis. At (-1, 1,
    // -1) the top counts twice and the sides once: (-1, 2, -1) has length sqrt(6). Counting faces
    // once would give r3 there too.
    const f32 r3 = 1.0f / std::sqrt(3.0f), r6 = 1.0f / std::sqrt(6.0f);
    // Counts the matches so that the loop cannot pass without testing anything; each corner exists
    // three times, once per face.
    int seen[2] = {0, 0};
    for (u32 i = 0; i < 24; ++i)
    {
        const TestVertex v = VertexOf(subset.GetVertexBuffer(), i);
        if (v.position == Vector3{1, 1, 1})
            ExpectNear(v.normal, {r3, r3, r3}), ++seen[0];
        if (v.position == Vector3{-1, 1, -1})
            ExpectNear(v.normal, {-r6, 2 * r6, -r6}), ++seen[1];
    }
    EXPECT_EQ(seen[0], 3);
    EXPECT_EQ(seen[1], 3);
}

TEST_F(GFXMeshSubsetProcessingTest, SmoothNormalsKeepTheNormalOfVerticesNoIndexUses)
{
    std::vector<TestVertex> quad = QuadSoup();
    // No triangle contributes to this seventh vertex, so its sum would be zero; it must keep its
    // stored normal instead.
    quad.push_back({{9, 9, 9}, {0, 1, 0}, 0, 0});
    GFXMeshSubset subset;
    FillSubset(subset, quad, {0, 1, 2, 3, 4, 5});
    Array<Vector3, kMemMeshes> normals;
    ASSERT_TRUE(subset.BuildSmoothNormals(normals));
    ASSERT_EQ(normals.count, 7u);
    ExpectNear(normals.items[6], {0, 1, 0}, 0.0f);
}

// The normals stored in the vertices decide the result, not the winding: the first triangle's
// edges multiply to -Y, yet its vertices keep +Y when nothing merges.
TEST_F(GFXMeshSubsetProcessingTest, AngleLimitedSmoothing)
{
    // Two flat triangles meeting on the x axis at 90 degrees: the shared points are two
    // vertices each (one per face normal).
    const std::vector<TestVertex> hinge = {
        {{0, 0, 0}, {0, 1, 0}, 0, 0}, {{1, 0, 0}, {0, 1, 0}, 0, 0}, {{0, 0, 1}, {0, 1, 0}, 0, 0},
        {{0, 0, 0}, {0, 0, 1}, 0, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 0, 0},
    };
    struct Case
    {
        f32 angle;
        bool merged;
    };
    // The two normals are pi / 2, about 1.5708, apart, so 1.5 falls short and 1.6 reaches. Zero
    // and negative angles succeed but leave the normals alone.
    const Case cases[] = {{0.0f, false}, {-1.0f, false}, {1.5f, false}, {1.6f, true}, {3.14159265f, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.angle);
        GFXMeshSubset subset;
        FillSubset(subset, hinge, {});
        ASSERT_TRUE(subset.SmoothNormalsByAngle(c.angle));
        const f32 h = 1.0f / std::sqrt(2.0f);
        ExpectNear(VertexOf(subset.GetVertexBuffer(), 0).normal,
                   c.merged ? Vector3{0, h, h} : Vector3{0, 1, 0});
        ExpectNear(VertexOf(subset.GetVertexBuffer(), 5).normal,
                   c.merged ? Vector3{0, h, h} : Vector3{0, 0, 1});
        ExpectNear(VertexOf(subset.GetVertexBuffer(), 2).normal, {0, 1, 0});
    }
}

TEST_F(GFXMeshSubsetProcessingTest, SmoothingAtSharedPositionsAveragesEveryCoincidingVertex)
{
    GFXMeshSubset subset;
    // The second vertex is 0.00005 off, within the tolerance, so three normals add up to (1, 1, 1)
    // and each becomes r3 on every axis. The fourth lies a whole unit away and keeps its own.
    FillSubset(subset,
               {{{0, 0, 0}, {1, 0, 0}, 0, 0},
                {{0, 0, 0.00005f}, {0, 1, 0}, 0, 0},
                {{0, 0, 0}, {0, 0, 1}, 0, 0},
                {{0, 0, 1}, {0, 0, 1}, 0, 0}},
               {});
    ASSERT_TRUE(subset.SmoothNormalsAtSharedPositions());
    const f32 r3 = 1.0f / std::sqrt(3.0f);
    for (u32 i = 0; i < 3; ++i)
        ExpectNear(VertexOf(subset.GetVertexBuffer(), i).normal, {r3, r3, r3});
    ExpectNear(VertexOf(subset.GetVertexBuffer(), 3).normal, {0, 0, 1});
}

TEST_F(GFXMeshSubsetProcessingTest, SmoothingAveragesExactlyThePositionsWithinTheToleranceOnEveryAxis)
{
    // Pairs of vertices, 0.01 apart from the other pairs: the second of a pair is offset from
    // the first by a step along some axes, and the first sweeps in small phases across many
    // tolerance-sized spans, so pairs straddle every border a bucketing of space could have.
    // Steps sit below, exactly at and just past the tolerance. A pair is averaged exactly when
    // each coordinate differs by less than the tolerance (as floats), wherever it lies.
    struct Case
    {
        const char *what;
        f32 tolerance;
        bool (*smooth)(GFXMeshSubset &);
    };
    // The angle of pi lets perpendicular normals merge, so in both cases distance alone decides
    // whether a pair is averaged.
    const Case cases[] = {
        {"shared positions", 1e-4f, [](GFXMeshSubset &s) { return s.SmoothNormalsAtSharedPositions(); }},
        {"by angle", 1e-5f, [](GFXMeshSubset &s) { return s.SmoothNormalsByAngle(3.14159265f); }},
    };
    const Vector3 first = {1, 0, 0}, second = {0, 1, 0};
    const f32 h = 1.0f / std::sqrt(2.0f);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const f32 t = c.tolerance;
        const f32 steps[] = {0.0f,      0.5f * t,
                             0.99f * t, std::nextafter(t, 0.0f),
                             t,         std::nextafter(t, 1.0f),
                             1.01f * t, 1.5f * t,
                             2.0f * t,  2.5f * t,
                             -t,        -0.99f * t};
        const Vector3 directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -1, 1}, {-1, 0, -1}};
        std::vector<TestVertex> vertices;
        for (f32 step : steps)
            for (const Vector3 &d : directions)
                for (int phase = 0; phase < 48; ++phase)
                {
                    const u32 pair = u32(vertices.size() / 2);
                    // The phase moves a pair in sixteenths of the tolerance, up to about 2.9 times
                    // t. With t at most 1e-4 that stays far below the spacing of 0.01, so a vertex
                    // can be near only its own partner.
                    const f32 shift = f32(phase) * t / 16.0f;
                    const Vector3 a = {-1.5f + 0.01f * f32(pair % 300) + shift,
                                       -0.5f + 0.01f * f32(pair / 300) - shift, 0.25f + shift};
                    vertices.push_back({a, first, 0, 0});
                    vertices.push_back(
                        {{a.x + d.x * step, a.y + d.y * step, a.z + d.z * step}, second, 0, 0});
                }
        // Far from the others: coinciding pairs at large and huge coordinates.
        for (const Vector3 &a : {Vector3{1e6f, -1e6f, 3e6f}, Vector3{1e30f, 1e30f, -1e30f}})
        {
            // A coordinate of 1e30 divided by a tolerance of 1e-4 is 1e34, too large for a 64-bit
            // cell number, and such pairs must still be averaged.
            vertices.push_back({a, first, 0, 0});
            vertices.push_back({a, second, 0, 0});
        }
        GFXMeshSubset subset;
        FillSubset(subset, vertices, {});
        ASSERT_TRUE(c.smooth(subset));
        int faults = 0;
        for (u32 i = 0; i < vertices.size(); i += 2)
        {
            const Vector3 a = vertices[i].position, b = vertices[i + 1].position;
            // Worked out from the stored floats and not from the step: near 1.5 floats are about
            // 1.2e-7 apart, so adding a step rounds, and a pair meant to lie just inside the
            // tolerance may land outside.
            const bool within =
                std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t && std::fabs(a.z - b.z) < t;
            const Vector3 wantA = within ? Vector3{h, h, 0} : first,
                          wantB = within ? Vector3{h, h, 0} : second;
            const Vector3 gotA = VertexOf(subset.GetVertexBuffer(), i).normal;
            const Vector3 gotB = VertexOf(subset.GetVertexBuffer(), i + 1).normal;
            // An averaged normal is about 0.77 away from the original one, so 1e-5 separates the
            // two outcomes clearly.
            if ((gotA - wantA).GetLength() > 1e-5f || (gotB - wantB).GetLength() > 1e-5f)
            {
                if (++faults <= 5)
                    ADD_FAILURE() << "pair " << i / 2 << " within " << within << " offset " << b.x - a.x
                                  << ", " << b.y - a.y << ", " << b.z - a.z;
            }
        }
        EXPECT_EQ(faults, 0);
    }
}

TEST_F(GFXMeshSubsetProcessingTest, BoxTexCoordsProjectOnThePlaneOfTheDominantAxis)
{
    struct Case
    {
        Vector3 normal;
        f32 u, v; // of the point (1, 2, 3), scale 0.5
    };
    // The two coordinates left without the dominant axis are scaled in x, y, z order: for a normal
    // along x, u = 2 * 0.5 and v = 3 * 0.5. The negative normal of the last case does not mirror
    // the result.
    const Case cases[] = {
        {{1, 0, 0}, 1.0f, 1.5f},
        {{0, 1, 0}, 0.5f, 1.5f},
        {{0, 0, -1}, 0.5f, 1.0f},
    };
    for (const Case &c : cases)
    {
        GFXMeshSubset subset;
        FillSubset(subset,
                   {{{1, 2, 3}, c.normal, 9, 9}, {{1, 2, 3}, c.normal, 9, 9}, {{1, 2, 3}, c.normal, 9, 9}},
                   {});
        ASSERT_TRUE(subset.ComputeBoxTexCoords(0.5f));
        const TestVertex v = VertexOf(subset.GetVertexBuffer(), 0);
        EXPECT_EQ(v.u, c.u);
        EXPECT_EQ(v.v, c.v);
    }
}

TEST_F(GFXMeshSubsetProcessingTest, TangentsOfCollinearTextureCoordinatesAreZeroWithPositiveSign)
{
    GFXMeshSubset subset;
    // u equals v at each vertex, so the mapping covers no area: the determinant 1 * 2 - 2 * 1 is
    // zero and cannot be divided by. The call must still succeed with finite values.
    FillSubset(subset,
               {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 1}, {{0, 1, 0}, {0, 0, 1}, 2, 2}},
               {});
    ASSERT_TRUE(subset.ComputeTangents());
    ASSERT_NE(subset.GetFlags() & GFXMeshSubset::kFlagTangents, 0u);
    const GFXVertexBuffer *tangents = subset.GetTangentBuffer();
    ASSERT_EQ(tangents->GetFormat(), 4);
    for (u32 i = 0; i < 3; ++i)
    {
        f32 t[4];
        std::memcpy(t, tangents->GetData() + i * 16, 16);
        EXPECT_EQ(t[0], 0.0f);
        EXPECT_EQ(t[1], 0.0f);
        EXPECT_EQ(t[2], 0.0f);
        EXPECT_EQ(t[3], 1.0f);
    }
}

TEST_F(GFXMeshSubsetProcessingTest, TangentsAgreeWithTheReferenceComputation)
{
    std::vector<TestVertex> vertices;
    for (const auto &v : kTangentVertices)
        vertices.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6], v[7]});
    GFXMeshSubset subset;
    FillSubset(subset, vertices, std::vector<u32>(kTangentIndices, kTangentIndices + kTangentIndexCount));
    ASSERT_TRUE(subset.ComputeTangents());
    const GFXVertexBuffer *tangents = subset.GetTangentBuffer();
    ASSERT_EQ(tangents->GetVertexCount(), kTangentVertexCount);
    for (u32 i = 0; i < kTangentVertexCount; ++i)
    {
        SCOPED_TRACE(i);
        f32 t[4];
        std::memcpy(t, tangents->GetData() + i * 16, 16);
        for (u32 k = 0; k < 4; ++k)
            EXPECT_NEAR(t[k], kTangentExpected[i][k], 2e-5f);
    }
}

TEST_F(GFXMeshSubsetProcessingTest, TriangleTangentTurnsWithTheHandednessOfTheMapping)
{
    // A = p0 - p1 = -x, B = p2 - p0 = +y, N = +z; T starts as -x and is negated when
    // T x Bt points against N.
    const Vector3 p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {0, 1, 0};
    // The six numbers are the texture coordinates of p0, p1 and p2. Here u grows along +x, so the
    // starting -x is negated. In the next call p1 has u = -1, u grows towards -x, and the tangent
    // stays.
    ExpectNear(GFXMeshSubset::ComputeTriangleTangent(p0, p1, p2, 0, 0, 1, 0, 0, 1), {1, 0, 0});
    ExpectNear(GFXMeshSubset::ComputeTriangleTangent(p0, p1, p2, 0, 0, -1, 0, 0, 1), {-1, 0, 0});
}

TEST_F(GFXMeshSubsetProcessingTest, MorphingClampsTheFactorAndLimitsTheDistance)
{
    struct Case
    {
        f32 factor, maxDistance, expectedX;
    };
    // Base and target are 2 apart on x. Factors 2 and -1 are clamped to 1 and 0. With factor 0, a
    // distance of 0.5 still moves the point 0.5 towards the target, and 5 stops at the target. A
    // distance of 0 has no effect.
    const Case cases[] = {
        {2.0f, 0.0f, 2.0f}, {-1.0f, 0.0f, 0.0f}, {0.25f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}, {0.0f, 5.0f, 2.0f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.expectedX);
        GFXMeshSubset base, target, subset;
        FillSubset(base, {{{0, 0, 0}, {0, 0, 1}, 0, 0}}, {});
        FillSubset(target, {{{2, 0, 0}, {0, 1, 1}, 0, 0}}, {});
        FillSubset(subset, {{{7, 7, 7}, {0, 0, 0}, 0, 0}}, {});
        ASSERT_TRUE(subset.MorphVertices(&base, &target, c.factor, true, true, false, c.maxDistance));
        const TestVertex v = VertexOf(subset.GetVertexBuffer(), 0);
        ExpectNear(v.position, {c.expectedX, 0, 0});
        // The normal follows the clamped factor, not the distance, and is not normalised: factor
        // 0.25 gives (0, 0.25, 1).
        const f32 t = c.factor <= 0 ? 0 : std::fmin(c.factor, 1.0f);
        ExpectNear(v.normal, {0, t, 1});
    }
    GFXMeshSubset lone;
    FillSubset(lone, {{{7, 7, 7}, {0, 0, 0}, 0, 0}}, {});
    EXPECT_FALSE(lone.MorphVertices(nullptr, &lone, 1, true, true, true, 0));
}

TEST_F(GFXMeshSubsetProcessingTest, MorphingIntoItsOwnBaseReadsBeforeItWrites)
{
    GFXMeshSubset subset, target;
    FillSubset(subset, {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 0, 0}}, {});
    FillSubset(target, {{{0, 4, 0}, {0, 0, 1}, 0, 0}, {{1, 4, 0}, {0, 0, 1}, 0, 0}}, {});
    // The subset is both base and output, so a base position must be read before it is
    // overwritten: halfway from (1, 0, 0) to (1, 4, 0) is (1, 2, 0).
    ASSERT_TRUE(subset.MorphVertices(&subset, &target, 0.5f, true, false, false, 0.0f));
    ExpectNear(VertexOf(subset.GetVertexBuffer(), 1).position, {1, 2, 0});
}

TEST_F(GFXMeshSubsetProcessingTest, RemovingUnusedJointsRenumbersTheSkinIndices)
{
    GFXMeshSubset subset;
    FillSubset(subset, QuadSoup(), {}, 2);
    for (u32 key : {10u, 11u, 12u})
        subset.AddJointReference(key);
    GFXVertexBuffer *vb = subset.GetVertexBuffer();
    const s8 w = vb->GetComponentOffset(kGFXVertexWeights), ix = vb->GetComponentOffset(kGFXVertexIndices);
    for (u32 v = 0; v < vb->GetVertexCount(); ++v)
    {
        u8 *at = vb->GetData() + v * vb->GetStride();
        // Index 1 appears only with weight 0, so joint 11 has no influence and counts as unused
        // although the vertices name it.
        const u8 weights[4] = {200, 55, 0, 0}, indices[4] = {0, 2, 1, 0};
        std::memcpy(at + w, weights, 4);
        std::memcpy(at + ix, indices, 4);
    }
    subset.RemoveUnusedJoints();
    ASSERT_EQ(subset.GetJointReferenceCount(), 2u);
    EXPECT_EQ(subset.GetJointReference(0).key, 10u);
    EXPECT_EQ(subset.GetJointReference(1).key, 12u);
    const u8 *at = vb->GetData();
    // Joint 12 moved from slot 2 to slot 1, and the index must follow it; otherwise the vertex
    // would point past the shortened reference list.
    EXPECT_EQ(at[ix + 0], 0);
    EXPECT_EQ(at[ix + 1], 1);
    EXPECT_EQ(at[ix + 2], 0) << "an index at the removed entry drops too";
}

TEST_F(GFXMeshSubsetProcessingTest, OptimizeIndexesWeldsAndDropsUnusedJoints)
{
    GFXMesh *mesh =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    ASSERT_NE(mesh, nullptr);
    GFXMeshSubset *subset = mesh->AddSubset();
    FillSubset(*subset, QuadSoup(), {}, 2);
    subset->AddJointReference(1);
    subset->AddJointReference(2);
    GFXVertexBuffer *vb = subset->GetVertexBuffer();
    for (u32 v = 0; v < 6; ++v)
        vb->GetData()[v * vb->GetStride() + vb->GetComponentOffset(kGFXVertexWeights)] = 255;
    mesh->AddSubset(); // without buffers: skipped
    mesh->SetModified(false);

    EXPECT_TRUE(mesh->Optimize());
    EXPECT_TRUE(mesh->IsModified());
    // WeldVertices refuses a subset without an index buffer, so Optimize has to create one first.
    // Only then can the six vertices become four.
    ASSERT_NE(subset->GetIndexBuffer(), nullptr);
    EXPECT_EQ(subset->GetVertexBuffer()->GetVertexCount(), 4u);
    EXPECT_EQ(subset->GetJointReferenceCount(), 1u);
    mesh->Release();
}

TEST_F(GFXMeshSubsetProcessingTest, WholeMeshOperationsRunOnEverySubsetAndReportAFailure)
{
    GFXMesh *mesh =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    ASSERT_NE(mesh, nullptr);
    // The failing subset comes first: if the mesh stopped at a failure, the quad behind it would
    // keep its x normals.
    GFXMeshSubset *noNormals = mesh->AddSubset();
    FillSubset(*noNormals, QuadSoup(), {}, 6);
    GFXMeshSubset *quad = mesh->AddSubset();
    std::vector<TestVertex> soup = QuadSoup();
    for (TestVertex &v : soup)
        v.normal = {1, 0, 0};
    FillSubset(*quad, soup, {});
    mesh->SetModified(false);
    EXPECT_FALSE(mesh->ComputeSmoothNormals());
    EXPECT_TRUE(mesh->IsModified());
    ExpectNear(VertexOf(quad->GetVertexBuffer(), 0).normal, {0, 0, 1});

    mesh->RemoveSubset(0);
    EXPECT_TRUE(mesh->ComputeFaceNormals());
    EXPECT_TRUE(mesh->SmoothNormalsAtSharedPositions());
    EXPECT_TRUE(mesh->ComputeBoxTexCoords(1.0f));
    mesh->Release();
}
