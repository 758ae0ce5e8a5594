// AnimController: the animation player of one object: its bank and eight blend layers.
// Not yet: holds no bank and no layers, so it plays, blends and lists nothing.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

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

    Object *owner = nullptr;
};
