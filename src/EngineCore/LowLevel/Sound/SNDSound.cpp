// SNDSound: creation, loading and the device buffer of sounds.
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

bool SNDSound::Create(Resource **out)
{
    return CreateInstance<SNDSound>(out, "sound");
}

SNDSound::SNDSound() : Resource(kResourceSound), buffer(0), duration(0.0f) {}

SNDSound::~SNDSound()
{
    DestroyBuffer();
}

void SNDSound::DestroyBuffer()
{
    SNDDevice *device = Kernel::GetInstance()->GetSNDDevice();
    if (buffer && device)
        device->DestroyBuffer(buffer);
    buffer = 0;
}

void SNDSound::AttachBuffer(u32 deviceBuffer, f32 seconds)
{
    DestroyBuffer();
    buffer = deviceBuffer;
    duration = seconds;
}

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
