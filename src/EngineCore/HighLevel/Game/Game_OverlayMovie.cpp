// Game overlay movies: the one full-screen movie that plays over the game, through the host,
// the platform's player or a movie resource.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{
MOVDevice *GetMovieDevice()
{
    return DeviceContext::Get().movieDevice;
}

// False without a movie device too, so callers may use GetMovieDevice() unchecked after a true
// result.
bool HasPlatformPlayer()
{
    MOVDevice *device = GetMovieDevice();
    return device && device->HasPlatformPlayer();
}
} // namespace

bool Game::PlayOverlayMovie(const String &movieName)
{
    // The movie that is set already goes on playing.
    if (movieName.Compare(overlayMovieName, true) == 0)
        return !overlayMovieName.IsEmpty();
    // Stopping comes first because overlayMovie is overwritten next, and the old movie's reference
    // would be lost.
    StopOverlayMovie();
    MOVDevice *device = GetMovieDevice();
    overlayMovie = device ? device->LoadMovie(movieName) : nullptr;
    if (!StartOverlayMovieResource())
        return false;
    // The name is set after a successful start; a failed one leaves it empty from the stop above.
    overlayMovieName = movieName;
    return true;
}

// Tries the host callback, then the platform player, then a movie resource. The first route
// present decides: its refusal is not followed by a try of the next one.
bool Game::PlayOverlayExternalMovie(const String &path)
{
    if (path.Compare(overlayMovieName, true) == 0)
        return !overlayMovieName.IsEmpty();
    StopOverlayMovie();
    if (externalMovieCallback)
    {
        if (externalMovieCallback(this, path, externalMovieCallbackUser))
            overlayMovieName = path;
        return !overlayMovieName.IsEmpty();
    }
    MOVDevice *device = GetMovieDevice();
    if (device && device->HasPlatformPlayer())
    {
        if (!device->PlayPlatformOverlayMovie(path))
            return false;
        // Without a stored name, a second call with the same path restarts the movie instead of
        // returning early.
        if (!device->PlatformPlayerKeepsNoName())
            overlayMovieName = path;
        return true;
    }
    overlayMovie = device ? device->CreateExternalMovie(path) : nullptr;
    if (!StartOverlayMovieResource())
        return false;
    overlayMovieName = path;
    return true;
}

// Shared last step of both play methods. If playback fails, the reference is released and the
// pointer cleared, so StopOverlayMovie can't release it again.
bool Game::StartOverlayMovieResource()
{
    if (!overlayMovie)
        return false;
    if (overlayMovie->Play())
        return true;
    overlayMovie->Release();
    overlayMovie = nullptr;
    return false;
}

// Stops the platform player as well as the resource, since which route started the movie isn't
// recorded. Both play methods come through here, so the stop callback also runs when a new movie
// replaces the old.
void Game::StopOverlayMovie()
{
    if (overlayMovieStopCallback)
        overlayMovieStopCallback(this, overlayMovieStopCallbackUser);
    if (HasPlatformPlayer())
        GetMovieDevice()->StopPlatformOverlayMovie();
    if (overlayMovie)
    {
        overlayMovie->Stop();
        overlayMovie->Release();
        overlayMovie = nullptr;
    }
    overlayMovieName.Clear();
}

void Game::SetOverlayMoviePaused(bool paused)
{
    // A movie resource has no pause: only the platform player's movie pauses.
    if (HasPlatformPlayer())
        GetMovieDevice()->SetPlatformOverlayMoviePaused(paused);
}

bool Game::IsOverlayMovieFinished() const
{
    if (HasPlatformPlayer() && !GetMovieDevice()->IsPlatformOverlayMoviePlaying())
        return true;
    // Progress runs up to 1.0 at the end; with no movie resource this gives false.
    return overlayMovie && overlayMovie->GetPlaybackProgress() >= 1.0f;
}
