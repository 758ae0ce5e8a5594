// Opening a URL on Linux, in place of the tablet navigator's invoke.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class PlatformURL
{
  public:
    // Logs the URL (its user information masked, LogURL) and, when the settings enable it,
    // starts xdg-open with the URL as its one argument, for http and https URLs only; never
    // through a shell. Answers 0 when the URL was handed on or logged only, -1 when it was
    // refused.
    static s32 Open(const char *url);
};
