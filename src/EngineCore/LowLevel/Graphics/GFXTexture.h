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

    // A width x height colour image made here: `pixels` as RGBA bytes, opaque white without
    // them; usage 0 static, 1 dynamic, 2 render texture (no image). Usage 3 and an
    // uninitialised device are refused. The format and mip levels are kept by the texture
    // code; the device image is RGBA.
    bool CreateColor(u16 width, u16 height, u8 usage, u32, u32, const void *pixels, u8 format, u8 mipmaps);

    // The device texture again; with `upload`, the image the texture holds is written into
    // it. False when the device is missing or refuses.
    bool CreateDeviceTexture(bool upload);
    // Releases the device texture, when there is one.
    void DestroyDeviceTexture();
    u32 GetDeviceTexture() const { return deviceTexture; }

  private:
    u32 deviceTexture;
};
