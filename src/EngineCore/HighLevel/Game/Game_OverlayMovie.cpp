// Game overlay movies: the full-screen movie that plays over the game.
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

void Game::StopOverlayMovie()
{
    if (overlayMovieName.IsEmpty() && !overlayMovie)
        return;
    if (overlayMovie)
    {
        overlayMovie->Release();
        overlayMovie = nullptr;
    }
    overlayMovieName.Clear();
    if (overlayMovieStopCallback)
        overlayMovieStopCallback(this, overlayMovieStopCallbackUser);
}

void Game::SetOverlayMoviePaused(bool)
{
    // Only the platform player would pause, and nothing plays through it here.
}

bool Game::IsOverlayMovieFinished() const
{
    return overlayMovie == nullptr;
}
