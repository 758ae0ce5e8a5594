// The script package "pixelmap": what its script functions and the native callbacks share,
// on the engine's own types: the colour packing of the package's 0-to-255 components, the
// checked pixel read and the brush made from a texture.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXPixelMap;
namespace QelX
{
struct AIVariable;
}

namespace AIScriptAPI
{
namespace PixelMap
{
// Four components, each already cut to its low 8 bits, packed as 0xRRGGBBAA.
inline u32 PackColorBytes(u8 red, u8 green, u8 blue, u8 alpha)
{
    return u32(red) << 24 | u32(green) << 16 | u32(blue) << 8 | u32(alpha);
}
// The bytes red, green, blue and alpha of the pixel, locked or not; false for a position
// outside the map.
bool ReadPixel(const GFXPixelMap &map, u16 x, u16 y, u8 rgba[4]);
// The brush of a texture's image file, named as given; false at once without a texture
// name.
bool CreateBrushFromTexture(GFXPixelMap &map, const char *brush, const char *texture);
} // namespace PixelMap
} // namespace AIScriptAPI

namespace NativeCallback
{
// The three filters of the native interface, built but in no slot: they call the map's own
// filters (edge detection, sharpening, a box blur of the radius cut to 16 bits), which
// change the image only while it is locked.
int PixelMapApplyEdgeDetectFilter(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int PixelMapApplySharpenFilter(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int PixelMapApplyBlurFilter(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
} // namespace NativeCallback
