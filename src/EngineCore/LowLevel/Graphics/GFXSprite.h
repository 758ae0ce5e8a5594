// GFXSprite: the 68-byte record of one sprite that the device's sprite path draws.
#pragma once

#include "EngineCore/LowLevel/Core/Matrix44.h"

// The unit quad (-0.5..0.5 across, 0..1 up) placed by its matrix, in one colour 0xRRGGBBAA.
struct GFXSprite
{
    Matrix44 matrix;
    u32 color;
};
static_assert(sizeof(GFXSprite) == 68, "a sprite record is 68 bytes");
