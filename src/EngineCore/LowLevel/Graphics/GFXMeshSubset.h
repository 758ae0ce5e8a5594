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
