// ObjectOccluderAttributes: triangles in the owner's local space that stand for the object as
// an occluding surface, with their local box.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"

class ObjectOccluderAttributes : public ObjectAttribute
{
  public:
    struct Triangle
    {
        Vector3 corners[3];
    };

    ObjectOccluderAttributes() = default;
    ~ObjectOccluderAttributes() override;

    // One chunk: u32 triangle count, then three corners of three floats per triangle. Load
    // appends the triangles (none for a count larger than the chunk can hold) and updates
    // the bounds.
    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    // The source's triangles and bounds; without an occluder on the source, an empty list
    // and the bounds kept.
    bool CopyFrom(const Object &source) override;
    // The world box of the eight corners of the local bounds; zero bounds give a zero box
    // and false.
    bool GetBoundingBox(BoundingBox &out) override;

    // Appends one triangle (dropped when the list cannot grow); the bounds stay as they are.
    void AddTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c);
    // The box of every corner; all zeros without triangles.
    void UpdateBounds();

    u32 GetTriangleCount() const { return triangles.count; }
    const Triangle &GetTriangle(u32 index) const { return triangles.items[index]; }
    const BoundingBox &GetBounds() const { return bounds; }

  private:
    Array<Triangle, kMemObjects> triangles;
    BoundingBox bounds = {};
};
