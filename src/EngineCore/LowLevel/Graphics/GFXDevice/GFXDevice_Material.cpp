// GFXDevice: the program descriptors of a material draw (vertex bytes 0 to 17, the fragment
// descriptor) from the material, its overrides, the pass's lights, the bound streams and the
// fog; then the texture stages, the fragment program of the key and its constants.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_LitGeometry.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXLitGeometry;

namespace
{
bool Has(const GFXVertexBuffer *buffer, GFXVertexComponent component)
{
    return buffer && buffer->GetComponentOffset(component) >= 0;
}

// The leading run of lights filed in front of their list.
u8 LeadingFirstLights(const Array<const GFXLight *, kMemMisc> &list)
{
    // Only the unbroken run at the front counts, so flags of first, first, plain, first give 2.
    // The result is meaningful only while the list keeps its flagged lights ahead of the others.
    u32 count = 0;
    while (count < list.count && (list.items[count]->flags & kGFXLightFirst))
        ++count;
    return u8(count);
}

u8 TexGenMode(const GFXMaterial *material, u32 map)
{
    // A missing material and a missing texgen both read as mode 0, so callers can compare the mode
    // without a null check.
    const GFXTexGen *texGen = material ? material->GetTexGen(map) : nullptr;
    return texGen ? texGen->mode : 0;
}

// What both descriptors derive from the pass and the material.
struct DrawTerms
{
    // Lengths of the pass's directional, point and second point light lists, in that order.
    u32 nD, nP, nF;
    u32 flags, flags2;
    bool diffuseBlack, specularBlack;
    bool perPixelRequested;
};

// Both descriptor builders start from this one derivation, so they see the same light counts,
// flags and colour tests. Without a material the flags are 0 and both colours count as black.
DrawTerms Derive(const GFXDevice &device)
{
    DrawTerms t;
    t.nD = device.passDirectionalLights.count;
    t.nP = device.passPointLights.count;
    t.nF = device.passSecondPointLights.count;
    const GFXMaterial *material = device.material;
    t.flags = material ? material->GetFlags1() : 0;
    t.flags2 = material ? material->GetFlags2() : 0;
    // The override is applied before the test, so a colour that an override turns black counts as
    // black. IsBlack ignores the low byte, which means alpha has no say.
    t.diffuseBlack = !material || IsBlack(Overridden(material->diffuse, device.overrides.diffuse));
    t.specularBlack = !material || IsBlack(Overridden(material->specular, device.overrides.specular));
    // This is only the wish of the material plus the permission of the device. Each builder still
    // adds its own test for lights.
    t.perPixelRequested = (t.flags & kPerPixelLighting) && device.perPixelLightingAllowed;
    return t;
}

f32 NormalMapStrength(const GFXDevice &device)
{
    // Moves from full strength 1 towards the override by its factor: factor 0.5 with strength 0.2
    // gives 1 - 0.5 + 0.1 = 0.6. A factor of 0 or less leaves 1.
    const f32 f = device.overrides.normalMapFactor;
    return f > 0.0f ? 1.0f - f + f * device.overrides.normalMapStrength : 1.0f;
}
} // namespace

// Has to run before BuildFragmentDescriptor, which reads lightmapCoords from the result to decide
// on its own lightmap bit.
bool GFXDevice::BuildVertexDescriptor()
{
    const DrawTerms t = Derive(*this);
    GFXVertexProgramDesc &d = vertexProgramDesc;
    const bool lit = t.nD + t.nP + t.nF > 0;

    // Weights present; the GPU skins only where the device allows it and the palette fits.
    d.skinWeights = 0;
    // Says that the mesh carries weights, whoever skins it; gpuSkinning below says whether the
    // vertex program does the work.
    drawIsSkinned = Has(vertexBuffer, kGFXVertexWeights);
    gpuSkinning = 0;
    // Each matrix costs three uniforms on top of a fixed 32, and the sum must stay below the
    // limit. With 128 uniforms, 31 matrices pass (125) and 32 fail (128). The 64-bit product keeps
    // a large count from wrapping around.
    if (drawIsSkinned && useVertexPrograms && !caps.noGpuSkinning && skinMatrices.count <= 64 &&
        3 * u64(skinMatrices.count) + 32 < caps.maxVertexUniforms)
    {
        gpuSkinning = 1;
        d.skinWeights = vertexBuffer->GetInfluences();
    }

    const bool perPixel = material && lit && t.perPixelRequested;
    d.perPixelLighting = perPixel;
    // The lights go either to the vertex program or to the fragment program. Zero counts here keep
    // a per-pixel draw from being lit a second time per vertex.
    const bool vertexLights = lit && !perPixel;
    d.dirLights = vertexLights ? u8(t.nD) : 0;
    d.pointLights = vertexLights ? u8(t.nP) : 0;
    d.flatPointLights = vertexLights ? u8(t.nF) : 0;
    d.pointLightsSquaredFalloff = vertexLights ? LeadingFirstLights(passPointLights) : 0;
    d.flatPointLightsSquaredFalloff = vertexLights ? LeadingFirstLights(passSecondPointLights) : 0;

    // A density of 0 counts as no fog, which keeps the fog code out of the program altogether.
    const bool fogOn = fogEnabled && fogDensity > 0.0f;
    d.distanceFog = fogOn ? distanceFog : 0;
    d.heightFog = fogOn ? heightFog : 0;
    // The way of combining matters only when both fogs are active; otherwise it stays 0 so that
    // equal draws get equal descriptors.
    d.fogCombineMin = d.distanceFog && d.heightFog ? fogCombineMin : 0;
    d.texCoord1 = Has(vertexBuffer, kGFXVertexTexCoord1);

    // Without a material only the projected pass asks for extra outputs. Skinning, vertex lights
    // and fog were filled in above and stay valid.
    if (!material)
    {
        d.vertexColor = d.vertexAlpha = d.tangentFrame = d.lightmapCoords = d.specular = 0;
        d.eyePosition = projectedPass ? 1 : 0;
        d.normalOutput = projectedPass ? projectedNormal : 0;
        return true;
    }
    const bool vertexColors = Has(colorStream, kGFXVertexColor);
    // Vertex colours and lightmap coordinates belong to the first pass of the object itself, so
    // later and projected passes leave them out.
    const bool firstOwnPass = !subsequentPass && !projectedPass;
    // The kLightmapLighting bit splits the lit materials: with it they may take lightmap
    // coordinates below, without it they take vertex colours, never both.
    d.vertexColor = (t.flags & kLit) && !(t.flags & kLightmapLighting) && firstOwnPass && vertexColors;
    d.vertexAlpha = ((t.flags2 & kAlphaFromVertexColor) ||
                     material->blendingMode == GFXMaterial::kEffectBlendByVertexAlpha) &&
                    vertexColors;
    const bool effectMap1 = effectMaps[1].object || MaterialHasMap(material, 1);
    const bool normalMap = effectMaps[2].object || MaterialHasMap(material, 2);
    // The tangent frame has two users: the height-offset mode, which also needs effect map 1, and
    // per-pixel normal mapping with a strength above 0. A stream without tangents rules out both.
    d.tangentFrame = Has(tangentStream, kGFXVertexTangent) &&
                     ((material->blendingMode == GFXMaterial::kEffectHeightOffset && effectMap1) ||
                      (t.nD + t.nP > 0 && perPixel && normalMap && NormalMapStrength(*this) > 0.0f));
    d.lightmapCoords = (t.flags & kLit) && (t.flags & kLightmapLighting) && firstOwnPass && lightmapTexture &&
                       lightmapCoordStream && caps.maxTextureUnits > 1;
    // Outside a projected pass only per-pixel point lights need the position, because their
    // direction differs at each pixel. Directional lights come as constant directions.
    d.eyePosition = projectedPass ? 1 : (t.nP + t.nF > 0 ? d.perPixelLighting : 0);
    const bool fresnelColor = (material->fifthColor & 0xFF) != 0;
    // The kFresnel0 bit asks for the normal in every pass, while the Fresnel colour, switched on
    // by a non-zero low byte, asks for it only outside subsequent passes.
    if ((t.flags & kFresnel0) || (fresnelColor && !subsequentPass))
        d.normalOutput = 1;
    else
        d.normalOutput = projectedPass ? projectedNormal : 0;
    // Only the vertex program's highlight is meant here; per-pixel draws get theirs through
    // ppSpecular in the fragment descriptor.
    d.specular = t.nD + t.nP > 0 && !t.specularBlack && !perPixel;
    return true;
}

// Besides the descriptor this stores normalMapStrength and effectWeight, which
// SetupFragmentProgram uploads later. It reads the vertex descriptor and the pending alpha test,
// so both must be settled first.
bool GFXDevice::BuildFragmentDescriptor()
{
    const DrawTerms t = Derive(*this);
    GFXFragmentProgramDesc &d = fragmentProgramDesc;
    const GFXMaterial *m = material;
    const u32 units = caps.maxTextureUnits;
    // Lights must have something to show: a specular colour for directional and point lights, or a
    // diffuse colour for any light. A material black in both gets no per-pixel lights.
    const bool perPixel =
        ((t.nD + t.nP > 0 && !t.specularBlack) || (t.nD + t.nP + t.nF > 0 && !t.diffuseBlack)) &&
        t.perPixelRequested;
    const bool effectMap0 = effectMaps[0].object || MaterialHasMap(m, 0);
    const bool effectMap1 = (effectMaps[1].object || MaterialHasMap(m, 1)) && units > 1;
    normalMapStrength = NormalMapStrength(*this);
    const bool normalMap = (effectMaps[2].object || MaterialHasMap(m, 2)) && units > 2 && perPixel &&
                           Has(tangentStream, kGFXVertexTangent) && normalMapStrength > 0.0f;
    effectWeight = 1.0f;
    if (effectMap1 && m)
    {
        // Blends the override over the material's own intensity: factor 0.25, override 0.8 and
        // intensity 0.4 give 0.2 + 0.3 = 0.5.
        const f32 f = overrides.effectWeightFactor;
        effectWeight = f > 0.0f ? Blend(f, overrides.effectWeight, m->effectIntensity) : m->effectIntensity;
    }
    // The mask drops the two Fresnel bits above the field: 0x60000000 shifted by 28 is 6, and 6 &
    // 3 leaves 2, kAlphaModeEffectUsesBaseAlpha.
    const u32 alphaMode = effectMap0 ? (t.flags >> kAlphaModeShift) & 3 : u32(kAlphaModeBlend);
    const bool specularLit = t.nD + t.nP > 0 && !t.specularBlack;

    d.ppDirLights = perPixel ? u8(t.nD) : 0;
    d.ppPointLights = perPixel ? u8(t.nP) : 0;
    d.ppFlatPointLights = perPixel ? u8(t.nF) : 0;
    d.ppPointLightsSquaredFalloff = perPixel ? LeadingFirstLights(passPointLights) : 0;
    d.ppFlatPointLightsSquaredFalloff = perPixel ? LeadingFirstLights(passSecondPointLights) : 0;
    u8 mode = 0;
    if (effectMap0 && m)
    {
        mode = m->blendingMode;
        // These modes combine two maps, so without effect map 1 they fall back to the base map
        // alone.
        if (mode >= GFXMaterial::kEffectModulate && mode <= GFXMaterial::kEffectHeightOffset && !effectMap1)
            mode = GFXMaterial::kEffectBaseOnly;
        // Blending by vertex alpha needs a bound colour stream, and the burst mode is left to the
        // first pass.
        if ((mode == GFXMaterial::kEffectBlendByVertexAlpha && !colorStreamBound) ||
            (mode == GFXMaterial::kEffectBurst && subsequentPass))
            mode = GFXMaterial::kEffectBaseOnly;
    }
    d.effectMode = mode;
    d.litByVertexColor = 1;
    d.vertexAlphaModulate =
        colorStreamBound && ((t.flags2 & kAlphaFromVertexColor) ||
                             (m && m->blendingMode == GFXMaterial::kEffectBlendByVertexAlpha));
    d.fog = fogEnabled && fogDensity > 0.0f;
    const GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Taken from the pending render state, so the alpha test must be set before this runs; without
    // a current state it counts as off.
    d.alphaTest = state && state->pending.alphaTestEnable;
    d.specularMap = specularLit && (effectMaps[3].object || MaterialHasMap(m, 3)) && units > 2 && perPixel;
    d.normalMap = normalMap;
    // The alpha test looks at the material's own normal map, even when an override object fills
    // the slot.
    d.normalMapTwoChannel = normalMap && MaterialHasMap(m, 2) && GFXTexture::HasAlpha(m->GetNormalMap());
    d.lightmap = vertexProgramDesc.lightmapCoords && lightmapTexture && lightmapCoordStream && units > 1 &&
                 !subsequentPass;
    d.stepLighting = perPixel && (t.flags & kStepLighting);
    d.ppSpecular = perPixel && specularLit;
    d.normalMapUsesBaseUV = normalMap && (t.flags & kNormalMapBaseUV);
    d.specularMapUsesBaseUV = d.specularMap && (t.flags & kSpecularMapBaseUV);
    d.effectUsesBaseAlpha = alphaMode == kAlphaModeEffectUsesBaseAlpha;
    d.fresnel[0] = (t.flags & kFresnel0) != 0;
    d.fresnel[1] = m && (m->fifthColor & 0xFF) && !subsequentPass;
    d.fresnel[2] = (t.flags & kFresnel2) != 0;
    d.fresnel[3] = 0;
    // A weight from 0.99 up counts as full and needs no opacity term in the program: 0.995 leaves
    // the bit clear, 0.5 sets it.
    d.effectOpacity = effectMap1 && effectWeight < 0.99f;
    d.normalMapStrength = normalMap && normalMapStrength < 0.99f;
    // Projection needs both the material bit and texgen mode 5; either one alone samples the map
    // normally.
    d.baseProjective = effectMap0 && (t.flags & kEffectMap0Projective) && TexGenMode(m, 0) == 5;
    d.effectProjective = effectMap1 && (t.flags & kEffectMap1Projective) && TexGenMode(m, 1) == 5;
    d.baseRectangle = effectMap0 && (t.flags2 & kEffectMap0ScreenCopy) ? caps.hasRectangleTextures : 0;
    d.alphaFromParams = alphaMode == kAlphaModeFromParams;
    return true;
}

bool GFXDevice::SetupMaterial()
{
    // The descriptor comes first because it chooses the program and fills the weights that the
    // program path sends as constants.
    BuildFragmentDescriptor();
    return useFragmentPrograms ? SetupFragmentProgram() : SetupTextureCombiners();
}

bool GFXDevice::SetupFragmentProgram()
{
    // False means there is no current state or no usable program for the key. The stages may have
    // been changed by then.
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    const GFXFragmentProgramDesc &d = fragmentProgramDesc;

    // Stages: lightmap, the effect maps by mode, normal map, specular map.
    u32 stage = 0;
    // Stage numbers are handed out without gaps, so a missing map moves the later ones down.
    // Lightmap, mode 1 and normal map take stages 0, 1 and 2; without the lightmap the last two
    // take 0 and 1.
    if (d.lightmap)
        SetupLightmapStage(stage++);
    switch (d.effectMode)
    {
    // These two modes swap the usual order and put effect map 1 in front of effect map 0.
    case 5:
    case 10:
        SetupEffectMap1Stage(stage++);
        SetupEffectMap0Stage(stage++);
        break;
    case 1:
        SetupEffectMap0Stage(stage++);
        break;
    case 0:
        break;
    default:
        // A mode beyond the last known one binds neither effect map.
        if (d.effectMode <= GFXMaterial::kEffectLastKnown)
        {
            SetupEffectMap0Stage(stage++);
            SetupEffectMap1Stage(stage++);
        }
        break;
    }
    if (d.normalMap)
        SetupNormalMapStage(stage++);
    if (d.specularMap)
        SetupSpecularMapStage(stage++);

    // The program of the key; a remembered failure (-1) is not compiled again.
    const u64 key = ComputeFragmentProgramKey(d);
    const GFXShaderEntry *entry = genericFragmentPrograms.FindValue(key);
    if (!entry)
    {
        // The outcome is picked up from the table rather than from the call, hence the second
        // lookup.
        CreateGenericFragmentProgram(key);
        entry = genericFragmentPrograms.FindValue(key);
    }
    if (!entry || entry->shader == 0 || entry->shader == -1)
        return false;
    state->fragmentProgram = entry->shader;

    // Constants: alpha, effect weights, fog, specular, Fresnel.
    state->SetFragmentConstant(0, 2, 0.0f, 0.0f, 0.0f, finalOpacity);
    f32 sx = 1.0f, sy = 1.0f;
    const GFXRenderTarget *target = GetMainRenderTarget();
    if (d.baseRectangle &&
        (d.effectMode == GFXMaterial::kEffectDistort || d.effectMode == GFXMaterial::kEffectHeightOffset) &&
        target)
    {
        // Size of the viewport in pixels, as rectangle textures are addressed in texels: a 1280 x
        // 720 target with a viewport of half width gives sx = 640 and sy = 720.
        sx = f32(target->GetWidth()) * target->viewport.width;
        sy = f32(target->GetHeight()) * target->viewport.height;
    }
    // The height scale comes first and the width scale second, negated. With weight 0.5 and a 640
    // x 720 area the pair is 360 and -320.
    state->SetFragmentConstant(1, 0, effectWeight * sy, -(effectWeight * sx), 1.0f, normalMapStrength);
    // A subsequent pass fades to black, so the fog colour is not brought in again by every pass.
    const u32 fog = subsequentPass ? 0x000000FFu : fogColor;
    // The factor is log2(e), which lets a base-2 exponential evaluate fog defined with base e.
    state->SetFragmentConstant(2, 1, Channel(fog, 24), Channel(fog, 16), Channel(fog, 8),
                               fogDensity * 1.442695f);
    const u32 specular = state->pending.specularColor;
    f32 shininess = 1.0f;
    if (material)
    {
        // The byte becomes a fraction and then an exponent up to 128: 51 without an override gives
        // 0.2 * 128 = 25.6.
        shininess =
            Blend(overrides.shininessFactor, overrides.shininess, f32(material->shininess) / 255.0f) * 128.0f;
        // Written as a negated comparison so that a NaN also ends up as 1.
        if (!(shininess >= 1.0f))
            shininess = 1.0f;
    }
    state->SetFragmentConstant(3, 3, Channel(specular, 24), Channel(specular, 16), Channel(specular, 8),
                               shininess);
    const u32 fresnel = material ? material->fifthColor : 0;
    state->SetFragmentConstant(4, 4, Channel(fresnel, 24), Channel(fresnel, 16), Channel(fresnel, 8),
                               Channel(fresnel, 0));

    // Per-pixel lights in eye space: directional ones take three slots, point lights two.
    if (!(d.ppDirLights | d.ppPointLights | d.ppFlatPointLights))
        return true;
    // The diffuse colour is multiplied into every light colour here, so the light constants
    // already contain it.
    const u32 diffuse = state->pending.diffuseColor;
    auto color = [diffuse](const GFXLight *light, u32 shift)
    { return Channel(light->color, shift) * Channel(diffuse, shift); };
    // k counts lights of all kinds and is not reset between the loops, since uniform numbers
    // advance by 4 per light whatever its kind.
    u32 k = 0;
    for (u32 i = 0; i < passDirectionalLights.count; ++i, ++k)
    {
        const GFXLight *light = passDirectionalLights.items[i];
        const Vector3 dir = viewMatrix.TransformNormal(light->vector).GetNormalized();
        // A direction too short to normalise stays as it is.
        const Vector3 v = dir.IsZero() ? viewMatrix.TransformNormal(light->vector) : dir;
        // In eye space the viewer lies towards +z. A light travelling along (0, 0, -1) gives a
        // half vector of (0, 0, 1), and the stored direction is negated to point back at the
        // light.
        const Vector3 half = (Vector3{0.0f, 0.0f, 1.0f} - v).GetNormalized();
        state->SetFragmentConstant(5 + 3 * k, u8(15 + 4 * k), -v.x, -v.y, -v.z, 0.0f);
        state->SetFragmentConstant(6 + 3 * k, u8(16 + 4 * k), half.x, half.y, half.z, 0.0f);
        state->SetFragmentConstant(7 + 3 * k, u8(17 + 4 * k), color(light, 24), color(light, 16),
                                   color(light, 8), 0.0f);
    }
    // Point light slots follow the directional ones. With two directional lights and one point
    // light, first is 11, and the point light (k = 2) takes slots 11 and 12 with uniforms 26 and
    // 25.
    const u32 first = 5 + 3 * passDirectionalLights.count;
    u32 j = 0;
    for (const Array<const GFXLight *, kMemMisc> *list : {&passPointLights, &passSecondPointLights})
    {
        for (u32 i = 0; i < list->count; ++i, ++j, ++k)
        {
            const GFXLight *light = list->items[i];
            // A point light's vector is a position, so it is transformed with translation, unlike
            // the directions above.
            const Vector3 p = viewMatrix.TransformCoord(light->vector);
            state->SetFragmentConstant(first + 2 * j, u8(18 + 4 * k), p.x, p.y, p.z, light->range);
            state->SetFragmentConstant(first + 2 * j + 1, u8(17 + 4 * k), color(light, 24), color(light, 16),
                                       color(light, 8), light->range);
        }
    }
    return true;
}
