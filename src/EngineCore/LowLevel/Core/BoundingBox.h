// Axis-aligned box {min, max}, min ≤ max componentwise.
#pragma once

#include "EngineCore/LowLevel/Core/Vector3.h"

struct BoundingBox
{
    Vector3 min, max;

    // Grows the box to hold `other` too: the smaller of the minima, the larger of the maxima.
    void Merge(const BoundingBox &other)
    {
        min = {other.min.x < min.x ? other.min.x : min.x, other.min.y < min.y ? other.min.y : min.y,
               other.min.z < min.z ? other.min.z : min.z};
        max = {other.max.x > max.x ? other.max.x : max.x, other.max.y > max.y ? other.max.y : max.y,
               other.max.z > max.z ? other.max.z : max.z};
    }
    // All six components zero: the box of nothing set.
    bool IsZero() const
    {
        return min.x == 0.0f && min.y == 0.0f && min.z == 0.0f && max.x == 0.0f && max.y == 0.0f &&
               max.z == 0.0f;
    }
    Vector3 GetCenter() const { return (min + max) * 0.5f; }
    // Widens the box to hold the point.
    void AddPoint(const Vector3 &p)
    {
        min = {p.x < min.x ? p.x : min.x, p.y < min.y ? p.y : min.y, p.z < min.z ? p.z : min.z};
        max = {p.x > max.x ? p.x : max.x, p.y > max.y ? p.y : max.y, p.z > max.z ? p.z : max.z};
    }
    // Moves the box toward `target`, side by side: a side that must grow jumps there at once,
    // a side that may shrink closes the fraction `blend` of its gap.
    void Follow(const BoundingBox &target, f32 blend);
    // Whether the triangle overlaps the box (separating axes: the nine edge-axis cross
    // products, the box axes, the triangle's plane); a triangle that only touches counts.
    bool IntersectsTriangle(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2) const;
};
