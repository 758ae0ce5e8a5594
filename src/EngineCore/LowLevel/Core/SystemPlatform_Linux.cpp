// Linux host services of the system information: the locale from the environment, a device
// PIN kept in the data directory, and the display idle mode remembered for the window code.
#include "EngineCore/LowLevel/Core/SystemPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// The file in the data directory that stands for the platform's device-properties object.
const char kDevicePropertiesName[] = "DeviceProperties";

s32 windowIdleMode = -1;

u32 RandomPin()
{
    u32 pin = 0;
    if (getrandom(&pin, sizeof(pin), 0) == ssize_t(sizeof(pin)))
        return pin;
    // No entropy source: the clock and the process still differ between devices.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return u32(now.tv_nsec) ^ u32(now.tv_sec) * 2654435761u ^ u32(getpid()) << 16;
}

bool WriteAll(int fd, const char *text, size_t length)
{
    while (length)
    {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text += written;
        length -= size_t(written);
    }
    return true;
}

// Gives the device its PIN once: the text is written to a private file first and then
// linked under the final name, which never replaces an existing file, so a PIN once given
// stays and a crash never leaves a half-written one behind.
void CreateDeviceProperties(const String &path)
{
    if (access(path.GetBuffer(), F_OK) == 0)
        return;
    char suffix[24];
    snprintf(suffix, sizeof(suffix), ".%d", int(getpid()));
    const String temporary = String::ConcatCString(path, suffix);
    const int fd = open(temporary.GetBuffer(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        Log::WarningF(kLogNone, "Could not create the device properties '%s'", path.GetBuffer());
        return;
    }
    char text[64];
    const int length = snprintf(text, sizeof(text), "@deviceproperties\ndevicepin::%08x\n", RandomPin());
    const bool written = WriteAll(fd, text, size_t(length)) && fsync(fd) == 0;
    close(fd);
    if (written && link(temporary.GetBuffer(), path.GetBuffer()) != 0 && errno != EEXIST)
        Log::WarningF(kLogNone, "Could not create the device properties '%s'", path.GetBuffer());
    unlink(temporary.GetBuffer());
}
} // namespace

bool SystemPlatform::GetLocale(String &locale)
{
    // The POSIX order of precedence for the language of messages.
    const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char *name : names)
    {
        const char *value = getenv(name);
        if (value && *value)
        {
            locale.AssignText(value);
            return true;
        }
    }
    return false;
}

bool SystemPlatform::GetDevicePropertiesPath(String &path)
{
    const String &dataPath = FileContext::Get().dataPath;
    if (dataPath.IsEmpty())
        return false;
    path = String::ConcatCString(dataPath, kDevicePropertiesName);
    CreateDeviceProperties(path);
    return true;
}

void SystemPlatform::SetWindowIdleMode(void *, s32 mode)
{
    windowIdleMode = mode;
}

s32 SystemPlatform::GetWindowIdleMode()
{
    return windowIdleMode;
}
