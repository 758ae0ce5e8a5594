// URL opener: log, then xdg-open for web URLs where the desktop allows it.
#include "Platform/PlatformURL.h"

#include <spawn.h>
#include <strings.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

extern char **environ;

namespace
{
constexpr u32 kLogLineSize = 1024;

bool IsWebURL(const char *url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}
} // namespace

void PlatformURL::StripUserInfo(const char *url, char *out, u32 outSize)
{
    if (outSize == 0)
        return;
    out[0] = '\0';
    if (!url)
        return;
    const char *authority = std::strstr(url, "://");
    const char *copyFrom = url;
    u32 written = 0;
    if (authority)
    {
        authority += 3;
        // The user-info ends at the last '@' before the path, query or fragment begins.
        const size_t hostEnd = std::strcspn(authority, "/?#");
        const char *at = nullptr;
        for (const char *c = authority; c < authority + hostEnd; ++c)
            if (*c == '@')
                at = c;
        if (at)
        {
            const size_t prefix = static_cast<size_t>(authority - url);
            const size_t kept = prefix < outSize - 1 ? prefix : outSize - 1;
            std::memcpy(out, url, kept);
            written = static_cast<u32>(kept);
            copyFrom = at + 1;
        }
    }
    const size_t rest = std::strlen(copyFrom);
    const size_t room = outSize - 1 - written;
    const size_t kept = rest < room ? rest : room;
    std::memcpy(out + written, copyFrom, kept);
    out[written + kept] = '\0';
}

s32 PlatformURL::Open(const char *url)
{
    if (!url || !*url)
        return -1;
    char shown[kLogLineSize];
    StripUserInfo(url, shown, sizeof(shown));
    Log::MessageF(kLogApplication, "Open URL : %s", shown);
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
