// HUDTemplate: creation, the records and their resources, and the resources a template names.
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Keeps three name-keyed tables of heap records, for components, actions and timers, and owns
// those records. Creation, lookup and removal go through the small helpers here, which keep a
// table entry and its record together. Component records in turn hold counted references to
// resources, which their destructor releases. GetReferencedResources walks those slots to list
// what the template depends on.
template <typename T> T *AddRecord(StringHashTable<T *, kMemHUD> &table, const String &name)
{
    u32 index;
    if (name.IsEmpty() || table.Find(name, index))
        return nullptr;
    T *record = QEL_NEW(T, kMemHUD);
    if (!record)
        return nullptr;
    // A record the table did not take has no owner, so it is deleted here or it would leak.
    if (!table.Add(name, record))
    {
        QEL_DELETE(record);
        return nullptr;
    }
    return record;
}

template <typename T> T *FindRecord(const StringHashTable<T *, kMemHUD> &table, const String &name)
{
    u32 index;
    return table.Find(name, index) ? table.values.items[index] : nullptr;
}

template <typename T> void RemoveRecordAt(StringHashTable<T *, kMemHUD> &table, u32 index)
{
    if (index >= table.keys.count)
        return;
    // The pointer is fetched before RemoveAt, since the index then no longer names this entry, and
    // deleted after it, so the table never holds a dead record.
    T *record = table.values.items[index];
    table.RemoveAt(index);
    QEL_DELETE(record);
}

// Slots whose resource is asked for the resources it names itself.
bool IsNestedSlot(u32 slot)
{
    // Relies on the enum order: slots 1 to 6, font to pixel map, are nested, while the background
    // image and everything from the list images on are not. A slot inserted between those two
    // becomes nested too.
    return slot >= kHUDTemplateFont && slot <= kHUDTemplatePixelMap;
}
} // namespace

HUDTemplateComponent::~HUDTemplateComponent()
{
    for (u32 slot = 0; slot < kHUDTemplateSlotCount; ++slot)
        SetResource(slot, nullptr);
}

void HUDTemplateComponent::SetResource(u32 slot, Resource *resource)
{
    // A slot out of range is ignored and takes no reference. Setting the resource already held
    // changes no count.
    if (slot >= kHUDTemplateSlotCount || resources[slot] == resource)
        return;
    // The new reference is taken before the old one is released, in case the old resource is what
    // keeps the new one alive.
    if (resource)
        resource->AddRef();
    if (resources[slot])
        resources[slot]->Release();
    resources[slot] = resource;
}

// Fields are copied by hand because plain assignment, which is deleted, would duplicate the
// resource pointers without counting them. A field added to the record must be added here as well.
void HUDTemplateComponent::CopyFrom(const HUDTemplateComponent &other)
{
    if (&other == this)
        return;
    parentName = other.parentName;
    kind = other.kind;
    origin = other.origin;
    flags = other.flags;
    position = other.position;
    size = other.size;
    rotation = other.rotation;
    opacity = other.opacity;
    fillMode = other.fillMode;
    blendMode = other.blendMode;
    shapeType = other.shapeType;
    zOrder = other.zOrder;
    cornerRadius = other.cornerRadius;
    backgroundColor = other.backgroundColor;
    foregroundColor = other.foregroundColor;
    borderColor = other.borderColor;
    uvOffset = other.uvOffset;
    uvScale = other.uvScale;
    addressingModeU = other.addressingModeU;
    addressingModeV = other.addressingModeV;
    for (u32 i = 0; i < 4; ++i)
        eventActions[i] = other.eventActions[i];
    text = other.text;
    firstAction = other.firstAction;
    secondAction = other.secondAction;
    kindFlags = other.kindFlags;
    progressValue = other.progressValue;
    progressType = other.progressType;
    sliderType = other.sliderType;
    sliderValue = other.sliderValue;
    sliderMinimum = other.sliderMinimum;
    sliderMaximum = other.sliderMaximum;
    listFlags = other.listFlags;
    listTextHeight = other.listTextHeight;
    listLetterSpacing = other.listLetterSpacing;
    listLineSpacing = other.listLineSpacing;
    listCase = other.listCase;
    listEncoding = other.listEncoding;
    listDirection = other.listDirection;
    listLeftMargin = other.listLeftMargin;
    listRightMargin = other.listRightMargin;
    listRowHeight = other.listRowHeight;
    for (u32 i = 0; i < 7; ++i)
        listColors[i] = other.listColors[i];
    listBarWidth = other.listBarWidth;
    listArrowHeight = other.listArrowHeight;
    // Going through SetResource keeps the counts right, and a slot empty in the source is emptied
    // here too.
    for (u32 slot = 0; slot < kHUDTemplateSlotCount; ++slot)
        SetResource(slot, other.resources[slot]);
}

bool HUDTemplate::Create(Resource **out)
{
    return CreateInstance<HUDTemplate, kMemHUD>(out, "hud template");
}

HUDTemplate::HUDTemplate() : Resource(kResourceHUDTemplate)
{
    SetFlag(kFlagSavable, true);
}

HUDTemplate::~HUDTemplate()
{
    // The tables hold bare pointers, so the records are deleted before the tables are cleared.
    RemoveAllComponents();
    RemoveAllActions();
    RemoveAllTimers();
    initialAction.Clear();
    components.Clear(true);
    actions.Clear(true);
    timers.Clear(true);
}

HUDTemplateComponent *HUDTemplate::CreateComponent(const String &recordName, u8 kind)
{
    HUDTemplateComponent *record = AddRecord(components, recordName);
    if (!record)
        return nullptr;
    // The kind is stored unchecked, and the modified flag is set only once the record exists.
    record->kind = kind;
    SetModified(true);
    return record;
}

HUDTemplateAction *HUDTemplate::CreateAction(const String &recordName)
{
    HUDTemplateAction *record = AddRecord(actions, recordName);
    if (record)
        SetModified(true);
    return record;
}

HUDTemplateTimer *HUDTemplate::CreateTimer(const String &recordName)
{
    HUDTemplateTimer *record = AddRecord(timers, recordName);
    if (record)
        SetModified(true);
    return record;
}

HUDTemplateComponent *HUDTemplate::GetComponent(const String &recordName) const
{
    return FindRecord(components, recordName);
}

HUDTemplateAction *HUDTemplate::GetAction(const String &recordName) const
{
    return FindRecord(actions, recordName);
}

// Works depth first: with a label in a panel in a window, removing the window deletes the label,
// then the panel, then the window. An unknown name returns early and leaves the modified flag
// alone.
void HUDTemplate::RemoveComponent(const String &recordName)
{
    u32 index;
    if (!components.Find(recordName, index))
        return;
    // Children first; each removal may shift the table, so the search starts over.
    for (bool found = true; found;)
    {
        found = false;
        for (u32 i = 0; i < components.keys.count; ++i)
        {
            // The second test skips a record that names itself as its parent, which would
            // otherwise recurse without end.
            if (components.values.items[i]->parentName.Equals(recordName.GetBuffer()) &&
                !components.keys.items[i].Equals(recordName.GetBuffer()))
            {
                // A copy, because the key in the table goes away during the call that is given
                // this name.
                const String child = components.keys.items[i];
                RemoveComponent(child);
                found = true;
                break;
            }
        }
    }
    // Looked up again, since removing children may have moved the record from the index found at
    // the start.
    if (components.Find(recordName, index))
        RemoveRecordAt(components, index);
    SetModified(true);
}

void HUDTemplate::RemoveAction(const String &recordName)
{
    u32 index;
    if (actions.Find(recordName, index))
        RemoveActionAt(index);
}

void HUDTemplate::RemoveTimer(const String &recordName)
{
    u32 index;
    if (timers.Find(recordName, index))
        RemoveTimerAt(index);
}

// Removes this one record only. Unlike RemoveComponent it leaves the children, whose parentName
// then names no record.
void HUDTemplate::RemoveComponentAt(u32 index)
{
    RemoveRecordAt(components, index);
    SetModified(true);
}

void HUDTemplate::RemoveActionAt(u32 index)
{
    RemoveRecordAt(actions, index);
    SetModified(true);
}

void HUDTemplate::RemoveTimerAt(u32 index)
{
    RemoveRecordAt(timers, index);
    SetModified(true);
}

// The last record first, so that no removal moves the others.
void HUDTemplate::RemoveAllComponents()
{
    // Calls the helper directly and so, unlike the single removals, leaves the modified flag as it
    // is; the action and timer versions do the same.
    while (components.keys.count)
        RemoveRecordAt(components, components.keys.count - 1);
}

void HUDTemplate::RemoveAllActions()
{
    while (actions.keys.count)
        RemoveRecordAt(actions, actions.keys.count - 1);
}

void HUDTemplate::RemoveAllTimers()
{
    while (timers.keys.count)
        RemoveRecordAt(timers, timers.keys.count - 1);
}

bool HUDTemplate::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    bool any = false;
    for (u32 i = 0; i < components.values.count; ++i)
    {
        const HUDTemplateComponent *record = components.values.items[i];
        for (u32 slot = 0; slot < kHUDTemplateSlotCount; ++slot)
        {
            Resource *resource = record->resources[slot];
            if (!resource)
                continue;
            // The filter decides only whether this resource is listed itself. One that fails it is
            // still asked below for the resources it names, so a font of an unwanted type can
            // contribute wanted ones.
            if ((typeFilter == kAllTypes || typeFilter == resource->GetType()) &&
                (!onlyModified || resource->IsModified()))
            {
                // The entry carries type and name rather than a pointer, so the list keeps no
                // resource alive.
                ResourceReference reference;
                reference.type = static_cast<u8>(resource->GetType());
                reference.name = resource->GetName();
                // The call stands left of the || so that it always runs; with any first, nothing
                // more would be added after the first success.
                any = out.AddUnique(reference) || any;
            }
            if (IsNestedSlot(slot))
                any = resource->GetReferencedResources(typeFilter, out, onlyModified) || any;
        }
    }
    return any;
}
