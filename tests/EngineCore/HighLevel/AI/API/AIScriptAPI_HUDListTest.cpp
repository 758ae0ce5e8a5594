// The script package "hud": list functions run from Lua on rows the HUD's own list
// operations make. A new list's fields, columns and the column index check, the scroll
// position in percent of the maximum (at once, and trailing the target with smooth
// scrolling), selection by rank, the behaviour bits, geometry and scroll bar colours, the
// column removal that is not built, other kinds, and bad handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/HUDComponentScriptFixture.h"

namespace
{
// Drives the list functions from Lua and checks the lines the scripts show as well as the fields
// of the element behind them. List builds a list through the HUD's own calls and hands it to
// scripts as h, and a later Hand makes h mean the newer component. Each show gives one line with
// its values separated by spaces, so numbers are compared as text, and the inputs are picked to
// print exactly. The snippet kListLook serves both the test of initial values and the one of bad
// handles, so a getter added to it changes the expected lines of both.
typedef std::vector<std::string> ListLines;

class AIScriptAPI_HUDListTest : public HUDComponentScriptTest
{
  protected:
    // A new List with `rows` rows of height 0.125, handed to scripts.
    HUDElement *List(u32 rows)
    {
        HUDElement *list = Hand(kHUDComponentList);
        // AddListItem returns the index of the new row, so a row that was not added is reported
        // here and not as an odd scroll figure later.
        for (u32 i = 0; i < rows; ++i)
            EXPECT_EQ(list->AddListItem(String("row"), nullptr), s32(i));
        return list;
    }
};

// The getters of a list's look, with what a new List reads.
const char kListLook[] = "show ( hud.getListItemCount ( h ), hud.getListItemsHeight ( h ), "
                         "hud.getListTextLeftMargin ( h ), hud.getListTextRightMargin ( h ) )\n"
                         "show ( hud.getListItemsBackgroundColorOdd ( h ) )\n"
                         "show ( hud.getListItemsBackgroundColorEven ( h ) )\n"
                         "show ( hud.getListItemsBackgroundColorSelected ( h ) )\n"
                         "show ( hud.getListItemsForegroundColorSelected ( h ) )\n"
                         "show ( hud.getListColumnCount ( h ), hud.getListSelectedItemCount ( h ), "
                         "hud.getListSelectedItemAt ( h, 0 ), hud.getListVerticalScrollPos ( h ) )\n";
} // namespace

TEST_F(AIScriptAPI_HUDListTest, ANewListReadsItsInitialFields)
{
    List(0);
    // The height of 12.5 is the stored 0.125 in percent. A rank without a selected row reads -1,
    // and the scroll position of a list without rows reads 0.
    EXPECT_EQ(Lua(kListLook), (ListLines{"0 12.5 0 0", "68 68 68 204", "68 68 68 204", "68 68 68 255",
                                         "255 255 0 255", "1 0 -1 0"}));
    // A label has the same list fields but no column.
    Hand(kHUDComponentLabel);
    EXPECT_EQ(Lua(kListLook), (ListLines{"0 12.5 0 0", "68 68 68 204", "68 68 68 204", "68 68 68 255",
                                         "255 255 0 255", "0 0 -1 0"}));
}

TEST_F(AIScriptAPI_HUDListTest, ColumnsAreAddedAndSetOnlyBelowTheirCount)
{
    HUDElement *list = List(0);
    // Lua evaluates the arguments from left to right, so the line shows the count before the call,
    // the index of the new column, and the count after it.
    EXPECT_EQ(
        Lua("show ( hud.getListColumnCount ( h ), hud.addListColumn ( h ), hud.getListColumnCount ( h ) )"),
        ListLines{"1 1 2"});
    // Index 2 equals the column count and is the first one refused. 4294967296 is 2 to the power
    // 32 and must not wrap round to column 0, whose width stays 1.0.
    struct Case
    {
        const char *call;
        // Widths arrive in percent and are stored as fractions: 50 gives 0.5 and 25 gives 0.25.
        // Both are exact in binary, so the checks can compare for equality.
        f32 width0, width1;
        // Right is stored as 2 and top as 4. In the last case 1.9 truncates to column 1, 257 keeps
        // its low byte 1, and the missing vertical argument is stored as 0 over the earlier 4.
        u8 horizontal1, vertical1;
    };
    // Cumulative on the two columns; indexes are unsigned truncations (-0.5 is column 0).
    const Case cases[] = {
        {"hud.setListColumnWidthAt ( h, 5, 50 )", 1.0f, 1.0f, 0, 0},
        {"hud.setListColumnWidthAt ( h, 2, 50 )", 1.0f, 1.0f, 0, 0},
        {"hud.setListColumnWidthAt ( h, 4294967296, 50 )", 1.0f, 1.0f, 0, 0},
        {"hud.setListColumnWidthAt ( h, 1, 50 )", 1.0f, 0.5f, 0, 0},
        {"hud.setListColumnWidthAt ( h, -0.5, 25 )", 0.25f, 0.5f, 0, 0},
        {"hud.setListColumnTextAlignmentAt ( h, 2, hud.kAlignRight, hud.kAlignTop )", 0.25f, 0.5f, 0, 0},
        {"hud.setListColumnTextAlignmentAt ( h, 1, hud.kAlignRight, hud.kAlignTop )", 0.25f, 0.5f, 2, 4},
        {"hud.setListColumnTextAlignmentAt ( h, 1.9, 257 )", 0.25f, 0.5f, 1, 0},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Lua(c.call), ListLines{}) << c.call;
        // This has to stop the test, because the reads of column 1 below need two columns. It also
        // shows that a refused index adds none.
        ASSERT_EQ(list->GetListColumnCount(), 2u) << c.call;
        EXPECT_EQ(list->GetListColumnAt(0).width, c.width0) << c.call;
        EXPECT_EQ(list->GetListColumnAt(1).width, c.width1) << c.call;
        EXPECT_EQ(list->GetListColumnAt(1).horizontalAlignment, c.horizontal1) << c.call;
        EXPECT_EQ(list->GetListColumnAt(1).verticalAlignment, c.vertical1) << c.call;
        // Both values are unsigned, so their sum is 0 only if both are. No case aligns column 0,
        // so anything else means a write went to the wrong column.
        EXPECT_EQ(list->GetListColumnAt(0).horizontalAlignment + list->GetListColumnAt(0).verticalAlignment,
                  0)
            << c.call;
    }
}

TEST_F(AIScriptAPI_HUDListTest, RemovingAColumnOnlyLogsThatItIsNotDone)
{
    HUDElement *list = List(0);
    // The message reaches the script's output lines as well as the error log, and the column count
    // stays at 1.
    EXPECT_EQ(Lua("hud.removeListColumnAt ( h, 0 )"), ListLines{"log: TODO"});
    EXPECT_EQ(log.errors, std::vector<std::string>{"TODO"});
    EXPECT_EQ(list->GetListColumnCount(), 1u);
    // The handle is checked before the message is written, so a bad one leaves no log line at all.
    for (const std::string &bad : BadHandles())
    {
        Hand(kHUDComponentList);
        EXPECT_EQ(Lua("hud.removeListColumnAt ( " + bad + ", 0 )"), ListLines{}) << bad;
    }
}

TEST_F(AIScriptAPI_HUDListTest, TheScrollPositionIsAPercentOfTheMaximum)
{
    struct Case
    {
        u32 rows;
        // The request is pasted into the script as Lua source, so "0/0" is evaluated there and
        // reaches the setter as not a number, which ends up as 0.
        const char *request;
        // With a maximum of 0.5, a request of 50 is stored as 0.25, while 150 is held at 0.5 and
        // -10 at 0. When the rows fit, the maximum is 0, so any request stores 0 and the reading
        // is 0 too, without a division by zero showing through.
        f32 target;
        const char *reads;
    };
    // 16 rows of 0.125 are twice the list's height: the maximum is 0.5. 4 rows fit.
    const Case cases[] = {
        {16, "50", 0.25f, "50"}, {16, "150", 0.5f, "100"}, {16, "-10", 0.0f, "0"}, {16, "100", 0.5f, "100"},
        {16, "0/0", 0.0f, "0"},  {4, "50", 0.0f, "0"},     {4, "150", 0.0f, "0"},  {0, "50", 0.0f, "0"},
    };
    for (const Case &c : cases)
    {
        // A new list for each case keeps the scroll position of the last one from passing for a
        // result.
        HUDElement *list = List(c.rows);
        EXPECT_EQ(Lua(std::string("hud.setListVerticalScrollPos ( h, ") + c.request +
                      " ) show ( hud.getListVerticalScrollPos ( h ) )"),
                  ListLines{c.reads})
            << c.rows << " rows, " << c.request;
        EXPECT_EQ(list->listTargetScroll, c.target) << c.rows << " rows, " << c.request;
        // Smooth scrolling is off on a new list, so the shown position has to match the target
        // straight after the call, with no update step between.
        EXPECT_EQ(list->listShownScroll, c.target) << c.rows << " rows, " << c.request;
    }
}

TEST_F(AIScriptAPI_HUDListTest, WithSmoothScrollingTheReadPositionFollowsTheShownOne)
{
    HUDElement *list = List(16);
    const std::string read = "show ( hud.getListVerticalScrollPos ( h ) )";
    // With smooth scrolling on, the request moves only the target. The getter reads the shown
    // position, which stays at 0 until an update step runs.
    EXPECT_EQ(
        Lua("hud.enableListSmoothScrolling ( h, true ) hud.setListVerticalScrollPos ( h, 100 ) " + read),
        ListLines{"0"});
    EXPECT_EQ(list->listTargetScroll, 0.5f);
    // Each frame longer than the step's cap of 0.1 s covers half the distance left.
    const char *const expected[] = {"50", "75", "87.5"};
    for (const char *reads : expected)
    {
        list->scrollStopwatch.Reset();
        // Moving the start back by a second puts the elapsed time well above the cap, so the step
        // has the same size however fast the test runs.
        list->scrollStopwatch.startSeconds -= 1;
        list->UpdateListSmoothScrolling();
        EXPECT_EQ(Lua(read), ListLines{reads});
    }
    // Off again, a request is shown at once.
    EXPECT_EQ(
        Lua("hud.enableListSmoothScrolling ( h, false ) hud.setListVerticalScrollPos ( h, 20 ) " + read),
        ListLines{"20"});
}

TEST_F(AIScriptAPI_HUDListTest, SelectedRowsAreFoundByRankAndUnselectedWhenSelectionIsOff)
{
    HUDElement *list = List(5);
    // The ranks read below depend on these two selections, so the test stops if either fails.
    ASSERT_TRUE(list->SelectListItemAt(1, true));
    ASSERT_TRUE(list->SelectListItemAt(3, true));
    // The rank counts selected rows from the top: rank 0 is row 1 and rank 1 is row 3. Ranks 2 and
    // 7 are past the end and give -1. A rank of -1 acts as 0, and 1.9 truncates to 1.
    EXPECT_EQ(Lua("show ( hud.getListSelectedItemCount ( h ) )\n"
                  "show ( hud.getListSelectedItemAt ( h, 0 ), hud.getListSelectedItemAt ( h, 1 ), "
                  "hud.getListSelectedItemAt ( h, 2 ), hud.getListSelectedItemAt ( h, 7 ), "
                  "hud.getListSelectedItemAt ( h, -1 ), hud.getListSelectedItemAt ( h, 1.9 ) )"),
              (ListLines{"2", "1 3 -1 -1 1 3"}));
    EXPECT_EQ(Lua("hud.enableListSelection ( h, false ) show ( hud.getListSelectedItemCount ( h ) )"),
              ListLines{"0"});
    // The bit stands for selection being off, so disabling sets it and enabling clears it again.
    EXPECT_EQ(list->kindFlags, u8(kHUDListSelectionDisabled));
    // Switching selection back on does not restore the rows that were selected before.
    EXPECT_EQ(Lua("hud.enableListSelection ( h, true ) show ( hud.getListSelectedItemCount ( h ), "
                  "hud.getListSelectedItemAt ( h, 0 ) )"),
              ListLines{"0 -1"});
    EXPECT_EQ(list->kindFlags, 0u);
}

TEST_F(AIScriptAPI_HUDListTest, EachBehaviourSwitchesItsOwnBit)
{
    struct Case
    {
        const char *function;
        u8 bit;
        // The bit records the behaviour's absence.
        bool inverted;
    };
    const Case cases[] = {
        {"enableListSingleSelection", kHUDListSingleSelection, false},
        {"enableListSmoothScrolling", kHUDListSmoothScrolling, false},
        {"enableListMouseWheelHandling", kHUDListMouseWheel, false},
        {"enableListFingerScrolling", kHUDListFingerScrolling, false},
        {"enableListSingleSelectionToggling", kHUDListTogglingDisabled, true},
        {"enableListSelection", kHUDListSelectionDisabled, true},
    };
    // The loop below uses only the names of the bits, so it would still pass if their values
    // moved. This pins the values themselves at build time.
    static_assert(kHUDListSingleSelection == 0x2 && kHUDListSmoothScrolling == 0x4 &&
                      kHUDListMouseWheel == 0x10 && kHUDListFingerScrolling == 0x40 &&
                      kHUDListTogglingDisabled == 0x20 && kHUDListSelectionDisabled == 0x8,
                  "the list's flag bits");
    for (const Case &c : cases)
    {
        // A new list starts with no flag set, which lets the whole byte be compared, so a function
        // that touches a second bit fails as well.
        HUDElement *list = List(0);
        // Going on, off and on again shows the bit being both set and cleared. For the inverted
        // ones the first step changes nothing, and the bit appears only at the second.
        for (bool enable : {true, false, true})
        {
            Lua(std::string("hud.") + c.function + " ( h, " + (enable ? "true" : "false") + " )");
            // The bit is expected when exactly one of the two is true. Enabling smooth scrolling
            // gives true != false, so 0x4 is set; disabling selection gives false != true, so 0x8
            // is set.
            EXPECT_EQ(list->kindFlags, (enable != c.inverted) ? c.bit : 0) << c.function << " " << enable;
        }
    }
}

TEST_F(AIScriptAPI_HUDListTest, GeometryAndScrollBarColoursAreStoredAsTheyArrive)
{
    HUDElement *list = List(0);
    // Planted as valid so that a setter which discards the text layout would show up as a changed
    // flag.
    HUDTextLayoutCache cache = {1};
    list->textLayoutCache = &cache;
    EXPECT_EQ(Lua("hud.setListIconsHeight ( h, 50 ) hud.setListVerticalScrollBarWidth ( h, 10 )\n"
                  "hud.setListVerticalScrollBarArrowHeight ( h, 12.5 )\n"
                  "hud.setListScrollBarBackgroundColor ( h, 1, 2, 3, 4 )\n"
                  "hud.setListScrollBarForegroundColor ( h, 256, 255.9, -1, 1 )\n"
                  "hud.setListScrollBarArrowColor ( h, 16, 32, 48 )"),
              ListLines{});
    EXPECT_EQ(list->listIconsHeight, 0.5f);
    EXPECT_FLOAT_EQ(list->listScrollBarWidth, 0.1f);
    EXPECT_EQ(list->listArrowHeight, 0.125f);
    // The channels are packed with red in the top byte and alpha in the lowest.
    EXPECT_EQ(list->listScrollBarColors[0], 0x01020304u);
    // 256 wraps to 00, 255.9 truncates to FF, -1 becomes 00, and 1 is kept as 01.
    EXPECT_EQ(list->listScrollBarColors[1], 0x00FF0001u);
    // 16, 32 and 48 are 10, 20 and 30 in hexadecimal, and the missing alpha is stored as 00.
    EXPECT_EQ(list->listScrollBarColors[2], 0x10203000u);
    // An equal value is stored again and the text layout is left alone.
    Lua("hud.setListIconsHeight ( h, 50 )");
    EXPECT_EQ(list->listIconsHeight, 0.5f);
    EXPECT_EQ(cache.valid, 1u);
    // The cache is a local of this test while the list belongs to the tree, so the pointer must be
    // taken out before the body ends. An ASSERT added above could return early and leave it
    // dangling.
    list->textLayoutCache = nullptr;
}

TEST_F(AIScriptAPI_HUDListTest, OtherKindsHaveTheListFieldsToo)
{
    HUDElement *label = Hand(kHUDComponentLabel);
    // Sixteen rows overflow the label, which gives it a scroll range; with fewer than nine the 50
    // percent below would read 0.
    for (u32 i = 0; i < 16; ++i)
        label->AddListItem(String("row"), nullptr);
    label->SelectListItemAt(2, true);
    EXPECT_EQ(
        Lua("show ( hud.addListColumn ( h ), hud.getListColumnCount ( h ), hud.getListItemCount ( h ) )\n"
            "hud.setListVerticalScrollPos ( h, 50 ) hud.enableListFingerScrolling ( h, true )\n"
            "show ( hud.getListVerticalScrollPos ( h ), hud.getListSelectedItemAt ( h, 0 ) )"),
        (ListLines{"0 1 16", "50 2"}));
    // Adding rows, a column and a selection must leave the flags alone, so only the finger
    // scrolling bit is set.
    EXPECT_EQ(label->kindFlags, u8(kHUDListFingerScrolling));
}

TEST_F(AIScriptAPI_HUDListTest, BadHandlesReadNeutralAndChangeNothing)
{
    // The helper none reports a call that returns anything, even a single nil, since arg.n counts
    // that as one value. Each switch is called with false and then true, so if the calls reached a
    // list, four of its flag bits would be left set.
    const std::string code = "local function none ( ... ) if arg.n > 0 then trace ( 'results' ) end end\n"
                             "none ( hud.setListIconsHeight ( h, 50 ) )\n"
                             "none ( hud.setListColumnTextAlignmentAt ( h, 0, 1, 4 ) )\n"
                             "none ( hud.setListColumnWidthAt ( h, 0, 50 ) )\n"
                             "for _, name in { 'Selection', 'SingleSelection', 'SingleSelectionToggling', "
                             "'SmoothScrolling', 'FingerScrolling', 'MouseWheelHandling' } do\n"
                             "  none ( hud['enableList' .. name] ( h, false ) )\n"
                             "  none ( hud['enableList' .. name] ( h, true ) )\n"
                             "end\n"
                             "none ( hud.setListVerticalScrollPos ( h, 50 ) )\n"
                             "none ( hud.setListVerticalScrollBarWidth ( h, 50 ) )\n"
                             "none ( hud.setListVerticalScrollBarArrowHeight ( h, 50 ) )\n"
                             "none ( hud.setListScrollBarBackgroundColor ( h, 1, 2, 3, 4 ) )\n"
                             "none ( hud.setListScrollBarForegroundColor ( h, 1, 2, 3, 4 ) )\n"
                             "none ( hud.setListScrollBarArrowColor ( h, 1, 2, 3, 4 ) )\n"
                             "show ( hud.addListColumn ( h ) )\n" +
                             std::string(kListLook);
    // A list that a handle of the wrong kind or a stale one might reach instead.
    HUDElement *witness = tree->CreateComponent(kHUDComponentList, nullptr);
    // The rows give the witness a scroll range, so a stray request of 50 would move its target to
    // 0.25 and be noticed.
    for (u32 i = 0; i < 16; ++i)
        witness->AddListItem(String("row"), nullptr);
    for (const std::string &bad : BadHandles())
    {
        List(16);
        // The inner local h hides the good list that was just handed over. A bad handle reads 0
        // for the selected row, unlike the -1 of a list with nothing selected, and addListColumn
        // gives -1.
        EXPECT_EQ(Lua("local h = " + bad + "\n" + code),
                  (ListLines{"-1", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0"}))
            << bad;
        // These are the values of a new list. Had the script reached the witness, it would have
        // two columns, a first width of 0.5, an icon height and bar width of 0.5, and a bar colour
        // of 0x01020304.
        EXPECT_EQ(witness->GetListColumnCount(), 1u) << bad;
        EXPECT_EQ(witness->GetListColumnAt(0).width, 1.0f) << bad;
        EXPECT_EQ(witness->kindFlags, 0u) << bad;
        EXPECT_EQ(witness->listTargetScroll, 0.0f) << bad;
        EXPECT_EQ(witness->listIconsHeight, 1.0f) << bad;
        EXPECT_EQ(witness->listScrollBarWidth, 0.05f) << bad;
        EXPECT_EQ(witness->listScrollBarColors[0], 0x000000FFu) << bad;
    }
}
