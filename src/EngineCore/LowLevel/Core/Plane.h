// Plane {a, b, c, d}: the points p with a·p.x + b·p.y + c·p.z + d = 0.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct BoundingBox;

struct Plane
{
    f32 a, b, c, d;

    // Stores the normal and d, both scaled to a unit normal unless the normal's squared
    // length is within 1e-6 of 1; a normal of squared length up to 1e-10 scales to zero.
    void Set(const Vector3 &normal, f32 distance);
    // The plane of a box face: 0 +X, 1 +Y, 2 +Z at the maximum, 3 -X, 4 -Y, 5 -Z at the
    // minimum; the normal points out of the box with `outward`, into it otherwise. Any
    // other face gives normal (0, 1, 0) and d 0.
    void SetFromBoxFace(const BoundingBox &box, u32 face, bool outward);
    // The plane through the point with the normal normalised (a normal of squared length up
    // to 1e-10 becomes (0, 0, 0)); d = -(n . point).
    static void FromNormalAndPoint(Plane &out, const Vector3 &normal, const Vector3 &point);
    // The one point the three planes share; false, with `out` untouched, when the triple
    // product of their normals is below 1e-6 in size (two of them parallel, or all three
    // through one line).
    static bool IntersectThreePlanes(const Plane &p1, const Plane &p2, const Plane &p3, Vector3 &out);

    // Signed distance, exact only for a unit normal (a, b, c); positive on the side the
    // normal points to (inside, for frustum planes).
    f32 GetDistance(const Vector3 &p) const { return a * p.x + b * p.y + c * p.z + d; }
};
