// GFXPixelMap: the pixel map resource: an RGBA image scripts draw into.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXPixelMap : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 1;

    // The resource factory's create function: a new pixel map with one reference, or null.
    static bool Create(Resource **out);

    GFXPixelMap();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXPixelMap); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
