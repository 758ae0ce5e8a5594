// The sound libraries kept quiet: OpenAL Soft's log level set once at the start unless the
// user chose one, and ALSA's errors on this thread dropped between BeginQuietOpen and
// EndQuietOpen, which leave the environment exactly as it is.
#include "Platform/PlatformSound.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
