// GFXTexture: the texture resource shared by materials, the HUD and pixel maps.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTexture : public Resource
{
  public:
    // The resource factory's create function: a new texture with one reference, or null.
    static bool Create(Resource **out);

    GFXTexture();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXTexture); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
