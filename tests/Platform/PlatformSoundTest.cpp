// The sound libraries kept quiet: OpenAL Soft's log level set once at the start unless the
// user chose one, and ALSA's errors on this thread dropped between BeginQuietOpen and
// EndQuietOpen, which leave the environment exactly as it is.
#include "Platform/PlatformSound.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/TestChildProcess.h"

extern char **environ;

namespace
{
typedef struct _snd_pcm snd_pcm_t;
typedef int (*PcmOpen)(snd_pcm_t **pcm, const char *name, int stream, int mode);

// Opens a playback device ALSA's configuration does not name: ALSA reports it through its
// error handler. Answers what reached standard error.
std::string OpenMissingDevice(PcmOpen open)
{
    testing::internal::CaptureStderr();
    snd_pcm_t *pcm = nullptr;
    const int result = open(&pcm, "qel-no-such-device", 0, 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_LT(result, 0);
    return errors;
}

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string("=") + value : std::string(" unset");
}

// The environment as another thread reading it would meet it: the array and every entry.
struct Environment
{
    char **array;
    std::vector<const char *> entries;
    std::vector<std::string> texts;

    static Environment Now()
    {
        Environment now;
        now.array = environ;
        for (char **entry = environ; *entry; ++entry)
        {
            now.entries.push_back(*entry);
            now.texts.push_back(*entry);
        }
        return now;
    }
    bool operator==(const Environment &other) const
    {
        return array == other.array && entries == other.entries && texts == other.texts;
    }
};

void SetUserLevel(const char *level)
{
    if (level)
        setenv("ALSOFT_LOGLEVEL", level, 1);
    else
        unsetenv("ALSOFT_LOGLEVEL");
}
} // namespace

TEST(PlatformSound, TheLogLevelIsZeroUnlessTheUserChoseOne)
{
    struct Case
    {
        // ALSOFT_LOGLEVEL as the user set it, or null.
        const char *userLogLevel;
        const char *afterStart;
    };
    const Case cases[] = {
        {nullptr, "=0"},
        {"2", "=2"},
        {"0", "=0"},
        {"", "="},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.userLogLevel ? c.userLogLevel : "ALSOFT_LOGLEVEL unset");
        SetUserLevel(c.userLogLevel);
        PlatformSound::QuietSoundLibraries();
        EXPECT_EQ(Variable("ALSOFT_LOGLEVEL"), c.afterStart);
    }
    unsetenv("ALSOFT_LOGLEVEL");
}

// The device opens while other threads run (the graphics driver's, the file manager's, the
// HTTP client's), which may read the environment at any time: the quiet opening must not
// change it, not even the place of its array.
TEST(PlatformSound, AQuietOpenHidesALSAsErrorsUnlessTheUserAsksForThem)
{
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        GTEST_SKIP() << "no ALSA library";
    PcmOpen open = (PcmOpen)dlsym(alsa, "snd_pcm_open");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(OpenMissingDevice(open).find("ALSA lib "), std::string::npos) << "ALSA reports on stderr";

    struct Case
    {
        // ALSOFT_LOGLEVEL as the user set it, or null.
        const char *userLogLevel;
        bool quiet;
    };
    const Case cases[] = {
        {nullptr, true},
        {"2", false},
        {"0", true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.userLogLevel ? c.userLogLevel : "ALSOFT_LOGLEVEL unset");
        SetUserLevel(c.userLogLevel);
        const Environment before = Environment::Now();

        PlatformSound::BeginQuietOpen();
        EXPECT_TRUE(Environment::Now() == before) << "the environment changed while the device opens";
        const std::string whileOpening = OpenMissingDevice(open);
        PlatformSound::EndQuietOpen();
        if (c.quiet)
            EXPECT_EQ(whileOpening, "");
        else
            EXPECT_NE(whileOpening.find("ALSA lib "), std::string::npos);

        EXPECT_TRUE(Environment::Now() == before) << "the environment changed after the device opened";
        EXPECT_NE(OpenMissingDevice(open).find("ALSA lib "), std::string::npos) << "ALSA's reports are back";
    }
    unsetenv("ALSOFT_LOGLEVEL");
    dlclose(alsa);
}

// --save-sound: the file named gets the WAV, whatever its characters, once it is complete.
// The sound device is stood in for by what OpenAL Soft's wave driver does: it reads the
// configuration ALSOFT_CONF names, opens the file of its "file" line with fopen, writes the
// header, the samples and then the header's sizes.
namespace
{
struct WaveFolder
{
    std::string path;
    WaveFolder()
    {
        char pattern[] = "/tmp/qel-sound-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~WaveFolder()
    {
        std::string command = "rm -rf '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        DIR *folder = opendir(path.c_str());
        while (dirent *entry = folder ? readdir(folder) : nullptr)
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        if (folder)
            closedir(folder);
        return names;
    }
};

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Put32(std::string &bytes, size_t at, unsigned value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A mono 16-bit WAV of `samples` samples, its sizes as the driver leaves them at its end, or
// as it writes them first (0xFFFFFFFF) when `finished` is false.
std::string MakeWave(unsigned samples, bool finished)
{
    std::string bytes = std::string("RIFF") + std::string(4, '\0') + "WAVEfmt " + std::string(4, '\0');
    Put32(bytes, 16, 16);
    std::string format(16, '\0');
    Put32(format, 0, 1 | (1 << 16));
    Put32(format, 4, 44100);
    Put32(format, 8, 88200);
    Put32(format, 12, 2 | (16 << 16));
    bytes += format + "data" + std::string(4, '\0');
    bytes += std::string(size_t(samples) * 2, '\x11');
    Put32(bytes, 4, finished ? unsigned(bytes.size() - 8) : 0xFFFFFFFFu);
    Put32(bytes, 40, finished ? samples * 2 : 0xFFFFFFFFu);
    return bytes;
}

// What OpenAL Soft does with its configuration when the device opens: the name of the
// [wave] section's "file" line, then the file written through it. False when either fails.
bool PlayIntoConfiguredFile(const std::string &wave)
{
    const char *configuration = std::getenv("ALSOFT_CONF");
    if (!configuration)
        return false;
    // The device opens the file as it opens, and writes it afterwards.
    PlatformSound::BeginQuietOpen();
    std::string text = ReadWhole(configuration);
    const size_t line = text.find("\nfile = ");
    FILE *out = nullptr;
    if (line != std::string::npos)
        out = std::fopen(text.substr(line + 8, text.find('\n', line + 8) - line - 8).c_str(), "wb");
    PlatformSound::EndQuietOpen();
    if (!out)
        return false;
    const bool written = std::fwrite(wave.data(), 1, wave.size(), out) == wave.size();
    return std::fclose(out) == 0 && written;
}
} // namespace

TEST(PlatformSound, TheWaveFileGetsExactlyTheNameGivenOnceComplete)
{
    WaveFolder folder;
    // Kept for the configuration's place: none may be left in it.
    WaveFolder temporary;
    setenv("TMPDIR", temporary.path.c_str(), 1);
    const char *names[] = {
        "notes#take2.wav", "cost $HOME ${PATH}.wav", "two\nfile = evil.wav",  " spaced .wav",
        "quotes\"'`.wav",  "back\\slash.wav",        "\xc3\xa9t\xc3\xa9.wav",
    };
    const std::string wave = MakeWave(4410, true);
    for (const char *name : names)
    {
        SCOPED_TRACE(name);
        // An older file of the same name is replaced; a file of the name without what follows
        // '#' stays as it is.
        const std::string path = folder.path + "/" + name;
        std::ofstream(path) << "older";
        std::ofstream(folder.path + "/notes") << "notes";
        ASSERT_TRUE(PlatformSound::WriteToWaveFile(path.c_str()));
        ASSERT_TRUE(PlayIntoConfiguredFile(wave));
        EXPECT_EQ(ReadWhole(path), "older") << "named before it is complete";
        EXPECT_TRUE(PlatformSound::FinishWaveFile());
        EXPECT_EQ(ReadWhole(path), wave);
        EXPECT_EQ(ReadWhole(folder.path + "/notes"), "notes");
        EXPECT_EQ(folder.Entries(), (std::set<std::string>{name, "notes"}));
        EXPECT_TRUE(temporary.Entries().empty());
        std::remove(path.c_str());
    }
    unsetenv("TMPDIR");
    unsetenv("ALSOFT_CONF");
}

TEST(PlatformSound, ANameThatCannotTakeAFileIsRefusedBeforeAnythingRuns)
{
    WaveFolder folder;
    mkdir((folder.path + "/folder.wav").c_str(), 0755);
    std::ofstream(folder.path + "/file") << "a file";
    symlink("/dev/full", (folder.path + "/full.wav").c_str());
    symlink((folder.path + "/missing/x.wav").c_str(), (folder.path + "/dangling.wav").c_str());
    struct Case
    {
        std::string name;
        const char *reason;
    };
    const Case cases[] = {
        {folder.path + "/missing/x.wav", "No such file or directory"},
        {folder.path + "/folder.wav", "Is a directory"},
        {folder.path + "/file/x.wav", "Not a directory"},
        {folder.path + "/full.wav", "not a regular file"},
        {folder.path + "/dangling.wav", "No such file or directory"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PlatformSound::WriteToWaveFile(c.name.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "cannot write the sound file '" + c.name + "' (" + c.reason + ")\n");
    }
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"folder.wav", "file", "full.wav", "dangling.wav"}));
}

TEST(PlatformSound, AnIncompleteWaveLeavesTheNamedFileAsItWas)
{
    WaveFolder folder;
    const std::string path = folder.path + "/out.wav";
    struct Case
    {
        const char *what;
        std::string wave;
        const char *reason;
    };
    std::string cut = MakeWave(4410, true);
    cut.resize(cut.size() - 100);
    const Case cases[] = {
        // A full disk: the driver could not finish the header.
        {"unfinished header", MakeWave(4410, false), "the WAV file is incomplete"},
        {"cut samples", cut, "the WAV file is incomplete"},
        {"nothing written", "", "the sound device wrote nothing"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(path) << "older";
        ASSERT_TRUE(PlatformSound::WriteToWaveFile(path.c_str()));
        ASSERT_TRUE(PlayIntoConfiguredFile(c.wave));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PlatformSound::FinishWaveFile());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot save the sound file '" + path + "' (" +
                                                              c.reason + ")"),
                  std::string::npos);
        EXPECT_EQ(ReadWhole(path), "older");
        EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.wav"});
    }
    unsetenv("ALSOFT_CONF");
}

TEST(PlatformSound, ALinkIsFollowedAndADeviceNeverOpenedSavesNothing)
{
    WaveFolder folder;
    mkdir((folder.path + "/real").c_str(), 0755);
    std::ofstream(folder.path + "/real/target.wav") << "older";
    const std::string link = folder.path + "/link.wav";
    ASSERT_EQ(symlink("real/target.wav", link.c_str()), 0);
    const std::string wave = MakeWave(100, true);
    ASSERT_TRUE(PlatformSound::WriteToWaveFile(link.c_str()));
    ASSERT_TRUE(PlayIntoConfiguredFile(wave));
    EXPECT_TRUE(PlatformSound::FinishWaveFile());
    EXPECT_EQ(ReadWhole(folder.path + "/real/target.wav"), wave);
    char target[64] = {};
    EXPECT_GT(readlink(link.c_str(), target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "real/target.wav");

    // No game, no sound device: nothing is written, and that is said.
    const std::string never = folder.path + "/never.wav";
    ASSERT_TRUE(PlatformSound::WriteToWaveFile(never.c_str()));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PlatformSound::FinishWaveFile());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no sound device was opened: nothing saved to '" +
                                                          never + "'"),
              std::string::npos);
    EXPECT_EQ(access(never.c_str(), F_OK), -1);
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"real", "link.wav"}));
    unsetenv("ALSOFT_CONF");
}

// A kill at the very moment the complete WAV takes its name (after it has a temporary name
// beside the named file, before the rename) leaves the named file as it was and the WAV under
// a temporary file's name, which the next run that writes a WAV in that folder removes.
TEST(PlatformSound, AKillAsTheWaveTakesItsNameLeavesWhatTheNextWaveThereRemoves)
{
    WaveFolder folder;
    const std::string path = folder.path + "/out.wav";
    std::ofstream(path) << "older";
    const std::string wave = MakeWave(4410, true);
    const int outcome = RunInChild(
        [&]()
        {
            if (!PlatformSound::WriteToWaveFile(path.c_str()) || !PlayIntoConfiguredFile(wave))
                return 1;
#ifdef SYS_rename
            if (!FailSystemCall(SYS_rename, 0))
                return 2;
#endif
            if (!FailSystemCall(SYS_renameat, 0) || !FailSystemCall(SYS_renameat2, 0))
                return 2;
            PlatformSound::FinishWaveFile();
            return 3;
        },
        false);
    if (outcome == 2)
        GTEST_SKIP() << "system calls cannot be filtered here";
    ASSERT_EQ(outcome, -1) << "not killed at the rename";
    EXPECT_EQ(ReadWhole(path), "older");
    const std::set<std::string> left = folder.Entries();
    ASSERT_EQ(left.size(), 2u);
    const std::string temporary = *left.begin() == "out.wav" ? *left.rbegin() : *left.begin();
    EXPECT_EQ(temporary.rfind("out.wav.qel-", 0), 0u) << temporary;
    EXPECT_EQ(ReadWhole(folder.path + "/" + temporary), wave);

    // The next WAV of that folder, whatever its name.
    const std::string next = folder.path + "/next.wav";
    ASSERT_TRUE(PlatformSound::WriteToWaveFile(next.c_str()));
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.wav"});
    ASSERT_TRUE(PlayIntoConfiguredFile(wave));
    EXPECT_TRUE(PlatformSound::FinishWaveFile());
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"next.wav", "out.wav"}));
    unsetenv("ALSOFT_CONF");
}

// Nothing of the WAV needs /proc: where it is not mounted (an empty file system over it, in a
// mount namespace of the test's own), the WAV still takes its name, and the files OpenAL Soft
// opened are gone from /tmp once the device has opened. The mount needs root.
TEST(PlatformSound, AWaveIsSavedWithoutProc)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "hiding /proc needs root";
    WaveFolder folder;
    const std::string path = folder.path + "/out.wav";
    std::ofstream(path) << "older";
    const std::string wave = MakeWave(4410, true);
    const int outcome = RunInChild(
        [&]()
        {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                return 2;
            if (!PlatformSound::WriteToWaveFile(path.c_str()))
                return 3;
            if (!PlayIntoConfiguredFile(wave))
                return 4;
            const char *configuration = std::getenv("ALSOFT_CONF");
            if (!configuration || access(configuration, F_OK) == 0)
                return 5;
            return PlatformSound::FinishWaveFile() ? 0 : 6;
        },
        false);
    if (outcome == 2)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(outcome, 0) << "3: refused, 4: not played, 5: its files left in /tmp, 6: not saved";
    EXPECT_EQ(ReadWhole(path), wave);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.wav"});
}

// The WAV goes where opening its name would write: through a dangling link (the file it
// names is made), and in place where the folder takes no new file but the file may be
// written, which standard error says. Run as an unprivileged user: no permission stops root.
TEST(PlatformSound, AWaveGoesWhereOpeningItsNameWouldWrite)
{
    WaveFolder folder;
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    mkdir((folder.path + "/made").c_str(), 0777);
    chmod((folder.path + "/made").c_str(), 0777);
    symlink("made/take.wav", (folder.path + "/link.wav").c_str());
    mkdir((folder.path + "/ro").c_str(), 0755);
    std::ofstream(folder.path + "/ro/take.wav") << "older";
    chmod((folder.path + "/ro/take.wav").c_str(), 0666);
    chmod((folder.path + "/ro").c_str(), 0555);
    struct Case
    {
        const char *name;
        const char *written;
        bool inPlace;
    };
    const Case cases[] = {
        {"link.wav", "made/take.wav", false},
        {"ro/take.wav", "ro/take.wav", true},
    };
    const std::string wave = MakeWave(441, true);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = folder.path + "/" + c.name;
        const int outcome = RunUnprivileged(
            [&]()
            {
                testing::internal::CaptureStderr();
                const bool begun = PlatformSound::WriteToWaveFile(name.c_str());
                const std::string said = testing::internal::GetCapturedStderr();
                if (!begun)
                    return 1;
                if ((said.find("is written in place") != std::string::npos) != c.inPlace)
                    return 2;
                return PlayIntoConfiguredFile(wave) && PlatformSound::FinishWaveFile() ? 0 : 3;
            });
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(ReadWhole(folder.path + "/" + c.written), wave);
    }
    struct stat entry;
    ASSERT_EQ(lstat((folder.path + "/link.wav").c_str(), &entry), 0);
    EXPECT_TRUE(S_ISLNK(entry.st_mode));
    chmod((folder.path + "/ro").c_str(), 0755);
}

// A failed flush of the folder after the WAV took its name is said as what it is: the new WAV
// is in place and the old file gone, but a crash may still undo the rename. The save still
// fails (status 1 for the player), and the file is not said to be left as it was.
TEST(PlatformSound, AFailedFlushOfTheFolderSaysTheWaveIsInPlace)
{
    WaveFolder folder;
    const std::string path = folder.path + "/out.wav";
    std::ofstream(path) << "older";
    const std::string wave = MakeWave(441, true);
    const std::string expected = "the sound file '" + path +
                                 "' is in place, but its folder could not be flushed to the disk "
                                 "(Input/output error): a crash may still undo the save\n";
    const int outcome = RunInChild(
        [&]()
        {
            if (!PlatformSound::WriteToWaveFile(path.c_str()) || !PlayIntoConfiguredFile(wave))
                return 1;
            // The folder is opened for its flush under the lowest free descriptor (once the
            // capture of standard error has taken its own).
            testing::internal::CaptureStderr();
            if (!FailSystemCall(SYS_fsync, EIO, NextDescriptor()))
                return 2;
            const bool saved = PlatformSound::FinishWaveFile();
            const std::string said = testing::internal::GetCapturedStderr();
            if (saved)
                return 3;
            return said == expected ? 0 : 4;
        },
        false);
    if (outcome == 2)
        GTEST_SKIP() << "system calls cannot be filtered here";
    EXPECT_EQ(outcome, 0) << "3: said to be saved, 4: not said as expected";
    EXPECT_EQ(ReadWhole(path), wave);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.wav"});
}

// Another user's link planted in a sticky folder that others may write (as /tmp is) takes no
// WAV, as the kernel's protection of links would refuse it, whether or not the machine turns
// it on: refused before anything runs, said with the link, and neither the file it names nor
// the one a dangling link names is written. Making another user's link needs root.
TEST(PlatformSound, AnotherUsersLinkInAStickyFolderTakesNoWave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's link can be made by root only";
    WaveFolder folder;
    mkdir((folder.path + "/real").c_str(), 0755);
    std::ofstream(folder.path + "/real/target.wav") << "older";
    mkdir((folder.path + "/shared").c_str(), 0755);
    ASSERT_EQ(chmod((folder.path + "/shared").c_str(), 01777), 0);
    for (const char *target : {"real/target.wav", "real/new.wav"})
    {
        SCOPED_TRACE(target);
        const std::string link = folder.path + "/shared/out.wav";
        std::remove(link.c_str());
        ASSERT_EQ(symlink((folder.path + "/" + target).c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), kTestUnprivilegedId, kTestUnprivilegedId), 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PlatformSound::WriteToWaveFile(link.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "cannot write the sound file '" + link + "' (Permission denied: the link '" + link +
                      "' is another user's, in a sticky folder that others may write)\n");
    }
    EXPECT_EQ(ReadWhole(folder.path + "/real/target.wav"), "older");
    EXPECT_EQ(access((folder.path + "/real/new.wav").c_str(), F_OK), -1);
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"real", "shared"}));
}
