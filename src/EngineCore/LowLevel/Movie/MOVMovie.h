// MOVMovie: the movie resource: an Ogg Theora stream read in windows.
// Not yet: Load only opens and closes the file; its contents are not read, so no frame is
// decoded and no sound track is filled.
#pragma once

#include <atomic>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Mutex.h"

class GFXTexture;

class MOVMovie : public Resource
{
  public:
    // The resource factory's create function: a new movie with one reference, or null.
    static bool Create(Resource **out);

    MOVMovie();
    ~MOVMovie() override;
    // The texture materials show the movie through, made at the first request; null when
    // no texture can be had. No frame is decoded into it yet.
    GFXTexture *GetTexture();

    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(MOVMovie); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // Bits of the playback flags.
    enum PlaybackFlags : u8
    {
        kFlagPaused = 0x2,
        kFlagRewind = 0x4,
    };
    // Clears the paused flag; true.
    bool Play();
    // Sets the paused flag.
    void Pause();
    // Sets the paused and rewind flags: the next play starts from the beginning.
    void Stop();
    u8 GetPlaybackFlags() const { return playbackFlags; }
    bool IsPaused() const { return (playbackFlags & kFlagPaused) != 0; }
    // From 0 to 1.0, which is the end.
    f32 GetPlaybackProgress() const;

    // The sound track as the sound device takes it: 16-bit samples interleaved by channel,
    // read and cleared between LockAudio and UnlockAudio once IsAudioReady.
    u32 GetAudioChannelCount() const { return audioChannels; }
    u32 GetAudioRate() const { return audioRate; }
    void LockAudio() { audioMutex.Lock(); }
    void UnlockAudio() { audioMutex.Unlock(); }
    bool IsAudioReady() const { return audioReady.load(std::memory_order_acquire); }
    const Array<s16, kMemMovies> &GetAudioSamples() const { return audioSamples; }
    // Empties the samples (keeping their room) and clears the ready flag.
    void ClearAudio();
    // The decoder's side: the track's format, then decoded samples appended under the
    // audio lock, which makes them ready. False when the samples cannot be stored.
    void SetAudioFormat(u32 channels, u32 rate);
    bool QueueAudio(const s16 *samples, u32 count);

  private:
    GFXTexture *texture = nullptr;
    u8 playbackFlags = 0;
    u32 audioChannels = 0;
    u32 audioRate = 0;
    Array<s16, kMemMovies> audioSamples;
    Mutex audioMutex;
    std::atomic<bool> audioReady{false};
};
