// GFXSkeleton: the skeleton resource: the joints skinned meshes follow.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXSkeleton : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 3;

    // The resource factory's create function: a new skeleton with one reference, or null.
    static bool Create(Resource **out);

    GFXSkeleton();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXSkeleton); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
