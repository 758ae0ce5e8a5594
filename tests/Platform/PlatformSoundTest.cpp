// The quiet opening of the sound device: ALSA's errors on this thread and OpenAL Soft's log
// level between BeginQuietOpen and EndQuietOpen, and everything as it was afterwards.
#include "Platform/PlatformSound.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
} // namespace

TEST(PlatformSound, AQuietOpenHidesTheLibrariesErrorsUnlessTheUserAsksForThem)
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
        // ALSOFT_LOGLEVEL between the two calls.
        const char *logLevelWhileOpening;
        bool quiet;
    };
    const Case cases[] = {
        {nullptr, "=0", true},
        {"2", "=2", false},
        {"0", "=0", true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.userLogLevel ? c.userLogLevel : "ALSOFT_LOGLEVEL unset");
        if (c.userLogLevel)
            setenv("ALSOFT_LOGLEVEL", c.userLogLevel, 1);
        else
            unsetenv("ALSOFT_LOGLEVEL");
        const std::string before = Variable("ALSOFT_LOGLEVEL");

        PlatformSound::BeginQuietOpen();
        EXPECT_EQ(Variable("ALSOFT_LOGLEVEL"), c.logLevelWhileOpening);
        const std::string whileOpening = OpenMissingDevice(open);
        PlatformSound::EndQuietOpen();
        if (c.quiet)
            EXPECT_EQ(whileOpening, "");
        else
            EXPECT_NE(whileOpening.find("ALSA lib "), std::string::npos);

        EXPECT_EQ(Variable("ALSOFT_LOGLEVEL"), before);
        EXPECT_NE(OpenMissingDevice(open).find("ALSA lib "), std::string::npos) << "ALSA's reports are back";
    }
    unsetenv("ALSOFT_LOGLEVEL");
    dlclose(alsa);
}
