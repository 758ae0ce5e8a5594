// GFXTexture: the texture resource shared by materials, the HUD and pixel maps.
// Not yet: Load only opens and closes the file; its contents are not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTexture : public Resource
{
  public:
    // The resource factory's create function: a new texture with one reference, or null.
    static bool Create(Resource **out);

    // Every live texture is listed by the kernel, so a lost graphics context can be
    // rebuilt.
    GFXTexture();
    ~GFXTexture() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXTexture); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // The device texture again; with `upload`, the image the texture holds is written into
    // it. False when the device is missing or refuses.
    bool CreateDeviceTexture(bool upload);
    // Releases the device texture, when there is one.
    void DestroyDeviceTexture();
    u32 GetDeviceTexture() const { return deviceTexture; }

  private:
    u32 deviceTexture;
};
