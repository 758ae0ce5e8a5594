// SNDSound: creation and loading of sound files.
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool SNDSound::Create(Resource **out)
{
    return CreateInstance<SNDSound>(out, "sound");
}

SNDSound::SNDSound() : Resource(kResourceSound) {}

bool SNDSound::Load()
{
    return LoadFileOnly(true);
}

bool SNDSound::Reload()
{
    return Load();
}

bool SNDSound::Save()
{
    // Nothing writes sound files back yet; refusing keeps the file on disk intact.
    return false;
}
