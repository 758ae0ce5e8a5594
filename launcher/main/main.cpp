// The player's entry: the platform's launch settings, then the flat client interface in
// the fixed order, the frame loop, and the teardown.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ClientAPI.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformURL.h"

namespace
{
int OpenURL(const char *url, const char *, void *)
{
    return PlatformURL::Open(url);
}

// The pack the command line names, or the default below the working directory, as a URI.
bool BuildPackURI(const char *workingDirectory, const char *argument, char *out, size_t size)
{
    int written;
    if (!argument || !*argument)
        written = std::snprintf(out, size, "file://%s/app/native/QelMain.qmk", workingDirectory);
    else if (std::strstr(argument, "://"))
        written = std::snprintf(out, size, "%s", argument);
    else if (argument[0] == '/')
        written = std::snprintf(out, size, "file://%s", argument);
    else
        written = std::snprintf(out, size, "file://%s/%s", workingDirectory, argument);
    return written > 0 && static_cast<size_t>(written) < size;
}

bool StartUp()
{
    PlatformEvents::Init();
    char workingDirectory[kClientURIBufferSize];
    if (!getcwd(workingDirectory, sizeof(workingDirectory)))
        return false;
    char packURI[kClientURIBufferSize];
    if (!BuildPackURI(workingDirectory, PlatformSettings::Get().packArgument.GetBuffer(), packURI, sizeof(packURI)))
        return false;
    if (!Client_Create(""))
        return false;
    Client_SetViewport(nullptr, 0, 0, 0, 0);
    Client_SetFullScreen(true);
    Client_SetMode(1);
    Client_SetOpenURLCallback(OpenURL, nullptr);
    Client_Start(nullptr, packURI, nullptr);
    // The first frame performs the engine's pending restart.
    Client_RunOneFrame();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    PlatformSettings &settings = PlatformSettings::Get();
    if (!PlatformSettings::ParseCommandLine(argc, argv, settings))
    {
        std::fprintf(stderr, "usage: %s [--headless] [--size WIDTHxHEIGHT] [--frames N] [--save-frame FILE.tga] "
                             "[PACK]\n",
                     argv[0]);
        return 2;
    }
    const char *display = std::getenv("DISPLAY");
    settings.openURLEnabled = !settings.headless && display && *display;

    if (StartUp())
    {
        while (Client_RunOneFrame() != 0)
        {
        }
    }
    Client_Stop();
    Client_Destroy();
    PlatformEvents::Shutdown();
    return 0;
}
