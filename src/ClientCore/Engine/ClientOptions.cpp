// ClientOptions: derived values, the game-option map and the log file.
#include "ClientCore/Engine/ClientOptions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ClientCore/Engine/ClientText.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/LocalizationTable.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Opens a log for appending and takes its lock, which the system drops when the process
// ends however it ends. -1 with `held` set when another process holds the lock: that
// player is still writing the file. A log that is ours starts empty at each start. The lock
// is a courtesy between players, never a condition of logging: where the file system cannot
// lock (ENOLCK on NFS, EIO), no one can tell whether another player writes the file, so it is
// never emptied and the lines go after the old ones; `lockError` then holds why. Only a
// regular file is a log: a FIFO or a device at the name is refused at once, never waited on.
int OpenLockedLog(const char *path, bool &held, int &lockError)
{
    held = false;
    lockError = 0;
    const int descriptor = FileUtils::OpenFile(path, O_WRONLY | O_CREAT | O_APPEND, 0666, true);
    if (descriptor < 0)
        return -1;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno != EWOULDBLOCK)
        {
            lockError = errno;
            return descriptor;
        }
        close(descriptor);
        held = true;
        errno = EWOULDBLOCK;
        return -1;
    }
    // A log that cannot be emptied is still written: its old lines stay in front.
    const int emptied = ftruncate(descriptor, 0);
    (void)emptied;
    return descriptor;
}

// The names a log takes while players before it hold the ones in front: "QelClient.log",
// then "QelClient-2.log" to "QelClient-16.log". Each player takes the first that is free, so a
// folder holds at most as many logs as players ran there at once.
const u32 kLogNames = 16;

// The log's name number `number` (2 or more): "QelClient.log" becomes "QelClient-<number>.log".
String NumberedLogPath(const String &path, u32 number)
{
    const char *text = path.GetBuffer();
    const char *slash = std::strrchr(text, '/');
    const char *dot = std::strrchr(slash ? slash : text, '.');
    const u32 stem = dot ? (u32)(dot - text) : path.GetCharCount();
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), "-%u", number);
    String numbered = String::Left(path, stem);
    numbered.AppendText(suffix);
    if (dot)
        numbered.AppendText(dot);
    return numbered;
}

// The first of the log's names that no other player holds, opened, emptied and locked (or,
// where no lock can be taken, opened as it is, with `lockError`); -1, with errno, when none
// could be opened: EWOULDBLOCK when every one is held. `opened` is the name taken, or the last
// one tried.
int OpenFreeLog(const String &path, String &opened, int &lockError)
{
    bool held = false;
    for (u32 number = 1; number <= kLogNames; ++number)
    {
        opened = number == 1 ? path : NumberedLogPath(path, number);
        const int descriptor = OpenLockedLog(opened.GetBuffer(), held, lockError);
        if (!held)
            return descriptor;
    }
    errno = EWOULDBLOCK;
    return -1;
}
} // namespace

void ClientLogFile::Open(const String &newPath)
{
    if (!enabled || newPath.IsEmpty())
        return;
    // Reopening the open log would empty what it already holds.
    if (file && newPath.Compare(requestedPath, true) == 0)
        return;
    // An open that a signal cut short is not tried again: the signals that cut the player's
    // calls short are its termination requests, and the player is ending.
    if (!file && failedError == EINTR && newPath.Compare(failedPath, true) == 0)
        return;
    if (file)
        Close();
    String opened;
    int lockError = 0;
    const int descriptor = OpenFreeLog(newPath, opened, lockError);
    file = descriptor >= 0 ? fdopen(descriptor, "a") : nullptr;
    if (descriptor >= 0 && !file)
        close(descriptor);
    // The log itself cannot tell: the user hears it on standard error, and the player goes on.
    // The client opens the log before the kernel starts and again when it sets up the
    // options: a path that failed once is not said again, and one that opens at the second
    // try says that its first lines are missing.
    if (!file)
    {
        const int error = errno;
        if (newPath.Compare(failedPath, true) != 0)
        {
            if (error == EWOULDBLOCK)
                std::fprintf(
                    stderr,
                    "Cannot write the log file '%s' (other players hold it and its names up to '%s')\n",
                    newPath.GetBuffer(), opened.GetBuffer());
            else
                std::fprintf(stderr, "Cannot write the log file '%s' (%s)\n", opened.GetBuffer(),
                             FileUtils::DescribeError(error));
        }
        failedPath = newPath;
        failedError = error;
    }
    else
    {
        if (opened.Compare(newPath, true) != 0)
            std::fprintf(stderr, "The log file '%s' is in use by another player: this one logs to '%s'\n",
                         newPath.GetBuffer(), opened.GetBuffer());
        if (lockError)
            std::fprintf(stderr,
                         "The log file '%s' cannot be locked (%s): its old lines are kept, and this run's "
                         "follow them\n",
                         opened.GetBuffer(), std::strerror(lockError));
        if (newPath.Compare(failedPath, true) == 0)
            std::fprintf(stderr,
                         "The log file '%s' opened at a second try: the lines logged before are not in it\n",
                         opened.GetBuffer());
        failedPath.Clear();
        failedError = 0;
        requestedPath = newPath;
        openPath = opened;
    }
    Log::SetFile(file, openPath.GetBuffer());
}

void ClientLogFile::Close()
{
    if (!file)
        return;
    Log::SetFile(nullptr);
    // Closing the file drops its lock: the next player may take the log.
    std::fclose(file);
    file = nullptr;
    requestedPath.Clear();
    openPath.Clear();
}

ClientOptions::ClientOptions()
    : kernel(nullptr), viewportX(0), viewportY(0), viewportWidth(0), viewportHeight(0), fullScreenWidth(0),
      fullScreenHeight(0), viewportRotation(0), fullScreen(0), fullScreenAllowed(1), renderTypeLimited(0),
      failSafe(0), renderType(2), antialiasLevel(0), shadowLevel(0), postRenderEffectLevel(0),
      reflectionLevel(0), defaultAntialiasLevel(1), defaultShadowLevel(0), defaultPostRenderEffectLevel(0),
      defaultReflectionLevel(0), clearColour(255), displayWidth(0), displayHeight(0), musicLevel(100),
      soundLevel(100), emptyCacheOnQuit(0), networkStreamCount(1)
{
}

ClientOptions::~ClientOptions()
{
    gameOptions.Clear(true);
    optionsFileName.Clear();
    logFile.Close();
    displayModes.Clear(true);
}

void ClientOptions::Init(Kernel *owner)
{
    kernel = owner;
    OpenLogFile();
    if (!kernel)
        return;
    // The client texts go into the kernel's table, which then picks the client's language.
    LocalizationTable *table = kernel->GetLocalizationTable();
    ClientText::SetTables(table, 0);
    ClientText::RegisterTexts();
    if (table)
        ClientText::SetTables(table, table->GetSystemLanguage());
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!device)
        return;
    displayModes.Clear(false);
    device->GetDisplayModes(displayModes);
    u16 size[2] = {0, 0};
    if (device->GetCurrentDisplaySize(size))
    {
        displayWidth = size[0];
        displayHeight = size[1];
    }
}

namespace
{
// The requested size limited to the display's; a display size of 0 does not limit.
u16 LimitToDisplay(u16 requested, u16 display)
{
    if (requested == 0)
        return display;
    if (display == 0)
        return requested;
    return requested < display ? requested : display;
}
} // namespace

u16 ClientOptions::GetFullScreenWidth() const
{
    return LimitToDisplay(fullScreenWidth, displayWidth);
}

u16 ClientOptions::GetFullScreenHeight() const
{
    return LimitToDisplay(fullScreenHeight, displayHeight);
}

void ClientOptions::SetFullScreen(bool value)
{
    fullScreen = value;
    GameFactory *factory = kernel ? GameContext::Get().gameFactory : nullptr;
    Game *game = factory ? factory->GetGame(0) : nullptr;
    if (game)
        game->SetOption(kOptionFullscreen, value ? 1 : 0, false);
}

s32 ClientOptions::GetRenderType() const
{
    if (failSafe)
        return 0;
    if (!renderTypeLimited)
        return renderType;
    return renderType >= 1 ? 1 : renderType;
}

s32 ClientOptions::GetEffectiveAntialiasLevel() const
{
    if (defaultAntialiasLevel == -1)
    {
        Log::MessageF(kLogNone, "Antialias disabled to enable Post Render Effects based on Zbuffer.");
        return 1;
    }
    return antialiasLevel != 0 ? antialiasLevel : defaultAntialiasLevel;
}

s32 ClientOptions::GetEffectiveShadowLevel() const
{
    return shadowLevel != 0 ? shadowLevel : defaultShadowLevel;
}

s32 ClientOptions::GetEffectivePostRenderEffectLevel() const
{
    return postRenderEffectLevel != 0 ? postRenderEffectLevel : defaultPostRenderEffectLevel;
}

s32 ClientOptions::GetEffectiveReflectionLevel() const
{
    return reflectionLevel != 0 ? reflectionLevel : defaultReflectionLevel;
}

void ClientOptions::SetClearColour(u8 r, u8 g, u8 b)
{
    clearColour = (u32(r) << 24) | (u32(g) << 16) | (u32(b) << 8) | (clearColour & 0xFFu);
}

void ClientOptions::SetGameOption(u32 id, u32 value)
{
    if (!gameOptions.SetValue(id, value))
        gameOptions.Add(id, value);
}

bool ClientOptions::GetGameOption(u32 id, u32 &value) const
{
    u32 index = 0;
    if (!gameOptions.Find(id, index))
        return false;
    value = gameOptions.values.items[index];
    return true;
}
