// DYNController: the rigid body of one object in its scene's physics world.
// Not yet: no body, shape, joint or setting; it only records that the object must be synced.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class File;
class Object;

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

    Object *owner = nullptr;
    // Everything but the body and the joints is pushed at the first step.
    u32 changes = kDYNChangeAll & ~(kDYNChangeBody | kDYNChangeJoints);
};
