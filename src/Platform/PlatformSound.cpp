// PlatformSound: the configuration file that sends OpenAL Soft's output to a WAV file, OpenAL
// Soft's log level, and the quiet opening of the sound device.
#include "Platform/PlatformSound.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
char configPath[64] = "";

// ALSA's handler of this thread's errors (snd_local_error_handler_t), and its setter, which
// answers the handler it replaces.
typedef void (*AlsaLocalErrorHandler)(const char *file, int line, const char *function, int error,
                                      const char *format, va_list arguments);
typedef AlsaLocalErrorHandler (*AlsaSetLocalErrorHandler)(AlsaLocalErrorHandler handler);

const char *const kLogLevelVariable = "ALSOFT_LOGLEVEL";

struct QuietOpen
{
    // The ALSA library, loaded once and kept: OpenAL Soft loads the same one by its name,
    // and ALSA's configuration cache lives in its globals until the process ends.
    void *alsa;
    bool alsaLooked;
    AlsaSetLocalErrorHandler setHandler;
    AlsaLocalErrorHandler savedHandler;
    bool handlerSet;
};

QuietOpen quiet;

void DropAlsaError(const char *, int, const char *, int, const char *, va_list) {}

AlsaSetLocalErrorHandler AlsaErrorHandlerSetter()
{
    if (!quiet.alsaLooked)
    {
        quiet.alsaLooked = true;
        quiet.alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (quiet.alsa)
            quiet.setHandler = (AlsaSetLocalErrorHandler)dlsym(quiet.alsa, "snd_lib_error_set_local");
    }
    return quiet.setHandler;
}
} // namespace

bool PlatformSound::WriteToWaveFile(const char *file)
{
    Shutdown();
    const char *folder = std::getenv("TMPDIR");
    std::snprintf(configPath, sizeof(configPath), "%s/qel-alsoft-XXXXXX",
                  folder && *folder && std::strlen(folder) < 40 ? folder : "/tmp");
    const int fd = mkstemp(configPath);
    FILE *config = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!config)
    {
        if (fd >= 0)
            close(fd);
        std::fprintf(stderr, "cannot write the sound configuration '%s'\n", configPath);
        configPath[0] = '\0';
        return false;
    }
    std::fprintf(config,
                 "drivers = wave\n[general]\nchannels = mono\nfrequency = 44100\nsample-type = int16\n"
                 "[wave]\nfile = %s\n",
                 file);
    if (std::fclose(config) != 0)
    {
        Shutdown();
        return false;
    }
    setenv("ALSOFT_CONF", configPath, 1);
    unsetenv("ALSOFT_DRIVERS");
    return true;
}

void PlatformSound::Shutdown()
{
    if (configPath[0])
        std::remove(configPath);
    configPath[0] = '\0';
}

void PlatformSound::QuietSoundLibraries()
{
    // The user's own level, 0 included, stays as it is.
    if (!std::getenv(kLogLevelVariable))
        setenv(kLogLevelVariable, "0", 1);
}

void PlatformSound::BeginQuietOpen()
{
    EndQuietOpen();
    // A level above 0 asks for the libraries' diagnostics.
    const char *level = std::getenv(kLogLevelVariable);
    if (level && std::atoi(level) > 0)
        return;
    // Without ALSA, OpenAL Soft cannot use it either.
    if (AlsaSetLocalErrorHandler setHandler = AlsaErrorHandlerSetter())
    {
        quiet.savedHandler = setHandler(DropAlsaError);
        quiet.handlerSet = true;
    }
}

void PlatformSound::EndQuietOpen()
{
    if (quiet.handlerSet)
        quiet.setHandler(quiet.savedHandler);
    quiet.handlerSet = false;
    quiet.savedHandler = nullptr;
}
