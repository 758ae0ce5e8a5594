// GFXMeshInstance: the per-subset material overrides and the textures their maps stand for.
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{
const f32 kEpsilon = 1e-6f;

// Values not above 0 (NaN included) give 0, values of 1 or more give 1.
f32 ClampUnit(f32 value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value >= 1.0f ? 1.0f : value;
}

// value x 255 truncated toward zero, its low 16 bits read as a signed number, then kept
// within 0..255. A product that fits no integer, and NaN, are clamped instead.
u8 ToByteWrapped(f32 value)
{
    const f32 product = value * 255.0f;
    if (!(product > -2147483648.0f))
        return 0;
    if (!(product < 2147483648.0f))
        return 255;
    const s16 low = (s16)(u16)((u32)(s32)product & 0xFFFFu);
    if (low < 0)
        return 0;
    return low > 255 ? 255 : (u8)low;
}

bool AwayFrom(const f32 *values, u32 count, f32 reference)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (std::fabs(values[i] - reference) >= kEpsilon)
            return true;
    }
    return false;
}

void SetBit(u16 &bits, u16 bit, bool on)
{
    bits = on ? (u16)(bits | bit) : (u16)(bits & ~bit);
}

const u16 kSlotBits[GFXMaterialOverride::kSlotCount] = {
    GFXMaterialOverride::kBitEffectMap0, GFXMaterialOverride::kBitEffectMap1,
    GFXMaterialOverride::kBitNormalMap, GFXMaterialOverride::kBitSpecularMap};
} // namespace

bool GFXMeshInstance::EnsureMaterialOverride(u32 subset)
{
    if ((u64)subset + 1 > 0xFFFFFFFu)
        return false;
    if (overrides.count <= subset && overrides.capacity <= subset && !overrides.SetCapacity(subset + 1))
        return false;
    while (overrides.count <= subset)
    {
        GFXMaterialOverride &record = overrides.items[overrides.AddEmpty(false)];
        std::memset(static_cast<void *>(&record), 0, sizeof(record));
        record.effectMap0UVScale[0] = record.effectMap0UVScale[1] = 1.0f;
        record.effectMap1UVScale[0] = record.effectMap1UVScale[1] = 1.0f;
    }
    state |= kStateOverrides;
    return true;
}

GFXMaterialOverride *GFXMeshInstance::GetOverrideRecord(u32 subset)
{
    return EnsureMaterialOverride(subset) ? &overrides.items[subset] : nullptr;
}

bool GFXMeshInstance::SetOverrideColor(u32 subset, u32 GFXMaterialOverride::*field, u32 color, u16 bit)
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return false;
    record->*field = color;
    SetBit(record->bits, bit, (color & 0xFFu) != 0);
    return true;
}

bool GFXMeshInstance::OverrideEmissive(u32 subset, u32 color)
{
    return SetOverrideColor(subset, &GFXMaterialOverride::emissive, color, GFXMaterialOverride::kBitEmissive);
}

bool GFXMeshInstance::OverrideAmbient(u32 subset, u32 color)
{
    return SetOverrideColor(subset, &GFXMaterialOverride::ambient, color, GFXMaterialOverride::kBitAmbient);
}

bool GFXMeshInstance::OverrideDiffuse(u32 subset, u32 color)
{
    return SetOverrideColor(subset, &GFXMaterialOverride::diffuse, color, GFXMaterialOverride::kBitDiffuse);
}

bool GFXMeshInstance::OverrideSpecular(u32 subset, u32 color)
{
    return SetOverrideColor(subset, &GFXMaterialOverride::specular, color, GFXMaterialOverride::kBitSpecular);
}

bool GFXMeshInstance::OverrideShininess(u32 subset, f32 shininess, f32 factor)
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return false;
    record->shininess = ToByteWrapped(shininess);
    record->shininessFactor = ToByteWrapped(factor);
    return true;
}

bool GFXMeshInstance::SetOverrideValue(u32 subset, f32 GFXMaterialOverride::*valueField,
                                       f32 GFXMaterialOverride::*factorField, f32 value, f32 factor, u16 bit)
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return false;
    record->*valueField = ClampUnit(value);
    record->*factorField = ClampUnit(factor);
    if (bit)
        SetBit(record->bits, bit, factor > kEpsilon);
    return true;
}

bool GFXMeshInstance::OverrideOpacity(u32 subset, f32 value, f32 factor)
{
    return SetOverrideValue(subset, &GFXMaterialOverride::opacity, &GFXMaterialOverride::opacityFactor, value,
                            factor, GFXMaterialOverride::kBitOpacity);
}

bool GFXMeshInstance::OverrideOpacityThreshold(u32 subset, f32 value, f32 factor)
{
    return SetOverrideValue(subset, &GFXMaterialOverride::opacityThreshold,
                            &GFXMaterialOverride::opacityThresholdFactor, value, factor,
                            GFXMaterialOverride::kBitOpacityThreshold);
}

bool GFXMeshInstance::OverrideEffectIntensity(u32 subset, f32 value, f32 factor)
{
    return SetOverrideValue(subset, &GFXMaterialOverride::effectIntensity,
                            &GFXMaterialOverride::effectIntensityFactor, value, factor, 0);
}

bool GFXMeshInstance::SetReservedOverridePair(u32 subset, f32 a, f32 b)
{
    return SetOverrideValue(subset, &GFXMaterialOverride::reserved0, &GFXMaterialOverride::reserved1, a, b,
                            0);
}

void GFXMeshInstance::SetOverrideMap(u32 subset, u32 slot, u8 kind, Resource *map)
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return;
    ReplaceReference(record->maps[slot], map);
    record->mapKinds[slot] = map ? kind : (u8)kMapTypeUnknown;
    SetBit(record->bits, kSlotBits[slot], map != nullptr);
}

void GFXMeshInstance::OverrideEffectMap0Texture(u32 s, GFXTexture *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap0, kMapTypeTexture, m);
}
void GFXMeshInstance::OverrideEffectMap0TextureClip(u32 s, GFXTextureClip *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap0, kMapTypeTextureClip, m);
}
void GFXMeshInstance::OverrideEffectMap0RenderMap(u32 s, GFXRenderMap *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap0, kMapTypeRenderMap, m);
}
void GFXMeshInstance::OverrideEffectMap0Movie(u32 s, MOVMovie *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap0, kMapTypeMovie, m);
}
void GFXMeshInstance::OverrideEffectMap0PixelMap(u32 s, GFXPixelMap *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap0, kMapTypePixelMap, m);
}
void GFXMeshInstance::OverrideEffectMap1Texture(u32 s, GFXTexture *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap1, kMapTypeTexture, m);
}
void GFXMeshInstance::OverrideEffectMap1TextureClip(u32 s, GFXTextureClip *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap1, kMapTypeTextureClip, m);
}
void GFXMeshInstance::OverrideEffectMap1RenderMap(u32 s, GFXRenderMap *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap1, kMapTypeRenderMap, m);
}
void GFXMeshInstance::OverrideEffectMap1Movie(u32 s, MOVMovie *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap1, kMapTypeMovie, m);
}
void GFXMeshInstance::OverrideEffectMap1PixelMap(u32 s, GFXPixelMap *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kEffectMap1, kMapTypePixelMap, m);
}
void GFXMeshInstance::OverrideNormalMapTexture(u32 s, GFXTexture *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kNormalMap, kMapTypeTexture, m);
}
void GFXMeshInstance::OverrideNormalMapTextureClip(u32 s, GFXTextureClip *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kNormalMap, kMapTypeTextureClip, m);
}
void GFXMeshInstance::OverrideNormalMapRenderMap(u32 s, GFXRenderMap *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kNormalMap, kMapTypeRenderMap, m);
}
void GFXMeshInstance::OverrideNormalMapMovie(u32 s, MOVMovie *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kNormalMap, kMapTypeMovie, m);
}
void GFXMeshInstance::OverrideNormalMapPixelMap(u32 s, GFXPixelMap *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kNormalMap, kMapTypePixelMap, m);
}
void GFXMeshInstance::OverrideSpecularMapTexture(u32 s, GFXTexture *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kSpecularMap, kMapTypeTexture, m);
}
void GFXMeshInstance::OverrideSpecularMapTextureClip(u32 s, GFXTextureClip *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kSpecularMap, kMapTypeTextureClip, m);
}
void GFXMeshInstance::OverrideSpecularMapRenderMap(u32 s, GFXRenderMap *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kSpecularMap, kMapTypeRenderMap, m);
}
void GFXMeshInstance::OverrideSpecularMapMovie(u32 s, MOVMovie *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kSpecularMap, kMapTypeMovie, m);
}
void GFXMeshInstance::OverrideSpecularMapPixelMap(u32 s, GFXPixelMap *m)
{
    SetOverrideMap(s, GFXMaterialOverride::kSpecularMap, kMapTypePixelMap, m);
}

void GFXMeshInstance::SetEffectMap0AdditionalUVOffset(u32 subset, const f32 uv[2])
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return;
    Memory::Copy(record->effectMap0UVOffset, uv, sizeof(record->effectMap0UVOffset));
    SetBit(record->bits, GFXMaterialOverride::kBitEffectMap0UVOffset, AwayFrom(uv, 2, 0.0f));
}

void GFXMeshInstance::SetEffectMap1AdditionalUVOffset(u32 subset, const f32 uv[2])
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return;
    Memory::Copy(record->effectMap1UVOffset, uv, sizeof(record->effectMap1UVOffset));
    SetBit(record->bits, GFXMaterialOverride::kBitEffectMap1UVOffset, AwayFrom(uv, 2, 0.0f));
}

void GFXMeshInstance::SetEffectMap0AdditionalUVScale(u32 subset, const f32 uv[2])
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return;
    Memory::Copy(record->effectMap0UVScale, uv, sizeof(record->effectMap0UVScale));
    SetBit(record->bits, GFXMaterialOverride::kBitEffectMap0UVScale, AwayFrom(uv, 2, 1.0f));
}

void GFXMeshInstance::SetEffectMap1AdditionalUVScale(u32 subset, const f32 uv[2])
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return;
    Memory::Copy(record->effectMap1UVScale, uv, sizeof(record->effectMap1UVScale));
    SetBit(record->bits, GFXMaterialOverride::kBitEffectMap1UVScale, AwayFrom(uv, 2, 1.0f));
}

void GFXMeshInstance::SetEffectMap0AdditionalUVRotation(u32 subset, const f32 rotation[3])
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return;
    Memory::Copy(record->effectMap0UVRotation, rotation, sizeof(record->effectMap0UVRotation));
    SetBit(record->bits, GFXMaterialOverride::kBitEffectMap0UVRotation, AwayFrom(rotation + 2, 1, 0.0f));
}

void GFXMeshInstance::SetEffectMap1AdditionalUVRotation(u32 subset, const f32 rotation[3])
{
    GFXMaterialOverride *record = GetOverrideRecord(subset);
    if (!record)
        return;
    Memory::Copy(record->effectMap1UVRotation, rotation, sizeof(record->effectMap1UVRotation));
}

void GFXMeshInstance::ClearMaterialOverrides()
{
    for (u32 i = overrides.count; i-- > 0;)
    {
        for (Resource *&map : overrides.items[i].maps)
        {
            if (map)
                map->Release();
            map = nullptr;
        }
    }
    overrides.Clear(false);
}

GFXTexture *GFXMeshInstance::GetOverrideTexture(u32 subset, u32 slot, f32 time) const
{
    if (!(state & kStateOverrides) || subset >= overrides.count)
        return nullptr;
    Resource *map = overrides.items[subset].maps[slot];
    if (!map)
        return nullptr;
    switch (overrides.items[subset].mapKinds[slot])
    {
    case kMapTypeTexture:
        return static_cast<GFXTexture *>(map);
    case kMapTypeTextureClip:
        return static_cast<GFXTextureClip *>(map)->GetFrameAt(time);
    case kMapTypeRenderMap:
        return static_cast<GFXRenderMap *>(map)->GetTexture();
    case kMapTypeMovie:
        return static_cast<MOVMovie *>(map)->GetTexture();
    case kMapTypePixelMap:
        return static_cast<GFXPixelMap *>(map)->GetTexture();
    default:
        return nullptr;
    }
}

GFXTexture *GFXMeshInstance::GetEffectMap0OverrideTexture(u32 subset, f32 time) const
{
    return GetOverrideTexture(subset, GFXMaterialOverride::kEffectMap0, time);
}

GFXTexture *GFXMeshInstance::GetEffectMap1OverrideTexture(u32 subset, f32 time) const
{
    return GetOverrideTexture(subset, GFXMaterialOverride::kEffectMap1, time);
}

GFXTexture *GFXMeshInstance::GetNormalMapOverrideTexture(u32 subset, f32 time) const
{
    return GetOverrideTexture(subset, GFXMaterialOverride::kNormalMap, time);
}

GFXTexture *GFXMeshInstance::GetSpecularMapOverrideTexture(u32 subset, f32 time) const
{
    return GetOverrideTexture(subset, GFXMaterialOverride::kSpecularMap, time);
}
