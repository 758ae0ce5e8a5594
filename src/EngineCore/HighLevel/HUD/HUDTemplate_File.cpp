// HUDTemplate: the file, versions 0 to 12: the initial action, the component records, the
// actions and the timers, each in its chunk.
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// List colours of files older than version 6.
const u32 kDefaultListColors[7] = {0x444444ccu, 0x444444ccu, 0x444444ffu, 0xffff00ffu,
                                   0x000000ffu, 0x666666ffu, 0x555555ffu};

u8 ReadU8(File &file)
{
    u8 value = 0;
    file.ReadByte(&value);
    return value;
}

f32 ReadF32(File &file)
{
    f32 value = 0.0f;
    file.ReadFloat(&value);
    return value;
}

u32 ReadU32(File &file)
{
    u32 value = 0;
    file.ReadUInt32(&value);
    return value;
}

s16 ReadS16(File &file)
{
    s16 value = 0;
    file.ReadInt16(&value);
    return value;
}

Vector2 ReadVector(File &file)
{
    f32 value[2] = {0.0f, 0.0f};
    file.ReadVector2(value);
    return Vector2{value[0], value[1]};
}

void WriteVector(File &file, const Vector2 &value)
{
    const f32 pair[2] = {value.x, value.y};
    file.WriteVector2(pair);
}

const char *CouldNotLoadMessage(u32 type)
{
    switch (type)
    {
    case kResourceFont:
        return "Could not load font : '%s'";
    case kResourceMovie:
        return "Could not load movie : '%s'";
    case kResourceRenderMap:
        return "Could not load rendermap : '%s'";
    case kResourcePixelMap:
        return "Could not load pixelmap : '%s'";
    default:
        return "Could not load texture : '%s'";
    }
}

// A stored resource name: looked up beside the template; a missing one warns and stays empty.
void ReadResource(File &file, HUDTemplateComponent &record, u32 slot, u32 type)
{
    String stored;
    file.ReadString(stored);
    if (stored.IsEmpty())
        return;
    ResourceFactory *factory = ResourceContext::Get().factory;
    String path(ResourceContext::Get().GetFolder());
    path.Append(stored);
    Resource *resource = factory ? factory->GetResource(type, path) : nullptr;
    if (!resource)
    {
        Log::WarningF(kLogLoadSave, CouldNotLoadMessage(type), stored.GetBuffer());
        return;
    }
    record.SetResource(slot, resource);
    resource->Release();
}

void WriteResource(File &file, const Resource *resource)
{
    file.WriteString(resource ? Resource::GetWrittenName(resource->GetName()) : String());
}

// The text block of Labels, Buttons, Edits and Checks.
void ReadTextBlock(File &file, u8 version, HUDTemplateComponent &record, bool fontFromVersion0)
{
    HUDTemplateText &text = record.text;
    file.ReadString(text.text);
    text.height = ReadF32(file);
    text.letterSpacing = ReadF32(file);
    text.lineSpacing = version >= 8 ? ReadF32(file) : 0.05f;
    text.textCase = ReadU8(file);
    text.encoding = version >= 11 ? ReadU8(file) : 0;
    text.direction = version >= 12 ? ReadU8(file) : 0;
    text.horizontalAlignment = ReadU8(file);
    text.verticalAlignment = ReadU8(file);
    if (version >= 1 || fontFromVersion0)
        ReadResource(file, record, kHUDTemplateFont, kResourceFont);
}

void WriteTextBlock(File &file, const HUDTemplateComponent &record)
{
    const HUDTemplateText &text = record.text;
    file.WriteString(text.text);
    file.WriteFloat(text.height);
    file.WriteFloat(text.letterSpacing);
    file.WriteFloat(text.lineSpacing);
    file.WriteByte(text.textCase);
    file.WriteByte(text.encoding);
    file.WriteByte(text.direction);
    file.WriteByte(text.horizontalAlignment);
    file.WriteByte(text.verticalAlignment);
    WriteResource(file, record.resources[kHUDTemplateFont]);
}

void ReadListBlock(File &file, u8 version, HUDTemplateComponent &record)
{
    record.listFlags = ReadU8(file);
    record.listTextHeight = ReadF32(file);
    record.listLetterSpacing = ReadF32(file);
    record.listLineSpacing = version >= 8 ? ReadF32(file) : 0.05f;
    record.listCase = ReadU8(file);
    record.listEncoding = version >= 11 ? ReadU8(file) : 0;
    record.listDirection = version >= 12 ? ReadU8(file) : 0;
    record.listLeftMargin = ReadF32(file);
    record.listRightMargin = ReadF32(file);
    ReadResource(file, record, kHUDTemplateFont, kResourceFont);
    file.ReadString(record.firstAction);
    record.listRowHeight = ReadF32(file);
    if (version >= 6)
    {
        ReadResource(file, record, kHUDTemplateListItemsBackground, kResourceTexture);
        ReadResource(file, record, kHUDTemplateListSelectedRow, kResourceTexture);
        for (u32 &color : record.listColors)
            color = ReadU32(file);
        for (u8 slot : HUDTemplate::kScrollBarSlotOfFileIndex)
            ReadResource(file, record, kHUDTemplateScrollBarFirst + slot, kResourceTexture);
    }
    else
    {
        for (u32 i = 0; i < 7; ++i)
            record.listColors[i] = kDefaultListColors[i];
    }
    record.listBarWidth = version >= 10 ? ReadF32(file) : 0.05f;
    record.listArrowHeight = version >= 10 ? ReadF32(file) : 0.05f;
}

void WriteListBlock(File &file, const HUDTemplateComponent &record)
{
    file.WriteByte(record.listFlags);
    file.WriteFloat(record.listTextHeight);
    file.WriteFloat(record.listLetterSpacing);
    file.WriteFloat(record.listLineSpacing);
    file.WriteByte(record.listCase);
    file.WriteByte(record.listEncoding);
    file.WriteByte(record.listDirection);
    file.WriteFloat(record.listLeftMargin);
    file.WriteFloat(record.listRightMargin);
    WriteResource(file, record.resources[kHUDTemplateFont]);
    file.WriteString(record.firstAction);
    file.WriteFloat(record.listRowHeight);
    WriteResource(file, record.resources[kHUDTemplateListItemsBackground]);
    WriteResource(file, record.resources[kHUDTemplateListSelectedRow]);
    for (u32 color : record.listColors)
        file.WriteUInt32(color);
    for (u8 slot : HUDTemplate::kScrollBarSlotOfFileIndex)
        WriteResource(file, record.resources[kHUDTemplateScrollBarFirst + slot]);
    file.WriteFloat(record.listBarWidth);
    file.WriteFloat(record.listArrowHeight);
}
} // namespace

bool HUDTemplate::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    if (file.EnterReadChunk())
    {
        file.ReadString(initialAction);
        file.EndReadChunk();
    }
    if (file.EnterReadChunk())
    {
        // Counts are bounded by the bytes of their chunk: reading stops when it runs out.
        const u32 count = ReadU32(file);
        for (u32 i = 0; i < count && file.GetRemaining() > 0; ++i)
        {
            if (!ReadComponent(file, version))
                break;
        }
        file.EndReadChunk();
    }
    if (file.EnterReadChunk())
    {
        u16 count = 0;
        file.ReadUInt16(&count);
        for (u32 i = 0; i < count && file.GetRemaining() > 0; ++i)
            ReadAction(file, version);
        file.EndReadChunk();
    }
    if (file.EnterReadChunk())
    {
        u16 count = 0;
        file.ReadUInt16(&count);
        for (u32 i = 0; i < count && file.GetRemaining() > 0; ++i)
            ReadTimer(file);
        file.EndReadChunk();
    }
    SetModified(false);
    file.Close();
    return true;
}

bool HUDTemplate::Reload()
{
    RemoveAllComponents();
    RemoveAllActions();
    RemoveAllTimers();
    return LoadInOwnFolder();
}

bool HUDTemplate::ReadComponent(File &file, u8 version)
{
    String recordName;
    file.ReadString(recordName);
    const u8 kind = ReadU8(file);
    // An empty or taken name gets "0" appended until it is free.
    u32 index;
    while (recordName.IsEmpty() || components.Find(recordName, index))
        recordName.AppendChar('0');
    HUDTemplateComponent *record = CreateComponent(recordName, kind);
    if (!record)
        return false;
    HUDTemplateComponent &r = *record;
    file.ReadString(r.parentName);
    r.flags = ReadU32(file);
    r.origin = version >= 5 ? ReadU8(file) : 0;
    r.position = ReadVector(file);
    r.size = ReadVector(file);
    r.rotation = ReadF32(file);
    ReadF32(file); // reserved
    r.opacity = ReadU8(file);
    r.fillMode = ReadU8(file);
    r.blendMode = version >= 7 ? ReadU8(file) : 0;
    r.shapeType = ReadU8(file);
    r.zOrder = ReadU8(file);
    r.cornerRadius = version >= 4 ? ReadF32(file) : 0.05f;
    r.backgroundColor = ReadU32(file);
    r.foregroundColor = ReadU32(file);
    r.borderColor = ReadU32(file);
    ReadResource(file, r, kHUDTemplateBackgroundImage, kResourceTexture);
    if (version >= 11)
    {
        r.uvOffset = ReadVector(file);
        r.uvScale = ReadVector(file);
        r.addressingModeU = ReadU8(file);
        r.addressingModeV = ReadU8(file);
    }
    else
    {
        r.uvOffset = {0.0f, 0.0f};
        r.uvScale = {1.0f, 1.0f};
        r.addressingModeU = 1;
        r.addressingModeV = 1;
    }
    if (version >= 2)
    {
        for (String &eventAction : r.eventActions)
            file.ReadString(eventAction);
    }
    switch (kind)
    {
    case kHUDComponentButton:
        ReadTextBlock(file, version, r, false);
        if (version >= 3)
            file.ReadString(r.firstAction);
        if (version >= 1)
            file.ReadString(r.secondAction);
        break;
    case kHUDComponentList:
        ReadListBlock(file, version, r);
        break;
    case kHUDComponentLabel:
        ReadTextBlock(file, version, r, false);
        break;
    case kHUDComponentEdit:
        r.kindFlags = version >= 12 ? ReadU8(file) : 0;
        ReadTextBlock(file, version, r, false);
        if (version >= 1)
            file.ReadString(r.firstAction);
        break;
    case kHUDComponentMovie:
        ReadResource(file, r, kHUDTemplateMovie, kResourceMovie);
        break;
    case kHUDComponentProgress:
        r.progressValue = ReadU8(file);
        r.progressType = ReadU8(file);
        break;
    case kHUDComponentSlider:
        r.sliderType = ReadU8(file);
        r.sliderMinimum = ReadS16(file);
        r.sliderMaximum = ReadS16(file);
        r.sliderValue = ReadS16(file);
        file.ReadString(r.firstAction);
        ReadResource(file, r, kHUDTemplateSliderThumb, kResourceTexture);
        break;
    case kHUDComponentRenderMap:
        ReadResource(file, r, kHUDTemplateRenderMap, kResourceRenderMap);
        break;
    case kHUDComponentPixelMap:
        ReadResource(file, r, kHUDTemplatePixelMap, kResourcePixelMap);
        break;
    case kHUDComponentCheck:
        r.kindFlags = version >= 12 ? ReadU8(file) : 0;
        ReadTextBlock(file, version, r, true);
        file.ReadString(r.firstAction);
        file.ReadString(r.secondAction);
        ReadResource(file, r, kHUDTemplateCheckedIcon, kResourceTexture);
        ReadResource(file, r, kHUDTemplateUncheckedIcon, kResourceTexture);
        break;
    default:
        break;
    }
    return true;
}

void HUDTemplate::ReadAction(File &file, u8 version)
{
    String recordName;
    file.ReadString(recordName);
    u16 count = 0;
    file.ReadUInt16(&count);
    HUDTemplateAction *record = CreateAction(recordName);
    String text;
    for (u32 i = 0; i < count && file.GetRemaining() > 0; ++i)
    {
        file.ReadString(text);
        if (record && !text.IsEmpty())
            record->commands.Add(text);
    }
    if (version >= 9)
    {
        file.ReadString(text);
        if (record)
            record->extra = text;
    }
}

void HUDTemplate::ReadTimer(File &file)
{
    String recordName;
    file.ReadString(recordName);
    HUDTemplateTimer *record = CreateTimer(recordName);
    const u32 tick = ReadU32(file);
    String onTick;
    file.ReadString(onTick);
    if (record)
    {
        record->tickMilliseconds = tick;
        record->onTickAction = onTick;
    }
}

void HUDTemplate::WriteComponent(File &file, const String &recordName, HUDTemplateComponent &r) const
{
    if (!r.parentName.IsEmpty() && !GetComponent(r.parentName))
        r.parentName.Clear();
    file.WriteString(recordName);
    file.WriteByte(r.kind);
    file.WriteString(r.parentName);
    file.WriteUInt32(r.flags);
    file.WriteByte(r.origin);
    WriteVector(file, r.position);
    WriteVector(file, r.size);
    file.WriteFloat(r.rotation);
    file.WriteFloat(0.0f);
    file.WriteByte(r.opacity);
    file.WriteByte(r.fillMode);
    file.WriteByte(r.blendMode);
    file.WriteByte(r.shapeType);
    file.WriteByte(r.zOrder);
    file.WriteFloat(r.cornerRadius);
    file.WriteUInt32(r.backgroundColor);
    file.WriteUInt32(r.foregroundColor);
    file.WriteUInt32(r.borderColor);
    WriteResource(file, r.resources[kHUDTemplateBackgroundImage]);
    WriteVector(file, r.uvOffset);
    WriteVector(file, r.uvScale);
    file.WriteByte(r.addressingModeU);
    file.WriteByte(r.addressingModeV);
    for (const String &eventAction : r.eventActions)
        file.WriteString(eventAction);
    switch (r.kind)
    {
    case kHUDComponentButton:
        WriteTextBlock(file, r);
        file.WriteString(r.firstAction);
        file.WriteString(r.secondAction);
        break;
    case kHUDComponentList:
        WriteListBlock(file, r);
        break;
    case kHUDComponentLabel:
        WriteTextBlock(file, r);
        break;
    case kHUDComponentEdit:
        file.WriteByte(r.kindFlags);
        WriteTextBlock(file, r);
        file.WriteString(r.firstAction);
        break;
    case kHUDComponentMovie:
        WriteResource(file, r.resources[kHUDTemplateMovie]);
        break;
    case kHUDComponentProgress:
        file.WriteByte(r.progressValue);
        file.WriteByte(r.progressType);
        break;
    case kHUDComponentSlider:
        file.WriteByte(r.sliderType);
        file.WriteInt16(r.sliderMinimum);
        file.WriteInt16(r.sliderMaximum);
        file.WriteInt16(r.sliderValue);
        file.WriteString(r.firstAction);
        WriteResource(file, r.resources[kHUDTemplateSliderThumb]);
        break;
    case kHUDComponentRenderMap:
        WriteResource(file, r.resources[kHUDTemplateRenderMap]);
        break;
    case kHUDComponentPixelMap:
        WriteResource(file, r.resources[kHUDTemplatePixelMap]);
        break;
    case kHUDComponentCheck:
        file.WriteByte(r.kindFlags);
        WriteTextBlock(file, r);
        file.WriteString(r.firstAction);
        file.WriteString(r.secondAction);
        WriteResource(file, r.resources[kHUDTemplateCheckedIcon]);
        WriteResource(file, r.resources[kHUDTemplateUncheckedIcon]);
        break;
    default:
        break;
    }
}

bool HUDTemplate::Save()
{
    // The file counts actions and timers in 16 bits: more would be lost on the next load.
    bool fits = actions.keys.count <= 0xFFFF && timers.keys.count <= 0xFFFF;
    for (u32 i = 0; fits && i < actions.keys.count; ++i)
        fits = actions.values.items[i]->commands.count <= 0xFFFF;
    if (!fits)
    {
        Log::WarningF(kLogLoadSave, "HUD template '%s' has more than 65535 actions or timers: not saved",
                      name.GetBuffer());
        return false;
    }
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    file.BeginWriteChunk();
    file.WriteString(initialAction);
    file.EndWriteChunk();

    file.BeginWriteChunk();
    file.WriteUInt32(components.keys.count);
    for (u32 i = 0; i < components.keys.count; ++i)
        WriteComponent(file, components.keys.items[i], *components.values.items[i]);
    file.EndWriteChunk();

    file.BeginWriteChunk();
    file.WriteUInt16(static_cast<u16>(actions.keys.count));
    for (u32 i = 0; i < actions.keys.count; ++i)
    {
        const HUDTemplateAction *record = actions.values.items[i];
        file.WriteString(actions.keys.items[i]);
        file.WriteUInt16(static_cast<u16>(record->commands.count));
        for (u32 c = 0; c < record->commands.count; ++c)
            file.WriteString(record->commands.items[c]);
        file.WriteString(record->extra);
    }
    file.EndWriteChunk();

    file.BeginWriteChunk();
    file.WriteUInt16(static_cast<u16>(timers.keys.count));
    for (u32 i = 0; i < timers.keys.count; ++i)
    {
        file.WriteString(timers.keys.items[i]);
        file.WriteUInt32(timers.values.items[i]->tickMilliseconds);
        file.WriteString(timers.values.items[i]->onTickAction);
    }
    file.EndWriteChunk();
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}
