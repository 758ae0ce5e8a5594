// TerrainVisibleInstance: a vegetation instance the terrain's visibility pass chose to draw
// this frame.
#pragma once

#include "EngineCore/LowLevel/Core/Matrix44.h"

// Columns 0 to 2 of the world matrix are the instance's axes scaled by the layer's sprite
// size and the instance scale, column 3 its world position; the colour is the instance's
// with its alpha replaced by the fade alpha (0xRRGGBBAA).
struct TerrainVisibleInstance
{
    Matrix44 world;
    u32 color;
};
