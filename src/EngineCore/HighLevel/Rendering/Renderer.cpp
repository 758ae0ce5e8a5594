// Renderer: construction and the owned shadow manager.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Core/Memory.h"

Renderer::Renderer(GFXDevice *owner)
    : device(owner), rendererType(1), useSoftParticles(false), useAutomaticRuntimeBatching(true),
      hardwareOcclusion(true), shadowManager(nullptr)
{
    shadowManager = QEL_NEW(RendererShadowManager, kMemGeneral, rendererType);
}

Renderer::~Renderer()
{
    QEL_DELETE(shadowManager);
}
