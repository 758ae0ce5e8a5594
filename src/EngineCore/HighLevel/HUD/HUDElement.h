// HUDElement: one component of a user's HUD: its box in the parent's space, its look, its
// text, list and kind fields, its children and its place among its siblings.
#pragma once

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Vector2.h"

class GFXFont;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class HUDTree;
class MOVMovie;

// Component kinds, the values of the script constants hud.kComponentType*.
enum HUDComponentType : u8
{
    kHUDComponentContainer = 1,
    kHUDComponentButton = 2,
    kHUDComponentList = 3,
    kHUDComponentLabel = 4,
    kHUDComponentPicture = 5,
    kHUDComponentEdit = 6,
    kHUDComponentMovie = 7,
    kHUDComponentProgress = 8,
    // A view of the camera capture: counts as one capture user while it has this kind.
    kHUDComponentCaptureView = 10,
    kHUDComponentSlider = 11,
    kHUDComponentRenderMap = 12,
    kHUDComponentPixelMap = 14,
    kHUDComponentCheck = 15,
};

// Bits of HUDElement::flags.
enum HUDElementFlags : u32
{
    kHUDFlagVisible = 0x1,
    kHUDFlagActive = 0x2,
    kHUDFlagFocusable = 0x4,
    kHUDFlagAspectInvariant = 0x8,
    kHUDFlagTextAntialiasing = 0x10,
    kHUDFlagIgnoredByMouse = 0x20,
    kHUDFlagPixelAdjusted = 0x40,
};

// Bits of HUDElement::kindFlags: the list flags, and the Edit's and Check's one bit each.
enum HUDKindFlags : u8
{
    kHUDListSingleSelection = 0x2,
    kHUDListSmoothScrolling = 0x4,
    kHUDListSelectionDisabled = 0x8,
    kHUDListMouseWheel = 0x10,
    kHUDListTogglingDisabled = 0x20,
    kHUDListFingerScrolling = 0x40,
    kHUDEditSecure = 0x2,
    kHUDCheckChecked = 0x2,
};

// Slots of HUDElement::eventActions, one per event type.
enum HUDEventSlot : u8
{
    kHUDEventKeyUp = 0,
    kHUDEventKeyDown = 1,
    kHUDEventKeyRight = 2,
    kHUDEventKeyLeft = 3,
    kHUDEventGainFocus = 4,
    kHUDEventLooseFocus = 5,
    kHUDEventMouseEnter = 6,
    kHUDEventMouseLeave = 7,
    kHUDEventSlotCount = 8,
};

// Text encodings of a component.
enum HUDTextEncoding : u8
{
    kHUDEncodingASCII = 0,
    kHUDEncodingUTF8 = 1,
};

// A component's opacity modulation, stored as the script passes it.
struct HUDOpacityWave
{
    u32 type;
    f32 base;
    f32 amplitude;
    f32 phase;
    f32 frequency;
};

// One list row: a text and an icon per column. The icons hold a reference each.
struct HUDListItem
{
    static constexpr u32 kSelected = 0x2;

    HUDListItem() : flags(0) {}
    ~HUDListItem();
    HUDListItem(const HUDListItem &) = delete;
    HUDListItem &operator=(const HUDListItem &) = delete;

    u32 flags;
    Array<String, kMemHUD> texts;
    Array<GFXTexture *, kMemHUD> icons;
};

struct HUDListColumn
{
    // A fraction of the list width, as the script gives it (not normalised).
    f32 width;
    u8 horizontalAlignment;
    u8 verticalAlignment;
};

// What the text drawer may keep of a laid-out text; a change of the text or its layout stores
// 0 in `valid`. Nothing creates one yet, so the pointer normally stays null.
struct HUDTextLayoutCache
{
    u32 valid;
};

// A plain record created, owned and destroyed by its tree. Positions and sizes are in the
// parent's space (each axis -1 to 1 across the parent box, y up); colours are 0xRRGGBBAA.
// Main thread only.
class HUDElement
{
  public:
    static constexpr u16 kDefaultEditMaxLength = 1024;
    // The edit cursor, and an unset highlight bound.
    static constexpr u16 kNoCursor = 0xFFFF;
    // The highest list column a text or icon can be set in: a script-given index above it
    // would grow a row without bound.
    static constexpr u32 kMaxListColumn = 255;

    HUDElement();
    // Leaves the parent, releases the resources, and destroys the children through the tree,
    // last first. The tree has already unlinked the component from its own lists.
    ~HUDElement();
    HUDElement(const HUDElement &) = delete;
    HUDElement &operator=(const HUDElement &) = delete;

    // Called once, by the tree, right after construction: the kind and its starting flags.
    void SetType(u8 type);
    u8 GetType() const { return kind; }
    HUDTree *GetTree() const { return tree; }
    void SetTree(HUDTree *owner) { tree = owner; }
    HUDElement *GetParent() const { return parent; }
    u32 GetChildCount() const { return children.count; }
    HUDElement *GetChildAt(u32 index) const { return children.items[index]; }
    // The tree's sort reorders the children in place.
    Array<HUDElement *, kMemHUD> &GetChildren() { return children; }

    // Flag and look setters with their focus rules: clearing visible or active, an opacity
    // of 0 and a size of (0, 0) drop the tree's focus when it is this component.
    void SetVisible(bool visible);
    void SetActive(bool active);
    void SetOpacity(u8 value);
    void SetSize(const Vector2 &value);
    void SetZOrder(u8 value);
    // Allocates the wave on first use; nothing changes when that fails.
    void SetOpacityWaveModifier(u32 type, f32 base, f32 amplitude, f32 phase, f32 frequency);
    const HUDOpacityWave *GetOpacityWave() const { return opacityWave; }
    // Stores 0 in the layout cache's valid word when a cache is attached.
    void InvalidateTextLayout();

    // Children (Containers only). Adding takes the child off its old parent or the root list
    // and refuses this component itself or one of its ancestors (a cycle).
    void AddChild(HUDElement *child);
    void RemoveChild(HUDElement *child);
    // True when `other` is this component or one of its ancestors.
    bool IsSelfOrAncestor(const HUDElement *other) const;

    // Geometry. `inverseAspect` is the tree's viewport height over width.
    // The position point's place in half sizes, per origin (inline: hit testing asks it of every
    // candidate).
    void GetOriginOffset(Vector2 &out) const
    {
        static const Vector2 kOffsets[9] = {{0, 0},  {1, 0},   {-1, 0}, {0, -1}, {0, 1},
                                            {1, -1}, {-1, -1}, {1, 1},  {-1, 1}};
        out = origin < 9 ? kOffsets[origin] : Vector2{0.0f, 0.0f};
    }
    // The component's on-screen height over width relative to the viewport's.
    f32 ComputeBoxRatio(f32 inverseAspect) const;
    // The width used for placement: the size x, scaled for aspect invariant components.
    f32 ComputeEffectiveWidth(f32 inverseAspect, f32 parentRatio) const;
    // Own space (each axis -1 to 1 across the box) to viewport space, and back.
    void ComputeScreenSpacePoint(Vector2 &out, const Vector2 &local, f32 inverseAspect) const;
    void ComputeLocalPoint(Vector2 &out, const Vector2 &screen, f32 inverseAspect) const;
    // Move the position point onto another component's centre or corner; nothing when it is
    // null or not of this component's tree.
    void MatchScreenSpaceCenter(HUDElement *other);
    void MatchScreenSpaceTopLeftCorner(HUDElement *other);
    void MatchScreenSpaceTopRightCorner(HUDElement *other);
    void MatchScreenSpaceBottomLeftCorner(HUDElement *other);
    void MatchScreenSpaceBottomRightCorner(HUDElement *other);
    void MatchScreenSpaceWidth(HUDElement *other);
    void MatchScreenSpaceHeight(HUDElement *other);
    // Slider thumb corners in the slider's unit square; `pixelAspect` is its on-screen
    // height over width.
    void GetSliderThumbMin(Vector2 &out, f32 pixelAspect) const;
    void GetSliderThumbMax(Vector2 &out, f32 pixelAspect) const;

    // Resource setters: the same pointer does nothing; else the old one is released and the
    // new one gains a reference.
    void SetBackgroundImage(GFXTexture *texture);
    void SetLabelIcon(GFXTexture *texture);
    void SetSliderThumbImage(GFXTexture *texture) { SetLabelIcon(texture); }
    void SetCheckCheckedIcon(GFXTexture *texture) { SetLabelIcon(texture); }
    void SetCheckUncheckedIcon(GFXTexture *texture);
    void SetFont(GFXFont *value);
    void SetButtonFont(GFXFont *value) { SetFont(value); }
    void SetCheckFont(GFXFont *value) { SetFont(value); }
    void SetEditFont(GFXFont *value) { SetFont(value); }
    void SetLabelFont(GFXFont *value) { SetFont(value); }
    void SetListTextFont(GFXFont *value) { SetFont(value); }
    void SetMovie(MOVMovie *value);
    void SetRenderMap(GFXRenderMap *value);
    void SetPixelMap(GFXPixelMap *value);
    GFXTexture *GetBackgroundImage() const { return backgroundImage; }
    GFXTexture *GetIconImage() const { return iconImage; }
    GFXTexture *GetUncheckedIcon() const { return uncheckedIcon; }
    GFXFont *GetFont() const { return font; }
    MOVMovie *GetMovie() const { return movie; }
    GFXRenderMap *GetRenderMap() const { return renderMap; }
    GFXPixelMap *GetPixelMap() const { return pixelMap; }

    // Lists (HUDElement_List.cpp). Rows, columns, selection and scrolling.
    s32 AddListItem(const String &text, GFXTexture *icon);
    // Column indices above kMaxListColumn are ignored.
    void SetListItemTextAt(u32 row, u32 column, const String &text);
    void SetListItemIconAt(u32 row, u32 column, GFXTexture *icon);
    void RemoveListItemAt(u32 row);
    void RemoveListAllItems();
    s32 AddListColumn();
    void SetListColumnWidthAt(u32 column, f32 width);
    void SetListColumnTextHAlignmentAt(u32 column, u8 alignment);
    void SetListColumnTextVAlignmentAt(u32 column, u8 alignment);
    u32 GetListItemCount() const { return listItems.count; }
    const HUDListItem &GetListItemAt(u32 row) const { return listItems.items[row]; }
    u32 GetListColumnCount() const { return listColumns.count; }
    const HUDListColumn &GetListColumnAt(u32 column) const { return listColumns.items[column]; }
    bool SelectListItemAt(u32 row, bool select);
    void SelectListAllItems(bool select);
    bool ToggleListItemAt(u32 row);
    u32 GetListSelectedItemCount() const;
    s32 GetListSelectedItemAt(u32 n) const;
    void EnableListSelection(bool enable);
    void EnableListSingleSelection(bool enable) { SetKindFlag(kHUDListSingleSelection, enable); }
    void EnableListSingleSelectionToggling(bool enable) { SetKindFlag(kHUDListTogglingDisabled, !enable); }
    void EnableListSmoothScrolling(bool enable) { SetKindFlag(kHUDListSmoothScrolling, enable); }
    void EnableListMouseWheelHandling(bool enable) { SetKindFlag(kHUDListMouseWheel, enable); }
    void EnableListFingerScrolling(bool enable) { SetKindFlag(kHUDListFingerScrolling, enable); }
    f32 GetListMaxVerticalScrollPos() const;
    f32 SetListVerticalScrollPos(f32 position);
    f32 GetListVerticalScrollPos() const { return listShownScroll; }
    void ScrollListDown();
    void ScrollListUp();
    void UpdateListSmoothScrolling();
    s32 GetListFirstVisibleItem(f32 &hiddenAbove) const;
    s32 GetListLastVisibleItem(f32 &hiddenBelow) const;
    // List-local geometry: (0, 0) is the bottom left corner of the list box, (1, 1) the top
    // right one.
    void GetListItemsAreaMin(Vector2 &out) const;
    void GetListItemsAreaMax(Vector2 &out) const;
    void GetListScrollBarTrackMin(Vector2 &out) const;
    void GetListScrollBarTrackMax(Vector2 &out) const;
    void GetListScrollBarThumbMin(Vector2 &out) const;
    void GetListScrollBarThumbMax(Vector2 &out) const;
    void GetListScrollBarTopArrowMin(Vector2 &out) const;
    void GetListScrollBarTopArrowMax(Vector2 &out) const;
    void GetListScrollBarBottomArrowMin(Vector2 &out) const;
    void GetListScrollBarBottomArrowMax(Vector2 &out) const;
    // The list's images, in the order of listScrollBarImages for the eight bar images.
    void SetListItemsBackgroundImage(GFXTexture *texture);
    void SetListItemsBackgroundImageSelected(GFXTexture *texture);
    void SetListScrollBarImage(u32 slot, GFXTexture *texture);
    void SetListScrollBarArrowTopImage(GFXTexture *texture) { SetListScrollBarImage(0, texture); }
    void SetListScrollBarArrowBottomImage(GFXTexture *texture) { SetListScrollBarImage(1, texture); }
    void SetListScrollBarBackgroundTopImage(GFXTexture *texture) { SetListScrollBarImage(2, texture); }
    void SetListScrollBarBackgroundMiddleImage(GFXTexture *texture) { SetListScrollBarImage(3, texture); }
    void SetListScrollBarBackgroundBottomImage(GFXTexture *texture) { SetListScrollBarImage(4, texture); }
    void SetListScrollBarForegroundTopImage(GFXTexture *texture) { SetListScrollBarImage(5, texture); }
    void SetListScrollBarForegroundMiddleImage(GFXTexture *texture) { SetListScrollBarImage(6, texture); }
    void SetListScrollBarForegroundBottomImage(GFXTexture *texture) { SetListScrollBarImage(7, texture); }
    GFXTexture *GetListItemsBackgroundImage() const { return listItemsBackgroundImage; }
    GFXTexture *GetListItemsBackgroundImageSelected() const { return listSelectedRowImage; }
    GFXTexture *GetListScrollBarImage(u32 slot) const { return listScrollBarImages[slot]; }

    // Texts and the edit cursor (HUDElement_Text.cpp). Offsets are in bytes.
    const String &GetText() const { return text; }
    // A Label's, Button's or Check's text: stored as given (no cut, no cursor).
    void SetText(const String &value);
    // An Edit's text, cut to its first maximum-length bytes; the cursor goes to its end.
    void SetEditText(const String &value);
    void GetEditTextBeforeCursor(String &out) const;
    void GetEditTextAfterCursor(String &out) const;
    u16 GetEditCursorPosition(bool inCharacters) const;
    void SetEditCursorPosition(u16 position, bool inCharacters);
    void MoveEditCursorRight();
    void MoveEditCursorLeft();
    void InsertEditCharacter(u8 character);
    void InsertEditBytes(const u8 *bytes, u8 count);
    void DeleteEditCharacter();
    void DeleteEditCharacterBefore();
    void SetEditTextEncoding(u8 encoding);
    void SetEditSecure(bool secure);
    void SetCheckState(bool checked) { SetKindFlag(kHUDCheckChecked, checked); }
    void SetEditHighlightStart(u16 value) { highlightFirst = ClampHighlight(value); }
    void SetEditHighlightEnd(u16 value) { highlightLast = ClampHighlight(value); }
    // Lines the text takes in the box with the component's font; 0 without font or text.
    u32 GetTextTotalLineCount() const;
    // The index of the glyph nearest to a viewport point; the cursor unchanged without font or
    // text.
    u16 GetEditCursorAtPoint(const Vector2 &point) const;
    void SetEditMaxLength(u16 length) { maxTextLength = length; }
    u16 GetEditMaxLength() const { return maxTextLength; }
    u16 GetEditCursor() const { return editCursor; }

    // Stored action pointers: a destroyed action leaves its link behind, which the tree's
    // membership test rejects. First: Button on-click, Check on-checked, List
    // on-selection-changed. Second: Button on-clicked, Check on-unchecked, Edit and Slider
    // on-changed.
    HUDActionLink firstKindAction;
    HUDActionLink secondKindAction;
    HUDActionLink eventActions[kHUDEventSlotCount];

    // Plain values that their users read and write directly.
    u32 sortKey;
    u32 flags;
    Vector2 position;
    Vector2 size;
    f32 rotation;
    u8 origin;
    u8 opacity;
    u8 fillMode;
    u8 blendMode;
    u8 shapeType;
    f32 cornerRadius;
    f32 ellipseMinAngle;
    f32 ellipseMaxAngle;
    u32 backgroundColor;
    u32 foregroundColor;
    u32 borderColor;
    Vector2 backgroundUVOffset;
    Vector2 backgroundUVScale;
    u8 addressingModeU;
    u8 addressingModeV;
    u8 progressValue;
    u8 progressType;
    u8 textHorizontalAlignment;
    u8 textVerticalAlignment;
    s16 sliderMinimum;
    s16 sliderMaximum;
    s16 sliderValue;
    f32 listIconsHeight;
    f32 textHeight;
    f32 letterSpacing;
    f32 lineSpacing;
    f32 listTextLeftMargin;
    f32 listTextRightMargin;
    u16 displayRangeFirst;
    u16 displayRangeLast;
    u16 maxTextLength;
    u8 textCase;
    u8 zOrder;
    u16 editCursor;
    u16 highlightFirst;
    u16 highlightLast;
    u32 listOddRowColor;
    u32 listEvenRowColor;
    u32 listSelectedRowColor;
    u32 listSelectedTextColor;
    f32 listRowHeight;
    f32 listTargetScroll;
    f32 listShownScroll;
    f32 listScrollBarWidth;
    f32 listArrowHeight;
    u8 kindFlags;
    u8 textEncoding;
    u8 textDirection;
    u32 listScrollBarColors[3];
    Timer scrollStopwatch;
    HUDTextLayoutCache *textLayoutCache;

    // Creation serial given by the tree, checked by the handle arguments of action streams.
    void SetSerial(u64 value) { serial = value; }
    u64 GetSerial() const { return serial; }

  private:
    void SetKindFlag(u8 bit, bool set) { kindFlags = set ? u8(kindFlags | bit) : u8(kindFlags & ~bit); }
    void DropFocus();
    void MatchScreenSpacePoint(HUDElement *other, const Vector2 &anchor);
    bool BelongsToSameTree(HUDElement *other) const;
    // The other component's on-screen size in this component's parent space; false when it
    // is not of this tree.
    bool GetExtentInParentSpace(HUDElement *other, Vector2 &extent) const;
    void GetSliderThumb(Vector2 &center, Vector2 &halfExtent, f32 pixelAspect) const;
    u16 ClampHighlight(u16 value) const;
    void ReleaseResources();

    u8 kind;
    String text;
    HUDElement *parent;
    HUDTree *tree;
    Array<HUDElement *, kMemHUD> children;
    GFXTexture *backgroundImage;
    GFXTexture *iconImage;
    GFXTexture *uncheckedIcon;
    GFXFont *font;
    MOVMovie *movie;
    GFXRenderMap *renderMap;
    GFXPixelMap *pixelMap;
    GFXTexture *listItemsBackgroundImage;
    GFXTexture *listSelectedRowImage;
    GFXTexture *listScrollBarImages[8];
    Array<HUDListItem, kMemHUD> listItems;
    Array<HUDListColumn, kMemHUD> listColumns;
    HUDOpacityWave *opacityWave;
    u64 serial = 0;
};
