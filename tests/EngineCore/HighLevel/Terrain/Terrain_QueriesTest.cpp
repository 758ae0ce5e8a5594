// Terrain queries: heights and normals within the bounds, points on a circle, segments on
// the drawn node meshes, the nearest chunk, the chunk under a point and the nearest curve
// point.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "EngineCore/HighLevel/Terrain/TerrainTreeFixture.h"
#include "EngineCore/LowLevel/Core/Segment.h"

namespace
{
class TerrainQueriesTest : public TerrainTreeFixture
{
  protected:
    // 2 x 2 chunks of 16 with 5 x 5 samples of a plane, which bilinear filtering gives back
    // exactly anywhere.
    static f32 Plane(f32 x, f32 z) { return 0.25f * x - 0.5f * z + 3.0f; }
    void PlaneGrid()
    {
        CentredGrid(2, 2, 16.0f, 5, Plane);
        ASSERT_TRUE(Tree().Build(terrain));
    }
};

TEST_F(TerrainQueriesTest, HeightsAndNormalsHoldOnTheBoundsAndNotPast)
{
    PlaneGrid();
    const BoundingBox &bounds = terrain->GetBounds();
    ASSERT_EQ(bounds.max.x, 32.0f);
    const struct
    {
        f32 x, z;
        bool inside;
    } cases[] = {
        {0.0f, 0.0f, true},
        {32.0f, 10.0f, true},
        {10.0f, 32.0f, true},
        {32.0f, 32.0f, true},
        {std::nextafter(32.0f, 64.0f), 10.0f, false},
        {10.0f, std::nextafter(32.0f, 64.0f), false},
        {std::nextafter(0.0f, -1.0f), 10.0f, false},
        {NAN, 10.0f, false},
        {10.0f, NAN, false},
    };
    for (const auto &c : cases)
    {
        f32 height = -100.0f, both = -100.0f;
        Vector3 normal = {9, 9, 9}, bothNormal = {9, 9, 9};
        EXPECT_EQ(terrain->GetHeight(c.x, c.z, height), c.inside) << c.x << ", " << c.z;
        EXPECT_EQ(terrain->GetNormal(c.x, c.z, normal), c.inside) << c.x << ", " << c.z;
        EXPECT_EQ(terrain->GetHeightAndNormal(c.x, c.z, both, bothNormal), c.inside) << c.x << ", " << c.z;
        if (!c.inside)
        {
            EXPECT_EQ(height, -100.0f) << "untouched";
            continue;
        }
        EXPECT_NEAR(height, Plane(c.x, c.z), 1e-4f) << c.x << ", " << c.z;
        EXPECT_EQ(both, height);
        const Vector3 expected = Tree().GetNormal(c.x, c.z, true);
        EXPECT_EQ(normal.x, expected.x);
        EXPECT_EQ(normal.y, expected.y);
        EXPECT_EQ(normal.z, expected.z);
        EXPECT_EQ(bothNormal.y, expected.y);
    }
    // Anywhere inside, the bilinear height of the plane.
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> coordinate(0.0f, 32.0f);
    for (int i = 0; i < 200; ++i)
    {
        const f32 x = coordinate(random), z = coordinate(random);
        f32 height;
        ASSERT_TRUE(terrain->GetHeight(x, z, height));
        EXPECT_NEAR(height, Plane(x, z), 1e-4f) << x << ", " << z;
    }
}

TEST_F(TerrainQueriesTest, PointsOnACircleTakeTheGroundOrTheCentre)
{
    PlaneGrid();
    Array<Vector3> points;
    EXPECT_FALSE(terrain->SampleHeightsOnCircle({16, 7, 16}, 4.0f, 2, points));
    EXPECT_EQ(points.count, 0u);
    ASSERT_TRUE(terrain->SampleHeightsOnCircle({16, 7, 16}, 4.0f, 4, points));
    ASSERT_EQ(points.count, 4u);
    const f32 expected[4][2] = {{20, 16}, {16, 20}, {12, 16}, {16, 12}};
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(points.items[i].x, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(points.items[i].z, expected[i][1], 1e-5f) << i;
        EXPECT_NEAR(points.items[i].y, Plane(expected[i][0], expected[i][1]), 1e-4f) << i;
    }
    // Off the terrain, the centre's height; the new points follow the old ones.
    ASSERT_TRUE(terrain->SampleHeightsOnCircle({0, 7, 16}, 4.0f, 4, points));
    ASSERT_EQ(points.count, 8u);
    EXPECT_NEAR(points.items[4].y, Plane(4, 16), 1e-4f) << "inside";
    EXPECT_EQ(points.items[6].y, 7.0f) << "x = -4 is outside";
}

TEST_F(TerrainQueriesTest, SegmentsHitTheDrawnNodesAtTheirNearestPoint)
{
    // Two 16-unit chunks side by side along X with one sample a unit; a ridge in each,
    // peaks 6 high at x = 4 and x = 20 with slopes of 2, which the leaf meshes give exactly.
    const auto ridges = [](f32 x, f32)
    {
        return std::fmax(0.0f, 6.0f - 2.0f * std::fabs(x - 4.0f)) +
               std::fmax(0.0f, 6.0f - 2.0f * std::fabs(x - 20.0f));
    };
    CentredGrid(2, 1, 16.0f, 17, ridges);
    terrain->SetNodeMeshResolution(16);
    ASSERT_TRUE(Tree().Build(terrain));
    Segment descending = {{0, 6, 8}, {32, -2, 8}};
    f32 distance = -1.0f;
    EXPECT_FALSE(terrain->IntersectSegment(descending, &distance)) << "nothing drawn yet";
    EXPECT_EQ(distance, -1.0f);

    // A near camera beside the second chunk draws both leaves, the second one first.
    Update({Camera({26, 8, 8}, 1000.0f)});
    ASSERT_EQ(Tree().GetDrawEntryCount(), 2u);
    ASSERT_EQ(Node(Tree().GetDrawEntry(0).node).chunk, 1);
    // y = 6 - x / 4 meets the first ridge's rising side (y = 2x - 2) at x = 32 / 9, and the
    // second's (y = 2x - 34) at x = 160 / 9; the nearer hit is reported though it comes last.
    ASSERT_TRUE(terrain->IntersectSegment(descending, &distance));
    const f32 x = 32.0f / 9.0f, y = 6.0f - x / 4.0f;
    EXPECT_NEAR(distance, x * x + (6.0f - y) * (6.0f - y), 1e-3f);
    EXPECT_TRUE(terrain->IntersectSegment(descending, nullptr));

    // Straight down onto the second peak.
    ASSERT_TRUE(terrain->IntersectSegment({{20, 50, 8}, {20, -50, 8}}, &distance));
    EXPECT_NEAR(distance, 44.0f * 44.0f, 1e-2f);
    // Passing above everything.
    EXPECT_FALSE(terrain->IntersectSegment({{0, 7, 8}, {32, 7, 8}}, &distance));
}

TEST_F(TerrainQueriesTest, TheNearestChunkMustBeStrictlyNearer)
{
    u32 index = 77;
    EXPECT_FALSE(terrain->FindNearestChunk(index, {0, 0, 0}));
    EXPECT_EQ(index, 77u);
    FlatGrid(3, 1);
    // Objects at x = 8, 24 and 40.
    EXPECT_TRUE(terrain->FindNearestChunk(index, {30, 5, 0}));
    EXPECT_EQ(index, 1u);
    // Halfway between the first two, the first stays.
    EXPECT_TRUE(terrain->FindNearestChunk(index, {16, 0, 8}));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(terrain->FindNearestChunk(index, {1000, 0, 8}));
    EXPECT_EQ(index, 2u);
}

TEST_F(TerrainQueriesTest, TheChunkUnderAPoint)
{
    // 2 x 2 chunks of 16, boxes from y -1 to 1; the third chunk's box is raised to 4..6.
    FlatGrid(2, 2);
    terrain->SetChunkBoundingBox(2, {{0, 4, 16}, {16, 6, 32}});
    terrain->ComputeBounds();
    const struct
    {
        Vector3 point;
        bool ignoreHeight;
        bool found;
        u32 index;
    } cases[] = {
        {{5, 0, 5}, false, true, 0},    {{20, 0.5f, 5}, false, true, 1}, {{5, 5, 20}, false, true, 2},
        {{5, 0, 20}, false, false, 0},  // in the cell, below the raised chunk's box
        {{5, 5, 5}, false, false, 0},   // in the bounds, above the first chunk's box
        {{5, 0, 20}, true, true, 2},    // the chunk's middle height
        {{5, 100, 5}, true, true, 0},   // the bounds' middle height, then the chunk's
        {{5, 100, 5}, false, false, 0}, // above the bounds
        {{32, 0, 32}, false, true, 3},  // on bounds.max: the last column and row
        {{32, 0, 5}, false, true, 1},   {{33, 0, 5}, false, false, 0},   {{NAN, 0, 5}, false, false, 0},
        {{5, 0, NAN}, true, false, 0},
    };
    for (const auto &c : cases)
    {
        u32 index = 99;
        EXPECT_EQ(terrain->FindChunkAt(index, c.point, c.ignoreHeight), c.found)
            << c.point.x << ", " << c.point.y << ", " << c.point.z << " " << c.ignoreHeight;
        EXPECT_EQ(index, c.found ? c.index : 99u) << c.point.x << ", " << c.point.y << ", " << c.point.z;
    }
}

TEST_F(TerrainQueriesTest, TheNearestCurvePoint)
{
    u32 layer = 5, curve = 5;
    Vector3 nearest = {0, 0, 0};
    EXPECT_FALSE(terrain->FindNearestCurvePoint({0, 0, 0}, layer, curve, nearest, 0.01f, false));
    EXPECT_EQ(layer, 0xFFFFFFFFu);
    EXPECT_EQ(curve, 0xFFFFFFFFu);
    EXPECT_EQ(nearest.x, FLT_MAX);

    // Layer 0 is hidden; layer 1 holds a curve of one point, then a straight one from
    // (0, 0, 0) to (10, 5, 0).
    u32 hidden, shown, c;
    ASSERT_TRUE(terrain->AddCurveLayer(hidden));
    ASSERT_TRUE(terrain->AddCurve(hidden, c));
    ASSERT_TRUE(terrain->AddCurvePoint(hidden, c, {3, 9, 4}));
    ASSERT_TRUE(terrain->AddCurvePoint(hidden, c, {3, 11, 4}));
    terrain->GetCurveLayer(hidden)->settingB |= TerrainCurveLayer::kFlagHidden;
    ASSERT_TRUE(terrain->AddCurveLayer(shown));
    ASSERT_TRUE(terrain->AddCurve(shown, c));
    ASSERT_TRUE(terrain->AddCurvePoint(shown, c, {50, 50, 50}));
    ASSERT_TRUE(terrain->AddCurve(shown, c));
    ASSERT_TRUE(terrain->AddCurvePoint(shown, c, {0, 0, 0}));
    ASSERT_TRUE(terrain->AddCurvePoint(shown, c, {10, 5, 0}));

    const f32 tolerance = 0.01f;
    // Without height, straight across in XZ: x = 3.
    ASSERT_TRUE(terrain->FindNearestCurvePoint({3, 10, 4}, layer, curve, nearest, tolerance, true));
    EXPECT_EQ(layer, shown);
    EXPECT_EQ(curve, 1u);
    EXPECT_NEAR(nearest.x, 3.0f, tolerance);
    EXPECT_NEAR(nearest.y, 1.5f, tolerance);
    EXPECT_NEAR(nearest.z, 0.0f, 1e-4f);
    // With height, the projection on the line: t = (3 * 10 + 10 * 5) / 125 of the way.
    ASSERT_TRUE(terrain->FindNearestCurvePoint({3, 10, 4}, layer, curve, nearest, tolerance, false));
    EXPECT_NEAR(nearest.x, 6.4f, tolerance);
    EXPECT_NEAR(nearest.y, 3.2f, tolerance);

    // A tolerance that is not positive ends at once.
    for (f32 bad : {0.0f, -1.0f, NAN})
    {
        layer = 5;
        EXPECT_FALSE(terrain->FindNearestCurvePoint({3, 10, 4}, layer, curve, nearest, bad, true)) << bad;
        EXPECT_EQ(layer, 0xFFFFFFFFu);
    }
}
} // namespace
