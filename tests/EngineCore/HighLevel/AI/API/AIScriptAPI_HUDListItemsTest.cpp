// The script package "hud": a list's rows and cells added, removed, selected, read and
// written from Lua, with the column bound, and the look of its rows, texts and scroll bar,
// on Lists and on other kinds alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Runs short Lua snippets against a real HUD component, then checks both the lines they show and
// the state the C++ element ends up with. On binds the component to the local h before the snippet
// runs, and Rows flattens the rows into strings so that a whole list is compared at once. The case
// tables are cumulative, so a case starts from what the one before it left, and reordering them
// changes the expected values. The tests that create a texture or a font hold a reference of their
// own until the end, which makes the element's references visible in the count.
class AIScriptAPI_HUDListItemsTest : public AIScriptAPI_HUDTest
{
  protected:
    Lines On(HUDElement *component, const std::string &code)
    {
        return Show("local h = " + ObjectArg(Hand(kAIHandleHUDComponent, component)) + "\n" + code);
    }
    // The texts of every row, one line each, the cells joined by '|'.
    static std::vector<std::string> Rows(const HUDElement *list)
    {
        std::vector<std::string> rows;
        for (u32 i = 0; i < list->GetListItemCount(); ++i)
        {
            std::string row;
            const HUDListItem &item = list->GetListItemAt(i);
            // The bar goes before each cell but the first, so n cells give n - 1 bars and empty
            // cells stay visible: "a|||x" is four cells with the middle two empty. A row without
            // cells and a row with one empty cell both come out as "".
            for (u32 j = 0; j < item.texts.count; ++j)
                row += (j ? "|" : "") + std::string(item.texts.items[j].GetBuffer());
            rows.push_back(row);
        }
        return rows;
    }
};
} // namespace

TEST_F(AIScriptAPI_HUDListItemsTest, RowsAndCellsGrowOnlyWhereTheyExist)
{
    HUDElement *list = Component(kHUDComponentList);
    // addListItem returns the new row's index, and a nil text still adds a row. In the second line
    // row 1 has no cell 1 and row 3 does not exist, so both read as empty, while row -1 reads row
    // 0 and gives "a". For a bad handle addListItem gives nil and the text getter an empty string,
    // hence "nil " with its trailing space.
    EXPECT_EQ(
        On(list,
           "show ( hud.addListItem ( h, 'a' ), hud.addListItem ( h, 'b' ), hud.addListItem ( h, nil ) )\n"
           "show ( hud.getListItemTextAt ( h, 1, 0 ), hud.getListItemTextAt ( h, 1, 1 ), "
           "hud.getListItemTextAt ( h, 3, 0 ), hud.getListItemTextAt ( h, -1, 0 ) )\n"
           "show ( hud.addListItem ( u, 'x' ), hud.getListItemTextAt ( nil, 0, 0 ) )"),
        (Lines{"0 1 2", "b   a", "nil "}));
    struct Case
    {
        const char *call;
        std::vector<std::string> rows;
    };
    // Writing to column 3 of a one-cell row fills the gap with empty cells, but writing to row 5
    // creates no row. Column 255 is the highest one accepted: row 1 grows to 256 cells, which is
    // 255 bars, and the write to 256 is dropped. A nil text empties the cell without shortening
    // the row. Removing row 0 moves the others down, so index 2 is then past the end and nothing
    // is removed.
    const Case cases[] = {
        {"hud.setListItemTextAt ( h, 0, 3, 'x' )", {"a|||x", "b", ""}},
        {"hud.setListItemTextAt ( h, 5, 0, 'x' )", {"a|||x", "b", ""}},
        {"hud.setListItemTextAt ( h, 1, 4294967295, 'x' )", {"a|||x", "b", ""}},
        {"hud.setListItemTextAt ( h, 1, 255, 'x' ) hud.setListItemTextAt ( h, 1, 256, 'y' )",
         {"a|||x", "b" + std::string(254, '|') + "|x", ""}},
        {"hud.setListItemTextAt ( h, 1, 0, nil )", {"a|||x", std::string(255, '|') + "x", ""}},
        {"hud.removeListItemAt ( h, 0 )", {std::string(255, '|') + "x", ""}},
        {"hud.removeListItemAt ( h, 2 ) hud.removeListItemAt ( u, 0 )", {std::string(255, '|') + "x", ""}},
        {"hud.removeListAllItems ( h )", {}},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(On(list, c.call), Lines{}) << c.call;
        // All rows are compared, not just the one addressed, so a write that lands in a
        // neighbouring row fails here too.
        EXPECT_EQ(Rows(list), c.rows) << c.call;
    }
}

TEST_F(AIScriptAPI_HUDListItemsTest, SelectionFollowsTheListsMode)
{
    HUDElement *list = Component(kHUDComponentList);
    for (int i = 0; i < 3; ++i)
        list->AddListItem(String("row"), nullptr);
    // Row 9 does not exist, so after row 1 is dropped the count stays at 2. In single selection
    // mode selecting all leaves just one row selected, the last (index 2), and selecting row 0
    // then replaces it instead of adding to it. The final call goes to a bad handle, so the list
    // keeps its one selected row.
    EXPECT_EQ(On(list, "hud.selectListAllItems ( h, true ) show ( hud.getListSelectedItemCount ( h ) )\n"
                       "hud.selectListItemAt ( h, 1, false ) hud.selectListItemAt ( h, 9, true )\n"
                       "show ( hud.getListSelectedItemCount ( h ) )\n"
                       "hud.selectListAllItems ( h, false ) hud.enableListSingleSelection ( h, true )\n"
                       "hud.selectListAllItems ( h, true ) show ( hud.getListSelectedItemCount ( h ), "
                       "hud.getListSelectedItemAt ( h, 0 ) )\n"
                       "hud.selectListItemAt ( h, 0, true ) show ( hud.getListSelectedItemAt ( h, 0 ) )\n"
                       "hud.selectListAllItems ( u, false ) show ( hud.getListSelectedItemCount ( h ) )"),
              (Lines{"3", "2", "1 2", "0", "1"}));
}

TEST_F(AIScriptAPI_HUDListItemsTest, IconsAndImagesAreSetWithoutAResult)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    // The reference that comes with CreateResource belongs to the test until the Release at the
    // end. A count of 1 therefore means that the list holds none.
    auto *icon = static_cast<GFXTexture *>(factory->CreateResource(kResourceTexture, String("Icons/Star")));
    ASSERT_NE(icon, nullptr);
    HUDElement *list = Component(kHUDComponentList);
    list->AddListItem(String("row"), nullptr);
    // The setters give nil, then the icon at column 2 reads back, while the unset column 1 and the
    // absent row 1 read as empty strings, hence the two trailing spaces. An unknown image name
    // leaves the icon or background that was there, so both names still read Icons/Star at the
    // end.
    EXPECT_EQ(On(list,
                 "local a = hud.setListItemIconAt ( h, 0, 2, 'Icons/Star' )\n"
                 "local b = hud.setListItemsBackgroundImage ( h, 'Icons/Star' )\n"
                 "local c = hud.setListItemsBackgroundImageSelected ( h, 'Icons/Star' )\n"
                 "show ( a, b, c, hud.getListItemIconAt ( h, 0, 2 ), hud.getListItemIconAt ( h, 0, 1 ), "
                 "hud.getListItemIconAt ( h, 1, 0 ) )\n"
                 "show ( hud.getListItemsBackgroundImageName ( h ), "
                 "hud.getListItemsBackgroundImageSelectedName ( h ) )\n"
                 "hud.setListItemIconAt ( h, 0, 2, 'Icons/Missing' ) hud.setListItemIconAt ( h, 3, 0, "
                 "'Icons/Star' ) hud.setListItemIconAt ( h, 0, 4294967295, 'Icons/Star' )\n"
                 "hud.setListItemsBackgroundImage ( h, 'Icons/Missing' )\n"
                 "show ( hud.getListItemIconAt ( h, 0, 2 ), hud.getListItemsBackgroundImageName ( h ) )"),
              (Lines{"nil nil nil Icons/Star  ", "Icons/Star Icons/Star", "Icons/Star Icons/Star"}));
    // Setting column 2 made room for columns 0 to 2. The later call with column 4294967295 must
    // not grow the array.
    EXPECT_EQ(list->GetListItemAt(0).icons.count, 3u);
    // An empty or nil name clears the image, unlike an unknown name, which keeps the old one.
    EXPECT_EQ(On(list, "hud.setListItemIconAt ( h, 0, 2, '' ) hud.setListItemsBackgroundImage ( h, nil ) "
                       "hud.setListItemsBackgroundImageSelected ( h, '' )"),
              Lines{});
    EXPECT_EQ(list->GetListItemAt(0).icons.items[2], nullptr);
    EXPECT_EQ(list->GetListItemsBackgroundImage(), nullptr);
    EXPECT_EQ(list->GetListItemsBackgroundImageSelected(), nullptr);
    // The list took references for the row icon and for both backgrounds, and clearing them must
    // have given each one back.
    EXPECT_EQ(icon->GetRefCount(), 1u);

    // Scroll bar images: each name on its own; true when any succeeded.
    struct Case
    {
        const char *call;
        const char *result;
        GFXTexture *top, *bottom;
    };
    // An empty name counts as a success because it clears its image. In the third case the top
    // image becomes null while the unknown bottom name keeps the icon, and the result is still
    // true. The last case would clear both images if the nil handle were not refused first.
    const Case cases[] = {
        {"hud.setListScrollBarArrowImages ( h, 'Icons/Star', 'Icons/Star' )", "true", icon, icon},
        {"hud.setListScrollBarArrowImages ( h, 'Missing1', 'Missing2' )", "false", icon, icon},
        {"hud.setListScrollBarArrowImages ( h, '', 'Missing' )", "true", nullptr, icon},
        {"hud.setListScrollBarArrowImages ( nil, '', '' )", "false", nullptr, icon},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(On(list, std::string("show ( ") + c.call + " )"), Lines{c.result}) << c.call;
        EXPECT_EQ(list->GetListScrollBarImage(0), c.top) << c.call;
        EXPECT_EQ(list->GetListScrollBarImage(1), c.bottom) << c.call;
    }
    // One name that resolves is enough for true, and three unknown names give false. Image 3 stays
    // null, since neither an unknown nor an empty name puts anything in a slot.
    EXPECT_EQ(On(list, "show ( hud.setListScrollBarBackgroundImages ( h, 'Icons/Star', 'Missing', '' ), "
                       "hud.setListScrollBarForegroundImages ( h, 'Missing', 'Missing', 'Missing' ) )"),
              Lines{"true false"});
    EXPECT_EQ(list->GetListScrollBarImage(2), icon);
    EXPECT_EQ(list->GetListScrollBarImage(3), nullptr);
    // The list still holds the icon as its bottom arrow and as image 2, so the count falls back to
    // 1 only if destroying the component releases its scroll bar images.
    tree->Clear();
    EXPECT_EQ(icon->GetRefCount(), 1u);
    icon->Release();
}

TEST_F(AIScriptAPI_HUDListItemsTest, TheLookIsStoredOnAnyKind)
{
    auto *font = static_cast<GFXFont *>(
        kernel->GetResourceFactory()->CreateResource(kResourceFont, String("Fonts/List")));
    ASSERT_NE(font, nullptr);
    HUDElement *label = Component(kHUDComponentLabel);
    // The plain background setter writes both the odd and the even colour. Channels keep their low
    // eight bits when too large, so 300 becomes 44 and 256 becomes 0, whereas -1 becomes 0 and not
    // 255. The label's own font getter returns the font set through the list function, because
    // both use the same field.
    EXPECT_EQ(On(label, "hud.setListItemsBackgroundColor ( h, 255, 0, 0, 128 )\n"
                        "show ( hud.getListItemsBackgroundColorOdd ( h ) ) show ( "
                        "hud.getListItemsBackgroundColorEven ( h ) )\n"
                        "hud.setListItemsBackgroundColorOdd ( h, 300, 0, 0, 255 )\n"
                        "hud.setListItemsBackgroundColorEven ( h, 1, 2, 3, 4 )\n"
                        "hud.setListItemsBackgroundColorSelected ( h, 5, 6, 7, 256 )\n"
                        "hud.setListItemsForegroundColorSelected ( h, -1, 9, 10, 11 )\n"
                        "show ( hud.getListItemsBackgroundColorOdd ( h ) ) show ( "
                        "hud.getListItemsBackgroundColorEven ( h ) )\n"
                        "show ( hud.getListItemsBackgroundColorSelected ( h ) )\n"
                        "show ( hud.getListItemsForegroundColorSelected ( h ) )\n"
                        "hud.setListItemsHeight ( h, 10 ) hud.setListTextLeftMargin ( h, 3 ) "
                        "hud.setListTextRightMargin ( h, 4 ) hud.setListTextHeight ( h, 250 ) "
                        "hud.setListTextLetterSpacing ( h, -5 ) hud.setListTextLineSpacing ( h, 6 )\n"
                        "hud.setListTextCase ( h, 1 ) hud.setListTextEncoding ( h, 257 ) "
                        "hud.setListTextDirection ( h, hud.kDirectionRightToLeft )\n"
                        "show ( hud.setListTextFont ( h, 'Fonts/List' ), hud.getListTextFontName ( h ), "
                        "hud.getLabelFontName ( h ), hud.setListTextFont ( h, 'Fonts/Missing' ), "
                        "hud.setListTextFont ( u, '' ) )"),
              (Lines{"255 0 0 128", "255 0 0 128", "44 0 0 255", "1 2 3 4", "5 6 7 0", "0 9 10 11",
                     "true Fonts/List Fonts/List false false"}));
    // Scripts pass sizes in percent and the element stores fractions, so 10 becomes 0.1 and the
    // letter spacing of -5 becomes -0.05 with its sign kept.
    EXPECT_FLOAT_EQ(label->listRowHeight, 0.1f);
    EXPECT_FLOAT_EQ(label->listTextLeftMargin, 0.03f);
    EXPECT_FLOAT_EQ(label->listTextRightMargin, 0.04f);
    EXPECT_FLOAT_EQ(label->textHeight, 2.5f) << "unclamped";
    EXPECT_FLOAT_EQ(label->letterSpacing, -0.05f);
    EXPECT_FLOAT_EQ(label->lineSpacing, 0.06f);
    EXPECT_EQ(label->textCase, 1u);
    // Only the low byte of 257 is kept, which gives 1.
    EXPECT_EQ(label->textEncoding, 1u);
    EXPECT_EQ(label->textDirection, 1u);
    EXPECT_EQ(label->GetFont(), font);
    // An empty name removes the font and counts as a success; the name then reads as an empty
    // string, which leaves the trailing space.
    EXPECT_EQ(On(label, "show ( hud.setListTextFont ( h, '' ), hud.getListTextFontName ( h ) )"),
              Lines{"true "});
    EXPECT_EQ(label->GetFont(), nullptr);
    font->Release();
    // Bad handles store nothing.
    EXPECT_EQ(Show("hud.setListItemsHeight ( nil, 50 ) hud.setListTextCase ( u, 0 ) "
                   "hud.setListItemsBackgroundColor ( 3, 0, 0, 0, 0 )"),
              Lines{});
    // Had a call got through, the height would be 0.5 and the case 0.
    EXPECT_FLOAT_EQ(label->listRowHeight, 0.1f);
    EXPECT_EQ(label->textCase, 1u);
}
