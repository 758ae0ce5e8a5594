// NAVController: moves one object along paths over its scene's navigation mesh.
// Not yet: no navigation mesh exists, so it holds no path or settings and moves nothing.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class File;
class Object;

// Owned by its object, which allocates it, sets `owner` and frees it.
class NAVController
{
  public:
    NAVController() = default;
    NAVController(const NAVController &) = delete;
    NAVController &operator=(const NAVController &) = delete;

    // One walking step of dt seconds.
    void Update(f32 dt);
    // Gives up the reserved nodes and the path; the object calls it when it leaves its
    // scene and when it is reset.
    void Reset();
    // Takes the source's navigation settings; false for a null source.
    bool CopyFrom(const NAVController *source);
    // The controller's block in the object record: an empty chunk while no setting is
    // held; Load steps over the block by its length.
    bool Save(File &file);
    bool Load(File &file);

    Object *owner = nullptr;
};
