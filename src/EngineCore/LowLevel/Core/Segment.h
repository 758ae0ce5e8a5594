// Segment {start, end}, also the engine's picking ray, with its intersection tests.
// Distances reported are squared and measured from start.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct Plane;
struct BoundingBox;
struct BoundingSphere;
struct Cylinder;

struct Segment
{
    Vector3 start, end;

    // (end - start) normalised; (0, 0, 0) for a segment of squared length at or below 1e-10.
    Vector3 GetDirection() const;

    // facingOnly: only planes whose normal faces the segment count. The crossing's
    // distance is written whenever the line crosses ahead of start, even past end.
    bool IntersectPlane(const Plane &plane, f32 &distanceSquared, bool facingOnly) const;
    // The triangle is counter-clockwise seen from the side the unit normal points to;
    // points on an edge count as inside.
    bool IntersectTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, const Vector3 &normal,
                           f32 &distanceSquared, bool facingOnly) const;
    bool IntersectsTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, const Vector3 &normal,
                            bool facingOnly) const;
    bool IntersectTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, f32 &distanceSquared,
                           bool facingOnly) const;
    bool IntersectsTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, bool facingOnly) const;
    // A start inside the box hits at distance 0; a zero-length segment never hits.
    bool IntersectBox(const BoundingBox &box, f32 &distanceSquared) const;
    bool IntersectsSphere(const BoundingSphere &sphere) const;
    // A miss writes the largest float.
    bool IntersectSphere(const BoundingSphere &sphere, f32 &distanceSquared) const;
    // Tests the whole line through the segment, not only its extent.
    bool IntersectsCylinder(const Cylinder &cylinder) const;
    // On a hit the distance is the one to the cylinder's centre, not to the entry point.
    bool IntersectCylinder(const Cylinder &cylinder, f32 &distanceSquared) const;
};
