// MOVDevice: the movie device the kernel owns: creates movie resources, owns the player
// thread that decodes every registered movie, and keeps the platform overlay player's
// operations. This platform has no full-screen movie service, so its overlay player flag is
// clear and the game plays overlay movies given by a path as texture movies.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"

class GFXTexture;
class MOVMovie;
class String;

class MOVDevice
{
  public:
    // Capability flags.
    enum : u8
    {
        // Overlay movies given by a file path play through the platform's player.
        kPlatformPlayerAvailable = 1,
        // The game does not remember an overlay movie that the platform player started.
        kPlatformPlayerKeepsNoName = 2,
    };

    MOVDevice();
    // Waits for the player thread to end.
    ~MOVDevice();
    MOVDevice(const MOVDevice &) = delete;
    MOVDevice &operator=(const MOVDevice &) = delete;

    // A texture the kernel draws while an overlay movie without a movie object plays; the
    // device leaves it null.
    GFXTexture *GetExternalOverlayTexture() const { return externalOverlayTexture; }
    // The game's reset and per-frame step: nothing to do here.
    void ResetGame() {}
    void Update() {}

    u8 GetCapabilities() const { return stateFlags; }
    // The host services set the flags when they bring a player of their own.
    void SetCapabilities(u8 flags) { stateFlags = flags; }
    bool HasPlatformPlayer() const { return (stateFlags & kPlatformPlayerAvailable) != 0; }
    bool PlatformPlayerKeepsNoName() const { return (stateFlags & kPlatformPlayerKeepsNoName) != 0; }
    // The platform player's overlay movie: play answers false when it does not play the
    // file; without a movie playing the others do nothing.
    bool PlayPlatformOverlayMovie(const String &path);
    bool IsPlatformOverlayMoviePlaying() const;
    void StopPlatformOverlayMovie();
    void SetPlatformOverlayMoviePaused(bool paused);

    // The movie resource of that name (type 16, below the current resource folder), or a
    // movie file opened as a temporary resource ("file://" accepted); null when none. The
    // caller holds the reference.
    MOVMovie *LoadMovie(const String &name);
    MOVMovie *CreateExternalMovie(const String &path);

    // The movies the player thread serves; registering starts it when needed.
    void RegisterMovie(MOVMovie *movie) { playerThread.RegisterMovie(movie); }
    void UnregisterMovie(MOVMovie *movie) { playerThread.UnregisterMovie(movie); }
    MOVPlayerThread &GetPlayerThread() { return playerThread; }

  private:
    GFXTexture *externalOverlayTexture;
    u8 stateFlags;
    MOVPlayerThread playerThread;
};
