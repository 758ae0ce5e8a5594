// HUDTemplate: the file, versions 0 to 12: the initial action, the component records, the
// actions and the timers, each in its chunk.
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceContext.h"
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

// A component record whose name is empty or taken gets "0" appended until the name is free.
// Trying each longer name in turn costs one look-up per character, so that n records of one
// name cost cubic time. Here names that differ only in their trailing zeros share a stem, and
// the zero counts taken under each stem are kept as runs of consecutive counts: the free name
// is the first count at or after the name's own that no run holds, found with one search.
class HUDTemplate::ComponentNames
{
  public:
    // Notes the names of the records the table holds already (distinct, so each stays as it is).
    bool TakeAll(const Array<String, kMemHUD> &names)
    {
        for (u32 i = 0; i < names.count; ++i)
        {
            String name = names.items[i];
            if (!MakeFree(name))
                return false;
        }
        return true;
    }

    // Turns `name` into the free name the rule gives it and notes that name as taken; false
    // when memory runs out or the name would pass the longest String (loading then stops).
    bool MakeFree(String &name)
    {
        const char *text = name.GetBuffer();
        const u32 count = name.GetCharCount();
        u32 zeros = 0;
        while (zeros < count && text[count - 1 - zeros] == '0')
            ++zeros;
        const String stemText = String::Left(name, count - zeros);
        u32 stem = 0;
        if (stemText.GetCharCount() != count - zeros || !FindStem(stemText, stem))
            return false;
        const u32 free = FindFree(stem, zeros);
        // The count after the free one must fit a run's end, and the name a String.
        if (free == kNone || u64(count) + (free - zeros) + 1 > 0xFFFFFFFFull)
            return false;
        return AppendZeros(name, free - zeros) && Take(stem, free);
    }

  private:
    static constexpr u32 kNone = 0xFFFFFFFFu;

    static u64 Key(u32 stem, u32 zeros) { return u64(stem) << 32 | zeros; }
    static u32 StemOf(u64 key) { return u32(key >> 32); }

    // The number of the stem, a new one for a stem not seen before; the empty stem starts with
    // the count 0 taken, since the empty name is never free.
    bool FindStem(const String &text, u32 &stem)
    {
        u32 index = 0;
        if (stems.Find(text, index))
        {
            stem = stems.values.items[index];
            return true;
        }
        stem = stems.keys.count;
        return stems.Add(text, stem) && (!text.IsEmpty() || runs.Add(Key(stem, 0), 1));
    }

    // The first zero count at or after `zeros` that no run of the stem holds: `zeros` itself,
    // or the end of the run that holds it. Only the run before the place of `zeros` can.
    u32 FindFree(u32 stem, u32 zeros) const
    {
        u32 index = 0;
        if (runs.Find(Key(stem, zeros), index))
            return runs.values.items[index];
        runs.FindInsertIndex(Key(stem, zeros), index);
        const bool held =
            index > 0 && StemOf(runs.keys.items[index - 1]) == stem && runs.values.items[index - 1] > zeros;
        return held ? runs.values.items[index - 1] : zeros;
    }

    // Notes a free count as taken: it extends the run that ends at it, or the run that starts
    // right after it, or starts a run of its own; two runs it joins become one.
    bool Take(u32 stem, u32 zeros)
    {
        u32 index = 0;
        runs.FindInsertIndex(Key(stem, zeros), index);
        const bool extendsBefore =
            index > 0 && StemOf(runs.keys.items[index - 1]) == stem && runs.values.items[index - 1] == zeros;
        const bool joinsAfter = index < runs.keys.count && runs.keys.items[index] == Key(stem, zeros + 1);
        if (extendsBefore && joinsAfter)
        {
            runs.values.items[index - 1] = runs.values.items[index];
            runs.RemoveAt(index);
        }
        else if (extendsBefore)
            runs.values.items[index - 1] = zeros + 1;
        else if (joinsAfter)
            runs.keys.items[index] = Key(stem, zeros);
        else
            return runs.Add(Key(stem, zeros), zeros + 1);
        return true;
    }

    // Appends `count` zeros in one step, so that a long name is copied once.
    bool AppendZeros(String &name, u32 count)
    {
        if (count == 0)
            return true;
        if (zeroText.count < count)
        {
            if (!zeroText.SetCapacity(count))
                return false;
            while (zeroText.count < count)
                zeroText.Add('0');
        }
        const u32 before = name.GetCharCount();
        name.AppendBytes(count, zeroText.items);
        return name.GetCharCount() == before + count;
    }

    // Stem text to its number.
    StringHashTable<u32, kMemHUD> stems;
    // Stem number and first zero count of each run of taken counts, to the count after it;
    // the runs of one stem lie together in ascending order.
    SortedHashTable<u64, u32, kMemHUD> runs;
    Array<char, kMemHUD> zeroText;
};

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
        ComponentNames names;
        const bool named = names.TakeAll(components.keys);
        for (u32 i = 0; named && i < count && file.GetRemaining() > 0; ++i)
        {
            if (!ReadComponent(file, version, names))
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

bool HUDTemplate::ReadComponent(File &file, u8 version, ComponentNames &names)
{
    String recordName;
    file.ReadString(recordName);
    const u8 kind = ReadU8(file);
    // An empty or taken name gets "0" appended until it is free.
    if (!names.MakeFree(recordName))
        return false;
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
