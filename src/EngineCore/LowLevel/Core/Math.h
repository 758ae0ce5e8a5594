// Small geometric steps shared by the intersection tests.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

struct Vector3;

class Math
{
public:
    // One Liang-Barsky step: clips [tEnter, tExit] to denominator·t ≥ numerator; false
    // when nothing of the interval is left. Compares by multiplying, never dividing by 0.
    static bool ClipInterval(f32 denominator, f32 numerator, f32 &tEnter, f32 &tExit);
    // Whether the plane normal·x + d = 0 meets the box centred at the origin with the
    // given half-extents; touching counts. The normal need not be of unit length.
    static bool PlaneOverlapsCenteredBox(const Vector3 &normal, f32 d, const Vector3 &halfExtents);
};
