// Segment tests against planes, triangles, boxes, spheres and capped cylinders.
#include "EngineCore/LowLevel/Core/Segment.h"

#include <cfloat>
#include <cmath>

#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Cylinder.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Plane.h"

namespace
{
// Decides whether a segment meets a shape and, in the Intersect forms, reports a squared distance
// from start. Planes and triangles solve for t, where start is 0 and end is 1; boxes clip an
// interval of t; spheres measure along the unit direction; cylinders move the line into a frame
// whose z is the axis. The triangle overloads all end in the one that takes a normal and a
// distance, and both sphere tests share SphereEntry. A false return may still have written the
// distance.
const f32 kEpsilon = 1e-10f;

// Whether [min, max] of three values overlaps [min, max] of two (touching overlaps).
bool ExtentsOverlap(f32 a, f32 b, f32 c, f32 s, f32 e)
{
    const f32 triangleMin = std::fmin(a, std::fmin(b, c)), triangleMax = std::fmax(a, std::fmax(b, c));
    const f32 segmentMin = std::fmin(s, e), segmentMax = std::fmax(s, e);
    return triangleMax >= segmentMin && triangleMin <= segmentMax;
}

// Unit edges keep small triangles usable: GetNormalized gives zero at a squared length of 1e-10 or
// less, and two perpendicular edges of 0.001 have a raw cross product of squared length 1e-12.
// Corners on one line yield a zero normal, which the denom test then rejects.
Vector3 TriangleNormal(const Vector3 &a, const Vector3 &b, const Vector3 &c)
{
    return (b - a).GetNormalized().Cross((c - b).GetNormalized()).GetNormalized();
}
} // namespace

Vector3 Segment::GetDirection() const
{
    return (end - start).GetNormalized();
}

bool Segment::IntersectPlane(const Plane &plane, f32 &distanceSquared, bool facingOnly) const
{
    const Vector3 d = end - start;
    const Vector3 n = {plane.a, plane.b, plane.c};
    const f32 denom = n.Dot(d);
    // denom is negative when the segment runs against the normal. Near zero the segment is
    // parallel to the plane or has no length, so there is no single crossing to divide for, and
    // even a segment lying in the plane misses.
    if ((facingOnly && denom > kEpsilon) || std::fabs(denom) < kEpsilon)
        return false;
    // For the plane z = 0 with normal +z, start at z = 10 and end at z = -10, t is -10 / -20 = 0.5
    // and the squared distance 100, against 400 for the whole segment.
    const f32 t = -(n.Dot(start) + plane.d) / denom;
    if (t <= -kEpsilon)
        return false;
    distanceSquared = (d * t).GetSquaredLength();
    return distanceSquared <= d.GetSquaredLength();
}

bool Segment::IntersectTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, const Vector3 &n,
                                f32 &distanceSquared, bool facingOnly) const
{
    if (!ExtentsOverlap(a.x, b.x, c.x, start.x, end.x) || !ExtentsOverlap(a.y, b.y, c.y, start.y, end.y) ||
        !ExtentsOverlap(a.z, b.z, c.z, start.z, end.z))
        return false;
    const Vector3 d = end - start;
    const f32 denom = n.Dot(d);
    if ((facingOnly && denom > kEpsilon) || std::fabs(denom) < kEpsilon)
        return false;
    const f32 t = -(n.Dot(start) - n.Dot(a)) / denom;
    if (t <= -kEpsilon)
        return false;
    const Vector3 hit = start + d * t;
    distanceSquared = (hit - start).GetSquaredLength();
    if (distanceSquared > d.GetSquaredLength())
        return false;
    // Each product is positive when hit lies on the inner side of that edge. For a = (0, 0, 0), b
    // = (1, 0, 0), n = (0, 0, 1) and hit = (0.25, 0.25, 0) the first is 0.25.
    return n.Dot((a - b).Cross(a - hit)) >= -kEpsilon && n.Dot((b - c).Cross(b - hit)) >= -kEpsilon &&
           n.Dot((c - a).Cross(c - hit)) >= -kEpsilon;
}

bool Segment::IntersectsTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, const Vector3 &normal,
                                 bool facingOnly) const
{
    f32 distanceSquared;
    return IntersectTriangle(a, b, c, normal, distanceSquared, facingOnly);
}

bool Segment::IntersectTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, f32 &distanceSquared,
                                bool facingOnly) const
{
    return IntersectTriangle(a, b, c, TriangleNormal(a, b, c), distanceSquared, facingOnly);
}

bool Segment::IntersectsTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, bool facingOnly) const
{
    f32 distanceSquared;
    return IntersectTriangle(a, b, c, TriangleNormal(a, b, c), distanceSquared, facingOnly);
}

bool Segment::IntersectBox(const BoundingBox &box, f32 &distanceSquared) const
{
    // Slab clipping in units of the segment: t = 1 is its end.
    const f32 length = (start - end).GetLength();
    const Vector3 direction = (end - start).GetNormalized() * length;
    const f32 startEnter = 0.0f, startExit = FLT_MAX;
    f32 tEnter = startEnter, tExit = startExit;
    const f32 s[3] = {start.x, start.y, start.z};
    const f32 dir[3] = {direction.x, direction.y, direction.z};
    const f32 lo[3] = {box.min.x, box.min.y, box.min.z};
    const f32 hi[3] = {box.max.x, box.max.y, box.max.z};
    for (u32 i = 0; i < 3; ++i)
    {
        // e is start measured from the box's centre and h half the box's width on this axis; the
        // two calls stand for the two faces, between which e + t * dir lies in [-h, h].
        const f32 e = s[i] - (lo[i] + hi[i]) * 0.5f;
        const f32 h = std::fabs(hi[i] - lo[i]) * 0.5f;
        if (!Math::ClipInterval(dir[i], -e - h, tEnter, tExit) ||
            !Math::ClipInterval(-dir[i], e - h, tEnter, tExit))
            return false;
    }
    // A segment with a direction leaves at least one slab, which shortens tExit, so an untouched
    // interval means a direction of zero.
    if (tEnter == startEnter && tExit == startExit)
        return false;
    if (tEnter > 0.0f)
    {
        // For a box from -1 to 1 on x, a segment from x = -3 to x = 1 enters at t = 0.5, so the
        // distance is 0.5 * 4 = 2.
        const f32 distance = tEnter * length;
        distanceSquared = distance * distance;
        return distanceSquared <= length * length;
    }
    distanceSquared = 0.0f;
    return true;
}

namespace
{
// 0: start inside; 1: the line enters ahead of start at distance `entry`; 2: miss.
u32 SphereEntry(const Segment &segment, const BoundingSphere &sphere, f32 &entry)
{
    const f32 r2 = sphere.radius * sphere.radius;
    const Vector3 toCenter = sphere.center - segment.start;
    const f32 m = toCenter.GetSquaredLength();
    if (m < r2)
        return 0;
    f32 p = toCenter.Dot((segment.end - segment.start).GetNormalized());
    if (p < 0.0f)
        return 2;
    // q is the squared radius minus the squared distance from the centre to the line, so a
    // tangent, with q = 0, is a miss. Radius 3 and a centre 5 straight ahead give q = 9 and entry
    // 5 - 3 = 2.
    const f32 q = r2 - m + p * p;
    if (!(q > 0.0f))
        return 2;
    entry = p - std::sqrt(q);
    return 1;
}
} // namespace

bool Segment::IntersectsSphere(const BoundingSphere &sphere) const
{
    f32 entry;
    switch (SphereEntry(*this, sphere, entry))
    {
    case 0:
        return true;
    case 1:
        return entry * entry <= (end - start).GetSquaredLength();
    default:
        return false;
    }
}

bool Segment::IntersectSphere(const BoundingSphere &sphere, f32 &distanceSquared) const
{
    f32 entry;
    switch (SphereEntry(*this, sphere, entry))
    {
    case 0:
        distanceSquared = 0.0f;
        return true;
    case 1:
        distanceSquared = entry * entry;
        return distanceSquared <= (end - start).GetSquaredLength();
    default:
        distanceSquared = FLT_MAX;
        return false;
    }
}

bool Segment::IntersectsCylinder(const Cylinder &cylinder) const
{
    const Vector3 axis = cylinder.end - cylinder.start;
    // Without an axis there is no frame to build (it would be all NaN, which misses).
    if (axis.GetSquaredLength() <= kEpsilon)
        return false;
    const Vector3 center = (cylinder.start + cylinder.end) * 0.5f;
    const Vector3 w = axis.GetNormalized();
    const f32 h = axis.GetLength() * 0.5f;
    Vector3 u;
    // Leaves out the smaller of w.x and w.y so that the square root cannot be zero: an axis along
    // z divides by 1 in the second branch, one along y by 1 in the first.
    if (std::fabs(w.x) < std::fabs(w.y))
        u = Vector3{0.0f, w.z, -w.y} * (1.0f / std::sqrt(w.y * w.y + w.z * w.z));
    else
        u = Vector3{-w.z, 0.0f, w.x} * (1.0f / std::sqrt(w.x * w.x + w.z * w.z));
    const Vector3 v = w.Cross(u);

    const Vector3 offset = start - center;
    const Vector3 direction = (end - start).GetNormalized();
    const Vector3 p = {u.Dot(offset), v.Dot(offset), w.Dot(offset)};
    const Vector3 d = {u.Dot(direction), v.Dot(direction), w.Dot(direction)};
    const f32 r2 = cylinder.radius * cylinder.radius;
    const f32 radial = p.x * p.x + p.y * p.y;

    // A zero-length segment has no line: it hits when the point lies in the cylinder.
    if (direction.IsZero())
        return radial <= r2 && std::fabs(p.z) <= h;
    // Parallel to the axis, the line keeps its distance from it and passes both caps. a would be 0
    // here, so this has to come before the divisions by a.
    if (std::fabs(d.z) >= 1.0f)
        return radial <= r2;

    const f32 a = d.x * d.x + d.y * d.y;
    const f32 b = d.x * p.x + d.y * p.y;
    const f32 c = radial - r2;
    if (std::fabs(d.z) <= kEpsilon)
    {
        if (std::fabs(p.z) > h)
            return false;
        // The radial equation is a t^2 + 2 b t + c = 0, hence no factor 4 in front of a * c. At
        // right angles to the axis the height p.z stays the same, so there are no cap crossings to
        // compute.
        return b * b - a * c >= 0.0f;
    }

    const f32 t0 = (h - p.z) / d.z;
    const f32 t1 = (-h - p.z) / d.z;
    auto capHit = [&](f32 t)
    {
        const f32 x = p.x + t * d.x, y = p.y + t * d.y;
        return x * x + y * y <= r2;
    };
    const bool hit0 = capHit(t0), hit1 = capHit(t1);
    if (hit0 && hit1)
        return true;
    const bool capHitOnce = hit0 || hit1;
    const f32 disc = b * b - a * c;
    if (disc < 0.0f)
        return capHitOnce;
    if (capHitOnce)
        return true;
    // The line misses both cap discs, so a hit must come through the side: a root counts only
    // between the two cap planes.
    const f32 lo = std::fmin(t0, t1), hi = std::fmax(t0, t1);
    auto between = [lo, hi](f32 t) { return t >= lo && t <= hi; };
    if (disc == 0.0f)
        return between(-b / a);
    const f32 root = std::sqrt(disc);
    return between((-b - root) / a) || between((-b + root) / a);
}

bool Segment::IntersectCylinder(const Cylinder &cylinder, f32 &distanceSquared) const
{
    if (!IntersectsCylinder(cylinder))
        return false;
    distanceSquared = (start - (cylinder.start + cylinder.end) * 0.5f).GetSquaredLength();
    return true;
}
