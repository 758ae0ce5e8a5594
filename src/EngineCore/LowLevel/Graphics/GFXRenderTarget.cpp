// GFXRenderTarget: construction, the teardown by back end, resizing, the window origin and
// the post-effect switches; pixels and copies in GFXRenderTarget_Pixels.cpp.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// One value shared by every target in the process. TearDownBackEnd reads it when a target is
// destroyed, not when it was created, so changing it while targets exist changes how they are
// closed.
u32 backEndType = kGFXDriverNone;

// Colour levels and saturation need no texture: they are always supported.
void SetDefaultSupport(u8 (&supported)[GFXRenderTarget::kEffectCount])
{
    // The parameter is a reference to the array, so sizeof covers all 14 entries; a plain pointer
    // parameter would give the size of a pointer.
    std::memset(supported, 0, sizeof(supported));
    supported[1] = 1;
    supported[2] = 1;
}

} // namespace

// Starts without a window, device or cache, so the size reads 0 x 0 until the window creation
// fills them in. Both history bits start as invalid because no earlier frame exists.
GFXRenderTarget::GFXRenderTarget()
    : viewport{0.0f, 0.0f, 1.0f, 1.0f}, screenDisplay(nullptr), screenWindow(nullptr), windowX(0), windowY(0),
      state(nullptr), device(nullptr), fullScreen(0), screenContext(nullptr),
      effectFlags(kEffectMotionBlurHistoryInvalid | kEffectBloomHistoryInvalid), depthCopyTexture(nullptr),
      halfDepthTexture(nullptr), halfDepthFramebuffer(0), distortionMapTexture(nullptr),
      distortionBuffer(nullptr), distortionMesh(nullptr), motionBlurTexture(nullptr)
{
    std::memset(effectColorTextures, 0, sizeof(effectColorTextures));
    std::memset(effectFramebuffers, 0, sizeof(effectFramebuffers));
    std::memset(blurTextures, 0, sizeof(blurTextures));
    std::memset(blurDepthTextures, 0, sizeof(blurDepthTextures));
    std::memset(blurFramebuffers, 0, sizeof(blurFramebuffers));
    previousViewProjection.SetIdentity();
    currentViewProjection.SetIdentity();
    SetDefaultSupport(effectSupported);
    std::memset(effectEnabled, 0, sizeof(effectEnabled));
    std::memset(effectParams, 0, sizeof(effectParams));
}

GFXRenderTarget::~GFXRenderTarget()
{
    // Post-effect textures and framebuffers are released while the window's context is still open;
    // the teardown then closes it.
    SetUpPostEffects(0);
    ResetPostEffects(false);
    TearDownBackEnd();
    // The cache goes after the teardown, which reads its EGL handles.
    QEL_DELETE(state);
}

void GFXRenderTarget::SetBackEndType(u32 type)
{
    backEndType = type;
}

u32 GFXRenderTarget::GetBackEndType()
{
    return backEndType;
}

void GFXRenderTarget::TearDownBackEnd()
{
    if (backEndType != kGFXDriverGL && backEndType != kGFXDriverGLES2)
        return;
    // Without a cache these locals take the place of its fields, so that each slot passed to
    // CloseWindow still points to a variable.
    void *noHandle[4] = {nullptr, nullptr, nullptr, nullptr};
    u16 noSize[2] = {0, 0};
    GFXDeviceGLES2::WindowSlots slots = {&screenContext,
                                         &screenWindow,
                                         &screenDisplay,
                                         state ? &state->eglDisplay : &noHandle[0],
                                         state ? &state->eglContext : &noHandle[1],
                                         state ? &state->eglSurface : &noHandle[2],
                                         state ? &state->eglFrameFence : &noHandle[3],
                                         state ? &state->width : &noSize[0],
                                         state ? &state->height : &noSize[1]};
    // Nothing reaches the screen context through the cache once it is closed.
    if (state)
        state->window = nullptr;
    GFXDeviceGLES2::CloseWindow(slots);
}

u16 GFXRenderTarget::GetWidth() const
{
    return state ? state->width : 0;
}

u16 GFXRenderTarget::GetHeight() const
{
    return state ? state->height : 0;
}

bool GFXRenderTarget::Resize(u16 width, u16 height)
{
    if (!state || (width == state->width && height == state->height))
        return false;
    // The new size is stored before the resets, because the second one works out from it which
    // effects can run. The first call only releases the objects made for the old size.
    state->width = width;
    state->height = height;
    ResetPostEffects(false);
    ResetPostEffects(true);
    return true;
}

// The origin is recorded only with both a window and a cache, yet the answer is true in every
// case, so it does not tell whether anything changed.
bool GFXRenderTarget::SetWindowOrigin(u16 x, u16 y)
{
    if (screenWindow && state && (x != windowX || y != windowY))
    {
        windowX = x;
        windowY = y;
    }
    return true;
}

// The answer tells about support, not about the new state: switching a supported effect off still
// returns 1. An unsupported effect is stored as 0 whatever was asked, and an id of 14 or more
// changes nothing.
u8 GFXRenderTarget::SetEffectEnabled(u32 effect, u8 enable)
{
    if (effect >= kEffectCount)
        return 0;
    effectEnabled[effect] = effectSupported[effect] ? enable : 0;
    return effectSupported[effect];
}

void GFXRenderTarget::SetEffectParameter(u32 index, f32 value)
{
    // Indices from 62 up are ignored, matching GetEffectParameter, which answers 0 for them.
    if (index < kEffectParameterCount)
        effectParams[index] = value;
}
