// GFXMeshSubset: one drawable piece of a mesh: its buffers, level-of-detail index lists,
// joint references, box and optional spatial partition.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"

class File;
class GFXIndexBuffer;
class GFXMeshSubsetPartition;
class GFXSkeleton;
class GFXVertexBuffer;
class String;
struct Vector3;

// A plain record owned by its mesh (GFXMesh::AddSubset, RemoveSubset, DestroySubsets).
// Holds one reference on every buffer it points to; owns its arrays and partition.
// Bit kFlagIndexed is set exactly while an index buffer is held, kFlagTangents while a
// tangent buffer is, kFlagPartition while a partition is; kFlagLODs and kFlagSkinned may
// stay set over an empty list. Main thread only.
class GFXMeshSubset
{
  public:
    enum Flags : u32
    {
        kFlagIndexed = 0x1,
        kFlagLODs = 0x2,
        kFlagSkinned = 0x4,
        kFlagTangents = 0x10,
        // No triangle of area below 1e-6; recomputed before every write.
        kFlagNoDegenerate = 0x20,
        // Never written to a file.
        kFlagPartition = 0x40,
    };
    // The primitive type of a triangle list, the only one the geometry code accepts.
    static constexpr u32 kTriangleList = 0;
    // The joint index of a reference the skeleton has not resolved.
    static constexpr u8 kUnresolvedJoint = 255;

    struct LOD
    {
        GFXIndexBuffer *buffer;
        f32 threshold;
    };
    // key: the CRC-32 of the joint name; jointIndex: its index in the mesh's skeleton.
    struct JointReference
    {
        u32 key;
        u8 jointIndex;
    };
    // A candidate of the level-of-detail collapse: `a` disappears into `b`.
    struct CollapseEdge
    {
        u32 a;
        u32 b;
    };

    GFXMeshSubset();
    // Runs Clear.
    ~GFXMeshSubset();
    GFXMeshSubset(const GFXMeshSubset &) = delete;
    GFXMeshSubset &operator=(const GFXMeshSubset &) = delete;

    // The same pointer changes nothing; otherwise the old buffer is released and the new
    // one (null allowed) referenced. The index buffer sets or clears kFlagIndexed, the
    // tangent buffer kFlagTangents.
    void SetVertexBuffer(GFXVertexBuffer *buffer);
    void SetIndexBuffer(GFXIndexBuffer *buffer);
    void SetTangentBuffer(GFXVertexBuffer *buffer);
    void SetPrimitiveType(u32 type) { primitiveType = type; }
    // Indices 0..n-1 in 4-byte entries; true at once when indexed, false without vertices
    // or when the buffer cannot be made.
    bool CreateSequentialIndexBuffer();
    // The box of the vertex positions; left as it was when the vertices cannot be read.
    // Always true.
    bool ComputeBoundingBox();
    void DestroyTangentBuffer() { SetTangentBuffer(nullptr); }
    // Whether every index of the main and LOD index buffers names one of the vertices
    // (always true without index buffer). Files never break this, scripts can: while it
    // does not hold, nothing that follows the indices may draw or read the subset.
    bool IndicesWithinVertices() const;
    // Bytes of the index, vertex and tangent buffers and of the LOD buffers.
    u32 GetDeviceMemorySize() const;

    // The main index buffer, or the last of the leading LOD entries whose threshold is
    // greater than `value`.
    GFXIndexBuffer *GetLODIndexBuffer(f32 value) const;
    // Null does nothing; otherwise references and appends the entry and sets kFlagLODs
    // (also when the list cannot grow, the entry being lost).
    void AddLODIndexBuffer(GFXIndexBuffer *buffer, f32 threshold);
    // Appends the entry as passed, taking over the caller's reference; its index, or -1
    // when the list cannot grow.
    s32 AppendLOD(GFXIndexBuffer *buffer, f32 threshold);
    // Past the end changes nothing in the list; an emptied list is freed and clears
    // kFlagLODs.
    void RemoveLODIndexBuffer(u32 index);
    void DestroyLODIndexBuffers();

    // Appends {key, unresolved} and sets kFlagSkinned; false (the bit still set) when the
    // table cannot grow.
    bool AddJointReference(u32 key);
    bool AddJointReferenceByName(const String &jointName);
    void ClearJointReferences();
    // Resolves the keys the skeleton has; the others keep their index.
    void BindJoints(const GFXSkeleton *skeleton);

    // Becomes a deep copy of src without its LODs and partition; false for null.
    bool CopyFrom(const GFXMeshSubset *src);
    // Releases every buffer, empties and frees both tables, destroys the partition.
    void Clear();

    // The subset's part of a mesh file (always the newest layout), and its reader for any
    // version. Read validates what it takes in: false when the subset cannot be used.
    bool Write(File &file);
    bool Read(File &file, u8 version);
    // Sets kFlagNoDegenerate unless a triangle has an area below 1e-6.
    void UpdateDegenerateFlag();

    // Geometry processing (GFXMeshSubset_Processing.cpp). Triangle-list operations answer
    // false for any other primitive type; a scratch list that cannot be allocated, or an
    // index past the vertex count, leaves the subset unchanged and answers false.
    //
    // Whether vertices a and b of the buffer are equal under its layout's tolerances
    // (position 1e-4, normal and texture coordinates 1e-3, colour and skin bytes exact);
    // layouts without a rule are never equal.
    static bool VerticesEqual(const GFXVertexBuffer &buffer, u32 a, u32 b);
    // Merges equal vertices, drops the ones no index uses and optimises the index buffer.
    // False without an index buffer.
    bool WeldVertices();
    // One vertex per index; the index, LOD and tangent buffers go. The old geometry stays
    // when the new buffer cannot be made or a lock fails.
    void ExpandIndexedVertices();
    // Flat normals per triangle; an indexed subset is re-indexed and welded after.
    bool ComputeFaceNormals();
    // Per vertex, the normalised sum of the face normals of every triangle corner at its
    // position; vertices no index uses keep their normal. `out` is filled from empty.
    bool BuildSmoothNormals(Array<Vector3, kMemMeshes> &out);
    bool ComputeSmoothNormals();
    // Averages the normals of vertices at one position whose normals lie within `angle`
    // radians of each other; nothing changes for an angle of 0 or below.
    bool SmoothNormalsByAngle(f32 angle);
    // Averages the normals of all vertices at one position.
    bool SmoothNormalsAtSharedPositions();
    // Texture coordinates 0 projected on the plane facing each triangle's normal sum.
    bool ComputeBoxTexCoords(f32 scale);
    // A tangent buffer (layout 4, w the handedness) from positions, normals and texture
    // coordinates 0; sets kFlagTangents.
    bool ComputeTangents();
    static Vector3 ComputeTriangleTangent(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2, f32 s0,
                                          f32 t0, f32 s1, f32 t1, f32 s2, f32 t2);
    // Blends positions, normals and tangents of base towards target into this subset:
    // factor clamped to [0, 1], or with maxDistance > 0 positions moved at most that far.
    bool MorphVertices(const GFXMeshSubset *base, const GFXMeshSubset *target, f32 factor, bool positions,
                       bool normals, bool tangents, f32 maxDistance);
    // Drops the joint references no weighted influence uses and renumbers skin indices.
    void RemoveUnusedJoints();

    // Level of detail (GFXMeshSubset_LOD.cpp): appends an index buffer with about
    // keepRatio of the triangles, made by collapsing interior edges; the candidate edges
    // left, 0 when there was none.
    u32 GenerateLODIndexBuffer(f32 threshold, f32 keepRatio);
    bool BuildCollapseEdges(Array<CollapseEdge, kMemMeshes> &edges, Array<u32, kMemMeshes> &border);
    bool CollapseBestEdge(Array<CollapseEdge, kMemMeshes> &edges, const Array<u32, kMemMeshes> &border,
                          Array<u32, kMemMeshes> &indices, GFXVertexBuffer *lockedVertices,
                          Array<u32, kMemMeshes> &removed);

    // The partition of the triangles for frustum culling (GFXMeshSubsetPartition);
    // failure leaves none.
    bool BuildSpatialPartition(u32 maxDepth);
    void DestroySpatialPartition();

    u32 GetFlags() const { return flags; }
    u32 GetPrimitiveType() const { return primitiveType; }
    const BoundingBox &GetBoundingBox() const { return box; }
    void SetBoundingBox(const BoundingBox &newBox) { box = newBox; }
    GFXVertexBuffer *GetVertexBuffer() const { return vertexBuffer; }
    GFXIndexBuffer *GetIndexBuffer() const { return indexBuffer; }
    GFXVertexBuffer *GetTangentBuffer() const { return tangentBuffer; }
    u32 GetLODCount() const { return lods.count; }
    const LOD &GetLOD(u32 index) const { return lods.items[index]; }
    u32 GetJointReferenceCount() const { return joints.count; }
    const JointReference &GetJointReference(u32 index) const { return joints.items[index]; }
    GFXMeshSubsetPartition *GetSpatialPartition() const { return partition; }

  private:
    bool ReadLODBlock(File &file);
    bool ReadJointBlock(File &file, u8 version);
    // Index sizes, index ranges and triangle-list counts of the buffers read.
    bool Validate() const;

    u32 flags;
    u32 primitiveType;
    BoundingBox box;
    GFXIndexBuffer *indexBuffer;
    GFXVertexBuffer *vertexBuffer;
    GFXVertexBuffer *tangentBuffer;
    Array<LOD, kMemMeshes> lods;
    Array<JointReference, kMemMeshes> joints;
    GFXMeshSubsetPartition *partition;
};
