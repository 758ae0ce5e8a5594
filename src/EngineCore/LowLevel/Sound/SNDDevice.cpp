// SNDDevice: back-end choice, initialisation, volumes, listener, suspension and reset.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/LowLevel/Core/Log.h"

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
    : initialized(false), suspended(false), muted(false), microphoneEnabled(false), backEnd(kBackEndOpenAL),
      capturing(false), microphoneRate(11025), masterVolume(1.0f), soundVolume(1.0f), musicVolume(1.0f),
      listenerPosition{0.0f, 0.0f, 0.0f}, listenerForward{0.0f, 0.0f, -1.0f}, listenerUp{0.0f, 1.0f, 0.0f}
{
}

SNDDevice::~SNDDevice()
{
    Shutdown();
}

bool SNDDevice::Init()
{
    // Back end 0 is no sound at all, and an unknown one has nothing to start: the device
    // stays off, as it does when a back end fails to start.
    initialized = backEnd == kBackEndOpenAL;
    return initialized;
}

void SNDDevice::Shutdown()
{
    StopMicrophoneCapture();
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

s32 SNDDevice::PlaySound(SNDSound *, f32, bool, f32, const f32 *, f32, f32, f32)
{
    return -1;
}

bool SNDDevice::StopChannel(s32)
{
    return false;
}

void SNDDevice::PauseChannel(s32, bool) {}

void SNDDevice::SetChannelVolume(s32, f32) {}

void SNDDevice::SetChannelLoop(s32, bool) {}

bool SNDDevice::IsChannelPlaying(s32) const
{
    return false;
}

bool SNDDevice::IsChannelPaused(s32) const
{
    return false;
}

f32 SNDDevice::GetChannelPlaybackProgress(s32) const
{
    return 0.0f;
}
