// Procedural meshes: vertex counts as written and after the finishing passes, positions,
// normals, texture coordinates and the failures.
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GeometryTestSupport.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

namespace
{
// Runs the procedural mesh builders and checks the vertex and index buffers they leave behind.
// SetUp takes a temporary mesh from the kernel's resource factory; a test adds subsets to it or
// hands the whole mesh to a builder, then reads the result through VertexOf and Corners. Triangle
// meshes arrive welded and indexed, so their index count tells how many vertices were written and
// their vertex count how many remained distinct. Line meshes have no index buffer and are read by
// vertex.
class MeshGeneratorTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        mesh = static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
        ASSERT_NE(mesh, nullptr);
    }
    void TearDown() override
    {
        // The mesh goes first, while the kernel whose factory made it is still up.
        mesh->Release();
        KernelFixture::TearDown();
    }
    GFXMeshSubset *NewSubset() { return mesh->AddSubset(); }
    static u32 VertexCount(const GFXMeshSubset *s) { return s->GetVertexBuffer()->GetVertexCount(); }
    // Needs an index buffer, so it cannot be used on the line subsets, which have none.
    static u32 IndexCount(const GFXMeshSubset *s) { return s->GetIndexBuffer()->GetIndexCount(); }

    MeshGenerator *generator = MeshGenerator::Get();
    GFXMesh *mesh = nullptr;
};

// The count of vertices each generator writes, before welding: the finishing passes are
// taken out by reading the buffer of a line-like subset or by the expanded index count.
struct WrittenCase
{
    const char *name;
    std::function<bool(MeshGenerator *, GFXMeshSubset *)> build;
    // Vertices before welding, compared with the index count afterwards.
    u32 written;
};
} // namespace

TEST_F(MeshGeneratorTest, TriangleGeneratorsWriteTheirVertexCount)
{
    const Vector3 zero = {0, 0, 0}, up = {0, 1, 0};
    // The counts follow from three vertices per triangle. The sphere has two triangles per cell,
    // 20 * 20 * 6 = 2400. The capped cylinder has 8 * 2 * 6 = 96 on its side and 2 * 8 * 3 = 48 on
    // its caps, 144 in all. A cone segment with three stacks has 3 at the tip, 2 * 6 below and 3
    // on the cap, which makes 18.
    const WrittenCase cases[] = {
        {"box",
         [&](MeshGenerator *g, GFXMeshSubset *s) {
             // Six faces of two triangles give 36.
             return g->BuildBox(s, {1, 1, 1}, zero);
         },
         36},
        {"sphere 20", [&](MeshGenerator *g, GFXMeshSubset *s) { return g->BuildSphere(s, zero, 1, 20); },
         2400},
        {"sphere 1", [&](MeshGenerator *g, GFXMeshSubset *s) { return g->BuildSphere(s, zero, 1, 1); }, 6},
        {"disc", [&](MeshGenerator *g, GFXMeshSubset *s) { return g->BuildDisc(s, 1); }, 96},
        {"cylinder 8x2 capped",
         [&](MeshGenerator *g, GFXMeshSubset *s)
         { return g->BuildCylinder(s, 1, 2, up, zero, 8, 2, true, true); },
         144},
        {"cone 6 capped",
         [&](MeshGenerator *g, GFXMeshSubset *s) { return g->BuildCone(s, 1, 1, up, zero, 6, 1, true); }, 36},
        {"cone 4 open",
         [&](MeshGenerator *g, GFXMeshSubset *s) { return g->BuildCone(s, 1, 1, up, zero, 4, 1, false); },
         12},
        {"cone 3 stacks",
         [&](MeshGenerator *g, GFXMeshSubset *s) { return g->BuildCone(s, 1, 1, up, zero, 5, 3, true); },
         5 * 18},
        {"plane 2.5 x 1",
         [&](MeshGenerator *g, GFXMeshSubset *s) {
             // A length of 2.5 in steps of 1 takes three cells, each of four triangles around a
             // centre: 3 * 12 = 36.
             return g->BuildPlane(s, zero, {1, 0, 0}, {0, 0, 1}, 2.5f, 1, 1);
         },
         36},
    };
    for (const WrittenCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        GFXMeshSubset *subset = NewSubset();
        ASSERT_TRUE(c.build(generator, subset));
        // Welded and indexed: the index list has one entry per written vertex.
        EXPECT_EQ(IndexCount(subset), c.written);
        EXPECT_EQ(subset->GetPrimitiveType(), 0u);
        // Welding can merge vertices but not add any, so the written count is the upper limit.
        EXPECT_LE(VertexCount(subset), c.written);
    }
}

TEST_F(MeshGeneratorTest, ABoxHasFourVerticesPerFaceWithTheFacesNormal)
{
    GFXMeshSubset *subset = NewSubset();
    ASSERT_TRUE(generator->BuildBox(subset, {1, 1, 1}, {0, 0, 0}));
    // Welding joins the two corners that a face's triangles share, 36 down to 24, but not corners
    // of different faces, whose normals differ.
    EXPECT_EQ(VertexCount(subset), 24u);
    EXPECT_EQ(IndexCount(subset), 36u);
    for (const TestVertex &c : Corners(*subset))
    {
        // Each face of the unit box lies 0.5 from the origin, so its own outward normal gives 0.5
        // at any of its corners. An inward normal would give -0.5, and one averaged over three
        // faces about 0.87.
        EXPECT_NEAR(c.normal.Dot(c.position), 0.5f, 1e-6f) << "outward face normal";
        EXPECT_NEAR(c.normal.GetLength(), 1.0f, 1e-6f);
    }
}

TEST_F(MeshGeneratorTest, TheSkyBoxFacesTheOriginInItsFaceOrder)
{
    ASSERT_TRUE(generator->BuildSkyBox(mesh, {10, 10, 10}));
    ASSERT_EQ(mesh->GetSubsetCount(), 6u);
    // The directions from the origin to the faces, in subset order; moving an entry changes which
    // subset it is checked against.
    const Vector3 planes[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (u32 f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(f);
        const GFXMeshSubset *face = mesh->GetSubset(f);
        EXPECT_EQ(VertexCount(face), 4u);
        EXPECT_EQ(IndexCount(face), 6u);
        for (u32 v = 0; v < 4; ++v)
        {
            const TestVertex vertex = VertexOf(face->GetVertexBuffer(), v);
            // A box 10 wide has its faces 5 from the origin. The normals point the other way,
            // towards a viewer inside.
            EXPECT_EQ(vertex.position.Dot(planes[f]), 5.0f);
            ExpectNear(vertex.normal, -planes[f]);
        }
    }
}

TEST_F(MeshGeneratorTest, TheUnitSquareIsFourCornersAndACentre)
{
    ASSERT_TRUE(generator->BuildUnitSquare(mesh));
    ASSERT_EQ(mesh->GetSubsetCount(), 1u);
    const GFXMeshSubset *subset = mesh->GetSubset(0);
    // Four triangles around the centre use 12 indices but share five vertices.
    EXPECT_EQ(VertexCount(subset), 5u);
    EXPECT_EQ(IndexCount(subset), 12u);
    int centres = 0;
    for (u32 v = 0; v < 5; ++v)
    {
        const TestVertex vertex = VertexOf(subset->GetVertexBuffer(), v);
        ExpectNear(vertex.normal, {0, 0, 1}, 0.0f);
        if (vertex.position == Vector3{0, 0, 0})
        {
            ++centres;
            EXPECT_EQ(vertex.u, 0.5f);
            EXPECT_EQ(vertex.v, 0.5f);
        }
    }
    // A single centre shows that its four copies, one per triangle, were welded.
    EXPECT_EQ(centres, 1);
}

TEST_F(MeshGeneratorTest, APlaneEndsWithANarrowerCellThatStillMapsTheWholeTexture)
{
    GFXMeshSubset *subset = NewSubset();
    // The first direction has length 2, yet the plane still spans 2.5 units, so the directions set
    // the orientation and not the size.
    ASSERT_TRUE(generator->BuildPlane(subset, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 2.5f, 1, 1));
    ASSERT_EQ(IndexCount(subset), 36u);
    // The cells run from -1.25 to -0.25, to 0.75 and (0.5 wide) to 1.25; every cell has
    // u 0 at its start, 1 at its end and 0.5 at its centre.
    struct Expected
    {
        f32 x, u;
        bool present;
    };
    // An inner edge such as x = -0.25 appears with both u 1 and u 0, as one cell ends where the
    // next begins. The outer edges have one value each: no cell ends at -1.25 and none starts at
    // 1.25. The centres at 0.25 and 1.0 belong to the second cell and the narrow last one.
    const Expected expected[] = {{-1.25f, 0, true},  {-1.25f, 1, false}, {-0.25f, 1, true}, {-0.25f, 0, true},
                                 {0.75f, 1, true},   {0.75f, 0, true},   {1.25f, 1, true},  {1.25f, 0, false},
                                 {1.0f, 0.5f, true}, {0.25f, 0.5f, true}};
    const GFXVertexBuffer *vb = subset->GetVertexBuffer();
    for (const Expected &e : expected)
    {
        bool found = false;
        for (u32 v = 0; v < vb->GetVertexCount(); ++v)
        {
            const TestVertex vertex = VertexOf(vb, v);
            // Exact comparison works because these positions and coordinates are multiples of
            // 0.25, which floats hold exactly.
            found |= vertex.position.x == e.x && vertex.u == e.u;
            ExpectNear(vertex.normal, {0, 0, 1});
        }
        EXPECT_EQ(found, e.present) << e.x << " " << e.u;
    }
}

TEST_F(MeshGeneratorTest, PlanesOfNoSizeOrTooManyCellsAreRefused)
{
    // Width, depth and cell size: a zero width, a negative depth, a zero cell, 10^12 cells, and a
    // NaN, which a plain "less than or equal to 0" test would let through.
    const f32 cases[][3] = {{0, 1, 1}, {1, -1, 1}, {1, 1, 0}, {1e6f, 1e6f, 1}, {NAN, 1, 1}};
    for (const auto &c : cases)
    {
        GFXMeshSubset *subset = NewSubset();
        EXPECT_FALSE(generator->BuildPlane(subset, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c[0], c[1], c[2]));
        // A refused build leaves the subset without a vertex buffer, not with an empty one.
        EXPECT_EQ(subset->GetVertexBuffer(), nullptr);
    }
}

TEST_F(MeshGeneratorTest, ASphereOfOneSegmentLiesOnItsPoles)
{
    GFXMeshSubset *subset = NewSubset();
    ASSERT_TRUE(generator->BuildSphere(subset, {0, 0, 0}, 2, 1));
    for (const TestVertex &c : Corners(*subset))
    {
        // With one segment there is no ring between the poles, so the corners sit at y = 2 or y =
        // -2 and the triangles have no area.
        EXPECT_NEAR(std::fabs(c.position.y), 2.0f, 1e-5f);
        EXPECT_NEAR(c.position.x, 0.0f, 1e-5f);
    }
}

TEST_F(MeshGeneratorTest, ASphereOfTwentySegmentsHasSmoothOutwardNormals)
{
    GFXMeshSubset *subset = NewSubset();
    ASSERT_TRUE(generator->BuildSphere(subset, {1, 2, 3}, 2, 20));
    for (const TestVertex &c : Corners(*subset))
    {
        // Taking away the centre and halving, for radius 2, gives the exact unit normal of the
        // sphere at that corner.
        const Vector3 radial = (c.position - Vector3{1, 2, 3}) * 0.5f;
        EXPECT_NEAR(radial.GetLength(), 1.0f, 1e-5f);
        // 0.97 is the cosine of about 14 degrees, which leaves room for normals averaged from flat
        // facets; an inward normal would come out negative.
        EXPECT_GT(c.normal.Dot(radial), 0.97f);
    }
}

namespace
{
// The vertices of the subset at a position.
std::vector<TestVertex> VerticesAt(const GFXMeshSubset *subset, const Vector3 &position)
{
    std::vector<TestVertex> out;
    const GFXVertexBuffer *vb = subset->GetVertexBuffer();
    for (u32 v = 0; v < vb->GetVertexCount(); ++v)
    {
        const TestVertex vertex = VertexOf(vb, v);
        // Can return several vertices for one point, since welding keeps those apart that differ
        // in normal or texture coordinate.
        if ((vertex.position - position).GetLength() < 1e-5f)
            out.push_back(vertex);
    }
    return out;
}
} // namespace

TEST_F(MeshGeneratorTest, TheCylindersRimAndCapTextureCoordinates)
{
    GFXMeshSubset *subset = NewSubset();
    // Radius 2 and height 3 along +Z from (1, 1, 1) put the rim points of angle 0 at (3, 1, 1) and
    // (3, 1, 4).
    ASSERT_TRUE(generator->BuildCylinder(subset, 2, 3, {0, 0, 1}, {1, 1, 1}, 8, 2, true, true));
    // The rim points at angle 0 lie at base + (radius, 0, 0) on both ends; on the caps
    // their texture coordinates are (1, 0.5), on the side (0, v) and, closing the seam,
    // (1, v).
    for (f32 z : {1.0f, 4.0f})
    {
        SCOPED_TRACE(z);
        const std::vector<TestVertex> rim = VerticesAt(subset, {3, 1, z});
        int caps = 0;
        for (const TestVertex &v : rim)
        {
            // Cap normals run along the axis and side normals across it, so z tells them apart.
            if (std::fabs(v.normal.z) > 0.99f)
            {
                ++caps;
                EXPECT_EQ(v.normal.z, z > 2 ? 1.0f : -1.0f);
                EXPECT_NEAR(v.u, 1.0f, 1e-6f);
                EXPECT_NEAR(v.v, 0.5f, 1e-6f);
            }
            else
            {
                EXPECT_TRUE(v.u == 0.0f || std::fabs(v.u - 1.0f) < 1e-6f) << v.u;
                // On the side v runs from 1 at the base, z = 1, to 0 at the far end, z = 4.
                EXPECT_EQ(v.v, z > 2 ? 0.0f : 1.0f);
            }
        }
        // One cap vertex means that the cap triangles meeting here were welded.
        EXPECT_EQ(caps, 1);
        EXPECT_GE(rim.size(), 2u);
    }
}

TEST_F(MeshGeneratorTest, ConeSidesAreSmoothedOnlyWhenTheyMeetWithinFortyFiveDegrees)
{
    struct Case
    {
        u8 segments;
        size_t verticesAtRimPoint; // sides (one when smoothed) and the cap
    };
    // With radius and height 1, neighbouring side facets of six segments meet at about 44.4
    // degrees, just inside the limit, so they share one vertex. With four segments the angle is
    // about 70.5 degrees and both side vertices stay. The cap adds one in either case, hence 2 and
    // 3.
    for (const Case &c : {Case{6, 2}, Case{4, 3}})
    {
        SCOPED_TRACE(int(c.segments));
        GFXMeshSubset *subset = NewSubset();
        ASSERT_TRUE(generator->BuildCone(subset, 1, 1, {0, 1, 0}, {0, 0, 0}, c.segments, 1, true));
        // Axis +Y: the rim point at angle a is (-cos a, 0, sin a); take the one at one step.
        f32 step = 6.2831855f / f32(c.segments);
        const std::vector<TestVertex> at = VerticesAt(subset, {-std::cos(step), 0, std::sin(step)});
        EXPECT_EQ(at.size(), c.verticesAtRimPoint);
        int caps = 0;
        for (const TestVertex &v : at)
        {
            // The exact comparison shows that the cap normal was not blended with the sides.
            if (v.normal == Vector3{0, -1, 0})
                ++caps;
            else
                EXPECT_GT(v.normal.y, 0.0f);
        }
        EXPECT_EQ(caps, 1) << "the cap stays flat";
    }
    GFXMeshSubset *subset = NewSubset();
    // Zero stacks are refused, unlike the zero segments of the sphere and cylinder tested at the
    // end.
    EXPECT_FALSE(generator->BuildCone(subset, 1, 1, {0, 1, 0}, {0, 0, 0}, 4, 0, false));
    EXPECT_EQ(subset->GetVertexBuffer(), nullptr);
}

TEST_F(MeshGeneratorTest, HeightGridChunksHeightsAndProgress)
{
    const u8 samples[6] = {10, 20, 30, 40, 50, 60}; // width 3, depth 2
    int calls = 0;
    // A lambda without captures can use a static pointer but not the local count, so the pointer
    // is aimed at that count on each run.
    static int *counter = nullptr;
    counter = &calls;
    generator->onProgress = [] { ++*counter; };
    ASSERT_TRUE(generator->BuildHeightGrid(mesh, {1, 0.5f, 1}, 3, 2, samples, 2));
    // Taken off before the test ends, because the callback writes through a pointer to a local.
    generator->onProgress = nullptr;
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    // The last argument, 2, limits a chunk to two cells a side. The width of 3 splits into 2 and
    // 1, giving 2 * 2 * 6 = 24 and 1 * 2 * 6 = 12 indices.
    EXPECT_EQ(IndexCount(mesh->GetSubset(0)), 24u);
    EXPECT_EQ(IndexCount(mesh->GetSubset(1)), 12u);
    bool foundCorner = false;
    for (const TestVertex &c : Corners(*mesh->GetSubset(0)))
    {
        // The grid is centred, so 3 by 2 cells begin at (-1.5, -1). The first sample, 10, scaled
        // by 0.5 gives the height 5.
        if (c.position.x == -1.5f && c.position.z == -1.0f)
        {
            foundCorner = true;
            EXPECT_EQ(c.position.y, 5.0f);
        }
        EXPECT_GT(c.normal.y, 0.0f);
    }
    // Without this flag the height check could pass by never being reached.
    EXPECT_TRUE(foundCorner);
    EXPECT_EQ(generator->currentStep.load(), 1u);
    EXPECT_EQ(generator->total.load(), 4u);
    EXPECT_EQ(generator->position.load(), 4u);
    // total, value 0, six cells, total 4, then five stages.
    EXPECT_EQ(calls, 2 + 6 + 1 + 5);
    EXPECT_GT(mesh->GetBoundingSphere().radius, 1.0f);
}

TEST_F(MeshGeneratorTest, HeightGridRefusesMissingInput)
{
    const u8 samples[4] = {};
    // Each call spoils one argument: the width, the samples, the chunk size, then the mesh.
    EXPECT_FALSE(generator->BuildHeightGrid(mesh, {1, 1, 1}, 0, 2, samples, 2));
    EXPECT_FALSE(generator->BuildHeightGrid(mesh, {1, 1, 1}, 2, 2, nullptr, 2));
    EXPECT_FALSE(generator->BuildHeightGrid(mesh, {1, 1, 1}, 2, 2, samples, 0));
    EXPECT_FALSE(generator->BuildHeightGrid(nullptr, {1, 1, 1}, 2, 2, samples, 2));
    // Refusal comes before any subset is added to the mesh.
    EXPECT_EQ(mesh->GetSubsetCount(), 0u);
}

TEST_F(MeshGeneratorTest, LineGenerators)
{
    GFXMeshSubset *circle = NewSubset();
    ASSERT_TRUE(generator->BuildCircle(circle, 2));
    EXPECT_EQ(circle->GetPrimitiveType(), 4u);
    EXPECT_EQ(circle->GetIndexBuffer(), nullptr);
    // 32 steps around the circle and the first point again to close it.
    ASSERT_EQ(VertexCount(circle), 33u);
    ExpectNear(VertexOf(circle->GetVertexBuffer(), 0).position, {2, 0, 0}, 0.0f);
    ExpectNear(VertexOf(circle->GetVertexBuffer(), 32).position, {2, 0, 0}, 0.0f);
    f32 angle = 0;
    // The angle is summed in f32 steps of a full turn over 32, so the expected value includes the
    // rounding that builds up.
    for (int k = 0; k < 31; ++k)
        angle += 0.19634955f;
    ExpectNear(VertexOf(circle->GetVertexBuffer(), 31).position,
               {2 * std::cos(angle), 2 * std::sin(angle), 0});

    GFXMeshSubset *corners = NewSubset();
    ASSERT_TRUE(generator->BuildBoxCorners(corners, {2, 4, 8}, {100, 200, 300}));
    EXPECT_EQ(corners->GetPrimitiveType(), 3u);
    // Eight corners, three lines at each, two ends per line.
    ASSERT_EQ(VertexCount(corners), 48u);
    ExpectNear(VertexOf(corners->GetVertexBuffer(), 0).position, {101, 202, 304}, 0.0f);
    // The lines run inwards for a quarter of the box's size: 2 / 4 = 0.5 along x here, and 8 / 4 =
    // 2 along z for the last vertex, from 296 to 298.
    ExpectNear(VertexOf(corners->GetVertexBuffer(), 1).position, {100.5f, 202, 304}, 0.0f);
    ExpectNear(VertexOf(corners->GetVertexBuffer(), 47).position, {99, 198, 298}, 0.0f);

    GFXMeshSubset *line = NewSubset();
    ASSERT_TRUE(generator->BuildLineSegment(line));
    ExpectNear(VertexOf(line->GetVertexBuffer(), 1).position, {1, 1, 1}, 0.0f);
    ExpectNear(VertexOf(line->GetVertexBuffer(), 1).normal, {0, 0, 0}, 0.0f);
}

TEST_F(MeshGeneratorTest, TheWarpedGridCrowdsItsLinesTowardsTheBorder)
{
    ASSERT_TRUE(generator->BuildWarpedGrid(mesh));
    const GFXMeshSubset *subset = mesh->GetSubset(0);
    // 16 * 16 cells of six indices; welding leaves the 17 * 17 grid points.
    EXPECT_EQ(IndexCount(subset), 1536u);
    EXPECT_EQ(VertexCount(subset), 17u * 17u);
    bool seen[2] = {};
    for (const TestVertex &c : Corners(*subset))
    {
        ExpectNear(c.normal, {0, 0, 1});
        // One corner on each of these two grid lines is enough to set its flag.
        seen[0] |= std::fabs(c.position.x + 7.38268f) < 1e-5f;
        seen[1] |= c.position.y == -5.0f;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(MeshGeneratorTest, ZeroSegmentsLockAnEmptyBufferAndSucceed)
{
    GFXMeshSubset *sphere = NewSubset();
    EXPECT_TRUE(generator->BuildSphere(sphere, {0, 0, 0}, 1, 0));
    ASSERT_NE(sphere->GetVertexBuffer(), nullptr);
    EXPECT_EQ(VertexCount(sphere), 0u);
    // The message shows that the build went on to lock its buffer instead of returning early.
    EXPECT_TRUE(log.Logged(kLogDebug, "Locking an empty vertex buffer"));
    GFXMeshSubset *cylinder = NewSubset();
    // The caps are asked for as well, but with no segments they add no vertices.
    EXPECT_TRUE(generator->BuildCylinder(cylinder, 1, 1, {0, 1, 0}, {0, 0, 0}, 0, 2, true, true));
    EXPECT_EQ(VertexCount(cylinder), 0u);
}
