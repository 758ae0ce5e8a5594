// Full-screen overlay movie playback, in place of the tablet's media renderer service.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Linux has no such service: the player offers itself, refuses every movie and so never
// plays, pauses or needs stopping.
class PlatformMoviePlayer
{
  public:
    // Logs the refusal on the device channel and answers false.
    static bool Play(const char *path);
    static bool IsPlaying() { return false; }
    static void Stop() {}
    static void SetPaused(bool) {}
};
