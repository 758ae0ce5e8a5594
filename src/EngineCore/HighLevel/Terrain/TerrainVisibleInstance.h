// TerrainVisibleInstance: a vegetation instance the terrain's visibility pass chose to draw
// this frame.
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXSprite.h"

// The sprite record itself, so that the vegetation pass hands the list to the device as it
// is. Columns 0 to 2 of the matrix are the instance's axes scaled by the layer's sprite size
// and the instance scale, column 3 its world position; the colour is the instance's with its
// alpha replaced by the fade alpha (0xRRGGBBAA).
typedef GFXSprite TerrainVisibleInstance;
