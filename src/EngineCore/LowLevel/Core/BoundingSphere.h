// Sphere {center, radius}.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

// Holds a centre and a radius as plain, unchecked public values.
struct BoundingSphere
{
    Vector3 center;
    f32 radius;
};
