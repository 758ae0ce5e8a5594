// SoundBank: the mapping of indices to sounds, and the sound bank file.
#include "EngineCore/HighLevel/Sound/SoundBank.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

bool SoundBank::Create(Resource **out)
{
    return CreateInstance<SoundBank, kMemSounds>(out, "sound bank");
}

SoundBank::SoundBank() : Resource(kResourceSoundBank)
{
    SetFlag(kFlagSavable, true);
}

SoundBank::~SoundBank()
{
    // As Clear, without telling the factory of a change to a bank that goes.
    ReleaseSounds();
}

// Shared by Clear and the destructor. The sounds are released before the table that holds their
// pointers is emptied.
void SoundBank::ReleaseSounds()
{
    for (u32 i = 0; i < sounds.values.count; ++i)
        sounds.values.items[i]->Release();
    sounds.Clear(true);
    soundIndexLimit = 0;
}

void SoundBank::Clear()
{
    ReleaseSounds();
    SetModified(true);
}

// The index is a key, not a position; Find gives the position. The caller gets no reference of its
// own.
SNDSound *SoundBank::GetSound(u32 index) const
{
    u32 at = 0;
    return sounds.Find(index, at) ? sounds.values.items[at] : nullptr;
}

// Null for an index that is not mapped changes nothing and still returns true.
bool SoundBank::SetSound(u32 index, SNDSound *sound)
{
    u32 at = 0;
    if (sounds.Find(index, at))
    {
        SNDSound *stored = sounds.values.items[at];
        // Mapping the same sound again changes no reference and does not mark the bank as
        // modified.
        if (stored == sound)
            return true;
        stored->Release();
        if (sound)
        {
            sounds.values.items[at] = sound;
            sound->AddRef();
        }
        else
            sounds.RemoveAt(at);
        SetModified(true);
    }
    else if (sound)
    {
        // The reference is taken only after the table has accepted the entry, so a failure leaves
        // the sound's count unchanged.
        if (!sounds.Add(index, sound))
            return false;
        sound->AddRef();
        SetModified(true);
    }
    UpdateSoundIndexLimit();
    return true;
}

// With sounds at 2 and 7 the limit is 8, though only two indices below it hold a sound.
void SoundBank::UpdateSoundIndexLimit()
{
    // Keys are sorted: the last is the highest. Indices are bounded when read from files,
    // but one set in code may be the largest u32, whose limit would wrap to 0.
    const u32 count = sounds.keys.count;
    const u32 highest = count ? sounds.keys.items[count - 1] : 0;
    soundIndexLimit = count ? (highest == 0xFFFFFFFFu ? highest : highest + 1) : 0;
}

bool SoundBank::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    if (typeFilter != kAllTypes && typeFilter != kResourceSound)
        return false;
    bool appended = false;
    for (u32 i = 0; i < sounds.values.count; ++i)
        appended = out.AddResource(*sounds.values.items[i], onlyModified) || appended;
    return appended;
}

// The bank is emptied before the header is read, so a failed load leaves it empty.
bool SoundBank::Load()
{
    Clear();
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    u32 count = 0;
    file.ReadUInt32(&count);
    // Every record holds at least its name's length (and its index from version 2).
    const u64 recordBytes = version >= 2 ? 8 : 4;
    // The product is taken in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits
    // and pass the check.
    if ((u64)count * recordBytes > file.GetRemaining())
    {
        Log::WarningF(kLogLoadSave, "Sound bank '%s' holds fewer records than it counts", name.GetBuffer());
        count = 0;
    }
    for (u32 i = 0; i < count; ++i)
    {
        // Before version 2 a record's place is its index; a skipped record still uses up its
        // number.
        u32 index = i;
        if (version >= 2)
            file.ReadUInt32(&index);
        String soundName;
        if (!file.ReadString(soundName))
            break;
        if (soundName.IsEmpty())
            continue;
        // Checked after the name is read, so that the next record starts at the right place.
        if (index > kMaxSoundIndex)
        {
            Log::WarningF(kLogLoadSave, "Sound bank '%s': sound index %u is out of range", name.GetBuffer(),
                          index);
            continue;
        }
        if (Resource *sound = ResourceFactory::GetStoredResource(kResourceSound, soundName))
        {
            // A repeated index replaces the sound mapped earlier. SetSound takes its own
            // reference, so the factory's is released next.
            SetSound(index, static_cast<SNDSound *>(sound));
            sound->Release();
        }
    }
    UpdateSoundIndexLimit();
    file.Close();
    // Must come last, since Clear and SetSound mark the bank as modified.
    SetModified(false);
    return true;
}

bool SoundBank::Reload()
{
    return Load();
}

bool SoundBank::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    file.WriteUInt32(sounds.keys.count);
    // Keys and values run in parallel, so one position gives both the index and its sound.
    // Unmapped indices are not written.
    for (u32 i = 0; i < sounds.keys.count; ++i)
    {
        file.WriteUInt32(sounds.keys.items[i]);
        file.WriteString(sounds.values.items[i]->GetName());
    }
    file.Close();
    SetModified(false);
    return true;
}
