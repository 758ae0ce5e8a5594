#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Capsule.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "MathReferenceData.h"
#include "MathTestHelpers.h"

namespace
{
// A camera at the origin looking down -Z, 0.5 rad half-angle both ways, depth 1 to 100.
Frustum PerspectiveFrustum()
{
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetPerspective(0.5f, 0.5f, 1.0f, 100.0f, false);
    Frustum f;
    f.Build(view, projection);
    return f;
}

// The box x, y in [-1, 1], z in [-2, 0], with exactly representable planes.
Frustum BoxFrustum()
{
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetOrthographic({-1, -1}, {1, 1}, 0.0f, 2.0f, false);
    Frustum f;
    f.Build(view, projection);
    return f;
}

BoundingBox BoxAround(const Vector3 &center, f32 half)
{
    return {center - Vector3{half, half, half}, center + Vector3{half, half, half}};
}
} // namespace

TEST(Frustum, BuildMatchesNumpyAndTransformMovesThePlanes)
{
    for (const FrustumTransformCase &c : kFrustumTransformCases)
    {
        Frustum f;
        f.Build(MatrixFrom(c.view), MatrixFrom(c.projection));
        ExpectValuesNear(&f.planes[0].a, c.planes, 24, 2e-5f, "built planes");
        f.Transform(MatrixFrom(c.matrix));
        ExpectValuesNear(&f.planes[0].a, c.moved, 24, 2e-5f, "moved planes");
    }
}

TEST(Frustum, PlanesPointInwardsInTheirFixedOrder)
{
    const Frustum f = BoxFrustum();
    const Plane expected[6] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1},
                               {0, -1, 0, 1}, {0, 0, 1, 2}, {0, 0, -1, 0}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(f.planes[i].a, expected[i].a) << i;
        EXPECT_EQ(f.planes[i].b, expected[i].b) << i;
        EXPECT_EQ(f.planes[i].c, expected[i].c) << i;
        EXPECT_EQ(f.planes[i].d, expected[i].d) << i;
    }
}

TEST(Frustum, PlaneWithoutNormalBecomesZero)
{
    // min.x = max.x zeroes row 0, so right = row 3 - row 0 = (0, 0, 0, 1).
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetOrthographic({2, -1}, {2, 1}, 0.0f, 2.0f, false);
    Frustum f;
    f.Build(view, projection);
    const Plane &right = f.planes[Frustum::kRight];
    EXPECT_EQ(right.a, 0.0f);
    EXPECT_EQ(right.b, 0.0f);
    EXPECT_EQ(right.c, 0.0f);
    EXPECT_EQ(right.d, 0.0f);
    EXPECT_EQ(right.GetDistance({5, 6, 7}), 0.0f);
    // Every box then touches it at distance 0 and counts as outside.
    EXPECT_EQ(f.ClassifyBox(BoxAround({0, 0, -1}, 0.5f)), u32(Frustum::kOutside));
}

TEST(Frustum, TransformBySingularMatrixChangesNothing)
{
    Frustum f = PerspectiveFrustum();
    const Frustum before = f;
    Matrix44 flat;
    flat.SetIdentity();
    flat.m[5] = 0.0f;
    f.Transform(flat);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof(f)), 0);
}

TEST(Frustum, ClassifiesBoxes)
{
    const Frustum f = PerspectiveFrustum();
    const f32 leftEdge = -10.0f * std::tan(0.5f);
    const struct
    {
        BoundingBox box;
        u32 classification;
    } cases[] = {
        {BoxAround({0, 0, -10}, 1), Frustum::kInside},
        {BoxAround({leftEdge, 0, -10}, 1), Frustum::kCrossing},
        {BoxAround({0, 0, 10}, 1), Frustum::kOutside},
        {BoxAround({0, 0, -100}, 1), Frustum::kCrossing},
        {BoxAround({0, 0, -103}, 1), Frustum::kOutside},
        {BoxAround({0, 0, -10}, 500), Frustum::kCrossing},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(f.ClassifyBox(c.box), c.classification);
        EXPECT_EQ(f.IntersectsBox(c.box), c.classification != Frustum::kOutside);
    }
}

TEST(Frustum, CornersOnAPlaneCountAsOutsideAndNeverInside)
{
    const Frustum f = BoxFrustum();
    // Behind the right plane x = 1 with one face on it.
    const BoundingBox behind = {{1, -0.5f, -1.5f}, {2, 0.5f, -0.5f}};
    EXPECT_EQ(f.ClassifyBox(behind), u32(Frustum::kOutside));
    EXPECT_FALSE(f.IntersectsBox(behind));
    // Inside with one face on the plane: crossing, not inside.
    const BoundingBox touching = {{0.5f, -0.5f, -1.5f}, {1, 0.5f, -0.5f}};
    EXPECT_EQ(f.ClassifyBox(touching), u32(Frustum::kCrossing));
    EXPECT_EQ(f.ClassifyBox({{0.5f, -0.5f, -1.5f}, {0.9f, 0.5f, -0.5f}}), u32(Frustum::kInside));
}

TEST(Frustum, ClassifiesSpheres)
{
    const Frustum f = BoxFrustum();
    EXPECT_EQ(f.ClassifySphere({{0, 0, -1}, 0.5f}), u32(Frustum::kInside));
    // Exactly +radius from every plane: crossing.
    EXPECT_EQ(f.ClassifySphere({{0, 0, -1}, 1.0f}), u32(Frustum::kCrossing));
    // Exactly -radius from the right plane: outside.
    EXPECT_EQ(f.ClassifySphere({{2.5f, 0, -1}, 1.5f}), u32(Frustum::kOutside));
    EXPECT_EQ(f.ClassifySphere({{2.4f, 0, -1}, 1.5f}), u32(Frustum::kCrossing));
}

TEST(Frustum, CapsulesAreRejectedOnlyWhenBothEndsLieBehindOnePlane)
{
    const Frustum f = PerspectiveFrustum();
    const f32 r = 2.0f;
    // Both ends 2r behind the far plane (z = -100).
    EXPECT_FALSE(f.IntersectsCapsule({{0, 0, -104}, {1, 1, -104}, r}));
    // One end inside the view.
    EXPECT_TRUE(f.IntersectsCapsule({{0, 0, -10}, {0, 0, -300}, r}));
    // Both ends in front of every plane.
    EXPECT_TRUE(f.IntersectsCapsule({{0, 0, -10}, {1, 1, -20}, r}));
    // Outside different planes, sweeping across the view.
    EXPECT_TRUE(f.IntersectsCapsule({{-50, 0, -20}, {50, 0, -20}, r}));
    // Within the radius of the plane: kept.
    EXPECT_TRUE(f.IntersectsCapsule({{0, 0, -101.5f}, {1, 0, -101.5f}, r}));
    // The shadow pass sweeps a caster 1000 units along the light into the view.
    EXPECT_TRUE(f.IntersectsCapsule({{0, 50, -20}, {0, -950, -20}, 1.0f}));
    EXPECT_FALSE(f.IntersectsCapsule({{0, 50, -20}, {0, 1050, -20}, 1.0f}));
}

TEST(Frustum, CornersAreNumberedAsABoxsAndFailWhenPlanesDoNotMeet)
{
    // The box frustum spans x and y from -1 to 1 and z from 0 (near) to -2 (far).
    Vector3 corners[8];
    ASSERT_TRUE(BoxFrustum().GetCorners(corners));
    for (u32 k = 0; k < 8; ++k)
    {
        const Vector3 expected = {(k & 1) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f, (k & 2) ? -2.0f : 0.0f};
        EXPECT_NEAR(corners[k].x, expected.x, 1e-5f) << k;
        EXPECT_NEAR(corners[k].y, expected.y, 1e-5f) << k;
        EXPECT_NEAR(corners[k].z, expected.z, 1e-5f) << k;
    }
    // A top plane that is the left one meets the left plane in no single point.
    Frustum flat = BoxFrustum();
    flat.planes[Frustum::kTop] = flat.planes[Frustum::kLeft];
    EXPECT_FALSE(flat.GetCorners(corners));
}

TEST(Frustum, ContainsPointsOnOrInsideEveryPlane)
{
    const Frustum f = BoxFrustum();
    EXPECT_TRUE(f.ContainsPoint({0.0f, 0.0f, -1.0f}));
    EXPECT_TRUE(f.ContainsPoint({1.0f, 1.0f, 0.0f})) << "a corner lies on its planes";
    EXPECT_FALSE(f.ContainsPoint({0.0f, 0.0f, 0.5f})) << "in front of the near plane";
    EXPECT_FALSE(f.ContainsPoint({1.5f, 0.0f, -1.0f})) << "right of the right plane";
}
