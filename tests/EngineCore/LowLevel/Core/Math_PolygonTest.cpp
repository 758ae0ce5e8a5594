#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

static void Fill(Array<Vector3> &polygon, std::initializer_list<Vector3> points)
{
    polygon.Clear(false);
    for (const Vector3 &p : points)
        polygon.Add(p);
}

TEST(MathPolygon, AreaIsTheLengthOfTheNewellNormal)
{
    EXPECT_EQ(Math::ComputePolygonArea(nullptr, 0), 0.0f);

    const Vector3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    EXPECT_FLOAT_EQ(Math::ComputePolygonArea(square, 4), 1.0f);
    // The same square in a tilted orthonormal frame, offset from the origin, and wound the
    // other way.
    const Vector3 u = Vector3{1, 2, 2} * (1.0f / 3.0f);
    const Vector3 v = Vector3{2, 1, -2} * (1.0f / 3.0f);
    const Vector3 o = {5, -3, 7};
    const Vector3 tilted[4] = {o, o + v, o + u + v, o + u};
    EXPECT_NEAR(Math::ComputePolygonArea(tilted, 4), 1.0f, 1e-5f);

    const Vector3 collinear[3] = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}};
    EXPECT_EQ(Math::ComputePolygonArea(collinear, 3), 0.0f);
    const Vector3 triangle[3] = {{0, 0, 1}, {0, 2, 1}, {0, 0, 4}};
    EXPECT_FLOAT_EQ(Math::ComputePolygonArea(triangle, 3), 3.0f);
    const Vector3 concave[6] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    EXPECT_FLOAT_EQ(Math::ComputePolygonArea(concave, 6), 3.0f);
}

TEST(MathPolygon, ClipKeepsThePositiveSide)
{
    const Plane xAboveHalf = {1, 0, 0, -0.5f}; // keeps x > 0.5
    Array<Vector3> square;
    Fill(square, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    Array<Vector3> out;

    // Entirely inside: the same vertices in the same order.
    ASSERT_TRUE(Math::ClipPolygon(Plane{1, 0, 0, 1}, square, out));
    ASSERT_EQ(out.count, 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(out.items[i], square.items[i]);

    // Cut through the middle: two new vertices on the plane.
    ASSERT_TRUE(Math::ClipPolygon(xAboveHalf, square, out));
    ASSERT_EQ(out.count, 4u);
    const Vector3 expected[4] = {{0.5f, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 1, 0}};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(out.items[i], expected[i]) << i;

    // Entirely behind, or lying in the plane: empty.
    EXPECT_FALSE(Math::ClipPolygon(Plane{1, 0, 0, -2}, square, out));
    EXPECT_EQ(out.count, 0u);
    EXPECT_FALSE(Math::ClipPolygon(Plane{0, 0, 1, 0}, square, out));
    EXPECT_EQ(out.count, 0u);
    Array<Vector3> empty;
    EXPECT_FALSE(Math::ClipPolygon(xAboveHalf, empty, out));

    // One vertex exactly on the plane, the others inside: the triangle's three corners stay.
    // The vertex on the plane is not output as such: the edge reaching it from inside and the
    // edge leaving it each contribute it as their crossing point.
    Array<Vector3> triangle;
    Fill(triangle, {{0.5f, 0, 0}, {2, 0, 0}, {2, 1, 0}});
    ASSERT_TRUE(Math::ClipPolygon(xAboveHalf, triangle, out));
    ASSERT_EQ(out.count, 4u);
    EXPECT_EQ(out.items[0], (Vector3{0.5f, 0, 0}));
    EXPECT_EQ(out.items[1], (Vector3{0.5f, 0, 0}));
    EXPECT_EQ(out.items[2], (Vector3{2, 0, 0}));
    EXPECT_EQ(out.items[3], (Vector3{2, 1, 0}));
    EXPECT_FLOAT_EQ(Math::ComputePolygonArea(out.items, out.count), 0.75f);

    // Planes applied one after the other: the square's corner triangle x + y > 1.5.
    Array<Vector3> corner;
    ASSERT_TRUE(Math::ClipPolygon(Plane{1, 1, 0, -1.5f}, square, corner));
    ASSERT_EQ(corner.count, 3u);
    EXPECT_NEAR(Math::ComputePolygonArea(corner.items, corner.count), 0.125f, 1e-6f);
    // and y < 0.9: the triangle (1, 0.5), (1, 0.9), (0.6, 0.9)
    ASSERT_TRUE(Math::ClipPolygon(Plane{0, -1, 0, 0.9f}, corner, out));
    EXPECT_EQ(out.count, 3u);
    EXPECT_NEAR(Math::ComputePolygonArea(out.items, out.count), 0.08f, 1e-6f);
}

TEST(MathPolygon, ClipDropsAVertexItCannotStoreAndGoesOn)
{
    Array<Vector3> square;
    Fill(square, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    Array<Vector3> out;
    Memory::FailNextAllocations(1);
    ASSERT_TRUE(Math::ClipPolygon(Plane{1, 0, 0, 1}, square, out));
    ASSERT_EQ(out.count, 3u);
    EXPECT_EQ(out.items[0], square.items[1]);
}

TEST(MathOrientedBoxes, SeparatingAxesDecideOverlap)
{
    const Vector3 identity[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vector3 half = {0.5f, 0.5f, 0.5f};
    const Vector3 origin = {0, 0, 0};
    EXPECT_TRUE(Math::OrientedBoxesIntersect(half, origin, identity, half, origin, identity));
    // Unit cubes touching face to face overlap; a hair further apart they do not.
    EXPECT_TRUE(Math::OrientedBoxesIntersect(half, origin, identity, half, {1.0f, 0, 0}, identity));
    EXPECT_FALSE(Math::OrientedBoxesIntersect(half, origin, identity, half, {1.0001f, 0, 0}, identity));
    EXPECT_FALSE(Math::OrientedBoxesIntersect(half, origin, identity, half, {0, 0, -1.0001f}, identity));

    // A cube turned 45 degrees about z reaches sqrt(0.5) along x: found by B's own axes.
    const float h = std::sqrt(0.5f);
    const Vector3 turned[3] = {{h, h, 0}, {-h, h, 0}, {0, 0, 1}};
    EXPECT_TRUE(Math::OrientedBoxesIntersect(half, origin, identity, half, {1.2f, 0, 0}, turned));
    EXPECT_FALSE(Math::OrientedBoxesIntersect(half, origin, identity, half, {1.22f, 0, 0}, turned));

    // Edge against edge: at these distances no face axis separates the cubes, only the cross
    // product of A's x axis and B's third axis does.
    const Vector3 one = {1, 1, 1};
    const Vector3 skewed[3] = {{h, 0.5f, 0.5f}, {-h, 0.5f, 0.5f}, {0, -h, h}};
    EXPECT_TRUE(Math::OrientedBoxesIntersect(one, origin, identity, one, Vector3{0, h, h} * 2.75f, skewed));
    EXPECT_FALSE(Math::OrientedBoxesIntersect(one, origin, identity, one, Vector3{0, h, h} * 2.9f, skewed));
    // And the test is symmetric.
    EXPECT_FALSE(Math::OrientedBoxesIntersect(one, Vector3{0, h, h} * 2.9f, skewed, one, origin, identity));
}

TEST(MathLerp, IsExactAtBothEnds)
{
    EXPECT_EQ(Math::Lerp(0.1f, 0.7f, 0.0f), 0.1f);
    EXPECT_EQ(Math::Lerp(0.1f, 0.7f, 1.0f), 0.7f);
    EXPECT_FLOAT_EQ(Math::Lerp(2.0f, 4.0f, 0.25f), 2.5f);
    const Vector2 a2 = Math::Lerp(Vector2{0, 10}, Vector2{4, 20}, 0.5f);
    EXPECT_EQ(a2.x, 2.0f);
    EXPECT_EQ(a2.y, 15.0f);
    const Vector3 a = {0.3f, -1.1f, 7.7f};
    const Vector3 b = {9.1f, 2.2f, -0.1f};
    EXPECT_EQ(Math::Lerp(a, b, 0.0f), a);
    EXPECT_EQ(Math::Lerp(a, b, 1.0f), b);
}
