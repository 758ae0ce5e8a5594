// GFXMaterial: the material resource of meshes and the HUD.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXMaterial : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 20;

    // The resource factory's create function: a new material with one reference, or null.
    static bool Create(Resource **out);

    GFXMaterial();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXMaterial); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
