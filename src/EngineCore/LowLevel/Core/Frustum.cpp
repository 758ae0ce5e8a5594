// Frustum extraction, movement and culling tests.
#include "EngineCore/LowLevel/Core/Frustum.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Capsule.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"

namespace
{
// Turns view and projection matrices into six planes and answers culling queries by testing a
// volume against one plane after another. The planes have to be filled, as Build does, before
// Transform moves them or a query reads them. Build and Transform rescale normals to unit length
// because the sphere and capsule tests compare plane distances directly with radii.
void NormalizePlane(Plane &p)
{
    const f32 squared = p.a * p.a + p.b * p.b + p.c * p.c;
    if (std::fabs(squared - 1.0f) < 1e-6f)
        return;
    // Below a squared length of 1e-10 the factor is 0, which wipes d as well and avoids dividing
    // by a near-zero length.
    const f32 k = squared > 1e-10f ? 1.0f / std::sqrt(squared) : 0.0f;
    p = {p.a * k, p.b * k, p.c * k, p.d * k};
}

// Counts the box corners on the inner side (distance > 0) of the plane.
u32 CountCornersInside(const Plane &p, const BoundingBox &box)
{
    const f32 xs[2] = {p.a * box.min.x, p.a * box.max.x};
    const f32 ys[2] = {p.b * box.min.y, p.b * box.max.y};
    const f32 zs[2] = {p.c * box.min.z, p.c * box.max.z};
    u32 inside = 0;
    // The bits of i pick min or max per axis: i = 5 (binary 101) takes max x, min y and max z.
    for (u32 i = 0; i < 8; ++i)
        if (xs[i & 1] + ys[(i >> 1) & 1] + zs[i >> 2] + p.d > 0.0f)
            ++inside;
    return inside;
}

// Whether some corner of the box lies on the inner side of the plane.
bool AnyCornerInside(const Plane &p, const BoundingBox &box)
{
    const f32 xs[2] = {p.a * box.min.x, p.a * box.max.x};
    const f32 ys[2] = {p.b * box.min.y, p.b * box.max.y};
    const f32 zs[2] = {p.c * box.min.z, p.c * box.max.z};
    for (u32 i = 0; i < 8; ++i)
        if (xs[i & 1] + ys[(i >> 1) & 1] + zs[i >> 2] + p.d > 0.0f)
            return true;
    return false;
}
} // namespace

void Frustum::Build(const Matrix44 &view, const Matrix44 &projection)
{
    Matrix44 c;
    c.Multiply(projection, view);
    const f32 *m = c.m;
    // The matrix is stored by columns, so the elements of one row lie four apart.
    auto row = [m](u32 i) { return Plane{m[i], m[4 + i], m[8 + i], m[12 + i]}; };
    auto add = [](const Plane &p, const Plane &q, f32 sign) {
        return Plane{p.a + sign * q.a, p.b + sign * q.b, p.c + sign * q.c, p.d + sign * q.d};
    };
    const Plane w = row(3);
    // A point is within the right side when clip x ≤ w, so w - x ≥ 0 gives that plane and w + x
    // the left one. Near uses w + z, which takes clip depth to run from -w to w.
    planes[kRight] = add(w, row(0), -1.0f);
    planes[kLeft] = add(w, row(0), 1.0f);
    planes[kBottom] = add(w, row(1), 1.0f);
    planes[kTop] = add(w, row(1), -1.0f);
    planes[kFar] = add(w, row(2), -1.0f);
    planes[kNear] = add(w, row(2), 1.0f);
    for (Plane &p : planes)
        NormalizePlane(p);
}

void Frustum::Transform(const Matrix44 &matrix)
{
    // Normals move by the inverse transpose, points by the matrix itself.
    Matrix44 inverseTranspose = matrix;
    if (!inverseTranspose.Invert())
        return;
    inverseTranspose.Transpose();
    for (Plane &p : planes)
    {
        const Vector3 normal = {p.a, p.b, p.c};
        // With a unit normal, normal * -d lies on the plane. For x - 5 = 0 that is (5, 0, 0); a
        // shift by 2 along x moves it to (7, 0, 0), and the new d is -7.
        const Vector3 point = matrix.TransformCoord(normal * -p.d);
        const Vector3 moved = inverseTranspose.TransformNormal(normal).GetNormalized();
        p = {moved.x, moved.y, moved.z, -moved.Dot(point)};
    }
}

u32 Frustum::ClassifyBox(const BoundingBox &box) const
{
    bool inside = true;
    for (const Plane &p : planes)
    {
        const u32 count = CountCornersInside(p, box);
        if (count == 0)
            return kOutside;
        if (count != 8)
            inside = false;
    }
    // Crossing only means that no single plane rejected the box; a large box beyond a frustum
    // corner can get it without touching the frustum.
    return inside ? kInside : kCrossing;
}

u32 Frustum::ClassifySphere(const BoundingSphere &sphere) const
{
    bool inside = true;
    for (const Plane &p : planes)
    {
        const f32 distance = p.GetDistance(sphere.center);
        if (distance <= -sphere.radius)
            return kOutside;
        // Written negated so that a NaN distance counts as crossing, not inside.
        if (!(distance > sphere.radius))
            inside = false;
    }
    return inside ? kInside : kCrossing;
}

bool Frustum::IntersectsBox(const BoundingBox &box) const
{
    // Same answer as ClassifyBox giving something other than kOutside, but each plane stops at its
    // first inner corner.
    for (const Plane &p : planes)
        if (!AnyCornerInside(p, box))
            return false;
    return true;
}

bool Frustum::IntersectsCapsule(const Capsule &capsule) const
{
    const f32 r = capsule.radius;
    for (const Plane &p : planes)
    {
        const f32 d0 = p.GetDistance(capsule.start);
        const f32 d1 = p.GetDistance(capsule.end);
        // Both ends on one side by more than the radius; then the nearer end decides.
        if (d0 * d1 > r * r)
        {
            // The product alone does not reject: with r = 2, distances -1 and -10 give 10 > 4, yet
            // the end at -1 is still within the radius, so the capsule is kept.
            const f32 nearer = std::fabs(d1) < std::fabs(d0) ? d1 : d0;
            if (nearer < -r)
                return false;
        }
    }
    return true;
}

bool Frustum::ContainsPoint(const Vector3 &point) const
{
    for (const Plane &plane : planes)
    {
        if (plane.GetDistance(point) < 0.0f)
            return false;
    }
    return true;
}

bool Frustum::GetCorners(Vector3 corners[8]) const
{
    for (u32 k = 0; k < 8; ++k)
    {
        // For example, k = 5 has bits 0 and 2 set and so meets near, top and right.
        if (!Plane::IntersectThreePlanes(planes[(k & 2) ? kFar : kNear], planes[(k & 4) ? kTop : kBottom],
                                         planes[(k & 1) ? kRight : kLeft], corners[k]))
            return false;
    }
    return true;
}
