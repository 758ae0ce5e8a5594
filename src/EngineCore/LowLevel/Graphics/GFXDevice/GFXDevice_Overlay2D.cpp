// GFXDevice: the 2D overlay and the stereo line mask.
// Not yet: no 2D drawing starts and no mask is drawn (every call answers false).
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

bool GFXDevice::Begin2D(bool, f32)
{
    return false;
}

bool GFXDevice::Draw2DQuad(const Vector2 &, const Vector2 &, f32, bool, u32, u8, GFXTexture *, f32, f32, f32,
                           f32, f32, f32, f32, f32, bool, bool, bool)
{
    return false;
}

void GFXDevice::End2D() {}

bool GFXDevice::BuildStereoStencilMask(bool)
{
    return false;
}
