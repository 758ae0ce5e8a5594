// MOVMovie: the movie resource: an Ogg Theora stream read in windows.
// Not yet: Load only opens and closes the file; its contents are not read, so no frame is decoded.
#pragma once

#include "EngineCore/Kernel/Resource.h"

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

  private:
    GFXTexture *texture = nullptr;
    u8 playbackFlags = 0;
};
