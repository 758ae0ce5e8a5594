// Text layout: glyph strings, lam-alef ligatures, cursors, Arabic forms against Unicode's
// UnicodeData.txt, right-to-left order, measuring and wrapping.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace
{
typedef std::vector<u16> Glyphs;

class GFXFontLayoutTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        font = static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        font->Release();
        KernelFixture::TearDown();
    }
    // The glyph string of a text, without its terminator.
    Glyphs Build(const std::string &text, bool utf8, u16 *cursor = nullptr, u32 capacity = 64)
    {
        Glyphs glyphs(capacity + 1, 0xEEEE);
        u32 count = 0;
        EXPECT_TRUE(font->BuildGlyphString(glyphs.data(), capacity, &count, text.data(), (u32)text.size(),
                                           cursor, utf8));
        EXPECT_EQ(glyphs[count], 0);
        EXPECT_EQ(glyphs[capacity], 0xEEEE) << "wrote beyond the array";
        glyphs.resize(count);
        return glyphs;
    }
    GFXFont *font = nullptr;
};

Glyphs Codes(const std::string &text)
{
    return Glyphs(text.begin(), text.end());
}
} // namespace

TEST_F(GFXFontLayoutTest, LamAlefLigatures)
{
    font->SetLanguage(GFXFont::kLanguageArabic);
    const std::string lam = "\xD9\x84", alef = "\xD8\xA7", alefHamzaAbove = "\xD8\xA3", beh = "\xD8\xA8";
    const struct
    {
        std::string text;
        Glyphs glyphs;
    } cases[] = {
        {lam + alef, {0x7F}},
        {beh + lam + alef, {0xC8, 0x1F}},
        {lam + alefHamzaAbove, {0x7F}},
        {beh + lam + alefHamzaAbove, {0xC8, 0x7F}},
        {" " + lam + alef, {0x20, 0x7F}},
        {lam + beh, {0xE4, 0xC8}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Build(c.text, true), c.glyphs);
    // Other languages keep both letters (neither is in their code page).
    font->SetLanguage(0);
    EXPECT_EQ(Build(lam + alef, true), (Glyphs{32, 32}));
}

TEST_F(GFXFontLayoutTest, GlyphStringsOfEachKind)
{
    // An invalid sequence ends the string with one code 32.
    EXPECT_EQ(Build("ab\xC3(cd", true), (Glyphs{'a', 'b', 32}));
    EXPECT_EQ(Build("\xE2\x82\xAC!", true), (Glyphs{0x80, '!'}));
    // Without UTF-8 each byte is its glyph.
    EXPECT_EQ(Build("\xE2\x82", false), (Glyphs{0xE2, 0x82}));
    // A sequence cut by the end of the text is invalid, not read past the end.
    EXPECT_EQ(Build(std::string("a\xE2\x82", 3), true), (Glyphs{'a', 32}));
    // A short array cuts the text.
    EXPECT_EQ(Build("abcdef", true, nullptr, 4), Codes("abc"));
    EXPECT_EQ(Build("abcdef", false, nullptr, 4), Codes("abc"));
    font->SetKind(GFXFont::kKindNumeric);
    EXPECT_EQ(Build("12.5%A", false), (Glyphs{1, 2, 12, 5, 14, 15}));
    font->SetKind(GFXFont::kKindNone);
    u32 count = 7;
    u16 glyphs[8];
    EXPECT_FALSE(font->BuildGlyphString(glyphs, 8, &count, "ab", 2, nullptr, true));
    EXPECT_EQ(count, 0u);
    // A dynamic font without a face has no glyphs.
    font->SetKind(GFXFont::kKindDynamic);
    EXPECT_FALSE(font->BuildGlyphString(glyphs, 8, &count, "ab", 2, nullptr, true));
}

TEST_F(GFXFontLayoutTest, CursorBecomesAGlyphIndex)
{
    const std::string text = "ab\xC3\xA9z";
    const u16 cases[][2] = {{0, 0}, {2, 2}, {4, 3}, {3, 3}, {9, 4}, {GFXFont::kNoCursor, GFXFont::kNoCursor}};
    for (const auto &c : cases)
    {
        u16 cursor = c[0];
        Build(text, true, &cursor);
        EXPECT_EQ(cursor, c[1]) << c[0];
    }
}

TEST_F(GFXFontLayoutTest, ShapeArabic)
{
    font->SetLanguage(GFXFont::kLanguageArabic);
    const struct
    {
        Glyphs in, out;
    } cases[] = {
        {{0xC8, 0xC8, 0xC8}, {0x82, 0x83, 0x81}},
        {{0xC8}, {0xC8}},
        // Thal joins only the letter before it, so the beh after it stands alone.
        {{0xC8, 0xD0, 0xC8}, {0x82, 0x95, 0xC8}},
        {{0xC8, 0x20, 0xC8}, {0xC8, 0x20, 0xC8}},
        {{'a', 0xC8, '.'}, {'a', 0x81, '.'}},
    };
    for (const auto &c : cases)
    {
        Glyphs glyphs = c.in;
        EXPECT_TRUE(font->ShapeArabic(glyphs.data(), 0, (u32)glyphs.size()));
        EXPECT_EQ(glyphs, c.out);
    }
    Glyphs latin{0xC8, 0xC8};
    font->SetLanguage(0);
    EXPECT_TRUE(font->ShapeArabic(latin.data(), 0, 2));
    EXPECT_EQ(latin, (Glyphs{0xC8, 0xC8}));
    font->SetKind(GFXFont::kKindDynamic);
    EXPECT_FALSE(font->ShapeArabic(latin.data(), 0, 2));
}

// The forms table, read through the Arabic code page, against the presentation forms of
// Unicode's character database (Debian's unicode-data).
TEST_F(GFXFontLayoutTest, ArabicFormsAgreeWithUnicode)
{
    std::ifstream data("/usr/share/unicode/UnicodeData.txt");
    ASSERT_TRUE(data.good()) << "unicode-data is installed by scripts/install-deps.sh";
    // Presentation form -> {tag, base letter}; base letter -> tags it has.
    std::map<u32, std::pair<std::string, u32>> forms;
    std::map<u32, std::vector<std::string>> tagsOf;
    std::string line;
    while (std::getline(data, line))
    {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, ';'))
            fields.push_back(field);
        if (fields.size() < 6 || fields[5].empty() || fields[5][0] != '<')
            continue;
        const std::string tag = fields[5].substr(0, fields[5].find('>') + 1);
        const std::string rest = fields[5].substr(tag.size() + 1);
        if (rest.find(' ') != std::string::npos)
            continue;
        const u32 form = std::stoul(fields[0], nullptr, 16), base = std::stoul(rest, nullptr, 16);
        forms[form] = {tag, base};
        tagsOf[base].push_back(tag);
    }
    const char *tags[4] = {"<isolated>", "<initial>", "<medial>", "<final>"};
    u32 checked = 0;
    for (u32 b = 0xC0; b <= 0xFF; ++b)
    {
        const u32 base = GFXFont::GetCodePageCharacter(GFXFont::kLanguageArabic, (u8)b);
        for (u32 k = 0; k < 4; ++k)
        {
            Glyphs glyphs;
            // The form of k: isolated alone, initial before a beh, medial between two,
            // final after one.
            const Glyphs contexts[4] = {{(u16)b}, {(u16)b, 0xC8}, {0xC8, (u16)b, 0xC8}, {0xC8, (u16)b}};
            const u32 at[4] = {0, 0, 1, 1};
            glyphs = contexts[k];
            font->SetLanguage(GFXFont::kLanguageArabic);
            font->ShapeArabic(glyphs.data(), 0, (u32)glyphs.size());
            const u8 shaped = (u8)glyphs[at[k]];
            if (shaped == b)
                continue;
            const u32 shown = GFXFont::GetCodePageCharacter(GFXFont::kLanguageArabic, shaped);
            ASSERT_TRUE(forms.count(shown)) << std::hex << b << " form " << k << " shows " << shown;
            EXPECT_EQ(forms[shown].second, base) << std::hex << b << " form " << k;
            const auto &has = tagsOf[base];
            if (std::find(has.begin(), has.end(), tags[k]) != has.end())
            {
                EXPECT_EQ(forms[shown].first, tags[k]) << std::hex << b << " form " << k;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 60u);
}

TEST_F(GFXFontLayoutTest, ReorderRightToLeft)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {{"A1B2", "2B1A"}, {"X12", "12X"}, {"AB12C", "C12BA"}, {"", ""}, {"123", "123"}};
    for (const auto &c : cases)
    {
        Glyphs glyphs = Codes(std::string("<") + c.in + ">");
        EXPECT_TRUE(font->ReorderRightToLeft(glyphs.data(), 1, (u32)glyphs.size() - 2));
        EXPECT_EQ(glyphs, Codes(std::string("<") + c.out + ">")) << c.in;
    }
    font->SetKind(GFXFont::kKindDynamic);
    Glyphs glyphs = Codes("ab");
    EXPECT_FALSE(font->ReorderRightToLeft(glyphs.data(), 0, 2));
}

TEST_F(GFXFontLayoutTest, Measure)
{
    for (u8 g : {'a', 'b', 'c'})
        font->SetGlyphWidth(g, 0.5f);
    const Glyphs glyphs = Codes("abc\r");
    const f32 half = 127 / 255.0f;
    EXPECT_FLOAT_EQ(font->MeasureGlyphString(glyphs.data(), false, 0.1f, 0, 4), 3 * half + 0.2f);
    // Three glyphs of width 0.5 (as near as a width byte comes) with spacing 0.1.
    EXPECT_NEAR(font->MeasureGlyphString(glyphs.data(), false, 0.1f, 0, 3), 1.7f, 0.01f);
    EXPECT_FLOAT_EQ(font->MeasureGlyphString(glyphs.data(), true, 0.1f, 0, 3), 3.2f);
    EXPECT_FLOAT_EQ(font->MeasureGlyphString(glyphs.data(), true, 0.1f, 3, 1), 0.0f);
    EXPECT_FLOAT_EQ(font->MeasureGlyphString(nullptr, true, 0.1f, 0, 3), 0.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphHeight('a'), 1.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphBaselineOffset('a'), 0.0f);
}

TEST_F(GFXFontLayoutTest, Wrap)
{
    const struct
    {
        const char *text;
        bool stopAtBottom;
        f32 boxAspect;
        u32 capacity;
        const char *out; // '|' stands for the break code
        u32 result;
        bool truncated;
    } cases[] = {
        {"abc def", false, 5.0f, 32, "abc|def", 1, false},
        {"abcdefg", false, 5.0f, 32, "abcd|efg", 1, false},
        {"abc def", true, 5.0f, 32, "abc", 0, true},
        {"ab, cdefgh", false, 5.0f, 32, "ab,|cdef|gh", 2, false},
        {"ab.cdefg", false, 5.0f, 32, "ab.|cdef|g", 2, false},
        {"abc\ndef", false, 9.0f, 32, "abc\ndef", 1, false},
        {"ab\tc", false, 9.0f, 32, "ab c", 0, false},
        {"abcdefghij", false, 3.0f, 32, "ab|cd|ef|gh|ij", 4, false},
        // A box narrower than one glyph: nothing fits.
        {"abc", false, 0.5f, 32, "abc", 0, false},
        {"abc", true, 0.5f, 32, "", 0, true},
        // No room left in the caller's array for a break: the text ends there, truncated.
        {"abcdefg", false, 5.0f, 8, "abcd", 0, true},
    };
    for (const auto &c : cases)
    {
        std::vector<u16> glyphs(c.capacity + 1, 0xEEEE);
        const std::string text = c.text;
        std::copy(text.begin(), text.end(), glyphs.begin());
        glyphs[text.size()] = 0;
        u32 count = (u32)text.size();
        bool truncated = false;
        std::vector<Vector2> positions(c.capacity);
        std::vector<f32> widths(c.capacity);
        const u32 result =
            font->WrapGlyphString(glyphs.data(), c.capacity, &count, true, 0.0f, 0.0f, 1.0f, c.boxAspect,
                                  c.stopAtBottom, &truncated, nullptr, positions.data(), widths.data());
        std::string out;
        for (u32 i = 0; i < count; ++i)
            out += glyphs[i] == GFXFont::kBreakGlyph ? '|' : (char)glyphs[i];
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(truncated, c.truncated) << c.text;
        EXPECT_EQ(glyphs[c.capacity], 0xEEEE) << c.text;
    }
}

TEST_F(GFXFontLayoutTest, WrapPlacesGlyphsAndMovesTheCursor)
{
    std::vector<u16> glyphs = Codes("abcdefg");
    glyphs.resize(16, 0);
    u32 count = 7;
    bool truncated = false;
    u16 cursor = 5;
    Vector2 positions[16];
    f32 widths[16];
    EXPECT_EQ(font->WrapGlyphString(glyphs.data(), 16, &count, true, 0.0f, 0.0f, 0.5f, 2.5f, false,
                                    &truncated, &cursor, positions, widths),
              1u);
    // The break went in before 'e' (index 4), so the cursor on 'f' moves with it.
    EXPECT_EQ(cursor, 6);
    EXPECT_EQ(glyphs[4], GFXFont::kBreakGlyph);
    // Box 5 glyphs wide (2.5 / 0.5), lines 0.5 high: the first glyph of each line sits at
    // the left edge, the second line one line lower.
    EXPECT_FLOAT_EQ(positions[0].x, -1.0f);
    EXPECT_FLOAT_EQ(positions[0].y, 0.0f);
    EXPECT_FLOAT_EQ(positions[1].x, -1.0f + 2.0f / 5.0f);
    EXPECT_FLOAT_EQ(positions[5].x, -1.0f);
    EXPECT_FLOAT_EQ(positions[5].y, -1.0f);
    EXPECT_FLOAT_EQ(widths[0], 2.0f / 5.0f);
}
