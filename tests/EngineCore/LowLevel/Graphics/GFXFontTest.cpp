// Fonts: code pages against glibc's iconv, the numeric font, font files of every kind, and
// dynamic glyphs against FreeType's own rendering.
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/UTF8.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// The TrueType font that scripts/install-deps.sh installs (fonts-dejavu-core).
const char *kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The bytes are read in binary mode, unchanged. A path that cannot be opened gives an empty string
// and no error, so a caller that needs the file has to test for emptiness itself.
std::string ReadHostFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a file field of four bytes, low byte first whatever the host's byte order: Word(1000) is
// E8 03 00 00.
std::string Word(u32 v)
{
    return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}

// A string field is its length as a word and then its bytes, with no terminator. Text("") is
// therefore four zero bytes, which is how a case below stores an empty texture name.
std::string Text(const std::string &s)
{
    return Word((u32)s.size()) + s;
}

// The helpers hand out fonts and textures that the test must release. NewFont makes a font in
// memory, while LoadFont goes through the factory by name and so reads the .fnt file a test has
// written, giving null when the file is refused.
class GFXFontTest : public TextureFixture
{
  protected:
    GFXFont *NewFont(const char *name, u8 kind)
    {
        GFXFont *font = static_cast<GFXFont *>(factory()->CreateResource(kResourceFont, String(name)));
        font->SetKind(kind);
        return font;
    }
    GFXFont *LoadFont(const char *name)
    {
        return static_cast<GFXFont *>(factory()->GetResource(kResourceFont, String(name)));
    }
    ResourceFactory *factory() { return kernel->GetResourceFactory(); }
    void WriteTexture(const char *name)
    {
        // The smallest TGA that can load: an 18-byte header saying type 2 (uncompressed true
        // colour), 1 by 1 pixel, 24 bits, followed by the pixel's three bytes "abc". The ASSERT
        // leaves this helper, not the test that called it.
        std::string tga(18, '\0');
        tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
        ASSERT_TRUE(WriteData(std::string("Resources/Textures/") + name + ".tga", tga + "abc"));
    }
};
} // namespace

TEST_F(GFXFontTest, CodePagesMapCharactersToGlyphs)
{
    GFXFont *font = NewFont("Latin", GFXFont::kKind8Bit);
    // A glyph of 0 means that the page lacks the character. The same character moves with the
    // language: the euro sign 0x20AC is 0x80 in page 0, 0xA4 in page 15 and absent from pages 3
    // and 5.
    const struct
    {
        u8 language;
        u32 codePoint;
        u16 glyph;
    } cases[] = {{0, 0x20AC, 0x80},  {0, 0xE9, 0xE9},   {0, 0x0416, 0},    {15, 0x20AC, 0xA4},
                 {15, 0x017D, 0xB4}, {5, 0x0416, 0xB6}, {5, 0x20AC, 0},    {5, 0x2014, 0x7F},
                 {6, 0xFEFB, 0x7F},  {6, 0xFEFC, 0x1F}, {6, 0x0628, 0xC8}, {6, 0xFE91, 0x82},
                 {6, 0x061F, 0xBF},  {3, 0x20AC, 0},    {3, 0x41, 0x41}};
    for (const auto &c : cases)
    {
        // One font goes through all the languages, so a lookup that kept anything from the
        // previous page would fail here.
        font->SetLanguage(c.language);
        EXPECT_EQ(font->CharToGlyph(c.codePoint), c.glyph)
            << (int)c.language << " " << std::hex << c.codePoint;
    }
    font->Release();
}

// Checks both directions of the tables: byte to character against iconv for bytes 1 to 255, then
// character back to byte through CharToGlyph. The expected value starts as iconv's answer and is
// then corrected where the font's pages differ from it on purpose.
TEST_F(GFXFontTest, CodePagesAgreeWithIconv)
{
    const struct
    {
        u8 language;
        const char *charset;
        // Bytes whose table entry must be 0 whatever iconv answers for them.
        std::vector<u8> zeroBytes;
    } pages[] = {
        {0, "WINDOWS-1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
        {2, "ISO-8859-2", {}},
        {5, "ISO-8859-5", {}},
        {7, "ISO-8859-7", {0xAE, 0xD2, 0xFF}},
        {9, "ISO-8859-9", {}},
        {15, "ISO-8859-15", {}},
    };
    GFXFont *font = NewFont("Pages", GFXFont::kKind8Bit);
    for (const auto &page : pages)
    {
        // Naming the byte order keeps iconv from writing a byte order mark first, so the four
        // output bytes are just the code point, readable as a u32 on a little-endian host.
        iconv_t converter = iconv_open("UTF-32LE", page.charset);
        ASSERT_NE(converter, (iconv_t)-1) << page.charset;
        font->SetLanguage(page.language);
        for (u32 b = 1; b < 256; ++b)
        {
            char in = (char)b;
            u32 out = 0;
            // iconv advances both pointers and counts both sizes down, so they are set up afresh
            // for each byte.
            char *inPointer = &in, *outPointer = reinterpret_cast<char *>(&out);
            size_t inLeft = 1, outLeft = 4;
            u32 expected =
                iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == (size_t)-1 ? 0 : out;
            // The four pages besides 0 and 15 hold no control characters: bytes below 0x20 and
            // from 0x7F to 0x9F count as 0, although iconv maps them to control codes.
            const bool iso = page.language != 0 && page.language != 15;
            if ((iso && (b < 0x20 || (b >= 0x7F && b < 0xA0))) ||
                std::find(page.zeroBytes.begin(), page.zeroBytes.end(), (u8)b) != page.zeroBytes.end())
                expected = 0;
            // This has to follow the zeroing above, which has just cleared byte 0x7F. Page 5 uses
            // that byte for the dash 0x2014.
            if (page.language == 5 && b == 0x7F)
                expected = 0x2014;
            EXPECT_EQ(GFXFont::GetCodePageCharacter(page.language, (u8)b), expected)
                << page.charset << " byte " << std::hex << b;
            // The way back is checked for characters above 255 alone, for example 0x20AC in page
            // 15 to byte 0xA4. This also skips the entries expected to be 0, which have no
            // character to look up.
            if (expected > 255)
            {
                EXPECT_EQ(font->CharToGlyph(expected), b) << page.charset << " byte " << std::hex << b;
            }
        }
        iconv_close(converter);
    }
    font->Release();
}

// The digits are their own values, so glyph 0 is the digit '0' here and not a sign of a missing
// character. The marks - + . / % take 10 to 14, the line ends 16 and 17, and other characters such
// as 'A' or the tab fall to 15. Code point 266, which is '\n' + 256, lands on the newline's glyph
// as well.
TEST_F(GFXFontTest, NumericFontGlyphs)
{
    GFXFont *font = NewFont("Digits", GFXFont::kKindNumeric);
    const struct
    {
        u32 codePoint;
        u16 glyph;
    } cases[] = {{'1', 1},  {'2', 2},  {'.', 12}, {'5', 5},   {'%', 14},  {'A', 15},        {'0', 0},
                 {'-', 10}, {'+', 11}, {'/', 13}, {'\n', 16}, {'\r', 17}, {'\n' + 256, 16}, {9, 15}};
    for (const auto &c : cases)
        EXPECT_EQ(font->CharToGlyph(c.codePoint), c.glyph) << c.codePoint;
    font->Release();
}

// Each kind is given the state that belongs to it, saved, released and read back from its file, so
// a field that Save and the loader treat differently shows up as a changed value.
TEST_F(GFXFontTest, SaveThenLoadGivesTheSameFontForEveryKind)
{
    WriteTexture("Glyphs");
    const std::string data = ReadHostFile(kFontPath);
    ASSERT_FALSE(data.empty()) << kFontPath;
    // Saving writes into an existing folder.
    ASSERT_TRUE(WriteData("Resources/Fonts/folder", ""));
    for (u8 kind = 0; kind <= GFXFont::kKindDynamic; ++kind)
    {
        const std::string name = "Kind" + std::to_string(kind);
        GFXFont *font = NewFont(name.c_str(), kind);
        // A language other than 0 is used for the 8-bit kind, so that a loader leaving the field
        // at 0 cannot pass.
        font->SetLanguage(kind == GFXFont::kKind8Bit ? 15 : 0);
        if (kind == GFXFont::kKind8Bit || kind == GFXFont::kKindNumeric)
        {
            GFXTexture *texture =
                static_cast<GFXTexture *>(factory()->GetResource(kResourceTexture, String("Glyphs")));
            ASSERT_NE(texture, nullptr);
            font->SetTexture(texture);
            // Gives back the reference that GetResource returned. From here the font alone has to
            // keep the texture usable until Save writes its name.
            texture->Release();
            // Widths are stored as bytes: 0.5 * 255 = 127.5 is cut to 127, and 2.0 is held at 255.
            // 'C' is never set and keeps the initial 255, as the checks after loading expect.
            font->SetGlyphWidth('A', 0.5f);
            font->SetGlyphWidth('B', 2.0f);
        }
        if (kind == GFXFont::kKindDynamic)
        {
            font->SetPageSize(256);
            ASSERT_TRUE(font->SetFontDataFromFile(kFontPath));
        }
        ASSERT_TRUE(font->Save()) << name;
        font->Release();
        // The saved font must be gone from the factory, or the load below could return that same
        // object and prove nothing about the file.
        ASSERT_EQ(factory()->FindResource(kResourceFont, String(name.c_str())), nullptr);

        GFXFont *loaded = LoadFont(name.c_str());
        ASSERT_NE(loaded, nullptr) << name;
        EXPECT_EQ(loaded->GetKind(), kind);
        EXPECT_EQ(loaded->GetLanguage(), kind == GFXFont::kKind8Bit ? 15 : 0);
        const bool textured = kind == GFXFont::kKind8Bit || kind == GFXFont::kKindNumeric;
        EXPECT_EQ(loaded->GetTexture() != nullptr, textured) << name;
        if (textured)
        {
            EXPECT_STREQ(loaded->GetTexture()->GetName().GetBuffer(), "Glyphs");
            EXPECT_EQ(loaded->GetWidthByte('A'), 127);
            EXPECT_EQ(loaded->GetWidthByte('B'), 255);
            EXPECT_EQ(loaded->GetWidthByte('C'), 255);
        }
        if (kind == GFXFont::kKindDynamic)
        {
            EXPECT_EQ(loaded->GetPageSize(), 256);
            ASSERT_EQ(loaded->GetFontData().GetSize(), data.size());
            EXPECT_EQ(std::memcmp(loaded->GetFontData().GetData(), data.data(), data.size()), 0);
            EXPECT_TRUE(loaded->HasFace());
        }
        if (kind == GFXFont::kKindNone)
        {
            // A font of no kind writes the header and two words, 8 bytes, with no texture name,
            // widths or font data after them.
            EXPECT_EQ(ReadData("Resources/Fonts/" + name + ".fnt").size(), Header("NcX", 3).size() + 8);
        }
        loaded->Release();
    }
}

// Files are put together byte by byte to reach states that Save would not write. A case either
// loads with safe defaults or gives no font, and where it names a warning, that warning must
// appear exactly once.
TEST_F(GFXFontTest, OlderAndDamagedFiles)
{
    const std::string kind1 = Word(1) + Word(7);
    // The dynamic cases give the page size as two bytes, 00 02, which is 512. The length 2 is
    // passed to std::string because the text starts with a zero byte and would otherwise end up
    // empty. ShortData then announces 1000 bytes and supplies 3.
    const struct
    {
        const char *name;
        std::string bytes;
        bool loads;
        const char *warning;
        u8 kind;
    } cases[] = {
        // Version 1 holds no width table: every width stays 255.
        {"OldWidths", Header("NcX", 1) + kind1 + Text("Missing") + std::string(256, '\x10'), true,
         "Invalid Texture 'Missing', discarding it.", 1},
        {"NoTexture", Header("NcX", 3) + kind1 + Text("") + std::string(256, '\x10'), true,
         "Null Texture name, discarding it.", 1},
        // Font data FreeType cannot open: a font without glyphs.
        {"NotAFont", Header("NcX", 3) + Word(3) + Word(0) + std::string("\x00\x02", 2) + Word(5) + "junk!",
         true, nullptr, 3},
        // A data size beyond the bytes of the file.
        {"ShortData", Header("NcX", 3) + Word(3) + Word(0) + std::string("\x00\x02", 2) + Word(1000) + "abc",
         false, "Trying to load corrupted resource file 'ShortData'", 0},
        {"BadSignature", Header("NcQ", 3) + kind1, false, nullptr, 0},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(WriteData(std::string("Resources/Fonts/") + c.name + ".fnt", c.bytes));
        // The log is emptied per case, so that the count below belongs to this file alone.
        log.Clear();
        GFXFont *font = LoadFont(c.name);
        EXPECT_EQ(font != nullptr, c.loads) << c.name;
        if (c.warning)
        {
            EXPECT_EQ(LogCapture::Count(log.warnings, c.warning), 1u) << c.name;
        }
        // A refused file leaves no object to examine or release.
        if (!font)
            continue;
        EXPECT_EQ(font->GetKind(), c.kind);
        EXPECT_EQ(font->GetTexture(), nullptr);
        // Tells apart the two files that carry 256 bytes of 0x10: byte 7 of the file is 3 for
        // NoTexture, whose widths are read, but not for OldWidths, whose widths stay 255. The
        // dynamic font has no such table and reports 255 too.
        EXPECT_EQ(font->GetWidthByte(0x41), c.kind == 1 && c.bytes[4 + 3] == 3 ? 0x10 : 255) << c.name;
        if (c.kind == GFXFont::kKindDynamic)
        {
            EXPECT_FALSE(font->HasFace());
            // Without a face the preparation still succeeds. It makes no page, and characters map
            // to glyph 0, so callers need no special case for a font with bad data.
            EXPECT_TRUE(font->PrepareGlyphs("abc", 3, false));
            EXPECT_EQ(font->GetGlyphPageCount(), 0u);
            EXPECT_EQ(font->CharToGlyph('a'), 0);
        }
        font->Release();
    }
}

// The sizes are written straight into files because SetPageSize would round them to powers of two
// first. 48 and 1000 are not powers of two, and 8 divided among 16 cells a side would leave cells
// of 0 pixels. The font itself loads, with one warning and no face, although its TrueType data is
// good.
TEST_F(GFXFontTest, PageSizesOutsideTheDeviceRangeGiveNoDynamicGlyphs)
{
    const std::string data = ReadHostFile(kFontPath);
    for (u32 size : {0u, 8u, 48u, 1000u})
    {
        const std::string name = "Size" + std::to_string(size);
        // The page size is two bytes, low byte first: 1000 is E8 03.
        const std::string bytes = Header("NcX", 3) + Word(3) + Word(0) +
                                  std::string{(char)size, (char)(size >> 8)} + Word((u32)data.size()) + data;
        ASSERT_TRUE(WriteData("Resources/Fonts/" + name + ".fnt", bytes));
        log.Clear();
        GFXFont *font = LoadFont(name.c_str());
        ASSERT_NE(font, nullptr) << size;
        EXPECT_FALSE(font->HasFace()) << size;
        EXPECT_EQ(log.warnings.size(), 1u) << size;
        EXPECT_TRUE(font->PrepareGlyphs("abc", 3, false));
        EXPECT_EQ(font->GetGlyphPageCount(), 0u);
        font->Release();
    }
}

TEST_F(GFXFontTest, FilePageSizesAboveTheBoundAreBounded)
{
    // The writer's file of a font whose page the setter made 16384 pixels wide, then the
    // page size field changed by hand.
    GFXFont *font = NewFont("Huge", GFXFont::kKindDynamic);
    ASSERT_TRUE(font->SetFontDataFromFile(kFontPath));
    // The setter accepts 16384 as it is; the bound checked below applies when a file is loaded.
    font->SetPageSize(16384);
    ASSERT_EQ(font->GetPageSize(), 16384);
    ASSERT_TRUE(WriteData("Resources/Fonts/folder", ""));
    ASSERT_TRUE(font->Save());
    font->Release();
    const std::string huge = ReadData("Resources/Fonts/Huge.fnt");
    // The page size field follows the header and the two words.
    const size_t field = Header("NcX", 3).size() + 8;
    // The casts to u8 keep a byte above 0x7F from being sign-extended into the sum. 16384 is
    // 0x4000, stored as 00 40.
    ASSERT_EQ((u8)huge[field] | (u8)huge[field + 1] << 8, 16384);
    const u32 bound = GFXFont::kMaxPageSize;
    // The bound itself must pass without a warning, and bound + 1 is the first size to be cut.
    // 65535 is the largest value the field can hold and no power of two, yet it ends at the bound
    // as well.
    for (u32 size : {bound, bound + 1, 16384u, 65535u})
    {
        SCOPED_TRACE(size);
        const std::string name = "Bound" + std::to_string(size);
        std::string bytes = huge;
        bytes[field] = (char)size, bytes[field + 1] = (char)(size >> 8);
        ASSERT_TRUE(WriteData("Resources/Fonts/" + name + ".fnt", bytes));
        log.Clear();
        GFXFont *loaded = LoadFont(name.c_str());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetPageSize(), bound);
        const std::string warning = "Font '" + name + "': glyph page size " + std::to_string(size) +
                                    " bounded to " + std::to_string(bound);
        // Compares two truth values, so the test also fails if the message is logged for a size
        // that was within the bound.
        EXPECT_EQ(log.Logged(kLogLoadSave, warning), size > bound);
        EXPECT_EQ(log.warnings.size(), size > bound ? 1u : 0u);
        // Glyphs still come, on a page of the bound.
        ASSERT_TRUE(loaded->HasFace());
        EXPECT_TRUE(loaded->PrepareGlyphs("A", 1, false));
        // Code 1 belongs to the space, so the first character prepared gets code 2.
        EXPECT_EQ(loaded->CharToGlyph('A'), 2);
        loaded->Release();
    }
}

// The nearest power of two wins and a tie goes down: 3, 6 and 12 become 2, 4 and 8, while 7 and 13
// go up to 8 and 16. Between 512 and 1024 the middle is 768, so 700 falls and 800 rises. 0 gives
// 2, and 65535 gives 32768 because 65536 does not fit the u16.
TEST_F(GFXFontTest, PageSizeSetterRoundsToPowersOfTwo)
{
    GFXFont *font = NewFont("Rounding", GFXFont::kKindDynamic);
    const u16 cases[][2] = {{0, 2}, {1, 1},  {2, 2},   {3, 2},     {5, 4},      {6, 4},
                            {7, 8}, {12, 8}, {13, 16}, {700, 512}, {800, 1024}, {65535, 32768}};
    for (const auto &c : cases)
    {
        font->SetPageSize(c[0]);
        EXPECT_EQ(font->GetPageSize(), c[1]) << c[0];
    }
    font->Release();
}

TEST_F(GFXFontTest, AllocationFailureIsLogged)
{
    Resource *font = nullptr;
    // Makes the next allocation fail, which is the one Create needs for the font. Create must then
    // return false, leave the pointer null and log one error.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXFont::Create(1, &font));
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(LogCapture::Count(log.errors, "Not enough memory to allocate font"), 1u);
}

namespace
{
// FreeType's own rendering of one character at the cell size, without any page.
struct Reference
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType reads the face from the caller's bytes without copying them, so `data` has to
    // outlive this object. The size is in 64ths of a point, and at 72 dpi a point is a pixel: a
    // cell of 32 asks for 32 * 64 = 2048, an em of 32 pixels.
    explicit Reference(const std::string &data, u32 cell)
    {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, (const FT_Byte *)data.data(), (FT_Long)data.size(), 0, &face);
        FT_Set_Char_Size(face, cell * 64, cell * 64, 72, 72);
    }
    ~Reference()
    {
        // The face goes first, since closing the library destroys the faces it still owns and
        // would leave this pointer stale.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // The cell as the page should hold it: rows bottom first, one coverage byte a pixel.
    std::vector<u8> Cell(u32 c, u32 cell, s32 &left, u32 &width, u32 &inkedRows, s8 &baseline)
    {
        std::vector<u8> pixels(cell * cell, 0);
        // The glyph's box in pixels before it is rendered, and the face's box.
        FT_Load_Char(face, c, FT_LOAD_DEFAULT);
        // FT_Get_Glyph makes a separate copy of the outline, which is measured and freed here. The
        // measuring comes before the second FT_Load_Char, which replaces what the glyph slot holds
        // with a bitmap.
        FT_Glyph outline = nullptr;
        FT_Get_Glyph(face->glyph, &outline);
        FT_BBox box;
        FT_Glyph_Get_CBox(outline, FT_GLYPH_BBOX_PIXELS, &box);
        FT_Done_Glyph(outline);
        const f32 faceHeight = (f32)(face->bbox.yMax - face->bbox.yMin);
        // Adds the share of the face's height below the baseline to the glyph's bottom edge as a
        // share of the cell, both scaled to 127. With a face from -250 to 750 units and a glyph
        // bottom at -7 in a cell of 32, this is 31.75 - 27.78 = 3.97, cut to 3. Going through s32
        // truncates toward zero before the narrowing to s8.
        baseline =
            (s8)(s32)(-127.0f * (f32)face->bbox.yMin / faceHeight + 127.0f * (f32)box.yMin / (f32)cell);
        FT_Load_Char(face, c, FT_LOAD_RENDER);
        const FT_Bitmap &b = face->glyph->bitmap;
        left = face->glyph->bitmap_left;
        width = b.width;
        // A glyph taller than the cell loses its lowest rows, because FreeType's rows start at the
        // top and the loop stops early.
        const u32 rows = b.rows < cell ? b.rows : cell;
        inkedRows = 0;
        for (u32 r = 0; r < rows; ++r)
        {
            for (u32 j = 0; j < b.width; ++j)
            {
                const s32 column = left + (s32)j;
                const u8 v = b.buffer[r * b.pitch + j];
                if (column >= 0 && column < (s32)cell)
                    pixels[(rows - 1 - r) * cell + column] = v;
                // Ends as the last row with any coverage, counted from the top, so blank rows at
                // the bottom do not add height and a blank glyph gives 0. Ink in a dropped column
                // still counts.
                if (v)
                    inkedRows = r + 1;
            }
        }
        return pixels;
    }
};
} // namespace

// Compares the page's pixels and the glyph measures with the Reference above, which renders the
// same characters from the same file at the same cell size.
TEST_F(GFXFontTest, DynamicGlyphsHoldFreeTypesCoverage)
{
    RecordingTextureBackEnd recorder;
    // Set before the font makes its first page, so that the creation and the upload are both
    // recorded.
    device->SetTextureBackEnd(&recorder);
    GFXFont *font = NewFont("Dynamic", GFXFont::kKindDynamic);
    ASSERT_TRUE(font->SetFontDataFromFile(kFontPath));
    ASSERT_TRUE(font->HasFace());
    // A page is a grid of 16 by 16 cells, so the expected 32 also fixes the default page size at
    // 512.
    const u32 cell = font->GetPageSize() / 16;
    EXPECT_EQ(cell, 32u);
    // These answers come before any text is prepared: the space is already code 1, half a cell
    // wide and without height. Control character 3 becomes 0xFF00 + 3, a code of no width.
    EXPECT_EQ(font->CharToGlyph(' '), 1);
    EXPECT_EQ(font->GetGlyphWidth(1), 127 / 255.0f);
    EXPECT_EQ(font->GetGlyphHeight(1), 0.0f);
    EXPECT_EQ(font->CharToGlyph(3), 0xFF03);
    EXPECT_EQ(font->GetGlyphWidth(0xFF03), 0.0f);

    const std::string text = "Ag\xC3\xA9j";
    // The length is in bytes, not characters: 5 bytes here for 4 characters, as 0xE9 takes two.
    ASSERT_TRUE(font->PrepareGlyphs(text.data(), (u32)text.size(), true));
    ASSERT_EQ(font->GetGlyphPageCount(), 1u);
    // One page made; one upload at the end of the preparation.
    EXPECT_EQ(recorder.creations.size(), 1u);
    EXPECT_EQ(recorder.updates.size(), 1u);
    EXPECT_FALSE(font->IsPageDirty());

    const std::string fontBytes = ReadHostFile(kFontPath);
    Reference reference(fontBytes, cell);
    const u32 characters[] = {'A', 'g', 0xE9, 'j'};
    const GFXGlyphPage *page = font->GetGlyphPage(0);
    const u32 *pixels = font->GetPagePixels();
    const u32 pageSize = font->GetPageSize();
    for (u32 i = 0; i < 4; ++i)
    {
        const u16 code = font->CharToGlyph(characters[i]);
        EXPECT_EQ(code, 2 + i);
        s32 left = 0;
        u32 width = 0, inked = 0;
        s8 baseline = 0;
        const std::vector<u8> expected = reference.Cell(characters[i], cell, left, width, inked, baseline);
        // Codes run left to right from the top row of cells, while pixel rows start at the bottom.
        // Code 2 in cells of 32 thus begins at x = 64 and y = 15 * 32 = 480.
        const u32 cellLeft = (code % 16) * cell, cellBottom = (15 - code / 16) * cell;
        u32 mismatches = 0;
        for (u32 y = 0; y < cell; ++y)
        {
            for (u32 x = 0; x < cell; ++x)
            {
                const u32 v = expected[y * cell + x];
                // Coverage is repeated in the four bytes of the pixel, so 0x80 becomes 0x80808080.
                // Mismatches are counted and checked once per glyph, which avoids up to 1024
                // separate failures for a cell.
                mismatches +=
                    pixels[(cellBottom + y) * pageSize + cellLeft + x] != (v | v << 8 | v << 16 | v << 24);
            }
        }
        EXPECT_EQ(mismatches, 0u) << characters[i];
        // The width byte reaches from the cell's left edge to the glyph's right edge, bearing
        // included. A bearing of 1 and a width of 21 in a cell of 32 give 22 / 32 * 255 = 175.3,
        // cut to 175; a glyph reaching past the cell is held at 255.
        EXPECT_EQ(page->widths[code], std::min(255u, (u32)((f32)(left + (s32)width) / cell * 255.0f)));
        EXPECT_EQ(page->heights[code], std::min(255u, (u32)((f32)inked / cell * 255.0f)));
        EXPECT_EQ(page->baselines[code], baseline) << characters[i];
    }
    font->Release();
}

TEST_F(GFXFontTest, GlyphCodesFillPagesThenStartTheNext)
{
    RecordingTextureBackEnd recorder;
    device->SetTextureBackEnd(&recorder);
    GFXFont *font = NewFont("Pages", GFXFont::kKindDynamic);
    // Small pages keep this quick: 128 pixels make cells of 8, and the number of cells stays 256.
    font->SetPageSize(128);
    ASSERT_TRUE(font->SetFontDataFromFile(kFontPath));
    // Code 1 is the space; the characters after it take codes 2 up to cell 255 of page 0,
    // then page 1 from 0x100 (characters without a glyph take none).
    std::string text;
    std::vector<u32> characters;
    for (u32 c = 0x21; c < 0x21 + 300; ++c)
    {
        char bytes[4];
        // `bytes` is filled while the arguments are evaluated, before append reads it, and the
        // returned length says how many of the four bytes to take.
        text.append(bytes, UTF8::Encode(c, bytes));
        characters.push_back(c);
    }
    ASSERT_TRUE(font->PrepareGlyphs(text.data(), (u32)text.size(), true));
    u16 expected = 2;
    u32 coded = 0;
    for (u32 c : characters)
    {
        const u16 code = font->CharToGlyph(c);
        // A character the face lacks has code 0 and must not use up a cell, so the expected code
        // stays where it is.
        if (!code)
            continue;
        ASSERT_EQ(code, expected) << c;
        expected = code == 0xFF ? 0x100 : code + 1;
        ++coded;
    }
    // Page 0 offers 254 codes, 2 to 255. More than 256 coded characters therefore put at least
    // three on page 1, which the codes 0x100 and 0x101 used below rely on.
    ASSERT_GT(coded, 256u);
    EXPECT_EQ(font->GetNextGlyphCode(), expected);
    ASSERT_EQ(font->GetGlyphPageCount(), 2u);
    // Page 0 uploaded when it filled, page 1 at the end.
    EXPECT_EQ(recorder.creations.size(), 2u);
    EXPECT_EQ(recorder.updates.size(), 2u);
    u8 pages[255];
    u32 pageCount = 0;
    // The high byte of a code is its page. Three codes here lie on page 0 and two on page 1, each
    // page being listed once, and 0xFF0A is a control code that adds no page. With 0xFF set aside
    // that way, page numbers end at 0xFE, and 255 entries are enough.
    const u16 glyphs[] = {2, 0xFF, 0x100, 0x101, 0xFF0A, 0x005};
    EXPECT_TRUE(font->CollectGlyphPages(glyphs, 6, pages, &pageCount));
    ASSERT_EQ(pageCount, 2u);
    EXPECT_EQ(pages[0], 0);
    EXPECT_EQ(pages[1], 1);
    font->Release();
}

namespace
{
// A bitmap face in BDF, plain text that FreeType reads as it reads PCF faces: a space and
// the glyph 'A', whose rows (top first) hold each pixel's value at `bits` bits a pixel,
// drawn `left` pixels right of the pen.
std::string BitmapFace(u32 bits, const std::vector<std::vector<u32>> &rows, s32 left)
{
    // The sizes come from the first row, so `rows` must not be empty and its rows must be equally
    // long. The -1 in the box puts the bottom row one pixel below the baseline, which is why the
    // ascent is height - 1 and the descent 1. The ISO10646 properties let FreeType treat the
    // encodings 32 and 65 as Unicode characters.
    const u32 width = (u32)rows[0].size(), height = (u32)rows.size();
    const std::string box = std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(left);
    std::string bdf = "STARTFONT 2.1\nFONT -qel-fixture-medium-r-normal--8-80-75-75-c-80-iso10646-1\n";
    bdf += "SIZE 8 75 75 " + std::to_string(bits) + "\nFONTBOUNDINGBOX " + box + " -1\n";
    bdf += "STARTPROPERTIES 4\nFONT_ASCENT " + std::to_string(height - 1) + "\nFONT_DESCENT 1\n";
    bdf += "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n";
    bdf += "STARTCHAR space\nENCODING 32\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n";
    bdf += "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH " + std::to_string(width + left) + " 0\nBBX " +
           box + " -1\nBITMAP\n";
    static const char hex[] = "0123456789ABCDEF";
    for (const std::vector<u32> &row : rows)
    {
        // Pixels packed from the high bits of each byte, every row whole bytes.
        std::vector<u8> packed((width * bits + 7) / 8, 0);
        // For 1, 2 or 8 bits no pixel crosses a byte, and its value must fit in those bits. Pixel
        // 9 at one bit goes to byte 1 shifted by 8 - 1 - 1 = 6, which is 0x40; ten such pixels
        // take (10 + 7) / 8 = 2 bytes.
        for (u32 j = 0; j < width; ++j)
            packed[j * bits / 8] |= (u8)(row[j] << (8 - bits - j * bits % 8));
        for (u8 b : packed)
            bdf += std::string{hex[b >> 4], hex[b & 15]};
        bdf += "\n";
    }
    return bdf + "ENDCHAR\nENDFONT\n";
}
} // namespace

// Each face is wrapped in a font file, loaded and asked for 'A'. The two readable modes are
// compared pixel by pixel with the rows they were made from, while the third must be refused
// without failing the preparation.
TEST_F(GFXFontTest, BitmapFacesGiveTheirPixelsByPixelMode)
{
    // One bit a pixel (as PCF and BDF faces and embedded strikes give them), rows two bytes
    // wide; one byte a pixel; two bits a pixel, which no glyph page can take.
    std::vector<std::vector<u32>> mono(7, std::vector<u32>(10)), gray(4, std::vector<u32>(5)),
        quarter(3, std::vector<u32>(4, 3));
    for (u32 r = 0; r < mono.size(); ++r)
        for (u32 j = 0; j < mono[r].size(); ++j)
            mono[r][j] = (r + j) % 3 == 0 || j == 9;
    for (u32 r = 0; r < gray.size(); ++r)
        for (u32 j = 0; j < gray[r].size(); ++j)
            gray[r][j] = (r * 67 + j * 41 + 9) % 256;
    const struct
    {
        const char *name;
        u32 bits;
        const std::vector<std::vector<u32>> &rows;
        s32 left;
        u32 mode;
    } faces[] = {{"Mono", 1, mono, 1, FT_PIXEL_MODE_MONO},
                 {"Gray", 8, gray, 2, FT_PIXEL_MODE_GRAY},
                 {"Quarter", 2, quarter, 0, FT_PIXEL_MODE_GRAY2}};
    const u16 pageSize = 256;
    const u32 cell = pageSize / 16;
    for (const auto &f : faces)
    {
        SCOPED_TRACE(f.name);
        const std::string data = BitmapFace(f.bits, f.rows, f.left);
        const std::string bytes = Header("NcX", 3) + Word(3) + Word(0) +
                                  std::string{(char)pageSize, (char)(pageSize >> 8)} +
                                  Word((u32)data.size()) + data;
        ASSERT_TRUE(WriteData(std::string("Resources/Fonts/") + f.name + ".fnt", bytes));
        log.Clear();
        GFXFont *font = LoadFont(f.name);
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->HasFace());
        EXPECT_EQ(font->CharToGlyph(' '), 1);
        // Drawing asks again every frame; the log says it once.
        EXPECT_TRUE(font->PrepareGlyphs("A", 1, false));
        EXPECT_TRUE(font->PrepareGlyphs("A", 1, false));
        const std::string refusal = "Font '" + std::string(f.name) + "': glyph bitmaps of pixel mode " +
                                    std::to_string(f.mode) + " are not supported";
        const bool readable = f.mode != FT_PIXEL_MODE_GRAY2;
        EXPECT_EQ(LogCapture::Count(log.warnings, refusal), readable ? 0u : 1u);
        if (!readable)
        {
            // A refused bitmap takes no code, and the character stays at glyph 0.
            EXPECT_EQ(font->CharToGlyph('A'), 0);
            font->Release();
            continue;
        }
        ASSERT_EQ(font->CharToGlyph('A'), 2);
        // The cell of code 2, bottom row first: white with alpha the coverage, 0 elsewhere.
        const u32 height = (u32)f.rows.size(), width = (u32)f.rows[0].size();
        const u32 *pixels = font->GetPagePixels();
        const u32 cellLeft = 2 * cell, cellBottom = 15 * cell;
        u32 mismatches = 0;
        for (u32 y = 0; y < cell; ++y)
        {
            for (u32 x = 0; x < cell; ++x)
            {
                // Maps a cell pixel back to the source rows, which start at the top: in the mono
                // face, x = 1 and y = 0 is column 0 of row 6. Lines above the glyph give a
                // negative r and must be 0.
                const s32 j = (s32)x - f.left, r = (s32)height - 1 - (s32)y;
                u32 v = 0;
                if (j >= 0 && j < (s32)width && r >= 0)
                    v = f.bits == 1 ? (f.rows[r][j] ? 255 : 0) : f.rows[r][j];
                mismatches +=
                    pixels[(cellBottom + y) * pageSize + cellLeft + x] != (v | v << 8 | v << 16 | v << 24);
            }
        }
        EXPECT_EQ(mismatches, 0u);
        // No limit to 255 is needed because these glyphs are narrower than the cell: mono gives 11
        // / 16 * 255 = 175.3, stored as 175, and gray 7 / 16 * 255 = 111.6, stored as 111.
        EXPECT_EQ(font->GetGlyphPage(0)->widths[2], (u32)((f32)(f.left + (s32)width) / cell * 255.0f));
        font->Release();
    }
}
