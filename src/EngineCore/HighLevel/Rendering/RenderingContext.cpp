// RenderingContext: the rendering layer's start and stop and its renderer.
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/HUD/HUDCursor.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Constant-initialised, so it is made before any code runs and destroyed after every object
// of dynamic initialisation, the kernel among them, whose teardown may still reach it.
RenderingContext context;
} // namespace

RenderingContext &RenderingContext::Get()
{
    return context;
}

void RenderingContext::Install(Kernel &kernel)
{
    AIContext::Install(kernel);
    static const KernelLayer kRenderingLayer = {Start, nullptr, nullptr, nullptr,
                                                End,   nullptr, nullptr, nullptr};
    kernel.InstallLayer(kRenderingLayer);
}

Renderer *RenderingContext::GetRenderer()
{
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!renderer && device && device->IsInitialized())
        renderer = QEL_NEW(Renderer, kMemMisc);
    return renderer;
}

void RenderingContext::Start(Kernel &)
{
    // Nothing is released here: after a stop the renderer is already gone.
    context.renderer = nullptr;
    if (ResourceFactory *resources = ResourceContext::Get().factory)
    {
        resources->SetCreator(kResourceHUDCursor, HUDCursor::Create);
        resources->SetCreator(kResourceHUDTemplate, HUDTemplate::Create);
    }
}

void RenderingContext::End(Kernel &)
{
    QEL_DELETE(context.renderer);
    context.renderer = nullptr;
}
