// HUDTree: what lies under a point of the viewport: the topmost component through the
// containers, the part of a List or Slider, the list row, and the point in a component's
// own space.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// The width used for placement inside a space of aspect factor `aspect`.
f32 EffectiveWidth(const HUDElement *c, f32 aspect, f32 inverseAspect)
{
    return (c->flags & kHUDFlagAspectInvariant) ? c->size.x * aspect * inverseAspect : c->size.x;
}

// The component's unit square coordinates of a point of its parent's space (0 to 1, v up);
// false for a box of zero width or height.
bool UnitPoint(const HUDElement *c, const Vector2 &point, f32 w, Vector2 &out)
{
    const f32 h = c->size.y;
    if (w == 0.0f || h == 0.0f)
        return false;
    Vector2 offset;
    c->GetOriginOffset(offset);
    out.x = (point.x - (c->position.x + w * offset.x * 0.5f)) / w + 0.5f;
    out.y = (point.y - (c->position.y + h * offset.y * 0.5f)) / h + 0.5f;
    return true;
}

// The point in the component's own space, through its parents; false, with (0, 0), when the
// component or one of its parents has no width or no height.
bool LocalPoint(Vector2 &out, const Vector2 &point, const HUDElement *c, f32 &aspect, f32 inverseAspect)
{
    Vector2 parentPoint = point;
    bool placed = true;
    if (const HUDElement *parent = c->GetParent())
        placed = LocalPoint(parentPoint, point, parent, aspect, inverseAspect);
    const f32 w = EffectiveWidth(c, aspect, inverseAspect);
    const f32 h = c->size.y;
    aspect = aspect * h * Math::SafeInverse(w);
    if (!placed || w == 0.0f || h == 0.0f)
    {
        out = {0.0f, 0.0f};
        return false;
    }
    Vector2 offset;
    c->GetOriginOffset(offset);
    out.x = 2.0f * (parentPoint.x - (c->position.x + w * offset.x * 0.5f)) / w;
    out.y = 2.0f * (parentPoint.y - (c->position.y + h * offset.y * 0.5f)) / h;
    return true;
}
} // namespace

bool HUDTree::IsPointInEllipse(const Vector2 &p, const Vector2 &c, const Vector2 &r)
{
    if (std::fabs(r.x) < 1e-6f || std::fabs(r.y) < 1e-6f)
        return false;
    const f32 dx = p.x - c.x, dy = p.y - c.y;
    return (dx * dx) / (r.x * r.x) + (dy * dy) / (r.y * r.y) <= 1.0f;
}

bool HUDTree::ChooseCandidate(const HUDElement *c, const Vector2 &point, f32 aspect, bool child) const
{
    // The box first: it rejects most candidates from the fields the component keeps
    // together; the membership search, the dearest test, comes last.
    Vector2 half = {c->size.x * 0.5f, c->size.y * 0.5f};
    if (c->flags & kHUDFlagAspectInvariant)
        half.x *= aspect * inverseAspectRatio;
    Vector2 offset;
    c->GetOriginOffset(offset);
    const Vector2 center = {c->position.x + half.x * offset.x, c->position.y + half.y * offset.y};
    // All four sides at once: a point lies left or right of a box about as often as not, so
    // a branch per side would be mispredicted on most components.
    const bool inside = (point.x >= center.x - half.x) & (point.x <= center.x + half.x) &
                        (point.y >= center.y - half.y) & (point.y <= center.y + half.y);
    if (!inside)
        return false;
    if (!(c->flags & kHUDFlagVisible) || (c->flags & kHUDFlagIgnoredByMouse) || c->opacity == 0)
        return false;
    if (child && (c->size.x == 0.0f || c->size.y == 0.0f))
        return false;
    if (c->shapeType == 2 && !IsPointInEllipse(point, center, half))
        return false;
    return HasComponent(c);
}

HUDElement *HUDTree::ChooseAmong(HUDElement *const *items, u32 count, const Vector2 &point, f32 aspect,
                                 bool children) const
{
    HUDElement *best = nullptr;
    for (u32 i = 0; i < count; ++i)
    {
        // Each component lives in its own block: its box fields are asked for ahead.
        if (i + 8 < count)
            __builtin_prefetch(&items[i + 8]->flags);
        HUDElement *c = items[i];
        if (ChooseCandidate(c, point, aspect, children) && !(best && c->zOrder < best->zOrder))
            best = c;
    }
    return best;
}

HUDElement *HUDTree::HitTest(const Vector2 &point, u32 &part, s32 &row) const
{
    HUDElement *winner = ChooseAmong(rootList.items, rootList.count, point, 1.0f, false);
    if (!winner)
        return nullptr;
    if (winner->GetType() == kHUDComponentContainer)
    {
        HUDElement *child = HitTestChildren(point, winner, 1.0f, part, row);
        return child ? child : winner;
    }
    part = GetComponentPartAtPoint(point, winner, 1.0f);
    row = part == kHUDHitPartListRows ? GetListItemAtPoint(point, winner, 1.0f) : -1;
    return winner;
}

HUDElement *HUDTree::GetComponentAtPoint(const Vector2 &point) const
{
    u32 part = 0;
    s32 row = -1;
    return HitTest(point, part, row);
}

HUDElement *HUDTree::HitTestChildren(const Vector2 &point, HUDElement *container, f32 aspect, u32 &part,
                                     s32 &row) const
{
    if (!container || container->GetType() != kHUDComponentContainer || container->size.x == 0.0f ||
        container->size.y == 0.0f)
        return nullptr;
    const f32 w = EffectiveWidth(container, aspect, inverseAspectRatio);
    const f32 h = container->size.y;
    if (w == 0.0f)
        return nullptr;
    Vector2 offset;
    container->GetOriginOffset(offset);
    const Vector2 local = {2.0f * (point.x - (container->position.x + w * offset.x * 0.5f)) / w,
                           2.0f * (point.y - (container->position.y + h * offset.y * 0.5f)) / h};
    const f32 childAspect = (h / w) * aspect;
    HUDElement *winner =
        ChooseAmong(container->GetChildren().items, container->GetChildCount(), local, childAspect, true);
    if (!winner)
        return nullptr;
    if (winner->GetType() == kHUDComponentContainer)
    {
        HUDElement *deeper = HitTestChildren(local, winner, childAspect, part, row);
        return deeper ? deeper : winner;
    }
    part = GetComponentPartAtPoint(local, winner, childAspect);
    row = part == kHUDHitPartListRows ? GetListItemAtPoint(local, winner, childAspect) : -1;
    return winner;
}

u32 HUDTree::GetComponentPartAtPoint(const Vector2 &point, const HUDElement *c, f32 aspect) const
{
    const u8 kind = c->GetType();
    if (kind != kHUDComponentList && kind != kHUDComponentSlider)
        return kHUDHitPartNone;
    const f32 w = EffectiveWidth(c, aspect, inverseAspectRatio);
    Vector2 uv;
    // A box of zero width or height has no parts to find.
    if (!UnitPoint(c, point, w, uv))
        return kHUDHitPartNone;
    if (kind == kHUDComponentList)
    {
        Vector2 corner;
        c->GetListItemsAreaMax(corner);
        if (uv.x < corner.x)
        {
            const bool selectionDisabled = (c->kindFlags & kHUDListSelectionDisabled) != 0;
            const bool finger = (c->kindFlags & kHUDListFingerScrolling) != 0;
            return selectionDisabled && !finger ? kHUDHitPartNone : kHUDHitPartListRows;
        }
        c->GetListScrollBarTopArrowMin(corner);
        if (uv.y >= corner.y)
            return kHUDHitPartListTopArrow;
        c->GetListScrollBarBottomArrowMax(corner);
        if (uv.y <= corner.y)
            return kHUDHitPartListBottomArrow;
        Vector2 thumbMin, thumbMax;
        c->GetListScrollBarThumbMin(thumbMin);
        c->GetListScrollBarThumbMax(thumbMax);
        return uv.y >= thumbMin.y && uv.y <= thumbMax.y ? kHUDHitPartListThumb : kHUDHitPartNone;
    }
    const f32 pixelAspect = (c->size.y * Math::SafeInverse(w)) * inverseAspectRatio * aspect;
    Vector2 thumbMin, thumbMax;
    c->GetSliderThumbMin(thumbMin, pixelAspect);
    c->GetSliderThumbMax(thumbMax, pixelAspect);
    return uv.x >= thumbMin.x && uv.x <= thumbMax.x && uv.y >= thumbMin.y && uv.y <= thumbMax.y
               ? kHUDHitPartSliderThumb
               : kHUDHitPartNone;
}

s32 HUDTree::GetListItemAtPoint(const Vector2 &point, const HUDElement *list, f32) const
{
    // A list without height has no rows to find (the row walk would divide by it).
    if (list->GetType() != kHUDComponentList || list->size.y == 0.0f || list->size.x == 0.0f)
        return -1;
    Vector2 offset;
    list->GetOriginOffset(offset);
    const f32 h = list->size.y;
    const f32 v = (point.y - (list->position.y + h * offset.y * 0.5f)) / h + 0.5f;
    f32 hiddenAbove = 0.0f, hiddenBelow = 0.0f;
    const s32 first = list->GetListFirstVisibleItem(hiddenAbove);
    const s32 last = list->GetListLastVisibleItem(hiddenBelow);
    if (first < 0 || first > last)
        return -1;
    Vector2 area;
    list->GetListItemsAreaMax(area);
    const f32 r = list->listRowHeight;
    for (s32 k = 0; first + k <= last; ++k)
    {
        const f32 lower = area.y - f32(k) * r - r + r * hiddenAbove;
        if (lower <= v)
            return first + k;
    }
    return -1;
}

void HUDTree::GetLocalPoint(Vector2 &out, const Vector2 &point, const HUDElement *c, f32 &aspect) const
{
    LocalPoint(out, point, c, aspect, inverseAspectRatio);
}

HUDElement *HUDTree::FindNearestComponentInDirection(const HUDElement *reference, u32 direction) const
{
    Vector2 from = {0.0f, 0.0f};
    if (reference)
        from = reference->position;
    else
    {
        static const Vector2 kStarts[4] = {{1.0f, -1.0f}, {-1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
        if (direction < 4)
            from = kStarts[direction];
    }
    HUDElement *best = nullptr;
    f32 bestDistance = 0.0f;
    for (u32 i = 0; i < rootList.count; ++i)
    {
        HUDElement *c = rootList.items[i];
        if (!HasComponent(c) || !(c->flags & kHUDFlagVisible) || c->opacity == 0)
            continue;
        const Vector2 p = c->position;
        const bool inDirection = (direction == 0 && p.y > from.y) || (direction == 1 && p.y < from.y) ||
                                 (direction == 2 && p.x > from.x) || (direction == 3 && p.x < from.x);
        if (!inDirection)
            continue;
        const f32 dx = p.x - from.x, dy = p.y - from.y;
        const f32 distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance)
        {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}
