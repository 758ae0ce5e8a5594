// RendererShadowManager: the dynamic shadow settings of the renderer, clamped per renderer type,
// and the lights, casters and receivers a view collects.
// Not yet: draws no shadow map or receiver pass (Render answers false).
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class Object;

class RendererShadowManager
{
  public:
    // `rendererType`: the driver type (GFXDriverType) the limits follow.
    explicit RendererShadowManager(u32 rendererType);

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled; }
    // 0 becomes 1; at most 4 for renderer types 1 and 7, at most 2 for the others.
    void SetBufferCount(u16 count);
    // Below 128 becomes 128; renderer types 4 and 7 keep at most 1024.
    void SetBufferSize(u16 size);
    // Above 7 gives 8, below 4 gives 0, anything between 4.
    void SetPCFSampleCount(u16 count);
    void SetScreenSpaceBlur(bool blur) { screenSpaceBlur = blur; }
    void SetConstantSampling(bool constant) { constantSampling = constant; }
    void SetDepthBias(f32 bias) { depthBias = bias; }
    // At most 8.
    void SetBlurPassCount(u8 count);
    // At most 3 each.
    void SetBlurBufferDownScaleU(u8 scale);
    void SetBlurBufferDownScaleV(u8 scale);

    // A view's lists: emptied at its start, filled by the renderer's visibility pass.
    void BeginFrame();
    void SetReceiverMode(bool alternate) { receiverMode = alternate; }
    bool Render() { return false; }
    Array<Object *> shadowLights;
    Array<Object *> casterCandidates;
    Array<Object *> receiverCandidates;
    f32 casterSizeThreshold = 0.05f;
    f32 maxDistance = 0.0f;
    f32 fadeDistance = 0.0f;
    bool receiverMode = false;

    u32 rendererType;
    bool enabled;
    bool screenSpaceBlur;
    bool constantSampling;
    u16 bufferCount;
    u16 bufferSize;
    u16 pcfSampleCount;
    u8 blurPassCount;
    u8 blurBufferDownScaleU;
    u8 blurBufferDownScaleV;
    f32 depthBias;
};
