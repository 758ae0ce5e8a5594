// Capsule {start, end, radius}: the volume a sphere of that radius sweeps along the segment.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct Capsule
{
    Vector3 start, end;
    f32 radius;
};
