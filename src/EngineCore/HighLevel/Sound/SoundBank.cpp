// SoundBank: creation and loading of sound bank files.
#include "EngineCore/HighLevel/Sound/SoundBank.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool SoundBank::Create(Resource **out)
{
    return CreateInstance<SoundBank>(out, "sound bank");
}

SoundBank::SoundBank() : Resource(kResourceSoundBank)
{
    SetFlag(kFlagSavable, true);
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
