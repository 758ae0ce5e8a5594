// GFXRenderTarget: the scene depth copy and drawing the screen copy back.
// Not yet: the scene drawn into the effect framebuffer, which alone would fill the depth copy.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

GFXTexture *GFXRenderTarget::GetDepthCopy(bool)
{
    // Copying refuses depth formats, so nothing refreshes the texture here.
    return depthCopyTexture;
}

bool GFXRenderTarget::DrawColorCopy()
{
    GFXDevice *device = state ? state->device : nullptr;
    GFXTexture *copy = effectColorTextures[0];
    if (!device || !copy || !device->Begin2D(true, 1.0f))
        return false;
    device->SetColorWriteEnable(true);
    device->SetDepthState(false, false);
    const Vector2 min = {-1.0f, -1.0f}, max = {1.0f, 1.0f};
    device->Draw2DQuad(&min, &max, 0.0f, true, 0xFFFFFFFFu, 0, copy, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                       1.0f, true, true, false);
    device->End2D();
    return true;
}
