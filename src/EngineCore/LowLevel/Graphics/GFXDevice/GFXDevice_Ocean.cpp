// GFXDevice: the ocean surface: reflection and refraction maps projected onto the ocean
// grid, disturbed by a scrolling normal map, blended by Fresnel, with surface colour, foam,
// soft shore edges from the scene depth and fog, through the ocean's special programs; a
// device without them shows the projected reflection map alone.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_LitGeometry.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace GFXImmediate;
using GFXLitGeometry::Channel;

namespace
{
// Program keys: without a scene depth copy, then with one (fragment 86 when the refraction
// map is the frame buffer).
constexpr u64 kVertexKey = 3;
constexpr u64 kFragmentKey = 58;
constexpr u64 kDepthVertexKey = 4;
constexpr u64 kDepthFragmentKey = 59;
constexpr u64 kDepthFramebufferFragmentKey = 86;
// Uniform indices of uVPTexGen0Row0, uVPTexGen1Row0 (rows 4 apart), uVPCustom0, uFPCustom0.
constexpr u8 kTexGen0Uniform = 12;
// The two matrices interleave: rows of the first use uniforms 12, 16, 20 and 24, rows of the
// second 13, 17, 21 and 25.
constexpr u8 kTexGen1Uniform = 13;
constexpr u8 kVertexCustomUniform = 64;
constexpr u8 kFragmentCustomUniform = 5;
constexpr u32 kAddressMirror = 20;
// log2(e): the programs evaluate exponential fog with a base-2 exponential.
constexpr f32 kLog2E = 1.442695f;

// One sampling stage of the ocean; a null texture leaves the stage empty.
void SetOceanStage(GFXDeviceState &state, u32 stage, const GFXTexture *texture, u32 address, u32 mip,
                   u32 filter, u32 anisotropy)
{
    // The sampling settings below are written even for an empty stage, so nothing from an earlier
    // draw remains in them.
    GFXLitGeometry::SetStageTexture(state, stage, texture ? texture->GetDeviceName() : 0);
    state.SetStage(stage, &GFXStageStates::addressU, address);
    state.SetStage(stage, &GFXStageStates::addressV, address);
    state.SetStage(stage, &GFXStageStates::mipFilter, mip);
    state.SetStage(stage, &GFXStageStates::filter, filter);
    state.SetStage(stage, &GFXStageStates::maxAnisotropy, anisotropy);
}

u32 MipFilterOf(const GFXTexture *texture)
{
    // A texture with a single level, or none at all, gets linear filtering without mipmaps.
    return texture && texture->GetMipLevels() > 1 ? kMipLinear : kMipLinearNone;
}

// The matrix stored row by row, as the stages and the programs read it.
void StoreRows(Matrix44 &stored, const Matrix44 &m)
{
    // Transposes while copying: the translation in m[12] to m[14] lands in stored elements 3, 7
    // and 11. The two matrices must be different objects, or elements would be overwritten before
    // they are read.
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            stored.m[4 * r + c] = m.m[4 * c + r];
}

// Whether the special vertex and fragment programs of the keys exist or can be created.
bool HaveSpecialPrograms(GFXDevice &device, u64 vertexKey, u64 fragmentKey)
{
    // The fragment program is not attempted when the vertex program fails, as the pair is useless
    // without both.
    return device.CreateSpecialVertexProgram(vertexKey) && device.CreateSpecialFragmentProgram(fragmentKey);
}
} // namespace

// The products apply from right to left: model, view, projection, bias to texture space, then the
// view rectangle. With a rectangle of size 0.5 at position 0.5, a coordinate from 0 to 1 ends up
// between 0.5 and 1.
void GFXDevice::ComputeOceanTexGenMatrices(Matrix44 &reflection, Matrix44 &refraction) const
{
    Matrix44 rect, bias, projected, pv, pvw;
    rect.SetIdentity();
    rect.m[0] = viewRectSize.x;
    rect.m[5] = viewRectSize.y;
    rect.m[12] = viewRectPosition.x;
    rect.m[13] = viewRectPosition.y;
    pv.Multiply(projectionMatrix, viewMatrix);
    pvw.Multiply(pv, modelMatrix);
    // The reflection map is mirrored vertically: clip y maps to -0.5y + 0.5.
    bias = GFXLitGeometry::TextureBiasMatrix();
    bias.m[5] = -0.5f;
    projected.Multiply(rect, bias);
    reflection.Multiply(projected, pvw);
    projected.Multiply(rect, GFXLitGeometry::TextureBiasMatrix());
    // The refraction map keeps the plain bias: clip y of 1 maps to 1 here, but to 0 in the
    // mirrored reflection.
    refraction.Multiply(projected, pvw);
}

// Fills vertex slots 0 to 12 and fragment slots 0 to 8; slots 5 to 7 depend on the scene depth.
// DrawOcean calls it after the state reset and before it selects the program.
void GFXDevice::SetupOceanConstants(GFXTexture *sceneDepth, f32 depthAttenuation, f32 nearClip,
                                    const GFXOceanDrawParams &params)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return;
    const bool framebufferRefraction = params.framebufferRefraction != 0;
    Matrix44 reflectionGen, refractionGen;
    ComputeOceanTexGenMatrices(reflectionGen, refractionGen);
    // The stages hold the row-wise matrices, and the loop below reads the same rows back for the
    // program constants, so both use identical values.
    StoreRows(state->stages[0].texGenMatrix, reflectionGen);
    StoreRows(state->stages[1].texGenMatrix, refractionGen);
    state->SetStage(0, &GFXStageStates::texGenMode, GFXStageStates::kTexGenEyeLinear);
    state->SetStage(1, &GFXStageStates::texGenMode, GFXStageStates::kTexGenEyeLinear);
    if (state->stageCount < 2)
        state->stageCount = 2;
    for (u32 r = 0; r < 4; ++r)
    {
        const f32 *row = &state->stages[0].texGenMatrix.m[4 * r];
        state->SetProgramConstant(r, u8(kTexGen0Uniform + 4 * r), row[0], row[1], row[2], row[3]);
        row = &state->stages[1].texGenMatrix.m[4 * r];
        state->SetProgramConstant(4 + r, u8(kTexGen1Uniform + 4 * r), row[0], row[1], row[2], row[3]);
    }

    const f32 *m = modelMatrix.m;
    // Divides the translation by the homogeneous coordinate. A value near 0 yields the origin
    // instead of a division by zero.
    const f32 w = std::fabs(m[15]) < 1e-6f ? 0.0f : 1.0f / m[15];
    const f32 halfAmplitude = params.wavesAmplitude / 2.0f;
    f32 waveScale = 0.001f;
    // The scale is the reciprocal of half the amplitude, never below 0.001: amplitude 4 gives 0.5.
    // A zero or negative amplitude keeps 0.001, as does one above 2000.
    if (std::fabs(halfAmplitude) >= 1e-6f && 1.0f / halfAmplitude >= 0.001f)
        waveScale = 1.0f / halfAmplitude;
    state->SetProgramConstant(8, kVertexCustomUniform, m[12] * w, m[13] * w, m[14] * w, waveScale);
    state->SetProgramConstant(9, kVertexCustomUniform + 1, params.normalMapTiling, params.foamMapTiling, 0.0f,
                              1.0f);
    const f32 noOffset[2] = {0.0f, 0.0f};
    // The offsets are optional pointers; null means that the map does not scroll.
    const f32 *normalOffset = params.normalMapOffset ? params.normalMapOffset : noOffset;
    const f32 *foamOffset = params.foamMapOffset ? params.foamMapOffset : noOffset;
    state->SetProgramConstant(10, kVertexCustomUniform + 2, -normalOffset[0], -normalOffset[1], 0.0f, 0.0f);
    state->SetProgramConstant(11, kVertexCustomUniform + 3, -foamOffset[0], -foamOffset[1], 0.0f, 0.0f);
    // A fog that is off still fills its slot, with 0 for the height fog and -99999 for the
    // distance fog.
    state->SetProgramConstant(12, kVertexCustomUniform + 4, heightFogValues[0],
                              heightFog ? heightFogValues[1] : 0.0f,
                              distanceFog ? -heightFogValues[2] : -99999.0f, fogCombineMin ? 1.0f : 0.0f);

    const u32 surface = params.surfaceColor;
    state->SetFragmentConstant(0, kFragmentCustomUniform, cameraPosition.x, cameraPosition.y,
                               cameraPosition.z, 1.0f);
    // The last component is one minus the alpha: 0x33 is 0.2 and goes out as 0.8.
    state->SetFragmentConstant(1, kFragmentCustomUniform + 1, Channel(surface, 24), Channel(surface, 16),
                               Channel(surface, 8), 1.0f - Channel(surface, 0));
    state->SetFragmentConstant(2, kFragmentCustomUniform + 2, params.fresnelPower, params.fresnelBias,
                               params.surfaceColorMaxDistance, 1.0f);
    // The refraction noise is doubled when the refraction map is the frame buffer.
    state->SetFragmentConstant(3, kFragmentCustomUniform + 3, params.reflectionNoiseScale,
                               params.refractionNoiseScale * (framebufferRefraction ? 2.0f : 1.0f), 0.0f,
                               1.0f);
    const f32 farClip = params.farClip;
    // The first two values turn a depth d from 0 to 1 into a reciprocal distance by x + d * y.
    // With near 1 and far 100 they are 1 and -0.99, so d = 1 gives 0.01, which is 1 / 100. Both
    // clip distances must be non-zero and different. A tiny attenuation distance becomes the large
    // factor 9999 instead of a division by zero.
    state->SetFragmentConstant(4, kFragmentCustomUniform + 4, 1.0f / nearClip,
                               (nearClip - farClip) / (nearClip * farClip), 1.0f / (farClip - nearClip),
                               depthAttenuation > 1e-6f ? 1.0f / depthAttenuation : 9999.0f);
    if (sceneDepth)
    {
        const GFXViewport view =
            mainRenderTarget ? mainRenderTarget->viewport : GFXViewport{0.0f, 0.0f, 1.0f, 1.0f};
        // Without support for other sizes, a depth copy whose size is no power of two is addressed
        // in texels, so the mapping is scaled by its width and height.
        const bool normalised = sceneDepth->IsPowerOfTwo() || caps.hasNonPowerOfTwoTextures;
        const f32 a = normalised ? 1.0f : f32(sceneDepth->GetWidth());
        const f32 b = normalised ? 1.0f : f32(sceneDepth->GetHeight());
        // Centre of the viewport in the depth copy; the next constant holds half its size. For a
        // 1024 x 768 copy in texels and a full viewport both are (512, 384), so clip x from -1 to
        // 1 covers 0 to 1024.
        state->SetFragmentConstant(5, kFragmentCustomUniform + 5, a * (view.x + view.width / 2.0f),
                                   b * (view.y + view.height / 2.0f), 0.0f, 0.0f);
        state->SetFragmentConstant(6, kFragmentCustomUniform + 6, a * view.width / 2.0f,
                                   b * view.height / 2.0f, 1.0f, 1.0f);
        // Underwater fog is sent only for the program that reads the frame buffer as its
        // refraction map.
        if (framebufferRefraction)
        {
            const u32 fog = params.underwaterFogColor;
            state->SetFragmentConstant(7, kFragmentCustomUniform + 7, Channel(fog, 24), Channel(fog, 16),
                                       Channel(fog, 8), params.underwaterFogDensity * kLog2E);
        }
    }
    // A material without the fog flag sends density 0, which makes the exponential fog vanish
    // without another program.
    const bool materialFog = material && (material->GetFlags1() & GFXMaterial::kFlagFog);
    state->SetFragmentConstant(8, kFragmentCustomUniform + 8, Channel(fogColor, 24), Channel(fogColor, 16),
                               Channel(fogColor, 8), materialFog ? fogDensity * kLog2E : 0.0f);
}

bool GFXDevice::DrawOcean(GFXTexture *sceneDepth, f32 depthAttenuation, f32 nearClip,
                          GFXOceanDrawParams params)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    // The reset comes first, as it would wipe anything set up before it. The true returned without
    // a state, like the one at the end, does not prove that something was drawn.
    state->Reset();
    invertCulling = 0;
    wireframe = params.wireframe;
    passDepthBias = 0.0f;
    UpdateViewport(1.0f);
    SetupDrawState();
    BindVertexStreams();

    // These settings follow SetupDrawState so that the ocean's values win over the general ones.
    // Blending is on only with a scene depth, which the soft shore edges need; otherwise the
    // surface is opaque.
    state->Set(&GFXRenderStates::blendEnable, sceneDepth ? 1u : 0u);
    state->Set(&GFXRenderStates::blendSrc, u32(kGFXBlendSrcAlpha));
    state->Set(&GFXRenderStates::blendDst, u32(kGFXBlendInvSrcAlpha));
    state->Set(&GFXRenderStates::alphaTestEnable, 0u);
    state->Set(&GFXRenderStates::depthWriteEnable, 1u);
    state->Set(&GFXRenderStates::depthTestEnable, 1u);
    // Culling is off, so the surface shows from above and from below.
    state->Set(&GFXRenderStates::cullEnable, 0u);

    const u32 anisotropy = caps.maxAnisotropy < 16 ? caps.maxAnisotropy : 16;
    GFXTexture *refraction = params.refractionMap;
    // Mirroring is kept for power-of-two maps; a refraction map of another size is clamped. A null
    // map also passes the test, but its stage stays empty.
    const bool refractionMirrors = !refraction || refraction->IsPowerOfTwo();
    SetOceanStage(*state, 0, params.reflectionMap, kAddressMirror, kMipLinearNone, kFilterLinear, anisotropy);
    SetOceanStage(*state, 1, refraction, refractionMirrors ? kAddressMirror : kAddressClamp, kMipLinearNone,
                  kFilterLinear, anisotropy);
    SetOceanStage(*state, 2, params.normalMap, kAddressRepeat, MipFilterOf(params.normalMap), kFilterLinear,
                  anisotropy);
    SetOceanStage(*state, 3, params.foamMap, kAddressRepeat, MipFilterOf(params.foamMap), kFilterLinear, 1);
    // Depth is read unfiltered, since averaging across an edge would give a distance that belongs
    // to neither surface.
    SetOceanStage(*state, 4, sceneDepth, kAddressClamp, kMipNone, kFilterNearest, 1);

    const bool framebufferRefraction = params.framebufferRefraction != 0;
    // The pairs are 3 with 58 without a scene depth, 4 with 59 with one, and 4 with 86 when the
    // frame buffer is refracted too. Without a depth copy the frame buffer setting does not change
    // the key.
    const u64 vertexKey = sceneDepth ? kDepthVertexKey : kVertexKey;
    const u64 fragmentKey = sceneDepth
                                ? (framebufferRefraction ? kDepthFramebufferFragmentKey : kDepthFragmentKey)
                                : kFragmentKey;

    // The check may create the programs on their first use. If either is unavailable, the
    // fixed-function path below draws instead.
    if (useVertexPrograms && useFragmentPrograms && HaveSpecialPrograms(*this, vertexKey, fragmentKey))
    {
        // A pair that cannot be linked draws at once, with none of the ocean's constants.
        if (!caps.linkedPrograms || LinkSpecialProgram({vertexKey, fragmentKey}))
        {
            SetupOceanConstants(sceneDepth, depthAttenuation, nearClip, params);
            // Finds the pair just created and linked, pointing the state at it.
            SetSpecialProgram(vertexKey, fragmentKey);
        }
    }
    else
    {
        // Fall-back: the reflection map projected onto the screen, flipped vertically.
        state->vertexProgram = 0;
        state->fragmentProgram = 0;
        state->program = 0;
        // The location tables belong to a linked program, so they are cleared together with it and
        // no lookup goes through tables of an earlier draw.
        state->attributeLocations = nullptr;
        state->vertexUniformLocations = nullptr;
        state->fragmentUniformLocations = nullptr;
        state->samplerLocations = nullptr;
        GFXTexGen projected;
        projected.Reset();
        projected.mode = GFXTexGen::kModeScreenProjection;
        // Scale -1 with offset 1 turns v into 1 - v, so 0.25 reads at 0.75.
        const f32 offset[2] = {0.0f, 1.0f}, scale[2] = {1.0f, -1.0f};
        SetupTexCoords(&projected, offset, scale, GFXUVRotation{0.0f, 0.0f, 0.0f}, 0);
        // The colour mixes the reflection map with the diffuse colour, which also supplies arg0
        // for the blend. The alpha comes from the diffuse colour alone, so the map's own alpha has
        // no effect.
        state->SetStage(0, &GFXStageStates::colorOp, u32(kGFXTextureOpBlendArg0Alpha));
        state->SetStage(0, &GFXStageStates::colorArg1, u32(kGFXTextureArgTexture));
        state->SetStage(0, &GFXStageStates::colorArg2, u32(kGFXTextureArgDiffuse));
        state->SetStage(0, &GFXStageStates::colorArg0, u32(kGFXTextureArgDiffuse));
        state->SetStage(0, &GFXStageStates::alphaOp, u32(kGFXTextureOpSelectArg1));
        state->SetStage(0, &GFXStageStates::alphaArg1, u32(kGFXTextureArgDiffuse));
    }

    // The ocean grid is a triangle list whatever its subset declared.
    primitiveType = kGFXPrimitiveTriangles;
    // Reached from every branch above, including the one where linking failed.
    DrawPrimitives();
    return true;
}
