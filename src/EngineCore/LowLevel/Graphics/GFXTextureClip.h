// GFXTextureClip: the texture clip resource: a sequence of texture frames.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTextureClip : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 2;

    // The resource factory's create function: a new texture clip with one reference, or null.
    static bool Create(Resource **out);

    GFXTextureClip();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXTextureClip); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
