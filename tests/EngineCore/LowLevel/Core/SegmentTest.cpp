#include <gtest/gtest.h>

#include <cfloat>

#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Cylinder.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Core/Segment.h"

namespace
{
const f32 kUnset = -7.0f;
}

TEST(Segment, IntersectPlane)
{
    const Plane ground = {0, 1, 0, 0};
    const struct
    {
        Segment segment;
        bool facingOnly, result;
        f32 distanceSquared;
    } cases[] = {
        {{{0, 2, 0}, {0, 0, 0}}, false, true, 4},       // ends exactly on the plane
        {{{0, 2, 0}, {0, 1, 0}}, false, false, 4},      // stops short: the crossing is still reported
        {{{0, 2, 0}, {0, 3, 0}}, false, false, kUnset}, // points away
        {{{0, 2, 0}, {5, 2, 0}}, false, false, kUnset}, // parallel
        {{{0, -1, 0}, {0, 1, 0}}, false, true, 1},
        {{{0, -1, 0}, {0, 1, 0}}, true, false, kUnset}, // along the normal: not facing
        {{{0, 1, 0}, {0, -1, 0}}, true, true, 1},
        {{{3, 4, 0}, {0, 0, 0}}, true, true, 25},
    };
    for (const auto &c : cases)
    {
        f32 distanceSquared = kUnset;
        EXPECT_EQ(c.segment.IntersectPlane(ground, distanceSquared, c.facingOnly), c.result);
        EXPECT_FLOAT_EQ(distanceSquared, c.distanceSquared);
    }
}

TEST(Segment, IntersectTriangle)
{
    // In the plane y = 0, counter-clockwise seen from +Y.
    const Vector3 a = {0, 0, 0}, b = {0, 0, 1}, c = {1, 0, 0};
    const Vector3 up = {0, 1, 0};
    const struct
    {
        Segment segment;
        bool facingOnly, result;
        f32 distanceSquared;
    } cases[] = {
        {{{0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}}, false, true, 1},
        {{{0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}}, true, true, 1},
        {{{0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}}, false, true, 1},
        {{{0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}}, true, false, kUnset},    // crosses along the normal
        {{{0.5f, 1, 0}, {0.5f, -1, 0}}, false, true, 1},               // through the edge a-c
        {{{0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}}, false, true, 1},         // through the edge b-c
        {{{0.8f, 1, 0.8f}, {0.8f, -1, 0.8f}}, false, false, 1},        // beside it: distance written
        {{{0.2f, 1, 0.2f}, {0.2f, 0.5f, 0.2f}}, false, false, kUnset}, // stops above (extents)
        {{{0.2f, 1, 0.2f}, {0.2f, 2, 0.2f}}, false, false, kUnset},
        {{{2, 1, 2}, {2, -1, 2}}, false, false, kUnset},
    };
    for (const auto &t : cases)
    {
        f32 given = kUnset, computed = kUnset;
        EXPECT_EQ(t.segment.IntersectTriangle(a, b, c, up, given, t.facingOnly), t.result);
        EXPECT_FLOAT_EQ(given, t.distanceSquared);
        EXPECT_EQ(t.segment.IntersectTriangle(a, b, c, computed, t.facingOnly), t.result);
        EXPECT_FLOAT_EQ(computed, t.distanceSquared);
        EXPECT_EQ(t.segment.IntersectsTriangle(a, b, c, up, t.facingOnly), t.result);
        EXPECT_EQ(t.segment.IntersectsTriangle(a, b, c, t.facingOnly), t.result);
    }
}

TEST(Segment, IntersectBox)
{
    const BoundingBox box = {{-1, -1, -1}, {1, 1, 1}};
    const struct
    {
        Segment segment;
        bool result;
        f32 distanceSquared;
    } cases[] = {
        {{{0, 0, 0}, {5, 5, 5}}, true, 0}, // starts inside
        {{{-5, 0, 0}, {5, 0, 0}}, true, 16},      {{{5, 0.5f, 0.5f}, {-5, 0.5f, 0.5f}}, true, 16},
        {{{-5, 0, 0}, {-1, 0, 0}}, true, 16},     // ends on the face
        {{{-5, 0, 0}, {-2, 0, 0}}, false, 16},    // ends before the box: entry still written
        {{{-5, 3, 0}, {5, 3, 0}}, false, kUnset}, // passes beside it
        {{{0, 0, 0}, {0, 0, 0}}, false, kUnset},  // zero length, even inside
        {{{-3, -3, -3}, {3, 3, 3}}, true, 12},
    };
    for (const auto &c : cases)
    {
        f32 distanceSquared = kUnset;
        EXPECT_EQ(c.segment.IntersectBox(box, distanceSquared), c.result);
        EXPECT_NEAR(distanceSquared, c.distanceSquared, 1e-4f);
    }
}

TEST(Segment, IntersectSphere)
{
    const BoundingSphere sphere = {{0, 0, 0}, 1};
    const struct
    {
        Segment segment;
        bool result;
        f32 distanceSquared;
    } cases[] = {
        {{{0.5f, 0, 0}, {9, 9, 9}}, true, 0}, // starts inside
        {{{-5, 0, 0}, {5, 0, 0}}, true, 16},
        {{{-5, 0, 0}, {-3, 0, 0}}, false, 16},      // entry beyond the end is still written
        {{{-5, 2, 0}, {5, 2, 0}}, false, FLT_MAX},  // miss
        {{{-5, 1, 0}, {5, 1, 0}}, false, FLT_MAX},  // tangent
        {{{-5, 0, 0}, {-9, 0, 0}}, false, FLT_MAX}, // points away
    };
    for (const auto &c : cases)
    {
        f32 distanceSquared = kUnset;
        EXPECT_EQ(c.segment.IntersectSphere(sphere, distanceSquared), c.result);
        EXPECT_FLOAT_EQ(distanceSquared, c.distanceSquared);
        EXPECT_EQ(c.segment.IntersectsSphere(sphere), c.result);
    }
}

TEST(Segment, IntersectCylinder)
{
    // Axis along Y from -1 to 1, radius 1.
    const Cylinder cylinder = {{0, -1, 0}, {0, 1, 0}, 1};
    const struct
    {
        Segment segment;
        bool result;
    } cases[] = {
        {{{-5, 0, 0}, {5, 0, 0}}, true},       // across the axis
        {{{3, 0, 0}, {5, 0, 0}}, true},        // beside it, on a line that crosses it
        {{{-5, 2, 0}, {5, 2, 0}}, false},      // across, above the cap
        {{{-5, 0, 3}, {5, 0, 3}}, false},      // across, beside the wall
        {{{0.5f, -5, 0}, {0.5f, 5, 0}}, true}, // along the axis
        {{{1.5f, -5, 0}, {1.5f, 5, 0}}, false}, {{{0.2f, -5, 0}, {0.3f, 5, 0}}, true}, // through both caps
        {{{-5, -0.5f, 0}, {5, 0.5f, 0}}, true}, // through the wall only
        {{{-0.5f, 3, 0}, {2.5f, -3, 0}}, true}, // through one cap and the wall
        {{{-5, -5, 3}, {5, 5, 3}}, false},      {{{0.5f, 0, 0}, {0.5f, 0, 0}}, true}, // a point inside
        {{{3, 0, 0}, {3, 0, 0}}, false},                                              // a point outside
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.segment.IntersectsCylinder(cylinder), c.result)
            << c.segment.start.x << " " << c.segment.start.y << " " << c.segment.start.z;
        f32 distanceSquared = kUnset;
        EXPECT_EQ(c.segment.IntersectCylinder(cylinder, distanceSquared), c.result);
        // The distance reported is the one from start to the cylinder's centre.
        EXPECT_FLOAT_EQ(distanceSquared, c.result ? c.segment.start.GetSquaredLength() : kUnset);
    }
    // Without an axis nothing is hit.
    EXPECT_FALSE((Segment{{-5, 0, 0}, {5, 0, 0}}).IntersectsCylinder({{0, 0, 0}, {0, 0, 0}, 1}));
}

TEST(Segment, GetDirection)
{
    const struct
    {
        Segment segment;
        Vector3 direction;
    } cases[] = {
        {{{1, 2, 3}, {1, 2, 13}}, {0, 0, 1}},
        {{{0, 0, 0}, {-3, 0, 4}}, {-0.6f, 0, 0.8f}},
        {{{5, 5, 5}, {2, 1, 5}}, {-0.6f, -0.8f, 0}},
        {{{1, 1, 1}, {1, 1, 1}}, {0, 0, 0}},         // no length: no direction
        {{{0, 0, 0}, {0, 0.000005f, 0}}, {0, 0, 0}}, // too short to point anywhere
        {{{0, 0, 0}, {0, 0.0001f, 0}}, {0, 1, 0}},   // long enough
    };
    for (const auto &c : cases)
    {
        const Vector3 direction = c.segment.GetDirection();
        EXPECT_NEAR(direction.x, c.direction.x, 1e-6f);
        EXPECT_NEAR(direction.y, c.direction.y, 1e-6f);
        EXPECT_NEAR(direction.z, c.direction.z, 1e-6f);
    }
}
