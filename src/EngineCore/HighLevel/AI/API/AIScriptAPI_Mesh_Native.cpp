// The native callbacks of the mesh package: subset and LOD counts, subsets added and
// removed, their vertex and index buffers created, destroyed, locked and switched between
// static and dynamic use, single vertex components and index values, normals, tangents,
// morphs, the bounds refresh and the handle on a loaded mesh. Each gives what its script
// function of the same name gives, through the operations both share. Vertex components and
// index values are read and written within the buffer's open lock, so what a plug-in writes
// reaches the device at the unlock; outside a lock, or for an index, vertex, set or
// component the buffer lacks, getters give their neutral results and setters do nothing.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using NativeCallback::Arguments;
namespace Mesh = AIScriptAPI::Mesh;

namespace
{
// Plug-in arguments count from 0, script arguments from 1, so argument 0 here is the mesh that the
// script functions take at 1. The handle is resolved anew in each callback, and the result is
// tested for null before use.
GFXMesh *MeshAt(const Arguments &a, u32 index = 0)
{
    return a.Handle<GFXMesh>(index, kAIHandleMesh);
}

// The subset the number at `subsetIndex` names in the mesh at `meshIndex`.
GFXMeshSubset *MeshSubsetAt(const Arguments &a, u32 meshIndex = 0, u32 subsetIndex = 1)
{
    // A null mesh needs no test here, because GetSubset answers null for it as it does for a
    // number past the last subset. With three subsets, 2 is the last number that gives one.
    return Mesh::GetSubset(MeshAt(a, meshIndex), a.Unsigned(subsetIndex));
}

// The vertex buffer of the subset named by arguments 0 and 1. A bad handle, a bad subset number
// and a subset without a buffer all come out as the same null.
GFXVertexBuffer *MeshVertexBufferAt(const Arguments &a)
{
    return Mesh::GetVertexBuffer(MeshSubsetAt(a));
}

// The index buffer of the LOD at argument 2 in the subset of arguments 0 and 1.
GFXIndexBuffer *MeshIndexBufferAt(const Arguments &a)
{
    // LOD 0 is the main buffer, and LOD k reads entry k - 1 of the LOD list. With two LOD buffers,
    // 2 gives entry 1 and 3 gives null.
    return Mesh::GetLODIndexBuffer(MeshSubsetAt(a), a.Unsigned(2));
}

// Where `floats` floats of the component of the vertex at argument 2 lie in the lock window.
u8 *MeshComponentAt(const Arguments &a, GFXVertexComponent component, u32 floats)
{
    // The size goes over in bytes, since the whole component must end inside the lock window. With
    // a stride of 32 and a component offset of 12, three floats of vertex 2 start at byte 76 and
    // need a window of at least 88 bytes.
    return Mesh::GetLockedComponent(MeshVertexBufferAt(a), a.Unsigned(2), component, floats * sizeof(f32));
}

// The texture coordinates of the set at argument 3.
u8 *MeshTexCoordAt(const Arguments &a)
{
    GFXVertexComponent component;
    // The component is set only for sets 0 to 2, so the test must come before its use; for any
    // other set it would be read uninitialised.
    return Mesh::GetTexCoordComponent(a.Unsigned(3), component) ? MeshComponentAt(a, component, 2) : nullptr;
}

// Copies `count` number arguments, from argument `first` on, to consecutive floats at `at`.
void MeshStoreFloats(const Arguments &a, u8 *at, u32 first, u32 count)
{
    // The null test sits in the loop condition so that the setters can pass on the result of a
    // lookup unchecked: without a location no argument is read and nothing is written.
    for (u32 i = 0; at && i < count; ++i)
    {
        const f32 value = a.Number(first + i);
        // Copied bytewise because the location is a byte address worked out from stride and
        // offset, with no promise that it is aligned for a float.
        std::memcpy(at + i * sizeof(f32), &value, sizeof(f32));
    }
}

// The floats as results; zeros without them.
int MeshWriteFloats(QelX::AIVariable *results, const u8 *at, u32 count)
{
    // The script getters push nils in this case. Zeros here look the same as a stored zero vector,
    // so a plug-in has to go by the result of the lock to tell them apart.
    if (!at)
        return NativeCallback::Zeros(results, int(count));
    for (u32 i = 0; i < count; ++i)
    {
        f32 value;
        std::memcpy(&value, at + i * sizeof(f32), sizeof(f32));
        NativeCallback::Number(results[i], value);
    }
    return int(count);
}

int MeshGetSubsetCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMesh *mesh = MeshAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], mesh ? f32(mesh->GetSubsetCount()) : 0.0f);
}

int MeshGetSubsetVertexCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXVertexBuffer *buffer = MeshVertexBufferAt(Arguments(count, arguments));
    // Counts go out as floats, which hold whole numbers exactly up to 16,777,216; a larger count
    // may come back rounded.
    return NativeCallback::Number(results[0], buffer ? f32(buffer->GetVertexCount()) : 0.0f);
}

int MeshGetSubsetIndexCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXIndexBuffer *buffer = MeshIndexBufferAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], buffer ? f32(buffer->GetIndexCount()) : 0.0f);
}

// A subset with a main index buffer and two LOD buffers gives 3, and the valid LOD numbers are
// then 0 to 2. LOD buffers are not counted while the main one is absent.
int MeshGetSubsetLODCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMeshSubset *subset = MeshSubsetAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], subset ? f32(Mesh::GetLODCount(*subset)) : 0.0f);
}

// On success the new subset's number is the count from before the call. False also stands for a
// handle that names no mesh.
int MeshAddSubset(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    GFXMesh *mesh = MeshAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], mesh && mesh->AddSubset());
}

// Later subsets move down by one, so several are best removed from the highest number down:
// removing 1 and then 2 takes out what were subsets 1 and 3.
int MeshRemoveSubset(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXMesh *mesh = MeshAt(a))
        mesh->RemoveSubset(a.Unsigned(1));
    return 0;
}

// The shared operation creates the new buffer first, attaches it only on success and then drops
// its own reference, so a failure leaves the old buffer in place.
int MeshCreateSubsetVertexBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GFXMeshSubset *subset = MeshSubsetAt(a);
    return NativeCallback::Boolean(results[0], subset && Mesh::CreateVertexBuffer(*subset, a.Unsigned(2)));
}

int MeshDestroySubsetVertexBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXMeshSubset *subset = MeshSubsetAt(Arguments(count, arguments)))
        subset->SetVertexBuffer(nullptr);
    return 0;
}

// Any LOD but 0 gives false. The indices are 16-bit, so they reach vertices 0 to 65535 and no
// further.
int MeshCreateSubsetIndexBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GFXMeshSubset *subset = MeshSubsetAt(a);
    return NativeCallback::Boolean(results[0],
                                   subset && Mesh::CreateIndexBuffer(*subset, a.Unsigned(2), a.Unsigned(3)));
}

// LOD 0 only: the subset becomes non-indexed.
int MeshDestroySubsetIndexBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    GFXMeshSubset *subset = MeshSubsetAt(a);
    if (subset && a.Unsigned(2) == 0)
        subset->SetIndexBuffer(nullptr);
    return 0;
}

// With the rebuild, a quad of 4 vertices and 6 indices becomes 6 vertices, so vertex numbers a
// plug-in kept from before no longer fit. Without it, the vertices stay and only the index buffers
// go.
int MeshDestroySubsetIndexBuffers(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXMeshSubset *subset = MeshSubsetAt(a))
        Mesh::DestroyIndexBuffers(*subset, a.Boolean(2));
    return 0;
}

// The whole buffer, in the mode of the argument's low 8 bits.
int MeshLockSubsetVertexBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GFXVertexBuffer *buffer = MeshVertexBufferAt(a);
    // The mode is cut to a byte: 258 acts as 2, the write mode. The lock belongs to the buffer,
    // not to the mesh or the subset.
    return NativeCallback::Boolean(results[0], buffer && buffer->Lock(u8(a.Unsigned(2)), 0, 0, 0));
}

// The buffer is looked up again by subset number. If an earlier subset is removed between lock and
// unlock, the same number names a different buffer and the locked one stays locked.
int MeshUnlockSubsetVertexBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXVertexBuffer *buffer = MeshVertexBufferAt(Arguments(count, arguments)))
        buffer->Unlock();
    return 0;
}

// The LOD takes argument 2, so the mode is argument 3, one later than for vertex buffers. Each LOD
// has its own buffer and so its own lock.
int MeshLockSubsetIndexBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GFXIndexBuffer *buffer = MeshIndexBufferAt(a);
    return NativeCallback::Boolean(results[0], buffer && buffer->Lock(u8(a.Unsigned(3)), 0, 0, 0));
}

int MeshUnlockSubsetIndexBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXIndexBuffer *buffer = MeshIndexBufferAt(Arguments(count, arguments)))
        buffer->Unlock();
    return 0;
}

// Changes the usage of the buffer the subset has now. Creating a new buffer makes a static one, so
// this belongs after the creation.
int MeshSetSubsetVertexBufferDynamic(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXVertexBuffer *buffer = MeshVertexBufferAt(a))
        buffer->SetDynamic(a.Boolean(2) ? kGFXBufferDynamic : kGFXBufferStatic);
    return 0;
}

// False also stands for a subset without a vertex buffer, so it does not prove that a static one
// exists.
int MeshIsSubsetVertexBufferDynamic(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXVertexBuffer *buffer = MeshVertexBufferAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], buffer && buffer->GetUsage() == kGFXBufferDynamic);
}

// Acts on the one LOD named; the buffers of the other LODs keep their usage.
int MeshSetSubsetIndexBufferDynamic(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXIndexBuffer *buffer = MeshIndexBufferAt(a))
        buffer->SetDynamic(a.Boolean(3) ? kGFXBufferDynamic : kGFXBufferStatic);
    return 0;
}

int MeshIsSubsetIndexBufferDynamic(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXIndexBuffer *buffer = MeshIndexBufferAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], buffer && buffer->GetUsage() == kGFXBufferDynamic);
}

// setSubsetVertexPosition and setSubsetVertexNormal: stored as given (normals are not
// normalised).
template <GFXVertexComponent component>
int MeshSetSubsetVertexVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The vector is read from arguments 3 to 5. Only the lock window is written; the mesh's bounds
    // are refreshed through a separate callback.
    MeshStoreFloats(a, MeshComponentAt(a, component, 3), 3, 3);
    return 0;
}

// The component is fixed where the template is registered, so position and normal share one body
// and the same lock and range checks.
template <GFXVertexComponent component>
int MeshGetSubsetVertexVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return MeshWriteFloats(results, MeshComponentAt(Arguments(count, arguments), component, 3), 3);
}

// The set takes argument 3, which puts u and v at 4 and 5. Buffers made by the create callback
// hold one texture coordinate set, so on them sets 1 and 2 change nothing.
int MeshSetSubsetVertexTexCoord(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    MeshStoreFloats(a, MeshTexCoordAt(a), 4, 2);
    return 0;
}

int MeshGetSubsetVertexTexCoord(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return MeshWriteFloats(results, MeshTexCoordAt(Arguments(count, arguments)), 2);
}

// The value stored by the buffer's index size: the low 16 bits in a 2-byte buffer.
int MeshSetSubsetIndexValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Argument 3 is the place in the buffer and argument 4 the vertex number to store. In a 2-byte
    // buffer 65541 is stored as 5.
    if (GFXIndexBuffer *buffer = MeshIndexBufferAt(a))
        buffer->WriteLockedIndex(a.Unsigned(3), a.Unsigned(4));
    return 0;
}

int MeshGetSubsetIndexValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const GFXIndexBuffer *buffer = MeshIndexBufferAt(a);
    u32 value = 0;
    // Failure gives nil and not 0, because 0 is a valid index, the first vertex.
    return buffer && buffer->ReadLockedIndex(a.Unsigned(3), value)
               ? NativeCallback::Number(results[0], f32(value))
               : NativeCallback::Nil(results[0]);
}

// The angle is rounded to whole degrees with halves down: 178.5 becomes 178 and takes the faceted
// path, 178.6 becomes 179 and smooths fully. The faceted path expands the vertices and drops the
// indices, so counts and vertex numbers must be read again afterwards.
int MeshComputeSubsetVertexNormals(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXMeshSubset *subset = MeshSubsetAt(a))
        Mesh::ComputeVertexNormals(*subset, a.Number(2));
    return 0;
}

// No result reports whether tangents were built; with an index that names no vertex the old ones
// silently remain.
int MeshComputeSubsetVertexTangents(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXMeshSubset *subset = MeshSubsetAt(Arguments(count, arguments)))
        Mesh::ComputeVertexTangents(*subset);
    return 0;
}

// Goes through every object of every user's scene, so it is cheaper to call once after a batch of
// edits than after each one. Without a running game only the mesh's own volumes are renewed.
int MeshUpdateBoundingVolumes(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXMesh *mesh = MeshAt(Arguments(count, arguments)))
        Mesh::UpdateBoundingVolumes(*mesh);
    return 0;
}

// The morphs (hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nValue).
template <bool positions, bool normals, bool tangents, bool absolute>
int MeshMorph(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The subsets come as pairs of mesh and number at arguments 0, 2 and 4. Argument 6 is the
    // blend factor, or the distance limit when `absolute` is set: a value of 2 then reaches the
    // subset as factor 0 and distance 2.
    Mesh::Morph(MeshSubsetAt(a, 0, 1), MeshSubsetAt(a, 2, 3), MeshSubsetAt(a, 4, 5), a.Number(6), positions,
                normals, tangents, absolute);
    return 0;
}

// A handle on the mesh loaded under exactly the name; nil otherwise, and nothing is loaded.
// The handle holds no reference: whatever frees the mesh clears the handles on it.
int MeshGetResourceHandle(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // A null or empty name finds nothing, without the factory being asked.
    return NativeCallback::Handle(results[0], kAIHandleMesh,
                                  Mesh::FindLoadedResource(kResourceMesh, a.Text(0)));
}

// All callbacks have the same signature, so a row that pairs an id with the wrong one still
// compiles. The morph flags stand for positions, normals, tangents and absolute, in that order;
// the two position morphs differ only in the last.
const NativeCallback::Registration kMeshRegistrations[] = {
    {kNativeAPI_mesh_getSubsetCount, MeshGetSubsetCount},
    {kNativeAPI_mesh_getSubsetVertexCount, MeshGetSubsetVertexCount},
    {kNativeAPI_mesh_getSubsetIndexCount, MeshGetSubsetIndexCount},
    {kNativeAPI_mesh_getSubsetLODCount, MeshGetSubsetLODCount},
    {kNativeAPI_mesh_addSubset, MeshAddSubset},
    {kNativeAPI_mesh_removeSubset, MeshRemoveSubset},
    {kNativeAPI_mesh_createSubsetVertexBuffer, MeshCreateSubsetVertexBuffer},
    {kNativeAPI_mesh_destroySubsetVertexBuffer, MeshDestroySubsetVertexBuffer},
    {kNativeAPI_mesh_createSubsetIndexBuffer, MeshCreateSubsetIndexBuffer},
    {kNativeAPI_mesh_destroySubsetIndexBuffer, MeshDestroySubsetIndexBuffer},
    {kNativeAPI_mesh_lockSubsetVertexBuffer, MeshLockSubsetVertexBuffer},
    {kNativeAPI_mesh_unlockSubsetVertexBuffer, MeshUnlockSubsetVertexBuffer},
    {kNativeAPI_mesh_lockSubsetIndexBuffer, MeshLockSubsetIndexBuffer},
    {kNativeAPI_mesh_unlockSubsetIndexBuffer, MeshUnlockSubsetIndexBuffer},
    {kNativeAPI_mesh_setSubsetVertexPosition, MeshSetSubsetVertexVector<kGFXVertexPosition>},
    {kNativeAPI_mesh_getSubsetVertexPosition, MeshGetSubsetVertexVector<kGFXVertexPosition>},
    {kNativeAPI_mesh_setSubsetVertexNormal, MeshSetSubsetVertexVector<kGFXVertexNormal>},
    {kNativeAPI_mesh_getSubsetVertexNormal, MeshGetSubsetVertexVector<kGFXVertexNormal>},
    {kNativeAPI_mesh_setSubsetVertexTexCoord, MeshSetSubsetVertexTexCoord},
    {kNativeAPI_mesh_getSubsetVertexTexCoord, MeshGetSubsetVertexTexCoord},
    {kNativeAPI_mesh_setSubsetIndexValue, MeshSetSubsetIndexValue},
    {kNativeAPI_mesh_getSubsetIndexValue, MeshGetSubsetIndexValue},
    {kNativeAPI_mesh_getResourceHandle, MeshGetResourceHandle},
    {kNativeAPI_mesh_setSubsetVertexBufferDynamic, MeshSetSubsetVertexBufferDynamic},
    {kNativeAPI_mesh_isSubsetVertexBufferDynamic, MeshIsSubsetVertexBufferDynamic},
    {kNativeAPI_mesh_setSubsetIndexBufferDynamic, MeshSetSubsetIndexBufferDynamic},
    {kNativeAPI_mesh_isSubsetIndexBufferDynamic, MeshIsSubsetIndexBufferDynamic},
    {kNativeAPI_mesh_computeSubsetVertexNormals, MeshComputeSubsetVertexNormals},
    {kNativeAPI_mesh_computeSubsetVertexTangents, MeshComputeSubsetVertexTangents},
    {kNativeAPI_mesh_updateBoundingVolumes, MeshUpdateBoundingVolumes},
    {kNativeAPI_mesh_destroySubsetIndexBuffers, MeshDestroySubsetIndexBuffers},
    {kNativeAPI_mesh_morphSubsetVertexPositions, MeshMorph<true, false, false, false>},
    {kNativeAPI_mesh_morphSubsetVertexNormals, MeshMorph<false, true, false, false>},
    {kNativeAPI_mesh_morphSubsetVertexTangents, MeshMorph<false, false, true, false>},
    {kNativeAPI_mesh_morphSubsetVertexPositionsAbsolute, MeshMorph<true, false, false, true>},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetMeshRegistrations()
{
    // The count is derived from the table, so a new row needs no second edit here. The table has
    // static storage and stays valid after the call.
    return {kMeshRegistrations, sizeof(kMeshRegistrations) / sizeof(kMeshRegistrations[0])};
}
