// RendererShadowManager: soft shadows. While they are active the receivers write only the
// alpha channel of the main target, the shadow mask: cleared before a view's records, then
// copied out of the screen, blurred at a reduced size by separable passes and composed over
// the frame. Only devices of driver types 1 and 7 run them.
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The result is null when there is no factory or the factory makes nothing, so callers test it
// before use.
GFXTexture *NewTexture()
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    return factory ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture)) : nullptr;
}
} // namespace

// The framebuffers go before the textures attached to them. The names are zeroed even without a
// device, and the pointers are nulled, so a repeated call finds nothing left to release.
void RendererShadowManager::DestroySoftShadowTextures()
{
    GFXDevice *device = owner ? owner->device : nullptr;
    if (device)
    {
        if (softFramebufferA)
            device->DestroyFramebuffer(&softFramebufferA);
        if (softFramebufferB)
            device->DestroyFramebuffer(&softFramebufferB);
    }
    softFramebufferA = softFramebufferB = 0;
    GFXTexture **textures[3] = {&softTextureA, &softTextureB, &softDepth};
    for (GFXTexture **texture : textures)
    {
        if (*texture)
            (*texture)->Release();
        *texture = nullptr;
    }
}

// Makes the three textures and both framebuffers at the size; `allSteps` makes every
// creation decide, else only the framebuffers do. A failure destroys everything.
static bool BuildSoftTextures(RendererShadowManager &manager, GFXDevice *device, u16 width, u16 height,
                              bool allSteps)
{
    // Whatever an earlier build made is released first, because the pointers are overwritten next.
    manager.DestroySoftShadowTextures();
    manager.softTextureA = NewTexture();
    manager.softTextureB = NewTexture();
    manager.softDepth = NewTexture();
    bool ok = manager.softTextureA && manager.softTextureB && manager.softDepth;
    if (ok)
    {
        // The three results are stored separately so that one failed creation does not skip the
        // others, as a chain of && would. When allSteps is false they are ignored and the
        // framebuffers below decide.
        const bool a = manager.softTextureA->CreateColor(width, height, 2, 0, 0, nullptr, 0, 1);
        const bool b = manager.softTextureB->CreateColor(width, height, 2, 0, 0, nullptr, 0, 1);
        const bool d = manager.softDepth->CreateDepth(width, height, 3, 0, 0);
        ok = !allSteps || (a && b && d);
    }
    // Both framebuffers share the one depth texture, which is why the three textures have the same
    // size. A framebuffer counts as made only when the call succeeds and its name is not zero.
    ok = ok &&
         device->CreateFramebuffer(manager.softTextureA, manager.softDepth, &manager.softFramebufferA) &&
         manager.softFramebufferA;
    ok = ok &&
         device->CreateFramebuffer(manager.softTextureB, manager.softDepth, &manager.softFramebufferB) &&
         manager.softFramebufferB;
    if (!ok)
        manager.DestroySoftShadowTextures();
    return ok;
}

// Makes the first set at half the main target's size, 640x360 for 1280x720;
// AdjustSoftShadowTextures later brings it to the downscale factors in use. Without framebuffers
// or depth textures it returns true and makes nothing.
bool RendererShadowManager::CreateSoftShadowTextures()
{
    GFXDevice *device = owner ? owner->device : nullptr;
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    if (!softShadowsActive || !target)
        return false;
    const u16 width = u16(target->GetWidth() >> 1), height = u16(target->GetHeight() >> 1);
    if (!device->caps.hasFramebuffers || !device->caps.hasDepthTextures)
        return true;
    if (!BuildSoftTextures(*this, device, width, height, true))
        return false;
    Log::MessageF(kLogRendering, "Created Soft Shadow Textures : %dx%d", int(width), int(height));
    return true;
}

// Runs at the start of a view, so a resized target or a changed factor is picked up there. It does
// not create a missing set but returns false, and BeginSoftShadows then turns soft shadows off.
bool RendererShadowManager::AdjustSoftShadowTextures()
{
    GFXDevice *device = owner ? owner->device : nullptr;
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    if (!softTextureA || !softTextureB || !softDepth || !target)
        return false;
    const u16 width = u16(target->GetWidth() >> downScaleU), height = u16(target->GetHeight() >> downScaleV);
    // Comparing one texture is enough, as BuildSoftTextures gives all three the same size.
    if (softTextureA->GetWidth() == width && softTextureA->GetHeight() == height)
        return true;
    if (!BuildSoftTextures(*this, device, width, height, false))
        return false;
    Log::MessageF(kLogRendering, "Adjusted Soft Shadow Textures : %dx%d", int(width), int(height));
    return true;
}

// Brings the textures in line with softShadowsActive after ApplySettings switched it: a set with a
// missing member is rebuilt when active, and whatever remains is destroyed when not. In the other
// cases nothing changes.
bool RendererShadowManager::UpdateSoftShadowTextures()
{
    const bool missing = !softTextureA || !softTextureB || !softDepth;
    const bool any = softTextureA || softTextureB || softDepth;
    if (softShadowsActive && missing)
        return CreateSoftShadowTextures();
    if (!softShadowsActive && any)
        DestroySoftShadowTextures();
    return true;
}

// Draws the target's first effect colour texture back over the screen. If the texture, the device
// or the shader switch is missing, or the pass does not begin, the screen is left as it is.
void RendererShadowManager::RestoreScreen(GFXRenderTarget *target)
{
    GFXDevice *device = owner ? owner->device : nullptr;
    GFXTexture *copy = target ? target->effectColorTextures[0] : nullptr;
    if (!device || !copy || !device->shaderSwitch2 || !device->BeginEffectPass())
        return;
    device->DrawCopyPass(copy, false);
    device->EndEffectPass();
}

bool RendererShadowManager::BeginSoftShadows()
{
    // A failed adjustment turns soft shadows off for this view. ApplySettings then finds them
    // wanted but inactive, switches them on again and has the missing textures recreated.
    if (softShadowsActive)
        softShadowsActive = AdjustSoftShadowTextures() ? 1 : 0;
    if (!softShadowsActive)
        return true;
    GFXDevice *device = owner->device;
    if (GetDriverType() != kGFXDriverReserved4)
    {
        device->Clear(true, false, false, false, 0xFFFFFF00u, false, false, false, true);
    }
    else if (device->BeginEffectPass())
    {
        device->SetColorWriteMask(false, false, false, true);
        device->DrawColorPass(0, 0, 1.0f);
        device->EndEffectPass();
        device->SetColorWriteEnable(true);
    }
    return true;
}

// One effect pass into a framebuffer (0: the current target); a framebuffer that does not
// bind, or a pass that does not begin, skips the step.
template <typename Pass> static void RunSoftPass(GFXDevice *device, u32 framebuffer, Pass pass)
{
    if (framebuffer && !device->BindFramebuffer(framebuffer))
        return;
    if (device->BeginEffectPass())
    {
        pass();
        device->EndEffectPass();
    }
    // The unbind pairs with the successful bind above, so it runs even when the pass did not
    // begin; otherwise later draws would still go to the framebuffer.
    if (framebuffer)
        device->UnbindFramebuffer();
}

// The mask travels from the screen's alpha into texture A, then back and forth between A and B,
// and ends in A, which the tint pass lays over the frame.
bool RendererShadowManager::ApplySoftShadows(f32, f32)
{
    if (!softShadowsActive)
        return true;
    GFXDevice *device = owner->device;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    // These are copies by value, taken before the passes run, so that the view's matrices can be
    // put back at the end.
    const Matrix44 view = device->viewMatrix, projection = device->projectionMatrix;
    const Matrix44 lightSpace = device->lightSpaceMatrix;
    GFXTexture *screen = target ? target->GetColorCopy(true) : nullptr;
    if (screen && softFramebufferA)
        RunSoftPass(device, softFramebufferA, [&]() { device->DrawAlphaToColorPass(screen); });
    // Each round reads A and writes B, then reads B and writes A, so no pass samples the texture
    // it is drawing into. With a count of zero the unblurred mask in A is composed.
    for (u32 i = 0; i < blurPassCount; ++i)
    {
        if (softFramebufferB)
            RunSoftPass(device, softFramebufferB,
                        [&]() { device->DrawHorizontalBlurPassChecked(softTextureA, 0, 1.0f, false); });
        if (softFramebufferA)
            RunSoftPass(device, softFramebufferA,
                        [&]() { device->DrawVerticalBlurPassChecked(softTextureB, 0, 1.0f, false); });
    }
    // On such devices the passes above may have spoiled the screen. The picture must return before
    // the tint pass, since restoring it afterwards would cover the shadows.
    if (device->caps.offscreenDisturbsBackBuffer)
        RestoreScreen(target);
    RunSoftPass(device, 0, [&]() { device->DrawShadowTintPass(softTextureA); });
    device->SetViewProjection(view, nullptr);
    // Written after the setter above, so that the saved projection and light-space matrices are
    // the ones that remain in use.
    device->projectionMatrix = projection;
    device->lightSpaceMatrix = lightSpace;
    return true;
}
