// The native callbacks of the hud package for lists: counts and columns, selection in its
// modes, the scroll position in percent, row colours, the selection-changed action, the
// uncompared store of the list setters, the two callbacks that no slot names, and each
// callback beside its script twin from Lua on the same lists.
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "NativeHUDFixture.h"

// Checks list callbacks by calling them as a plug-in does, with a handle from On or an unusable
// one from Bad, and then reading either the text that Call gives for the results or the fields of
// the element itself. Lists are made in the fixture's `tree`, the HUD of `user`. Most tests
// compare with fixed expectations; the last runs callbacks from Lua through qeltest.call and again
// through their hud functions, and compares the two outcomes. A tagged list has to be destroyed
// before another is made under its tag, which the setter loop at the end relies on.
class NativeHUDListTest : public NativeHUDFixture
{
  protected:
    // A List with `rows` rows, tagged when a tag is given.
    HUDElement *NewList(u32 rows, const char *tag = nullptr)
    {
        HUDElement *list = tree->CreateComponent(kHUDComponentList, tag);
        EXPECT_NE(list, nullptr);
        // EXPECT_NE records a failure but lets the function go on, so the loop tests the pointer
        // itself; a list that could not be made is returned as null.
        for (u32 i = 0; list && i < rows; ++i)
            list->AddListItem(String("row"), nullptr);
        return list;
    }
    // The rows that are selected, as "0 2".
    static std::string SelectedRows(const HUDElement *list)
    {
        std::string rows;
        for (u32 i = 0; i < list->GetListItemCount(); ++i)
        {
            // The bit of value 2 in a row's flags marks it as selected. The blank goes in only
            // once some row is written, so rows 0 and 2 of four give "0 2" and no selection gives
            // an empty string.
            if (list->GetListItemAt(i).flags & 2)
                rows += (rows.empty() ? "" : " ") + std::to_string(i);
        }
        return rows;
    }
};

// The steps share one list and build on each other: the selection checks need the four rows added
// half way, and the removals at the end need the selection left by those checks. In the text from
// Call, a number is written as n and its digits.
TEST_F(NativeHUDListTest, CountsColumnsAndSelectedRows)
{
    HUDElement *list = NewList(0);
    const QelX::AIVariable h = On(list);
    // A new list has no rows but already has one column. The first added column therefore gets
    // index 1, which is what addListColumn returns, and the count becomes 2.
    EXPECT_EQ(Call(kNativeAPI_hud_getListItemCount, {h}), "n0");
    EXPECT_EQ(Call(kNativeAPI_hud_getListColumnCount, {h}), "n1");
    EXPECT_EQ(Call(kNativeAPI_hud_addListColumn, {h}), "n1");
    EXPECT_EQ(Call(kNativeAPI_hud_getListColumnCount, {h}), "n2");
    EXPECT_EQ(Call(kNativeAPI_hud_addListColumn, {Bad()}), "n4.29497e+09");
    QelX::AIVariable column[1];
    const QelX::AIVariable bad[] = {Bad()};
    // Call's text keeps only six significant digits, so the callback is fetched by its slot and
    // its raw number compared. A 32-bit float cannot hold 4294967295 and rounds it to 4294967296,
    // the value expected here.
    PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_hud_addListColumn))(1, bad, column);
    EXPECT_EQ(column[0].numberValue, 4294967296.0f) << "0xFFFFFFFF as an unsigned number";

    for (int i = 0; i < 4; ++i)
        list->AddListItem(String("row"), nullptr);
    EXPECT_EQ(Call(kNativeAPI_hud_getListItemCount, {h}), "n4");
    // Rows 1 and 3 become selected. Row 4 does not exist, since the four rows are 0 to 3, and must
    // leave the count of selected rows at 2.
    Call(kNativeAPI_hud_selectListItemAt, {h, NativeNumber(1), NativeBoolean(true)});
    Call(kNativeAPI_hud_selectListItemAt, {h, NativeNumber(3), NativeBoolean(true)});
    Call(kNativeAPI_hud_selectListItemAt, {h, NativeNumber(4), NativeBoolean(true)}); // past the rows
    EXPECT_EQ(Call(kNativeAPI_hud_getListSelectedItemCount, {h}), "n2");
    // The index counts through the selected rows, not through all rows: index 1 is the second
    // selected one, row 3. An index past the selection gives -1, while a bad handle gives 0, which
    // is also a valid row number, so a caller cannot tell the two apart by that result.
    EXPECT_EQ(Call(kNativeAPI_hud_getListSelectedItemAt, {h, NativeNumber(1)}), "n3");
    EXPECT_EQ(Call(kNativeAPI_hud_getListSelectedItemAt, {h, NativeNumber(2)}), "n-1");
    EXPECT_EQ(Call(kNativeAPI_hud_getListSelectedItemAt, {Bad(), NativeNumber(0)}), "n0");

    Call(kNativeAPI_hud_removeListItemAt, {h, NativeNumber(4)});
    EXPECT_EQ(list->GetListItemCount(), 4u) << "a row past the count is ignored";
    // Selection travels with the row. Removing row 1, itself selected, moves row 3 with its flag
    // to position 2, so "2" is all that is left selected.
    Call(kNativeAPI_hud_removeListItemAt, {h, NativeNumber(1)});
    EXPECT_EQ(SelectedRows(list), "2") << "the rows after the removed one move up";
    Call(kNativeAPI_hud_removeListAllItems, {h});
    EXPECT_EQ(Call(kNativeAPI_hud_getListItemCount, {h}), "n0");
}

// Each case: the modes set first, then the selections in order, and the rows left selected.
TEST_F(NativeHUDListTest, SelectionFollowsTheListModes)
{
    // One callback with its arguments. The handle is left out because each case runs on a list of
    // its own, which does not exist yet when the table is built.
    struct Step
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments; // after the handle
    };
    const auto select = [](f32 row, bool on) {
        return Step{kNativeAPI_hud_selectListItemAt, {NativeNumber(row), NativeBoolean(on)}};
    };
    const auto mode = [](NativeAPIIdentifier identifier, bool on) {
        return Step{identifier, {NativeBoolean(on)}};
    };
    // `selected` is in the form SelectedRows gives. Turning single selection on does not touch
    // rows that are already selected, hence "0 1"; it acts on later selections, so row 2 replaces
    // row 0. Selecting all four rows in that mode leaves just the last, row 3. With toggling off,
    // unselecting the one selected row is refused. Disabling selection clears the rows at once,
    // yet a later callback can still select row 1.
    const struct
    {
        const char *what;
        std::vector<Step> steps;
        const char *selected;
    } cases[] = {
        {"several rows", {select(0, true), select(2, true)}, "0 2"},
        {"single selection",
         {mode(kNativeAPI_hud_enableListSingleSelection, true), select(0, true), select(2, true)},
         "2"},
        {"single selection keeps rows selected before it",
         {select(0, true), select(1, true), mode(kNativeAPI_hud_enableListSingleSelection, true)},
         "0 1"},
        {"single selection, select all",
         {mode(kNativeAPI_hud_enableListSingleSelection, true),
          Step{kNativeAPI_hud_selectListAllItems, {NativeBoolean(true)}}},
         "3"},
        {"toggling disabled refuses to unselect",
         {mode(kNativeAPI_hud_enableListSingleSelection, true),
          mode(kNativeAPI_hud_enableListSingleSelectionToggling, false), select(2, true), select(2, false)},
         "2"},
        {"toggling enabled again",
         {mode(kNativeAPI_hud_enableListSingleSelection, true),
          mode(kNativeAPI_hud_enableListSingleSelectionToggling, false),
          mode(kNativeAPI_hud_enableListSingleSelectionToggling, true), select(2, true), select(2, false)},
         ""},
        {"disabling selection unselects every row",
         {Step{kNativeAPI_hud_selectListAllItems, {NativeBoolean(true)}},
          mode(kNativeAPI_hud_enableListSelection, false)},
         ""},
        {"selection disabled does not stop the callbacks",
         {mode(kNativeAPI_hud_enableListSelection, false), select(1, true)},
         "1"},
        {"unselect all",
         {select(0, true), select(3, true), Step{kNativeAPI_hud_selectListAllItems, {NativeBoolean(false)}}},
         ""},
    };
    for (const auto &c : cases)
    {
        // Modes and selection persist on a list, so each case starts with four fresh rows and
        // destroys them when it is done.
        HUDElement *list = NewList(4);
        const QelX::AIVariable h = On(list);
        for (const Step &s : c.steps)
        {
            // The handle goes first, as each of these callbacks expects it, followed by the step's
            // own arguments in their order.
            std::vector<QelX::AIVariable> arguments = {h};
            arguments.insert(arguments.end(), s.arguments.begin(), s.arguments.end());
            Call(s.identifier, arguments);
        }
        EXPECT_EQ(SelectedRows(list), c.selected) << c.what;
        // SelectedRows reads the row flags one by one, while this compares the callback with the
        // element's own count, so both views of the selection are covered.
        EXPECT_EQ(Call(kNativeAPI_hud_getListSelectedItemCount, {h}),
                  "n" + std::to_string(list->GetListSelectedItemCount()))
            << c.what;
        tree->DestroyComponent(list);
    }
}

// The callbacks speak in percent of the largest possible scroll, while the element stores a
// fraction of the content height. The two lists show both situations: one with a maximum of zero
// and one with room to scroll.
TEST_F(NativeHUDListTest, ScrollPositionIsAPercentOfTheMaximum)
{
    // Eight rows of 12.5% fill the list exactly: nothing to scroll.
    HUDElement *fits = NewList(8);
    // With a maximum of 0, even a request for 100 percent stores 0, and reading back gives 0
    // rather than the outcome of a division by zero.
    Call(kNativeAPI_hud_setListVerticalScrollPos, {On(fits), NativeNumber(100)});
    EXPECT_EQ(fits->listTargetScroll, 0.0f);
    EXPECT_EQ(Call(kNativeAPI_hud_getListVerticalScrollPos, {On(fits)}), "n0");

    // Sixteen rows: the maximum is 1 - 1 / 2.
    HUDElement *list = NewList(16);
    const QelX::AIVariable h = On(list);
    // Sixteen rows of 12.5% are two list heights, so half the content is out of view and the
    // maximum is 0.5. The table below depends on this figure, hence the ASSERT.
    ASSERT_FLOAT_EQ(list->GetListMaxVerticalScrollPos(), 0.5f);
    // The stored value is the percent, held between 0 and 100, times the maximum: 50 becomes 0.5 *
    // 0.5 = 0.25 and reads back as 50. 250 is held to 100 and stores 0.5, and -10 is held to 0.
    // The last case, 0.0f / 0.0f, is a NaN, which must end as 0 instead of spreading into the
    // stored position.
    const struct
    {
        f32 percent, stored;
        const char *read;
    } cases[] = {
        {100, 0.5f, "n100"}, {50, 0.25f, "n50"},        {250, 0.5f, "n100"},
        {-10, 0.0f, "n0"},   {0.0f / 0.0f, 0.0f, "n0"},
    };
    for (const auto &c : cases)
    {
        Call(kNativeAPI_hud_setListVerticalScrollPos, {h, NativeNumber(c.percent)});
        EXPECT_FLOAT_EQ(list->listTargetScroll, c.stored) << c.percent;
        EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), c.stored)
            << c.percent << ": shown without smoothing";
        EXPECT_EQ(Call(kNativeAPI_hud_getListVerticalScrollPos, {h}), c.read) << c.percent;
    }
    EXPECT_EQ(Call(kNativeAPI_hud_getListVerticalScrollPos, {Bad()}), "n0");
}

// Covers what the list setters write into the element: colours with their channels cut to bytes,
// the action slot, and the lengths given in percent.
TEST_F(NativeHUDListTest, ColoursActionAndUncomparedStores)
{
    HUDElement *list = NewList(2);
    const QelX::AIVariable h = On(list);
    // This one call sets the odd and the even rows alike. Each channel keeps its low byte, so 300
    // reads back as 300 - 256 = 44. The colours of selected rows are separate fields and still
    // show what a new list has.
    Call(kNativeAPI_hud_setListItemsBackgroundColor,
         {h, NativeNumber(1), NativeNumber(2), NativeNumber(300), NativeNumber(4)});
    EXPECT_EQ(Call(kNativeAPI_hud_getListItemsBackgroundColorOdd, {h}), "n1 n2 n44 n4");
    EXPECT_EQ(Call(kNativeAPI_hud_getListItemsBackgroundColorEven, {h}), "n1 n2 n44 n4");
    EXPECT_EQ(Call(kNativeAPI_hud_getListItemsBackgroundColorSelected, {h}), "n68 n68 n68 n255");
    EXPECT_EQ(Call(kNativeAPI_hud_getListItemsForegroundColorSelected, {h}), "n255 n255 n0 n255");
    // A bad handle still yields four results, all zero, so a caller that unpacks four channels
    // gets numbers.
    EXPECT_EQ(Call(kNativeAPI_hud_getListItemsForegroundColorSelected, {Bad()}), "n0 n0 n0 n0");

    HUDAction *action = tree->CreateAction("pick");
    ASSERT_NE(action, nullptr);
    Call(kNativeAPI_hud_setListOnSelectionChangedAction, {h, OnAction(action)});
    // The element keeps a reference that the tree resolves to the action, so the check goes
    // through ResolveAction instead of comparing the field with the pointer.
    EXPECT_EQ(tree->ResolveAction(list->firstKindAction), action);
    Call(kNativeAPI_hud_setListOnSelectionChangedAction, {h, Bad()});
    EXPECT_EQ(tree->ResolveAction(list->firstKindAction), nullptr) << "a bad action clears the slot";

    // The list setters store the value even when it is the same, and leave the layout valid.
    const struct
    {
        NativeAPIIdentifier identifier;
        f32 HUDElement::*field;
    } metrics[] = {
        {kNativeAPI_hud_setListItemsHeight, &HUDElement::listRowHeight},
        {kNativeAPI_hud_setListTextLeftMargin, &HUDElement::listTextLeftMargin},
        {kNativeAPI_hud_setListTextRightMargin, &HUDElement::listTextRightMargin},
        {kNativeAPI_hud_setListTextHeight, &HUDElement::textHeight},
        {kNativeAPI_hud_setListTextLetterSpacing, &HUDElement::letterSpacing},
        {kNativeAPI_hud_setListTextLineSpacing, &HUDElement::lineSpacing},
        {kNativeAPI_hud_setListVerticalScrollBarWidth, &HUDElement::listScrollBarWidth},
        {kNativeAPI_hud_setListVerticalScrollBarArrowHeight, &HUDElement::listArrowHeight},
    };
    // The list is pointed at a local cache that starts as valid. After all the setters have run,
    // `valid` must still be 1, which shows that none of them invalidated the layout.
    HUDTextLayoutCache cache = {1};
    list->textLayoutCache = &cache;
    for (const auto &m : metrics)
    {
        // Percent become a fraction: 30 stores 0.3 and -250 stores -2.5, with no lower limit. The
        // call with a bad handle then has to leave -2.5 in place.
        Call(m.identifier, {h, NativeNumber(30)});
        EXPECT_FLOAT_EQ(list->*m.field, 0.3f) << Slot(m.identifier);
        Call(m.identifier, {h, NativeNumber(-250)});
        EXPECT_FLOAT_EQ(list->*m.field, -2.5f) << Slot(m.identifier) << ": unclamped";
        Call(m.identifier, {Bad(), NativeNumber(10)});
        EXPECT_FLOAT_EQ(list->*m.field, -2.5f) << Slot(m.identifier);
    }
    EXPECT_EQ(cache.valid, 1u);
    // The list is not destroyed here and outlives this function, so it must let go of the cache on
    // the stack, or its pointer would dangle.
    list->textLayoutCache = nullptr;
    // The loop left textHeight at -2.5, and the getter turns the fraction back into percent, -250.
    EXPECT_EQ(Call(kNativeAPI_hud_getListTextHeight, {h}), "n-250");
}

// Two callbacks that no slot names, called directly.
TEST_F(NativeHUDListTest, IconsHeightAndColumnRemovalWithoutASlot)
{
    // Without a slot there is nothing for Call to look up, so the functions are called with a
    // plain argument array, its length and room for results. The returned 0 is the number of
    // results; 40 percent is stored as 0.4.
    HUDElement *list = NewList(1);
    QelX::AIVariable results[1];
    const QelX::AIVariable height[] = {On(list), NativeNumber(40)};
    EXPECT_EQ(HUDNative::HUDSetListIconsHeight(2, height, results), 0);
    EXPECT_FLOAT_EQ(list->listIconsHeight, 0.4f);

    list->AddListColumn();
    // Column 0 exists on any new list, so the handle is the only thing wrong with this call.
    const QelX::AIVariable bad[] = {Bad(), NativeNumber(0)};
    EXPECT_EQ(HUDNative::HUDRemoveListColumnAt(2, bad, results), 0);
    EXPECT_TRUE(log.errors.empty()) << "a bad handle logs nothing";
    const QelX::AIVariable column[] = {On(list), NativeNumber(1)};
    EXPECT_EQ(HUDNative::HUDRemoveListColumnAt(2, column, results), 0);
    EXPECT_TRUE(log.Logged(kLogScripting, "TODO"));
    EXPECT_EQ(list->GetListColumnCount(), 2u) << "columns stay";
}

TEST_F(NativeHUDListTest, TwinsGiveTheSameResults)
{
    // "L" is a filled list, "F" an empty one and "B" a label, which is no list at all. The tags
    // double as the names of the Lua locals in the argument texts below.
    HUDElement *list = NewList(12, "L");
    NewList(0, "F");
    tree->CreateComponent(kHUDComponentLabel, "B");
    // With rows 3 and 7 selected, index 1 of the selection is row 7 and index 2 lies past its end;
    // both are asked for below. Twelve rows of 12.5% make 1.5 list heights, so the maximum scroll
    // is 1 - 1 / 1.5, about 0.33, and 0.2 is within it, near 60 percent.
    list->SelectListItemAt(3, true);
    list->SelectListItemAt(7, true);
    list->SetListVerticalScrollPos(0.2f);
    list->listTextLeftMargin = 0.07f;
    list->textCase = 2;
    list->textDirection = 1;
    list->listOddRowColor = 0x12345678u;
    // Getters change nothing, so both calls of a pair can run on the same component. The rows with
    // "nil" and "B" compare what the twins do without a usable list.
    ExpectTwinResults(
        {
            {"getListItemCount", kNativeAPI_hud_getListItemCount, "L"},
            {"getListColumnCount", kNativeAPI_hud_getListColumnCount, "F"},
            {"getListItemsHeight", kNativeAPI_hud_getListItemsHeight, "L"},
            {"getListItemsBackgroundImageName", kNativeAPI_hud_getListItemsBackgroundImageName, "L"},
            {"getListItemsBackgroundColorOdd", kNativeAPI_hud_getListItemsBackgroundColorOdd, "L"},
            {"getListItemsBackgroundColorEven", kNativeAPI_hud_getListItemsBackgroundColorEven, "nil"},
            {"getListItemsBackgroundImageSelectedName",
             kNativeAPI_hud_getListItemsBackgroundImageSelectedName, "L"},
            {"getListItemsBackgroundColorSelected", kNativeAPI_hud_getListItemsBackgroundColorSelected, "L"},
            {"getListItemsForegroundColorSelected", kNativeAPI_hud_getListItemsForegroundColorSelected, "L"},
            {"getListTextLeftMargin", kNativeAPI_hud_getListTextLeftMargin, "L"},
            {"getListTextRightMargin", kNativeAPI_hud_getListTextRightMargin, "L"},
            {"getListTextHeight", kNativeAPI_hud_getListTextHeight, "L"},
            {"getListTextLetterSpacing", kNativeAPI_hud_getListTextLetterSpacing, "L"},
            {"getListTextLineSpacing", kNativeAPI_hud_getListTextLineSpacing, "L"},
            {"getListTextFontName", kNativeAPI_hud_getListTextFontName, "L"},
            {"getListTextCase", kNativeAPI_hud_getListTextCase, "L"},
            {"getListTextEncoding", kNativeAPI_hud_getListTextEncoding, "L"},
            {"getListTextDirection", kNativeAPI_hud_getListTextDirection, "L"},
            {"getListSelectedItemCount", kNativeAPI_hud_getListSelectedItemCount, "L"},
            {"getListSelectedItemAt", kNativeAPI_hud_getListSelectedItemAt, "L, 1"},
            {"getListSelectedItemAt", kNativeAPI_hud_getListSelectedItemAt, "L, 2"},
            {"getListVerticalScrollPos", kNativeAPI_hud_getListVerticalScrollPos, "L"},
            {"getListVerticalScrollPos", kNativeAPI_hud_getListVerticalScrollPos, "F"},
            {"getListItemCount", kNativeAPI_hud_getListItemCount, "B"},
        },
        {"L", "F", "B"});
    // The arguments leave out the component, because each setter is run on two lists. Several
    // values are awkward on purpose, such as 2.9, 300 and -1 as colour channels, since both sides
    // must convert them alike.
    const TwinCase setters[] = {
        {"setListItemsHeight", kNativeAPI_hud_setListItemsHeight, "4"},
        {"setListItemsBackgroundColor", kNativeAPI_hud_setListItemsBackgroundColor, "1, 2.9, 300, -1"},
        {"setListItemsBackgroundColorOdd", kNativeAPI_hud_setListItemsBackgroundColorOdd, "9, 8, 7, 6"},
        {"setListItemsBackgroundColorEven", kNativeAPI_hud_setListItemsBackgroundColorEven, "9, 8, 7, 6"},
        {"setListItemsBackgroundColorSelected", kNativeAPI_hud_setListItemsBackgroundColorSelected,
         "1, 1, 1, 1"},
        {"setListItemsForegroundColorSelected", kNativeAPI_hud_setListItemsForegroundColorSelected,
         "0, 0, 9, 0"},
        {"setListTextLeftMargin", kNativeAPI_hud_setListTextLeftMargin, "3"},
        {"setListTextRightMargin", kNativeAPI_hud_setListTextRightMargin, "-3"},
        {"setListTextHeight", kNativeAPI_hud_setListTextHeight, "20"},
        {"setListTextLetterSpacing", kNativeAPI_hud_setListTextLetterSpacing, "2"},
        {"setListTextLineSpacing", kNativeAPI_hud_setListTextLineSpacing, "7"},
        {"setListVerticalScrollPos", kNativeAPI_hud_setListVerticalScrollPos, "75"},
        {"setListVerticalScrollBarWidth", kNativeAPI_hud_setListVerticalScrollBarWidth, "9"},
        {"setListVerticalScrollBarArrowHeight", kNativeAPI_hud_setListVerticalScrollBarArrowHeight, "11"},
        {"enableListSelection", kNativeAPI_hud_enableListSelection, "false"},
        {"enableListSingleSelection", kNativeAPI_hud_enableListSingleSelection, "true"},
        {"enableListSingleSelectionToggling", kNativeAPI_hud_enableListSingleSelectionToggling, "false"},
        {"enableListSmoothScrolling", kNativeAPI_hud_enableListSmoothScrolling, "true"},
        {"enableListFingerScrolling", kNativeAPI_hud_enableListFingerScrolling, "true"},
        {"enableListMouseWheelHandling", kNativeAPI_hud_enableListMouseWheelHandling, "true"},
        {"addListColumn", kNativeAPI_hud_addListColumn, ""},
        {"removeListItemAt", kNativeAPI_hud_removeListItemAt, "2"},
        {"removeListAllItems", kNativeAPI_hud_removeListAllItems, ""},
        {"selectListItemAt", kNativeAPI_hud_selectListItemAt, "5, true"},
        {"selectListAllItems", kNativeAPI_hud_selectListAllItems, "true"},
    };
    for (const TwinCase &s : setters)
    {
        // A setter run twice on one list would hide a difference, so the callback gets "N" and the
        // script function gets "S", two lists built the same way.
        HUDElement *native = NewList(12, "N"), *script = NewList(12, "S");
        // A selected row gives the selection setters something to change: disabling selection
        // clears it, and removing row 2 moves it from row 4 to row 3.
        for (HUDElement *c : {native, script})
            c->SelectListItemAt(4, true);
        // The comma is added only when arguments follow: "4" turns the call into ( N, 4 ), and an
        // empty text leaves ( N ).
        const std::string arguments = *s.arguments ? std::string(", ") + s.arguments : std::string();
        Lua("qeltest.call ( " + Slot(s.identifier) + ", N" + arguments + " )\nhud." + s.function + " ( S" +
                arguments + " )",
            {"N", "S"});
        // The state is written as text so that one comparison covers it all and a failure prints
        // both versions. The selected rows are appended because their count alone would not show
        // which ones they are.
        const auto snapshot = [](const HUDElement *c)
        {
            char text[512];
            std::snprintf(
                text, sizeof(text),
                "rows %u columns %u selected %u kind %x colours %x %x %x %x metrics %g %g %g %g %g %g "
                "%g %g %g scroll %g %g",
                c->GetListItemCount(), c->GetListColumnCount(), c->GetListSelectedItemCount(), c->kindFlags,
                c->listOddRowColor, c->listEvenRowColor, c->listSelectedRowColor, c->listSelectedTextColor,
                c->listRowHeight, c->listTextLeftMargin, c->listTextRightMargin, c->textHeight,
                c->letterSpacing, c->lineSpacing, c->listScrollBarWidth, c->listArrowHeight,
                c->listIconsHeight, c->listTargetScroll, c->listShownScroll);
            return std::string(text) + " " + SelectedRows(c);
        };
        EXPECT_EQ(snapshot(native), snapshot(script)) << s.function << " ( " << s.arguments << " )";
        // Both tags have to be free again before the next round makes its own "N" and "S".
        tree->DestroyComponent(native);
        tree->DestroyComponent(script);
    }
}
