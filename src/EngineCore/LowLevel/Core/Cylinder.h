// Cylinder {start, end, radius} with flat caps around the axis from start to end.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct Cylinder
{
    Vector3 start, end;
    f32 radius;
};
