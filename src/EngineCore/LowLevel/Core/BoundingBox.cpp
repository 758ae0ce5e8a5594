// BoundingBox: the box/triangle overlap test.
#include "EngineCore/LowLevel/Core/BoundingBox.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// One cross-product axis: the two projections against the box's radius along it.
bool Separates(f32 p0, f32 p1, f32 radius)
{
    // The centred box covers -radius to radius on the axis. The comparisons are strict, so mere
    // contact does not separate.
    const f32 low = p0 < p1 ? p0 : p1;
    const f32 high = p0 < p1 ? p1 : p0;
    return low > radius || high < -radius;
}

// Edge e crossed with the X, Y and Z axes, each tested on the two corners that can differ.
bool EdgeSeparates(const Vector3 &e, const Vector3 &a, const Vector3 &b, const Vector3 &za, const Vector3 &zb,
                   const Vector3 &h)
{
    // The box's radius along a cross axis is the sum of its half sizes weighted by the axis's
    // absolute components: for (0, e.z, -e.y) that is |e.z| * h.y + |e.y| * h.z.
    const Vector3 f = {std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)};
    // Both ends of the edge project to the same value on an axis perpendicular to it, so one of
    // them and the opposite corner are enough.
    if (Separates(e.z * a.y - e.y * a.z, e.z * b.y - e.y * b.z, f.z * h.y + f.y * h.z))
        return true;
    if (Separates(e.x * a.z - e.z * a.x, e.x * b.z - e.z * b.x, f.z * h.x + f.x * h.z))
        return true;
    return Separates(e.y * za.x - e.x * za.y, e.y * zb.x - e.x * zb.y, f.y * h.x + f.x * h.y);
}

bool AxisSeparates(f32 a, f32 b, f32 c, f32 half)
{
    const f32 low = a < b ? (a < c ? a : c) : (b < c ? b : c);
    const f32 high = a > b ? (a > c ? a : c) : (b > c ? b : c);
    return low > half || high < -half;
}
} // namespace

bool BoundingBox::IntersectsTriangle(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2) const
{
    // With the box's centre moved to the origin, each test needs only the half sizes.
    const Vector3 c = GetCenter();
    const Vector3 h = {std::fabs(max.x - min.x) * 0.5f, std::fabs(max.y - min.y) * 0.5f,
                       std::fabs(max.z - min.z) * 0.5f};
    const Vector3 q0 = p0 - c, q1 = p1 - c, q2 = p2 - c;
    const Vector3 e0 = q1 - q0, e1 = q2 - q1, e2 = q0 - q2;

    if (EdgeSeparates(e0, q0, q2, q1, q2, h) || EdgeSeparates(e1, q0, q2, q0, q1, h) ||
        EdgeSeparates(e2, q0, q1, q1, q2, h))
        return false;
    if (AxisSeparates(q0.x, q1.x, q2.x, h.x) || AxisSeparates(q0.y, q1.y, q2.y, h.y) ||
        AxisSeparates(q0.z, q1.z, q2.z, h.z))
        return false;
    // The plane passes through q0, which gives its constant term -n.Dot(q0).
    const Vector3 n = e0.Cross(e1);
    return Math::PlaneOverlapsCenteredBox(n, -n.Dot(q0), h);
}

void BoundingBox::Follow(const BoundingBox &target, f32 blend)
{
    // Each side is walked as three floats from x, so Vector3 must keep x, y and z adjacent and in
    // that order.
    const f32 *targetLow = &target.min.x, *targetHigh = &target.max.x;
    f32 *low = &min.x, *high = &max.x;
    for (u32 axis = 0; axis < 3; ++axis)
    {
        // With blend 0.25, a low side at 0 moves to 1 for a target of 4, but straight to -2 for a
        // target of -2. The high side mirrors this.
        low[axis] =
            low[axis] < targetLow[axis] ? low[axis] + (targetLow[axis] - low[axis]) * blend : targetLow[axis];
        high[axis] = targetHigh[axis] < high[axis] ? high[axis] + (targetHigh[axis] - high[axis]) * blend
                                                   : targetHigh[axis];
    }
}
