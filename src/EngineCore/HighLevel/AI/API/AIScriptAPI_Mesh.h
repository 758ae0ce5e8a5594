// The script package "mesh": what its script functions and the native callbacks share, on
// the engine's own types: the subset and LOD rules, the buffers scripts create, the vertex
// components in a lock window, normals, morphs and the bounds refresh of the objects that
// show a mesh.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexFormat.h"

class GFXIndexBuffer;
class GFXMesh;
class GFXMeshSubset;
class GFXVertexBuffer;
class Resource;

namespace AIScriptAPI
{
namespace Mesh
{
// The subset of the number; null for a null mesh or a number past the last subset.
GFXMeshSubset *GetSubset(const GFXMesh *mesh, u32 subset);
// The subset's vertex buffer; null without the subset or a buffer.
GFXVertexBuffer *GetVertexBuffer(const GFXMeshSubset *subset);
// The index buffer of a LOD of the subset: 0 the main buffer, k from 1 the k-th LOD buffer
// when the subset has them; null otherwise.
GFXIndexBuffer *GetLODIndexBuffer(const GFXMeshSubset *subset, u32 lod);
// 0 without a main index buffer, else 1 and one for each LOD buffer.
u32 GetLODCount(const GFXMeshSubset &subset);
// A static buffer of the scripts' vertex layout (position, normal, one texture coordinate
// set), or of 16-bit indices for LOD 0 only, replaces the subset's; false, the subset left
// as it was, when it cannot be had.
bool CreateVertexBuffer(GFXMeshSubset &subset, u32 count);
bool CreateIndexBuffer(GFXMeshSubset &subset, u32 lod, u32 count);
// With the rebuild, one vertex per index; without, the main and LOD index buffers go.
void DestroyIndexBuffers(GFXMeshSubset &subset, bool rebuildVertexBuffer);
// Where `bytes` of a component of a vertex lie in the open lock window of the buffer; null
// without buffer, lock or component, or for a vertex past the end.
u8 *GetLockedComponent(const GFXVertexBuffer *buffer, u32 vertex, GFXVertexComponent component, u32 bytes);
// The component of texture coordinate set 0, 1 or 2; false for another set.
bool GetTexCoordComponent(u32 set, GFXVertexComponent &component);
// From 179 whole degrees on (the angle rounded, halves down), smooth normals over the
// indexed triangles; below, one vertex per index, each with its triangle's normal, and the
// normals of coincident vertices within the angle of each other averaged. Nothing while an
// index names no vertex.
void ComputeVertexNormals(GFXMeshSubset &subset, f32 degrees);
// A new tangent buffer; nothing, the old one kept, while an index names no vertex.
void ComputeVertexTangents(GFXMeshSubset &subset);
// Blends the destination's selected components from the base toward the target by the
// value (a factor, or with `absolute` the largest distance a position moves); nothing
// without one of the subsets or while one of them holds an index that names no vertex.
void Morph(GFXMeshSubset *destination, const GFXMeshSubset *base, const GFXMeshSubset *target, f32 value,
           bool positions, bool normals, bool tangents, bool absolute);
// The mesh's box and sphere again, and every object that shows it in a user's scene flagged,
// with its parents, for new bounds.
void UpdateBoundingVolumes(GFXMesh &mesh);
// The resource of the type loaded under exactly the name; null otherwise, and nothing is
// loaded.
Resource *FindLoadedResource(u32 type, const char *name);
} // namespace Mesh
} // namespace AIScriptAPI
