// PlatformSound: OpenAL Soft's output sent to a WAV file, OpenAL Soft's log level, and the
// quiet opening of the sound device.
#include "Platform/PlatformSound.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/FileUtils.h"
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
// never sees the user's name. Both live in a folder of the player's own (mode 0700, made in
// /tmp, whose name holds letters and digits only): OpenAL Soft opens the configuration and
// the sound file there as the device opens, and the player, which made both and holds the
// sound file open too, removes the names and the folder once the device has opened. A kill
// from then on leaves nothing. Once the device has shut down, a complete WAV is copied into a
// temporary file made beside the named one (unnamed where the file system allows it, locked
// while the player lives), which takes the name, its bytes on the disk. Nothing of it needs
// /proc.
struct WaveOutput
{
    // The name as given, for messages.
    String name;
    // The player's folder, while OpenAL Soft has still to open what it holds ("" once gone).
    String folder;
    // The file OpenAL Soft writes, held open by the player from its making.
    int sound = -1;
    // The sound device began to open, so the file should have been written.
    bool deviceOpened = false;
    // OpenAL Soft's device was found disconnected: its driver failed to write.
    bool writeFailed = false;
};

const char kConfigurationName[] = "alsoft.conf";
const char kSoundName[] = "sound.wav";

WaveOutput wave;
// The file that takes the WAV's name.
FileReplacement waveFile;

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

void SayWrittenInPlace()
{
    std::fprintf(stderr,
                 "the sound file '%s' is written in place (its folder will not let a new file take its "
                 "place): a failure or a kill leaves it damaged\n",
                 wave.name.GetBuffer());
}

// Whether the name (a symbolic link followed, as opening the name would, where the kernel's
// protection of links lets this user follow it) can receive the WAV: nothing yet, or a regular
// file; `folder` is then the folder that receives it ("" for the working directory). False,
// with errno (FileUtils::kNotRegularFile for a device or a pipe), for a folder, a device, a
// pipe or another user's link in a sticky folder (named in `refused`).
bool CanTakeWave(const char *file, String &folder, String &refused)
{
    String target;
    if (!FileUtils::FollowLinks(file, target, &refused))
        return false;
    folder = target.GetDirectoryPart(false, true);
    struct stat entry;
    if (stat(target.GetBuffer(), &entry) != 0)
        return true;
    if (S_ISREG(entry.st_mode))
        return true;
    errno = S_ISDIR(entry.st_mode) ? EISDIR : FileUtils::kNotRegularFile;
    return false;
}

// The player's folder's entry `name`.
String EntryOfFolder(const char *name)
{
    String path(wave.folder);
    path.AppendChar('/');
    path.AppendText(name);
    return path;
}

// Removes the names of the player's folder and the folder itself; the sound file stays open.
void RemoveFolder()
{
    if (wave.folder.IsEmpty())
        return;
    unlink(EntryOfFolder(kConfigurationName).GetBuffer());
    unlink(EntryOfFolder(kSoundName).GetBuffer());
    rmdir(wave.folder.GetBuffer());
    wave.folder.Clear();
}

// The folder, the sound file the player holds and the configuration that names it; false
// with errno.
bool WriteConfiguration()
{
    char folder[] = "/tmp/qel-sound-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    wave.folder.AssignText(folder);
    const int flags = O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    wave.sound = open(EntryOfFolder(kSoundName).GetBuffer(), O_RDWR | flags, 0600);
    if (wave.sound < 0)
        return false;
    const String configuration = EntryOfFolder(kConfigurationName);
    const int config = open(configuration.GetBuffer(), O_WRONLY | flags, 0600);
    if (config < 0)
        return false;
    char text[256];
    const int length = std::snprintf(text, sizeof(text),
                                     "drivers = wave\n[general]\nchannels = mono\nfrequency = 44100\n"
                                     "sample-type = int16\n[wave]\nfile = %s\n",
                                     EntryOfFolder(kSoundName).GetBuffer());
    const bool written = write(config, text, size_t(length)) == length;
    const int error = errno;
    close(config);
    if (!written)
    {
        errno = error ? error : EIO;
        return false;
    }
    setenv("ALSOFT_CONF", configuration.GetBuffer(), 1);
    unsetenv("ALSOFT_DRIVERS");
    return true;
}

// The sound file's bytes, over what the file that takes the name holds (written in place, it
// may hold an older file's).
bool CopySound()
{
    const int out = waveFile.GetDescriptor();
    if (ftruncate(out, 0) != 0)
        return false;
    u8 block[65536];
    for (off_t at = 0;;)
    {
        const ssize_t got = pread(wave.sound, block, sizeof(block), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!waveFile.WriteAt(u64(at), block, u64(got)))
            return false;
        at += got;
    }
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

} // namespace

bool PlatformSound::WriteToWaveFile(const char *file)
{
    Shutdown();
    wave.name = String(file);
    String folder, refused;
    const bool canTake = CanTakeWave(file, folder, refused);
    // Left by a run killed while it gave its WAV a name in this folder.
    if (canTake)
        FileUtils::RemoveStaleTemporaryFiles(folder);
    if (!canTake || !waveFile.Begin(file, FileReplacement::kHandedOn))
    {
        if (!refused.IsEmpty())
            std::fprintf(stderr,
                         "cannot write the sound file '%s' (%s: the link '%s' is another user's, in a sticky "
                         "folder that others may write)\n",
                         wave.name.GetBuffer(), std::strerror(EACCES), refused.GetBuffer());
        else
            SayWaveFailure("write", FileUtils::DescribeError(errno));
        Shutdown();
        return false;
    }
    if (waveFile.IsInPlace())
        SayWrittenInPlace();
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
    if (waveFile.GetDescriptor() >= 0 && wave.deviceOpened && IsOutputDisconnected())
        wave.writeFailed = true;
}

bool PlatformSound::FinishWaveFile()
{
    if (waveFile.GetDescriptor() < 0)
        return true;
    bool saved = true;
    if (!wave.deviceOpened)
        std::fprintf(stderr, "no sound device was opened: nothing saved to '%s'\n", wave.name.GetBuffer());
    else
    {
        const char *reason = "the sound device could not write it all: is the disk full?";
        saved = !wave.writeFailed && IsCompleteWave(wave.sound, reason);
        if (saved && !CopySound())
        {
            saved = false;
            reason = std::strerror(errno);
        }
        const bool inPlace = waveFile.IsInPlace();
        bool unflushed = false;
        if (saved && !waveFile.Commit())
        {
            saved = false;
            reason = std::strerror(errno);
            unflushed = waveFile.IsNamed();
        }
        // The folder took the new file but would not let it replace the old one (a sticky
        // folder and another user's file).
        if (saved && !inPlace && waveFile.IsInPlace())
            SayWrittenInPlace();
        // The new file has the name and the old one is gone; only the flush of the folder, which
        // makes the name last through a crash, failed.
        if (unflushed)
            std::fprintf(stderr,
                         "the sound file '%s' is in place, but its folder could not be flushed to the disk "
                         "(%s): a crash may still undo the save\n",
                         wave.name.GetBuffer(), reason);
        else if (!saved)
            SayWaveFailure("save", reason);
    }
    Shutdown();
    return saved;
}

void PlatformSound::Shutdown()
{
    waveFile.Abandon();
    RemoveFolder();
    CloseDescriptor(wave.sound);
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
    // OpenAL Soft has read its configuration and opened the sound file by now.
    RemoveFolder();
}
