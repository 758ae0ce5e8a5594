// SNDMusic: creation, loading and the device stream of musics.
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

bool SNDMusic::Create(Resource **out)
{
    return CreateInstance<SNDMusic>(out, "music");
}

SNDMusic::SNDMusic() : Resource(kResourceMusic), stream(0) {}

SNDMusic::~SNDMusic()
{
    DestroyStream();
}

void SNDMusic::DestroyStream()
{
    SNDDevice *device = Kernel::GetInstance()->GetSNDDevice();
    if (stream && device)
        device->DestroyMusicStream(stream);
    stream = 0;
}

void SNDMusic::AttachStream(u32 deviceStream)
{
    DestroyStream();
    stream = deviceStream;
}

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
