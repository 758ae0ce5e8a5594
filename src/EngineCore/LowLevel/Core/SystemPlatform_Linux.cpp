// Linux host services of the system information: the locale from the environment, a device
// PIN kept in the data directory, and the display idle mode remembered for the window code.
#include "EngineCore/LowLevel/Core/SystemPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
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

// Gives the device its PIN once: the file is made whole under its name and never replaces an
// existing one, so a PIN once given stays and a crash never leaves a half-written one behind.
void CreateDeviceProperties(const String &path)
{
    if (access(path.GetBuffer(), F_OK) == 0)
        return;
    char text[64];
    const int length = snprintf(text, sizeof(text), "@deviceproperties\ndevicepin::%08x\n", RandomPin());
    FileReplacement file;
    // Only the device's user reads its PIN.
    const bool written = file.Begin(path.GetBuffer(), FileReplacement::kKeepExisting) &&
                         fchmod(file.GetDescriptor(), 0600) == 0 && file.Write(text, u64(length)) &&
                         file.Commit();
    // Another player that made it first gave the PIN.
    if (!written && errno != EEXIST)
        Log::WarningF(kLogNone, "Could not create the device properties '%s'", path.GetBuffer());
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
    // One device for every game: the player's own folder, not the running game's.
    const FileContext &files = FileContext::Get();
    const String &dataPath = files.playerDataPath.IsEmpty() ? files.dataPath : files.playerDataPath;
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
