// Overlay movie playback on Linux: there is no movie service to hand the file to.
#include "Platform/PlatformMoviePlayer.h"

#include "EngineCore/LowLevel/Core/Log.h"

bool PlatformMoviePlayer::Play(const char *path)
{
    Log::WarningF(kLogDevice, "Cannot play movie '%s' : no movie service on this platform", path ? path : "");
    return false;
}
