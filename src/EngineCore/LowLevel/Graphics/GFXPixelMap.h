// GFXPixelMap: the pixel map resource: an RGBA picture drawn on the CPU and shown through
// its own dynamic texture.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class Buffer;
class GFXTexture;

// A small picture kept by name in a pixel map, stamped by the pen or tiled by the fill.
struct GFXPixelMapBrush
{
    u32 reserved;
    u16 width;
    u16 height;
    // The brush pixel placed on the drawing position; always inside the brush.
    u16 originX;
    u16 originY;
    // width x height pixels, bytes R, G, B, A.
    Array<u32, kMemTextures> pixels;
};

// Drawing happens between Lock and Unlock and grows a dirty rectangle; Unlock sends the
// whole picture to the texture when anything changed. Every drawn pixel goes through the
// blend mode, except single pixels and solid points, which are stored as they are. Pixels
// hold the bytes R, G, B, A in memory; colour arguments are 0xRRGGBBAA words. The first
// row is the texture's bottom row. Main thread only.
class GFXPixelMap : public Resource
{
  public:
    // The file format version the writer writes; later versions read like it.
    static constexpr u8 kFileVersion = 1;
    // The largest side a pixel map file may ask for. The file holds only the size, so a few
    // bytes could otherwise reserve the device's largest picture twice over (pixels and
    // texture); pictures drawn pixel by pixel stay far below this.
    static constexpr u16 kMaxFileSide = 4096;

    enum PenMode : u8
    {
        kPenModeNone = 0,
        kPenModeSolid = 1,
        kPenModeBrush = 2,
    };
    enum FillMode : u8
    {
        kFillModeNone = 0,
        kFillModeSolid = 1,
        kFillModeBrush = 2,
    };
    enum BlendMode : u8
    {
        kBlendModeDecal = 0,
        kBlendModeReplace = 1,
        kBlendModeModulate = 2,
        kBlendModeAdd = 3,
        kBlendModeDecalAddAlpha = 4,
        kBlendModeDecalSubtractAlpha = 5,
    };
    enum Flags : u8
    {
        // The texture wants R and B exchanged, alpha first, and the map is locked.
        kFlagSwapRedBlue = 1,
        kFlagAlphaFirst = 2,
        kFlagLocked = 4,
    };

    // The resource factory's create function: a new pixel map with one reference, or null.
    static bool Create(Resource **out);

    GFXPixelMap();
    ~GFXPixelMap() override;
    void Release() override { ReleaseReference(this); }
    bool Load() override;
    bool Reload() override { return Load(); }
    bool Save() override;
    // Writes the file of a map of that size, whatever this map holds, for tools that make
    // maps where no graphics device sizes a texture; Load sizes the map (transparent) and its
    // texture from it.
    bool SaveWithSize(u16 fileWidth, u16 fileHeight);

    // True, and locked, when the texture exists and matches the map's size.
    bool Lock();
    // Uploads the whole picture when anything changed while locked; always unlocks.
    void Unlock();
    bool IsLocked() const { return (flags & kFlagLocked) != 0; }
    // A size at or above the device's largest texture side becomes that side. False, with
    // the map unchanged, when the texture or the pixels cannot be made; the pixels are
    // then transparent black.
    bool Resize(u16 newWidth, u16 newHeight);

    // Drawing: nothing unless locked, nothing on a 0 x 0 map.
    // Stores the colour unblended; a position outside the map writes nothing.
    void SetPixel(u16 x, u16 y, u32 rgba);
    // width x height pixels, bytes R, G, B, A.
    void SetPixels(const u32 *source);
    // The top-left min(w, width) x min(h, height) part of a picture with rows w pixels apart.
    void CopyPixels(const u32 *source, u32 w, u32 h);
    void DrawPoint(u16 x, u16 y);
    void DrawLine(u16 x1, u16 y1, u16 x2, u16 y2);
    void DrawRectangle(u16 x1, u16 y1, u16 x2, u16 y2);
    void Sharpen();
    void DetectEdges();
    void Blur(u32 radius);

    // Brushes: found or added by name; null when the name cannot be added.
    GFXPixelMapBrush *CreateBrush(const String &brushName, u16 brushWidth, u16 brushHeight);
    // A brush of a texture file's picture (GFXPixelMap_Brushes.cpp).
    bool CreateBrushFromTexture(const String &brushName, const String &textureName);
    bool CreateBrushFromRectangle(const String &brushName, u16 x1, u16 y1, u16 x2, u16 y2);
    void DestroyBrush(const String &brushName);
    bool SetBrushOrigin(const String &brushName, u16 x, u16 y);
    GFXPixelMapBrush *FindBrush(const String &brushName);
    u32 GetBrushCount() const { return brushes.keys.count; }

    // Encodes the picture as a TGA (the default) or a JPEG cache file named by `fileName`
    // and reloads the loaded texture of that name (GFXPixelMap_Save.cpp).
    bool SaveToTexture(const String &fileName);

    u16 GetWidth() const { return width; }
    u16 GetHeight() const { return height; }
    GFXTexture *GetTexture() const { return texture; }
    // The pixel at (x, y) as 0xRRGGBBAA; 0 outside the map.
    u32 GetPixel(u16 x, u16 y) const;
    // width x height pixels, bytes R, G, B, A; null for an empty map.
    const u32 *GetPixels() const { return pixels.items; }
    // The changed area since the last upload, maxima exclusive.
    void GetDirtyRectangle(u16 out[4]) const;
    u8 GetFlags() const { return flags; }

    // The colour words as pixels and back: the bytes R, G, B, A in memory.
    static u32 ColorToPixel(u32 rgba);
    static u32 PixelToColor(u32 pixel);

    // Written directly by the script package, the native callbacks and the host.
    u32 storedWord;
    u8 penMode;
    u8 fillMode;
    u8 blendMode;
    u32 penColor;
    u32 fillColor;
    String penBrush;
    String fillBrush;

  private:
    bool HasMatchingTexture() const;
    bool CanDraw() const { return IsLocked() && width && height; }
    void GrowDirty(u32 minX, u32 minY, u32 maxX, u32 maxY);
    void SetDirtyToAll();
    void PutPixel(u32 index, u32 colourPixel);
    void DrawBrushAt(s32 x, s32 y, const GFXPixelMapBrush &brush);
    // Walks the line between two clamped points: solid, or stamping `brush` when not null.
    void WalkLine(u32 x1, u32 y1, u32 x2, u32 y2, const GFXPixelMapBrush *brush);
    // The brush a name gives, null for an empty name, a missing brush or an empty brush.
    const GFXPixelMapBrush *GetUsableBrush(const String &brushName);
    void ApplyKernel(u32 radius);
    void FreeBrushes();
    // The picture as a run-length 32-bit TGA or a quality-90 JPEG file, each between a
    // Lock and an Unlock; false when the map cannot be locked or encoded.
    bool EncodeTGAFile(Buffer &out);
    bool EncodeJPGFile(Buffer &out);

    u16 width;
    u16 height;
    GFXTexture *texture;
    Array<u32, kMemTextures> pixels;
    u16 dirtyMinX;
    u16 dirtyMinY;
    u16 dirtyMaxX;
    u16 dirtyMaxY;
    u8 flags;
    StringHashTable<GFXPixelMapBrush *, kMemTextures> brushes;
    // Scratch copy of the pixels: the reordered upload image, or a filter's source.
    Array<u32, kMemTextures> staging;
    // The weights of the last filter, (2r + 1)^2 in rows.
    Array<f32, kMemTextures> kernelWeights;
};
