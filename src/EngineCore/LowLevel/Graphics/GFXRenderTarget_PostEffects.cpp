// GFXRenderTarget: the post-effect chain. The scene capture before the scene, the depth
// effects after the opaque objects and the chain at the end of a view; the textures and
// framebuffers the effects read and write, made on first use; and one recipe of full-screen
// passes per effect.
#include <cmath>

#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Runs full-screen passes over the rendered frame and looks after the copies they read.
// PrepareSceneCapture may send the scene into a framebuffer before it is drawn; ApplyDepthEffects
// and ApplyPostEffects later call one runner per enabled effect. A typical runner makes its
// textures on first use, copies the target into effectColorTextures[0] unless effectFlags marks
// that copy as current, draws from it onto the target and clears the mark. The picture thus
// travels from runner to runner through the target itself. ResetPostEffects drops the resources
// and decides which effects are supported.
constexpr u32 kFrameCopyBits = kEffectColorCopyCurrent | kEffectDepthCopyCurrent | kEffectHalfDepthDone;

// Gives back the reference held and nulls the pointer, so a second call does nothing and the
// creators see the object as not made yet.
template <typename T> void Drop(T *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// The device's view, second view and draw projection, put back after the passes.
struct SavedMatrices
{
    Matrix44 view;
    Matrix44 view2;
    Matrix44 projection;

    explicit SavedMatrices(const GFXDevice &device)
        : view(device.viewMatrix), view2(device.viewMatrix2), projection(device.projectionMatrix)
    {
    }
    // The projection is written after SetViewProjection, so the saved value is the one that stays,
    // whatever that call does to it.
    void Restore(GFXDevice &device) const
    {
        device.SetViewProjection(view, &view2);
        device.projectionMatrix = projection;
    }
};

// A fraction of 0..1 (or more) as a colour byte, clamped first (NaN gives 0).
u32 ToByte(f32 value)
{
    // Callers that build colours scale by 255 beforehand: a channel of 1.0 arrives as 255, and 2.0
    // arrives as 510 and ends at 255.
    const u32 byte = Math::SaturateToUInt(value);
    return byte > 255 ? 255 : byte;
}

// Packs red into the top byte, then green, then blue, with the low byte fixed at 0xFF: 255, 128, 0
// gives 0xFF8000FF.
u32 ColorWord(f32 red, f32 green, f32 blue)
{
    return ToByte(red) << 24 | ToByte(green) << 16 | ToByte(blue) << 8 | 0xFFu;
}
} // namespace

// ---- Reset and the creators --------------------------------------------------------------

bool GFXRenderTarget::ResetPostEffects(bool reinit)
{
    // No copy taken before the reset may count as current, and both histories are invalid because
    // the textures that hold them are dropped below.
    effectFlags =
        (effectFlags & ~kFrameCopyBits) | kEffectMotionBlurHistoryInvalid | kEffectBloomHistoryInvalid;
    // These two effects draw a plain colour and need no texture or framebuffer, so they stay
    // supported even when the checks further down fail.
    for (u32 i = 0; i < kEffectCount; ++i)
        effectSupported[i] = (i == kPostEffectColorLevels || i == kPostEffectColorSaturation) ? 1 : 0;
    // This runs before the other effects are marked as supported again. A reset therefore turns
    // off everything but colour levels and colour saturation, even with `reinit`, and the caller
    // has to enable the rest afterwards.
    for (u32 i = 0; i < kEffectCount; ++i)
    {
        if (!effectSupported[i])
            effectEnabled[i] = 0;
    }

    // Everything goes, whatever the device can do: a colour copy or a map reference can exist
    // on any device. Framebuffers go before the textures they are attached to.
    if (device)
    {
        device->DestroyFramebuffer(&halfDepthFramebuffer);
        device->DestroyTargetFramebuffer(&effectFramebuffers[0]);
        device->DestroyTargetFramebuffer(&effectFramebuffers[1]);
        for (u32 &framebuffer : blurFramebuffers)
            device->DestroyFramebuffer(&framebuffer);
    }
    Drop(effectColorTextures[0]);
    Drop(effectColorTextures[1]);
    Drop(depthCopyTexture);
    Drop(motionBlurTexture);
    Drop(halfDepthTexture);
    Drop(distortionMapTexture);
    Drop(distortionBuffer);
    Drop(distortionMesh);
    for (GFXTexture *&texture : blurTextures)
        Drop(texture);
    for (GFXTexture *&texture : blurDepthTextures)
        Drop(texture);

    if (device)
    {
        const GFXDeviceCaps &caps = device->caps;
        if (caps.maxTextureUnits < 2 || !(caps.hasNonPowerOfTwoTextures || caps.hasRectangleTextures) ||
            !caps.hasFramebuffers)
            return false;
    }
    // With 16 pixels the smallest blur level still has one: 16 >> 1 is 8 and 8 >> 3 is 1. With 15
    // it would have none, as 7 >> 3 is 0.
    if (!state || state->width <= 15 || state->height <= 15)
        return false;
    // The resources are gone by now in either case. Without `reinit` the result is true, but only
    // the two colour effects are left as supported.
    if (!reinit)
        return true;
    // Without a device this is false, so the three effects that need depth are left unsupported.
    const bool depthEffects = device && device->caps.hasDepthTextures && device->depthEffectsSupported &&
                              !device->depthEffectsDisabled;
    static const u32 kAlwaysSupported[] = {
        kPostEffectBloom,         kPostEffectMotionBlur,       kPostEffectMonochrome,
        kPostEffectDistortion,    kPostEffectContrast,         kPostEffectVelocityBlur,
        kPostEffectDistortionMap, kPostEffectDistortionBuffer, kPostEffectDistortionMesh};
    for (u32 effect : kAlwaysSupported)
        effectSupported[effect] = 1;
    effectSupported[kPostEffectDepthBlur] = depthEffects;
    effectSupported[kPostEffectAmbientOcclusion] = depthEffects;
    effectSupported[kPostEffectDepthOutline] = depthEffects;
    return true;
}

// Makes the depth texture at the target's full size. The member is set only after creation
// succeeded, so a failed call leaves it null and can be repeated.
bool GFXRenderTarget::CreateDepthCopyTexture()
{
    if (depthCopyTexture)
        return true;
    if (!device || !device->caps.hasDepthTextures)
        return false;
    GFXTexture *texture = GFXTexture::CreateTemporary();
    if (!texture)
        return false;
    if (!texture->CreateDepth(GetWidth(), GetHeight(), GFXTexture::kUsageRenderTexture, 0, 0))
    {
        texture->Release();
        return false;
    }
    depthCopyTexture = texture;
    return true;
}

// Makes a depth texture with half the target's width and height, and a framebuffer that has depth
// but no colour. The full-size depth copy is made first because GetHalfDepth draws from it.
bool GFXRenderTarget::CreateHalfDepthTexture()
{
    if (halfDepthTexture)
        return true;
    if (!CreateDepthCopyTexture())
        return false;
    GFXTexture *texture = GFXTexture::CreateTemporary();
    if (!texture)
        return false;
    // The framebuffer is tried only once the texture exists. If either fails, the texture is
    // released and the member stays null. A 1280 x 720 target gives 640 x 360.
    if (!texture->CreateDepth(u16(GetWidth() >> 1), u16(GetHeight() >> 1), GFXTexture::kUsageRenderTexture, 0,
                              0) ||
        !device->CreateFramebuffer(nullptr, texture, &halfDepthFramebuffer))
    {
        texture->Release();
        return false;
    }
    halfDepthTexture = texture;
    return true;
}

// Makes the full-size texture in which RunMotionBlur keeps the last picture. Nothing fills it
// here, so until the first copy succeeds the history has to count as invalid.
bool GFXRenderTarget::CreateMotionBlurTexture()
{
    if (motionBlurTexture)
        return true;
    GFXTexture *texture = GFXTexture::CreateTemporary();
    if (!texture)
        return false;
    if (!texture->CreateColor(GetWidth(), GetHeight(), GFXTexture::kUsageRenderTexture, 0, 0, nullptr, 0, 1))
    {
        texture->Release();
        return false;
    }
    motionBlurTexture = texture;
    return true;
}

// The failure path drops every blur texture and framebuffer, so blurTextures[0] alone can tell
// whether the set has been made.
bool GFXRenderTarget::CreateBlurTextures()
{
    if (blurTextures[0])
        return true;
    if (!device)
        return false;
    bool resources = true;
    // After the first failure `resources` stays false and no further texture is created. The
    // clean-up at the end copes with that, since Drop skips null entries.
    for (GFXTexture *&texture : blurTextures)
        resources = resources && (texture = GFXTexture::CreateTemporary()) != nullptr;
    for (GFXTexture *&texture : blurDepthTextures)
        resources = resources && (texture = GFXTexture::CreateTemporary()) != nullptr;

    // Half, quarter and sixteenth of the target: two colour textures and one depth texture a
    // level.
    const u16 w2 = u16(GetWidth() >> 1), h2 = u16(GetHeight() >> 1);
    // A 1280 x 720 target gives 640 x 360, 320 x 180 and 80 x 45. The last level shifts the half
    // size by 3, not the quarter size.
    const u16 widths[3] = {w2, u16(w2 >> 1), u16(w2 >> 3)};
    const u16 heights[3] = {h2, u16(h2 >> 1), u16(h2 >> 3)};
    bool framebuffer = false;
    if (resources)
    {
        // The division by 2 pairs the textures: 0 and 1 are half size, 2 and 3 quarter size, 4 and
        // 5 sixteenth size. With two to a level, a blur pass can read one while it draws into the
        // other.
        for (u32 i = 0; i < 6; ++i)
            blurTextures[i]->CreateColor(widths[i / 2], heights[i / 2], GFXTexture::kUsageRenderTexture, 0, 0,
                                         nullptr, 0, 1);
        for (u32 level = 0; level < 3; ++level)
            blurDepthTextures[level]->CreateDepth(widths[level], heights[level],
                                                  GFXTexture::kUsageRenderBuffer, 0, 0);
        // The call stands to the left of `||` so that all six framebuffers are tried, even after
        // one has succeeded. One success is enough for a true result; RunPass draws nothing for a
        // framebuffer that cannot be bound.
        for (u32 i = 0; i < 6; ++i)
            framebuffer =
                device->CreateFramebuffer(blurTextures[i], blurDepthTextures[i / 2], &blurFramebuffers[i]) ||
                framebuffer;
    }
    if (framebuffer)
    {
        Log::MessageF(kLogRendering, "Created blur textures : %dx%d, %dx%d, %dx%d", widths[0], heights[0],
                      widths[1], heights[1], widths[2], heights[2]);
        return true;
    }
    // Framebuffers go before the textures attached to them, as in ResetPostEffects.
    for (u32 &name : blurFramebuffers)
        device->DestroyFramebuffer(&name);
    for (GFXTexture *&texture : blurTextures)
        Drop(texture);
    for (GFXTexture *&texture : blurDepthTextures)
        Drop(texture);
    return false;
}

// Joins effect colour texture 0 or 1 with the depth copy, so that drawing into the framebuffer
// fills both without a copy. Both framebuffers share the one depth texture, so drawing into one
// replaces the depth seen by the other.
bool GFXRenderTarget::CreateEffectFramebuffer(u32 index)
{
    if (index >= 2)
        return false;
    if (effectFramebuffers[index])
        return true;
    if (!CreateEffectColorTexture(index) || !CreateDepthCopyTexture())
        return false;
    if (!device->CreateTargetFramebuffer(effectColorTextures[index], depthCopyTexture,
                                         &effectFramebuffers[index]) ||
        !effectFramebuffers[index])
        return false;
    // Fresh textures have undefined contents, so they are cleared once here. A failed bind skips
    // the clear but not the success.
    if (device->BindFramebuffer(effectFramebuffers[index]))
    {
        device->Clear(true, true, true, true, device->clearColour, true, true, true, true);
        device->UnbindFramebuffer();
    }
    return true;
}

// ---- Copies ----------------------------------------------------------------------------

GFXTexture *GFXRenderTarget::GetDepthCopy(bool force)
{
    if (!CreateDepthCopyTexture())
        return nullptr;
    // The bit is set only after a copy succeeded, while the texture is returned either way. A
    // non-null result therefore does not prove that the depth is fresh.
    if ((force || !(effectFlags & kEffectDepthCopyCurrent)) && CopyToTexture(depthCopyTexture))
        effectFlags |= kEffectDepthCopyCurrent;
    return depthCopyTexture;
}

// Draws effect colour texture 0 over the target. flipRendering is set for this pass and left at 0,
// so a runner that calls this in the middle of a chain has to set it again, as RunBloom does. The
// result is true even when the pass could not begin.
bool GFXRenderTarget::DrawColorCopy()
{
    if (!device || !device->HasPostEffects())
        return false;
    device->flipRendering = device->flipEffectPasses;
    if (device->BeginEffectPass())
    {
        device->DrawCopyPass(effectColorTextures[0], false);
        device->EndEffectPass();
    }
    device->flipRendering = 0;
    return true;
}

// Returns the half-size depth, drawn by sampling the full-size depth copy. The result is null if
// the texture could not be made. The matrices are saved first and put back whether or not anything
// was drawn.
GFXTexture *GFXRenderTarget::GetHalfDepth(bool force)
{
    if (!device)
        return nullptr;
    const SavedMatrices saved(*device);
    // The tests run from left to right, and binding comes last, so a failure in an earlier one
    // leaves no framebuffer bound.
    if (CreateHalfDepthTexture() && (force || !(effectFlags & kEffectHalfDepthDone)) && GetDepthCopy(force) &&
        device->BindFramebuffer(halfDepthFramebuffer))
    {
        if (device->BeginEffectPass())
        {
            device->DrawDepthFromTexturePass(depthCopyTexture);
            device->EndEffectPass();
        }
        // Later calls reuse the texture until a chain or a reset clears this bit, or until `force`
        // is passed.
        effectFlags |= kEffectHalfDepthDone;
        device->UnbindFramebuffer();
    }
    saved.Restore(*device);
    return halfDepthTexture;
}

// Draws the depth copy back into the target. It needs the copy to exist but does not check whether
// it is current; that is up to the caller.
bool GFXRenderTarget::RestoreDepth()
{
    if (!device || !device->HasPostEffects() || !depthCopyTexture)
        return false;
    device->flipRendering = device->flipEffectPasses;
    if (device->BeginEffectPass())
    {
        device->DrawDepthFromTexturePass(depthCopyTexture);
        device->EndEffectPass();
    }
    device->flipRendering = 0;
    return true;
}

// Works like RestoreDepth, but one pass writes both the colour copy and the depth copy.
bool GFXRenderTarget::RestoreColorAndDepth()
{
    if (!device || !device->HasPostEffects() || !depthCopyTexture)
        return false;
    device->flipRendering = device->flipEffectPasses;
    if (device->BeginEffectPass())
    {
        device->DrawColorAndDepthPass(effectColorTextures[0], depthCopyTexture);
        device->EndEffectPass();
    }
    device->flipRendering = 0;
    return true;
}

// ---- Scene capture and the chains --------------------------------------------------------

bool GFXRenderTarget::PrepareSceneCapture()
{
    // ApplyPostEffects ends a framebuffer when it finds this bit, so a value left from an earlier
    // view has to go before any of the early returns.
    effectFlags &= ~u32(kEffectSceneCaptured);
    // Every path returns true. Whether a capture has begun is told by kEffectSceneCaptured alone.
    if (!device || !FileContext::Get().clientFlag || device->depthEffectsDisabled ||
        !device->HasPostEffects() || !device->sceneCaptureSupported)
        return true;
    static const u32 kCopyReaders[] = {
        kPostEffectBloom,         kPostEffectMonochrome,       kPostEffectDistortion,    kPostEffectContrast,
        kPostEffectDistortionMap, kPostEffectDistortionBuffer, kPostEffectDistortionMesh};
    // A capture puts the scene straight into effectColorTextures[0] and saves a copy, but it suits
    // a single reader only. EnsureColorCopy accepts the captured scene for each reader, so a
    // second one would start from the plain scene and lose the first one's result. Bloom alone
    // counts 1 and may be captured; bloom with contrast counts 2 and is not.
    u32 count = 0;
    for (u32 effect : kCopyReaders)
        count += effectEnabled[effect] ? 1 : 0;
    if (effectEnabled[kPostEffectMotionBlur] || effectEnabled[kPostEffectDepthBlur] ||
        effectEnabled[kPostEffectDepthOutline] || effectEnabled[kPostEffectVelocityBlur] || count != 1)
        return true;
    // If either step fails, the bit stays clear, the scene is drawn into the target as usual and
    // the reader copies it from there.
    if (!CreateEffectFramebuffer(0) || !device->BeginTargetFramebuffer(effectFramebuffers[0]))
        return true;
    device->Clear(true, true, true, true, device->clearColour, true, true, true, true);
    effectFlags |= kEffectSceneCaptured;
    return true;
}

// Runs the chain at the end of a view in a fixed order. Each runner works on what the ones before
// it left on the target, so moving a call changes the picture: contrast, for example, is applied
// to a frame that already has its bloom.
bool GFXRenderTarget::ApplyPostEffects()
{
    // The capture has to end first, so that the passes below draw onto the target and not into the
    // texture they read.
    if ((effectFlags & kEffectSceneCaptured) && device)
        device->EndTargetFramebuffer();
    if (!device)
        return true;
    const SavedMatrices saved(*device);
    // Copies from earlier in the view may no longer match the target. The captured bit is not
    // among those cleared, so a captured scene can still stand in for the first copy.
    effectFlags &= ~kFrameCopyBits;
    device->flipRendering = device->flipEffectPasses;

    // A runner that fails ends only itself.
    if (effectEnabled[kPostEffectDepthBlur])
        RunDepthBlur();
    if (effectEnabled[kPostEffectVelocityBlur])
        RunVelocityBlur();
    if (effectEnabled[kPostEffectDistortion])
        RunDistortion();
    if (effectEnabled[kPostEffectDistortionMap])
        RunDistortionMap();
    // A view without bloom breaks the accumulation, so it is marked invalid and the next bloom
    // does not mix in light from an old picture.
    if (effectEnabled[kPostEffectBloom])
        RunBloom();
    else
        effectFlags |= kEffectBloomHistoryInvalid;
    if (effectEnabled[kPostEffectColorLevels])
        RunColorLevels();
    if (effectEnabled[kPostEffectColorSaturation])
        RunColorSaturation();
    if (effectEnabled[kPostEffectContrast])
        RunContrast();
    if (effectEnabled[kPostEffectMonochrome])
        RunMonochrome();
    // The same holds for motion blur: once it has been off, its texture shows an outdated frame
    // and must not be blended in.
    if (effectEnabled[kPostEffectMotionBlur])
        RunMotionBlur();
    else
        effectFlags |= kEffectMotionBlurHistoryInvalid;
    if (effectEnabled[kPostEffectDistortionBuffer])
        RunDistortionBuffer();
    if (effectEnabled[kPostEffectDistortionMesh])
        RunDistortionMesh();

    device->flipRendering = 0;
    // The copies end with the chain, since whatever is drawn next changes the target.
    effectFlags &= ~kFrameCopyBits;
    saved.Restore(*device);
    return true;
}

// Runs ambient occlusion and then the outline. Only the depth bits are cleared at the start,
// because the objects drawn since may have changed the depth. The matrices and flipRendering are
// put back so that drawing can go on afterwards.
bool GFXRenderTarget::ApplyDepthEffects()
{
    if (!device)
        return true;
    const SavedMatrices saved(*device);
    effectFlags &= ~u32(kEffectDepthCopyCurrent | kEffectHalfDepthDone);
    device->flipRendering = device->flipEffectPasses;
    if (effectEnabled[kPostEffectAmbientOcclusion])
        RunAmbientOcclusion();
    if (effectEnabled[kPostEffectDepthOutline])
        RunDepthOutline();
    device->flipRendering = 0;
    saved.Restore(*device);
    return true;
}

// ---- The runners -------------------------------------------------------------------------

namespace
{
// The colour copy a runner reads: made unless it is current or the scene was captured into
// it (bit 5 is not consulted when colourOnly).
bool EnsureColorCopy(GFXRenderTarget &target, bool colourOnly)
{
    // Depth blur and velocity blur pass `colourOnly` and so insist on a real copy. The other
    // callers also accept the captured scene, which already lies in effectColorTextures[0].
    const u32 current =
        colourOnly ? u32(kEffectColorCopyCurrent) : u32(kEffectColorCopyCurrent | kEffectSceneCaptured);
    if (target.effectFlags & current)
        return true;
    if (!target.CopyToTexture(target.effectColorTextures[0]))
        return false;
    target.effectFlags |= kEffectColorCopyCurrent;
    return true;
}

// A colour copy cannot take depth, so this fails unless the depth is already current.
bool EnsureDepthCopy(GFXRenderTarget &target)
{
    if (target.effectFlags & kEffectDepthCopyCurrent)
        return true;
    if (!target.CopyToTexture(target.depthCopyTexture))
        return false;
    target.effectFlags |= kEffectDepthCopyCurrent;
    return true;
}

// Colour levels, colour saturation, the distortion buffer and the distortion mesh use this
// directly, so they do not depend on HasPostEffects. The other runners go through EffectDevice.
GFXDevice *DeviceOf(const GFXRenderTarget &target)
{
    return target.device;
}

// The device with post effects, or null.
GFXDevice *EffectDevice(const GFXRenderTarget &target)
{
    GFXDevice *device = DeviceOf(target);
    return device && device->HasPostEffects() ? device : nullptr;
}

// Runs `pass` between a begin and an end, into the framebuffer when one is named (nothing
// is drawn when it cannot be bound).
template <typename Pass> void RunPass(GFXDevice &device, u32 framebuffer, bool bind, Pass pass)
{
    if (bind && !device.BindFramebuffer(framebuffer))
        return;
    if (device.BeginEffectPass())
    {
        pass();
        device.EndEffectPass();
    }
    // This stands outside the inner test, so the framebuffer is unbound even when the pass could
    // not begin.
    if (bind)
        device.UnbindFramebuffer();
}

// The 0 is never bound, because `bind` is false; the pass draws into whatever is bound already.
template <typename Pass> void OnTarget(GFXDevice &device, Pass pass)
{
    RunPass(device, 0, false, pass);
}

template <typename Pass> void IntoFramebuffer(GFXDevice &device, u32 framebuffer, Pass pass)
{
    RunPass(device, framebuffer, true, pass);
}

// The viewport is given in fractions of the target, so the whole of it is 0, 0, 1, 1, with 1e-6
// allowed for rounding. A viewport of half the width has |0.5 - 1| = 0.5 and gives false.
bool IsWholeTarget(const GFXViewport &viewport)
{
    return std::fabs(viewport.x) <= 1e-6f && std::fabs(viewport.y) <= 1e-6f &&
           std::fabs(viewport.width - 1.0f) <= 1e-6f && std::fabs(viewport.height - 1.0f) <= 1e-6f;
}
} // namespace

// Draws the bright parts of the colour copy into the half-size texture, blurs them at quarter and
// sixteenth size, gathers both blurs in the half-size texture again and adds that to the scene.
// blurTextures[0] keeps its contents until the next view, which is how the light accumulates over
// time.
bool GFXRenderTarget::RunBloom()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !CreateBlurTextures() || !EnsureColorCopy(*this, false))
        return false;
    const f32 intensity = effectParams[0], threshold = effectParams[1], coloring = effectParams[3];
    // The pass count clamps before it converts: NaN and huge values never reach the loop.
    const f32 passes = effectParams[2];
    // 2.7 gives 2 passes and 5 gives 3. NaN fails the `>` test, so the negation sends it to 0.
    const s32 passCount = !(passes > 0.0f) ? 0 : (passes >= 3.0f ? 3 : s32(passes));
    // An invalid history gives the bright pass a weight of 1. Otherwise an effectParams[4] of 0.75
    // leaves 0.25 for the new picture.
    const f32 history = (effectFlags & kEffectBloomHistoryInvalid) ? 1.0f : 1.0f - effectParams[4];
    effectFlags &= ~u32(kEffectBloomHistoryInvalid);

    // Effects that must cover the whole target start the accumulation afresh in a smaller
    // viewport (never on GLES2).
    const bool wholeTarget = device->fullTargetEffects && !IsWholeTarget(viewport);
    // The viewport is widened for the clear alone, so that the whole blur texture is emptied and
    // not just the part under the smaller viewport. The invalid bit is set again to make the next
    // view start afresh too.
    if (wholeTarget)
    {
        const GFXViewport kept = viewport;
        viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        if (device->BindFramebuffer(blurFramebuffers[0]))
        {
            device->Clear(true, false, false, true, 0, true, true, true, true);
            device->UnbindFramebuffer();
        }
        viewport = kept;
        effectFlags |= kEffectBloomHistoryInvalid;
        device->flipRendering = device->flipEffectPasses;
    }

    GFXTexture *const *blur = blurTextures;
    // Framebuffer i draws into blurTextures[i], so each index pair below names the texture written
    // and the texture read. Here the colour copy goes into texture 0.
    IntoFramebuffer(*device, blurFramebuffers[0],
                    [&] { device->DrawBrightPass(effectColorTextures[0], 1, history, threshold, coloring); });
    // Texture 0 goes to quarter size in texture 2, and that goes on to sixteenth size in texture
    // 4.
    IntoFramebuffer(*device, blurFramebuffers[2], [&] { device->DrawHorizontalBlurPass(blur[0], 0, 1.0f); });
    IntoFramebuffer(*device, blurFramebuffers[4], [&] { device->DrawVerticalBlurPass(blur[2], 0, 1.0f); });
    u32 a = 0;
    // `a` says which texture of each pair holds the latest blur: 0 means 2 and 4, 1 means 3 and 5.
    // A round reads those, writes the others and flips `a`. With two passes, 2 goes to 3 and back
    // to 2, while 4 goes to 5 and back to 4. The blur direction changes with every step, and no
    // pass reads the texture it draws into.
    for (s32 i = 0; i < passCount; ++i)
    {
        IntoFramebuffer(*device, blurFramebuffers[3 - a],
                        [&]
                        {
                            if (a == 0)
                                device->DrawVerticalBlurPass(blur[2], 0, 1.0f);
                            else
                                device->DrawHorizontalBlurPass(blur[3], 0, 1.0f);
                        });
        IntoFramebuffer(*device, blurFramebuffers[5 - a],
                        [&]
                        {
                            if (a == 0)
                                device->DrawHorizontalBlurPass(blur[4], 0, 1.0f);
                            else
                                device->DrawVerticalBlurPass(blur[5], 0, 1.0f);
                        });
        a = 1 - a;
    }
    // The accumulation: quarter-size blur x I/3 plus sixteenth-size blur x I/2.
    IntoFramebuffer(*device, blurFramebuffers[0],
                    [&]
                    {
                        // An odd pass count ends with `a` = 1 and the results in 3 and 5, an even
                        // one with 2 and 4. The last blur again runs across the direction of the
                        // one before. An intensity of 1.5 gives weights of 0.5 and 0.75.
                        if (a == 1)
                        {
                            device->DrawHorizontalBlurPass(blur[3], 0, intensity / 3.0f);
                            device->DrawVerticalBlurPass(blur[5], 4, intensity * 0.5f);
                        }
                        else
                        {
                            device->DrawVerticalBlurPass(blur[2], 0, intensity / 3.0f);
                            device->DrawHorizontalBlurPass(blur[4], 4, intensity * 0.5f);
                        }
                    });
    // The scene is drawn back over the whole target before the bloom is added. DrawColorCopy
    // leaves flipRendering at 0, so it has to be set again for the composite pass.
    if (wholeTarget)
    {
        const GFXViewport kept = viewport;
        viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        DrawColorCopy();
        viewport = kept;
        effectFlags |= kEffectBloomHistoryInvalid;
        device->flipRendering = device->flipEffectPasses;
    }
    OnTarget(*device,
             [&] { device->DrawBloomCompositePass(effectColorTextures[0], 0, 1.0f, blur[0], 1.0f); });
    // The target has changed, so the next runner must take a new copy. The other runners that read
    // the copy end in the same way.
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

// Tints the target with one blended colour and reads no copy, so it works on whatever the target
// holds.
bool GFXRenderTarget::RunColorLevels()
{
    GFXDevice *device = DeviceOf(*this);
    if (!device || !device->BeginEffectPass())
        return false;
    // Half the level per channel, which the 2x multiply doubles: lerp(1, level, f).
    const f32 f = effectParams[5];
    // With f = 0.5 and a level of 1.5 this gives (0.5 + 0.75) * 0.5 * 255 = 159.375. A level of 1
    // gives 127.5 for any f, which doubles back to no change. Levels above 2 at f = 1 are cut at
    // 255 by ColorWord.
    auto channel = [f](f32 level) { return ((1.0f - f) + f * level) * 0.5f * 255.0f; };
    device->DrawColorPass(
        ColorWord(channel(effectParams[6]), channel(effectParams[7]), channel(effectParams[8])), 3, 1.0f);
    device->EndEffectPass();
    return true;
}

bool GFXRenderTarget::RunColorSaturation()
{
    GFXDevice *device = DeviceOf(*this);
    if (!device || !device->BeginEffectPass())
        return false;
    // The strength scales each channel before it becomes a byte: 0.5 with a channel of 0.8 gives
    // 0.4 * 255 = 102.
    const f32 f = effectParams[9];
    device->DrawColorPass(ColorWord(f * effectParams[10] * 255.0f, f * effectParams[11] * 255.0f,
                                    f * effectParams[12] * 255.0f),
                          4, 1.0f);
    device->EndEffectPass();
    return true;
}

// Blends the kept picture over the target and then copies the result back into motionBlurTexture.
// Because the blended picture is kept, not the plain frame, traces of earlier frames carry on
// through later ones.
bool GFXRenderTarget::RunMotionBlur()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !CreateMotionBlurTexture())
        return false;
    // An invalid history is drawn with alpha 0, as the texture may hold nothing useful yet.
    const f32 alpha = (effectFlags & kEffectMotionBlurHistoryInvalid) ? 0.0f : effectParams[13];
    OnTarget(*device, [&] { device->DrawTexturePass(motionBlurTexture, 1, alpha); });
    // The history becomes valid only if the copy worked; otherwise the next view starts with alpha
    // 0 again.
    if (CopyToTexture(motionBlurTexture))
        effectFlags &= ~u32(kEffectMotionBlurHistoryInvalid);
    return true;
}

// Draws the colour copy back over the target through the monochrome pass, with effectParams[14] to
// [17] handed on unchanged.
bool GFXRenderTarget::RunMonochrome()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !EnsureColorCopy(*this, false))
        return false;
    OnTarget(*device,
             [&]
             {
                 device->DrawMonochromePass(effectColorTextures[0], 1, effectParams[14], effectParams[15],
                                            effectParams[16], effectParams[17]);
             });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

// Blurs the colour copy at quarter size and lays the result over the target by depth. The copies
// are checked before the first pass, so a missing one leaves the target untouched.
bool GFXRenderTarget::RunDepthBlur()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !CreateDepthCopyTexture() || !CreateBlurTextures() ||
        !EnsureColorCopy(*this, true) || !EnsureDepthCopy(*this))
        return false;
    GFXTexture *const *blur = blurTextures;
    IntoFramebuffer(*device, blurFramebuffers[0],
                    [&] { device->DrawHorizontalBlurPass(effectColorTextures[0], 0, 1.0f); });
    IntoFramebuffer(*device, blurFramebuffers[2], [&] { device->DrawVerticalBlurPass(blur[0], 0, 1.0f); });
    // The rounds go back and forth between textures 2 and 3, as a pass cannot read what it draws
    // into. The last step of a round writes texture 3, which is why the final pass reads that one.
    for (u32 round = 0; round < 3; ++round)
    {
        IntoFramebuffer(*device, blurFramebuffers[3],
                        [&] { device->DrawHorizontalBlurPass(blur[2], 0, 1.0f); });
        IntoFramebuffer(*device, blurFramebuffers[2],
                        [&] { device->DrawVerticalBlurPass(blur[3], 0, 1.0f); });
        IntoFramebuffer(*device, blurFramebuffers[3],
                        [&] { device->DrawHorizontalBlurPass(blur[2], 0, 1.0f); });
    }
    OnTarget(*device,
             [&]
             {
                 // The factor keeps the strength just below full: 1 becomes 0.999.
                 device->DrawDepthBlurPass(blur[3], 1, effectParams[18] * 0.999f, depthCopyTexture,
                                           effectParams[21], effectParams[22], effectParams[19],
                                           effectParams[20]);
             });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

// Works out the occlusion at half size from the depth copy alone, blurs it across into texture 1
// and blurs it downwards while drawing it onto the target. No colour copy is read, but the copy's
// bit is cleared because the target changes.
bool GFXRenderTarget::RunAmbientOcclusion()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateDepthCopyTexture() || !CreateBlurTextures() || !EnsureDepthCopy(*this))
        return false;
    const u32 settings =
        ColorWord(effectParams[25] * 255.0f, effectParams[26] * 255.0f, effectParams[27] * 255.0f);
    // Values of 0.999 and above are held at 0.999. NaN ends there too, since the comparison is
    // false for it.
    const f32 strength = effectParams[23] < 0.999f ? effectParams[23] : 0.999f;
    IntoFramebuffer(*device, blurFramebuffers[0],
                    [&]
                    {
                        device->DrawAmbientOcclusionPass(settings, 0, strength, effectParams[24],
                                                         depthCopyTexture, effectParams[28],
                                                         effectParams[29]);
                    });
    IntoFramebuffer(*device, blurFramebuffers[1],
                    [&] { device->DrawHorizontalBlurPass(blurTextures[0], 0, 1.0f); });
    OnTarget(*device, [&] { device->DrawVerticalBlurPass(blurTextures[1], 2, 1.0f); });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

// Redraws the colour copy over the target with its lookups displaced; the amount is the product of
// effectParams[30] and [31], so a zero in either gives 0.
bool GFXRenderTarget::RunDistortion()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !EnsureColorCopy(*this, false))
        return false;
    OnTarget(*device,
             [&]
             {
                 device->DrawDistortionPass(effectColorTextures[0], 0, 1.0f,
                                            effectParams[30] * effectParams[31], effectParams[32],
                                            effectParams[33]);
             });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

// Draws the outline straight over the target from the depth copy, without reading the colour. Its
// opacity is capped at 0.999 in the same way as the ambient occlusion strength.
bool GFXRenderTarget::RunDepthOutline()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateDepthCopyTexture() || !EnsureDepthCopy(*this))
        return false;
    const f32 opacity = effectParams[34] < 0.999f ? effectParams[34] : 0.999f;
    OnTarget(*device,
             [&]
             {
                 device->DrawDepthOutlinePass(ColorWord(effectParams[39] * 255.0f, effectParams[40] * 255.0f,
                                                        effectParams[41] * 255.0f),
                                              1, opacity, effectParams[35], effectParams[36],
                                              effectParams[37], effectParams[38], depthCopyTexture,
                                              effectParams[42], effectParams[43]);
             });
    return true;
}

// Redraws the colour copy over the target with the contrast from effectParams[44].
bool GFXRenderTarget::RunContrast()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !EnsureColorCopy(*this, false))
        return false;
    OnTarget(*device, [&] { device->DrawContrastPass(effectColorTextures[0], 0, effectParams[44]); });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

// Blurs along the movement between two views: the inverse of the current view-projection leads
// from the screen back to the scene, and the previous one gives the place where that point was
// before.
bool GFXRenderTarget::RunVelocityBlur()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !CreateDepthCopyTexture() ||
        !EnsureColorCopy(*this, true) || !EnsureDepthCopy(*this))
        return false;
    // A view-projection without an inverse skips the pass rather than reprojecting with an
    // undefined matrix.
    Matrix44 inverse = currentViewProjection;
    if (inverse.Invert())
        OnTarget(*device,
                 [&]
                 {
                     device->DrawVelocityBlurPass(effectColorTextures[0], 0, effectParams[47],
                                                  depthCopyTexture, previousViewProjection, inverse);
                 });
    // This view's matrix becomes the previous one for the next call, even when the pass was
    // skipped. An early return above leaves the old one in place.
    previousViewProjection = currentViewProjection;
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

bool GFXRenderTarget::RunDistortionMap()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !EnsureColorCopy(*this, false))
        return false;
    // The addressing modes arrive as floats: clamped to a byte before they convert.
    const u8 addressU = u8(ToByte(effectParams[56])), addressV = u8(ToByte(effectParams[57]));
    OnTarget(*device,
             [&]
             {
                 device->DrawDistortionMapPass(effectColorTextures[0], 0, 1.0f,
                                               effectParams[50] * effectParams[51], distortionMapTexture,
                                               effectParams[52], effectParams[53], effectParams[54],
                                               effectParams[55], addressU, addressV);
             });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

// Draws the colour copy through distortionBuffer instead of a plain full-screen quad, so the
// buffer's vertices decide where each part of the picture lands.
bool GFXRenderTarget::RunDistortionBuffer()
{
    GFXDevice *device = DeviceOf(*this);
    if (!device || !CreateEffectColorTexture(0) || !EnsureColorCopy(*this, false))
        return false;
    OnTarget(*device, [&] { device->DrawScreenBufferPass(effectColorTextures[0], distortionBuffer); });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

bool GFXRenderTarget::RunDistortionMesh()
{
    GFXDevice *device = DeviceOf(*this);
    if (!device || !distortionMesh || !CreateEffectColorTexture(0))
        return false;
    // The copy is taken without marking it current: the mesh pass replaces the target.
    if (!(effectFlags & (kEffectColorCopyCurrent | kEffectSceneCaptured)) &&
        !CopyToTexture(effectColorTextures[0]))
        return false;
    // The clear has to come after the copy, or the copy would hold the clear colour instead of the
    // scene. It gives a known background wherever the mesh does not cover the target, and it is
    // skipped unless effectParams[58] is above 0.
    if (effectParams[58] > 0.0f)
        device->Clear(
            true, false, false, false,
            ColorWord(effectParams[59] * 255.0f, effectParams[60] * 255.0f, effectParams[61] * 255.0f), true,
            true, true, true);
    OnTarget(*device, [&] { device->DrawScreenMeshPass(effectColorTextures[0], distortionMesh); });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}

// Follows the same steps as RunContrast: take the copy, redraw it over the target through the pass
// and mark the copy as outdated.
bool GFXRenderTarget::RunSquareRoot()
{
    GFXDevice *device = EffectDevice(*this);
    if (!device || !CreateEffectColorTexture(0) || !EnsureColorCopy(*this, false))
        return false;
    OnTarget(*device, [&] { device->DrawSquareRootPass(effectColorTextures[0]); });
    effectFlags &= ~u32(kEffectColorCopyCurrent);
    return true;
}
