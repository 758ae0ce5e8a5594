// The script package "shape": the four map slots of the subsets' materials, overridden per
// subset with a resource of any map kind and read back, the extra UV offset, scale and
// rotation of the two effect maps, and the movie effect map 0 shows.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Shape;

namespace
{
// SetUV multiplies by this and PushUVRotation by its inverse below, so scripts deal in degrees
// while the override records hold radians: 90 becomes about 1.5708 on the way in and about 90
// again on the way out.
const f32 kDegreesToRadians = 0.017453292f;
const f32 kRadiansToDegrees = 57.29578f;

// The resource type of each map kind scripts name (kMapTypeTexture to kMapTypePixelMap).
const u32 kMapResourceTypes[] = {
    0, kResourceTexture, kResourceTextureClip, kResourceRenderMap, kResourceMovie, kResourcePixelMap};

// The script's map kind of a resource type; 0 for the others.
u8 GetMapKind(u32 resourceType)
{
    // The search starts at kind 1, so the 0 that fills entry 0 of the table is never taken for a
    // match, and a resource type of 0 falls through to the unknown kind. The position in the table
    // is the kind itself, so its rows must stay in the order of the kMapType constants.
    for (u8 kind = kMapTypeTexture; kind <= kMapTypePixelMap; ++kind)
    {
        if (kMapResourceTypes[kind] == resourceType)
            return kind;
    }
    return kMapTypeUnknown;
}

// The instance's override operation of one slot and kind, taking the resource as its class.
typedef void (*MapOverride)(GFXMeshInstance &instance, u32 subset, Resource *map);
// The setters of the instance differ in their parameter type, so they cannot share one table
// directly. Each instantiation wraps one setter behind the common MapOverride signature. The cast
// is unchecked: the resource must already be of type T, or null, which casts to a null T.
template <typename T, void (GFXMeshInstance::*apply)(u32, T *)>
void OverrideMap(GFXMeshInstance &instance, u32 subset, Resource *map)
{
    (instance.*apply)(subset, static_cast<T *>(map));
}
typedef GFXMeshInstance I;
// By slot, then by kind 1 to 5.
const MapOverride kMapOverrides[GFXMaterialOverride::kSlotCount][kMapTypePixelMap] = {
    {OverrideMap<GFXTexture, &I::OverrideEffectMap0Texture>,
     OverrideMap<GFXTextureClip, &I::OverrideEffectMap0TextureClip>,
     OverrideMap<GFXRenderMap, &I::OverrideEffectMap0RenderMap>,
     OverrideMap<MOVMovie, &I::OverrideEffectMap0Movie>,
     OverrideMap<GFXPixelMap, &I::OverrideEffectMap0PixelMap>},
    {OverrideMap<GFXTexture, &I::OverrideEffectMap1Texture>,
     OverrideMap<GFXTextureClip, &I::OverrideEffectMap1TextureClip>,
     OverrideMap<GFXRenderMap, &I::OverrideEffectMap1RenderMap>,
     OverrideMap<MOVMovie, &I::OverrideEffectMap1Movie>,
     OverrideMap<GFXPixelMap, &I::OverrideEffectMap1PixelMap>},
    {OverrideMap<GFXTexture, &I::OverrideNormalMapTexture>,
     OverrideMap<GFXTextureClip, &I::OverrideNormalMapTextureClip>,
     OverrideMap<GFXRenderMap, &I::OverrideNormalMapRenderMap>,
     OverrideMap<MOVMovie, &I::OverrideNormalMapMovie>,
     OverrideMap<GFXPixelMap, &I::OverrideNormalMapPixelMap>},
    {OverrideMap<GFXTexture, &I::OverrideSpecularMapTexture>,
     OverrideMap<GFXTextureClip, &I::OverrideSpecularMapTextureClip>,
     OverrideMap<GFXRenderMap, &I::OverrideSpecularMapRenderMap>,
     OverrideMap<MOVMovie, &I::OverrideSpecularMapMovie>,
     OverrideMap<GFXPixelMap, &I::OverrideSpecularMapPixelMap>},
};

// The subsets first to end - 1 whose slot gets the found map.
struct MapTarget
{
    // Borrowed: the target lives on the stack of the call that fills it and owns nothing.
    GFXMeshInstance *instance;
    // The row in kMapOverrides, in the numbering of GFXMaterialOverride.
    u32 slot;
    // InstallMap needs 1 to 5 here. The script functions below fill in 0 because OverrideMaps
    // takes the kind from the script's arguments and does not look at this field.
    u8 kind;
    // A half-open range: subset 4 alone is first 4, end 5, and a whole mesh of 3 subsets is first
    // 0, end 3.
    u32 first;
    u32 end;
};

// The callback OverrideSubsetMaps hands to UseAIModelResource together with its MapTarget. The
// requested resource type came from the same kind that picks the setter here, which is what makes
// the unchecked cast in OverrideMap hold.
bool InstallMap(Resource *map, void *context)
{
    const MapTarget &target = *static_cast<const MapTarget *>(context);
    // The table has no column for kind 0, hence the - 1: kind 4, a movie, uses column 3. An empty
    // range installs nothing and still returns true.
    for (u32 subset = target.first; subset < target.end; ++subset)
        kMapOverrides[target.slot][target.kind - 1](*target.instance, subset, map);
    return true;
}

// The map named at `nameIndex`, of the kind at `nameIndex` + 1 when the call ends there and
// a texture otherwise, into the slot of the target's subsets.
void OverrideMaps(lua_State *L, int nameIndex, const MapTarget &target)
{
    // The kind counts only as the very last argument. With the name at 3, a call of four arguments
    // reads the kind from 4, while calls of three or of five arguments both mean a texture.
    const u32 kind =
        lua_gettop(L) == nameIndex + 1 ? GetUnsigned8Argument(L, nameIndex + 1) : u32(kMapTypeTexture);
    // Only the instance, slot and range of the target are passed on; the kind is the one just
    // read.
    OverrideSubsetMaps(*target.instance, target.slot, kind, target.first, target.end,
                       GetStringArgument(L, nameIndex));
}
} // namespace

// The operation behind both the script functions and the native callbacks, so a change here
// reaches both. It has three outcomes: a missing name passes null to the slot of each subset, an
// unknown kind changes nothing, and otherwise the named resource is requested and installed
// through InstallMap.
void AIScriptAPI::Shape::OverrideSubsetMaps(GFXMeshInstance &instance, u32 slot, u32 kind, u32 first, u32 end,
                                            const char *name)
{
    // This test comes before the one on the kind, so an empty name takes effect even with a kind
    // outside the range, such as 9.
    if (!name || !*name)
    {
        // With no resource there is no class to match, so the texture column serves for a null map
        // whatever kind was asked for.
        for (u32 subset = first; subset < end; ++subset)
            kMapOverrides[slot][0](instance, subset, nullptr);
        return;
    }
    // Guards both tables: kMapResourceTypes ends at the pixel map, and kind 0 would make the index
    // kind - 1 wrap around in InstallMap.
    if (kind < kMapTypeTexture || kind > kMapTypePixelMap)
        return;
    // Narrowing the kind to a byte loses nothing after the range check. The target is a local, so
    // InstallMap may use it only while UseAIModelResource is running.
    MapTarget target = {&instance, slot, u8(kind), first, end};
    UseAIModelResource(kMapResourceTypes[kind], name, InstallMap, &target);
}

// The resource a material's slot shows and its map kind: the slot's own resource for a
// render map, pixel map, texture clip or movie, else the slot's texture; null and 0 for an
// empty slot and for effect map 0's device map.
const Resource *AIScriptAPI::Shape::GetMaterialMap(const GFXMaterial &material, u32 slot, u8 &kind)
{
    // The slot here is numbered by GFXMaterial, not by GFXMaterialOverride as in the override
    // functions.
    kind = GetMapKind(material.GetMapType(slot));
    // These four kinds are returned as they are stored; a texture or an unknown type goes on to
    // the material's own getters below.
    if (kind != kMapTypeUnknown && kind != kMapTypeTexture)
        return material.GetMap(slot);
    // Tested before the switch, so that for such a material the effect map 0 getter is not asked
    // at all.
    if (slot == GFXMaterial::kEffectMap0 && (material.GetFlags2() & GFXMaterial::kFlag2EffectMap0Kind6))
        return nullptr;
    const GFXTexture *texture = nullptr;
    switch (slot)
    {
    case GFXMaterial::kEffectMap0:
        texture = material.GetEffectMap0(0.0f);
        break;
    case GFXMaterial::kEffectMap1:
        texture = material.GetEffectMap1(0.0f);
        break;
    case GFXMaterial::kNormalMap:
        texture = material.GetNormalMap();
        break;
    // Takes the specular map and, with it, every slot value not listed above.
    default:
        texture = material.GetSpecularMap();
        break;
    }
    // Set even when the getter returned null, so callers must test the returned pointer before
    // they use the kind, as PushMaterialMap does.
    kind = kMapTypeTexture;
    return texture;
}

// Finds the movie in two places: the subset's override record first, then the material's own
// effect map 0. The play, pause, stop, progress and colour functions below all reach their movie
// this way and treat null as nothing to do or as -1.
MOVMovie *AIScriptAPI::Shape::GetEffectMap0Movie(const GFXMeshInstance *instance, u32 subset)
{
    const GFXMaterial *material = instance ? instance->GetSubsetMaterial(subset) : nullptr;
    // A subset without a material yields null before its override record is looked at.
    if (!material)
        return nullptr;
    const GFXMaterialOverride *record = GetOverride(instance, subset);
    // The recorded kind is what justifies the cast, because maps holds plain Resource pointers.
    if (record && record->mapKinds[GFXMaterialOverride::kEffectMap0] == kMapTypeMovie)
        return static_cast<MOVMovie *>(record->maps[GFXMaterialOverride::kEffectMap0]);
    // The same rule for the material: the type is compared before the cast to MOVMovie.
    if (material->GetMapType(GFXMaterial::kEffectMap0) != kResourceMovie)
        return nullptr;
    return static_cast<MOVMovie *>(material->GetMap(GFXMaterial::kEffectMap0));
}

void AIScriptAPI::Shape::SetMovieTransparentColor(MOVMovie &movie, f32 red, f32 green, f32 blue,
                                                  f32 tolerance)
{
    // Written as a negated >= because every comparison with NaN is false: tolerance < 0 would let
    // NaN through to the packing. A tolerance of exactly 0 keeps the key colour on.
    if (!(tolerance >= 0.0f))
    {
        movie.ClearTransparentColor();
        return;
    }
    u32 color;
    // The tolerance travels as the fourth component of the packed colour, so the movie receives
    // colour and tolerance in one value.
    PackColorRGBA(color, red, green, blue, tolerance);
    movie.SetTransparentColor(color);
}

namespace
{
// shape.overrideMeshSubsetMaterial<Slot> (hObject, nSubsetIndex, sMapName, kMapType)
int OverrideSubsetMap(lua_State *L, u32 slot)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    u32 subset = 0;
    // The instance is tested first because the subset check dereferences it. The braces build a
    // range of one subset, subset to subset + 1.
    if (instance && GetGrowableSubsetArgument(L, 2, *instance, subset))
        OverrideMaps(L, 3, {instance, slot, 0, subset, subset + 1});
    return 0;
}

// shape.overrideMeshMaterial<Slot> (hObject, sMapName, kMapType): every subset of the mesh.
int OverrideMeshMap(lua_State *L, u32 slot)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    // Without an instance or with no subsets the count is 0, and the function ends before it reads
    // a name or requests a resource.
    const u32 count = instance ? GetSubsetCount(*instance) : 0;
    if (count)
        OverrideMaps(L, 2, {instance, slot, 0, 0, count});
    return 0;
}

// shape.getMeshSubsetMaterial<Slot>Override (hObject, nSubsetIndex) -> sMapName[, kMapType]:
// the kind only with `withKind`.
int PushMapOverride(lua_State *L, u32 slot, bool withKind)
{
    const GFXMaterialOverride *record = GetOverrideArgument(L);
    // Null both for a subset without a record and for a record that leaves this slot alone;
    // scripts see the two cases alike, as an empty name.
    const Resource *map = record ? record->maps[slot] : nullptr;
    if (map)
        PushString(L, map->GetName());
    else
        PushText(L, "");
    // A map can only come from a record, so testing the map is enough before mapKinds is read. A
    // movie override gives its name and 4; no override gives an empty name and 0. The return value
    // is the number of results pushed.
    return withKind ? 1 + PushNumber(L, map ? record->mapKinds[slot] : 0.0f) : 1;
}

// shape.getMeshSubsetMaterial<Slot> (hObject, nSubsetIndex) -> sMapName, kMapType: the
// material's own map, overrides aside.
int PushMaterialMap(lua_State *L, u32 slot)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    // The material comes straight from the instance without a look at the override record, which
    // is how the result stays independent of overrides.
    const GFXMaterial *material = instance ? instance->GetSubsetMaterial(GetUnsignedArgument(L, 2)) : nullptr;
    u8 kind = 0;
    const Resource *map = material ? GetMaterialMap(*material, slot, kind) : nullptr;
    if (!map)
        return PushText(L, "") + PushNumber(L, 0.0f);
    PushString(L, map->GetName());
    return 1 + PushNumber(L, kind);
}

// One pointer type for the six UV setters. The array length is not part of it, so the count given
// to SetUV must match what the setter reads.
typedef void (GFXMeshInstance::*UVSetter)(u32 subset, const f32 values[]);

// shape.setMeshSubsetMaterialEffectMap<N>AdditionalUV<Part> (hObject, nSubsetIndex, ...):
// `count` numbers from argument 3; with `angle` the last is degrees, stored in radians.
int SetUV(lua_State *L, UVSetter apply, u32 count, bool angle)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    u32 subset = 0;
    // Leaves before any number is read, so a missing instance or a refused subset changes nothing.
    if (!instance || !GetGrowableSubsetArgument(L, 2, *instance, subset))
        return 0;
    // Room for the longest case, a rotation. With a count of 2 the third element stays unset, so a
    // setter used that way must read only two values.
    f32 values[3];
    for (u32 i = 0; i < count; ++i)
        values[i] = GetNumberArgument(L, 3 + int(i));
    // Only the last number is an angle; those before it pass unchanged. Arguments 0.5, 0.5, 90
    // reach the setter as 0.5, 0.5, 1.5708.
    if (angle)
        values[count - 1] *= kDegreesToRadians;
    (instance->*apply)(subset, values);
    return 0;
}

// The getters of the UV values: a default record's values without a record.
int PushUV(lua_State *L, f32 (GFXMaterialOverride::*field)[2], f32 neutral)
{
    const GFXMaterialOverride *record = GetOverrideArgument(L);
    // The neutral value is 0 for an offset and 1 for a scale, the values that leave a coordinate
    // unchanged when added or multiplied.
    PushNumber(L, record ? (record->*field)[0] : neutral);
    return 1 + PushNumber(L, record ? (record->*field)[1] : neutral);
}

int PushUVRotation(lua_State *L, f32 (GFXMaterialOverride::*field)[3])
{
    const GFXMaterialOverride *record = GetOverrideArgument(L);
    PushNumber(L, record ? (record->*field)[0] : 0.0f);
    PushNumber(L, record ? (record->*field)[1] : 0.0f);
    // Undoes the conversion of SetUV, so a script reads back the degrees it set, apart from float
    // rounding.
    return 2 + PushNumber(L, record ? (record->*field)[2] * kRadiansToDegrees : 0.0f);
}

// The movie effect map 0 of the subset argument 2 names shows.
MOVMovie *GetEffectMap0MovieArgument(lua_State *L)
{
    // The instance may be null here; GetEffectMap0Movie tests it.
    return GetEffectMap0Movie(GetMeshInstanceArgument(L), GetUnsignedArgument(L, 2));
}
} // namespace

// This and the next seven functions only bind a slot to the subset or the whole-mesh variant. The
// slot must be a GFXMaterialOverride constant, since it picks the row of kMapOverrides.
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialEffectMap0(lua_State *L)
{
    return OverrideSubsetMap(L, GFXMaterialOverride::kEffectMap0);
}
int AIScriptAPI::Shape::OverrideMeshMaterialEffectMap0(lua_State *L)
{
    return OverrideMeshMap(L, GFXMaterialOverride::kEffectMap0);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialEffectMap1(lua_State *L)
{
    return OverrideSubsetMap(L, GFXMaterialOverride::kEffectMap1);
}
int AIScriptAPI::Shape::OverrideMeshMaterialEffectMap1(lua_State *L)
{
    return OverrideMeshMap(L, GFXMaterialOverride::kEffectMap1);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialNormalMap(lua_State *L)
{
    return OverrideSubsetMap(L, GFXMaterialOverride::kNormalMap);
}
int AIScriptAPI::Shape::OverrideMeshMaterialNormalMap(lua_State *L)
{
    return OverrideMeshMap(L, GFXMaterialOverride::kNormalMap);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialSpecularMap(lua_State *L)
{
    return OverrideSubsetMap(L, GFXMaterialOverride::kSpecularMap);
}
int AIScriptAPI::Shape::OverrideMeshMaterialSpecularMap(lua_State *L)
{
    return OverrideMeshMap(L, GFXMaterialOverride::kSpecularMap);
}

// Effect map 0 is the one slot whose getter also returns the kind. Changing the flag in one of
// these four changes how many results scripts receive.
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap0Override(lua_State *L)
{
    return PushMapOverride(L, GFXMaterialOverride::kEffectMap0, true);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap1Override(lua_State *L)
{
    return PushMapOverride(L, GFXMaterialOverride::kEffectMap1, false);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialNormalMapOverride(lua_State *L)
{
    return PushMapOverride(L, GFXMaterialOverride::kNormalMap, false);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialSpecularMapOverride(lua_State *L)
{
    return PushMapOverride(L, GFXMaterialOverride::kSpecularMap, false);
}

// These four pass GFXMaterial constants, because GetMaterialMap compares the slot with those and
// hands it to the material.
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap0(lua_State *L)
{
    return PushMaterialMap(L, GFXMaterial::kEffectMap0);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap1(lua_State *L)
{
    return PushMaterialMap(L, GFXMaterial::kEffectMap1);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialNormalMap(lua_State *L)
{
    return PushMaterialMap(L, GFXMaterial::kNormalMap);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialSpecularMap(lua_State *L)
{
    return PushMaterialMap(L, GFXMaterial::kSpecularMap);
}

// In the six setters the count and the angle flag belong to the setter named beside them: 2 and
// false for offset and scale, 3 and true for rotation.
int AIScriptAPI::Shape::SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State *L)
{
    return SetUV(L, &GFXMeshInstance::SetEffectMap0AdditionalUVOffset, 2, false);
}
int AIScriptAPI::Shape::SetMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State *L)
{
    return SetUV(L, &GFXMeshInstance::SetEffectMap0AdditionalUVScale, 2, false);
}
int AIScriptAPI::Shape::SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State *L)
{
    return SetUV(L, &GFXMeshInstance::SetEffectMap0AdditionalUVRotation, 3, true);
}
int AIScriptAPI::Shape::SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State *L)
{
    return SetUV(L, &GFXMeshInstance::SetEffectMap1AdditionalUVOffset, 2, false);
}
int AIScriptAPI::Shape::SetMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State *L)
{
    return SetUV(L, &GFXMeshInstance::SetEffectMap1AdditionalUVScale, 2, false);
}
int AIScriptAPI::Shape::SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State *L)
{
    return SetUV(L, &GFXMeshInstance::SetEffectMap1AdditionalUVRotation, 3, true);
}

int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State *L)
{
    return PushUV(L, &GFXMaterialOverride::effectMap0UVOffset, 0.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State *L)
{
    return PushUV(L, &GFXMaterialOverride::effectMap0UVScale, 1.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State *L)
{
    return PushUVRotation(L, &GFXMaterialOverride::effectMap0UVRotation);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State *L)
{
    return PushUV(L, &GFXMaterialOverride::effectMap1UVOffset, 0.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State *L)
{
    return PushUV(L, &GFXMaterialOverride::effectMap1UVScale, 1.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State *L)
{
    return PushUVRotation(L, &GFXMaterialOverride::effectMap1UVRotation);
}

// shape.playMeshSubsetMaterialEffectMap0Movie (hObject, nSubsetIndex)
int AIScriptAPI::Shape::PlayMeshSubsetMaterialEffectMap0Movie(lua_State *L)
{
    // Without a movie the call does nothing and reports nothing to the script; pause and stop
    // behave the same.
    if (MOVMovie *movie = GetEffectMap0MovieArgument(L))
        movie->Play();
    return 0;
}
int AIScriptAPI::Shape::PauseMeshSubsetMaterialEffectMap0Movie(lua_State *L)
{
    if (MOVMovie *movie = GetEffectMap0MovieArgument(L))
        movie->Pause();
    return 0;
}
int AIScriptAPI::Shape::StopMeshSubsetMaterialEffectMap0Movie(lua_State *L)
{
    if (MOVMovie *movie = GetEffectMap0MovieArgument(L))
        movie->Stop();
    return 0;
}

// The movie getters: -1 without a movie.
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(lua_State *L)
{
    // The negative value lets a script tell a missing movie from one whose progress is still 0.
    const MOVMovie *movie = GetEffectMap0MovieArgument(L);
    return PushNumber(L, movie ? movie->GetBufferingProgress() : -1.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(lua_State *L)
{
    const MOVMovie *movie = GetEffectMap0MovieArgument(L);
    return PushNumber(L, movie ? movie->GetPlaybackProgress() : -1.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(lua_State *L)
{
    const MOVMovie *movie = GetEffectMap0MovieArgument(L);
    return PushNumber(L, movie ? movie->GetPlaybackCursor() : -1.0f);
}

// shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor (hObject, nSubsetIndex, nRed,
// nGreen, nBlue, nTolerance): a tolerance below 0 (or NaN) turns keying off.
int AIScriptAPI::Shape::SetMeshSubsetMaterialEffectMap0MovieTransparentColor(lua_State *L)
{
    // Arguments 3 to 6 are read only once a movie is found.
    if (MOVMovie *movie = GetEffectMap0MovieArgument(L))
        SetMovieTransparentColor(*movie, GetNumberArgument(L, 3), GetNumberArgument(L, 4),
                                 GetNumberArgument(L, 5), GetNumberArgument(L, 6));
    return 0;
}
