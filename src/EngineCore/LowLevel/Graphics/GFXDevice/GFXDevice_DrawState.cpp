// GFXDevice: the per-draw render state the draw paths put into the current cache: viewport
// and scissor, matrices, depth bias, culling, blending and alpha test from the material and
// its overrides, fog, material colours and the per-vertex light arrays.
#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_LitGeometry.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXLitGeometry;

namespace
{
// Pixels from a float product; outside 0..65535 (or NaN) it saturates.
u16 ToPixels(f32 value)
{
    // The clamp is needed before narrowing: 70000 would wrap to 4464 in 16 bits, but becomes 65535
    // here.
    const u32 pixels = Math::SaturateToUInt(value);
    return static_cast<u16>(pixels > 0xFFFF ? 0xFFFF : pixels);
}

// Gives 0 for an empty viewport instead of dividing by zero; negative values also give 0.
f32 Reciprocal(f32 value)
{
    return value < 1e-6f ? 0.0f : 1.0f / value;
}
} // namespace

// Turns the fractional viewport into pixels of the current target, stores it in the device, copies
// it to the cache and derives the aspect ratio. It must run again when the target, its size or the
// screen rotation changes.
void GFXDevice::UpdateViewport(f32 aspectFactor)
{
    // The target is the first attachment bound in a framebuffer table, else the main window.
    u32 targetWidth = 0, targetHeight = 0;
    u16 boundWidth = 0, boundHeight = 0;
    if (GetBoundTargetSize(boundWidth, boundHeight))
    {
        targetWidth = boundWidth;
        targetHeight = boundHeight;
    }
    else if (mainRenderTarget)
    {
        targetWidth = mainRenderTarget->GetWidth();
        targetHeight = mainRenderTarget->GetHeight();
    }
    // The fractions come from the main target even when another framebuffer is bound; only the
    // pixel size is taken from the bound one. Without a main target the viewport covers
    // everything.
    const GFXViewport view =
        mainRenderTarget ? mainRenderTarget->viewport : GFXViewport{0.0f, 0.0f, 1.0f, 1.0f};
    const f32 w = f32(targetWidth), h = f32(targetHeight);
    // A target 1280 wide with a fraction of 0.5 gives 640. Position and size are truncated
    // separately.
    viewportX = ToPixels(w * view.x);
    viewportY = ToPixels(h * view.y);
    viewportWidth = ToPixels(w * view.width);
    viewportHeight = ToPixels(h * view.height);
    viewportWidthF = f32(viewportWidth);
    viewportHeightF = f32(viewportHeight);
    inverseViewportWidth = Reciprocal(viewportWidthF);
    inverseViewportHeight = Reciprocal(viewportHeightF);

    // Only the value sent to the cache is flipped; viewportY keeps the unflipped one. On a target
    // 720 high, a viewport 360 high at y 0 is sent as 720 - 360 - 0 = 360. Signed arithmetic lets
    // a viewport reaching past the target give a negative y.
    s32 y = viewportY;
    if (caps.flipViewportY)
        y = s32(targetHeight) - s32(viewportHeight) - y;
    if (GFXDeviceState *cache = GFXDeviceState::GetCurrent())
    {
        cache->Set(&GFXRenderStates::viewportX, viewportX);
        cache->Set(&GFXRenderStates::viewportY, y);
        cache->Set(&GFXRenderStates::viewportWidth, viewportWidth);
        cache->Set(&GFXRenderStates::viewportHeight, viewportHeight);
        // The scissor follows the viewport because in GL a clear ignores the viewport but respects
        // the scissor when it is enabled.
        cache->Set(&GFXRenderStates::scissorX, viewportX);
        cache->Set(&GFXRenderStates::scissorY, y);
        cache->Set(&GFXRenderStates::scissorWidth, viewportWidth);
        cache->Set(&GFXRenderStates::scissorHeight, viewportHeight);
    }

    // Despite its name this is a width in pixels. The ratio is height over width: a full 1280 by
    // 720 view with a factor of 1 gives 0.5625.
    const f32 area = w * view.width;
    f32 aspect = area < 1e-6f ? 0.0f : aspectFactor * h * view.height / area;
    // Written as a negated comparison so that NaN also falls back to 1. It also keeps the
    // reciprocal below from dividing by zero.
    if (!(aspect >= 0.01f))
        aspect = 1.0f;
    // On a screen turned by a quarter, width and height change places: 0.5625 becomes about 1.78.
    if (screenRotation == 90 || screenRotation == -90)
        aspect = 1.0f / aspect;
    aspectRatio = aspect;
}

// Runs every set-up step for one draw. The steps return true even without a current cache, so
// their results are not checked. Besides the cache they fill device members, such as the opacity
// the combiners read.
bool GFXDevice::SetupDrawState()
{
    SetupTransforms();
    SetupDepthBias();
    SetupCulling();
    SetupBlending();
    SetupFog();
    SetupMaterialColors();
    SetupLights();
    // Equality must pass so that a later pass over the same geometry, at the same depth, is not
    // rejected.
    if (GFXDeviceState *state = GFXDeviceState::GetCurrent())
        state->Set(&GFXRenderStates::depthFunc, u32(kGFXCompareLessEqual));
    return true;
}

bool GFXDevice::SetupTransforms()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    // The flip is applied to the cache's copy. Changing the device's own matrix would undo the
    // flip on every second call.
    state->projectionMatrix = projectionMatrix;
    if (flipRendering)
    {
        // Elements (0,1), (1,1) and (2,1): the image comes out upside down.
        state->projectionMatrix.m[4] = -state->projectionMatrix.m[4];
        state->projectionMatrix.m[5] = -state->projectionMatrix.m[5];
        state->projectionMatrix.m[6] = -state->projectionMatrix.m[6];
    }
    state->viewMatrix = viewMatrix;
    state->modelMatrix = modelMatrix;
    return true;
}

// Wireframe always enables the offset, even with a zero bias; solid drawing enables it only for a
// bias that matters.
bool GFXDevice::SetupDepthBias()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    state->Set(&GFXRenderStates::lineWidth, lineWidth);
    if (wireframe)
    {
        state->Set(&GFXRenderStates::fillMode, u32(kGFXFillWireframe));
        state->Set(&GFXRenderStates::polygonOffsetEnable, 1u);
        state->Set(&GFXRenderStates::polygonOffset, passDepthBias);
        state->Set(&GFXRenderStates::slopeScaleDepthBiasEnable, u32(slopeScaleDepthBias));
        return true;
    }
    state->Set(&GFXRenderStates::fillMode, u32(kGFXFillSolid));
    if (std::fabs(passDepthBias) < 1e-6f)
    {
        // The offset value is reset along with the switch, so no old bias remains in the cache.
        state->Set(&GFXRenderStates::polygonOffsetEnable, 0u);
        state->Set(&GFXRenderStates::polygonOffset, 0.0f);
        return true;
    }
    state->Set(&GFXRenderStates::polygonOffsetEnable, 1u);
    state->Set(&GFXRenderStates::polygonOffset, passDepthBias);
    state->Set(&GFXRenderStates::slopeScaleDepthBiasEnable, u32(slopeScaleDepthBias));
    return true;
}

bool GFXDevice::SetupCulling()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    const bool twoSided = material && (material->GetFlags1() & kTwoSided);
    const f32 *m = modelMatrix.m;
    // Determinant of the upper 3x3 part of the model matrix. It is negative when the model is
    // mirrored, which reverses the winding of its triangles: a scale of (-1, 1, 1) gives -1 and
    // front faces are culled instead of back faces.
    f32 d = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
            m[8] * (m[1] * m[6] - m[5] * m[2]);
    // Turning the image upside down reverses the winding once more, so a mirrored model in a
    // flipped image culls back faces again.
    if (flipRendering)
        d = -d;
    bool back = d >= 0.0f;
    if (invertCulling)
        back = !back;
    nonUnitScale = std::fabs(d - 1.0f) >= 1e-6f;
    if (state)
    {
        // Inverted culling overrides a two-sided material: the caller wants one particular side,
        // so culling stays on.
        state->Set(&GFXRenderStates::cullEnable, twoSided && !invertCulling ? 0u : 1u);
        state->Set(&GFXRenderStates::cullFace, u32(back ? kGFXCullBack : kGFXCullFront));
        // The programs normalise their normals themselves.
        state->Set(&GFXRenderStates::normalizeNormals, 0u);
    }
    return true;
}

// Decides translucency, final opacity and texture alpha, then derives blending, alpha test and
// depth writes from them. With a material, the members are computed before the cache is checked,
// so they are current even when there is no cache.
bool GFXDevice::SetupBlending()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!material)
    {
        translucent = 0;
        finalOpacity = 1.0f;
        if (state)
        {
            state->Set(&GFXRenderStates::blendEnable, 0u);
            state->Set(&GFXRenderStates::alphaTestEnable, 0u);
        }
        return true;
    }
    const u32 flags = material->GetFlags1(), flags2 = material->GetFlags2();
    // The device, the material and the pass must all agree. Later passes add to pixels whose depth
    // the first pass has already settled.
    const bool writesDepth = depthWrite && (flags & kDepthWrite) && !subsequentPass;

    // Texture alpha of effect map 0: its override, else the material's own map.
    bool hasTextureAlpha = false, alphaBlended = false;
    const u32 alphaMode = (flags >> kAlphaModeShift) & 3;
    // An override replaces the material's map entirely, so its alpha is the one that counts; the
    // material is asked only when there is none.
    GFXTexture *texture = ResolveMapObject(effectMaps[0].object, effectMaps[0].kind, 0.0f, true, nullptr);
    const bool fromOverride = texture != nullptr;
    if (!texture)
        texture = material->GetEffectMap0(elapsedTime);
    if (GFXTexture::HasAlpha(texture))
    {
        hasTextureAlpha = true;
        alphaBlended = alphaMode == kAlphaModeBlend;
    }
    // A screen copy's alpha is ignored, but only when it really is the source: an override or one
    // of these other map kinds takes precedence over it.
    const u32 otherKinds = kEffectMap0RenderMap | kEffectMap0Clip | kEffectMap0Movie;
    if (!fromOverride && !(flags & otherKinds) && !(flags2 & kEffectMap0PixelMap) &&
        (flags2 & kEffectMap0ScreenCopy))
        hasTextureAlpha = alphaBlended = false;
    // True only for the blend mode. A map whose alpha is merely tested does not count here, and
    // SetupTextureCombiners chooses its alpha arguments accordingly.
    textureAlpha = alphaBlended;

    // The device's own opacity multiplies whatever the material and its override give: 0.5 from
    // them with a device opacity of 0.5 ends as 0.25.
    finalOpacity =
        Blend(overrides.opacityFactor, overrides.opacity, f32(material->opacity) / 255.0f) * opacity;
    // Fresnel and vertex alpha count even at full opacity, because they can vary the alpha across
    // the surface.
    translucent =
        alphaBlended || finalOpacity < 1.0f || (flags & kFresnel0) || (flags2 & kAlphaFromVertexColor);
    if (!state)
        return true;
    state->Set(&GFXRenderStates::depthWriteEnable, writesDepth ? 1u : 0u);
    // The threshold byte becomes 0..1, so 128 gives about 0.502. The override takes part only with
    // a positive factor.
    f32 reference = f32(material->opacityThreshold) / 255.0f;
    if (overrides.alphaRefFactor > 0.0f)
        reference = Blend(overrides.alphaRefFactor, overrides.alphaRef, reference);
    auto alphaTest = [state, reference]()
    {
        state->Set(&GFXRenderStates::alphaTestEnable, 1u);
        state->Set(&GFXRenderStates::alphaFunc, u32(kGFXCompareGreater));
        state->Set(&GFXRenderStates::alphaRef, reference);
    };
    // The order of these branches sets the priority: translucency or a later pass first, then
    // plain additive, then the alpha test, then opaque.
    if (translucent || subsequentPass)
    {
        state->Set(&GFXRenderStates::blendEnable, 1u);
        state->Set(&GFXRenderStates::blendSrc, u32(kGFXBlendSrcAlpha));
        // A later pass adds its light to what is already drawn; the usual inverse-alpha factor
        // would darken the earlier result.
        const bool additive = (flags & kAdditive) || subsequentPass;
        state->Set(&GFXRenderStates::blendDst, u32(additive ? kGFXBlendOne : kGFXBlendInvSrcAlpha));
        // With a reference of 0 the test discards just fully transparent pixels. Blending hides
        // those anyway, so the test can be skipped, unless depth is written: they would then leave
        // invisible depth that blocks later draws.
        if (!writesDepth && reference < 1e-6f)
            state->Set(&GFXRenderStates::alphaTestEnable, 0u);
        else
            alphaTest();
    }
    else if (flags & kAdditive)
    {
        // Source alpha plays no part here: nothing made the material translucent, so its colour is
        // added in full.
        state->Set(&GFXRenderStates::blendEnable, 1u);
        state->Set(&GFXRenderStates::blendSrc, u32(kGFXBlendOne));
        state->Set(&GFXRenderStates::blendDst, u32(kGFXBlendOne));
        state->Set(&GFXRenderStates::alphaTestEnable, 0u);
    }
    else if (hasTextureAlpha && alphaMode == kAlphaModeTest)
    {
        // Cut-out materials keep or discard whole pixels, so they need no blending.
        state->Set(&GFXRenderStates::blendEnable, 0u);
        alphaTest();
    }
    else
    {
        state->Set(&GFXRenderStates::blendEnable, 0u);
        state->Set(&GFXRenderStates::alphaTestEnable, 0u);
    }
    return true;
}

bool GFXDevice::SetupFog()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    if (fogEnabled && fogDensity > 0.0f)
    {
        state->Set(&GFXRenderStates::fogEnable, 1u);
        state->Set(&GFXRenderStates::fogDensity, fogDensity);
        // A later pass is added to the image, so coloured fog would be added once per pass. Black
        // fades the pass's own light with distance and adds nothing.
        state->Set(&GFXRenderStates::fogColor, subsequentPass ? 0x000000FFu : fogColor);
        state->Set(&GFXRenderStates::fogStart, fogStart);
        state->Set(&GFXRenderStates::fogEnd, fogEnd);
    }
    else
        state->Set(&GFXRenderStates::fogEnable, 0u);
    return true;
}

bool GFXDevice::SetupMaterialColors()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    // The three light lists belong to the current pass and must be filled before this runs.
    const bool lit = passDirectionalLights.count || passPointLights.count || passSecondPointLights.count;
    if (!material)
    {
        // Without a material, lit geometry gets white diffuse and specular over black, and unlit
        // geometry a constant mid grey.
        if (lit)
        {
            state->Set(&GFXRenderStates::emissiveColor, 0x000000FFu);
            state->Set(&GFXRenderStates::ambientColor, 0x000000FFu);
            state->Set(&GFXRenderStates::diffuseColor, 0xFFFFFFFFu);
            state->Set(&GFXRenderStates::specularColor, 0xFFFFFFFFu);
            state->Set(&GFXRenderStates::shininess, 1u);
            state->Set(&GFXRenderStates::colorSource, u32(kGFXColorSourceMaterial));
        }
        else
        {
            state->Set(&GFXRenderStates::colorSource, u32(kGFXColorSourceConstant));
            state->Set(&GFXRenderStates::baseColor, 0x808080FFu);
        }
        return true;
    }
    const u32 emissive = Overridden(material->emissive, overrides.emissive);
    const u32 ambient = Overridden(material->ambient, overrides.ambient);
    const u32 flags = material->GetFlags1();
    u32 base = 0;
    // The lightmap counts only when both its coordinates and its texture are present. For a lit
    // material with such colours the constant part stays 0.
    const bool colorsBound = colorStream || (lightmapCoordStream && lightmapTexture);
    if (!((flags & kLit) && colorsBound))
    {
        for (u32 shift = 0; shift < 32; shift += 8)
        {
            const u32 e = (emissive >> shift) & 0xFF, a = (ambient >> shift) & 0xFF;
            const u32 d = (ambientColor >> shift) & 0xFF;
            // One channel at a time, multiplying before dividing to keep precision: emissive 32,
            // ambient 128 and scene ambient 128 give 32 + 16384 / 255 = 96. The clamp below stops
            // a sum over 255 from carrying into the next channel.
            const u32 sum = e + a * d / 255;
            base |= (sum > 255 ? 255 : sum) << shift;
        }
    }
    state->Set(&GFXRenderStates::emissiveColor, base);
    if (lit)
    {
        const u32 diffuse = Overridden(material->diffuse, overrides.diffuse);
        // Ambient is already folded into the emissive colour above, so it is zero here to avoid
        // counting it twice.
        state->Set(&GFXRenderStates::ambientColor, 0u);
        state->Set(&GFXRenderStates::diffuseColor, diffuse);
        state->Set(&GFXRenderStates::specularColor, Overridden(material->specular, overrides.specular));
        const f32 shine =
            Blend(overrides.shininessFactor, overrides.shininess, f32(material->shininess) / 255.0f) * 128.0f;
        // The byte maps to 0..128, the exponent range of fixed-function GL: 64 gives 32.1 and is
        // stored as 32. The minimum is 1, since an exponent of 0 would spread the highlight over
        // the whole surface.
        const u32 whole = Math::SaturateToUInt(shine);
        state->Set(&GFXRenderStates::shininess, whole > 1 ? whole : 1u);
        state->Set(&GFXRenderStates::baseColor, diffuse);
    }
    else
        state->Set(&GFXRenderStates::baseColor, base);
    state->Set(&GFXRenderStates::colorSource, u32(kGFXColorSourceMaterial));
    return true;
}

bool GFXDevice::SetupLights()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    const bool lit = passDirectionalLights.count || passPointLights.count || passSecondPointLights.count;
    // All four conditions must hold. The fragment program then does the lighting, and per-vertex
    // lighting is switched off so that it is not applied as well.
    const bool perPixel = useFragmentPrograms && material && (material->GetFlags1() & kPerPixelLighting) &&
                          perPixelLightingAllowed;
    if (!lit || perPixel)
    {
        state->Set(&GFXRenderStates::lightingEnable, 0u);
        return true;
    }
    state->Set(&GFXRenderStates::lightingEnable, 1u);
    // Emptied before filling, or the lights of the previous draw would add up with these. The
    // early return leaves the old lists in place with lighting disabled.
    state->directionalLights.Clear(false);
    state->pointLights.Clear(false);
    for (u32 i = 0; i < passDirectionalLights.count; ++i)
    {
        const GFXLight *light = passDirectionalLights.items[i];
        state->directionalLights.Add(GFXStateDirectionalLight{light->color, light->vector});
    }
    // Both point light lists end up in one array, the second after the first.
    for (const Array<const GFXLight *, kMemMisc> *list : {&passPointLights, &passSecondPointLights})
    {
        for (u32 i = 0; i < list->count; ++i)
        {
            const GFXLight *light = list->items[i];
            state->pointLights.Add(GFXStatePointLight{light->color, light->vector, light->range});
        }
    }
    return true;
}

u32 GFXDevice::SetOverlayBlendMode(u32 mode)
{
    // The overlay modes are the cache's first three blend presets.
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Nothing is set in this case and the caller gets its own mode back; otherwise the result is
    // the destination blend factor now pending in the cache.
    if (mode > kOverlayBlendAdd || !state)
        return mode;
    state->SetBlendPreset(mode);
    return state->pending.blendDst;
}
