// Renderer: the frame renderer the kernel owns, with the switches that game options change.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXDevice;
class RendererShadowManager;

class Renderer
{
  public:
    explicit Renderer(GFXDevice *device);
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Null when the shadow manager could not be created.
    RendererShadowManager *GetShadowManager() const { return shadowManager; }
    void SetUseSoftParticles(bool use) { useSoftParticles = use; }
    void SetUseAutomaticRuntimeBatching(bool use) { useAutomaticRuntimeBatching = use; }
    void SetHardwareOcclusion(bool use) { hardwareOcclusion = use; }

    GFXDevice *device;
    u32 rendererType;
    bool useSoftParticles;
    bool useAutomaticRuntimeBatching;
    bool hardwareOcclusion;

  private:
    RendererShadowManager *shadowManager;
};
