// SNDDevice: back-end choice, initialisation and volumes.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// The OpenAL back end; 0 is none.
constexpr u32 kBackEndOpenAL = 1;

f32 Clamp01(f32 value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
} // namespace

SNDDevice::SNDDevice()
    : initialized(false), backEnd(kBackEndOpenAL), masterVolume(1.0f), soundVolume(1.0f), musicVolume(1.0f)
{
}

SNDDevice::~SNDDevice()
{
    Shutdown();
}

bool SNDDevice::Init()
{
    initialized = true;
    return true;
}

void SNDDevice::Shutdown()
{
    initialized = false;
}

bool SNDDevice::SelectBackEnd(u32 kind)
{
    if (initialized)
        return false;
    backEnd = kind;
    return true;
}

void SNDDevice::SetMasterVolume(f32 volume)
{
    masterVolume = Clamp01(volume);
}

void SNDDevice::SetSoundVolume(f32 volume)
{
    soundVolume = Clamp01(volume);
}

void SNDDevice::SetMusicVolume(f32 volume)
{
    musicVolume = Clamp01(volume);
}
