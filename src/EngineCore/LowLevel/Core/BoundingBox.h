// Axis-aligned box {min, max}, min ≤ max componentwise.
#pragma once

#include "EngineCore/LowLevel/Core/Vector3.h"

struct BoundingBox
{
    Vector3 min, max;
};
