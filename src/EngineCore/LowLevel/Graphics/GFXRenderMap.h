// GFXRenderMap: the render map resource: a texture a camera draws into.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXRenderMap : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 1;

    // The resource factory's create function: a new render map with one reference, or null.
    static bool Create(Resource **out);

    GFXRenderMap();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXRenderMap); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
