// SNDDevice: volumes, listener, suspension and the game reset.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
f32 ClampUnit(f32 value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
} // namespace

SNDDevice::SNDDevice()
    : initialized(false), suspended(false), muted(false), microphoneEnabled(false), capturing(false),
      microphoneRate(11025), masterVolume(1.0f),
      soundVolume(1.0f), musicVolume(1.0f), listenerPosition{0.0f, 0.0f, 0.0f}, listenerForward{0.0f, 0.0f, -1.0f},
      listenerUp{0.0f, 1.0f, 0.0f}
{
}

SNDDevice::~SNDDevice() {}

void SNDDevice::SetMasterVolume(f32 volume)
{
    masterVolume = ClampUnit(volume);
}

void SNDDevice::SetSoundVolume(f32 volume)
{
    soundVolume = ClampUnit(volume);
}

void SNDDevice::SetMusicVolume(f32 volume)
{
    musicVolume = ClampUnit(volume);
}

void SNDDevice::SetMuted(bool mute)
{
    muted = mute;
}

void SNDDevice::Suspend(bool suspend)
{
    suspended = suspend;
    Log::Message(kLogSound, suspend ? "Audio device suspended" : "Audio device resumed");
}

void SNDDevice::SetListener(const Vector3 &position, const Vector3 &forward, const Vector3 &up)
{
    if (!initialized || suspended)
        return;
    listenerPosition = position;
    listenerForward = forward;
    listenerUp = up;
}

void SNDDevice::Reset()
{
    StopMicrophoneCapture();
    microphoneEnabled = false;
}

bool SNDDevice::StartMicrophoneDiffusion()
{
    if (!initialized || suspended || capturing)
        return false;
    LockMicrophoneBuffer();
    microphoneBuffer.SetSize(0);
    UnlockMicrophoneBuffer();
    capturing = true;
    return true;
}

void SNDDevice::StopMicrophoneCapture()
{
    capturing = false;
}
