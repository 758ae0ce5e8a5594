// ObjectShapeAttributes: a mesh instance and shape curves.
// Not yet: holds no curves, copies nothing, lists no resources and intersects no segment.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

class GFXMesh;
class GFXMeshInstance;
class ObjectShapeCurve;

class ObjectShapeAttributes : public ObjectAttribute
{
  public:
    enum Flags : u8
    {
        kFlagMeshInstance = 0x2,
        kFlagCurves = 0x4,
    };

    ObjectShapeAttributes() = default;
    ~ObjectShapeAttributes() override;

    // One chunk: the flags byte (from record version 29) and, with 0x2, the mesh instance.
    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    // The mesh's box carried to the world by the owner's transform; false without a mesh.
    bool GetBoundingBox(BoundingBox &out) override;

    // A new instance on the mesh (null allowed) replaces the current one; false when it
    // cannot be allocated (the attribute is then without instance).
    bool SetMesh(GFXMesh *mesh);
    void DestroyMeshInstance();
    GFXMeshInstance *GetMeshInstance() const { return meshInstance; }
    u32 GetCurveCount() const { return 0; }
    ObjectShapeCurve *GetCurve(u32) const { return nullptr; }

    u8 flags = 0;

  private:
    GFXMeshInstance *meshInstance = nullptr;
};
