// ObjectShapeAttributes: what makes an object visible: one mesh instance and the shape curves
// scripts draw. It gives the object its box, lists the resources it uses, stores the instance
// in the object record and answers segment intersections against the mesh.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

class GFXMesh;
class GFXMeshInstance;
class ObjectShapeCurve;
struct Segment;

// The attribute owns its mesh instance (allocated, constructed and destroyed here) and its
// curves (each created here and destroyed through its virtual destructor). Curves are never
// stored: a save and load loses them. Main thread only.
class ObjectShapeAttributes : public ObjectAttribute
{
  public:
    enum Flags : u8
    {
        // A mesh instance is held (and follows the flags byte in the record).
        kFlagMeshInstance = 0x2,
        // Curves have been added; stays set when the last one is removed.
        kFlagCurves = 0x4,
    };
    // Instance option bits that turn the box into the cube around its diagonal.
    static constexpr u32 kCubeBoxOptions = 0x02 | 0x10;

    ObjectShapeAttributes() = default;
    ~ObjectShapeAttributes() override;

    // One chunk: the flags byte, then with 0x2 the instance stream. Records up to version
    // 28 hold no flags byte and always an instance. An empty chunk loads nothing.
    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    // The source's mesh instance; the curves are not copied.
    bool CopyFrom(const Object &source) override;
    // The mesh, the skeleton of a skinned mesh, each subset material and what it refers to.
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                 bool skipModel) override;
    void OnModelChanged() override {}
    void OnEnterScene() override {}
    // A skinned instance's skeleton goes back to its default pose.
    void Reset() override;
    // The mesh box (with a skinned instance's skeleton box) and the curves' boxes carried to
    // the world through the owner's full transform; a zero box and false without either.
    bool GetBoundingBox(BoundingBox &out) override;

    // Replaces the instance by a new one showing the mesh (null allowed); false when the
    // instance cannot be allocated (the attribute is then without one).
    bool SetMesh(GFXMesh *mesh);
    void DestroyMeshInstance();
    // Copies the source instance into this one, made first when missing; a null source does
    // nothing.
    bool CopyMeshInstanceFrom(const GFXMeshInstance *source);

    GFXMeshInstance *GetMeshInstance() const { return meshInstance; }
    // The instance's mesh, null without instance or mesh.
    GFXMesh *GetMesh() const;
    bool HasMesh() const { return GetMesh() != nullptr; }

    // A new curve at the end (flag 0x4 set); null when the list cannot grow.
    ObjectShapeCurve *AddCurve();
    // An index not below the count does nothing.
    void RemoveCurve(u32 index);
    u32 GetCurveCount() const { return curves.count; }
    ObjectShapeCurve *GetCurve(u32 index) const
    {
        return index < curves.count ? curves.items[index] : nullptr;
    }

    // Every triangle hit by the world segment: its subset, with distances the squared world
    // distance from the segment's start, with triangles its index in the subset. False
    // without instance, mesh or hit.
    bool IntersectSegmentAll(const Segment &worldSegment, Array<u32, kMemGeneral> &subsetIndices,
                             Array<f32, kMemGeneral> *distancesSquared,
                             Array<u32, kMemGeneral> *triangleIndices);
    // The hit nearest the segment's start in world space (the first among equals).
    bool IntersectSegment(const Segment &worldSegment, u32 &subsetIndex, f32 *distanceSquared,
                          u32 *triangleIndex);

    u8 flags = 0;

  private:
    GFXMeshInstance *meshInstance = nullptr;
    // Owned; the records are allocated one by one so the renderer may hold their addresses.
    Array<ObjectShapeCurve *, kMemMeshes> curves;
};
