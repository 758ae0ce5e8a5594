// Plane {a, b, c, d}: the points p with a·p.x + b·p.y + c·p.z + d = 0.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct Plane
{
    f32 a, b, c, d;

    // Signed distance, exact only for a unit normal (a, b, c); positive on the side the
    // normal points to (inside, for frustum planes).
    f32 GetDistance(const Vector3 &p) const { return a * p.x + b * p.y + c * p.z + d; }
};
