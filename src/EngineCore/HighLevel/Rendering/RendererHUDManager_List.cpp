// RendererHUDManager: the content of a List: its scroll bar (track, arrows, thumb with their
// cap images), its visible rows with their backgrounds, and each row's icons and texts.
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Below full opacity each alpha is scaled once: trunc(o x a).
u32 ListColor(u32 color, f32 o)
{
    // At full opacity the colour passes through untouched. Below it the alpha is scaled once and
    // not squared as in ScaleColorAlpha: alpha 200 at opacity 0.5 gives 100.
    if (o >= 1.0f)
        return color;
    f32 alpha = o * static_cast<f32>(color & 0xFF);
    alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
    return (color & 0xFFFFFF00u) | static_cast<u32>(alpha);
}

// A list-local point (0..1 across the component, v up) on screen.
struct ListSpace
{
    // x and y are the centre of the component and w and h its full size. With x = 0.2 and w = 0.4,
    // local 0 maps to 0, local 0.5 to 0.2 and local 1 to 0.4.
    f32 x, y, w, h;
    Vector2 Map(const Vector2 &local) const { return {x + (local.x - 0.5f) * w, y + (local.y - 0.5f) * h}; }
    // The point one of the list's local-space getters gives, mapped.
    Vector2 Map(const HUDElement *c, void (HUDElement::*get)(Vector2 &) const) const
    {
        // The getter is passed as a member pointer, which lets DrawListContent fetch and map each
        // corner in one expression.
        Vector2 local;
        (c->*get)(local);
        return Map(local);
    }
};

// The images of HUDElement::listScrollBarImages.
enum ScrollBarImage : u32
{
    // These values index both GetListScrollBarImage and the local images array, so they must keep
    // the order of the stored slots.
    kTopArrow = 0,
    kBottomArrow = 1,
    kTrackTop = 2,
    kTrackMiddle = 3,
    kTrackBottom = 4,
    kThumbTop = 5,
    kThumbMiddle = 6,
    kThumbBottom = 7,
};
} // namespace

// Draws with the full texture and the list's own rotation and blend mode. The colour is used as
// given, so callers pass it through ListColor first. The cuts are fractions of the quad's height,
// which trims rows that are partly scrolled out.
void RendererHUDManager::DrawListQuad(GFXDevice *device, const HUDElement *c, const Vector2 &min,
                                      const Vector2 &max, u32 color, GFXTexture *texture, f32 cutTop,
                                      f32 cutBottom)
{
    device->Draw2DQuad(&min, &max, c->rotation, true, color, c->blendMode, texture, 0.0f, 0.0f, cutTop,
                       cutBottom, 0.0f, 0.0f, 1.0f, 1.0f, true, true, true);
}

void RendererHUDManager::DrawListContent(GFXDevice *device, HUDElement *c, const ComponentBox &box, f32 o)
{
    // Scrolling advances before anything is read, so the visible range and the thumb below are
    // taken after the same step.
    c->UpdateListSmoothScrolling();
    // These receive the fraction of the first and of the last visible row that is scrolled out of
    // view.
    f32 hiddenTop = 0.0f, hiddenBottom = 0.0f;
    const s32 first = c->GetListFirstVisibleItem(hiddenTop);
    const s32 last = c->GetListLastVisibleItem(hiddenBottom);
    // Built from the exact centre and size, so the list's parts ignore any pixel rounding of
    // box.min and box.max.
    const ListSpace space = {box.centre.x, box.centre.y, box.width, box.height};
    const Vector2 trackMin = space.Map(c, &HUDElement::GetListScrollBarTrackMin);
    const Vector2 trackMax = space.Map(c, &HUDElement::GetListScrollBarTrackMax);
    const Vector2 topMin = space.Map(c, &HUDElement::GetListScrollBarTopArrowMin);
    const Vector2 topMax = space.Map(c, &HUDElement::GetListScrollBarTopArrowMax);
    const Vector2 bottomMin = space.Map(c, &HUDElement::GetListScrollBarBottomArrowMin);
    const Vector2 bottomMax = space.Map(c, &HUDElement::GetListScrollBarBottomArrowMax);
    const Vector2 thumbMin = space.Map(c, &HUDElement::GetListScrollBarThumbMin);
    const Vector2 thumbMax = space.Map(c, &HUDElement::GetListScrollBarThumbMax);
    GFXTexture *images[8];
    for (u32 i = 0; i < 8; ++i)
        images[i] = c->GetListScrollBarImage(i);

    // Track, as up to three pieces.
    const u32 track = ListColor(c->listScrollBarColors[0], o);
    // The size of the top arrow also serves as the size of both track caps and as the upper limit
    // for the thumb's caps.
    const Vector2 arrow = {topMax.x - topMin.x, topMax.y - topMin.y};
    // V runs up, so the bottom cap grows from trackMin and the top cap hangs down from trackMax.
    const Vector2 bottomCapMax = {trackMin.x + arrow.x, trackMin.y + arrow.y};
    const Vector2 topCapMin = {trackMax.x - arrow.x, trackMax.y - arrow.y};
    const bool trackTop = images[kTrackTop] != nullptr;
    const bool trackBottom = images[kTrackBottom] != nullptr;
    // The middle piece is shortened only at ends that have a cap image, so it never lies beneath a
    // cap that may be translucent.
    if (trackTop && trackBottom)
    {
        DrawListQuad(device, c, trackMin, bottomCapMax, track, images[kTrackBottom], 0.0f, 0.0f);
        // These limits meet the caps when the track runs exactly from the bottom arrow's top edge
        // to the top arrow's bottom edge; then bottomMax.y + arrow.y equals bottomCapMax.y.
        DrawListQuad(device, c, {trackMin.x, bottomMax.y + arrow.y}, {trackMax.x, topMin.y - arrow.y}, track,
                     images[kTrackMiddle], 0.0f, 0.0f);
        DrawListQuad(device, c, topCapMin, trackMax, track, images[kTrackTop], 0.0f, 0.0f);
    }
    else if (trackTop)
    {
        DrawListQuad(device, c, trackMin, {trackMax.x, topMin.y - arrow.y}, track, images[kTrackMiddle], 0.0f,
                     0.0f);
        DrawListQuad(device, c, topCapMin, trackMax, track, images[kTrackTop], 0.0f, 0.0f);
    }
    else if (trackBottom)
    {
        DrawListQuad(device, c, trackMin, bottomCapMax, track, images[kTrackBottom], 0.0f, 0.0f);
        DrawListQuad(device, c, {trackMin.x, bottomCapMax.y}, trackMax, track, images[kTrackMiddle], 0.0f,
                     0.0f);
    }
    else
    {
        // Without caps one quad covers the whole track, and it is drawn even when there is no
        // middle image.
        DrawListQuad(device, c, trackMin, trackMax, track, images[kTrackMiddle], 0.0f, 0.0f);
    }

    // Arrows.
    const u32 arrows = ListColor(c->listScrollBarColors[2], o);
    // Colour slot 2 belongs to the arrows and slot 1 to the thumb, which does not follow the order
    // in which they are drawn.
    DrawListQuad(device, c, topMin, topMax, arrows, images[kTopArrow], 0.0f, 0.0f);
    DrawListQuad(device, c, bottomMin, bottomMax, arrows, images[kBottomArrow], 0.0f, 0.0f);

    // Thumb, with caps no taller than half the thumb or the arrow.
    const u32 thumb = ListColor(c->listScrollBarColors[1], o);
    const f32 length = thumbMax.y - thumbMin.y;
    // Half the length keeps two caps from overlapping on a short thumb. Length 0.1 with an arrow
    // height of 0.08 gives caps of 0.05, which fill the thumb and leave no middle. Length 0.4
    // gives caps of 0.08 and a middle of 0.24.
    const f32 capLimit = length * 0.5f < arrow.y ? length * 0.5f : arrow.y;
    const f32 topCap = images[kThumbTop] ? capLimit : 0.0f;
    const f32 bottomCap = images[kThumbBottom] ? capLimit : 0.0f;
    // Skips a middle that has no height left. An end without an image has a cap of 0, so the
    // middle reaches that edge.
    if (length - topCap - bottomCap > 1e-6f)
        DrawListQuad(device, c, {thumbMin.x, thumbMin.y + bottomCap}, {thumbMax.x, thumbMax.y - topCap},
                     thumb, images[kThumbMiddle], 0.0f, 0.0f);
    if (images[kThumbTop])
        DrawListQuad(device, c, {thumbMin.x, thumbMax.y - topCap}, thumbMax, thumb, images[kThumbTop], 0.0f,
                     0.0f);
    if (images[kThumbBottom])
        DrawListQuad(device, c, thumbMin, {thumbMax.x, thumbMin.y + bottomCap}, thumb, images[kThumbBottom],
                     0.0f, 0.0f);

    // Rows.
    if (first < 0 || c->GetListItemCount() == 0 || first > last)
        return;
    // The scroll bar is already drawn at this point, so an empty list still shows it.
    const Vector2 areaMin = space.Map(c, &HUDElement::GetListItemsAreaMin);
    const Vector2 areaMax = space.Map(c, &HUDElement::GetListItemsAreaMax);
    // The row height is a fraction of the whole component's height, not of the items area.
    const f32 rowHeight = box.height * c->listRowHeight;
    const f32 areaWidth = areaMax.x - areaMin.x;
    GFXFont *font = c->GetFont() ? c->GetFont() : (c->GetTree() ? c->GetTree()->GetDefaultFont() : nullptr);
    // The same alpha serves every icon, since it depends only on the list's opacity.
    const u32 iconAlpha = o < 1.0f ? static_cast<u32>(o * 255.0f) : 255u;
    const u32 iconColor = 0x80808000u | (iconAlpha > 255u ? 255u : iconAlpha);
    // The count is tested as well as last, so a range that reaches past the items cannot index
    // beyond them.
    for (s32 r = first; r <= last && u32(r) < c->GetListItemCount(); ++r)
    {
        // The first row is lifted by its hidden part, and the cut then trims that part. With
        // areaMax.y = 0.5, row height 0.1 and hiddenTop 0.25, row one starts at 0.525 and loses
        // 0.025, so it shows from 0.5 down; row two starts at 0.425.
        const f32 rowTop = areaMax.y - f32(r - first) * rowHeight + rowHeight * hiddenTop;
        // When a single row is visible it is both first and last, and takes both cuts.
        const f32 cutTop = r == first ? hiddenTop : 0.0f;
        const f32 cutBottom = r == last ? hiddenBottom : 0.0f;
        // A row hidden completely has nothing to draw.
        if (cutTop >= 1.0f || cutBottom >= 1.0f)
            continue;
        const HUDListItem &item = c->GetListItemAt(u32(r));
        const bool selected = (item.flags & HUDListItem::kSelected) != 0;
        const Vector2 rowMin = {areaMin.x, rowTop - rowHeight};
        const Vector2 rowMax = {areaMax.x, rowTop};
        // Selection overrides the even and odd colours. Those go by the item's index and not its
        // place on screen, so a row keeps its shade while the list scrolls.
        if (selected)
            DrawListQuad(device, c, rowMin, rowMax, ListColor(c->listSelectedRowColor, o),
                         c->GetListItemsBackgroundImageSelected(), cutTop, cutBottom);
        else
            DrawListQuad(device, c, rowMin, rowMax,
                         ListColor(r % 2 == 0 ? c->listEvenRowColor : c->listOddRowColor, o),
                         c->GetListItemsBackgroundImage(), cutTop, cutBottom);
        const u32 textColor = ListColor(selected ? c->listSelectedTextColor : c->foregroundColor, o);
        // Cells are laid out from left to right, each starting at the right edge of the one
        // before.
        f32 cellLeft = areaMin.x;
        for (u32 column = 0; column < c->GetListColumnCount(); ++column)
        {
            const HUDListColumn &layout = c->GetListColumnAt(column);
            // Column widths are fractions of the items area: 0.25 of an area 0.8 wide gives a cell
            // of 0.2.
            const f32 cellWidth = layout.width * areaWidth;
            const f32 cellRight = cellLeft + cellWidth;
            // An item may hold fewer icons or texts than there are columns, hence the bounds
            // checks. An icon takes precedence, and the cell's text is then not drawn.
            GFXTexture *icon = column < item.icons.count ? item.icons.items[column] : nullptr;
            if (icon)
            {
                // The icon is as tall as the row and square on screen, whatever the width of its
                // cell.
                const f32 iconWidth = rowHeight * inverseHUDAspect;
                // Centred unless the column's alignment is 1 (left) or 2 (right). An icon 0.1 wide
                // in a cell 0.3 wide starts 0.1 in.
                f32 left = cellLeft + (cellWidth - iconWidth) * 0.5f;
                if (layout.horizontalAlignment == 1)
                    left = cellLeft;
                else if (layout.horizontalAlignment == 2)
                    left = cellRight - iconWidth;
                // Icon and text take the same cuts as the row, so they slide out of view with it.
                DrawListQuad(device, c, {left, rowMin.y}, {left + iconWidth, rowMax.y}, iconColor, icon,
                             cutTop, cutBottom);
            }
            else if (column < item.texts.count && !item.texts.items[column].IsEmpty())
            {
                // Margins are fractions of the cell's width: 0.05 of a cell 0.2 wide moves the
                // text in by 0.01.
                const Vector2 textMin = {cellLeft + c->listTextLeftMargin * cellWidth, rowMin.y};
                const Vector2 textMax = {cellRight - c->listTextRightMargin * cellWidth, rowMax.y};
                device->Draw2DText(&textMin, &textMax, c->rotation, item.texts.items[column].GetBuffer(),
                                   c->textEncoding != 0, c->textDirection != 0, font, textColor, c->blendMode,
                                   c->textHeight, layout.horizontalAlignment, layout.verticalAlignment != 0,
                                   c->textCase == 1, c->letterSpacing, c->lineSpacing, 0xFFFF, 0xFFFFFFFFu, 0,
                                   0xFFFF, 0xFFFF, 0xFFFF, 0, 0, cutTop, cutBottom,
                                   (c->flags & kHUDFlagTextAntialiasing) != 0);
            }
            // Advances for empty cells too, so later columns stay aligned from row to row.
            cellLeft = cellRight;
        }
    }
}
