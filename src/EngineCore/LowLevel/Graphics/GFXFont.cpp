// GFXFont: the font object, glyph codes, the font file and the FreeType library.
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <ft2build.h>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstring>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Implements the font resource: 8-bit and numeric fonts use one texture and a width table, while
// dynamic fonts rasterise characters through FreeType into pages of 16 x 16 cells. For a dynamic
// font, Load or SetFontDataFromFile fills fontData, InitFace opens a face on those bytes, and
// RasterizeGlyph draws each character into pagePixels and records its code in glyphMap for
// CharToGlyph. UploadPage then sends the image to the page's texture. All fonts share this one
// library, and releasing it destroys its faces, so fonts must drop theirs before ShutdownModule
// runs.
FT_Library fontLibrary = nullptr;

// Numeric fonts: the glyph of each character from line feed (10) to '9' (57); 15 is blank.
const u8 kNumericGlyphs[48] = {
    16, 15, 15, 17, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 14, 15, 15, 15, 15, 15, 11, 15, 10, 12, 13, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
};

// Whether the glyph's pixels are one of the two layouts PlaceBitmap reads: one bit a pixel
// (bitmap faces: PCF, BDF, embedded strikes) or one coverage byte a pixel (outlines, 8-bit
// bitmap strikes).
bool IsReadablePixelMode(const FT_Bitmap &bitmap)
{
    // FreeType's other modes pack several bits or several channels per pixel, which Coverage would
    // misread.
    return bitmap.pixel_mode == FT_PIXEL_MODE_MONO || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
}

// The coverage, 0 to 255, of pixel j of a bitmap row.
u32 Coverage(const FT_Bitmap &bitmap, const u8 *row, u32 j)
{
    // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x80 >> 2 =
    // 0x20.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        return (row[j >> 3] & (0x80u >> (j & 7))) ? 255u : 0u;
    // With 5 grey levels the value 2 becomes 2 * 255 / 4 = 127, and the top value 4 becomes 255.
    const u32 v = row[j];
    // Fewer grey levels than a byte holds stretch to the byte's range.
    return bitmap.num_grays > 1 && bitmap.num_grays < 256 ? v * 255u / (u32)(bitmap.num_grays - 1) : v;
}

// Copies a glyph's coverage into its cell of the page image (bottom row first) as white
// with alpha = coverage, and fills the cell's metrics. The bitmap is in a readable mode.
void PlaceBitmap(u32 *pixels, u32 pageSize, GFXGlyphPage &page, u32 cellIndex, u32 cell, FT_BitmapGlyph glyph,
                 FT_Pos boxYMin, FT_Face face)
{
    const FT_Bitmap &bitmap = glyph->bitmap;
    const u32 cellLeft = (cellIndex % 16) * cell;
    // Cell 0 is at the top left, but the image starts with its bottom row, so the cell row is
    // flipped. With cells of 32 pixels, index 18 has its left edge at 64 and its bottom at (15 -
    // 1) * 32 = 448.
    const u32 cellBottom = (15 - cellIndex / 16) * cell;
    // A glyph taller than the cell loses its lowest rows.
    const u32 rows = bitmap.rows < cell ? bitmap.rows : cell;
    // A negative pitch stores the rows bottom up: the top row is then the last in memory.
    const u8 *top = bitmap.pitch < 0 ? bitmap.buffer - (s64)bitmap.pitch * (bitmap.rows - 1) : bitmap.buffer;
    u32 inkedRows = 0;
    for (u32 r = 0; r < rows; ++r)
    {
        const u8 *source = top + (s64)r * bitmap.pitch;
        // The glyph's last copied row lands on the cell's bottom row; its height over the baseline
        // is kept only in the page's baselines.
        u32 *target = pixels + (size_t)(cellBottom + rows - 1 - r) * pageSize + cellLeft;
        for (u32 j = 0; j < bitmap.width; ++j)
        {
            // The left bearing can be negative or push the glyph past the cell; such columns are
            // dropped so that they do not land in a neighbouring cell.
            const s64 column = (s64)glyph->left + j;
            if (column < 0 || column >= (s64)cell)
                continue;
            const u32 v = Coverage(bitmap, source, j);
            // The coverage goes into all four bytes, so colour and alpha are equal: 0x80 becomes
            // 0x80808080.
            target[column] = v | (v << 8) | (v << 16) | (v << 24);
            // Ends as the number of the last row with ink, counted from the top, so blank rows
            // below it do not add to the height.
            if (v)
                inkedRows = r + 1;
        }
    }
    // The left bearing counts as part of the width: left 2 and 14 columns in a cell of 32 give 16
    // / 32 * 255 = 127.5 before conversion.
    const f32 width = (f32)(glyph->left + (s32)bitmap.width) / (f32)cell * 255.0f;
    const u32 widthByte = Math::SaturateToUInt(width);
    page.widths[cellIndex] = (u8)(widthByte < 255 ? widthByte : 255);
    const u32 heightByte = Math::SaturateToUInt((f32)inkedRows / (f32)cell * 255.0f);
    page.heights[cellIndex] = (u8)(heightByte < 255 ? heightByte : 255);
    const f32 faceHeight = (f32)(face->bbox.yMax - face->bbox.yMin);
    // The share of the face's height that lies below the baseline, scaled to 127: yMin -200 and
    // yMax 800 give 25.4. A glyph reaching 4 pixels below the baseline in a cell of 32 then adds
    // -15.875. A face without a bounding box height contributes 0 instead of dividing by zero.
    const f32 faceTerm = faceHeight < 1e-6f ? 0.0f : -127.0f * (f32)face->bbox.yMin / faceHeight;
    page.baselines[cellIndex] = (s8)Math::SaturateToInt(faceTerm + 127.0f * (f32)boxYMin / (f32)cell);
}
} // namespace

bool GFXFont::InitModule()
{
    return true;
}

void GFXFont::ShutdownModule()
{
    if (!fontLibrary)
        return;
    FT_Done_FreeType(fontLibrary);
    // Back to null so that GetLibrary can make a new library later.
    fontLibrary = nullptr;
}

FT_LibraryRec_ *GFXFont::GetLibrary()
{
    // A failure is not remembered, so the next call tries again.
    if (!fontLibrary && FT_Init_FreeType(&fontLibrary) != 0)
        fontLibrary = nullptr;
    return fontLibrary;
}

bool GFXFont::HasLibrary()
{
    return fontLibrary != nullptr;
}

bool GFXFont::Create(u8 fontKind, Resource **out)
{
    if (!CreateInstance<GFXFont, kMemTextures>(out, "font"))
        return false;
    static_cast<GFXFont *>(*out)->kind = fontKind;
    return true;
}

GFXFont::GFXFont()
    : Resource(kResourceFont), fontWord(0), kind(kKind8Bit), language(0), texture(nullptr),
      pageSize(kDefaultPageSize), nextGlyph(1), face(nullptr), faceCellSize(0), pageDirty(0),
      pixelModeWarned(0)
{
    SetFlag(kFlagSavable, true);
    // 255 is a full cell, the width of each glyph until a file or SetGlyphWidth says otherwise.
    for (u8 &w : widths)
        w = 255;
    BuildGlyphMap();
}

GFXFont::~GFXFont()
{
    SetTexture(nullptr);
    // The face reads its data straight from fontData, so it has to be closed before that buffer is
    // emptied.
    DropFaceAndPages();
    pages.Clear(true);
    pagePixels.Clear(true);
    fontData.Empty(true);
}

// Returns 0 for a character without a glyph, except in numeric fonts, where 0 is the digit '0' and
// 15 is the blank.
u16 GFXFont::CharToGlyph(u32 codePoint) const
{
    u32 index = 0;
    switch (kind)
    {
    case kKindNumeric:
    {
        // The character code minus 10, as a byte.
        const u8 slot = (u8)(codePoint - 10);
        // '-' (45) gives slot 35 and glyph 10. Code 9 wraps round to slot 255 and reads as blank.
        return slot < 48 ? kNumericGlyphs[slot] : 15;
    }
    case kKind8Bit:
        if (codePoint < 256)
            return (u16)codePoint;
        return glyphMap.Find(codePoint, index) ? glyphMap.values.items[index] : 0;
    case kKindDynamic:
        // Control characters need no cell: 13 becomes 0xFF0D, on the page number reserved for
        // them.
        if (codePoint <= 13)
            return (u16)((kControlPage << 8) + codePoint);
        // A character not rasterised yet also gives 0, because RasterizeGlyph adds the entry.
        return glyphMap.Find(codePoint, index) ? glyphMap.values.items[index] : 0;
    default:
        return 0;
    }
}

void GFXFont::SetLanguage(u8 value)
{
    if (value == language)
        return;
    language = value;
    BuildGlyphMap();
}

void GFXFont::SetTexture(GFXTexture *value)
{
    // The new reference is taken before the old one is released, so setting the same texture again
    // cannot destroy it.
    if (value)
        value->AddRef();
    if (texture)
        texture->Release();
    texture = value;
}

void GFXFont::SetGlyphWidth(u8 glyph, f32 width)
{
    widths[glyph] = Math::ToUnitByte(width);
}

void GFXFont::SetPageSize(u16 size)
{
    if (size == 0)
    {
        pageSize = 2;
        return;
    }
    // Finds the powers of two on both sides of the size. For 600 they are 512 and 1024, with
    // distances 88 and 424, so 512 wins; 768 is a tie and also gives 512.
    u32 lower = 1;
    while (lower * 2 <= size)
        lower *= 2;
    const u32 upper = lower * 2;
    // Ties go to the lower power.
    const u32 chosen = (upper - size < size - lower) ? upper : lower;
    // 65535 would round up to 65536, which becomes 0 in 16 bits, hence the cap at 32768.
    pageSize = (u16)(chosen > 0x8000 ? 0x8000 : chosen);
}

bool GFXFont::SetFontDataFromFile(const char *path)
{
    if (!fontData.LoadFile(path, 0, 0))
        return false;
    DropFaceAndPages();
    // The old codes point into the pages just dropped, so they must go too.
    glyphMap.Clear(false);
    // The result is not passed on: true means the file was read, and HasFace tells whether it can
    // be drawn.
    InitFace();
    return true;
}

void GFXFont::RemoveGlyphPage(u32 index)
{
    if (index >= pages.count)
        return;
    if (pages.items[index].texture)
        pages.items[index].texture->Release();
    pages.RemoveAt(index);
}

bool GFXFont::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    if (!texture)
        return false;
    bool added = false;
    if ((typeFilter == kResourceTexture || typeFilter == kAllTypes) &&
        !(onlyModified && !texture->IsModified()))
    {
        ResourceReference reference;
        reference.type = kResourceTexture;
        reference.name.Assign(texture->GetName());
        added = out.AddUnique(reference);
    }
    // The texture adds its own references even when it was filtered out above.
    added |= texture->GetReferencedResources(typeFilter, out, onlyModified);
    return added;
}

bool GFXFont::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    u32 kindWord = 0;
    file.ReadUInt32(&kindWord);
    // The low byte is the kind and the next one the language: 0x0603 is a dynamic font in language
    // 6.
    kind = (u8)kindWord;
    SetLanguage((u8)(kindWord >> 8));
    file.ReadUInt32(&fontWord);
    if (kind == kKind8Bit || kind == kKindNumeric)
    {
        String textureName;
        file.ReadString(textureName);
        if (textureName.GetLength() <= 1)
        {
            Log::Warning(kLogLoadSave, "Null Texture name, discarding it.");
        }
        else
        {
            // A missing texture costs only a warning; the font still loads without it.
            Resource *found = ResourceFactory::GetStoredResource(kResourceTexture, textureName);
            if (!found)
            {
                Log::WarningF(kLogLoadSave, "Invalid Texture '%s', discarding it.", textureName.GetBuffer());
            }
            else
            {
                SetTexture(static_cast<GFXTexture *>(found));
                // SetTexture took a reference of its own, so the one from the lookup is given
                // back.
                found->Release();
            }
        }
        // Older files hold no widths, and the table keeps the values it has.
        if (version >= 2)
            file.ReadBytes(widths, 1, 256);
    }
    else if (kind == kKindDynamic)
    {
        if (version >= 3)
            file.ReadUInt16(&pageSize);
        if (pageSize > kMaxPageSize)
        {
            Log::WarningF(kLogLoadSave, "Font '%s': glyph page size %u bounded to %u", name.GetBuffer(),
                          (u32)pageSize, (u32)kMaxPageSize);
            pageSize = kMaxPageSize;
        }
        u32 size = 0;
        file.ReadUInt32(&size);
        // The data must lie in the file: a size beyond its bytes is corrupt.
        if (size > file.GetRemaining() || !fontData.Reserve(size) || !fontData.SetSize(size) ||
            (size && !file.ReadBytes(fontData.GetData(), 1, size)))
        {
            Log::WarningF(kLogLoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
            fontData.Empty(true);
            file.Close();
            return false;
        }
        DropFaceAndPages();
        glyphMap.Clear(false);
        // Needs both the page size and the data read above. A font whose face cannot be opened
        // still counts as loaded, only without dynamic glyphs.
        InitFace();
    }
    file.Close();
    SetModified(false);
    return true;
}

bool GFXFont::Reload()
{
    SetTexture(nullptr);
    DropFaceAndPages();
    // The texture name is relative to the font's folder.
    return LoadInOwnFolder();
}

bool GFXFont::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    // The fields go out in the order Load reads them, in the layout of the newest version.
    file.WriteUInt32((u32)kind | ((u32)language << 8));
    file.WriteUInt32(fontWord);
    if (kind == kKind8Bit || kind == kKindNumeric)
    {
        file.WriteString(texture ? GetWrittenName(texture->GetName()) : String());
        file.WriteBytes(widths, 1, 256);
    }
    else if (kind == kKindDynamic)
    {
        file.WriteUInt16(pageSize);
        file.WriteUInt32(fontData.GetSize());
        if (fontData.GetSize())
            file.WriteBytes(fontData.GetData(), 1, fontData.GetSize());
    }
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}

// Dynamic glyphs ----------------------------------------------------------------------------

bool GFXFont::IsUsablePageSize() const
{
    u32 maxSize = kDefaultPageSize;
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (device && device->IsInitialized() && device->caps.maxTextureSize)
        maxSize = device->caps.maxTextureSize;
    // A power of two shares no bit with the number below it: 512 & 511 is 0, but 768 & 767 is 512.
    // The minimum of 16 keeps each of the 16 cells in a row at least one pixel wide.
    return pageSize >= kMinPageSize && pageSize <= maxSize && (pageSize & (pageSize - 1)) == 0;
}

// Puts the dynamic state back to the start but leaves glyphMap alone; a caller that goes on using
// the font has to clear the map itself.
void GFXFont::DropFaceAndPages()
{
    if (face)
    {
        FT_Done_Face(face);
        face = nullptr;
    }
    while (pages.count)
        RemoveGlyphPage(pages.count - 1);
    nextGlyph = 1;
    pageDirty = 0;
    pixelModeWarned = 0;
}

// Does nothing when a face is already open, so new font data takes effect only after
// DropFaceAndPages.
bool GFXFont::InitFace()
{
    if (face)
        return true;
    if (!fontData.GetSize())
        return false;
    // A page of 0 cells divides by zero and a huge one overflows the page image, so such
    // a font gets no dynamic glyphs.
    if (!IsUsablePageSize())
    {
        Log::WarningF(kLogLoadSave, "Font '%s': unusable glyph page size %u, no dynamic glyphs",
                      name.GetBuffer(), (u32)pageSize);
        return false;
    }
    FT_Library library = GetLibrary();
    if (!library)
        return false;
    // FreeType does not copy the bytes: fontData must stay in place and unchanged while the face
    // is open.
    if (FT_New_Memory_Face(library, fontData.GetData(), (FT_Long)fontData.GetSize(), 0, &face) != 0)
    {
        face = nullptr;
        return false;
    }
    faceCellSize = 0;
    // The space goes first and takes code 1, as 0 ends a glyph string. This call also sets the
    // character size that later glyphs are loaded with.
    RasterizeGlyph(' ');
    return true;
}

bool GFXFont::NewGlyphPage()
{
    const u32 pixelCount = (u32)pageSize * pageSize;
    // One image serves all pages in turn, so the page before must have been uploaded by now;
    // RasterizeGlyph does that when its last cell is filled.
    pagePixels.Clear(false);
    if (pagePixels.capacity < pixelCount && !pagePixels.SetCapacity(pixelCount))
        return false;
    std::memset(pagePixels.items, 0, (size_t)pixelCount * sizeof(u32));
    pagePixels.count = pixelCount;
    ResourceFactory *factory = ResourceContext::Get().factory;
    GFXTexture *pageTexture =
        factory ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture)) : nullptr;
    if (!pageTexture)
        return false;
    if (!pageTexture->CreateColor(pageSize, pageSize, 0, 0, 0, pagePixels.items, 3, 1))
    {
        pageTexture->Release();
        return false;
    }
    GFXGlyphPage page;
    // The page takes over the creation reference, which RemoveGlyphPage releases later.
    page.texture = pageTexture;
    std::memset(page.widths, 255, sizeof(page.widths));
    std::memset(page.heights, 255, sizeof(page.heights));
    std::memset(page.baselines, 0, sizeof(page.baselines));
    if (pages.Add(page) == kNoIndex)
    {
        pageTexture->Release();
        return false;
    }
    return true;
}

void GFXFont::UploadPage(u32 index)
{
    // pagePixels holds only the page being filled, so index must name that page.
    if (!pageDirty || index >= pages.count || !pages.items[index].texture)
        return;
    pages.items[index].texture->Upload(pagePixels.items, 0, 0, 0, 0, 1);
    pageDirty = 0;
}

// Draws one character into the next free cell and gives it a code. It does not look for an
// existing glyph, so the caller asks only for new characters. Each false return comes before
// glyphMap and nextGlyph change, so a failed character uses up no code.
bool GFXFont::RasterizeGlyph(u32 codePoint)
{
    if (!face || FT_Load_Char(face, codePoint, FT_LOAD_DEFAULT) != 0)
        return false;
    const u32 cell = pageSize / 16;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return false;
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    // Setting the size the face already has changes nothing but costs the hinter's set-up
    // again, so it is done only when the cell size differs.
    if (faceCellSize != cell)
    {
        // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: a page of 512 has cells of
        // 32, passed as 2048.
        FT_Set_Char_Size(face, (FT_F26Dot6)(cell * 64), (FT_F26Dot6)(cell * 64), 72, 72);
        faceCellSize = (u16)cell;
    }
    // The last argument frees the source glyph and puts the bitmap in its place. If the conversion
    // fails, the glyph keeps its old format and the test below treats it as having no bitmap.
    FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
    FT_BitmapGlyph bitmapGlyph = glyph->format == FT_GLYPH_FORMAT_BITMAP ? (FT_BitmapGlyph)glyph : nullptr;
    const bool hasBitmap =
        bitmapGlyph && bitmapGlyph->bitmap.buffer && bitmapGlyph->bitmap.rows && bitmapGlyph->bitmap.width;
    // Only the space may come without pixels; it still needs a cell for its width.
    if (!hasBitmap && codePoint != ' ')
    {
        FT_Done_Glyph(glyph);
        return false;
    }
    if (hasBitmap && !IsReadablePixelMode(bitmapGlyph->bitmap))
    {
        // Said once per face: the texts that need the glyph ask for it again every frame.
        if (!pixelModeWarned)
            Log::WarningF(kLogLoadSave, "Font '%s': glyph bitmaps of pixel mode %u are not supported",
                          name.GetBuffer(), (u32)bitmapGlyph->bitmap.pixel_mode);
        pixelModeWarned = 1;
        FT_Done_Glyph(glyph);
        return false;
    }
    // The high byte of a code is the page and the low byte the cell: 0x0105 is cell 5 of page 1.
    const u16 code = nextGlyph;
    const u32 pageIndex = code >> 8;
    // Page 255 stands for the control characters: the font is full.
    if (pageIndex >= kControlPage)
    {
        FT_Done_Glyph(glyph);
        return false;
    }
    const u32 cellIndex = code & 0xFF;
    if (pageIndex >= pages.count && !NewGlyphPage())
    {
        FT_Done_Glyph(glyph);
        return false;
    }
    GFXGlyphPage &page = pages.items[pageIndex];
    if (hasBitmap)
    {
        PlaceBitmap(pagePixels.items, pageSize, page, cellIndex, cell, bitmapGlyph, box.yMin, face);
        pageDirty = 1;
    }
    else
    {
        // A space is given about half a cell, 127 of 255, whatever the face says.
        page.widths[cellIndex] = 127;
        page.heights[cellIndex] = 0;
        page.baselines[cellIndex] = 0;
    }
    glyphMap.Add(codePoint, code);
    if (cellIndex == 255)
    {
        // The full page has to reach its texture now, because the next character's NewGlyphPage
        // wipes pagePixels.
        UploadPage(pageIndex);
        nextGlyph = (u16)((pageIndex + 1) << 8);
    }
    else
    {
        nextGlyph = (u16)(code + 1);
    }
    FT_Done_Glyph(glyph);
    return true;
}
