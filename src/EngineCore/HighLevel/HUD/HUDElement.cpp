// HUDElement: construction, kind, focus rules, children, geometry and resources.
#include "EngineCore/HighLevel/HUD/HUDElement.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace
{
// Can be null, so callers test the result before using it.
VIDDevice *GetVideoDevice()
{
    return DeviceContext::Get().videoDevice;
}

const char *const kNotAContainer = "Trying to add a child to an element that is not a container";
} // namespace

// Gives back the reference held on each icon; entries may be null.
HUDListItem::~HUDListItem()
{
    for (u32 i = 0; i < icons.count; ++i)
    {
        if (icons.items[i])
            icons.items[i]->Release();
    }
}

// A new element is visible but has kind 0 and is neither active nor focusable until SetType gives
// it a kind. Colours are packed as 0xRRGGBBAA, so 0x444444cc is a dark grey with alpha 204 of 255.
HUDElement::HUDElement()
    : sortKey(0), flags(kHUDFlagVisible), position{0.0f, 0.0f}, size{0.0f, 0.0f}, rotation(0.0f), origin(0),
      opacity(255), fillMode(0), blendMode(0), shapeType(0), cornerRadius(0.05f), ellipseMinAngle(0.0f),
      ellipseMaxAngle(Math::kTwoPi), backgroundColor(0x444444cc), foregroundColor(0xffffffff),
      borderColor(0x000000ff), backgroundUVOffset{0.0f, 0.0f}, backgroundUVScale{1.0f, 1.0f},
      addressingModeU(1), addressingModeV(1), progressValue(0), progressType(0), textHorizontalAlignment(0),
      textVerticalAlignment(0), sliderMinimum(0), sliderMaximum(255), sliderValue(0), listIconsHeight(1.0f),
      textHeight(0.5f), letterSpacing(0.05f), lineSpacing(0.05f), listTextLeftMargin(0.0f),
      listTextRightMargin(0.0f), displayRangeFirst(0), displayRangeLast(0xFFFF),
      maxTextLength(kDefaultEditMaxLength), textCase(0), zOrder(127), editCursor(0),
      highlightFirst(kNoCursor), highlightLast(kNoCursor), listOddRowColor(0x444444cc),
      listEvenRowColor(0x444444cc), listSelectedRowColor(0x444444ff), listSelectedTextColor(0xffff00ff),
      listRowHeight(0.125f), listTargetScroll(0.0f), listShownScroll(0.0f), listScrollBarWidth(0.05f),
      listArrowHeight(0.05f), kindFlags(0), textEncoding(kHUDEncodingASCII),
      textDirection(0), listScrollBarColors{0x000000ff, 0x666666ff, 0x555555ff}, textLayoutCache(nullptr),
      kind(0), parent(nullptr), tree(nullptr), backgroundImage(nullptr), iconImage(nullptr),
      uncheckedIcon(nullptr), font(nullptr), movie(nullptr), renderMap(nullptr), pixelMap(nullptr),
      listItemsBackgroundImage(nullptr), listSelectedRowImage(nullptr), listScrollBarImages{},
      opacityWave(nullptr)
{
}

HUDElement::~HUDElement()
{
    // Scripts' handles on the component read as bad from now on, whichever way it goes.
    AIScriptAPI::ForgetHandles(this);
    // Taken out of the parent's list directly, not through RemoveChild, which would append this
    // dying element to the tree's roots.
    if (parent)
    {
        parent->children.Remove(this);
        parent = nullptr;
    }
    ReleaseResources();
    // Gives back the capture use that SetType registered. This needs `kind` to be still unchanged.
    if (kind == kHUDComponentCaptureView)
    {
        if (VIDDevice *video = GetVideoDevice())
            video->ReleaseCaptureTextureUser();
    }
    RemoveListAllItems();
    QEL_DELETE(opacityWave);
    opacityWave = nullptr;
    while (children.count)
    {
        // The count shows whether DestroyComponent really removed the child: a destroyed child
        // takes itself out of this list in its own destructor. Going from the end avoids shifting
        // the remaining entries.
        const u32 before = children.count;
        HUDElement *child = children.items[before - 1];
        if (tree)
            tree->DestroyComponent(child);
        // A child the tree does not know is only let go, so the loop always ends.
        if (children.count == before)
        {
            child->parent = nullptr;
            children.RemoveAt(before - 1);
        }
    }
    listColumns.Clear(true);
    listItems.Clear(true);
    children.Clear(true);
}

void HUDElement::ReleaseResources()
{
    // Holds the addresses of the members, not their values, so that the loop below clears the
    // members themselves.
    GFXTexture **textures[] = {&iconImage, &uncheckedIcon, &backgroundImage, &listItemsBackgroundImage,
                               &listSelectedRowImage};
    SetMovie(nullptr);
    for (GFXTexture **texture : textures)
        ReplaceReference(*texture, static_cast<GFXTexture *>(nullptr));
    SetFont(nullptr);
    for (GFXTexture *&texture : listScrollBarImages)
        ReplaceReference(texture, static_cast<GFXTexture *>(nullptr));
    SetRenderMap(nullptr);
    SetPixelMap(nullptr);
}

// Undoes what the old kind set up before setting up the new one, so even setting the same kind
// twice keeps the capture count and list columns balanced. Flags are only added: a button turned
// into a container stays focusable.
void HUDElement::SetType(u8 type)
{
    if (kind == kHUDComponentCaptureView)
    {
        if (VIDDevice *video = GetVideoDevice())
            video->ReleaseCaptureTextureUser();
    }
    else if (kind == kHUDComponentList)
    {
        RemoveListAllItems();
        listColumns.Clear(true);
    }
    kind = type;
    switch (kind)
    {
    case kHUDComponentContainer:
        flags |= kHUDFlagActive;
        break;
    case kHUDComponentButton:
    case kHUDComponentEdit:
    case kHUDComponentSlider:
    case kHUDComponentCheck:
        flags |= kHUDFlagActive | kHUDFlagFocusable;
        break;
    case kHUDComponentList:
        flags |= kHUDFlagActive | kHUDFlagFocusable;
        // A list starts with one column; those of an earlier list kind were cleared above.
        AddListColumn();
        break;
    case kHUDComponentCaptureView:
        // Counted as a user only when the capture opens; a release of an uncounted view
        // leaves the count at 0.
        if (VIDDevice *video = GetVideoDevice())
            video->AddCaptureTextureUser();
        break;
    default:
        break;
    }
}

// Clears the focus only if this very element holds it, so hiding or disabling another element does
// not disturb it.
void HUDElement::DropFocus()
{
    if (tree && tree->GetFocus() == this)
        tree->SetFocus(nullptr);
}

// Only marks the cached layout as stale; the cache object is kept for reuse.
void HUDElement::InvalidateTextLayout()
{
    if (textLayoutCache)
        textLayoutCache->valid = 0;
}

void HUDElement::SetVisible(bool visible)
{
    flags = visible ? (flags | kHUDFlagVisible) : (flags & ~kHUDFlagVisible);
    if (!visible)
        DropFocus();
}

void HUDElement::SetActive(bool active)
{
    flags = active ? (flags | kHUDFlagActive) : (flags & ~kHUDFlagActive);
    if (!active)
        DropFocus();
}

// An opacity of 0 counts as hidden for the focus, although the visible flag stays set; a value of
// 1 keeps the focus.
void HUDElement::SetOpacity(u8 value)
{
    opacity = value;
    if (!value)
        DropFocus();
}

void HUDElement::SetSize(const Vector2 &value)
{
    // Setting the same size again must not discard a valid text layout.
    if (value.x == size.x && value.y == size.y)
        return;
    size = value;
    // The focus goes only when both sides are 0; a size of (0, 1) keeps it.
    if (value.x == 0.0f && value.y == 0.0f)
        DropFocus();
    InvalidateTextLayout();
}

void HUDElement::SetZOrder(u8 value)
{
    if (value == zOrder)
        return;
    // The order has to be stored before the tree sorts, since the sort depends on it. An unchanged
    // value returned above to spare the sort.
    zOrder = value;
    if (tree)
        tree->SortComponents();
}

void HUDElement::SetOpacityWaveModifier(u32 type, f32 base, f32 amplitude, f32 phase, f32 frequency)
{
    // Allocated on first use and then overwritten in place by later calls. If the allocation fails
    // the element simply stays without a wave.
    if (!opacityWave)
        opacityWave = QEL_NEW(HUDOpacityWave, kMemHUD);
    if (!opacityWave)
        return;
    *opacityWave = HUDOpacityWave{type, base, amplitude, phase, frequency};
}

// The walk starts at the element itself, so an element counts as its own ancestor and AddChild
// refuses to add it to itself. A null `other` gives false.
bool HUDElement::IsSelfOrAncestor(const HUDElement *other) const
{
    for (const HUDElement *c = this; c; c = c->parent)
    {
        if (c == other)
            return true;
    }
    return false;
}

void HUDElement::AddChild(HUDElement *child)
{
    if (kind != kHUDComponentContainer)
    {
        Log::Warning(kLogNone, kNotAContainer);
        return;
    }
    // A child already held here is left alone, so adding it twice neither duplicates nor reorders
    // it.
    if (!child || child->parent == this)
        return;
    if (IsSelfOrAncestor(child))
    {
        // A cycle would make drawing, hit tests and the box ratio walk recurse without end.
        Log::Warning(kLogNone, "Trying to add an element to one of its own descendants");
        return;
    }
    // Room first: a child that cannot be taken in stays where it was. A component is listed
    // by its parent only (every move changes both together), so this one is not listed here
    // yet, and no search of a long list is needed.
    if (children.count == children.capacity && !children.Grow(0))
        return;
    // Within a tree, the old parent's RemoveChild turns the child into a root for a moment;
    // RemoveRoot below takes it out again.
    if (child->parent)
        child->parent->RemoveChild(child);
    children.Add(child);
    child->parent = this;
    if (tree)
    {
        // A component is either a root or listed by one parent, so it leaves the root list once it
        // has a parent.
        tree->RemoveRoot(child);
        tree->SortContainerChildren(this);
    }
}

void HUDElement::RemoveChild(HUDElement *child)
{
    if (kind != kHUDComponentContainer)
    {
        Log::Warning(kLogNone, kNotAContainer);
        return;
    }
    // An element that is not listed here stops at this point, so its parent link and the root list
    // stay untouched.
    if (!children.Remove(child))
        return;
    child->parent = nullptr;
    if (tree)
    {
        // The child returns to the tree as a root. Its position is unchanged but now counts in
        // screen space instead of this container's space, so it can appear to move.
        tree->AppendRoot(child);
        tree->SortComponents();
    }
}

// An aspect invariant width is scaled by the screen's inverse aspect and the parent's box ratio,
// which cancels the stretching of both. At 16:9 a root with size.x 1 gets 1 x 0.5625 x 1 = 0.5625.
f32 HUDElement::ComputeEffectiveWidth(f32 inverseAspect, f32 parentRatio) const
{
    return (flags & kHUDFlagAspectInvariant) ? size.x * inverseAspect * parentRatio : size.x;
}

// Height over width of the box, accumulated through its parents. With the aspect invariant flag
// the parent's ratio cancels out: size (1, 1) at 0.5625 gives 1 / 0.5625 = 1.78 under any parent
// with a nonzero ratio.
f32 HUDElement::ComputeBoxRatio(f32 inverseAspect) const
{
    const f32 parentRatio = parent ? parent->ComputeBoxRatio(inverseAspect) : 1.0f;
    return parentRatio * size.y * Math::SafeInverse(ComputeEffectiveWidth(inverseAspect, parentRatio));
}

// Maps a point from this element's space, where the box runs from -1 to 1, up through each parent
// to the screen. With position (0.5, 0), size (1, 1), no origin offset and no parent, local (1, 1)
// gives (1, 0.5). Rotation is not taken into account.
void HUDElement::ComputeScreenSpacePoint(Vector2 &out, const Vector2 &local, f32 inverseAspect) const
{
    Vector2 point = local;
    for (const HUDElement *c = this; c; c = c->parent)
    {
        const f32 parentRatio = c->parent ? c->parent->ComputeBoxRatio(inverseAspect) : 1.0f;
        const f32 w = c->ComputeEffectiveWidth(inverseAspect, parentRatio);
        const f32 h = c->size.y;
        Vector2 offset;
        c->GetOriginOffset(offset);
        // The factor 0.5 turns the box's span of 2 into its size in the parent's space.
        point = Vector2{c->position.x + w * (point.x + offset.x) * 0.5f,
                        c->position.y + h * (point.y + offset.y) * 0.5f};
    }
    out = point;
}

// The inverse of ComputeScreenSpacePoint: the recursion first brings the point into the parent's
// space, from the root down, then this element's own step is undone. In the example there, screen
// (1, 0.5) comes back as (1, 1).
void HUDElement::ComputeLocalPoint(Vector2 &out, const Vector2 &screen, f32 inverseAspect) const
{
    // Works on a copy and writes `out` last, so both arguments may be the same vector, as
    // GetExtentInParentSpace passes them.
    Vector2 s = screen;
    f32 parentRatio = 1.0f;
    if (parent)
    {
        parent->ComputeLocalPoint(s, screen, inverseAspect);
        parentRatio = parent->ComputeBoxRatio(inverseAspect);
    }
    const f32 w = ComputeEffectiveWidth(inverseAspect, parentRatio);
    const f32 h = size.y;
    Vector2 offset;
    GetOriginOffset(offset);
    out = Vector2{(s.x - position.x - w * offset.x * 0.5f) * 2.0f * Math::SafeInverse(w),
                  (s.y - position.y - h * offset.y * 0.5f) * 2.0f * Math::SafeInverse(h)};
}

// Also guards the callers' use of `tree`: with no tree or a null `other` it is false, and they
// return before reading the aspect ratio.
bool HUDElement::BelongsToSameTree(HUDElement *other) const
{
    return other && tree && tree->HasComponent(other);
}

// Places this element's position on a point of the other's box, where `anchor` runs from -1 to 1.
// The position is kept in the parent's space, so the screen point is converted when there is a
// parent. The element's own size and origin are not considered.
void HUDElement::MatchScreenSpacePoint(HUDElement *other, const Vector2 &anchor)
{
    if (!BelongsToSameTree(other))
        return;
    Vector2 p;
    other->ComputeScreenSpacePoint(p, anchor, tree->inverseAspectRatio);
    if (parent)
        parent->ComputeLocalPoint(position, p, tree->inverseAspectRatio);
    else
        position = p;
}

void HUDElement::MatchScreenSpaceCenter(HUDElement *other)
{
    MatchScreenSpacePoint(other, Vector2{0.0f, 0.0f});
}

void HUDElement::MatchScreenSpaceTopLeftCorner(HUDElement *other)
{
    // In anchors -1 is left and 1 is right, while y grows upwards, so the top is 1 and the bottom
    // -1.
    MatchScreenSpacePoint(other, Vector2{-1.0f, 1.0f});
}

void HUDElement::MatchScreenSpaceTopRightCorner(HUDElement *other)
{
    MatchScreenSpacePoint(other, Vector2{1.0f, 1.0f});
}

void HUDElement::MatchScreenSpaceBottomLeftCorner(HUDElement *other)
{
    MatchScreenSpacePoint(other, Vector2{-1.0f, -1.0f});
}

void HUDElement::MatchScreenSpaceBottomRightCorner(HUDElement *other)
{
    MatchScreenSpacePoint(other, Vector2{1.0f, -1.0f});
}

// Measures the other box between its opposite corners, after bringing both into the space of this
// element's parent. Corners at x 0.75 and 0.25 give an extent of 0.5, in the same unit as `size`.
// On false, `extent` is left unwritten.
bool HUDElement::GetExtentInParentSpace(HUDElement *other, Vector2 &extent) const
{
    if (!BelongsToSameTree(other))
        return false;
    const f32 k = tree->inverseAspectRatio;
    Vector2 a, b;
    other->ComputeScreenSpacePoint(a, Vector2{1.0f, 1.0f}, k);
    other->ComputeScreenSpacePoint(b, Vector2{-1.0f, -1.0f}, k);
    if (parent)
    {
        parent->ComputeLocalPoint(a, a, k);
        parent->ComputeLocalPoint(b, b, k);
    }
    extent = Vector2{a.x - b.x, a.y - b.y};
    return true;
}

void HUDElement::MatchScreenSpaceWidth(HUDElement *other)
{
    Vector2 extent;
    // Goes through SetSize so that the text layout and the focus follow the new size; the height
    // is passed back unchanged.
    if (GetExtentInParentSpace(other, extent))
        SetSize(Vector2{extent.x, size.y});
}

void HUDElement::MatchScreenSpaceHeight(HUDElement *other)
{
    Vector2 extent;
    if (GetExtentInParentSpace(other, extent))
        SetSize(Vector2{size.x, extent.y});
}

// Gives the thumb in slider space, where the box runs from 0 to 1, unlike the -1 to 1 of the point
// conversions. `k` is the thumb's share of the width for horizontal sliders, and its inverse is
// the share of the height for vertical ones.
void HUDElement::GetSliderThumb(Vector2 &center, Vector2 &halfExtent, f32 k) const
{
    // A slider without a range keeps its thumb at the start.
    const s32 range = s32(sliderMaximum) - s32(sliderMinimum);
    // Signed arithmetic lets a reversed range work: minimum 10, maximum 0 and value 5 give -5 /
    // -10 = 0.5. The result is not clamped, so the value has to lie within the range for the thumb
    // to stay inside the box.
    const f32 t = range ? f32(s32(sliderValue) - s32(sliderMinimum)) / f32(range) : 0.0f;
    switch (progressType)
    {
    case 1:
        halfExtent = Vector2{k * 0.5f, 0.5f};
        // Runs from right to left. With k 0.1 and t 0.2 the centre is 0.05 + 0.9 x 0.8 = 0.77,
        // where the default case gives 0.05 + 0.9 x 0.2 = 0.23.
        center = Vector2{k * 0.5f + (1.0f - k) * (1.0f - t), 0.5f};
        break;
    case 2:
        halfExtent = Vector2{0.5f, 0.5f * Math::SafeInverse(k)};
        // Runs along y from 0 upwards. With k 4 the thumb is 0.25 high, and its centre goes from
        // 0.125 at t 0 to 0.875 at t 1, so it ends flush with both edges. Case 3 is the same with
        // t reversed.
        center = Vector2{0.5f, halfExtent.y + (1.0f - Math::SafeInverse(k)) * t};
        break;
    case 3:
        halfExtent = Vector2{0.5f, 0.5f * Math::SafeInverse(k)};
        center = Vector2{0.5f, halfExtent.y + (1.0f - Math::SafeInverse(k)) * (1.0f - t)};
        break;
    default:
        halfExtent = Vector2{k * 0.5f, 0.5f};
        center = Vector2{k * 0.5f + (1.0f - k) * t, 0.5f};
        break;
    }
}

void HUDElement::GetSliderThumbMin(Vector2 &out, f32 pixelAspect) const
{
    Vector2 center, half;
    GetSliderThumb(center, half, pixelAspect);
    // In the default case with k 0.1 and t 0.2, the thumb spans x from 0.23 - 0.05 = 0.18 to 0.28,
    // the latter coming from GetSliderThumbMax.
    out = Vector2{center.x - half.x, center.y - half.y};
}

void HUDElement::GetSliderThumbMax(Vector2 &out, f32 pixelAspect) const
{
    Vector2 center, half;
    GetSliderThumb(center, half, pixelAspect);
    out = Vector2{center.x + half.x, center.y + half.y};
}

// Like the setters that follow, this exchanges the reference the element holds; passing null just
// gives it up, which is how ReleaseResources empties the element.
void HUDElement::SetBackgroundImage(GFXTexture *texture)
{
    ReplaceReference(backgroundImage, texture);
}

void HUDElement::SetLabelIcon(GFXTexture *texture)
{
    ReplaceReference(iconImage, texture);
}

void HUDElement::SetCheckUncheckedIcon(GFXTexture *texture)
{
    ReplaceReference(uncheckedIcon, texture);
}

void HUDElement::SetFont(GFXFont *value)
{
    ReplaceReference(font, value);
}

void HUDElement::SetMovie(MOVMovie *value)
{
    ReplaceReference(movie, value);
}

void HUDElement::SetRenderMap(GFXRenderMap *value)
{
    ReplaceReference(renderMap, value);
}

void HUDElement::SetPixelMap(GFXPixelMap *value)
{
    ReplaceReference(pixelMap, value);
}

void HUDElement::SetListItemsBackgroundImage(GFXTexture *texture)
{
    ReplaceReference(listItemsBackgroundImage, texture);
}

void HUDElement::SetListItemsBackgroundImageSelected(GFXTexture *texture)
{
    ReplaceReference(listSelectedRowImage, texture);
}

void HUDElement::SetListScrollBarImage(u32 slot, GFXTexture *texture)
{
    // A slot past the eight images is ignored, and no reference to the texture is kept.
    if (slot < 8)
        ReplaceReference(listScrollBarImages[slot], texture);
}
