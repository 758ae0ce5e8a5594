// HUD component texts: the edit cursor over ASCII and UTF-8, typing limits, highlight bounds,
// line counts and the glyph under a point.
#include <string>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
class HUDTextTest : public ::testing::Test
{
  protected:
    HUDElement *Edit(const std::string &text, bool utf8 = false, u16 maxLength = 1024)
    {
        HUDElement *edit = tree.CreateComponent(kHUDComponentEdit, nullptr);
        edit->SetEditMaxLength(maxLength);
        edit->SetEditTextEncoding(utf8 ? kHUDEncodingUTF8 : kHUDEncodingASCII);
        edit->SetEditText(String(text.c_str()));
        return edit;
    }
    static std::string Text(const HUDElement *c) { return c->GetText().GetBuffer(); }
    static std::string Before(const HUDElement *c)
    {
        String s;
        c->GetEditTextBeforeCursor(s);
        return s.GetBuffer();
    }
    static std::string After(const HUDElement *c)
    {
        String s;
        c->GetEditTextAfterCursor(s);
        return s.GetBuffer();
    }
    HUDTree tree;
};

// "e" with an acute accent: two bytes in UTF-8.
const std::string kAcute = "\xC3\xA9";
} // namespace

TEST_F(HUDTextTest, SetEditTextPutsTheCursorAtTheEnd)
{
    HUDElement *edit = Edit("hello");
    HUDTextLayoutCache cache{1};
    edit->textLayoutCache = &cache;
    EXPECT_EQ(edit->GetEditCursor(), 5);
    EXPECT_EQ(Before(edit), "") << "the cursor at the end gives nothing";
    EXPECT_EQ(After(edit), "");
    edit->SetEditCursorPosition(0, false);
    EXPECT_EQ(Before(edit), "");
    EXPECT_EQ(After(edit), "hello");
    edit->SetEditCursorPosition(2, false);
    EXPECT_EQ(Before(edit), "he");
    EXPECT_EQ(After(edit), "llo");
    // The same text changes nothing, not even the cursor.
    edit->SetEditText(String("hello"));
    EXPECT_EQ(edit->GetEditCursor(), 2);
    EXPECT_EQ(cache.valid, 1u);
    edit->SetEditText(String("help"));
    EXPECT_EQ(cache.valid, 0u);
    // Cut at the maximum.
    edit->SetEditMaxLength(3);
    edit->SetEditText(String("abcdef"));
    EXPECT_EQ(Text(edit), "abc");
    EXPECT_EQ(edit->GetEditCursor(), 3);
    // Past the end clamps to the length; an empty text to 0.
    edit->SetEditMaxLength(1024);
    edit->SetEditText(String("12345"));
    edit->SetEditCursorPosition(99, false);
    EXPECT_EQ(edit->GetEditCursor(), 5);
    edit->SetEditText(String(""));
    edit->SetEditCursorPosition(7, false);
    EXPECT_EQ(edit->GetEditCursor(), 0);
}

TEST_F(HUDTextTest, TypingStopsAtTheMaximumLength)
{
    HUDElement *full = Edit("abcd", false, 4);
    full->InsertEditCharacter('e');
    EXPECT_EQ(Text(full), "abcd");
    HUDElement *three = Edit("abc", true, 4);
    const u8 acute[] = {0xC3, 0xA9};
    three->InsertEditBytes(acute, 2);
    EXPECT_EQ(Text(three), "abc");
    three->InsertEditCharacter('d');
    EXPECT_EQ(Text(three), "abcd");

    // Typing inserts at the cursor and moves past the character.
    HUDElement *edit = Edit("ac", true);
    edit->SetEditCursorPosition(1, false);
    edit->InsertEditCharacter('b');
    EXPECT_EQ(Text(edit), "abc");
    EXPECT_EQ(edit->GetEditCursor(), 2);
    edit->InsertEditBytes(acute, 2);
    EXPECT_EQ(Text(edit), "ab" + kAcute + "c");
    EXPECT_EQ(edit->GetEditCursor(), 4);
    HUDElement *empty = Edit("", true);
    empty->InsertEditBytes(acute, 2);
    EXPECT_EQ(Text(empty), kAcute);
    EXPECT_EQ(empty->GetEditCursor(), 2);
    // Backspace removes the whole character before the cursor.
    edit->DeleteEditCharacterBefore();
    EXPECT_EQ(Text(edit), "abc");
    EXPECT_EQ(edit->GetEditCursor(), 2);
}

TEST_F(HUDTextTest, TheCursorStepsOverWholeUTF8Characters)
{
    HUDElement *edit = Edit("a" + kAcute, true);
    ASSERT_EQ(edit->GetEditCursor(), 3);
    EXPECT_EQ(edit->GetEditCursorPosition(true), 2);
    EXPECT_EQ(edit->GetEditCursorPosition(false), 3);
    edit->MoveEditCursorLeft();
    EXPECT_EQ(edit->GetEditCursor(), 1);
    EXPECT_EQ(edit->GetEditCursorPosition(true), 1);
    edit->DeleteEditCharacter();
    EXPECT_EQ(Text(edit), "a");
    EXPECT_EQ(edit->GetEditCursor(), 1);

    // In characters: two steps land after the accented letter.
    edit->SetEditText(String(("a" + kAcute + "b").c_str()));
    edit->SetEditCursorPosition(2, true);
    EXPECT_EQ(edit->GetEditCursor(), 3);
    edit->MoveEditCursorRight();
    EXPECT_EQ(edit->GetEditCursor(), 4);
    edit->MoveEditCursorRight();
    EXPECT_EQ(edit->GetEditCursor(), 4) << "nothing past the end";
    // ASCII steps byte by byte.
    edit->SetEditTextEncoding(kHUDEncodingASCII);
    edit->SetEditCursorPosition(1, false);
    edit->MoveEditCursorRight();
    EXPECT_EQ(edit->GetEditCursor(), 2);
    edit->MoveEditCursorLeft();
    EXPECT_EQ(edit->GetEditCursor(), 1);
}

TEST_F(HUDTextTest, ASequenceCutByTheMaximumEndsWithTheText)
{
    // A three-byte euro sign cut after its lead byte and one more.
    HUDElement *edit = Edit("a\xE2\x82\xAC", true, 3);
    ASSERT_EQ(Text(edit), "a\xE2\x82");
    edit->SetEditCursorPosition(1, false);
    edit->MoveEditCursorRight();
    EXPECT_EQ(edit->GetEditCursor(), 3);
    edit->SetEditCursorPosition(1, false);
    edit->DeleteEditCharacter();
    EXPECT_EQ(Text(edit), "a");
    // A byte that leads nothing is neither stepped over nor deleted.
    edit->SetEditText(String("\x82z"));
    edit->SetEditCursorPosition(0, false);
    edit->MoveEditCursorRight();
    EXPECT_EQ(edit->GetEditCursor(), 0);
    edit->DeleteEditCharacter();
    EXPECT_EQ(Text(edit), "\x82z");
}

TEST_F(HUDTextTest, HighlightBoundsStopOnePastTheText)
{
    HUDElement *edit = Edit("12345");
    const struct
    {
        u16 in, out;
    } cases[] = {{0, 0}, {5, 5}, {6, 6}, {10, 6}, {0xFFFF, 6}};
    for (const auto &c : cases)
    {
        edit->SetEditHighlightStart(c.in);
        edit->SetEditHighlightEnd(c.in);
        EXPECT_EQ(edit->highlightFirst, c.out) << c.in;
        EXPECT_EQ(edit->highlightLast, c.out) << c.in;
    }
    HUDElement *empty = Edit("");
    empty->SetEditHighlightStart(3);
    EXPECT_EQ(empty->highlightFirst, 1);
    // The secure and checked flags.
    edit->SetEditSecure(true);
    EXPECT_TRUE(edit->kindFlags & kHUDEditSecure);
    edit->SetEditSecure(false);
    EXPECT_FALSE(edit->kindFlags & kHUDEditSecure);
}

namespace
{
// An 8-bit font whose letters are half a cell wide.
class HUDTextLayoutTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        font = static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
        ASSERT_NE(font, nullptr);
        font->SetKind(GFXFont::kKind8Bit);
        for (u32 g = 'a'; g <= 'z'; ++g)
            font->SetGlyphWidth(u8(g), 0.5f);
        font->SetGlyphWidth(' ', 0.5f);
    }
    void TearDown() override
    {
        tree.Clear();
        font->Release();
        KernelFixture::TearDown();
    }
    HUDTree tree;
    GFXFont *font = nullptr;
};
} // namespace

TEST_F(HUDTextLayoutTest, LineCounts)
{
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    label->size = Vector2{2.0f, 0.5f};
    label->SetText(String("one line"));
    EXPECT_EQ(label->GetTextTotalLineCount(), 0u) << "no font";
    label->SetLabelFont(font);
    EXPECT_EQ(label->GetTextTotalLineCount(), 1u);
    // A narrow box wraps the words.
    label->size = Vector2{0.4f, 0.5f};
    EXPECT_GT(label->GetTextTotalLineCount(), 1u);
    label->SetText(String(""));
    EXPECT_EQ(label->GetTextTotalLineCount(), 0u);
}

TEST_F(HUDTextLayoutTest, TheCursorUnderAPointIsTheNearestGlyph)
{
    HUDElement *edit = tree.CreateComponent(kHUDComponentEdit, nullptr);
    edit->size = Vector2{2.0f, 0.5f};
    edit->textHorizontalAlignment = 1;
    edit->SetEditText(String("abcd"));
    edit->SetEditCursorPosition(2, false);
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{-0.99f, 0.0f}), 2) << "without a font the cursor stays";
    edit->SetEditFont(font);
    // The box spans the viewport's width, so screen x is the box's own x. Each glyph is
    // about 0.137 wide with its spacing; the first starts at -1.
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{-0.99f, 0.0f}), 0);
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{-0.85f, 0.0f}), 1);
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{-1.0f + 3 * 0.137f + 0.01f, 0.0f}), 3);
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{-1.0f + 3 * 0.137f + 0.11f, 0.0f}), 4)
        << "the right half of the last glyph is after it";
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{0.9f, 0.0f}), 4);
}

namespace
{
// A dynamic font rasterises its glyphs into pages the graphics device makes textures of.
class HUDDynamicTextTest : public TextureFixture
{
  protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        font = static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
        ASSERT_NE(font, nullptr);
        font->SetKind(GFXFont::kKindDynamic);
        // The TrueType font that scripts/install-deps.sh installs (fonts-dejavu-core).
        ASSERT_TRUE(font->SetFontDataFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    }
    void TearDown() override
    {
        tree.Clear();
        if (font)
            font->Release();
        TextureFixture::TearDown();
    }
    HUDTree tree;
    GFXFont *font = nullptr;
};
} // namespace

TEST_F(HUDDynamicTextTest, TheCursorUnderAPointIsTheNearestProportionalGlyph)
{
    const char *text = "WiWi";
    ASSERT_TRUE(font->PrepareGlyphs(text, 4, true));
    HUDElement *edit = tree.CreateComponent(kHUDComponentEdit, nullptr);
    edit->size = Vector2{2.0f, 0.5f};
    edit->textHorizontalAlignment = 1;
    edit->SetEditTextEncoding(kHUDEncodingUTF8);
    edit->SetEditText(String(text));
    edit->SetEditFont(font);
    EXPECT_EQ(edit->GetTextTotalLineCount(), 1u);
    // Proportional glyphs: a W is wider than an i, so the glyph boundaries are uneven.
    const f32 w = font->GetGlyphWidth(font->CharToGlyph('W'));
    const f32 i = font->GetGlyphWidth(font->CharToGlyph('i'));
    ASSERT_GT(w, i);
    // The box is 8 text heights wide over 2 viewport units; glyphs follow with the spacing.
    const f32 unit = 2.0f / 8.0f, step = edit->letterSpacing;
    const f32 lastLeft = -1.0f + (2 * (w + step) + (i + step)) * unit;
    const f32 lastWidth = i * unit;
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{-1.0f + 0.01f, 0.0f}), 0) << "the first glyph's left half";
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{lastLeft + lastWidth * 0.9f, 0.0f}), 4)
        << "the last glyph's right half";
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{lastLeft + lastWidth * 0.1f, 0.0f}), 3);
    // Just right of the first W's left edge lies nearer to it than to the i.
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{-1.0f + w * unit * 0.4f, 0.0f}), 0);
    EXPECT_EQ(edit->GetEditCursorAtPoint(Vector2{-1.0f + w * unit * 0.9f, 0.0f}), 1);
}
