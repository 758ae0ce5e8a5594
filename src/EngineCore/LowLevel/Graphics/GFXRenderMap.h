// GFXRenderMap: the render map resource: a square texture a camera draws into every frame.
// The file stores only the desired size; the colour texture, depth texture and framebuffer
// are made at run time by Resize.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTexture;

class GFXRenderMap : public Resource
{
  public:
    // Highest file format version this reader knows, and the one written.
    static constexpr u8 kFileVersion = 1;
    // The largest side a file may ask for: the map's textures are made at the desired size
    // whatever the bytes present, and a few bytes must not make gigabytes of them. A view
    // drawn into a map never needs more.
    static constexpr u16 kMaxFileSide = 4096;

    // The resource factory's create function: a new render map with one reference, or null
    // after "Not enough memory to allocate render map.".
    static bool Create(Resource **out);

    GFXRenderMap();
    ~GFXRenderMap() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXRenderMap); }
    // A render map names no other resource.
    bool GetReferencedResources(u32, ResourceReferenceList &, bool) override { return false; }
    // The file: header (version 1), a reserved u32, width and height as u16; a side above
    // kMaxFileSide is lowered to it with a warning.
    bool Load() override;
    bool Reload() override { return Load(); }
    bool Save() override;

    // The desired size in pixels; Resize makes the textures.
    void SetWidth(u16 value) { width = value; }
    void SetHeight(u16 value) { height = value; }
    u16 GetWidth() const { return width; }
    u16 GetHeight() const { return height; }
    u32 GetReserved() const { return reserved; }

    // Makes the GPU objects for a requested size: each side down to a power of two (0 gives
    // 1), clamped to the desired size, the smaller taken for a square. The same side again
    // changes nothing. False only when the colour texture cannot be made; a missing depth
    // texture or framebuffer is a warning and leaves the map to the copy path.
    bool Resize(u32 requestedWidth, u32 requestedHeight);
    // Resize with the desired size.
    bool Recreate() { return Resize(width, height); }

    // The colour texture materials bind; null when none could be made.
    GFXTexture *GetTexture() const { return colorTexture; }
    GFXTexture *GetDepthTexture() const { return depthTexture; }
    // The device framebuffer of the two textures, 0 when none.
    u32 GetFramebuffer() const { return framebuffer; }

  private:
    void DestroyFramebuffer();

    u32 reserved;
    u16 width;
    u16 height;
    GFXTexture *colorTexture;
    GFXTexture *depthTexture;
    u32 framebuffer;
};
