// GFXRenderMap: the render map resource: a square texture a camera draws into.
// Not yet: Load checks the file header only, and its colour texture is never sized or drawn into.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTexture;

class GFXRenderMap : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 1;

    // The resource factory's create function: a new render map with one reference, or null.
    static bool Create(Resource **out);

    GFXRenderMap();
    ~GFXRenderMap() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXRenderMap); }
    // A render map names no other resource.
    bool GetReferencedResources(u32, ResourceReferenceList &, bool) override { return false; }
    bool Load() override;
    bool Reload() override { return Load(); }
    bool Save() override;

    // The desired size in pixels; storing it makes nothing yet.
    void SetWidth(u16 value) { width = value; }
    void SetHeight(u16 value) { height = value; }
    u16 GetWidth() const { return width; }
    u16 GetHeight() const { return height; }

    // The colour texture the map renders into, which materials bind; made (empty) at the
    // first request, null when no texture can be had.
    GFXTexture *GetTexture();

  private:
    u16 width;
    u16 height;
    GFXTexture *texture;
};
