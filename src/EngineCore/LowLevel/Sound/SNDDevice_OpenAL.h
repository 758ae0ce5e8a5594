// SNDDeviceOpenAL: the sound device's back end 1, over OpenAL and freealut.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class MOVMovie;
class SNDDevice;
class SNDMusic;
class SNDSound;
struct SNDStreamBlock;

// One state for the process: 32 sources serve as channels (0 to 7 for the eight streaming
// slots, which each queue up to 64 buffers of 16384 bytes, 8 to 31 for sounds). Only the front
// end calls it, after its guards and with the volume factors applied; channel numbers may
// be out of range and are then ignored.
class SNDDeviceOpenAL
{
  public:
    static constexpr u32 kMaxSources = 32;
    static constexpr u32 kStreamSlots = 8;
    static constexpr u32 kStreamBuffers = 64;
    static constexpr u32 kStreamBufferBytes = 16384;
    // The most sound a network slot keeps queued: received voice waits no longer here.
    static constexpr u32 kNetworkQueueMilliseconds = 500;

    static bool Init(SNDDevice &device);
    static void Shutdown(SNDDevice &device);
    static void Suspend(SNDDevice &device, bool suspend);
    static void SetListenerGain(f32 gain);
    static void Update(SNDDevice &device, const Vector3 &position, const Vector3 &forward, const Vector3 &up);

    static s32 PlaySound(SNDSound *sound, f32 gain, bool loop, const f32 *position, f32 rolloffFactor,
                         f32 referenceDistance, f32 progress);
    static s32 PlayMusic(SNDMusic *music, f32 gain, f32 progress);
    static bool StopChannel(u32 channel);
    static void StopAllChannels();
    static void PauseChannel(u32 channel, bool pause);
    static void PauseAllChannels(bool pause);
    static bool IsChannelPlaying(u32 channel);
    static bool IsChannelPaused(u32 channel);
    static void SetChannelGain(u32 channel, f32 gain);
    static void SetAllChannelsGain(f32 gain);
    static void SetChannelPitch(u32 channel, f32 pitch);
    static void SetChannelLoop(u32 channel, bool loop);
    static void SetChannelPosition(u32 channel, const f32 *position);
    static void SetChannelRolloffFactor(u32 channel, f32 rolloff);
    static void SetChannelPlaybackProgress(u32 channel, f32 progress);
    static f32 GetChannelPlaybackProgress(u32 channel);

    static bool CreateBuffer(u32 &buffer, const void *data, u32 size, bool rawPCM, u32 channels, u32 rate);
    static void DestroyBuffer(u32 buffer);
    static f32 GetBufferDuration(u32 buffer);

    static bool CreateMusicStream(u32 &stream, const void *data, u32 size);
    static void DestroyMusicStream(u32 stream);
    static f32 GetMusicStreamTime(u32 stream);
    static f32 GetMusicStreamDuration(u32 stream);
    static bool CreateMovieStreamChannel(MOVMovie *movie);
    static void DestroyMovieStreamChannel(MOVMovie *movie);
    static f32 GetMovieStreamTime(MOVMovie *movie);
    static bool CreateNetworkStreamChannel(SNDStreamBlock *block);
    static void DestroyNetworkStreamChannel(SNDStreamBlock *block);

    static bool EnableCapture(SNDDevice &device, bool enable);
    // A block the capture service took: to the running capture, then to the analysis.
    static void TakeCapturedSamples(SNDDevice &device, const void *samples, u32 bytes);

    // The OpenAL source behind a channel (0 when there is none), for tests that read the
    // source's state back.
    static u32 GetSource(u32 channel);
};
