// SNDMusic: creation and loading of music files.
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool SNDMusic::Create(Resource **out)
{
    return CreateInstance<SNDMusic>(out, "music");
}

SNDMusic::SNDMusic() : Resource(kResourceMusic) {}

bool SNDMusic::Load()
{
    return LoadFileOnly(true);
}

bool SNDMusic::Reload()
{
    return Load();
}

bool SNDMusic::Save()
{
    // Nothing writes music files back yet; refusing keeps the file on disk intact.
    return false;
}
