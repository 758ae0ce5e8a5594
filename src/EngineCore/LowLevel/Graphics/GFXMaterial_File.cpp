// GFXMaterial: the material file, read at every version from 1 to 20 and written at 20.
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial_Private.h"

namespace
{
// The file holds the four bytes of a colour red first, whatever the host's byte order.
bool ReadColor(File &file, u32 *colour)
{
    // The first byte lands in the top bits: 0x11, 0x22, 0x33, 0x44 become 0x11223344.
    u8 bytes[4];
    const bool read = file.ReadColor(bytes);
    *colour = (u32(bytes[0]) << 24) | (u32(bytes[1]) << 16) | (u32(bytes[2]) << 8) | bytes[3];
    return read;
}

// The inverse of ReadColor; shifting rather than copying memory keeps the byte order the same on
// any host.
void WriteColor(File &file, u32 colour)
{
    const u8 bytes[4] = {u8(colour >> 24), u8(colour >> 16), u8(colour >> 8), u8(colour)};
    file.WriteColor(bytes);
}

// Older files store shininess and opacity as floats in 0..1.
u8 UnitToByte(f32 value)
{
    // NaN fails both range comparisons, so it is caught by being unequal to itself. Converting it,
    // or a value outside the byte's range, would be undefined.
    if (value <= 0.0f || value != value)
        return 0;
    if (value >= 1.0f)
        return 255;
    // The fraction is cut off, not rounded: 0.5 gives 127.5 and is stored as 127.
    return static_cast<u8>(value * 255.0f);
}

// The file orders the waves offset U, offset V, scale U, scale V, spare.
const u32 kFileWaveOrder[GFXTexGen::kWaveCount] = {GFXTexGen::kOffsetU, GFXTexGen::kOffsetV,
                                                   GFXTexGen::kScaleU, GFXTexGen::kScaleV, GFXTexGen::kSpare};

// CouldNotLoadMessage picks these by position, so the order matters. Each is used as a format
// string with the map's name as its one argument.
const char *const kCouldNotLoad[] = {"Could not load texture : '%s'", "Could not load texture clip : '%s'",
                                     "Could not load render map : '%s'", "Could not load pixel map : '%s'",
                                     "Could not load movie : '%s'"};

const char *CouldNotLoadMessage(u32 type)
{
    switch (type)
    {
    case kResourceTextureClip:
        return kCouldNotLoad[1];
    case kResourceRenderMap:
        return kCouldNotLoad[2];
    case kResourcePixelMap:
        return kCouldNotLoad[3];
    case kResourceMovie:
        return kCouldNotLoad[4];
    default:
        return kCouldNotLoad[0];
    }
}
} // namespace

// A map that cannot be loaded does not fail the load; only data that cannot be read does. In that
// case the fields read so far keep their new values, and the modified mark is left as it was.
bool GFXMaterial::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    const bool read = ReadBody(file, version);
    file.Close();
    if (!read)
    {
        Log::WarningF(kLogLoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
        return false;
    }
    SetModified(false);
    return true;
}

// Maps and records go before the file is read again, so nothing from the earlier state lingers in
// them. The plain fields are not reset here.
bool GFXMaterial::Reload()
{
    for (u32 slot = 0; slot < kSlotCount; ++slot)
        ClearMap(slot);
    FreeTexGens();
    return LoadInOwnFolder();
}

bool GFXMaterial::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    WriteBody(file);
    // WriteBody returns nothing, so the result of Close is what tells the caller whether the save
    // succeeded.
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}

// Reads the fields in file order, each behind the version that introduced it. A field the file
// lacks mostly keeps the value the material already has, so a new field needs a version test here
// and a matching write in WriteBody.
bool GFXMaterial::ReadBody(File &file, u8 version)
{
    bool read = true;
    if (version <= 5)
    {
        // These versions have four bytes here instead of the mode byte. They are read only to
        // reach the next field.
        u32 obsolete = 0;
        read &= file.ReadUInt32(&obsolete);
        blendingMode = 1;
    }
    else
    {
        read &= file.ReadByte(&blendingMode);
        // Versions 6 and 7 number the modes one lower: a stored 1 becomes 2, kEffectModulate.
        if (version <= 7)
            ++blendingMode;
    }
    if (version >= 14)
    {
        read &= file.ReadFloat(&effectIntensity);
        for (f32 &parameter : floatParameters)
            read &= file.ReadFloat(&parameter);
    }
    // This has to follow the reads above. Versions 14 to 18 do store an intensity, which must be
    // consumed but counts only for kEffectDistort.
    if (version <= 18 && blendingMode != GFXMaterial::kEffectDistort)
        effectIntensity = 1.0f;

    // Both words wait in locals because ClearMap strips kind bits from the members. Stored before
    // that loop, they would lose the bits ReadMapNames needs.
    u32 newFlags1 = 0, newFlags2 = flags2;
    read &= file.ReadUInt32(&newFlags1);
    if (version >= 20)
        read &= file.ReadUInt32(&newFlags2);
    // The kind bits read tell which names follow; the slots start empty under them.
    for (u32 slot = 0; slot < kSlotCount; ++slot)
        ClearMap(slot);
    flags1 = newFlags1;
    flags2 = newFlags2;
    // Frees the records the new flags do not claim, so pointers and flags agree again. A claimed
    // record stays and is refilled by ReadTexGen.
    for (u32 map = 0; map < 2; ++map)
    {
        const u32 bit = map == 0 ? kFlagEffectMap0TexGen : kFlagEffectMap1TexGen;
        if (!(flags1 & bit) && texGens[map])
        {
            Memory::Free(texGens[map], sizeof(GFXTexGen));
            texGens[map] = nullptr;
        }
    }

    read &= ReadColor(file, &emissive) && ReadColor(file, &ambient) && ReadColor(file, &diffuse) &&
            ReadColor(file, &specular);
    if (version >= 12)
        read &= file.ReadByte(&shininess) && file.ReadByte(&opacity);
    else
    {
        f32 values[2] = {0.0f, 0.0f};
        read &= file.ReadFloat(&values[0]) && file.ReadFloat(&values[1]);
        shininess = UnitToByte(values[0]);
        opacity = UnitToByte(values[1]);
    }
    // The tests from here follow the order of bytes in the file, not of versions: the version 17
    // byte precedes the version 16 float. Sorting them by version would misread the file.
    if (version >= 11)
        read &= file.ReadByte(&sortPriority);
    if (version >= 12)
        read &= file.ReadByte(&spareByte);
    if (version >= 15)
        read &= file.ReadByte(&opacityThreshold);
    if (version >= 17)
        read &= file.ReadByte(&byteParameter);
    if (version >= 16)
        read &= file.ReadFloat(&floatParameter4);
    if (version >= 4)
        read &= file.ReadByte(&addressingMode) && file.ReadByte(&filteringMode);
    // After a failed read the position is unreliable, so no names are read and no resources
    // requested.
    read &= read && ReadMapNames(file);
    for (u32 map = 0; map < 2 && read; ++map)
        read &= ReadTexGen(file, version, map);
    if (version >= 18)
        read &= ReadColor(file, &fifthColor);
    if (version <= 11)
        flags1 |= kFlagDepthWrite;
    return read;
}

// One name follows for each kind bit set, in table order. Flags of 0x5 mean two names: the texture
// of effect map 0, then that of the normal map.
bool GFXMaterial::ReadMapNames(File &file)
{
    // Which names follow is fixed by the flags as read, whatever the loads change.
    const u32 readFlags1 = flags1, readFlags2 = flags2;
    ResourceFactory *factory = ResourceContext::Get().factory;
    for (const GFXMaterialKind &kind : kGFXMaterialKinds)
    {
        if (!((kind.word == 1 ? readFlags1 : readFlags2) & kind.bit))
            continue;
        String mapName;
        if (!file.ReadString(mapName))
            return false;
        String path(ResourceContext::Get().GetFolder());
        path.Append(mapName);
        Resource *resource = factory ? factory->GetResource(kind.type, path) : nullptr;
        if (!resource)
        {
            Log::WarningF(kLogLoadSave, CouldNotLoadMessage(kind.type), mapName.GetBuffer());
            // Drops the kind bit too, so a later save does not promise a name for an empty slot.
            ClearMap(kind.slot);
            continue;
        }
        SetMap(kind.slot, kind.type, resource);
        // SetMap took a reference of its own, so the one from the factory is given back and the
        // slot's remains.
        resource->Release();
    }
    return true;
}

// Version 7 is the first to store the waves, version 9 adds the mode and version 10 the animation
// bits. A version 9 file thus gives mode and waves and leaves animationBits alone.
bool GFXMaterial::ReadTexGen(File &file, u8 version, u32 map)
{
    const u32 bit = map == 0 ? kFlagEffectMap0TexGen : kFlagEffectMap1TexGen;
    if (!(flags1 & bit))
        return true;
    // A record that cannot be had is read into a scratch one, so that the fields after it
    // are read from their place.
    GFXTexGen scratch;
    scratch.Reset();
    GFXTexGen *record = GetOrCreateTexGen(map) ? texGens[map] : &scratch;
    // Without a stored record the flag must go, or WriteBody would write the flag with no record
    // behind it.
    if (record == &scratch)
        flags1 &= ~bit;
    if (version < 7)
        return true;
    bool read = true;
    if (version >= 9)
        read &= file.ReadByte(&record->mode);
    if (version >= 10)
        read &= file.ReadByte(&record->animationBits);
    for (u32 index : kFileWaveOrder)
    {
        WaveFunction &wave = record->waves[index];
        read &= file.ReadUInt32(&wave.type) && file.ReadFloat(&wave.base) &&
                file.ReadFloat(&wave.amplitude) && file.ReadFloat(&wave.phase) &&
                file.ReadFloat(&wave.frequency);
    }
    return read;
}

// Must mirror the version 20 path of ReadBody field by field, since the file carries no field
// names or sizes to recover from a difference.
void GFXMaterial::WriteBody(File &file) const
{
    file.WriteByte(blendingMode);
    file.WriteFloat(effectIntensity);
    for (f32 parameter : floatParameters)
        file.WriteFloat(parameter);
    file.WriteUInt32(flags1);
    file.WriteUInt32(flags2);
    for (u32 colour : {emissive, ambient, diffuse, specular})
        WriteColor(file, colour);
    file.WriteByte(shininess);
    file.WriteByte(opacity);
    file.WriteByte(sortPriority);
    file.WriteByte(spareByte);
    file.WriteByte(opacityThreshold);
    file.WriteByte(byteParameter);
    file.WriteFloat(floatParameter4);
    file.WriteByte(addressingMode);
    file.WriteByte(filteringMode);
    for (const GFXMaterialKind &kind : kGFXMaterialKinds)
    {
        // The reader expects a name for each kind bit in the flags written above, so bits and
        // slots have to agree by the time of a save.
        if (((kind.word == 1 ? flags1 : flags2) & kind.bit) && maps[kind.slot])
            file.WriteString(GetWrittenName(maps[kind.slot]->GetName()));
    }
    for (u32 map = 0; map < 2; ++map)
    {
        const GFXTexGen *record = texGens[map];
        // A skipped record takes no space in the file; the generation flags already written tell
        // the reader which records to expect.
        if (!record)
            continue;
        file.WriteByte(record->mode);
        file.WriteByte(record->animationBits);
        for (u32 index : kFileWaveOrder)
        {
            const WaveFunction &wave = record->waves[index];
            file.WriteUInt32(wave.type);
            file.WriteFloat(wave.base);
            file.WriteFloat(wave.amplitude);
            file.WriteFloat(wave.phase);
            file.WriteFloat(wave.frequency);
        }
    }
    WriteColor(file, fifthColor);
}
