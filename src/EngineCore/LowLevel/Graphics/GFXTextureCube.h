// GFXTextureCube: the cube texture resource: six faces of an environment map.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTextureCube : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 1;

    // The resource factory's create function: a new cube texture with one reference, or null.
    static bool Create(Resource **out);

    GFXTextureCube();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXTextureCube); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
