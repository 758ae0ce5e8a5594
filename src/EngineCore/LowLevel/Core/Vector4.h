// Four-component float vector: homogeneous points and planes handed to matrices.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

struct Vector4
{
    f32 x, y, z, w;
};
