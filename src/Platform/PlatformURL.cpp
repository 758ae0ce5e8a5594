// URL opener: log, then xdg-open for web URLs where the desktop allows it.
#include "Platform/PlatformURL.h"

#include <spawn.h>
#include <strings.h>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogURL.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

extern char **environ;

namespace
{
bool IsWebURL(const char *url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}
} // namespace

s32 PlatformURL::Open(const char *url)
{
    if (!url || !*url)
        return -1;
    Log::MessageF(kLogApplication, "Open URL : %s", LogURL(url).GetText());
    if (!PlatformSettings::Get().openURLEnabled)
        return 0;
    if (!IsWebURL(url))
        return -1;
    // The URL is one argument of xdg-open; no shell ever sees it. The child is not waited
    // for: xdg-open hands the URL to the desktop and ends on its own.
    char program[] = "xdg-open";
    char *argv[] = {program, const_cast<char *>(url), nullptr};
    // It sees the signals as the player's parent left them: what the player itself ignores
    // (SIGPIPE, for its sockets) is back at its default there.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return -1;
    sigset_t restored;
    PlatformEvents::GetSignalsIgnoredSinceStart(&restored);
    const bool ready = posix_spawnattr_setsigdefault(&attributes, &restored) == 0 &&
                       posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t child = 0;
    const bool spawned = ready && posix_spawnp(&child, program, nullptr, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    return spawned ? 0 : -1;
}
