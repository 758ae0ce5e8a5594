// GFXFont: the font resource: code pages, glyph codes and widths, dynamic glyph pages
// rasterised by FreeType, and the text layout (glyph strings, Arabic shaping, wrapping).
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct Vector2;
class GFXTexture;

// One texture of 16 x 16 glyph cells of a dynamic font, with the metrics of each cell.
struct GFXGlyphPage
{
    GFXTexture *texture;
    // Advance and inked height in 1/255 of a cell, baseline offset in 1/127 of a cell.
    u8 widths[256];
    u8 heights[256];
    s8 baselines[256];
};

class GFXFont : public Resource
{
  public:
    enum Kind : u8
    {
        kKindNone = 0,
        kKind8Bit = 1,
        kKindNumeric = 2,
        kKindDynamic = 3,
    };
    // The language whose texts get Arabic shaping and the lam-alef ligatures.
    static constexpr u8 kLanguageArabic = 6;
    // The code a wrap writes where a new line starts.
    static constexpr u16 kBreakGlyph = 0xFFFF;
    static constexpr u16 kNoCursor = 0xFFFF;
    // Page 255 of a dynamic font stands for the control characters 0 to 13.
    static constexpr u16 kControlPage = 0xFF;
    static constexpr u16 kDefaultPageSize = 512;
    static constexpr u16 kMinPageSize = 16;
    // The largest page a font file may ask for: cells of 128 pixels, four times the default,
    // are sharp for any text a screen shows, while each page costs its size squared words on
    // the CPU and on the device: 16 MB at this bound, and a page of 4096 (64 MB) took over a
    // second to make.
    static constexpr u16 kMaxPageSize = 2048;

    // The font module: nothing to start (the FreeType library is made by the first dynamic
    // face, through GetLibrary); the shutdown releases that library when it exists. Main
    // thread only.
    static bool InitModule();
    static void ShutdownModule();
    // The shared FreeType library, created on first use; null when it cannot be made.
    static FT_LibraryRec_ *GetLibrary();
    static bool HasLibrary();

    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 3;

    // The resource factory's create function: a new font of that kind with one reference,
    // or null after "Not enough memory to allocate font".
    static bool Create(u8 kind, Resource **out);

    GFXFont();
    ~GFXFont() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXFont); }
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // The code point of byte b in a language's code page; 0 for none, and for languages
    // without a code page.
    static u32 GetCodePageCharacter(u8 language, u8 b);

    u16 CharToGlyph(u32 codePoint) const;
    void SetLanguage(u8 value);
    u8 GetLanguage() const { return language; }
    void SetKind(u8 value) { kind = value; }
    u8 GetKind() const { return kind; }
    void SetTexture(GFXTexture *value);
    GFXTexture *GetTexture() const { return texture; }
    // Stores a unit byte: 0 for x <= 0 (and NaN), 255 for x >= 1, else trunc(x * 255).
    void SetGlyphWidth(u8 glyph, f32 width);
    u8 GetWidthByte(u8 glyph) const { return widths[glyph]; }
    // Rounds to the nearest power of two, ties to the lower; 0 becomes 2 and 1 stays 1.
    void SetPageSize(u16 size);
    u16 GetPageSize() const { return pageSize; }
    u16 GetNextGlyphCode() const { return nextGlyph; }
    // Reads a font file from the host into the font data, then rebuilds face and pages.
    bool SetFontDataFromFile(const char *path);
    const Buffer &GetFontData() const { return fontData; }
    bool HasFace() const { return face != nullptr; }
    void RemoveGlyphPage(u32 index);
    u32 GetGlyphPageCount() const { return pages.count; }
    const GFXGlyphPage *GetGlyphPage(u32 index) const
    {
        return index < pages.count ? &pages.items[index] : nullptr;
    }
    // The image of the page being filled: page size squared RGBA words, bottom row first.
    const u32 *GetPagePixels() const { return pagePixels.items; }
    bool IsPageDirty() const { return pageDirty != 0; }

    // Dynamic fonts: rasterises the characters of the text that have no glyph yet and
    // uploads the page being filled when glyphs were added.
    bool PrepareGlyphs(const char *text, u32 length, bool utf8);

    // Text layout. Glyph strings are u16 codes ended by 0. `capacity` is the room of the
    // caller's array in codes, terminator included: nothing is written beyond it, and a
    // text that does not fit is cut (BuildGlyphString) or reported truncated (the wrap).
    bool BuildGlyphString(u16 *glyphs, u32 capacity, u32 *count, const char *text, u32 length, u16 *cursor,
                          bool utf8) const;
    bool ShapeArabic(u16 *glyphs, u32 start, u32 count) const;
    bool ReorderRightToLeft(u16 *glyphs, u32 start, u32 count) const;
    f32 MeasureGlyphString(const u16 *glyphs, bool fixedWidth, f32 spacing, u32 start, u32 count) const;
    f32 GetGlyphWidth(u16 glyph) const;
    f32 GetGlyphHeight(u16 glyph) const;
    f32 GetGlyphBaselineOffset(u16 glyph) const;
    bool CollectGlyphPages(const u16 *glyphs, u32 count, u8 *pages, u32 *pageCount) const;
    u32 WrapGlyphString(u16 *glyphs, u32 capacity, u32 *count, bool fixedWidth, f32 spacing, f32 lineSpacing,
                        f32 lineHeight, f32 boxAspect, bool stopAtBottom, bool *truncated, u16 *cursor,
                        Vector2 *positions, f32 *widths) const;

  private:
    void BuildGlyphMap();
    // The page size a dynamic font can use: a power of two from 16 up to the device's
    // maximum texture size (512 when no device tells it).
    bool IsUsablePageSize() const;
    bool InitFace();
    void DropFaceAndPages();
    bool RasterizeGlyph(u32 codePoint);
    bool NewGlyphPage();
    void UploadPage(u32 index);
    const GFXGlyphPage *GetPageOf(u16 glyph) const;

    u32 fontWord;
    u8 kind;
    SortedHashTable<u32, u16, kMemTextures> glyphMap;
    u8 language;
    GFXTexture *texture;
    u8 widths[256];
    u16 pageSize;
    u16 nextGlyph;
    Buffer fontData;
    FT_FaceRec_ *face;
    // The cell size last set on the face (0: none yet).
    u16 faceCellSize;
    Array<GFXGlyphPage, kMemTextures> pages;
    Array<u32, kMemTextures> pagePixels;
    u8 pageDirty;
    // The face's glyphs came in a pixel mode that cannot be drawn, and the log said so.
    u8 pixelModeWarned;
};
