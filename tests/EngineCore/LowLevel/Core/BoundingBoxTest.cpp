// BoundingBox: the box/triangle overlap test against chosen cases and an exact reference.
#include "EngineCore/LowLevel/Core/BoundingBox.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
const BoundingBox kUnitBox = {{0, 0, 0}, {1, 1, 1}};

struct D3
{
    double v[3];
};

// Clips the triangle against the six faces in double precision, keeping points on a
// face: something is left exactly when the triangle meets the (grown or shrunk) box.
bool ClippedTriangleRemains(const BoundingBox &box, const Vector3 p[3], double grow)
{
    // Starts as the triangle; each face then cuts away what lies outside it, and the corners may
    // grow in number.
    std::vector<D3> polygon;
    for (int i = 0; i < 3; ++i)
        polygon.push_back({{p[i].x, p[i].y, p[i].z}});
    // A positive grow moves all six faces outwards and a negative one inwards, which lets the
    // caller ask about a box slightly larger or smaller than the real one.
    const double lo[3] = {box.min.x - grow, box.min.y - grow, box.min.z - grow};
    const double hi[3] = {box.max.x + grow, box.max.y + grow, box.max.z + grow};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int side = 0; side < 2; ++side)
        {
            // Distance inside the face: positive or zero is kept.
            auto inside = [&](const D3 &q)
            { return side == 0 ? q.v[axis] - lo[axis] : hi[axis] - q.v[axis]; };
            std::vector<D3> out;
            for (size_t i = 0; i < polygon.size(); ++i)
            {
                // The modulo makes the last edge run back to the first point.
                const D3 &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
                const double da = inside(a), db = inside(b);
                // An edge contributes its start point if that is kept, and the crossing point if
                // its ends lie on different sides, so the points stay in order around the polygon.
                if (da >= 0)
                    out.push_back(a);
                if ((da >= 0) != (db >= 0))
                {
                    // One distance is negative and the other is not, so da - db cannot be 0. With
                    // da = 1 and db = -3 the crossing is a quarter of the way from a to b.
                    const double t = da / (da - db);
                    D3 c;
                    for (int k = 0; k < 3; ++k)
                        c.v[k] = a.v[k] + t * (b.v[k] - a.v[k]);
                    out.push_back(c);
                }
            }
            polygon.swap(out);
            if (polygon.empty())
                return false;
        }
    }
    return true;
}
} // namespace

TEST(BoundingBoxTest, TriangleOverlapCases)
{
    // The numbers sit close to the limits. Beside the edge, the triangle starts at x + y = 2.2
    // while the box reaches 2, and yet their extents overlap on all three axes. For the plane that
    // cuts nothing, x + y + z is 3.1, just past the 3 of the farthest corner.
    const struct
    {
        const char *what;
        Vector3 p0, p1, p2;
        bool overlaps;
    } cases[] = {
        {"inside", {0.2f, 0.2f, 0.2f}, {0.8f, 0.2f, 0.5f}, {0.5f, 0.8f, 0.7f}, true},
        {"touching a corner", {1, 1, 1}, {2, 1, 1}, {2, 2, 3}, true},
        {"lying on a face", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, true},
        {"1e-3 outside the +X face", {1.001f, 0, 0}, {1.001f, 1, 0}, {1.001f, 0, 1}, false},
        {"1e-3 outside the -Z face", {0, 0, -0.001f}, {1, 0, -0.001f}, {0, 1, -0.001f}, false},
        {"larger than the box", {-10, -10, 0.5f}, {10, -10, 0.5f}, {0, 10, 0.5f}, true},
        {"through the box, corners outside", {-1, 0.5f, 0.5f}, {2, 0.4f, 0.5f}, {0.5f, 3, 0.6f}, true},
        {"beside an edge, only the cross axis separates",
         {2.2f, 0, 0.5f},
         {0, 2.2f, 0.5f},
         {2.2f, 2.2f, 0.5f},
         false},
        {"plane passes beside a corner", {1.5f, 0, 0}, {0, 1.5f, 0}, {0, 0, 1.5f}, true},
        {"plane cuts nothing", {3.1f, 0, 0}, {0, 3.1f, 0}, {0, 0, 3.1f}, false},
        {"a point inside", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {"a point outside", {1.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, false},
        {"a segment crossing", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(kUnitBox.IntersectsTriangle(c.p0, c.p1, c.p2), c.overlaps) << c.what;
        // The corner order does not matter.
        EXPECT_EQ(kUnitBox.IntersectsTriangle(c.p2, c.p0, c.p1), c.overlaps) << c.what;
    }
    // An off-centre box of other proportions.
    const BoundingBox box = {{-3, 10, 2}, {-1, 11, 6}};
    // Both triangles lie in a plane of constant y: 10.5 is within the box's 10 to 11, and 11.01 is
    // just above it.
    EXPECT_TRUE(box.IntersectsTriangle({-2, 10.5f, 0}, {-2, 10.5f, 8}, {-5, 10.5f, 4}));
    EXPECT_FALSE(box.IntersectsTriangle({-2, 11.01f, 0}, {-2, 11.01f, 8}, {-5, 11.01f, 4}));
}

TEST(BoundingBoxTest, RandomTrianglesAgreeWithClipping)
{
    // The fixed seed makes a failing triangle come up again on the next run.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coordinate(-1.5f, 2.5f);
    int compared = 0, overlapping = 0;
    for (int i = 0; i < 5000; ++i)
    {
        Vector3 p[3];
        for (Vector3 &v : p)
            v = {coordinate(rng), coordinate(rng), coordinate(rng)};
        // Cases within rounding of touching are left to the table above.
        const bool grown = ClippedTriangleRemains(kUnitBox, p, 1e-4);
        const bool shrunk = ClippedTriangleRemains(kUnitBox, p, -1e-4);
        // The two answers differ when the triangle is within about 1e-4 of touching, where float
        // rounding may decide either way.
        if (grown != shrunk)
            continue;
        ++compared;
        overlapping += grown;
        ASSERT_EQ(kUnitBox.IntersectsTriangle(p[0], p[1], p[2]), grown)
            << i << ": (" << p[0].x << " " << p[0].y << " " << p[0].z << ") (" << p[1].x << " " << p[1].y
            << " " << p[1].z << ") (" << p[2].x << " " << p[2].y << " " << p[2].z << ")";
    }
    // Guards the test itself: fewer than 300 of the 5000 triangles may be skipped as too close to
    // call.
    EXPECT_GT(compared, 4700);
    // Both answers are well represented.
    EXPECT_GT(overlapping, 750);
    EXPECT_LT(overlapping, compared - 750);
}
