// DYNController: the rigid body of one object in its scene's physics world.
// Not yet: builds no body or joint; the frame hooks keep only the contacts and counters.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct dxBody;
struct dxSpace;
struct dxWorld;

class File;
class Object;

// One contact of a physics step: where, the normal as the library gives it for the pair,
// and the other object (null for terrain).
struct DYNContact
{
    Vector3 position;
    Vector3 normal;
    Object *other;
};

// Owned by its object, which allocates it, sets `owner` and frees it. Changes are
// recorded as bits and pushed into the physics world by the scene's dynamics manager.
class DYNController final
{
  public:
    enum Change : u32
    {
        kDYNChangeTransform = 0x800000,
        kDYNChangeBody = 0x2000000,
        kDYNChangeJoints = 0x4000000,
        kDYNChangeAll = 0xFFFFFFFFu,
    };
    enum Option : u16
    {
        kDYNOptionDynamics = 0x2,
        kDYNOptionCollisions = 0x4,
        kDYNOptionRotations = 0x8,
        kDYNOptionGuardBox = 0x10,
        kDYNOptionGravity = 0x20,
        kDYNOptionAutoIdle = 0x40,
        kDYNOptionIdle = 0x80,
        kDYNOptionKinematic = 0x100,
    };

    DYNController() = default;
    ~DYNController() = default;
    DYNController(const DYNController &) = delete;
    DYNController &operator=(const DYNController &) = delete;

    // The object moved: the body follows at the next physics step.
    virtual void OnTransformChanged();
    // The object's scene changed or was reinitialised: every setting is to be pushed
    // again. Always true.
    bool Reset();
    // Takes the source's body settings (not its motion state); false for a null source.
    bool CopyFrom(const DYNController *source);
    // The controller's block in the object record: an empty chunk while no setting is
    // held; Load steps over the block by its length.
    bool Save(File &file);
    bool Load(File &file, u32 recordVersion);

    // The frame of the scene's physics world, in this order: the body and the joints are
    // made when their change bits ask, the changes are pushed, each fixed step is wrapped by
    // PreStep and PostStep, and EndFrame places the object between the last two poses.
    void CreateBodyInWorld(dxWorld *world, dxSpace *space);
    void CreateJointsInWorld(dxWorld *world);
    void ApplyChanges(f32 frameTime);
    void PreStep(f32 step);
    void PostStep(f32 step);
    void EndFrame(f32 interpolation);
    // A contact of the running step; the time since the last collision restarts even when
    // the record cannot be kept.
    void AddStepContact(const Vector3 &position, const Vector3 &normal, Object *other);

    Object *owner = nullptr;
    // Everything but the body and the joints is pushed at the first step.
    u32 changes = kDYNChangeAll & ~(kDYNChangeBody | kDYNChangeJoints);
    u16 options = kDYNOptionRotations | kDYNOptionGravity;
    // Frames since the last step, counted by the scene's dynamics manager.
    u8 skippedFrames = 0;
    // Contact surface values, combined per pair by the dynamics manager.
    f32 friction = 1.0f;
    f32 softness = 0.00001f;
    f32 bounce = 0.0f;
    f32 bounceThreshold = 0.0f;
    f32 timeSinceLastCollision = 0.0f;
    Array<DYNContact, kMemDynamics> stepContacts;
    dxBody *body = nullptr;
};
