// MOVMovie: the movie resource: an Ogg Theora stream read in windows.
// Not yet: Load only opens and closes the file; its contents are not read, so nothing plays.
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

    // Starts playback; false when the movie does not start.
    bool Play();
    void Stop();
    // From 0 to 1.0, which is the end.
    f32 GetPlaybackProgress() const;

  private:
    GFXTexture *texture = nullptr;
};
