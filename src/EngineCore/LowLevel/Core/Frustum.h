// View frustum: six inward-facing planes extracted from a camera's matrices, with the
// culling tests for boxes, spheres and capsules.
#pragma once

#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Core/Types.h"

struct Matrix44;
struct BoundingBox;
struct BoundingSphere;
struct Capsule;

struct Frustum
{
    enum PlaneIndex : u32
    {
        kRight = 0,
        kLeft = 1,
        kBottom = 2,
        kTop = 3,
        kFar = 4,
        kNear = 5,
        kPlaneCount = 6
    };
    // Results of the Classify tests.
    enum Classification : u32
    {
        kOutside = 0,
        kCrossing = 1,
        kInside = 2
    };

    Plane planes[kPlaneCount];

    // The planes of projection·view, each normalised on its own; a plane without a
    // normal becomes all zero.
    void Build(const Matrix44 &view, const Matrix44 &projection);
    // Moves every plane by the matrix; a singular matrix leaves the frustum unchanged.
    void Transform(const Matrix44 &matrix);

    // Outside as soon as all eight corners are at distance ≤ 0 from one plane; inside
    // only when every corner is strictly inside every plane.
    u32 ClassifyBox(const BoundingBox &box) const;
    u32 ClassifySphere(const BoundingSphere &sphere) const;
    bool IntersectsBox(const BoundingBox &box) const;
    // False exactly when both ends lie more than the radius behind one plane.
    bool IntersectsCapsule(const Capsule &capsule) const;
    // True when no plane has the point behind it (a point on a plane is inside).
    bool ContainsPoint(const Vector3 &point) const;
    // The eight corners, numbered as a box's: corner k lies on the right plane when bit 0 of
    // k is set (else the left), on the far plane with bit 1 (else the near) and on the top
    // plane with bit 2 (else the bottom). False, with the corners partly written, as soon as
    // three of the planes do not meet in one point.
    bool GetCorners(Vector3 corners[8]) const;
};
