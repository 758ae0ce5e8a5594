// The script package "mesh": scripts edit mesh resources as mesh.name: their subsets, the
// subsets' vertex and index buffers with their locks and values, normals, tangents, bounds
// and morphs. A mesh is shared: an edit shows on every shape that displays it.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace AIScriptAPI;

namespace
{
// The layout of the buffers scripts create: position, normal and one texture coordinate set.
const u8 kScriptVertexFormat = 1;
// From this smoothing angle on (in whole degrees) every normal is averaged over all the
// triangles that meet at its vertex, and the subset keeps its indices.
const s32 kFullySmoothAngle = 179;
const f32 kDegreesToRadians = 0.017453292f;

// An angle in degrees to the nearest whole degree, halves rounding down (NaN 0).
s32 RoundAngle(f32 degrees)
{
    const f32 whole = std::floor(degrees);
    return ToSigned(degrees - whole > 0.5f ? whole + 1.0f : whole);
}

// Whether the object shows the mesh through its shape.
bool ShowsMesh(const Object &object, const GFXMesh *mesh)
{
    if (!(object.attributeMask & Object::kAttributeShape))
        return false;
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(object.GetAttribute(Object::kKindShape));
    const GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    return instance && instance->GetMesh() == mesh;
}

GFXMesh *GetMeshArgument(lua_State *L, int index)
{
    return static_cast<GFXMesh *>(ResolveHandle(L, index, kAIHandleMesh));
}

// The subset at argument `subsetIndex` of the mesh at `meshIndex`; null for a bad handle or
// an index past the last subset.
GFXMeshSubset *GetSubsetArgument(lua_State *L, int meshIndex = 1, int subsetIndex = 2)
{
    return Mesh::GetSubset(GetMeshArgument(L, meshIndex), GetUnsignedArgument(L, subsetIndex));
}

GFXVertexBuffer *GetVertexBufferArgument(lua_State *L)
{
    return Mesh::GetVertexBuffer(GetSubsetArgument(L));
}

// The index buffer that the LOD at argument `lodIndex` addresses in the subset of arguments
// 1 and 2.
GFXIndexBuffer *GetIndexBufferArgument(lua_State *L, int lodIndex = 3)
{
    return Mesh::GetLODIndexBuffer(GetSubsetArgument(L), GetUnsignedArgument(L, lodIndex));
}

// Where `component` of the vertex at argument 3 lies in the open lock window.
u8 *GetLockedComponent(lua_State *L, GFXVertexComponent component, u32 bytes)
{
    return Mesh::GetLockedComponent(GetVertexBufferArgument(L), GetUnsignedArgument(L, 3), component, bytes);
}

// The texture coordinate set that argument 4 names: 0, 1 or 2.
bool GetTexCoordComponent(lua_State *L, GFXVertexComponent &component)
{
    return Mesh::GetTexCoordComponent(GetUnsignedArgument(L, 4), component);
}

// Floats from argument `first` on into a component, and a component's floats pushed.
void StoreFloats(lua_State *L, u8 *at, int first, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        const f32 value = GetNumberArgument(L, first + int(i));
        std::memcpy(at + i * sizeof(f32), &value, sizeof(f32));
    }
}

int PushFloats(lua_State *L, const u8 *at, u32 count)
{
    if (!at)
        return PushNils(L, int(count));
    for (u32 i = 0; i < count; ++i)
    {
        f32 value;
        std::memcpy(&value, at + i * sizeof(f32), sizeof(f32));
        PushNumber(L, value);
    }
    return int(count);
}

// mesh.getSubsetCount (hMesh) -> nCount
int MeshGetSubsetCount(lua_State *L)
{
    const GFXMesh *mesh = GetMeshArgument(L, 1);
    return PushNumber(L, mesh ? f32(mesh->GetSubsetCount()) : 0.0f);
}

// mesh.getSubsetVertexCount (hMesh, nSubset) -> nCount; 0 without a vertex buffer.
int MeshGetSubsetVertexCount(lua_State *L)
{
    const GFXVertexBuffer *buffer = GetVertexBufferArgument(L);
    return PushNumber(L, buffer ? f32(buffer->GetVertexCount()) : 0.0f);
}

// mesh.getSubsetIndexCount (hMesh, nSubset, nLOD) -> nCount
int MeshGetSubsetIndexCount(lua_State *L)
{
    const GFXIndexBuffer *buffer = GetIndexBufferArgument(L);
    return PushNumber(L, buffer ? f32(buffer->GetIndexCount()) : 0.0f);
}

// mesh.getSubsetLODCount (hMesh, nSubset) -> nCount: 0 without a main index buffer, else 1
// and one for each LOD buffer.
int MeshGetSubsetLODCount(lua_State *L)
{
    const GFXMeshSubset *subset = GetSubsetArgument(L);
    return PushNumber(L, subset ? f32(Mesh::GetLODCount(*subset)) : 0.0f);
}

// mesh.addSubset (hMesh) -> bOK: an empty subset at the end.
int MeshAddSubset(lua_State *L)
{
    GFXMesh *mesh = GetMeshArgument(L, 1);
    return PushBoolean(L, mesh && mesh->AddSubset());
}

// mesh.removeSubset (hMesh, nSubset): the later subsets move down by one.
int MeshRemoveSubset(lua_State *L)
{
    if (GFXMesh *mesh = GetMeshArgument(L, 1))
        mesh->RemoveSubset(GetUnsignedArgument(L, 2));
    return 0;
}

// mesh.createSubsetVertexBuffer (hMesh, nSubset, nVertexCount) -> bOK: a static buffer of
// the scripts' layout replaces the subset's. A count whose bytes cannot be had gives false
// and leaves the subset as it was.
int MeshCreateSubsetVertexBuffer(lua_State *L)
{
    GFXMeshSubset *subset = GetSubsetArgument(L);
    return PushBoolean(L, subset && Mesh::CreateVertexBuffer(*subset, GetUnsignedArgument(L, 3)));
}

// mesh.destroySubsetVertexBuffer (hMesh, nSubset)
int MeshDestroySubsetVertexBuffer(lua_State *L)
{
    if (GFXMeshSubset *subset = GetSubsetArgument(L))
        subset->SetVertexBuffer(nullptr);
    return 0;
}

// mesh.createSubsetIndexBuffer (hMesh, nSubset, nLOD, nIndexCount) -> bOK: LOD 0 only, a
// static buffer of 16-bit indices replaces the main one.
int MeshCreateSubsetIndexBuffer(lua_State *L)
{
    GFXMeshSubset *subset = GetSubsetArgument(L);
    return PushBoolean(
        L, subset && Mesh::CreateIndexBuffer(*subset, GetUnsignedArgument(L, 3), GetUnsignedArgument(L, 4)));
}

// mesh.destroySubsetIndexBuffer (hMesh, nSubset, nLOD): LOD 0 only; the subset becomes
// non-indexed.
int MeshDestroySubsetIndexBuffer(lua_State *L)
{
    GFXMeshSubset *subset = GetSubsetArgument(L);
    if (subset && GetUnsignedArgument(L, 3) == 0)
        subset->SetIndexBuffer(nullptr);
    return 0;
}

// mesh.destroySubsetIndexBuffers (hMesh, nSubset, bRebuildVertexBuffer): with the rebuild,
// one vertex per index (nothing when an index names no vertex); without, the main and LOD
// index buffers go.
int MeshDestroySubsetIndexBuffers(lua_State *L)
{
    if (GFXMeshSubset *subset = GetSubsetArgument(L))
        Mesh::DestroyIndexBuffers(*subset, GetBooleanArgument(L, 3));
    return 0;
}

// mesh.lockSubsetVertexBuffer (hMesh, nSubset, kLockMode) -> bOK: the whole buffer, in the
// mode of the argument's low 8 bits.
int MeshLockSubsetVertexBuffer(lua_State *L)
{
    GFXVertexBuffer *buffer = GetVertexBufferArgument(L);
    return PushBoolean(L, buffer && buffer->Lock(GetUnsigned8Argument(L, 3), 0, 0, 0));
}

// mesh.unlockSubsetVertexBuffer (hMesh, nSubset): unless the lock was a read, the data goes
// to the graphics device.
int MeshUnlockSubsetVertexBuffer(lua_State *L)
{
    if (GFXVertexBuffer *buffer = GetVertexBufferArgument(L))
        buffer->Unlock();
    return 0;
}

// mesh.lockSubsetIndexBuffer (hMesh, nSubset, nLOD, kLockMode) -> bOK
int MeshLockSubsetIndexBuffer(lua_State *L)
{
    GFXIndexBuffer *buffer = GetIndexBufferArgument(L);
    return PushBoolean(L, buffer && buffer->Lock(GetUnsigned8Argument(L, 4), 0, 0, 0));
}

// mesh.unlockSubsetIndexBuffer (hMesh, nSubset, nLOD)
int MeshUnlockSubsetIndexBuffer(lua_State *L)
{
    if (GFXIndexBuffer *buffer = GetIndexBufferArgument(L))
        buffer->Unlock();
    return 0;
}

// mesh.setSubsetVertexBufferDynamic (hMesh, nSubset, bDynamic)
int MeshSetSubsetVertexBufferDynamic(lua_State *L)
{
    if (GFXVertexBuffer *buffer = GetVertexBufferArgument(L))
        buffer->SetDynamic(GetBooleanArgument(L, 3) ? kGFXBufferDynamic : kGFXBufferStatic);
    return 0;
}

// mesh.isSubsetVertexBufferDynamic (hMesh, nSubset) -> bDynamic
int MeshIsSubsetVertexBufferDynamic(lua_State *L)
{
    const GFXVertexBuffer *buffer = GetVertexBufferArgument(L);
    return PushBoolean(L, buffer && buffer->GetUsage() == kGFXBufferDynamic);
}

// mesh.setSubsetIndexBufferDynamic (hMesh, nSubset, nLOD, bDynamic)
int MeshSetSubsetIndexBufferDynamic(lua_State *L)
{
    if (GFXIndexBuffer *buffer = GetIndexBufferArgument(L))
        buffer->SetDynamic(GetBooleanArgument(L, 4) ? kGFXBufferDynamic : kGFXBufferStatic);
    return 0;
}

// mesh.isSubsetIndexBufferDynamic (hMesh, nSubset, nLOD) -> bDynamic
int MeshIsSubsetIndexBufferDynamic(lua_State *L)
{
    const GFXIndexBuffer *buffer = GetIndexBufferArgument(L);
    return PushBoolean(L, buffer && buffer->GetUsage() == kGFXBufferDynamic);
}

// mesh.setSubsetVertexPosition and setSubsetVertexNormal (hMesh, nSubset, nVertex, x, y, z):
// stored as given (normals are not normalised), while the buffer is locked.
template <GFXVertexComponent component> int MeshSetSubsetVertexVector(lua_State *L)
{
    if (u8 *at = GetLockedComponent(L, component, sizeof(Vector3)))
        StoreFloats(L, at, 4, 3);
    return 0;
}

// mesh.getSubsetVertexPosition and getSubsetVertexNormal (hMesh, nSubset, nVertex) -> x, y, z
template <GFXVertexComponent component> int MeshGetSubsetVertexVector(lua_State *L)
{
    return PushFloats(L, GetLockedComponent(L, component, sizeof(Vector3)), 3);
}

// mesh.setSubsetVertexTexCoord (hMesh, nSubset, nVertex, nSet, u, v)
int MeshSetSubsetVertexTexCoord(lua_State *L)
{
    GFXVertexComponent component;
    if (u8 *at = GetTexCoordComponent(L, component) ? GetLockedComponent(L, component, 8) : nullptr)
        StoreFloats(L, at, 5, 2);
    return 0;
}

// mesh.getSubsetVertexTexCoord (hMesh, nSubset, nVertex, nSet) -> u, v
int MeshGetSubsetVertexTexCoord(lua_State *L)
{
    GFXVertexComponent component;
    return PushFloats(L, GetTexCoordComponent(L, component) ? GetLockedComponent(L, component, 8) : nullptr,
                      2);
}

// mesh.setSubsetIndexValue (hMesh, nSubset, nLOD, nIndex, nValue): the low 16 bits in a
// buffer of 2-byte indices. A value that names no vertex keeps the subset from being drawn
// or processed until it is mended.
int MeshSetSubsetIndexValue(lua_State *L)
{
    if (GFXIndexBuffer *buffer = GetIndexBufferArgument(L))
        buffer->WriteLockedIndex(GetUnsignedArgument(L, 4), GetUnsignedArgument(L, 5));
    return 0;
}

// mesh.getSubsetIndexValue (hMesh, nSubset, nLOD, nIndex) -> nValue
int MeshGetSubsetIndexValue(lua_State *L)
{
    const GFXIndexBuffer *buffer = GetIndexBufferArgument(L);
    u32 value = 0;
    return buffer && buffer->ReadLockedIndex(GetUnsignedArgument(L, 4), value) ? PushNumber(L, f32(value))
                                                                               : PushNil(L);
}

// mesh.computeSubsetVertexNormals (hMesh, nSubset, nAngle): from 179 degrees on, smooth
// normals over the indexed triangles; below, the subset becomes one vertex per index, each
// with its triangle's normal, and the normals of coincident vertices within the angle of
// each other are averaged.
int MeshComputeSubsetVertexNormals(lua_State *L)
{
    if (GFXMeshSubset *subset = GetSubsetArgument(L))
        Mesh::ComputeVertexNormals(*subset, GetNumberArgument(L, 3));
    return 0;
}

// mesh.computeSubsetVertexTangents (hMesh, nSubset): a new tangent buffer; nothing, the old
// one kept, while an index names no vertex.
int MeshComputeSubsetVertexTangents(lua_State *L)
{
    if (GFXMeshSubset *subset = GetSubsetArgument(L))
        Mesh::ComputeVertexTangents(*subset);
    return 0;
}

// mesh.updateBoundingVolumes (hMesh): the mesh's box and sphere again, and every object that
// shows it, in every user's scene, with its parents flagged for new bounds.
int MeshUpdateBoundingVolumes(lua_State *L)
{
    if (GFXMesh *mesh = GetMeshArgument(L, 1))
        Mesh::UpdateBoundingVolumes(*mesh);
    return 0;
}

// The morphs (hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nValue):
// the destination, base and target subsets each in its own mesh; nothing while one of them
// holds an index that names no vertex.
template <bool positions, bool normals, bool tangents, bool absolute> int MeshMorph(lua_State *L)
{
    Mesh::Morph(GetSubsetArgument(L, 1, 2), GetSubsetArgument(L, 3, 4), GetSubsetArgument(L, 5, 6),
                GetNumberArgument(L, 7), positions, normals, tangents, absolute);
    return 0;
}

// mesh.getResourceHandle (sName) -> hMesh: a handle on the loaded mesh of exactly that name;
// nil otherwise, and nothing is loaded. The handle holds no reference: whatever frees the
// mesh clears the handles on it.
int MeshGetResourceHandle(lua_State *L)
{
    Resource *mesh = Mesh::FindLoadedResource(kResourceMesh, GetStringArgument(L, 1));
    if (!mesh)
        return PushNil(L);
    PushHandle(L, kAIHandleMesh, mesh);
    return 1;
}

const char *const kMorphArguments =
    "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor";

const AIFunctionRecord kFunctions[] = {
    {"getSubsetCount", MeshGetSubsetCount, "nCount", "hMesh", "", 0},
    {"getSubsetVertexCount", MeshGetSubsetVertexCount, "nCount", "hMesh, nSubset", "", 0},
    {"getSubsetIndexCount", MeshGetSubsetIndexCount, "nCount", "hMesh, nSubset, nLOD", "", 0},
    {"getSubsetLODCount", MeshGetSubsetLODCount, "nCount", "hMesh, nSubset", "", 0},
    {"addSubset", MeshAddSubset, "bOK", "hMesh", "", 0},
    {"removeSubset", MeshRemoveSubset, "", "hMesh, nSubset", "", 0},
    {"createSubsetVertexBuffer", MeshCreateSubsetVertexBuffer, "bOK", "hMesh, nSubset, nVertexCount", "", 0},
    {"destroySubsetVertexBuffer", MeshDestroySubsetVertexBuffer, "", "hMesh, nSubset", "", 0},
    {"createSubsetIndexBuffer", MeshCreateSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, nIndexCount", "",
     0},
    {"destroySubsetIndexBuffer", MeshDestroySubsetIndexBuffer, "", "hMesh, nSubset, nLOD", "", 0},
    {"destroySubsetIndexBuffers", MeshDestroySubsetIndexBuffers, "", "hMesh, nSubset, bRebuildVertexBuffer",
     "", 0},
    {"lockSubsetVertexBuffer", MeshLockSubsetVertexBuffer, "bOK", "hMesh, nSubset, kLockMode", "", 0},
    {"unlockSubsetVertexBuffer", MeshUnlockSubsetVertexBuffer, "", "hMesh, nSubset", "", 0},
    {"lockSubsetIndexBuffer", MeshLockSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, kLockMode", "", 0},
    {"unlockSubsetIndexBuffer", MeshUnlockSubsetIndexBuffer, "", "hMesh, nSubset, nLOD", "", 0},
    {"setSubsetVertexBufferDynamic", MeshSetSubsetVertexBufferDynamic, "", "hMesh, nSubset, bDynamic", "", 0},
    {"isSubsetVertexBufferDynamic", MeshIsSubsetVertexBufferDynamic, "bDynamic", "hMesh, nSubset", "", 0},
    {"setSubsetIndexBufferDynamic", MeshSetSubsetIndexBufferDynamic, "", "hMesh, nSubset, nLOD, bDynamic", "",
     0},
    {"isSubsetIndexBufferDynamic", MeshIsSubsetIndexBufferDynamic, "bDynamic", "hMesh, nSubset, nLOD", "", 0},
    {"setSubsetVertexPosition", MeshSetSubsetVertexVector<kGFXVertexPosition>, "",
     "hMesh, nSubset, nVertex, x, y, z", "", 0},
    {"getSubsetVertexPosition", MeshGetSubsetVertexVector<kGFXVertexPosition>, "x, y, z",
     "hMesh, nSubset, nVertex", "", 0},
    {"setSubsetVertexNormal", MeshSetSubsetVertexVector<kGFXVertexNormal>, "",
     "hMesh, nSubset, nVertex, i, j, k", "", 0},
    {"getSubsetVertexNormal", MeshGetSubsetVertexVector<kGFXVertexNormal>, "i, j, k",
     "hMesh, nSubset, nVertex", "", 0},
    {"setSubsetVertexTexCoord", MeshSetSubsetVertexTexCoord, "", "hMesh, nSubset, nVertex, nSet, u, v", "",
     0},
    {"getSubsetVertexTexCoord", MeshGetSubsetVertexTexCoord, "u, v", "hMesh, nSubset, nVertex, nSet", "", 0},
    {"setSubsetIndexValue", MeshSetSubsetIndexValue, "", "hMesh, nSubset, nLOD, nIndex, nValue", "", 0},
    {"getSubsetIndexValue", MeshGetSubsetIndexValue, "nValue", "hMesh, nSubset, nLOD, nIndex", "", 0},
    {"computeSubsetVertexNormals", MeshComputeSubsetVertexNormals, "", "hMesh, nSubset, nAngle", "", 0},
    {"computeSubsetVertexTangents", MeshComputeSubsetVertexTangents, "", "hMesh, nSubset", "", 0},
    {"updateBoundingVolumes", MeshUpdateBoundingVolumes, "", "hMesh", "", 0},
    {"morphSubsetVertexPositions", MeshMorph<true, false, false, false>, "", kMorphArguments, "", 0},
    {"morphSubsetVertexPositionsAbsolute", MeshMorph<true, false, false, true>, "",
     "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nMaxDistance", "", 0},
    {"morphSubsetVertexNormals", MeshMorph<false, true, false, false>, "", kMorphArguments, "", 0},
    {"morphSubsetVertexTangents", MeshMorph<false, false, true, false>, "", kMorphArguments, "", 0},
    {"getResourceHandle", MeshGetResourceHandle, "hMesh", "sName", "", 0},
};

const AIConstantRecord kConstants[] = {
    {"kLockModeRead", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kLockModeWrite", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kLockModeReadWrite", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kLockReadWrite", AIConstantRecord::kTypeNumber, 3.0f, 1},
};

class AIScriptAPI_Mesh final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "mesh"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Mesh package;
} // namespace

AIScriptPackage *AIScriptAPI::GetMeshPackage()
{
    return &package;
}

GFXMeshSubset *AIScriptAPI::Mesh::GetSubset(const GFXMesh *mesh, u32 subset)
{
    return mesh && subset < mesh->GetSubsetCount() ? mesh->GetSubset(subset) : nullptr;
}

GFXVertexBuffer *AIScriptAPI::Mesh::GetVertexBuffer(const GFXMeshSubset *subset)
{
    return subset ? subset->GetVertexBuffer() : nullptr;
}

GFXIndexBuffer *AIScriptAPI::Mesh::GetLODIndexBuffer(const GFXMeshSubset *subset, u32 lod)
{
    if (!subset)
        return nullptr;
    if (!lod)
        return subset->GetIndexBuffer();
    if (!(subset->GetFlags() & GFXMeshSubset::kFlagLODs) || lod > subset->GetLODCount())
        return nullptr;
    return subset->GetLOD(lod - 1).buffer;
}

u32 AIScriptAPI::Mesh::GetLODCount(const GFXMeshSubset &subset)
{
    if (!subset.GetIndexBuffer())
        return 0;
    return 1 + ((subset.GetFlags() & GFXMeshSubset::kFlagLODs) ? subset.GetLODCount() : 0);
}

bool AIScriptAPI::Mesh::CreateVertexBuffer(GFXMeshSubset &subset, u32 count)
{
    GFXVertexBuffer *buffer = nullptr;
    const bool made = GFXVertexBuffer::Create(kScriptVertexFormat, kGFXBufferStatic, 0, count, &buffer);
    if (made)
        subset.SetVertexBuffer(buffer);
    if (buffer)
        buffer->Release();
    return made;
}

bool AIScriptAPI::Mesh::CreateIndexBuffer(GFXMeshSubset &subset, u32 lod, u32 count)
{
    if (lod != 0)
        return false;
    GFXIndexBuffer *buffer = nullptr;
    const bool made = GFXIndexBuffer::Create(2, kGFXBufferStatic, 0, count, &buffer);
    if (made)
        subset.SetIndexBuffer(buffer);
    if (buffer)
        buffer->Release();
    return made;
}

void AIScriptAPI::Mesh::DestroyIndexBuffers(GFXMeshSubset &subset, bool rebuildVertexBuffer)
{
    if (rebuildVertexBuffer)
    {
        subset.ExpandIndexedVertices();
        return;
    }
    subset.SetIndexBuffer(nullptr);
    subset.DestroyLODIndexBuffers();
}

u8 *AIScriptAPI::Mesh::GetLockedComponent(const GFXVertexBuffer *buffer, u32 vertex,
                                          GFXVertexComponent component, u32 bytes)
{
    if (!buffer || !buffer->GetLockPointer() || !buffer->HasComponent(component) ||
        vertex >= buffer->GetVertexCount())
        return nullptr;
    const u64 at = u64(vertex) * buffer->GetStride() + u64(buffer->GetComponentOffset(component));
    return at + bytes <= buffer->GetLockSize() ? buffer->GetLockPointer() + at : nullptr;
}

bool AIScriptAPI::Mesh::GetTexCoordComponent(u32 set, GFXVertexComponent &component)
{
    if (set > 2)
        return false;
    component = GFXVertexComponent(kGFXVertexTexCoord0 + set);
    return true;
}

void AIScriptAPI::Mesh::ComputeVertexNormals(GFXMeshSubset &subset, f32 degrees)
{
    if (!subset.IndicesWithinVertices())
        return;
    const s32 angle = RoundAngle(degrees);
    if (angle >= kFullySmoothAngle)
    {
        subset.ComputeSmoothNormals();
        return;
    }
    subset.ExpandIndexedVertices();
    if (!subset.GetIndexBuffer() && subset.ComputeFaceNormals())
        subset.SmoothNormalsByAngle(f32(angle) * kDegreesToRadians);
}

void AIScriptAPI::Mesh::ComputeVertexTangents(GFXMeshSubset &subset)
{
    if (subset.IndicesWithinVertices())
        subset.ComputeTangents();
}

void AIScriptAPI::Mesh::Morph(GFXMeshSubset *destination, const GFXMeshSubset *base,
                              const GFXMeshSubset *target, f32 value, bool positions, bool normals,
                              bool tangents, bool absolute)
{
    if (!destination || !base || !target || !destination->IndicesWithinVertices() ||
        !base->IndicesWithinVertices() || !target->IndicesWithinVertices())
        return;
    destination->MorphVertices(base, target, absolute ? 0.0f : value, positions, normals, tangents,
                               absolute ? value : 0.0f);
}

void AIScriptAPI::Mesh::UpdateBoundingVolumes(GFXMesh &mesh)
{
    mesh.UpdateBoundingVolumes();
    AIGameHooks *game = AIContext::Get().game;
    const u32 users = game ? game->GetUserCount() : 0;
    for (u32 u = 0; u < users; ++u)
    {
        const Scene *scene = game->GetUserScene(u);
        for (u32 i = 0; scene && i < scene->GetObjectCount(); ++i)
        {
            Object *object = scene->GetObjectAt(i);
            if (object && ShowsMesh(*object, &mesh))
                SetObjectTransformDirty(object, true, false);
        }
    }
}

Resource *AIScriptAPI::Mesh::FindLoadedResource(u32 type, const char *name)
{
    const ResourceFactory *factory = ResourceContext::Get().factory;
    return name && *name && factory ? factory->FindResource(type, String(name)) : nullptr;
}
