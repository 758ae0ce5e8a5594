// Renderer: frames, stereo frames and overlays.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

Renderer::Renderer(GFXDevice *graphicsDevice)
    : rendererType(kGFXDriverReserved1), useSoftParticles(false), useAutomaticRuntimeBatching(true), hardwareOcclusion(true),
      device(graphicsDevice), hudManager(QEL_NEW(RendererHUDManager, kMemHUD)), shadowManager(nullptr)
{
    shadowManager = QEL_NEW(RendererShadowManager, kMemGeneral, rendererType);
}

Renderer::~Renderer()
{
    QEL_DELETE(shadowManager);
    QEL_DELETE(hudManager);
}

void Renderer::RenderFrame(Scene *, bool clear)
{
    if (device && clear)
        device->Clear(true, true, true);
}

void Renderer::RenderStereoFrame(Scene *scene, f32, f32, u8, bool clear)
{
    RenderFrame(scene, clear);
}

void Renderer::DrawOverlayMovie(MOVMovie *) {}

void Renderer::DrawOverlayTexture(GFXTexture *) {}
