// GFXMesh: the mesh resource: an ordered list of subsets, its bounds and the skeleton its
// skinned subsets are bound to.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"

class GFXMeshSubset;
class GFXSkeleton;
struct Segment;

// Subsets are owned; their order is the subset index that materials, scripts and files use.
// One reference is held on the skeleton. Main thread only.
class GFXMesh : public Resource
{
  public:
    enum Flags : u32
    {
        // A skeleton is referenced and the file stores its name.
        kFlagSkinned = 0x1,
    };
    // Highest file format version this reader knows, and the one Save writes.
    static constexpr u8 kFileVersion = 9;

    // The resource factory's create function: a new mesh with one reference, or null.
    static bool Create(Resource **out);

    GFXMesh();
    ~GFXMesh() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXMesh); }
    u32 GetDeviceMemorySize() const override;
    // The mesh file of any version up to 9; the subsets held before are destroyed first.
    // A subset that fails to read ends the load with false, keeping what was read.
    bool Load() override;
    bool Reload() override;
    // Version 9, with fresh bounds.
    bool Save() override;

    // A new empty subset at the end; null when it cannot be allocated or appended.
    GFXMeshSubset *AddSubset();
    // An index past the end does nothing.
    void RemoveSubset(u32 index);
    void DestroySubsets();
    // The flags, bounds and deep copies of src's subsets; the skeleton is not taken over.
    bool CopyFrom(const GFXMesh *src);

    // Binds every subset's joint references to the skeleton; null unbinds (bit 0x1 clear).
    void SetSkeleton(GFXSkeleton *newSkeleton);
    GFXSkeleton *GetSkeleton() const { return skeleton; }

    // The box of every subset's box, and the sphere about the origin that holds every
    // vertex (radius at least 0.01); zero bounds without a subset.
    void UpdateBoundingVolumes();
    // After the subsets' buffers were replaced or filled: every subset with vertices gets
    // the sequential index buffer when it has none and its spatial partition anew; then
    // the subsets' boxes and the mesh's bounds follow, and the mesh is marked modified.
    void RebuildSubsets();

    // Appends the corners of every triangle of a triangle-list subset that overlaps the
    // box; true when one did.
    bool CollectTrianglesInBox(const BoundingBox &queryBox, Array<Vector3, kMemGeneral> &out);
    // Records the segment's hits on front-facing triangles, in the mesh's own space:
    // the subset of each, and when given the squared distance from the start and the
    // triangle index. Without either optional array only the first hit of each subset is
    // recorded. True when anything was hit.
    bool IntersectSegment(const Segment &segment, Array<u32, kMemGeneral> &subsetIndices,
                          Array<f32, kMemGeneral> *distancesSquared,
                          Array<u32, kMemGeneral> *triangleIndices);

    // Whole-mesh geometry (GFXMesh_Processing.cpp): each applies the subset operation of
    // the same name to every subset, goes on after a failure, answers true only when every
    // subset did, and marks the mesh modified.
    bool SmoothNormalsAtSharedPositions();
    bool ComputeBoxTexCoords(f32 scale);
    bool ComputeSmoothNormals();
    bool ComputeFaceNormals();
    // Per subset with vertices: at most 4 influences, a sequential index buffer when it has
    // none, welding and the removal of unused joint references; marks the mesh modified.
    bool Optimize();

    u32 GetMeshFlags() const { return meshFlags; }
    void SetMeshFlags(u32 value) { meshFlags = value; }
    const BoundingSphere &GetBoundingSphere() const { return sphere; }
    const BoundingBox &GetBoundingBox() const { return box; }
    u32 GetSubsetCount() const { return subsets.count; }
    GFXMeshSubset *GetSubset(u32 index) const { return subsets.items[index]; }

  private:
    // Every bound zero, after the warning for a mesh without subsets.
    void ClearBoundsWithoutSubsets(u32 channel);
    bool ReadBody(File &file, u8 version);
    void ReadSkeletonName(File &file);

    u32 meshFlags;
    BoundingSphere sphere;
    BoundingBox box;
    Array<GFXMeshSubset *, kMemMeshes> subsets;
    GFXSkeleton *skeleton;
};
