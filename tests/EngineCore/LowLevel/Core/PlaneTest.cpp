// Plane: construction from a normal and from the faces of a box.
#include "EngineCore/LowLevel/Core/Plane.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "PlaneReferenceData.h"

TEST(PlaneTest, SetNormalises)
{
    const struct
    {
        Vector3 normal;
        f32 d;
        Plane expected;
    } cases[] = {
        {{0, 2, 0}, 4, {0, 1, 0, 2}},
        {{3, 0, 4}, 10, {0.6f, 0, 0.8f, 2}},
        // Within 1e-6 of unit length: kept as given.
        {{1.0000002f, 0, 0}, 3, {1.0000002f, 0, 0, 3}},
        // Too short to normalise: everything becomes zero.
        {{1e-6f, 0, 0}, 5, {0, 0, 0, 0}},
    };
    for (const auto &c : cases)
    {
        Plane plane;
        plane.Set(c.normal, c.d);
        EXPECT_FLOAT_EQ(plane.a, c.expected.a);
        EXPECT_FLOAT_EQ(plane.b, c.expected.b);
        EXPECT_FLOAT_EQ(plane.c, c.expected.c);
        EXPECT_FLOAT_EQ(plane.d, c.expected.d);
    }
}

TEST(PlaneTest, BoxFaces)
{
    const BoundingBox box = {{-1, -2, -3}, {4, 5, 6}};
    const struct
    {
        u32 face;
        bool outward;
        Plane expected;
    } cases[] = {
        {0, true, {1, 0, 0, -4}},  {1, true, {0, 1, 0, -5}},   {2, true, {0, 0, 1, -6}},
        {3, true, {-1, 0, 0, -1}}, {4, true, {0, -1, 0, -2}},  {5, true, {0, 0, -1, -3}},
        {0, false, {-1, 0, 0, 4}}, {1, false, {0, -1, 0, 5}},  {2, false, {0, 0, -1, 6}},
        {3, false, {1, 0, 0, 1}},  {4, false, {0, 1, 0, 2}},   {5, false, {0, 0, 1, 3}},
        {6, true, {0, 1, 0, 0}},   {100, false, {0, 1, 0, 0}},
    };
    for (const auto &c : cases)
    {
        Plane plane;
        plane.SetFromBoxFace(box, c.face, c.outward);
        EXPECT_EQ(plane.a, c.expected.a) << c.face << c.outward;
        EXPECT_EQ(plane.b, c.expected.b) << c.face << c.outward;
        EXPECT_EQ(plane.c, c.expected.c) << c.face << c.outward;
        EXPECT_EQ(plane.d, c.expected.d) << c.face << c.outward;
        if (c.face > 5)
            continue;
        // The box's centre lies behind an outward face and in front of an inward one.
        EXPECT_EQ(plane.GetDistance(box.GetCenter()) < 0.0f, c.outward) << c.face;
    }
}

TEST(PlaneTest, ThreePlanesMeetInOnePoint)
{
    // x = 1, y = 2 and z = 3.
    Vector3 point = {9, 9, 9};
    ASSERT_TRUE(Plane::IntersectThreePlanes({1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, point));
    EXPECT_EQ(point, (Vector3{1, 2, 3}));

    // Parallel normals, and three planes through one line: false, the output untouched.
    const Plane parallel[][3] = {
        {{0, 1, 0, 0}, {0, 2, 0, -1}, {1, 0, 0, 0}},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 5}},
    };
    for (const auto &planes : parallel)
    {
        point = {9, 9, 9};
        EXPECT_FALSE(Plane::IntersectThreePlanes(planes[0], planes[1], planes[2], point));
        EXPECT_EQ(point, (Vector3{9, 9, 9}));
    }

    // Random triples against a double-precision solve.
    for (const ThreePlanesCase &c : kThreePlanesCases)
    {
        const float *p = c.planes;
        ASSERT_TRUE(Plane::IntersectThreePlanes({p[0], p[1], p[2], p[3]}, {p[4], p[5], p[6], p[7]},
                                                {p[8], p[9], p[10], p[11]}, point));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR((&point.x)[i], c.point[i], 1e-4f * (1.0f + std::fabs(c.point[i]))) << i;
    }
}
