// ObjectColliderAttributes: makes the object's shape mesh a static collision surface of its
// scene's physics world. The scene's dynamics manager builds and owns the geometry; the
// attribute lists the records and forwards its object's life events to the manager.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/LowLevel/Core/Array.h"

struct ColliderGeomRecord;

class ObjectColliderAttributes : public ObjectAttribute
{
  public:
    enum Flag : u32
    {
        // The geometries are enabled only while the object is active.
        kFlagFollowsActivation = 0x1,
    };
    enum State : u32
    {
        kStateGeomsEnabled = 0x1,
    };

    ObjectColliderAttributes() = default;
    ~ObjectColliderAttributes() override;

    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    bool CopyFrom(const Object &source) override;
    void OnLeaveScene() override;
    void OnEnterScene() override;
    void OnTransformChanged() override;
    void OnActivate() override;
    void OnDeactivate() override;
    // A zero box: the collider adds nothing to the object's bounds.
    bool GetBoundingBox(BoundingBox &out) override;

    // Listed once; an allocation failure drops it silently.
    void AddGeomRecord(ColliderGeomRecord *record);
    // The first listed occurrence; nothing when absent.
    void RemoveGeomRecord(ColliderGeomRecord *record);
    // Every listed geometry on or off; nothing (state unchanged) outside a scene.
    void SetGeomsEnabled(bool enabled);
    void SetFollowsActivation(bool follows);

    u32 flags = 0;
    u32 state = kStateGeomsEnabled;
    Array<ColliderGeomRecord *, kMemDynamics> records;
};
