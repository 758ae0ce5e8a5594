// GFXDevice: the per-draw render state the draw paths put into the current cache: the
// viewport and scissor.
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace
{
// Pixels from a float product; outside 0..65535 (or NaN) it saturates.
u16 ToPixels(f32 value)
{
    const u32 pixels = Math::SaturateToUInt(value);
    return static_cast<u16>(pixels > 0xFFFF ? 0xFFFF : pixels);
}

f32 Reciprocal(f32 value)
{
    return value < 1e-6f ? 0.0f : 1.0f / value;
}
} // namespace

void GFXDevice::UpdateViewport(f32 aspectFactor)
{
    // The target is the first attachment bound in a framebuffer table, else the main window.
    u32 targetWidth = 0, targetHeight = 0;
    u16 boundWidth = 0, boundHeight = 0;
    if (GetBoundTargetSize(boundWidth, boundHeight))
    {
        targetWidth = boundWidth;
        targetHeight = boundHeight;
    }
    else if (mainRenderTarget)
    {
        targetWidth = mainRenderTarget->GetWidth();
        targetHeight = mainRenderTarget->GetHeight();
    }
    const GFXViewport view =
        mainRenderTarget ? mainRenderTarget->viewport : GFXViewport{0.0f, 0.0f, 1.0f, 1.0f};
    const f32 w = f32(targetWidth), h = f32(targetHeight);
    viewportX = ToPixels(w * view.x);
    viewportY = ToPixels(h * view.y);
    viewportWidth = ToPixels(w * view.width);
    viewportHeight = ToPixels(h * view.height);
    viewportWidthF = f32(viewportWidth);
    viewportHeightF = f32(viewportHeight);
    inverseViewportWidth = Reciprocal(viewportWidthF);
    inverseViewportHeight = Reciprocal(viewportHeightF);

    s32 y = viewportY;
    if (caps.flipViewportY)
        y = s32(targetHeight) - s32(viewportHeight) - y;
    if (GFXDeviceState *cache = GFXDeviceState::GetCurrent())
    {
        cache->Set(&GFXRenderStates::viewportX, viewportX);
        cache->Set(&GFXRenderStates::viewportY, y);
        cache->Set(&GFXRenderStates::viewportWidth, viewportWidth);
        cache->Set(&GFXRenderStates::viewportHeight, viewportHeight);
        cache->Set(&GFXRenderStates::scissorX, viewportX);
        cache->Set(&GFXRenderStates::scissorY, y);
        cache->Set(&GFXRenderStates::scissorWidth, viewportWidth);
        cache->Set(&GFXRenderStates::scissorHeight, viewportHeight);
    }

    const f32 area = w * view.width;
    f32 aspect = area < 1e-6f ? 0.0f : aspectFactor * h * view.height / area;
    if (!(aspect >= 0.01f))
        aspect = 1.0f;
    if (screenRotation == 90 || screenRotation == -90)
        aspect = 1.0f / aspect;
    aspectRatio = aspect;
}
