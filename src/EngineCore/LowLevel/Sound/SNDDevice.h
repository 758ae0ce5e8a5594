// SNDDevice: the sound front end the kernel owns: back end, volumes, listener, suspension.
// Not yet: opens no OpenAL device, so no sound, music or microphone data flows.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class SNDSound;

// The back end is chosen before Init. Main thread only.
class SNDDevice
{
  public:
    SNDDevice();
    virtual ~SNDDevice();
    SNDDevice(const SNDDevice &) = delete;
    SNDDevice &operator=(const SNDDevice &) = delete;

    // Starts the selected back end; false, and not initialised, with back end 0 (none).
    bool Init();
    void Shutdown();
    bool IsInitialized() const { return initialized; }
    // 0 selects no sound at all; refused once the device is initialised.
    bool SelectBackEnd(u32 kind);
    u32 GetBackEnd() const { return backEnd; }

    // Each clamped to [0, 1]; the master volume is the listener's gain unless muted.
    void SetMasterVolume(f32 volume);
    void SetSoundVolume(f32 volume);
    void SetMusicVolume(f32 volume);
    f32 GetMasterVolume() const { return masterVolume; }
    f32 GetSoundVolume() const { return soundVolume; }
    f32 GetMusicVolume() const { return musicVolume; }
    void SetMuted(bool muted);
    bool IsMuted() const { return muted; }
    f32 GetListenerGain() const { return muted ? 0.0f : masterVolume; }

    // Suspends or resumes the audio context.
    void Suspend(bool suspend);
    bool IsSuspended() const { return suspended; }

    // Ignored while the device is not initialised or is suspended.
    void SetListener(const Vector3 &position, const Vector3 &forward, const Vector3 &up);
    const Vector3 &GetListenerPosition() const { return listenerPosition; }
    const Vector3 &GetListenerForward() const { return listenerForward; }
    const Vector3 &GetListenerUp() const { return listenerUp; }

    // A game's reset: microphone capture stopped, every channel stopped, microphone off.
    void Reset();
    bool IsMicrophoneEnabled() const { return microphoneEnabled; }

    // Microphone voice capture. The capture fills the recorded-data buffer under its lock;
    // the client takes the data once a frame. False while not initialised, suspended or
    // already capturing.
    bool StartMicrophoneDiffusion();
    void StopMicrophoneCapture();
    bool IsMicrophoneCapturing() const { return capturing; }
    void LockMicrophoneBuffer() { microphoneLock.Lock(); }
    void UnlockMicrophoneBuffer() { microphoneLock.Unlock(); }
    // Used between LockMicrophoneBuffer and UnlockMicrophoneBuffer.
    Buffer &GetMicrophoneBuffer() { return microphoneBuffer; }
    void ClearMicrophoneBuffer() { microphoneBuffer.SetSize(0); }
    // The codec byte of the voice stream: 1, Ogg Vorbis.
    u8 GetMicrophoneCodec() const { return 1; }
    u16 GetMicrophoneRate() const { return (u16)microphoneRate; }

    // Channels: one playing sound each. Not yet: no back end plays, so PlaySound answers -1
    // and no channel exists; the others answer as for a channel that is not playing.
    // `position` is null for a sound without place (then no attenuation applies).
    virtual s32 PlaySound(SNDSound *sound, f32 volume, bool loop, f32 priority, const f32 *position,
                          f32 rolloffFactor, f32 referenceDistance, f32 extra);
    // True when the channel was stopped.
    virtual bool StopChannel(s32 channel);
    virtual void PauseChannel(s32 channel, bool pause);
    // Scaled by the sound volume.
    virtual void SetChannelVolume(s32 channel, f32 volume);
    virtual void SetChannelLoop(s32 channel, bool loop);
    virtual bool IsChannelPlaying(s32 channel) const;
    virtual bool IsChannelPaused(s32 channel) const;
    // From 0 to 1.0, which is the end.
    virtual f32 GetChannelPlaybackProgress(s32 channel) const;

    // What native plug-ins are handed for this device: nothing with this back end.
    void *GetPluginValue() const { return nullptr; }

  private:
    bool initialized;
    bool suspended;
    bool muted;
    bool microphoneEnabled;
    u32 backEnd;
    bool capturing;
    u32 microphoneRate;
    Buffer microphoneBuffer;
    Mutex microphoneLock;
    f32 masterVolume;
    f32 soundVolume;
    f32 musicVolume;
    Vector3 listenerPosition;
    Vector3 listenerForward;
    Vector3 listenerUp;
};
