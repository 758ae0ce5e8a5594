// The script package "shape": scripts reach its functions and constants as shape.name.
// This file holds the package object with its record table, the resolution of the object
// argument every function shares, and the functions on the mesh instance as a whole: its
// mesh and counts, subset materials, opacity, masks, options, culling and runtime mesh.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Shape;

namespace
{
// Setters may grow the per-subset tables up to this many entries even past the mesh's
// subsets.
const u32 kGrowableSubsets = 256;

// The subsets first to end - 1 of an instance, which a material setter acts on.
struct SubsetMaterial
{
    GFXMeshInstance *instance;
    u32 first;
    u32 end;
};

// Installs the found material on the subsets of `context` (a SubsetMaterial).
bool InstallMaterial(Resource *resource, void *context)
{
    const SubsetMaterial &target = *static_cast<const SubsetMaterial *>(context);
    for (u32 subset = target.first; subset < target.end; ++subset)
        target.instance->SetSubsetMaterial(subset, static_cast<GFXMaterial *>(resource));
    return true;
}

// The material named at `nameIndex` on subsets first to end - 1.
void SetMaterials(lua_State *L, int nameIndex, const SubsetMaterial &target)
{
    SetSubsetMaterials(*target.instance, target.first, target.end, GetStringArgument(L, nameIndex));
}
} // namespace

void AIScriptAPI::Shape::SetSubsetMaterials(GFXMeshInstance &instance, u32 first, u32 end, const char *name)
{
    SubsetMaterial target = {&instance, first, end};
    if (name && *name)
    {
        UseAIModelResource(kResourceMaterial, name, InstallMaterial, &target);
        return;
    }
    for (u32 subset = first; subset < end; ++subset)
        instance.SetSubsetMaterial(subset, nullptr);
}

ObjectShapeAttributes *AIScriptAPI::Shape::GetShape(Object *object)
{
    if (!object || !object->HasAttributes(Object::kAttributeShape))
        return nullptr;
    return static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
}

ObjectShapeAttributes *AIScriptAPI::Shape::GetOrCreateShape(Object *object)
{
    if (!object)
        return nullptr;
    if (!GetShape(object) && !object->CreateAttributes(Object::kAttributeShape, true))
        return nullptr;
    return GetShape(object);
}

GFXMeshInstance *AIScriptAPI::Shape::GetMeshInstance(Object *object)
{
    const ObjectShapeAttributes *shape = GetShape(object);
    return shape ? shape->GetMeshInstance() : nullptr;
}

const GFXMaterialOverride *AIScriptAPI::Shape::GetOverride(const GFXMeshInstance *instance, u32 subset)
{
    if (!instance || !(instance->GetState() & GFXMeshInstance::kStateOverrides))
        return nullptr;
    return subset < instance->GetMaterialOverrideCount() ? &instance->GetMaterialOverride(subset) : nullptr;
}

u32 AIScriptAPI::Shape::CountMeshVertices(const GFXMesh *mesh)
{
    u32 vertices = 0;
    for (u32 i = 0; mesh && i < mesh->GetSubsetCount(); ++i)
    {
        const GFXVertexBuffer *buffer = mesh->GetSubset(i)->GetVertexBuffer();
        vertices += buffer ? buffer->GetVertexCount() : 0;
    }
    return vertices;
}

u32 AIScriptAPI::Shape::CountMeshTriangles(const GFXMesh *mesh)
{
    u32 triangles = 0;
    for (u32 i = 0; mesh && i < mesh->GetSubsetCount(); ++i)
    {
        const GFXMeshSubset *subset = mesh->GetSubset(i);
        const GFXIndexBuffer *indices = subset->GetIndexBuffer();
        const GFXVertexBuffer *vertices = subset->GetVertexBuffer();
        triangles += (indices ? indices->GetIndexCount() : vertices ? vertices->GetVertexCount() : 0) / 3;
    }
    return triangles;
}

void AIScriptAPI::Shape::EnableMeshFrustumCulling(GFXMeshInstance &instance, bool enable)
{
    if (!enable)
    {
        instance.DisableFrustumCulling();
        return;
    }
    const u32 count = GetSubsetCount(instance);
    for (u32 subset = 0; subset < count; ++subset)
        instance.EnableSubsetFrustumCulling(subset);
}

GFXMesh *AIScriptAPI::Shape::CreateRuntimeMesh(Object *object, bool clone)
{
    ObjectShapeAttributes *shape = GetOrCreateShape(object);
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!shape || !factory)
        return nullptr;
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
    if (!mesh)
        return nullptr;
    if (GFXMeshInstance *instance = shape->GetMeshInstance())
    {
        if (clone && instance->GetMesh())
            mesh->CopyFrom(instance->GetMesh());
        instance->SetMesh(mesh);
    }
    else if (!shape->SetMesh(mesh))
    {
        mesh->Release();
        return nullptr;
    }
    mesh->Release();
    return mesh;
}

Object *AIScriptAPI::Shape::GetShapeObjectArgument(lua_State *L, int index)
{
    return GetObjectWithAttribute(L, index, Object::kKindShape);
}

ObjectShapeAttributes *AIScriptAPI::Shape::GetShapeArgument(lua_State *L, int index)
{
    return GetShape(GetShapeObjectArgument(L, index));
}

ObjectShapeAttributes *AIScriptAPI::Shape::GetOrCreateShapeArgument(lua_State *L)
{
    return GetOrCreateShape(static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)));
}

GFXMeshInstance *AIScriptAPI::Shape::GetMeshInstanceArgument(lua_State *L)
{
    return GetMeshInstance(GetShapeObjectArgument(L, 1));
}

u32 AIScriptAPI::Shape::GetSubsetCount(const GFXMeshInstance &instance)
{
    const GFXMesh *mesh = instance.GetMesh();
    return mesh ? mesh->GetSubsetCount() : 0;
}

bool AIScriptAPI::Shape::IsGrowableSubset(const GFXMeshInstance &instance, u32 subset)
{
    const u32 count = GetSubsetCount(instance);
    const u32 bound = count > kGrowableSubsets ? count : kGrowableSubsets;
    if (subset < bound)
        return true;
    Log::WarningF(kLogScripting,
                  "shape : subset %u refused, the mesh's per-subset tables hold %u entries at most", subset,
                  bound);
    return false;
}

bool AIScriptAPI::Shape::GetGrowableSubsetArgument(lua_State *L, int index, const GFXMeshInstance &instance,
                                                   u32 &subset)
{
    subset = GetUnsignedArgument(L, index);
    return IsGrowableSubset(instance, subset);
}

const GFXMaterialOverride *AIScriptAPI::Shape::GetOverrideArgument(lua_State *L)
{
    return GetOverride(GetMeshInstanceArgument(L), GetUnsignedArgument(L, 2));
}

f32 AIScriptAPI::Shape::ClampUnit(f32 value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value >= 1.0f ? 1.0f : value;
}

// shape.setMeshOpacity (hObject, nOpacity): clamped to [0, 1], stored as a byte.
int AIScriptAPI::Shape::SetMeshOpacity(lua_State *L)
{
    if (GFXMeshInstance *instance = GetMeshInstanceArgument(L))
        instance->opacity = ToColorByte(GetNumberArgument(L, 2));
    return 0;
}

// shape.getMeshOpacity (hObject) -> nOpacity
int AIScriptAPI::Shape::GetMeshOpacity(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    return PushNumber(L, instance ? FromColorByte(instance->opacity) : 0.0f);
}

// shape.getMeshSubsetCount (hObject) -> nCount
int AIScriptAPI::Shape::GetMeshSubsetCount(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    return PushNumber(L, f32(instance ? GetSubsetCount(*instance) : 0));
}

// shape.setMeshSubsetMaterial (hObject, nSubsetIndex, sMaterialName): the name relative to
// the running model's folder; nil or "" removes the subset's material.
int AIScriptAPI::Shape::SetMeshSubsetMaterial(lua_State *L)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    u32 subset = 0;
    if (instance && GetGrowableSubsetArgument(L, 2, *instance, subset))
        SetMaterials(L, 3, {instance, subset, subset + 1});
    return 0;
}

// shape.getMeshSubsetMaterialName (hObject, nSubsetIndex) -> sMaterialName: the full name.
int AIScriptAPI::Shape::GetMeshSubsetMaterialName(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    const GFXMaterial *material = instance ? instance->GetSubsetMaterial(GetUnsignedArgument(L, 2)) : nullptr;
    return material ? PushString(L, material->GetName()) : PushText(L, "");
}

// shape.setMeshMaterial (hObject, sMaterialName): every subset of the mesh.
int AIScriptAPI::Shape::SetMeshMaterial(lua_State *L)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    const u32 count = instance ? GetSubsetCount(*instance) : 0;
    if (count)
        SetMaterials(L, 2, {instance, 0, count});
    return 0;
}

// shape.compareMeshSubsetMaterial (hObject, nSubsetIndex, sMaterialName) -> bEqual: the
// name exactly as the script passes it; nil matches a material without name, "" nothing.
int AIScriptAPI::Shape::CompareMeshSubsetMaterial(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    const GFXMaterial *material = instance ? instance->GetSubsetMaterial(GetUnsignedArgument(L, 2)) : nullptr;
    return PushBoolean(L, MaterialNameEquals(material, GetStringArgument(L, 3)));
}

bool AIScriptAPI::Shape::MaterialNameEquals(const GFXMaterial *material, const char *name)
{
    if (!material)
        return false;
    const String &own = material->GetName();
    if (!name)
        return own.GetLength() == 0;
    const u64 length = u64(std::strlen(name)) + 1;
    return own.GetLength() == length && (length < 2 || std::memcmp(own.GetBuffer(), name, length - 1) == 0);
}

// shape.enableMeshFrustumCulling (hObject, bEnable)
int AIScriptAPI::Shape::EnableMeshFrustumCulling(lua_State *L)
{
    if (GFXMeshInstance *instance = GetMeshInstanceArgument(L))
        EnableMeshFrustumCulling(*instance, GetBooleanArgument(L, 2));
    return 0;
}

// shape.setMeshLightMaskBit (hObject, nBit, bValue): bits past 15 change nothing.
int AIScriptAPI::Shape::SetMeshLightMaskBit(lua_State *L)
{
    if (GFXMeshInstance *instance = GetMeshInstanceArgument(L))
        instance->lightMask = WithBitArgument(instance->lightMask, L, 2, 3);
    return 0;
}

// shape.getMeshLightMaskBit (hObject, nBit) -> bValue
int AIScriptAPI::Shape::GetMeshLightMaskBit(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    return PushBoolean(L, instance && (instance->lightMask & GetBitMaskArgument(L, 2)));
}

// shape.setMeshProjectorMaskBit (hObject, nBit, bValue)
int AIScriptAPI::Shape::SetMeshProjectorMaskBit(lua_State *L)
{
    if (GFXMeshInstance *instance = GetMeshInstanceArgument(L))
        instance->projectorMask = WithBitArgument(instance->projectorMask, L, 2, 3);
    return 0;
}

// shape.getMeshProjectorMaskBit (hObject, nBit) -> bValue
int AIScriptAPI::Shape::GetMeshProjectorMaskBit(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    return PushBoolean(L, instance && (instance->projectorMask & GetBitMaskArgument(L, 2)));
}

// shape.setMeshOption (hObject, kOption, bEnable): kOption is a mask of option bits.
int AIScriptAPI::Shape::SetMeshOption(lua_State *L)
{
    if (GFXMeshInstance *instance = GetMeshInstanceArgument(L))
    {
        const u32 option = GetUnsignedArgument(L, 2);
        instance->options =
            GetBooleanArgument(L, 3) ? instance->options | option : instance->options & ~option;
    }
    return 0;
}

// shape.getMeshOption (hObject, kOption) -> bEnabled: true when any bit of the mask is set.
int AIScriptAPI::Shape::GetMeshOption(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    return PushBoolean(L, instance && (instance->options & GetUnsignedArgument(L, 2)));
}

// shape.getMeshName (hObject) -> sName
int AIScriptAPI::Shape::GetMeshName(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    const GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    return mesh ? PushString(L, mesh->GetName()) : PushText(L, "");
}

// shape.getMeshTriangleCount (hObject) -> nCount: each subset's indices (its vertices
// without index buffer) divided by 3, summed.
int AIScriptAPI::Shape::GetMeshTriangleCount(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    return PushNumber(L, f32(CountMeshTriangles(instance ? instance->GetMesh() : nullptr)));
}

// shape.getMeshVertexCount (hObject) -> nCount
int AIScriptAPI::Shape::GetMeshVertexCount(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    return PushNumber(L, f32(CountMeshVertices(instance ? instance->GetMesh() : nullptr)));
}

// shape.createRuntimeMesh (hObject, bCloneExisting) -> hMesh: a new empty mesh of the
// shape's own (the old one's subsets copied with bCloneExisting), made a shape first when
// the object has none. The instance keeps its materials, overrides, masks and options. The
// old mesh goes when nothing else holds it, and its handles with it.
int AIScriptAPI::Shape::CreateRuntimeMesh(lua_State *L)
{
    const bool clone = lua_gettop(L) > 1 && GetBooleanArgument(L, 2);
    GFXMesh *mesh = CreateRuntimeMesh(static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)), clone);
    if (!mesh)
        return PushNil(L);
    PushHandle(L, kAIHandleMesh, mesh);
    return 1;
}

// shape.getMesh (hObject) -> hMesh; nil without a mesh.
int AIScriptAPI::Shape::GetMesh(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    if (!mesh)
        return PushNil(L);
    PushHandle(L, kAIHandleMesh, mesh);
    return 1;
}

namespace
{
// The records in their fixed order: a record's place is its number.
const AIFunctionRecord kFunctions[] = {
    {"setMeshOpacity", SetMeshOpacity, "", "hObject, nOpacity", "", 0},
    {"getMeshOpacity", GetMeshOpacity, "nOpacity", "hObject", "", 0},
    {"getMeshSubsetCount", GetMeshSubsetCount, "nCount", "hObject", "", 0},
    {"setMeshSubsetMaterial", SetMeshSubsetMaterial, "", "hObject, nSubsetIndex, sMaterialName", "", 0},
    {"getMeshSubsetMaterialName", GetMeshSubsetMaterialName, "sMaterialName", "hObject, nSubsetIndex", "", 0},
    {"setMeshMaterial", SetMeshMaterial, "", "hObject, sMaterialName", "", 0},
    {"compareMeshSubsetMaterial", CompareMeshSubsetMaterial, "bEqual", "hObject, nSubsetIndex, sMaterialName",
     "", 0},
    {"enableMeshFrustumCulling", EnableMeshFrustumCulling, "", "hObject, bEnable", "", 0},
    {"overrideMeshSubsetMaterialEmissive", OverrideMeshSubsetMaterialEmissive, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialAmbient", OverrideMeshSubsetMaterialAmbient, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialDiffuse", OverrideMeshSubsetMaterialDiffuse, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialSpecular", OverrideMeshSubsetMaterialSpecular, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialShininess", OverrideMeshSubsetMaterialShininess, "",
     "hObject, nSubsetIndex, nShininess, nFactor", "", 0},
    {"overrideMeshSubsetMaterialOpacity", OverrideMeshSubsetMaterialOpacity, "",
     "hObject, nSubsetIndex, nOpacity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialOpacityThreshold", OverrideMeshSubsetMaterialOpacityThreshold, "",
     "hObject, nSubsetIndex, nOpacity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialEffectIntensity", OverrideMeshSubsetMaterialEffectIntensity, "",
     "hObject, nSubsetIndex, nIntensity, nFactor", "", 0},
    {"getMeshSubsetMaterialEmissiveOverride", GetMeshSubsetMaterialEmissiveOverride,
     "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialAmbientOverride", GetMeshSubsetMaterialAmbientOverride,
     "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialDiffuseOverride", GetMeshSubsetMaterialDiffuseOverride,
     "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialSpecularOverride", GetMeshSubsetMaterialSpecularOverride,
     "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialShininessOverride", GetMeshSubsetMaterialShininessOverride, "nShininess, nFactor",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialOpacityOverride", GetMeshSubsetMaterialOpacityOverride, "nOpacity, nFactor",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialOpacityThresholdOverride", GetMeshSubsetMaterialOpacityThresholdOverride,
     "nThreshold, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectIntensityOverride", GetMeshSubsetMaterialEffectIntensityOverride,
     "nIntensity, nFactor", "hObject, nSubsetIndex", "", 0},
    {"overrideMeshMaterialEmissive", OverrideMeshMaterialEmissive, "",
     "hObject, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshMaterialAmbient", OverrideMeshMaterialAmbient, "", "hObject, nRed, nGreen, nBlue, nFactor",
     "", 0},
    {"overrideMeshMaterialDiffuse", OverrideMeshMaterialDiffuse, "", "hObject, nRed, nGreen, nBlue, nFactor",
     "", 0},
    {"overrideMeshMaterialSpecular", OverrideMeshMaterialSpecular, "",
     "hObject, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialEffectMap0", OverrideMeshSubsetMaterialEffectMap0, "",
     "hObject, nSubsetIndex, sMapName, kMapType", "", 0},
    {"overrideMeshMaterialEffectMap0", OverrideMeshMaterialEffectMap0, "", "hObject, sMapName, kMapType", "",
     0},
    {"overrideMeshSubsetMaterialEffectMap1", OverrideMeshSubsetMaterialEffectMap1, "",
     "hObject, nSubsetIndex, sMapName, kMapType", "", 0},
    {"overrideMeshMaterialEffectMap1", OverrideMeshMaterialEffectMap1, "", "hObject, sMapName, kMapType", "",
     0},
    {"overrideMeshSubsetMaterialNormalMap", OverrideMeshSubsetMaterialNormalMap, "",
     "hObject, nSubsetIndex, sMapName, kMapType", "", 0},
    {"overrideMeshMaterialNormalMap", OverrideMeshMaterialNormalMap, "", "hObject, sMapName, kMapType", "",
     0},
    {"overrideMeshSubsetMaterialSpecularMap", OverrideMeshSubsetMaterialSpecularMap, "",
     "hObject, nSubsetIndex, sMapName, kMapType", "", 0},
    {"overrideMeshMaterialSpecularMap", OverrideMeshMaterialSpecularMap, "", "hObject, sMapName, kMapType",
     "", 0},
    {"getMeshSubsetMaterialEffectMap0Override", GetMeshSubsetMaterialEffectMap0Override, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1Override", GetMeshSubsetMaterialEffectMap1Override, "sMapName",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialNormalMapOverride", GetMeshSubsetMaterialNormalMapOverride, "sMapName",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialSpecularMapOverride", GetMeshSubsetMaterialSpecularMapOverride, "sMapName",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0", GetMeshSubsetMaterialEffectMap0, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1", GetMeshSubsetMaterialEffectMap1, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialNormalMap", GetMeshSubsetMaterialNormalMap, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialSpecularMap", GetMeshSubsetMaterialSpecularMap, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVOffset", SetMeshSubsetMaterialEffectMap0AdditionalUVOffset,
     "", "hObject, nSubsetIndex, u, v", "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVScale", SetMeshSubsetMaterialEffectMap0AdditionalUVScale, "",
     "hObject, nSubsetIndex, u, v", "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVRotation",
     SetMeshSubsetMaterialEffectMap0AdditionalUVRotation, "",
     "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle", "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVOffset", SetMeshSubsetMaterialEffectMap1AdditionalUVOffset,
     "", "hObject, nSubsetIndex, u, v", "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVScale", SetMeshSubsetMaterialEffectMap1AdditionalUVScale, "",
     "hObject, nSubsetIndex, u, v", "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVRotation",
     SetMeshSubsetMaterialEffectMap1AdditionalUVRotation, "",
     "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle", "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVOffset", GetMeshSubsetMaterialEffectMap0AdditionalUVOffset,
     "u, v", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVScale", GetMeshSubsetMaterialEffectMap0AdditionalUVScale,
     "u, v", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVRotation",
     GetMeshSubsetMaterialEffectMap0AdditionalUVRotation, "nCenterU, nCenterV, nAngle",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVOffset", GetMeshSubsetMaterialEffectMap1AdditionalUVOffset,
     "u, v", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVScale", GetMeshSubsetMaterialEffectMap1AdditionalUVScale,
     "u, v", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVRotation",
     GetMeshSubsetMaterialEffectMap1AdditionalUVRotation, "nCenterU, nCenterV, nAngle",
     "hObject, nSubsetIndex", "", 0},
    {"playMeshSubsetMaterialEffectMap0Movie", PlayMeshSubsetMaterialEffectMap0Movie, "",
     "hObject, nSubsetIndex", "", 0},
    {"pauseMeshSubsetMaterialEffectMap0Movie", PauseMeshSubsetMaterialEffectMap0Movie, "",
     "hObject, nSubsetIndex", "", 0},
    {"stopMeshSubsetMaterialEffectMap0Movie", StopMeshSubsetMaterialEffectMap0Movie, "",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0MovieBufferingProgress",
     GetMeshSubsetMaterialEffectMap0MovieBufferingProgress, "nProgress", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0MoviePlaybackProgress",
     GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress, "nProgress", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor,
     "nCursor", "hObject, nSubsetIndex", "", 0},
    {"setMeshSubsetMaterialEffectMap0MovieTransparentColor",
     SetMeshSubsetMaterialEffectMap0MovieTransparentColor, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nTolerance", "", 0},
    {"setMeshLightMaskBit", SetMeshLightMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getMeshLightMaskBit", GetMeshLightMaskBit, "bValue", "hObject, nBit", "", 0},
    {"setMeshProjectorMaskBit", SetMeshProjectorMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getMeshProjectorMaskBit", GetMeshProjectorMaskBit, "bValue", "hObject, nBit", "", 0},
    {"setMeshOption", SetMeshOption, "", "hObject, kOption, bEnable", "", 0},
    {"getMeshOption", GetMeshOption, "bEnabled", "hObject, kOption", "", 0},
    {"getMeshName", GetMeshName, "sName", "hObject", "", 0},
    {"getMeshTriangleCount", GetMeshTriangleCount, "nCount", "hObject", "", 0},
    {"getMeshVertexCount", GetMeshVertexCount, "nCount", "hObject", "", 0},
    {"getSkeletonName", GetSkeletonName, "sName", "hObject", "", 0},
    {"getSkeletonJointCount", GetSkeletonJointCount, "nCount", "hObject", "", 0},
    {"getSkeletonJointNameAt", GetSkeletonJointNameAt, "sName", "hObject, iJointIndex", "", 0},
    {"createRuntimeMesh", CreateRuntimeMesh, "hMesh", "hObject, bCloneExisting", "", 0},
    {"getMesh", GetMesh, "hMesh", "hObject", "", 0},
    {"overrideSkeletonJointTranslation", OverrideSkeletonJointTranslation, "",
     "hObject, sJointName, tx, ty, tz, kSpace, nFactor", "", 0},
    {"overrideSkeletonJointRotation", OverrideSkeletonJointRotation, "",
     "hObject, sJointName, rx, ry, rz, kSpace, nFactor", "", 0},
    {"setSkeletonJointCustomScale", SetSkeletonJointCustomScale, "", "hObject, sJointName, sx, sy, sz", "",
     0},
    {"getSkeletonJointTranslation", GetSkeletonJointTranslation, "x, y, z", "hObject, sJointName, kSpace", "",
     0},
    {"getSkeletonJointRotation", GetSkeletonJointRotation, "x, y, z", "hObject, sJointName, kSpace", "", 0},
    {"getSkeletonJointXAxis", GetSkeletonJointXAxis, "x, y, z", "hObject, sJointName, kSpace", "", 0},
    {"getSkeletonJointYAxis", GetSkeletonJointYAxis, "x, y, z", "hObject, sJointName, kSpace", "", 0},
    {"getSkeletonJointZAxis", GetSkeletonJointZAxis, "x, y, z", "hObject, sJointName, kSpace", "", 0},
    {"getSkeletonJointParentJointName", GetSkeletonJointParentJointName, "sParent", "hObject, sJointName", "",
     0},
    {"setSkeletonJointInheritsParentUniformScale", SetSkeletonJointInheritsParentUniformScale, "",
     "hObject, sJointName, bInherits", "", 0},
    {"addSkeletonCloneModifier", AddSkeletonCloneModifier, "", "hObject, hMasterObject",
     "Call this function to link the transformations of the skeleton attached to the object with the ones of "
     "the "
     "specified master object.",
     0},
    {"addCurve", AddCurve, "bOK", "hObject, kCurveType", "", 0},
    {"removeCurve", RemoveCurve, "", "hObject, nCurveIndex", "", 0},
    {"getCurveCount", GetCurveCount, "nCount", "hObject", "", 0},
    {"addCurvePoint", AddCurvePoint, "", "hObject, nCurveIndex, x, y, z", "", 0},
    {"removeCurvePoint", RemoveCurvePoint, "", "hObject, nCurveIndex, nPointIndex", "", 0},
    {"getCurvePointCount", GetCurvePointCount, "nCount", "hObject, nCurveIndex", "", 0},
    {"getCurvePoint", GetCurvePoint, "x, y, z", "hObject, nCurveIndex, nPointIndex", "", 0},
    {"setCurvePoint", SetCurvePoint, "", "hObject, nCurveIndex, nPointIndex, x, y, z", "", 0},
    {"setCurveStartColor", SetCurveStartColor, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", 0},
    {"setCurveEndColor", SetCurveEndColor, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", 0},
    {"setCurveStartOpacity", SetCurveStartOpacity, "", "hObject, nCurveIndex, nOpacity", "", 0},
    {"setCurveEndOpacity", SetCurveEndOpacity, "", "hObject, nCurveIndex, nOpacity", "", 0},
    {"getCurveStartColor", GetCurveStartColor, "r, g, b", "hObject, nCurveIndex", "", 0},
    {"getCurveEndColor", GetCurveEndColor, "r, g, b", "hObject, nCurveIndex", "", 0},
    {"evaluateCurve", EvaluateCurve, "x, y, z, r, g, b, a", "hObject, nCurveIndex, nFactor", "", 0},
    {"getCurveLength", GetCurveLength, "nLength", "hObject, nCurveIndex", "", 0},
    {"setSkeletonJointTranslation", SetSkeletonJointTranslation, "", "hObject, sJointName, tx, ty, tz", "",
     1},
    {"setSkeletonJointRotation", SetSkeletonJointRotation, "", "hObject, sJointName, rx, ry, rz", "", 1},
    {"setSkeletonJointUniformScale", SetSkeletonJointUniformScale, "", "hObject, sJointName, nScale", "", 1},
    {"setSkeletonJointScale", SetSkeletonJointCustomScale, "", "hObject, sJointName, sx, sy, sz", "", 1},
    {"setMeshSubsetAdditionalEmissive", SetMeshSubsetAdditionalEmissive, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", 1},
    {"setMeshSubsetAdditionalAmbient", SetMeshSubsetAdditionalAmbient, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", 1},
    {"setMeshSubsetAdditionalDiffuse", SetMeshSubsetAdditionalDiffuse, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", 1},
    {"setMeshAdditionalEmissive", SetMeshAdditionalEmissive, "", "hObject, nRed, nGreen, nBlue", "", 1},
    {"setMeshAdditionalAmbient", SetMeshAdditionalAmbient, "", "hObject, nRed, nGreen, nBlue", "", 1},
    {"setMeshAdditionalDiffuse", SetMeshAdditionalDiffuse, "", "hObject, nRed, nGreen, nBlue", "", 1},
};
static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 114, "the shape package has 114 records");

const AIConstantRecord kConstants[] = {
    {"kCurveTypePolyLine", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kCurveTypeBSpline", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kCurveTypeBezier", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kCurveTypeCatmullRom", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kMapTypeUnknown", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kMapTypeTexture", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kMapTypeTextureClip", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kMapTypeRenderMap", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kMapTypePixelMap", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kMapTypeMovie", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kMeshOptionDynamicOccluder", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kMeshOptionStaticOccluder", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kMeshOptionIgnoreShadowsWhenOccluded", AIConstantRecord::kTypeNumber, 32.0f, 0},
    {"kMeshOptionIgnoreShadowsWhenOutOfFrustum", AIConstantRecord::kTypeNumber, 64.0f, 0},
};

class AIScriptAPI_Shape final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "shape"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Shape package;
} // namespace

AIScriptPackage *AIScriptAPI::GetShapePackage()
{
    return &package;
}
