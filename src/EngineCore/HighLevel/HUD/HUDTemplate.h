// HUDTemplate: the HUD template resource: named component records, actions (command texts)
// and timers, and the initial action, read from and written to its file; HUDTree makes a live
// instance of it (HUDTree_Template.cpp).
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Vector2.h"

class File;

// The resources a component record holds, one reference each, in the order they are listed
// by HUDTemplate::ListReferencedResources. The scroll bar images are listed bottom arrow, top
// arrow, track bottom, middle, top, thumb bottom, middle, top.
enum HUDTemplateSlot : u8
{
    kHUDTemplateBackgroundImage = 0,
    // The text font of a Label, Edit, Check, Button or List.
    kHUDTemplateFont,
    kHUDTemplateCheckedIcon,
    kHUDTemplateUncheckedIcon,
    kHUDTemplateMovie,
    kHUDTemplateRenderMap,
    kHUDTemplatePixelMap,
    kHUDTemplateListItemsBackground,
    kHUDTemplateListSelectedRow,
    kHUDTemplateScrollBarFirst,
    kHUDTemplateSliderThumb = kHUDTemplateScrollBarFirst + 8,
    kHUDTemplateSlotCount,
};

// The text properties of a Label, Edit, Check or Button record (its font is in the slots).
struct HUDTemplateText
{
    String text;
    f32 height = 0.0f;
    f32 letterSpacing = 0.0f;
    f32 lineSpacing = 0.0f;
    u8 textCase = 0;
    u8 encoding = 0;
    u8 direction = 0;
    u8 horizontalAlignment = 0;
    u8 verticalAlignment = 0;
};

// One component record; a new one is all zeros and empty names but for its kind.
struct HUDTemplateComponent
{
    HUDTemplateComponent() = default;
    // Releases the held resources.
    ~HUDTemplateComponent();
    HUDTemplateComponent(const HUDTemplateComponent &) = delete;
    HUDTemplateComponent &operator=(const HUDTemplateComponent &) = delete;
    // Copies every field, taking a reference on every resource and releasing those held before.
    void CopyFrom(const HUDTemplateComponent &other);
    // Holds the resource (one reference), releasing the one the slot held.
    void SetResource(u32 slot, Resource *resource);

    String parentName;
    u8 kind = 0;
    u8 origin = 0;
    u32 flags = 0;
    Vector2 position = {0.0f, 0.0f};
    Vector2 size = {0.0f, 0.0f};
    f32 rotation = 0.0f;
    u8 opacity = 0;
    u8 fillMode = 0;
    u8 blendMode = 0;
    u8 shapeType = 0;
    u8 zOrder = 0;
    f32 cornerRadius = 0.0f;
    u32 backgroundColor = 0;
    u32 foregroundColor = 0;
    u32 borderColor = 0;
    Vector2 uvOffset = {0.0f, 0.0f};
    Vector2 uvScale = {0.0f, 0.0f};
    u8 addressingModeU = 0;
    u8 addressingModeV = 0;
    // Gain focus, loose focus, mouse enter, mouse leave.
    String eventActions[4];
    // Label, Edit, Check and Button.
    HUDTemplateText text;
    // The kind's own action names: Button on-click and on-clicked, Check on-checked and
    // on-unchecked, Edit and Slider on-changed (first), List on-selection-changed (first).
    String firstAction;
    String secondAction;
    // Edit (1: secure) and Check (kept as read) flags.
    u8 kindFlags = 0;
    u8 progressValue = 0;
    u8 progressType = 0;
    u8 sliderType = 0;
    s16 sliderValue = 0;
    s16 sliderMinimum = 0;
    s16 sliderMaximum = 0;
    // List: 1 single selection, 2 smooth scrolling, 4 selection disabled, 8 mouse wheel,
    // 0x10 single-selection toggling disabled, 0x20 finger scrolling.
    u8 listFlags = 0;
    f32 listTextHeight = 0.0f;
    f32 listLetterSpacing = 0.0f;
    f32 listLineSpacing = 0.0f;
    u8 listCase = 0;
    u8 listEncoding = 0;
    u8 listDirection = 0;
    f32 listLeftMargin = 0.0f;
    f32 listRightMargin = 0.0f;
    f32 listRowHeight = 0.0f;
    // Odd row, even row, selected row background, selected row text, track, thumb, arrows.
    u32 listColors[7] = {};
    f32 listBarWidth = 0.0f;
    f32 listArrowHeight = 0.0f;
    Resource *resources[kHUDTemplateSlotCount] = {};
};

struct HUDTemplateAction
{
    Array<String, kMemHUD> commands;
    // Kept as read and written back; nothing uses it.
    String extra;
};

struct HUDTemplateTimer
{
    u32 tickMilliseconds = 0;
    String onTickAction;
};

class HUDTemplate : public Resource
{
  public:
    // The file format version Save writes and the highest Load knows.
    static constexpr u8 kFileVersion = 12;
    // The scroll bar images as the file (and HUDElement) orders them (top arrow, bottom arrow,
    // track top, middle, bottom, thumb top, middle, bottom), by their place after
    // kHUDTemplateScrollBarFirst.
    static constexpr u8 kScrollBarSlotOfFileIndex[8] = {1, 0, 4, 3, 2, 7, 6, 5};

    // The resource factory's create function: a new HUD template with one reference, or null
    // after "Not enough memory to allocate hud template".
    static bool Create(Resource **out);

    HUDTemplate();
    ~HUDTemplate() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(HUDTemplate); }
    bool Load() override;
    // Removes every record, then loads.
    bool Reload() override;
    // Writes the file at kFileVersion (HUDTemplate_File.cpp). Refused, with a warning, for
    // more than 65535 actions or timers, which the file counts in 16 bits.
    bool Save() override;
    // The resources of the records, each once, then those the fonts, icons, movies and maps
    // name themselves.
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    bool ListReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
    {
        return GetReferencedResources(typeFilter, out, onlyModified);
    }

    // Records. Creation sets the modified flag and gives null for an empty or taken name or
    // when memory runs out.
    HUDTemplateComponent *CreateComponent(const String &name, u8 kind);
    HUDTemplateAction *CreateAction(const String &name);
    HUDTemplateTimer *CreateTimer(const String &name);
    // Removes the records whose parent is this one first, recursively.
    void RemoveComponent(const String &name);
    void RemoveAction(const String &name);
    void RemoveTimer(const String &name);
    void RemoveComponentAt(u32 index);
    void RemoveActionAt(u32 index);
    void RemoveTimerAt(u32 index);
    void RemoveAllComponents();
    void RemoveAllActions();
    void RemoveAllTimers();
    void SetInitialAction(const String &value) { initialAction = value; }
    const String &GetInitialAction() const { return initialAction; }

    // Records in table order: by stored name length, then bytes.
    u32 GetComponentCount() const { return components.keys.count; }
    const String &GetComponentNameAt(u32 index) const { return components.keys.items[index]; }
    HUDTemplateComponent *GetComponentAt(u32 index) const { return components.values.items[index]; }
    HUDTemplateComponent *GetComponent(const String &name) const;
    u32 GetActionCount() const { return actions.keys.count; }
    const String &GetActionNameAt(u32 index) const { return actions.keys.items[index]; }
    HUDTemplateAction *GetActionAt(u32 index) const { return actions.values.items[index]; }
    HUDTemplateAction *GetAction(const String &name) const;
    u32 GetTimerCount() const { return timers.keys.count; }
    const String &GetTimerNameAt(u32 index) const { return timers.keys.items[index]; }
    HUDTemplateTimer *GetTimerAt(u32 index) const { return timers.values.items[index]; }

  private:
    // The rule that gives each component record read from a file a free name
    // (HUDTemplate_File.cpp).
    class ComponentNames;
    bool ReadComponent(File &file, u8 version, ComponentNames &names);
    void ReadAction(File &file, u8 version);
    void ReadTimer(File &file);
    void WriteComponent(File &file, const String &name, HUDTemplateComponent &record) const;

    StringHashTable<HUDTemplateComponent *, kMemHUD> components;
    StringHashTable<HUDTemplateAction *, kMemHUD> actions;
    StringHashTable<HUDTemplateTimer *, kMemHUD> timers;
    String initialAction;
};
