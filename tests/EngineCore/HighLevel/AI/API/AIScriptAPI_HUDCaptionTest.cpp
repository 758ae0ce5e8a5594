// The script package "hud": the one text and font every component has, reached by the label,
// edit, check and button names alike, the label and check icons, the line count without a
// font, an edit's text, encoding, secure mode and cursor (edits only), and a check's state,
// run from Lua.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Checks the hud functions for text, fonts, icons, edit cursors and check states by running them
// on one component and then reading the native element. On binds the component to the Lua local h
// and runs the code after it. Many function names lead to the same stored value, so the tests
// write through one kind's name and read through another's. The last test runs no script: it looks
// up the package's function records and compares their pointers.
class AIScriptAPI_HUDCaptionTest : public AIScriptAPI_HUDTest
{
  protected:
    // A component of that kind handed to scripts as `h`; the code runs after it.
    Lines On(HUDElement *component, const std::string &code)
    {
        return Show("local h = " + ObjectArg(Hand(kAIHandleHUDComponent, component)) + "\n" + code);
    }
};
} // namespace

TEST_F(AIScriptAPI_HUDCaptionTest, EveryKindsNamesReachTheSameText)
{
    HUDElement *c = Component(kHUDComponentLabel);
    // The number 12 is stored as the text "12", and nil empties the text. Setters given a user or
    // nil are ignored, and getters given them answer an empty string, so the last line is two
    // empty strings joined by a space.
    EXPECT_EQ(On(c, "hud.setLabelText ( h, 'abc' )\n"
                    "show ( hud.getLabelText ( h ), hud.getButtonText ( h ), hud.getCheckText ( h ), "
                    "hud.getEditText ( h ) )\n"
                    "hud.setButtonText ( h, 12 ) show ( hud.getCheckText ( h ) )\n"
                    "hud.setCheckText ( h, nil ) show ( hud.getLabelText ( h ) )\n"
                    "hud.setLabelText ( u, 'x' ) hud.setCheckText ( nil, 'x' )\n"
                    "show ( hud.getLabelText ( nil ), hud.getButtonText ( u ) )"),
              (Lines{"abc abc abc abc", "12", "", " "}));
    EXPECT_TRUE(c->GetText().IsEmpty());
    // No length limit outside edits.
    EXPECT_EQ(On(c, "hud.setLabelText ( h, '" + std::string(5000, 'a') + "' )"), Lines{});
    // Well above the 1024 characters at which an edit's text is cut.
    EXPECT_EQ(c->GetText().GetCharCount(), 5000u);
}

TEST_F(AIScriptAPI_HUDCaptionTest, FontsAndIconsAreSetByNameOrCleared)
{
    // The resources are created here so that a lookup by name finds them. The test owns one
    // reference to each and gives it back at the end.
    ResourceFactory *factory = kernel->GetResourceFactory();
    auto *font = static_cast<GFXFont *>(factory->CreateResource(kResourceFont, String("Fonts/Title")));
    auto *on = static_cast<GFXTexture *>(factory->CreateResource(kResourceTexture, String("Icons/On")));
    ASSERT_TRUE(font && on);
    HUDElement *c = Component(kHUDComponentCheck);
    // A name that is not found answers false and keeps the current font, so the second line still
    // reads Fonts/Title.
    EXPECT_EQ(On(c, "show ( hud.setLabelFont ( h, 'Fonts/Title' ), hud.getEditFontName ( h ), "
                    "hud.getCheckFontName ( h ), hud.getButtonFontName ( h ), hud.getLabelFontName ( h ) )\n"
                    "show ( hud.setEditFont ( h, 'Fonts/Missing' ), hud.getLabelFontName ( h ) )\n"
                    "show ( hud.setButtonFont ( u, 'Fonts/Title' ), hud.getButtonFontName ( nil ) )"),
              (Lines{"true Fonts/Title Fonts/Title Fonts/Title Fonts/Title", "false Fonts/Title", "false "}));
    EXPECT_EQ(c->GetFont(), font);
    // An empty name is a request to clear, and it succeeds: true, an empty font name and, with no
    // font to measure by, 0 lines.
    EXPECT_EQ(On(c, "show ( hud.setCheckFont ( h, '' ), hud.getLabelFontName ( h ), "
                    "hud.getLabelTextTotalLineCount ( h ) )"),
              Lines{"true  0"});
    EXPECT_EQ(c->GetFont(), nullptr);

    struct Case
    {
        const char *arguments;
        const char *result;
        GFXTexture *checked;
        GFXTexture *unchecked;
    };
    // An empty or nil name clears its icon, while one that is not found keeps the old icon, so the
    // order of the cases matters. The fourth finds the checked icon set by the third and keeps it.
    // The result is true when at least one name was found: clearing both answers false, though it
    // is carried out.
    const Case cases[] = {
        {"'Icons/On', 'Icons/On'", "true", on, on},     {"'', ''", "false", nullptr, nullptr},
        {"'Icons/On', ''", "true", on, nullptr},        {"'Icons/Missing', 'Icons/On'", "true", on, on},
        {"nil, 'Icons/Missing'", "false", nullptr, on},
    };
    for (const Case &k : cases)
    {
        EXPECT_EQ(On(c, std::string("show ( hud.setCheckIcons ( h, ") + k.arguments + " ) )"),
                  Lines{k.result})
            << k.arguments;
        EXPECT_EQ(c->GetIconImage(), k.checked) << k.arguments;
        EXPECT_EQ(c->GetUncheckedIcon(), k.unchecked) << k.arguments;
    }
    // Unlike setCheckIcons, setLabelIcon answers true for an empty name. It writes the same image
    // as the checked icon.
    EXPECT_EQ(On(c, "show ( hud.setLabelIcon ( h, '' ), hud.setLabelIcon ( h, 'Icons/Missing' ), "
                    "hud.setCheckIcons ( nil, 'Icons/On', '' ), hud.setLabelIcon ( u, 'Icons/On' ) )"),
              Lines{"true false false false"});
    EXPECT_EQ(c->GetIconImage(), nullptr);
    EXPECT_EQ(On(c, "show ( hud.setLabelIcon ( h, 'Icons/On' ) ) hud.setCheckIcons ( h, '', '' )"),
              Lines{"true"});
    // Icons and font were cleared before this, so the component must have given back its
    // references and only the test's own remain. A count of 2 would mean a leaked reference.
    EXPECT_EQ(on->GetRefCount(), 1u);
    EXPECT_EQ(font->GetRefCount(), 1u);
    on->Release();
    font->Release();
}

TEST_F(AIScriptAPI_HUDCaptionTest, AnEditsTextIsCutToItsMaximumLength)
{
    HUDElement *edit = Component(kHUDComponentEdit);
    // Of 2000 characters 1024 are kept, and the cursor goes to the end of the cut text, not to the
    // length that was asked for.
    EXPECT_EQ(On(edit, "hud.setEditText ( h, '" + std::string(2000, 'e') +
                           "' )\n"
                           "show ( hud.getEditCursorPosition ( h ) )"),
              Lines{"1024"});
    EXPECT_EQ(edit->GetText().GetCharCount(), 1024u);
    EXPECT_EQ(edit->GetEditCursor(), 1024u);
    EXPECT_EQ(
        On(edit,
           "hud.setEditText ( h, nil ) show ( hud.getEditText ( h ), hud.getEditCursorPosition ( h ) )"),
        Lines{" 0"});
}

TEST_F(AIScriptAPI_HUDCaptionTest, TheEditCursorCountsCharactersInUTF8AndBytesOtherwise)
{
    HUDElement *edit = Component(kHUDComponentEdit);
    // One two-byte character and an 'a': 3 bytes, 2 characters. The literal is split because the
    // 'a' is itself a hex digit and would be read as part of the escape before it.
    edit->SetEditText(String("\xC3\xA9"
                             "a"));
    struct Case
    {
        const char *encoding;
        const char *position;
        // The stored cursor is a byte offset whatever the encoding. The encoding decides how a
        // script's position is converted to it and back.
        u16 cursor;
        const char *reads;
    };
    // In UTF-8, position 1 is byte 2, after the two-byte character, and 10 is held to the end,
    // byte 3, which reads back as 2. A position is cut to 16 bits, so 65537 acts as 1, and a
    // negative one gives 0. In ASCII, position 1 is byte 1, inside the character. The encoding is
    // cut to 8 bits: 257 becomes 1, which counts as UTF-8.
    const Case cases[] = {
        {"hud.kEncodingUTF8", "1", 2, "1"},   {"hud.kEncodingUTF8", "2", 3, "2"},
        {"hud.kEncodingUTF8", "10", 3, "2"},  {"hud.kEncodingUTF8", "65537", 2, "1"},
        {"hud.kEncodingUTF8", "-4", 0, "0"},  {"hud.kEncodingASCII", "1", 1, "1"},
        {"hud.kEncodingASCII", "10", 3, "3"}, {"257", "1", 2, "1"},
    };
    for (const Case &c : cases)
    {
        const std::string code = std::string("hud.setEditTextEncoding ( h, ") + c.encoding +
                                 " ) hud.setEditCursorPosition ( h, " + c.position +
                                 " ) show ( hud.getEditCursorPosition ( h ) )";
        EXPECT_EQ(On(edit, code), Lines{c.reads}) << code;
        EXPECT_EQ(edit->GetEditCursor(), c.cursor) << code;
    }
    // The first half is compared inside Lua, with decimal escapes for its two bytes, so the traced
    // line stays plain ASCII. At position 2 nothing is left after the cursor.
    EXPECT_EQ(
        On(edit,
           "hud.setEditTextEncoding ( h, 1 ) hud.setEditCursorPosition ( h, 1 )\n"
           "show ( hud.getEditTextBeforeCursor ( h ) == '\\195\\169', hud.getEditTextAfterCursor ( h ) )\n"
           "hud.setEditCursorPosition ( h, 2 ) show ( hud.getEditTextAfterCursor ( h ) )"),
        (Lines{"true a", ""}));

    // Not an edit: neutral, the cursor untouched.
    HUDElement *label = Component(kHUDComponentLabel);
    // The label has text long enough for a cursor at 2, so the 0 read below comes from its kind
    // and not from the length.
    label->SetText(String("abc"));
    EXPECT_EQ(On(label, "hud.setEditCursorPosition ( h, 2 )\n"
                        "show ( hud.getEditCursorPosition ( h ), hud.getEditTextBeforeCursor ( h ), "
                        "hud.getEditTextAfterCursor ( h ), hud.getEditCursorPosition ( nil ) )"),
              Lines{"0   0"});
    EXPECT_EQ(label->GetEditCursor(), 0u);
}

TEST_F(AIScriptAPI_HUDCaptionTest, SecureModeAndCheckStateShareTheKindBit)
{
    // Neither pair of functions checks the kind: making the edit secure also reads as checked, and
    // unchecking it ends the secure mode. Calls with a user or nil leave the bit alone.
    HUDElement *edit = Component(kHUDComponentEdit);
    EXPECT_EQ(
        On(edit,
           "hud.setEditSecure ( h, true ) show ( hud.isEditSecure ( h ), hud.getCheckState ( h ) )\n"
           "hud.setCheckState ( h, false ) show ( hud.isEditSecure ( h ) )\n"
           "hud.setEditSecure ( u, true ) hud.setCheckState ( nil, true ) show ( hud.isEditSecure ( h ) )"),
        (Lines{"true true", "false", "false"}));
}

TEST(AIScriptAPIHUDCaptionRecords, TheLineCountsShareOneFunctionAndTheOtherNamesHaveTheirOwn)
{
    const AIScriptPackage *package = AIScriptAPI::GetHUDPackage();
    // Searches the records for an exact name and gives null when there is none.
    auto function = [package](const char *name) -> lua_CFunction
    {
        for (u32 i = 0; i < package->GetFunctionCount(); ++i)
        {
            if (std::string(package->GetFunction(i)->name) == name)
                return package->GetFunction(i)->function;
        }
        return nullptr;
    };
    const lua_CFunction count = function("getLabelTextTotalLineCount");
    // Needed before the comparisons: if the names were all missing, null would equal null and the
    // loop would pass.
    ASSERT_NE(count, nullptr);
    for (const char *name :
         {"getEditTextTotalLineCount", "getCheckTextTotalLineCount", "getButtonTextTotalLineCount"})
        EXPECT_EQ(function(name), count) << name;
    const char *const own[] = {"setLabelText",     "setCheckText",      "setButtonText",
                               "getLabelText",     "getEditText",       "getCheckText",
                               "getButtonText",    "getLabelFontName",  "getEditFontName",
                               "getCheckFontName", "getButtonFontName", "getListTextFontName"};
    // Compares every pair of names. Two missing ones would both give null and fail as equal, so
    // the loop also catches a lost record.
    for (const char *a : own)
    {
        for (const char *b : own)
            EXPECT_TRUE(a == b || function(a) != function(b)) << a << " " << b;
    }
}
