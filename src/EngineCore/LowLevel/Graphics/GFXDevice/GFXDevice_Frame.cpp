// GFXDevice: the frame cycle (begin, end, clear, present with the frame statistics) and
// the fade.
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The frame timer restarts a day at a time, so elapsedTime keeps running in [0, 86400)
// with the time of day it had, instead of freezing once a day has passed.
constexpr u32 kSecondsPerDay = 86400;
} // namespace

// Returns false, with insideFrame untouched, when there is no current state object or it refuses
// the frame.
bool GFXDevice::BeginFrame(bool clearColor, bool clearDepth, bool clearStencil)
{
    GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    if (!cache || !cache->BeginFrame())
        return false;
    insideFrame = 1;
    // Clear sets the viewport itself because updateViewport is passed as true, so the other branch
    // does it when nothing is cleared.
    if (clearColor || clearDepth || clearStencil)
        Clear(clearColor, clearDepth, clearStencil, true, clearColour, true, true, true, true);
    else
        UpdateViewport(1.0f);
    cache->Reset();
    cache->Apply();
    return true;
}

bool GFXDevice::EndFrame()
{
    fogEnabled = 0;
    ReleaseStreamsAndMaterial();
    ReleaseEffectMaps();
    ClearLights();
    insideFrame = 0;
    // Looked up only after the device's own frame state is released, so that happens even when the
    // call then returns false.
    GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    if (!cache)
        return false;
    // The programs are zeroed before Reset and Apply, so the frame ends with none selected.
    cache->vertexProgram = 0;
    cache->fragmentProgram = 0;
    cache->Reset();
    cache->Apply();
    return cache->EndFrame();
}

bool GFXDevice::Clear(bool color, bool depth, bool stencil, bool updateViewport, u32 rgba, bool writeR,
                      bool writeG, bool writeB, bool writeA)
{
    if (driverType != kGFXDriverGLES2)
        return false;
    if (updateViewport)
        UpdateViewport(1.0f);
    // Without a current state object nothing is cleared, yet the call is traced and returns true.
    if (GFXDeviceState *cache = GFXDeviceState::GetCurrent())
        cache->Clear(color, depth, stencil, rgba, writeR, writeG, writeB, writeA);
    TraceValues(kGFXCallClear, {f32(color), f32(depth), f32(stencil)}, rgba);
    return true;
}

bool GFXDevice::Present()
{
    // The timer and the statistics stand still as well while rendering is disabled.
    if (renderingDisabled)
        return true;
    GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    if (cache)
        cache->SwapBuffers();

    frameTimer.Update();
    if (frameTimer.elapsed >= f32(kSecondsPerDay))
    {
        const u32 days = Math::SaturateToUInt(frameTimer.elapsed / f32(kSecondsPerDay));
        // At 90000 seconds one day is added to the start, and the second Update brings elapsed to
        // 3600.
        frameTimer.startSeconds += days * kSecondsPerDay;
        frameTimer.Update();
    }
    elapsedTime = frameTimer.elapsed;

    // Copied before the reset, so the finished frame's counts stay readable during the next one.
    lastFrameStatistics = frameStatistics;
    frameStatistics = GFXFrameStatistics();

    if (cache)
    {
        cache->Reset();
        cache->Apply();
    }
    return true;
}

// Halves each colour channel and puts the opacity in place of the incoming alpha. 0xFF804000 at
// opacity 1 gives 0x7F4020FF.
u32 GFXDevice::ComputeFadeColor(u32 rgba, f32 fadeOpacity)
{
    const u32 red = ((rgba >> 24) & 0xFF) / 2;
    const u32 green = ((rgba >> 16) & 0xFF) / 2;
    const u32 blue = ((rgba >> 8) & 0xFF) / 2;
    // Saturated before the conversion: NaN gives 0 and anything from 1 up gives 255.
    const u32 scaled = Math::SaturateToUInt(fadeOpacity * 255.0f);
    // A larger value would spill into the blue bits.
    const u32 alpha = scaled > 255 ? 255 : scaled;
    return red << 24 | green << 16 | blue << 8 | alpha;
}
