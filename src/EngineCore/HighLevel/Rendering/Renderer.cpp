// Renderer: frames, stereo frames and overlays.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

Renderer::Renderer(GFXDevice *graphicsDevice)
    : rendererType(kGFXDriverReserved1), useSoftParticles(false), useAutomaticRuntimeBatching(true),
      hardwareOcclusion(true), device(graphicsDevice), hudManager(QEL_NEW(RendererHUDManager, kMemHUD)),
      shadowManager(nullptr)
{
    if (hudManager)
        hudManager->SetRenderer(this);
    shadowManager = QEL_NEW(RendererShadowManager, kMemGeneral, rendererType);
}

Renderer::~Renderer()
{
    QEL_DELETE(shadowManager);
    QEL_DELETE(hudManager);
}

void Renderer::RenderFrame(Scene *scene, bool clear)
{
    DrawFrame(scene, clear, true);
}

void Renderer::RenderStereoFrame(Scene *scene, f32, f32, u8, bool clear)
{
    // Both eyes draw the same HUD trees, which are let go once the frame is done.
    DrawFrame(scene, clear, false);
    if (hudManager)
        hudManager->Clear();
}

void Renderer::DrawFrame(Scene *, bool clear, bool releaseHUDTrees)
{
    // A frame the device cannot start draws nothing.
    if (!device || !device->BeginFrame(clear, clear, clear))
        return;
    if (hudManager)
        hudManager->Render(releaseHUDTrees);
    device->EndFrame();
}

void Renderer::DrawOverlayMovie(MOVMovie *) {}

void Renderer::DrawOverlayTexture(GFXTexture *) {}
