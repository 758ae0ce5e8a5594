// AnimController: the animation player of one object: its bank and eight blend layers.
// Not yet: holds no bank and no layers, so it plays, blends, lists and saves nothing.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class File;
class Object;
class ResourceReferenceList;

// Owned by its object, which allocates it, sets `owner` and frees it.
class AnimController
{
  public:
    AnimController() = default;
    AnimController(const AnimController &) = delete;
    AnimController &operator=(const AnimController &) = delete;

    // One frame: dt in seconds, camera the object the scene is viewed from (or null).
    // Always true.
    bool Update(f32 dt, Object *camera, bool force);
    // The object calls it when it enters a scene and when it is reset; nothing to undo.
    bool Reset();
    // Takes the source's bank and layers; false for a null source.
    bool CopyFrom(const AnimController *source);
    // The bank and the clips it refers to; true when anything was appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified);
    // The controller's block in the object record: an empty chunk while there is nothing to
    // keep; Load steps over the block by its length (the object then drops a controller
    // that has no bank).
    bool Save(File &file);
    // The bank the clips come from: none yet.
    bool HasBank() const { return false; }
    bool Load(File &file, u32 recordVersion);

    Object *owner = nullptr;
};
