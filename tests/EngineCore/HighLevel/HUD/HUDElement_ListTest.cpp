// HUD lists: rows and columns, selection, scrolling, visible rows and the scroll bar.
#include <string>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
class HUDListTest : public ::testing::Test
{
  protected:
    HUDElement *List(u32 rows)
    {
        HUDElement *list = tree.CreateComponent(kHUDComponentList, nullptr);
        for (u32 i = 0; i < rows; ++i)
            EXPECT_EQ(list->AddListItem(String::FromUInt(i), nullptr), s32(i));
        return list;
    }
    static std::string Selected(const HUDElement *list)
    {
        std::string s;
        for (u32 i = 0; i < list->GetListItemCount(); ++i)
            s += (list->GetListItemAt(i).flags & HUDListItem::kSelected) ? '1' : '0';
        return s;
    }
    HUDTree tree;
};
} // namespace

TEST_F(HUDListTest, EightRowsExactlyFillTheList)
{
    HUDElement *list = List(8);
    EXPECT_EQ(list->GetListMaxVerticalScrollPos(), 0.0f);
    EXPECT_EQ(list->SetListVerticalScrollPos(0.3f), 0.0f);
    EXPECT_EQ(list->GetListVerticalScrollPos(), 0.0f);
    f32 hidden = -1;
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), 0);
    EXPECT_EQ(hidden, 0.0f);
    EXPECT_EQ(list->GetListLastVisibleItem(hidden), 7);
    EXPECT_EQ(hidden, 0.0f);
    // The thumb fills the track.
    Vector2 thumbLow, thumbHigh, trackLow, trackHigh;
    list->GetListScrollBarThumbMin(thumbLow);
    list->GetListScrollBarThumbMax(thumbHigh);
    list->GetListScrollBarTrackMin(trackLow);
    list->GetListScrollBarTrackMax(trackHigh);
    EXPECT_FLOAT_EQ(thumbLow.x, trackLow.x);
    EXPECT_FLOAT_EQ(thumbLow.y, trackLow.y);
    EXPECT_FLOAT_EQ(thumbHigh.x, trackHigh.x);
    EXPECT_FLOAT_EQ(thumbHigh.y, trackHigh.y);
    // Scrolling does nothing without overflow.
    list->ScrollListDown();
    EXPECT_EQ(list->listTargetScroll, 0.0f);
    // No rows: no visible row.
    HUDElement *empty = List(0);
    EXPECT_EQ(empty->GetListFirstVisibleItem(hidden), -1);
    EXPECT_EQ(empty->GetListLastVisibleItem(hidden), -1);
}

TEST_F(HUDListTest, SixteenRowsScrollByHalfTheirHeight)
{
    HUDElement *list = List(16);
    EXPECT_EQ(list->GetListMaxVerticalScrollPos(), 0.5f);
    EXPECT_EQ(list->SetListVerticalScrollPos(0.7f), 0.5f);
    EXPECT_EQ(list->listTargetScroll, 0.5f);
    EXPECT_EQ(list->GetListVerticalScrollPos(), 0.5f);
    f32 hidden = -1;
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), 8);
    EXPECT_EQ(hidden, 0.0f);
    EXPECT_EQ(list->GetListLastVisibleItem(hidden), 15);
    // Half a row down from the top: row 4 is half hidden above, row 11 half below.
    list->SetListVerticalScrollPos(0.28125f);
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), 4);
    EXPECT_FLOAT_EQ(hidden, 0.5f);
    EXPECT_EQ(list->GetListLastVisibleItem(hidden), 12);
    EXPECT_FLOAT_EQ(hidden, 0.5f);
    // Below 0 is 0.
    list->SetListVerticalScrollPos(-1.0f);
    EXPECT_EQ(list->GetListVerticalScrollPos(), 0.0f);
    // One row is 1/16 of the content.
    list->ScrollListDown();
    EXPECT_FLOAT_EQ(list->listTargetScroll, 0.0625f);
    list->ScrollListDown();
    list->ScrollListUp();
    EXPECT_FLOAT_EQ(list->listTargetScroll, 0.0625f);
    // The thumb is half the track and moves with the position.
    list->SetListVerticalScrollPos(0.5f);
    Vector2 low, high;
    list->GetListScrollBarThumbMin(low);
    list->GetListScrollBarThumbMax(high);
    const f32 a = list->listArrowHeight, track = 1 - 2 * a;
    EXPECT_FLOAT_EQ(high.y - low.y, track * 0.5f);
    EXPECT_FLOAT_EQ(low.y, a);
}

TEST_F(HUDListTest, SelectionModes)
{
    HUDElement *list = List(4);
    EXPECT_EQ(list->GetListSelectedItemAt(0), -1);
    // Multiple selection.
    EXPECT_TRUE(list->SelectListItemAt(1, true));
    EXPECT_FALSE(list->SelectListItemAt(1, true)) << "no change";
    EXPECT_TRUE(list->SelectListItemAt(3, true));
    EXPECT_FALSE(list->SelectListItemAt(4, true));
    EXPECT_EQ(Selected(list), "0101");
    EXPECT_EQ(list->GetListSelectedItemCount(), 2u);
    EXPECT_EQ(list->GetListSelectedItemAt(1), 3);
    EXPECT_EQ(list->GetListSelectedItemAt(2), -1);
    EXPECT_EQ(list->GetListSelectedItemAt(9), -1);
    EXPECT_TRUE(list->ToggleListItemAt(3));
    EXPECT_FALSE(list->ToggleListItemAt(7));
    EXPECT_EQ(Selected(list), "0100");

    // Single selection keeps the last one.
    list->EnableListSingleSelection(true);
    EXPECT_EQ(Selected(list), "0100") << "switching leaves the selection";
    list->SelectListAllItems(true);
    EXPECT_EQ(Selected(list), "0001");
    // Toggling disabled: the selected row cannot be unselected, not even by disabling.
    list->EnableListSingleSelectionToggling(false);
    EXPECT_FALSE(list->SelectListItemAt(3, false));
    EXPECT_FALSE(list->ToggleListItemAt(3));
    list->EnableListSelection(false);
    EXPECT_EQ(Selected(list), "0001");
    EXPECT_TRUE(list->kindFlags & kHUDListSelectionDisabled);
    // The disabled flag is not consulted by the selection itself.
    EXPECT_TRUE(list->SelectListItemAt(0, true));
    EXPECT_EQ(Selected(list), "1000");
    list->EnableListSingleSelectionToggling(true);
    EXPECT_TRUE(list->SelectListItemAt(0, false));
    list->EnableListSelection(true);
    EXPECT_FALSE(list->kindFlags & kHUDListSelectionDisabled);
    // Disabling in multiple selection unselects everything.
    list->EnableListSingleSelection(false);
    list->SelectListAllItems(true);
    list->EnableListSelection(false);
    EXPECT_EQ(Selected(list), "0000");
}

TEST_F(HUDListTest, CellsGrowToTheirColumn)
{
    HUDElement *list = List(2);
    list->SetListItemTextAt(0, 3, String("t"));
    const HUDListItem &row = list->GetListItemAt(0);
    ASSERT_EQ(row.texts.count, 4u);
    EXPECT_STREQ(row.texts.items[0].GetBuffer(), "0");
    EXPECT_TRUE(row.texts.items[1].IsEmpty());
    EXPECT_TRUE(row.texts.items[2].IsEmpty());
    EXPECT_STREQ(row.texts.items[3].GetBuffer(), "t");
    // A bad row, and a script-sized column, are ignored.
    list->SetListItemTextAt(5, 0, String("x"));
    list->SetListItemTextAt(1, 0xFFFFFFFFu, String("x"));
    list->SetListItemIconAt(1, 256, nullptr);
    EXPECT_EQ(list->GetListItemAt(1).texts.count, 1u);
    EXPECT_EQ(list->GetListItemAt(1).icons.count, 1u);
    list->SetListItemTextAt(1, 255, String("x"));
    EXPECT_EQ(list->GetListItemAt(1).texts.count, 256u);

    // Columns.
    EXPECT_EQ(list->AddListColumn(), 1);
    list->SetListColumnWidthAt(1, 0.25f);
    list->SetListColumnTextHAlignmentAt(1, 2);
    list->SetListColumnTextVAlignmentAt(5, 4);
    EXPECT_EQ(list->GetListColumnAt(1).width, 0.25f);
    EXPECT_EQ(list->GetListColumnAt(1).horizontalAlignment, 2);
    EXPECT_EQ(list->GetListColumnCount(), 2u);

    // Removing a row moves the later ones up.
    list->RemoveListItemAt(0);
    ASSERT_EQ(list->GetListItemCount(), 1u);
    EXPECT_STREQ(list->GetListItemAt(0).texts.items[0].GetBuffer(), "1");
    list->RemoveListItemAt(3);
    list->RemoveListAllItems();
    EXPECT_EQ(list->GetListItemCount(), 0u);
    // A row that cannot be stored is refused.
    HUDElement *other = List(0);
    Memory::FailNextAllocations(1);
    EXPECT_EQ(other->AddListItem(String("x"), nullptr), -1);
    EXPECT_EQ(other->GetListItemCount(), 0u);
}

// Clearing a list, and destroying one, take one pass over its rows: removing row 0 again and
// again moved every later row each time, so 100,000 rows took 5.7 s on the optimised build.
TEST_F(HUDListTest, ClearingOrDestroyingABigListTakesOnePassOverItsRows)
{
    const u32 kRows = 100000;
    HUDElement *list = List(kRows);
    ASSERT_EQ(list->GetListItemCount(), kRows);
    list->SelectListItemAt(kRows - 1, true);
    list->SetListVerticalScrollPos(1.0f);
    list->RemoveListAllItems();
    EXPECT_EQ(list->GetListItemCount(), 0u);
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);
    EXPECT_EQ(list->GetListMaxVerticalScrollPos(), 0.0f);
    f32 hidden = -1;
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), -1);
    // The list takes rows again, numbered from 0, with their own texts.
    EXPECT_EQ(list->AddListItem(String("again"), nullptr), 0);
    ASSERT_EQ(list->GetListItemCount(), 1u);
    EXPECT_STREQ(list->GetListItemAt(0).texts.items[0].GetBuffer(), "again");
    EXPECT_EQ(list->GetListItemAt(0).flags, 0u);

    // Filled again (in the block the rows left), then destroyed.
    for (u32 i = 1; i < kRows; ++i)
        list->AddListItem(String::FromUInt(i), nullptr);
    ASSERT_EQ(list->GetListItemCount(), kRows);
    tree.DestroyComponent(list);
    EXPECT_EQ(tree.GetComponentCount(), 0u);
}

TEST_F(HUDListTest, SmoothScrollingMovesOnlyWhenTheListIsUpdated)
{
    HUDElement *list = List(16);
    list->EnableListSmoothScrolling(true);
    list->SetListVerticalScrollPos(0.5f);
    EXPECT_EQ(list->listTargetScroll, 0.5f);
    EXPECT_EQ(list->GetListVerticalScrollPos(), 0.0f);
    // A pause of a second counts as the capped tenth: half the distance.
    list->scrollStopwatch.startSeconds -= 1;
    list->UpdateListSmoothScrolling();
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.25f);
    // Right after, almost no time has passed.
    list->UpdateListSmoothScrolling();
    EXPECT_GE(list->GetListVerticalScrollPos(), 0.25f);
    EXPECT_LT(list->GetListVerticalScrollPos(), 0.3f);
    // At the target nothing moves.
    list->listShownScroll = 0.5f;
    list->scrollStopwatch.startSeconds -= 1;
    list->UpdateListSmoothScrolling();
    EXPECT_EQ(list->GetListVerticalScrollPos(), 0.5f);
}
