// SoundBank: creation and loading of sound bank files.
#include "EngineCore/HighLevel/Sound/SoundBank.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

bool SoundBank::Create(Resource **out)
{
    return CreateInstance<SoundBank>(out, "sound bank");
}

SoundBank::SoundBank() : Resource(kResourceSoundBank)
{
    SetFlag(kFlagSavable, true);
}

SoundBank::~SoundBank()
{
    for (u32 i = 0; i < sounds.values.count; ++i)
    {
        if (sounds.values.items[i])
            sounds.values.items[i]->Release();
    }
}

SNDSound *SoundBank::GetSound(u32 index) const
{
    u32 at = 0;
    return sounds.Find(index, at) ? sounds.values.items[at] : nullptr;
}

bool SoundBank::SetSound(u32 index, SNDSound *sound)
{
    u32 at = 0;
    if (!sounds.Find(index, at))
    {
        if (!sounds.Add(index, nullptr) || !sounds.Find(index, at))
            return false;
    }
    ReplaceReference(sounds.values.items[at], sound);
    if (index >= soundCount)
        soundCount = index + 1;
    return true;
}

bool SoundBank::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool SoundBank::Reload()
{
    return Load();
}

bool SoundBank::Save()
{
    // Nothing writes sound bank files back yet; refusing keeps the file on disk intact.
    return false;
}
