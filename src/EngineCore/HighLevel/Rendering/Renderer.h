// Renderer: draws whole frames of a scene through the graphics device; the kernel owns it.
// Not yet: draws no scene view, HUD component, overlay or second stereo eye; a frame clears.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXDevice;
class GFXTexture;
class MOVMovie;
class RendererHUDManager;
class RendererShadowManager;
class Scene;

class Renderer
{
  public:
    explicit Renderer(GFXDevice *device);
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // One view of the scene through the current viewport; without a scene only the clear.
    void RenderFrame(Scene *scene, bool clear);
    void RenderStereoFrame(Scene *scene, f32 separation, f32 convergence, u8 mode, bool clear);
    void DrawOverlayMovie(MOVMovie *movie);
    void DrawOverlayTexture(GFXTexture *texture);

    GFXDevice *GetDevice() const { return device; }
    RendererHUDManager *GetHUDManager() const { return hudManager; }
    // May be null: the renderer runs without dynamic shadows then.
    RendererShadowManager *GetShadowManager() const { return shadowManager; }
    void SetUseSoftParticles(bool use) { useSoftParticles = use; }
    void SetUseAutomaticRuntimeBatching(bool use) { useAutomaticRuntimeBatching = use; }
    void SetHardwareOcclusion(bool use) { hardwareOcclusion = use; }

    // The driver type (GFXDriverType) the shadow settings are clamped for.
    u32 rendererType;
    bool useSoftParticles;
    bool useAutomaticRuntimeBatching;
    bool hardwareOcclusion;

  private:
    // One frame of one eye; the HUD pass lets go of its trees when releaseHUDTrees is set.
    void DrawFrame(Scene *scene, bool clear, bool releaseHUDTrees);

    GFXDevice *device;
    RendererHUDManager *hudManager;
    RendererShadowManager *shadowManager;
};
