// GFXMaterial: creation, map slots and their kind bits, the texture to bind, comparison.
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include <cmath>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

// Slot, resource type and the bit that tells it, in the order the file names the maps.
const GFXMaterialKind kGFXMaterialKinds[kGFXMaterialKindCount] = {
    {GFXMaterial::kEffectMap0, kResourceTexture, 1, GFXMaterial::kFlagEffectMap0Texture},
    {GFXMaterial::kEffectMap0, kResourceTextureClip, 1, GFXMaterial::kFlagEffectMap0TextureClip},
    {GFXMaterial::kEffectMap0, kResourceRenderMap, 1, GFXMaterial::kFlagEffectMap0RenderMap},
    {GFXMaterial::kEffectMap0, kResourcePixelMap, 2, GFXMaterial::kFlag2EffectMap0PixelMap},
    {GFXMaterial::kEffectMap0, kResourceMovie, 1, GFXMaterial::kFlagEffectMap0Movie},
    {GFXMaterial::kEffectMap1, kResourceTexture, 1, GFXMaterial::kFlagEffectMap1Texture},
    {GFXMaterial::kEffectMap1, kResourceTextureClip, 1, GFXMaterial::kFlagEffectMap1TextureClip},
    {GFXMaterial::kEffectMap1, kResourceRenderMap, 1, GFXMaterial::kFlagEffectMap1RenderMap},
    {GFXMaterial::kEffectMap1, kResourcePixelMap, 2, GFXMaterial::kFlag2EffectMap1PixelMap},
    {GFXMaterial::kEffectMap1, kResourceMovie, 2, GFXMaterial::kFlag2EffectMap1Movie},
    {GFXMaterial::kNormalMap, kResourceTexture, 1, GFXMaterial::kFlagNormalMapTexture},
    {GFXMaterial::kNormalMap, kResourceTextureClip, 1, GFXMaterial::kFlagNormalMapTextureClip},
    {GFXMaterial::kSpecularMap, kResourceTexture, 1, GFXMaterial::kFlagSpecularMapTexture},
    {GFXMaterial::kSpecularMap, kResourceTextureClip, 1, GFXMaterial::kFlagSpecularMapTextureClip},
};

// GetOrCreateTexGen and the scratch record in ReadTexGen both start from this state, so a field
// that an older file lacks has a defined value.
void GFXTexGen::Reset()
{
    mode = 0;
    animationBits = 0;
    for (WaveFunction &wave : waves)
        wave = WaveFunction{kWaveTypeConstant, 0.0f, 0.0f, 0.0f, 0.0f};
    // The scale waves are constant, so their base is the whole value: 1.0 leaves the coordinates
    // at their size, where 0.0 would collapse them to a point.
    waves[kScaleU].base = 1.0f;
    waves[kScaleV].base = 1.0f;
}

bool GFXMaterial::Create(Resource **out)
{
    return CreateInstance<GFXMaterial, kMemGeneral>(out, "material");
}

// A new material has empty slots and no generation records, so neither flag word may start with a
// kind bit or a generation bit. Colours are 0xRRGGBBAA: diffuse 0x7F7F7FFF is a half-bright grey
// with full alpha.
GFXMaterial::GFXMaterial()
    : Resource(kResourceMaterial), addressingMode(0), filteringMode(1), blendingMode(1), sortPriority(127),
      spareByte(0), shininess(128), opacity(255), opacityThreshold(0), emissive(0x000000FF),
      ambient(0x3F3F3FFF), diffuse(0x7F7F7FFF), specular(0x000000FF), fifthColor(0),
      effectIntensity(1.0f), floatParameters{1.0f, 1.0f, 1.0f}, floatParameter4(1.0f), byteParameter(0),
      flags1(kFlagDepthWrite), flags2(kFlag2Default), maps{}, texGens{}
{
    SetFlag(kFlagSavable, true);
}

GFXMaterial::~GFXMaterial()
{
    for (u32 slot = 0; slot < kSlotCount; ++slot)
        ClearMap(slot);
    FreeTexGens();
}

// The answer comes from the kind bits alone, never from the pointer in the slot. For slot 1 with
// 0x4 set in flags2, the scan stops at the row for effect map 1 in word 2 and gives
// kResourceMovie. Kind 6 has no row in the table, so it gives 0.
u32 GFXMaterial::GetMapType(u32 slot) const
{
    for (const GFXMaterialKind &kind : kGFXMaterialKinds)
    {
        if (kind.slot == slot && ((kind.word == 1 ? flags1 : flags2) & kind.bit))
            return kind.type;
    }
    return 0;
}

// Gives up the slot's reference and clears its kind bits together, so that GetMapType cannot name
// a type for an empty slot. The slot is not range-checked and must be below kSlotCount.
void GFXMaterial::ClearMap(u32 slot)
{
    if (maps[slot])
        maps[slot]->Release();
    maps[slot] = nullptr;
    for (const GFXMaterialKind &kind : kGFXMaterialKinds)
    {
        if (kind.slot == slot)
            (kind.word == 1 ? flags1 : flags2) &= ~kind.bit;
    }
    // This mark has no row in kGFXMaterialKinds, so the loop above does not reach it.
    if (slot == kEffectMap0)
        flags2 &= ~kFlag2EffectMap0Kind6;
}

// The slot and type must form a row of kGFXMaterialKinds. Without one the slot would hold the
// resource with no kind bit, and GetSlotTexture would return null for it.
void GFXMaterial::SetMap(u32 slot, u32 type, Resource *resource)
{
    // The new reference first, so that setting the resource a slot holds keeps it alive.
    if (resource)
        resource->AddRef();
    ClearMap(slot);
    if (!resource)
        return;
    maps[slot] = resource;
    // ClearMap has removed the slot's earlier bits and one row at most matches the pair, so the
    // slot ends with a single kind bit.
    for (const GFXMaterialKind &kind : kGFXMaterialKinds)
    {
        if (kind.slot == slot && kind.type == type)
            (kind.word == 1 ? flags1 : flags2) |= kind.bit;
    }
}

void GFXMaterial::SetEffectMap0Texture(GFXTexture *texture)
{
    SetMap(kEffectMap0, kResourceTexture, texture);
}

void GFXMaterial::SetEffectMap0TextureClip(GFXTextureClip *clip)
{
    SetMap(kEffectMap0, kResourceTextureClip, clip);
}

void GFXMaterial::SetEffectMap0RenderMap(GFXRenderMap *map)
{
    SetMap(kEffectMap0, kResourceRenderMap, map);
}

void GFXMaterial::SetEffectMap0PixelMap(GFXPixelMap *map)
{
    SetMap(kEffectMap0, kResourcePixelMap, map);
}

void GFXMaterial::SetEffectMap0Movie(MOVMovie *movie)
{
    SetMap(kEffectMap0, kResourceMovie, movie);
}

// Setting any map in slot 0 later, even a null one, also removes the mark, because SetMap goes
// through ClearMap.
void GFXMaterial::SetEffectMap0Kind6(bool on)
{
    if (on)
    {
        // This must come before the mark is set, since ClearMap clears the mark for slot 0.
        ClearMap(kEffectMap0);
        flags2 |= kFlag2EffectMap0Kind6;
    }
    else
        flags2 &= ~kFlag2EffectMap0Kind6;
}

void GFXMaterial::SetEffectMap1Texture(GFXTexture *texture)
{
    SetMap(kEffectMap1, kResourceTexture, texture);
}

void GFXMaterial::SetEffectMap1TextureClip(GFXTextureClip *clip)
{
    SetMap(kEffectMap1, kResourceTextureClip, clip);
}

void GFXMaterial::SetEffectMap1RenderMap(GFXRenderMap *map)
{
    SetMap(kEffectMap1, kResourceRenderMap, map);
}

void GFXMaterial::SetEffectMap1PixelMap(GFXPixelMap *map)
{
    SetMap(kEffectMap1, kResourcePixelMap, map);
}

void GFXMaterial::SetEffectMap1Movie(MOVMovie *movie)
{
    SetMap(kEffectMap1, kResourceMovie, movie);
}

void GFXMaterial::SetNormalMapTexture(GFXTexture *texture)
{
    SetMap(kNormalMap, kResourceTexture, texture);
}

void GFXMaterial::SetNormalMapTextureClip(GFXTextureClip *clip)
{
    SetMap(kNormalMap, kResourceTextureClip, clip);
}

void GFXMaterial::SetSpecularMapTexture(GFXTexture *texture)
{
    SetMap(kSpecularMap, kResourceTexture, texture);
}

void GFXMaterial::SetSpecularMapTextureClip(GFXTextureClip *clip)
{
    SetMap(kSpecularMap, kResourceTextureClip, clip);
}

// The static casts below are right only while the kind bit matches the object in the slot, which
// SetMap and ClearMap see to. A plain texture is returned without a new reference, so a caller
// that keeps it beyond the slot's hold must add its own.
GFXTexture *GFXMaterial::GetSlotTexture(u32 slot, f32 time) const
{
    Resource *resource = maps[slot];
    if (!resource)
        return nullptr;
    switch (GetMapType(slot))
    {
    case kResourceTexture:
        return static_cast<GFXTexture *>(resource);
    case kResourceTextureClip:
    {
        const GFXTextureClip *clip = static_cast<GFXTextureClip *>(resource);
        // Slots 0 and 1 follow the time; slots 2 and 3 stay on frame 0 whatever time is passed.
        return slot <= kEffectMap1 ? clip->GetFrameAt(time) : clip->GetFrame(0);
    }
    case kResourceRenderMap:
        return static_cast<GFXRenderMap *>(resource)->GetTexture();
    case kResourcePixelMap:
        return static_cast<GFXPixelMap *>(resource)->GetTexture();
    case kResourceMovie:
        return static_cast<MOVMovie *>(resource)->GetTexture();
    default:
        return nullptr;
    }
}

// An existing record is kept with its contents, so repeated calls are harmless to its waves. The
// map must be 0 or 1. If the allocation fails, neither the pointer nor the flag changes.
bool GFXMaterial::GetOrCreateTexGen(u32 map)
{
    if (texGens[map])
        return true;
    GFXTexGen *record =
        static_cast<GFXTexGen *>(Memory::Alloc(sizeof(GFXTexGen), kMemGeneral, __FILE__, __LINE__));
    if (!record)
        return false;
    // The memory comes without a constructor call, so the fields have no defined values until this
    // runs.
    record->Reset();
    texGens[map] = record;
    flags1 |= map == 0 ? kFlagEffectMap0TexGen : kFlagEffectMap1TexGen;
    return true;
}

// The size given to Memory::Free has to match the one allocated in GetOrCreateTexGen. The two
// flags go with the records, because the file reader takes a set flag to mean that a record
// follows.
void GFXMaterial::FreeTexGens()
{
    for (u32 map = 0; map < 2; ++map)
    {
        if (texGens[map])
            Memory::Free(texGens[map], sizeof(GFXTexGen));
        texGens[map] = nullptr;
    }
    flags1 &= ~(kFlagEffectMap0TexGen | kFlagEffectMap1TexGen);
}

void GFXMaterial::SetAlphaField(u8 value)
{
    // The mask drops what does not fit in two bits and protects kFlagTranslucent just above the
    // field. A value of 5 shifts to 0x50000000 and is masked to 0x10000000, which stores 1.
    flags1 = (flags1 & ~kFlagAlphaFieldMask) | ((u32(value) << kFlagAlphaFieldShift) & kFlagAlphaFieldMask);
}

// Switching on and then off is not a round trip: kFlagTranslucent stays set and has to be cleared
// through SetMaterialFlag.
void GFXMaterial::SetHighBits(bool on)
{
    if (on)
        flags1 |= kFlagTranslucent | kFlagHigh;
    else
        flags1 &= ~kFlagHigh;
}

// Indices 1 to 3 are shifted down by one, so index 2 writes floatParameters[1]. An index above 4
// is ignored.
void GFXMaterial::SetParameter(u32 index, f32 value)
{
    if (index == 0)
        effectIntensity = value;
    else if (index <= 3)
        floatParameters[index - 1] = value;
    else if (index == 4)
        floatParameter4 = value;
}

// Generation records are compared by address, so two materials that each own a record differ even
// when the waves in them are the same. The resource name plays no part.
bool GFXMaterial::IsEqual(const GFXMaterial *other) const
{
    if (!other)
        return false;
    // The tolerance is absolute. Floats of 16 and more lie at least about 1.9e-6 apart, so there
    // only identical values match. A NaN matches nothing, itself included.
    auto near = [](f32 a, f32 b) { return std::fabs(a - b) < 1e-6f; };
    for (u32 i = 0; i < 3; ++i)
    {
        if (!near(floatParameters[i], other->floatParameters[i]))
            return false;
    }
    for (u32 slot = 0; slot < kSlotCount; ++slot)
    {
        if (maps[slot] != other->maps[slot])
            return false;
    }
    return flags1 == other->flags1 && flags2 == other->flags2 && addressingMode == other->addressingMode &&
           filteringMode == other->filteringMode && blendingMode == other->blendingMode &&
           sortPriority == other->sortPriority && spareByte == other->spareByte &&
           shininess == other->shininess && opacity == other->opacity &&
           opacityThreshold == other->opacityThreshold && emissive == other->emissive &&
           ambient == other->ambient && diffuse == other->diffuse && specular == other->specular &&
           fifthColor == other->fifthColor && texGens[0] == other->texGens[0] &&
           texGens[1] == other->texGens[1] && near(effectIntensity, other->effectIntensity) &&
           near(floatParameter4, other->floatParameter4) && byteParameter == other->byteParameter;
}

// Lists the maps that pass the filter and returns whether the list gained an entry here or in a
// nested resource.
bool GFXMaterial::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    bool added = false;
    for (u32 slot = 0; slot < kSlotCount; ++slot)
    {
        Resource *resource = maps[slot];
        if (!resource)
            continue;
        const u32 type = GetMapType(slot);
        if ((type == typeFilter || typeFilter == kAllTypes) && (!onlyModified || resource->IsModified()))
        {
            ResourceReference reference;
            reference.type = static_cast<u8>(type);
            reference.name.Assign(resource->GetName());
            // The |= evaluates its right side even when added is already true; a short-circuiting
            // || would stop adding after the first success.
            added |= out.AddUnique(reference);
        }
        // The resources behind a clip, render map or movie are the material's too.
        const bool effectMap = slot <= kEffectMap1;
        // This stands outside the filter test on purpose: a clip that is itself unmodified or of
        // another type can still lead to a texture that passes.
        if (type == kResourceTextureClip ||
            (effectMap && (type == kResourceRenderMap || type == kResourceMovie)))
            added |= resource->GetReferencedResources(typeFilter, out, onlyModified);
    }
    return added;
}
