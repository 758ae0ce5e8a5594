// PlatformSound: the configuration file that sends OpenAL Soft's output to a WAV file.
#include "Platform/PlatformSound.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
char configPath[64] = "";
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
