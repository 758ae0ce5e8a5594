// PlatformSound: OpenAL Soft's output sent to a WAV file, OpenAL Soft's log level, and the
// quiet opening of the sound device.
#include "Platform/PlatformSound.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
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

void RestoreAlsaHandler()
{
    if (quiet.handlerSet)
        quiet.setHandler(quiet.savedHandler);
    quiet.handlerSet = false;
    quiet.savedHandler = nullptr;
}

// The WAV file of --save-sound. OpenAL Soft reads the file's name from a configuration file,
// where '#' starts a comment, '$' names a variable and a line feed ends the value: so it
// never sees the user's name. It writes to /proc/self/fd/N, the player's own descriptor of a
// file made beside the named one, and the file takes the name only once the device has shut
// down, its header complete and its bytes on the disk. The configuration lives in memory
// (memfd) and is closed once the device has opened: nothing of it reaches a folder.
struct WaveOutput
{
    // The name as given, for messages.
    String name;
    // The folder that receives the file, and the file's name in it.
    int folder = -1;
    String base;
    // The file OpenAL Soft writes; unnamed (O_TMPFILE) where the file system allows it,
    // else under `pendingName` in the folder.
    int file = -1;
    String pendingName;
    // The configuration that OpenAL Soft reads when it first configures itself.
    int config = -1;
    // The sound device began to open, so the file should have been written.
    bool deviceOpened = false;
    // OpenAL Soft's device was found disconnected: its driver failed to write.
    bool writeFailed = false;
};

WaveOutput wave;
u32 pendingCounter = 0;

void CloseDescriptor(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void SayWaveFailure(const char *what, const char *reason)
{
    std::fprintf(stderr, "cannot %s the sound file '%s' (%s)\n", what, wave.name.GetBuffer(), reason);
}

// Makes an entry for a file of ours in the folder, under the next name that is free:
// `makeEntry` answers false with errno EEXIST for a name in use. False, with errno, when
// none could be made.
template <typename MakeEntry> bool MakePendingEntry(MakeEntry makeEntry)
{
    for (u32 attempt = 0; attempt < 64; ++attempt)
    {
        char name[64];
        std::snprintf(name, sizeof(name), ".qel-sound-%d-%u.tmp", int(getpid()), pendingCounter++);
        if (makeEntry(name))
        {
            wave.pendingName = String(name);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Set by OpenTarget for a name that is a device or a pipe, which cannot take a file put in
// its place; errno has no word for it.
bool targetNotRegular = false;

// The folder and the name in it of the file to write: a symbolic link is followed, as
// opening the name would. False, with errno (or targetNotRegular), when the name cannot
// receive a file.
bool OpenTarget(const char *file)
{
    targetNotRegular = false;
    String target(file);
    struct stat entry;
    if (lstat(file, &entry) == 0 && S_ISLNK(entry.st_mode))
    {
        char resolved[PATH_MAX];
        if (!realpath(file, resolved))
            return false;
        target = String(resolved);
    }
    if (stat(target.GetBuffer(), &entry) == 0)
    {
        if (S_ISDIR(entry.st_mode))
        {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(entry.st_mode))
        {
            targetNotRegular = true;
            return false;
        }
    }
    const char *text = target.GetBuffer();
    const char *slash = std::strrchr(text, '/');
    char folder[PATH_MAX] = ".";
    if (slash)
    {
        const size_t length = slash == text ? 1 : size_t(slash - text);
        if (length >= sizeof(folder))
        {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(folder, text, length);
        folder[length] = '\0';
    }
    wave.base = String(slash ? slash + 1 : text);
    wave.folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (wave.folder < 0)
        return false;
    // An existing file that may not be written stays as it is.
    if (faccessat(wave.folder, wave.base.GetBuffer(), F_OK, AT_SYMLINK_NOFOLLOW) == 0 &&
        faccessat(wave.folder, wave.base.GetBuffer(), W_OK, 0) != 0)
        return false;
    return true;
}

bool CreateWaveFile()
{
    wave.file = openat(wave.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (wave.file >= 0)
        return true;
    // File systems without unnamed files: a named one, removed unless it is completed.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    return MakePendingEntry(
        [](const char *name)
        {
            wave.file = openat(wave.folder, name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
            return wave.file >= 0;
        });
}

bool WriteConfiguration()
{
    wave.config = memfd_create("qel-alsoft-conf", MFD_CLOEXEC);
    if (wave.config < 0)
        return false;
    char text[256];
    const int length = std::snprintf(text, sizeof(text),
                                     "drivers = wave\n[general]\nchannels = mono\nfrequency = 44100\n"
                                     "sample-type = int16\n[wave]\nfile = /proc/self/fd/%d\n",
                                     wave.file);
    if (write(wave.config, text, size_t(length)) != length)
        return false;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", wave.config);
    setenv("ALSOFT_CONF", path, 1);
    unsetenv("ALSOFT_DRIVERS");
    return true;
}

// OpenAL Soft's device stopped by a failed write. The wave driver then marks it disconnected
// (ALC_EXT_disconnect) and ends its header where the file ends, so the file alone looks
// whole. The library is the one the player loaded: its functions are looked up, not linked.
bool IsOutputDisconnected()
{
    typedef void *(*GetCurrentContext)();
    typedef void *(*GetContextsDevice)(void *context);
    typedef char (*IsExtensionPresent)(void *device, const char *name);
    typedef void (*GetIntegers)(void *device, int parameter, int count, int *values);
    constexpr int kAlcConnected = 0x313;
    GetCurrentContext currentContext = (GetCurrentContext)dlsym(RTLD_DEFAULT, "alcGetCurrentContext");
    GetContextsDevice contextsDevice = (GetContextsDevice)dlsym(RTLD_DEFAULT, "alcGetContextsDevice");
    IsExtensionPresent extensionPresent = (IsExtensionPresent)dlsym(RTLD_DEFAULT, "alcIsExtensionPresent");
    GetIntegers getIntegers = (GetIntegers)dlsym(RTLD_DEFAULT, "alcGetIntegerv");
    if (!currentContext || !contextsDevice || !extensionPresent || !getIntegers)
        return false;
    void *context = currentContext();
    void *device = context ? contextsDevice(context) : nullptr;
    if (!device || !extensionPresent(device, "ALC_EXT_disconnect"))
        return false;
    int connected = 1;
    getIntegers(device, kAlcConnected, 1, &connected);
    return connected == 0;
}

u32 ReadLittle32(const u8 *bytes)
{
    return u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
}

// A WAV whose header the device completed: the RIFF size and the data chunk's size are those
// of the file. A cut file (a full disk) keeps the sizes it was begun with.
bool IsCompleteWave(int fd, const char *&reason)
{
    struct stat entry;
    if (fstat(fd, &entry) != 0)
    {
        reason = std::strerror(errno);
        return false;
    }
    const u64 size = u64(entry.st_size);
    reason = "the sound device wrote nothing";
    if (size == 0)
        return false;
    reason = "the WAV file is incomplete";
    u8 header[512];
    const ssize_t got = pread(fd, header, sizeof(header), 0);
    if (got < 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0 ||
        u64(ReadLittle32(header + 4)) + 8 != size)
        return false;
    for (u64 at = 12; at + 8 <= u64(got);)
    {
        const u64 chunkSize = ReadLittle32(header + at + 4);
        if (std::memcmp(header + at, "data", 4) == 0)
            return at + 8 + chunkSize == size;
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return false;
}

// Gives the complete file its name, replacing what had it.
bool NameWaveFile()
{
    if (wave.pendingName.IsEmpty())
    {
        char fdPath[64];
        std::snprintf(fdPath, sizeof(fdPath), "/proc/self/fd/%d", wave.file);
        if (!MakePendingEntry(
                [&fdPath](const char *name)
                { return linkat(AT_FDCWD, fdPath, wave.folder, name, AT_SYMLINK_FOLLOW) == 0; }))
            return false;
    }
    if (renameat(wave.folder, wave.pendingName.GetBuffer(), wave.folder, wave.base.GetBuffer()) != 0)
        return false;
    wave.pendingName.Clear();
    // The new entry on the disk too.
    fsync(wave.folder);
    return true;
}
} // namespace

bool PlatformSound::WriteToWaveFile(const char *file)
{
    Shutdown();
    wave.name = String(file);
    if (!OpenTarget(file) || !CreateWaveFile())
    {
        SayWaveFailure("write", targetNotRegular ? "not a regular file" : std::strerror(errno));
        Shutdown();
        return false;
    }
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", wave.file);
    if (access(path, W_OK) != 0)
    {
        SayWaveFailure("write", "/proc is needed to hand the file to OpenAL Soft");
        Shutdown();
        return false;
    }
    if (!WriteConfiguration())
    {
        SayWaveFailure("configure", std::strerror(errno));
        Shutdown();
        return false;
    }
    return true;
}

void PlatformSound::CheckWaveOutput()
{
    if (wave.file >= 0 && wave.deviceOpened && IsOutputDisconnected())
        wave.writeFailed = true;
}

bool PlatformSound::FinishWaveFile()
{
    if (wave.file < 0)
        return true;
    bool saved = true;
    if (!wave.deviceOpened)
        std::fprintf(stderr, "no sound device was opened: nothing saved to '%s'\n", wave.name.GetBuffer());
    else
    {
        const char *reason = "the sound device could not write it all: is the disk full?";
        saved = !wave.writeFailed && IsCompleteWave(wave.file, reason);
        if (saved && (fsync(wave.file) != 0 || !NameWaveFile()))
        {
            saved = false;
            reason = std::strerror(errno);
        }
        if (!saved)
            SayWaveFailure("save", reason);
    }
    Shutdown();
    return saved;
}

void PlatformSound::Shutdown()
{
    if (!wave.pendingName.IsEmpty() && wave.folder >= 0)
        unlinkat(wave.folder, wave.pendingName.GetBuffer(), 0);
    CloseDescriptor(wave.config);
    CloseDescriptor(wave.file);
    CloseDescriptor(wave.folder);
    wave = WaveOutput();
}

void PlatformSound::QuietSoundLibraries()
{
    // The user's own level, 0 included, stays as it is.
    if (!std::getenv(kLogLevelVariable))
        setenv(kLogLevelVariable, "0", 1);
}

void PlatformSound::BeginQuietOpen()
{
    wave.deviceOpened = true;
    RestoreAlsaHandler();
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
    RestoreAlsaHandler();
    // OpenAL Soft has read its configuration by now.
    CloseDescriptor(wave.config);
}
