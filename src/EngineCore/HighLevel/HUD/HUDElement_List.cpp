// HUDElement: list rows, columns, selection, scrolling and the list-local geometry.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Content taller than this overflows the list and can scroll.
constexpr f32 kOverflow = 1.000001f;
} // namespace

// Adds a row whose column 0 holds the text and icon, and returns its index, or -1 when an
// allocation fails. A row that could be built only in part is taken out again, so a failed call
// leaves the row count as it was.
s32 HUDElement::AddListItem(const String &value, GFXTexture *icon)
{
    const u32 row = listItems.AddEmpty(true);
    if (row == kNoIndex)
        return -1;
    HUDListItem &item = listItems.items[row];
    if (item.texts.Add(value) == kNoIndex || item.icons.Add(icon) == kNoIndex)
    {
        listItems.RemoveAt(row);
        return -1;
    }
    // The reference is taken only once both cells are stored. On the failure path above, the
    // removed row holds no icon, so its destructor has nothing to release.
    if (icon)
        icon->AddRef();
    return s32(row);
}

void HUDElement::SetListItemTextAt(u32 row, u32 column, const String &value)
{
    if (row >= listItems.count || column > kMaxListColumn)
        return;
    Array<String, kMemHUD> &texts = listItems.items[row].texts;
    // Missing columns up to the wanted one are filled with empty texts: setting column 3 of a row
    // with one text adds three. Texts and icons grow separately, so a row can hold more of one
    // than of the other, and readers must check each array's own count. If growing fails, the
    // cells added so far stay and the text is not set.
    while (texts.count <= column)
    {
        if (texts.AddEmpty(true) == kNoIndex)
            return;
    }
    if (texts.items[column].Compare(value, true) != 0)
        texts.items[column].Assign(value);
}

void HUDElement::SetListItemIconAt(u32 row, u32 column, GFXTexture *icon)
{
    if (row >= listItems.count || column > kMaxListColumn)
        return;
    Array<GFXTexture *, kMemHUD> &icons = listItems.items[row].icons;
    while (icons.count <= column)
    {
        // Null holds the place of a column without an icon, so code that walks the icons has to
        // accept null entries.
        if (icons.Add(nullptr) == kNoIndex)
            return;
    }
    ReplaceReference(icons.items[column], icon);
}

void HUDElement::RemoveListItemAt(u32 row)
{
    // The row's destructor releases its icons.
    listItems.RemoveAt(row);
}

void HUDElement::RemoveListAllItems()
{
    // Every row is destroyed in order, first to last, releasing its icons, in one pass:
    // removing row 0 again and again moved all the rows left each time. The block stays
    // for the rows to come.
    listItems.Clear(false);
}

s32 HUDElement::AddListColumn()
{
    const u32 column = listColumns.Add(HUDListColumn{1.0f, 0, 0});
    return column == kNoIndex ? -1 : s32(column);
}

void HUDElement::SetListColumnWidthAt(u32 column, f32 width)
{
    // Unlike the cell setters, the column setters do not grow anything: a column must come from
    // AddListColumn first, and other indices are ignored.
    if (column < listColumns.count)
        listColumns.items[column].width = width;
}

void HUDElement::SetListColumnTextHAlignmentAt(u32 column, u8 alignment)
{
    if (column < listColumns.count)
        listColumns.items[column].horizontalAlignment = alignment;
}

void HUDElement::SetListColumnTextVAlignmentAt(u32 column, u8 alignment)
{
    if (column < listColumns.count)
        listColumns.items[column].verticalAlignment = alignment;
}

// Returns true only when the row's state changed, so a caller can tell a real change from a
// repeat. An index out of range, a row already in the wanted state and a refused deselection all
// give false.
bool HUDElement::SelectListItemAt(u32 row, bool select)
{
    if (row >= listItems.count)
        return false;
    HUDListItem &item = listItems.items[row];
    if (((item.flags & HUDListItem::kSelected) != 0) == select)
        return false;
    if (!(kindFlags & kHUDListSingleSelection))
    {
        // The test above has shown that the current state differs from the wanted one, so flipping
        // the bit sets it correctly in both directions.
        item.flags ^= HUDListItem::kSelected;
        return true;
    }
    if (!select)
    {
        // With toggling disabled, a selected row of a single selection list can be replaced by
        // selecting another one, but not simply switched off.
        if (kindFlags & kHUDListTogglingDisabled)
            return false;
        item.flags &= ~HUDListItem::kSelected;
        return true;
    }
    // Clearing every row before setting this one keeps at most one row selected.
    for (u32 i = 0; i < listItems.count; ++i)
        listItems.items[i].flags &= ~HUDListItem::kSelected;
    item.flags |= HUDListItem::kSelected;
    return true;
}

void HUDElement::SelectListAllItems(bool select)
{
    // In a single selection list each selection clears the one before, so selecting all ends with
    // just the last row selected.
    for (u32 i = 0; i < listItems.count; ++i)
        SelectListItemAt(i, select);
}

bool HUDElement::ToggleListItemAt(u32 row)
{
    if (row >= listItems.count)
        return false;
    return SelectListItemAt(row, !(listItems.items[row].flags & HUDListItem::kSelected));
}

u32 HUDElement::GetListSelectedItemCount() const
{
    u32 n = 0;
    for (u32 i = 0; i < listItems.count; ++i)
        n += (listItems.items[i].flags & HUDListItem::kSelected) ? 1 : 0;
    return n;
}

s32 HUDElement::GetListSelectedItemAt(u32 n) const
{
    if (n >= listItems.count)
        return -1;
    for (u32 i = 0; i < listItems.count; ++i)
    {
        // n counts down only on selected rows, because the right side of && is skipped for the
        // others. With rows 1 and 4 selected and n = 1, row 1 lowers n to 0 and row 4 is returned.
        if ((listItems.items[i].flags & HUDListItem::kSelected) && n-- == 0)
            return s32(i);
    }
    return -1;
}

void HUDElement::EnableListSelection(bool enable)
{
    SetKindFlag(kHUDListSelectionDisabled, !enable);
    if (!enable)
        SelectListAllItems(false);
}

// Scroll positions are the fraction of the whole content that lies above the visible part, and row
// heights are fractions of the list height. Ten rows of 0.2 make a content of 2 list heights, so
// the highest position is 1 - 1/2 = 0.5. Content that fits gives 0.
f32 HUDElement::GetListMaxVerticalScrollPos() const
{
    const f32 content = f32(listItems.count) * listRowHeight;
    return content > kOverflow ? 1.0f - 1.0f / content : 0.0f;
}

f32 HUDElement::SetListVerticalScrollPos(f32 value)
{
    const f32 maximum = GetListMaxVerticalScrollPos();
    listTargetScroll = value <= 0.0f ? 0.0f : (value < maximum ? value : maximum);
    // With smooth scrolling only the target moves here, and UpdateListSmoothScrolling brings the
    // shown position after it. The return value is the maximum position, not the one just set.
    if (!(kindFlags & kHUDListSmoothScrolling))
        listShownScroll = listTargetScroll;
    return maximum;
}

void HUDElement::ScrollListDown()
{
    const f32 content = f32(listItems.count) * listRowHeight;
    // One row is listRowHeight / content of the whole: 0.1 for ten rows. The step starts from the
    // target, not the shown position, so quick repeated steps add up while a smooth scroll is
    // still running.
    if (content > kOverflow)
        SetListVerticalScrollPos(listTargetScroll + listRowHeight / content);
}

void HUDElement::ScrollListUp()
{
    const f32 content = f32(listItems.count) * listRowHeight;
    if (content > kOverflow)
        SetListVerticalScrollPos(listTargetScroll - listRowHeight / content);
}

void HUDElement::UpdateListSmoothScrolling()
{
    if (listShownScroll == listTargetScroll)
        return;
    scrollStopwatch.Update();
    // The cap of 0.1 limits a step to half the remaining distance, so a long pause between calls
    // cannot overshoot. From 0.2 towards 0.6 with 0.02 elapsed, the step is 0.4 * 0.02 * 5 = 0.04.
    const f32 e = scrollStopwatch.elapsed < 0.1f ? scrollStopwatch.elapsed : 0.1f;
    listShownScroll += (listTargetScroll - listShownScroll) * e * 5.0f;
    scrollStopwatch.Reset();
}

s32 HUDElement::GetListFirstVisibleItem(f32 &hiddenAbove) const
{
    hiddenAbove = 0.0f;
    if (!listItems.count)
        return -1;
    if (GetListMaxVerticalScrollPos() == 0.0f || listShownScroll == 0.0f || listRowHeight <= 0.0f)
        return 0;
    // The offset is the height scrolled off the top, in list heights. Ten rows of 0.2 at position
    // 0.25 give 0.5, or 2.5 rows: row 2 is the first visible and half of it is hidden.
    const f32 offset = listShownScroll * f32(listItems.count) * listRowHeight;
    hiddenAbove = std::fmod(offset, listRowHeight) / listRowHeight;
    const f32 row = std::floor(offset / listRowHeight);
    return row > 0.0f ? s32(row) : 0;
}

s32 HUDElement::GetListLastVisibleItem(f32 &hiddenBelow) const
{
    hiddenBelow = 0.0f;
    const u32 n = listItems.count;
    if (!n)
        return -1;
    const f32 maximum = GetListMaxVerticalScrollPos();
    // A maximum of 0 means that all rows fit. Leaving here also keeps the divisions below from
    // dividing by 0.
    if (maximum == 0.0f || listShownScroll == maximum || listRowHeight <= 0.0f)
        return s32(n - 1);
    const f32 content = f32(n) * listRowHeight;
    // c is the lower edge of the visible part, counted in rows from the top. Ten rows of 0.2 at
    // 0.25 of a maximum 0.5 give (1 + 0.5 * 1) / 0.2 = 7.5: row 7 is the last, half hidden.
    const f32 c = (1.0f + (listShownScroll / maximum) * (content - 1.0f)) / listRowHeight;
    const f32 i = std::floor(c);
    if (i > f32(n - 1))
        return s32(n - 1);
    hiddenBelow = 1.0f - (c - i);
    return i > 0.0f ? s32(i) : 0;
}

void HUDElement::GetListItemsAreaMin(Vector2 &out) const
{
    out = Vector2{0.0f, 0.0f};
}

void HUDElement::GetListItemsAreaMax(Vector2 &out) const
{
    out = Vector2{1.0f - listScrollBarWidth, 1.0f};
}

void HUDElement::GetListScrollBarTrackMin(Vector2 &out) const
{
    out = Vector2{1.0f - listScrollBarWidth, listArrowHeight};
}

void HUDElement::GetListScrollBarTrackMax(Vector2 &out) const
{
    out = Vector2{1.0f, 1.0f - listArrowHeight};
}

void HUDElement::GetListScrollBarThumbMin(Vector2 &out) const
{
    const f32 m = GetListMaxVerticalScrollPos(), a = listArrowHeight, track = 1.0f - 2.0f * a;
    // The thumb covers the visible share of the track, 1 - m, and moves down as the position grows
    // because y points up. With a = 0.1, m = 0.5 and position 0.25, the track is 0.8 and the thumb
    // runs from 0.3 to 0.7. At the maximum its lower edge meets the bottom arrow at 0.1.
    out = Vector2{1.0f - listScrollBarWidth, 1.0f - a - (1.0f - m) * track - track * listShownScroll};
}

void HUDElement::GetListScrollBarThumbMax(Vector2 &out) const
{
    const f32 a = listArrowHeight;
    out = Vector2{1.0f, 1.0f - a - (1.0f - 2.0f * a) * listShownScroll};
}

void HUDElement::GetListScrollBarTopArrowMin(Vector2 &out) const
{
    out = Vector2{1.0f - listScrollBarWidth, 1.0f - listArrowHeight};
}

void HUDElement::GetListScrollBarTopArrowMax(Vector2 &out) const
{
    out = Vector2{1.0f, 1.0f};
}

void HUDElement::GetListScrollBarBottomArrowMin(Vector2 &out) const
{
    out = Vector2{1.0f - listScrollBarWidth, 0.0f};
}

void HUDElement::GetListScrollBarBottomArrowMax(Vector2 &out) const
{
    out = Vector2{1.0f, listArrowHeight};
}
