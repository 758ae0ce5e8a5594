// The player's entry: the platform's launch settings, then the flat client interface in
// the fixed order, the frame loop, the last frame written, and the teardown.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ClientAPI.h"
#include "ClientCore/Cache/CacheManager.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/AddressPoison.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogURL.h"
#include "HeldSignals.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformSound.h"
#include "Platform/PlatformURL.h"
#include "Platform/PlatformWindow.h"
#include "StandardDescriptors.h"

namespace
{
// Exit statuses: a refused command line, a frame or sound file that could not be written,
// and nothing to draw into (an X display that cannot be opened, or one EGL cannot draw on).
constexpr int kStatusUsage = 2;
constexpr int kStatusFileNotSaved = 1;
constexpr int kStatusNoWindow = 3;
// The longest sleep of the frame loop while the pack is still arriving. The network runs
// on its own thread, so a sleep only delays when the loop takes what has arrived (a frame
// that took bytes is followed by the next at once); a termination signal ends it at once.
constexpr s32 kMaxWaitingFrameMs = 10;

// The one-line usage: on standard error for a refused command line, on standard output
// for --help.
void PrintUsage(FILE *out, const char *program)
{
    std::fprintf(out,
                 "usage: %s [--headless] [--size WIDTHxHEIGHT] [--frames N] [--save-frame FILE.tga] "
                 "[--save-sound FILE.wav] [PACK]\n",
                 program);
}

// The usage with what each argument does, for --help.
void PrintHelp(const char *program)
{
    PrintUsage(stdout, program);
    std::printf(
        "Runs the application pack PACK (.qmk), by default app/native/QelMain.qmk below the working "
        "directory.\n"
        "  --headless            render without a window, even when DISPLAY is set\n"
        "  --size WIDTHxHEIGHT   the display size (1024x600 by default)\n"
        "  --frames N            end after N presented frames\n"
        "  --save-frame FILE.tga write the last presented frame to FILE.tga at the end\n"
        "  --save-sound FILE.wav play into FILE.wav (mono, 44100 Hz, 16 bits) instead of the sound card\n"
        "  -h, --help            show this help and end\n");
}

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

// The pack URI, or a message on standard error and false when none can be made. The working
// directory is read only for the default pack and a relative path: an absolute path or a URL
// needs none, and runs from a folder that was deleted or lies too deep to be named.
bool PreparePackURI(const char *program, char *packURI, size_t size)
{
    const char *argument = PlatformSettings::Get().packArgument.GetBuffer();
    char workingDirectory[kClientURIBufferSize] = "";
    const bool needsWorkingDirectory =
        !argument || !*argument || (argument[0] != '/' && !std::strstr(argument, "://"));
    if (needsWorkingDirectory && !getcwd(workingDirectory, sizeof(workingDirectory)))
    {
        std::fprintf(stderr, "%s: cannot read the working directory (%s)\n", program, std::strerror(errno));
        return false;
    }
    if (!BuildPackURI(workingDirectory, argument, packURI, size))
    {
        std::fprintf(stderr, "%s: the pack path is too long (%zu characters; its URI must stay below %zu)\n",
                     program, argument ? std::strlen(argument) : 0, size);
        return false;
    }
    // The engine refuses it too and logs "... failed to load"; the user learns why here.
    if (argument && *argument && !CacheManager::IsPackName(String(argument)))
        std::fprintf(stderr, "%s: '%s' is not an application pack: the player opens .qmk files\n", program,
                     LogURL(argument).GetText());
    return true;
}

// The last error logged while RememberError is the error callback: what the player says on
// standard error when the frame is not saved, whether or not a log takes it too.
char lastError[Log::kFormatBufferSize];

void RememberError(u32, const char *text)
{
    std::snprintf(lastError, sizeof(lastError), "%s", text);
}

// Writes the frame --save-frame asks for; false, with the logged reason on standard error
// too, when it could not (or when the frame is in place but its folder was not flushed).
bool SaveLastFrame(const char *program)
{
    lastError[0] = '\0';
    Client_SetLogCallbacks(nullptr, nullptr, RememberError);
    const bool saved = PlatformWindow::SaveLastFrame();
    Client_SetLogCallbacks(nullptr, nullptr, nullptr);
    if (saved)
        return true;
    if (lastError[0])
        std::fprintf(stderr, "%s: %s\n", program, lastError);
    else
        std::fprintf(stderr, "%s: cannot save the last frame to '%s'\n", program,
                     PlatformSettings::Get().frameCaptureFile.GetBuffer());
    return false;
}

// The wait that holds a game's frame to its minimum length ends at once for a termination
// signal or the window's exit request, however long the game asked for.
void WaitBetweenFrames(u32 microseconds)
{
    PlatformEvents::WaitBetweenFrames(microseconds);
}

// The frame loop, until the engine ends it. A termination signal (SIGINT, SIGTERM, SIGHUP)
// reaches a running game through its next frame's event pump: the game stops, its handlers
// run, and that frame answers 0. A script still running when the signal comes is stopped
// after a short grace, and the scripts of each later frame get a grace of their own. While
// no game runs (the pack or its configuration is still arriving) no pump runs, so the loop
// ends by itself, at once; it also sleeps between such frames instead of spinning.
void RunFrames()
{
    // Before the first frame no game runs.
    bool lastFrameWaited = true;
    bool oneMoreFrame = false;
    s32 waitMs = 0;
    for (;;)
    {
        if (PlatformEvents::IsTerminationRequested())
        {
            if (lastFrameWaited || oneMoreFrame)
                break;
            oneMoreFrame = true;
            AIEngine::RenewScriptStopGrace();
        }
        if (Client_RunOneFrame() == 0)
            break;
        lastFrameWaited = Client_IsWaiting();
        if (!lastFrameWaited)
        {
            waitMs = 0;
            continue;
        }
        // Nothing came in the last frame: 1 ms, then twice as long each time up to the bound.
        waitMs = waitMs == 0 ? 1 : waitMs * 2;
        if (waitMs > kMaxWaitingFrameMs)
            waitMs = kMaxWaitingFrameMs;
        PlatformEvents::WaitForTermination(waitMs);
    }
}

void StartUp(const char *packURI)
{
    if (PlatformEvents::IsTerminationRequested() || !Client_Create(""))
        return;
    Game::SetSleepFunction(WaitBetweenFrames);
    Client_SetViewport(nullptr, 0, 0, 0, 0);
    Client_SetFullScreen(true);
    Client_SetMode(1);
    Client_SetOpenURLCallback(OpenURL, nullptr);
    Client_Start(nullptr, packURI, nullptr);
    // The first frame performs the engine's pending restart.
    Client_RunOneFrame();
    RunFrames();
}

// The termination signals the command qel-player held (HeldSignals.h), as bits 1 << signal
// number; none when the variable is not in `environment` (the program started directly). It
// runs before the C library is initialised, so it reads the digits itself.
u32 HeldSignals(char *const *environment)
{
    const size_t nameLength = sizeof(kHeldSignalsVariable) - 1;
    for (; environment && *environment; ++environment)
    {
        const char *entry = *environment;
        size_t i = 0;
        while (i < nameLength && entry[i] == kHeldSignalsVariable[i])
            ++i;
        if (i < nameLength || entry[i] != '=')
            continue;
        u32 held = 0;
        u32 number = 0;
        for (const char *c = entry + i + 1;; ++c)
        {
            if (*c >= '0' && *c <= '9' && number < 32)
                number = number * 10 + u32(*c - '0');
            else
            {
                if (number > 0 && number < 32)
                    held |= 1u << number;
                number = 0;
                if (!*c)
                    break;
            }
        }
        return held;
    }
    return 0;
}

// The standard descriptors and the termination handlers, before anything else of the program
// runs: the first code run once the dynamic loader has mapped the libraries, ahead of their
// initialisation and of the program's static objects, so that no descriptor is opened before
// the closed standard ones are held (the handlers' wake-up pipe would take them first). The
// command qel-player (launcher/start) holds the signals until then, so a request that comes
// during the start-up is taken here, seen by whatever runs next, and the player ends with its
// usual status. AddressSanitizer's runtime must start before any code of the program, so that
// build does both as main begins.
#ifndef QEL_ADDRESS_SANITIZER
void InstallSignalHandlersFirst(int, char **, char **environment)
{
    HoldStandardDescriptors();
    PlatformEvents::InstallSignalHandlers(HeldSignals(environment));
}
typedef void (*PreInitFunction)(int, char **, char **);
__attribute__((section(".preinit_array"), used)) const PreInitFunction installSignalHandlersFirst =
    InstallSignalHandlersFirst;
#endif
} // namespace

int main(int argc, char **argv)
{
    // Both done already before the libraries initialised, except in the sanitizer build.
    HoldStandardDescriptors();
    PlatformEvents::InstallSignalHandlers(HeldSignals(environ));
    // What the player starts (a browser for a URL) is no player program.
    unsetenv(kHeldSignalsVariable);
    PlatformEvents::Init();
    PlatformEvents::SetTerminationListener(AIEngine::RequestScriptStop);
    PlatformSettings &settings = PlatformSettings::Get();
    if (!PlatformSettings::ParseCommandLine(argc, argv, settings))
    {
        PrintUsage(stderr, argv[0]);
        return kStatusUsage;
    }
    if (settings.helpRequested)
    {
        PrintHelp(argv[0]);
        return 0;
    }
    char packURI[kClientURIBufferSize];
    if (!PreparePackURI(argv[0], packURI, sizeof(packURI)))
        return kStatusUsage;
    // Before the client starts any thread, which may read the environment while it changes:
    // the sound libraries' log level, and where the sound device plays, read when it opens.
    PlatformSound::QuietSoundLibraries();
    if (!settings.soundCaptureFile.IsEmpty() &&
        !PlatformSound::WriteToWaveFile(settings.soundCaptureFile.GetBuffer()))
        return kStatusFileNotSaved;
    const char *display = std::getenv("DISPLAY");
    settings.openURLEnabled = !settings.headless && display && *display;

    StartUp(packURI);
    // Before the teardown closes the log, so that a failure is logged as well.
    int status = 0;
    if (!SaveLastFrame(argv[0]))
        status = kStatusFileNotSaved;
    // The graphics device could not come up: the player showed nothing, which is no success.
    const char *deviceFailure = PlatformWindow::GetDeviceFailure();
    if (PlatformWindow::WasDisplayRefused())
    {
        std::fprintf(stderr,
                     "%s: no window: the X display '%s' cannot be opened (--headless runs without one)\n",
                     argv[0], display ? display : "");
        status = kStatusNoWindow;
    }
    else if (deviceFailure)
    {
        if (settings.headless || !display || !*display)
            std::fprintf(stderr, "%s: nothing to draw into: %s\n", argv[0], deviceFailure);
        else
            std::fprintf(stderr, "%s: no window: %s (--headless runs without one)\n", argv[0], deviceFailure);
        status = kStatusNoWindow;
    }
    PlatformSound::CheckWaveOutput();
    Client_Stop();
    // The sound device shuts down with the client, which completes the WAV file.
    Client_Destroy();
    if (!PlatformSound::FinishWaveFile() && status == 0)
        status = kStatusFileNotSaved;
    PlatformEvents::Shutdown();
    return status;
}
