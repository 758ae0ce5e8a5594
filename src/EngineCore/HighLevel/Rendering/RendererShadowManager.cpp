// RendererShadowManager: the clamping rules of the shadow settings.
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

RendererShadowManager::RendererShadowManager(u32 type)
    : rendererType(type), enabled(false), screenSpaceBlur(false), constantSampling(false), bufferCount(1),
      bufferSize(1024), pcfSampleCount(0), blurPassCount(1), blurBufferDownScaleU(1), blurBufferDownScaleV(1),
      depthBias(0.0f)
{
}

void RendererShadowManager::SetEnabled(bool enable)
{
    enabled = enable;
}

void RendererShadowManager::SetBufferCount(u16 count)
{
    const u16 most = (rendererType == kGFXDriverReserved1 || rendererType == kGFXDriverReserved7) ? 4 : 2;
    bufferCount = count == 0 ? 1 : (count > most ? most : count);
}

void RendererShadowManager::SetBufferSize(u16 size)
{
    if (size < 128)
        size = 128;
    if ((rendererType == kGFXDriverReserved4 || rendererType == kGFXDriverReserved7) && size > 1024)
        size = 1024;
    bufferSize = size;
}

void RendererShadowManager::SetPCFSampleCount(u16 count)
{
    pcfSampleCount = count > 7 ? 8 : (count < 4 ? 0 : 4);
}

void RendererShadowManager::SetBlurPassCount(u8 count)
{
    blurPassCount = count > 8 ? 8 : count;
}

void RendererShadowManager::SetBlurBufferDownScaleU(u8 scale)
{
    blurBufferDownScaleU = scale > 3 ? 3 : scale;
}

void RendererShadowManager::SetBlurBufferDownScaleV(u8 scale)
{
    blurBufferDownScaleV = scale > 3 ? 3 : scale;
}

void RendererShadowManager::BeginFrame()
{
    shadowLights.Clear(false);
    casterCandidates.Clear(false);
    receiverCandidates.Clear(false);
}
