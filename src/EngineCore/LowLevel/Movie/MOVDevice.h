// MOVDevice: the movie device the kernel owns: the platform's full-screen overlay player and
// the external overlay texture that the kernel draws while an overlay movie without a movie
// object plays.
// Not yet: LoadMovie and CreateExternalMovie give no movie, since movies are not decoded.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXTexture;
class MOVMovie;
class String;

class MOVDevice
{
  public:
    // State flags.
    enum : u8
    {
        // The platform offers a full-screen movie player (set on this platform).
        kPlatformPlayerAvailable = 1,
        // The platform player keeps no overlay name (clear on this platform).
        kPlatformPlayerKeepsNoName = 2,
    };

    MOVDevice();
    ~MOVDevice();
    MOVDevice(const MOVDevice &) = delete;
    MOVDevice &operator=(const MOVDevice &) = delete;

    GFXTexture *GetExternalOverlayTexture() const { return externalOverlayTexture; }
    // A game's reset and the per-frame step: this platform's player keeps no state for them.
    void ResetGame() {}
    void Update() {}

    bool HasPlatformPlayer() const { return (stateFlags & kPlatformPlayerAvailable) != 0; }
    bool PlatformPlayerKeepsNoName() const { return (stateFlags & kPlatformPlayerKeepsNoName) != 0; }
    // The platform player's overlay movie: false when it does not play the file.
    bool PlayPlatformOverlayMovie(const String &path);
    bool IsPlatformOverlayMoviePlaying() const;
    void StopPlatformOverlayMovie();
    void SetPlatformOverlayMoviePaused(bool paused);

    // The movie resource of that name (type 16, below the current resource folder), or a
    // movie file opened as a temporary resource ("file://" accepted); null when none.
    MOVMovie *LoadMovie(const String &name);
    MOVMovie *CreateExternalMovie(const String &path);

  private:
    GFXTexture *externalOverlayTexture;
    u8 stateFlags;
};
