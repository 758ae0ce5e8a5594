// GFXFont: the font resource whose glyphs the HUD draws.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXFont : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 3;

    // The resource factory's create function: a new font with one reference, or null.
    static bool Create(u8 kind, Resource **out);

    GFXFont();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXFont); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // The font kind given at creation.
    u8 kind;
};
