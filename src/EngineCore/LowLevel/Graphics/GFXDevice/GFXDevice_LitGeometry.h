// What the lit-geometry files of the device share: the material bits they read, map
// resolution, colour tests and the compare-then-write stage setters.
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

class GFXMaterial;
class GFXTexture;

namespace GFXLitGeometry
{
// Material flag bits the draw set-up reads.
enum MaterialBits : u32
{
    kEffectMap0 = 0x1,
    kEffectMap1 = 0x2,
    kNormalMap = 0x4,
    kSpecularMap = 0x8,
    kStepLighting = 0x10,
    kDepthWrite = 0x20,
    kAdditive = 0x40,
    kTwoSided = 0x80,
    kEffectMap0Projective = 0x100,
    kEffectMap1Projective = 0x200,
    kLit = 0x800,
    kLightmapLighting = 0x10000,
    kEffectMap0Clip = 0x20000,
    kEffectMap1Clip = 0x40000,
    kPerPixelLighting = 0x80000,
    kNormalMapClip = 0x100000,
    kSpecularMapClip = 0x200000,
    kNormalMapBaseUV = 0x800000,
    kSpecularMapBaseUV = 0x1000000,
    kEffectMap0RenderMap = 0x2000000,
    kEffectMap1RenderMap = 0x4000000,
    kEffectMap0Movie = 0x8000000,
    kAlphaModeShift = 28,
    kFresnel0 = 0x40000000,
    kFresnel2 = 0x80000000u,
};
// What the alpha of effect map 0 does, in the two bits at kAlphaModeShift.
enum MaterialAlphaMode : u32
{
    kAlphaModeBlend = 0,
    kAlphaModeTest = 1,
    kAlphaModeEffectUsesBaseAlpha = 2,
    kAlphaModeFromParams = 3,
};
enum MaterialBits2 : u32
{
    kEffectMap0PixelMap = 0x2,
    kEffectMap1Movie = 0x4,
    kEffectMap1PixelMap = 0x8,
    kEffectMap0ScreenCopy = 0x10,
    kAlphaFromVertexColor = 0x20,
};

// Red, green and blue all 0.
inline bool IsBlack(u32 rgba)
{
    return rgba < 0x100u;
}

// The colour after its override word (factor = the override's low byte / 255).
inline u32 Overridden(u32 color, u32 overrideWord)
{
    GFXDevice::LerpColorOverride(color, overrideWord, f32(overrideWord & 0xFF) / 255.0f);
    return color;
}

// One byte of a 0xRRGGBBAA colour as a fraction.
inline f32 Channel(u32 rgba, u32 shift)
{
    return f32((rgba >> shift) & 0xFF) / 255.0f;
}

// f x v + (1 - f) x m.
inline f32 Blend(f32 factor, f32 value, f32 own)
{
    return factor * value + (1.0f - factor) * own;
}

// Clip space to texture space: 0.5 scale and 0.5 translation in x and y.
inline Matrix44 TextureBiasMatrix()
{
    Matrix44 bias;
    bias.SetIdentity();
    bias.m[0] = bias.m[5] = 0.5f;
    bias.m[12] = bias.m[13] = 0.5f;
    return bias;
}

// Whether the material has a map in the slot (0, 1 effect maps, 2 normal, 3 specular).
bool MaterialHasMap(const GFXMaterial *material, u32 slot);

// A map object of a kind to its texture; null for an unknown kind, a clip without frames or
// a map without texture. A clip gives its frame at `time`, or its first frame with
// `firstFrame`. `noMipmaps` (may be null) is set for render maps, pixel maps and movies.
GFXTexture *ResolveMapObject(RefCounted *object, u8 kind, f32 time, bool firstFrame, bool *noMipmaps);

// Stage words written only when they differ, so an unchanged stage costs no dirty bit.
template <typename T>
void SetStage(GFXDeviceState &state, u32 stage, T GFXStageStates::*field,
              typename GFXStateValue<T>::Type value)
{
    if (stage >= GFXDeviceState::kStageCount)
        return;
    if (state.stages[stage].states.*field != value)
        state.SetStage(stage, field, value);
    else if (state.stageCount < stage + 1)
        state.stageCount = stage + 1;
}
// The texture of a stage (a GL name); the stage count rises to cover it.
void SetStageTexture(GFXDeviceState &state, u32 stage, u32 texture);
} // namespace GFXLitGeometry
