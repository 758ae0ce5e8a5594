// RendererShadowManager: the shadow settings. Setters store a requested value with its clamp;
// ApplySettings, at the start of each view's Render, moves them into use within the device's
// limits, logging each change and rebuilding the maps when their size or number changed.
#include <cstring>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

// The count itself is kept as the enabled value. A count of zero also empties the caster, receiver
// and light lists, so nothing gathered earlier stays listed while shadows are off.
void RendererShadowManager::SetBufferCount(u8 count)
{
    enabled = count;
    if (!count)
    {
        casterCandidates.Clear(false);
        receiverCandidates.Clear(false);
        shadowLights.Clear(false);
    }
}

// Stores only a request; ApplySettings fits it to the device later. A request of 64 becomes 128,
// while 2048 becomes 1024 on the two driver types tested here and stays 2048 on others.
void RendererShadowManager::SetBufferSize(u16 size)
{
    const u32 type = GetDriverType();
    if ((type == kGFXDriverReserved4 || type == kGFXDriverReserved7) && size > 1024)
        requestedBufferSize = 1024;
    else
        requestedBufferSize = size < 128 ? 128 : size;
}

// Zero becomes one cascade. This ceiling is wider than the one QueryCapabilities sets: on a driver
// type outside the pair tested here a request of 3 is stored as 2, and ApplySettings then brings
// it down to 1.
void RendererShadowManager::SetCascadeCount(u16 count)
{
    const u32 type = GetDriverType();
    const u16 most = (type == kGFXDriverReserved1 || type == kGFXDriverReserved7) ? 4 : 2;
    requestedCascadeCount = u8(count == 0 ? 1 : (count > most ? most : count));
}

// Rounds down to a supported step: 0 to 3 give 0, 4 to 7 give 4, and 8 or more give 8.
void RendererShadowManager::SetPCFSampleCount(u32 count)
{
    requestedPCF = count > 7 ? 8 : (count >= 4 ? 4 : 0);
}

// The argument carries the bit pattern of the bias, so it is copied bit for bit; an assignment
// would convert the integer's numeric value instead.
void RendererShadowManager::SetDepthBias(u32 bits)
{
    std::memcpy(&depthBias, &bits, sizeof(depthBias));
}

// Refreshes the limits that ApplySettings clamps against. Without an initialized device it returns
// false and leaves the cascade and PCF limits as they were.
bool RendererShadowManager::QueryCapabilities()
{
    GFXDevice *device = owner ? owner->device : nullptr;
    if (!device || !device->IsInitialized())
    {
        softShadowsSupported = 0;
        return false;
    }
    const u32 type = GetDriverType();
    const bool wide = type == kGFXDriverReserved1 || type == kGFXDriverReserved7;
    maxCascades = wide ? 4 : 1;
    maxPCF = (wide || type == kGFXDriverGLES2 || type == kGFXDriverReserved4) ? 8 : 0;
    softShadowsSupported = device->caps.hasFramebuffers &&
                           (device->caps.hasSoftShadowTexturesA || device->caps.hasSoftShadowTexturesB) &&
                           device->caps.hasDepthTextures && device->shaderSwitch1 && device->shaderSwitch2 &&
                           wide;
    return true;
}

// Each setting is compared twice: first the request with the value in use, then the clamped
// request. The second test keeps a request above the limit from logging and rebuilding at every
// view: with 4096 requested, a limit of 2048 and 2048 in use, nothing happens.
bool RendererShadowManager::ApplySettings()
{
    if (!QueryCapabilities())
        return false;
    bool softChanged = false, rebuild = false;
    const bool wantSoft = softShadowsSupported && screenSpaceBlurRequested;
    if (softShadowsActive && !wantSoft)
    {
        Log::Message(kLogRendering, "Switching to hard shadows");
        softShadowsActive = 0;
        softChanged = true;
    }
    else if (!softShadowsActive && wantSoft)
    {
        Log::Message(kLogRendering, "Switching to soft shadows");
        softShadowsActive = 1;
        softChanged = true;
    }
    if (softShadowsActive && (requestedDownScaleU != downScaleU || requestedDownScaleV != downScaleV))
    {
        // The factors are shifts, as AdjustSoftShadowTextures uses them, so 3 is the smallest
        // size: a width of 1280 gives 160.
        const u8 u = requestedDownScaleU < 3 ? requestedDownScaleU : 3;
        const u8 v = requestedDownScaleV < 3 ? requestedDownScaleV : 3;
        if (u != downScaleU || v != downScaleV)
        {
            Log::MessageF(kLogRendering, "Switching to %d-%d shadow blur downscale factors", int(u), int(v));
            downScaleU = u;
            downScaleV = v;
            rebuild = true;
        }
    }
    if (requestedBufferSize != bufferSize)
    {
        // The requested cascade count picks the limit, since the granted count is only settled
        // further down.
        const u16 limit = requestedCascadeCount > 1 ? u16(1024) : u16(owner->device->caps.maxTextureSize);
        const u16 size = limit > requestedBufferSize ? requestedBufferSize : limit;
        if (size != bufferSize)
        {
            bufferSize = size;
            Log::MessageF(kLogRendering, "Switching to %dx%d shadow buffers", int(size), int(size));
            rebuild = true;
        }
    }
    if (requestedCascadeCount != cascadeCount)
    {
        const u8 count = maxCascades > requestedCascadeCount ? requestedCascadeCount : maxCascades;
        if (count != cascadeCount)
        {
            cascadeCount = count;
            Log::MessageF(kLogRendering, "Switching to %d shadow cascades", int(count));
            rebuild = true;
        }
    }
    if (requestedPCF != pcfSampleCount)
    {
        const u8 count = requestedPCF < maxPCF ? requestedPCF : maxPCF;
        if (count != pcfSampleCount)
        {
            pcfSampleCount = count;
            // No rebuild follows here, because the sample count changes neither the size nor the
            // number of the maps.
            Log::MessageF(kLogRendering, "Switching to PCF%d shadows", int(count));
        }
    }
    // A rebuild that failed at an earlier view left slots empty: try again.
    for (u32 slot = 0; slot < cascadeCount && slot < 4; ++slot)
        rebuild = rebuild || !cascadeDepth[slot];
    if (rebuild && !RecreateCascadeTextures())
        return false;
    bool result = true;
    if (softChanged)
        result = UpdateSoftShadowTextures() && result;
    return result;
}
