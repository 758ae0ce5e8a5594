// URL opener: user information never reaches the log; without the desktop nothing is launched.
#include "Platform/PlatformURL.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "EngineCore/LowLevel/Core/Log.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
std::string lastMessage;
} // namespace

// The line it logs shows no user information, and leaves the rest as it is.
TEST(PlatformURL, LogsTheURLWithItsUserInformationMasked)
{
    const char *const cases[][2] = {
        {"http://user:secret@example.com/a?b=c", "http://***@example.com/a?b=c"},
        {"https://a@b@host:80/", "https://***@host:80/"},
        {"//user:secret@example.com/a", "//***@example.com/a"},
        {"http://example.com/path", "http://example.com/path"},
        // A run of a path before an "@" is what a resolver may read as user information.
        {"http://example.com/path@not-user", "http://example.com/***@not-user"},
        {"http://example.com?mail=a@b", "http://example.com?mail=a@b"},
        {"mailto:secret@example.com", "***@example.com"},
    };
    PlatformSettings::Get().openURLEnabled = false;
    Log::SetMessageCallback([](u32, const char *text) { lastMessage = text; });
    for (const auto &c : cases)
    {
        lastMessage.clear();
        EXPECT_EQ(PlatformURL::Open(c[0]), 0) << c[0];
        EXPECT_EQ(lastMessage, std::string("Open URL : ") + c[1]) << c[0];
    }
    Log::SetMessageCallback(nullptr);
}

TEST(PlatformURL, LogsOnlyWhenLaunchingIsDisabled)
{
    PlatformSettings::Get().openURLEnabled = false;
    EXPECT_EQ(PlatformURL::Open("http://example.com/"), 0);
    EXPECT_EQ(PlatformURL::Open(""), -1);
    EXPECT_EQ(PlatformURL::Open(nullptr), -1);
}

namespace
{
// SigIgn of /proc/<pid>/status as written by the stand-in xdg-open, or 0 when missing.
unsigned long long ReadIgnoredMask(const std::string &path)
{
    for (int tries = 0; tries < 500; ++tries)
    {
        std::ifstream in(path);
        std::string word;
        unsigned long long mask = 0;
        if (in >> word >> std::hex >> mask && word == "SigIgn:")
            return mask;
        usleep(10 * 1000);
    }
    return 0;
}

// Opens a URL through a stand-in xdg-open in `folder` that writes the signals it ignores;
// exits with 0 when SIGUSR2, which the parent ignored, is still ignored there and SIGPIPE,
// which the player ignores for itself, is back at its default.
void OpenAndCheckTheSignals(const std::string &folder)
{
    if (!PlatformEvents::InstallSignalHandlers(0))
        exit(2);
    // As the client engine does for its sockets.
    signal(SIGPIPE, SIG_IGN);
    const std::string script = folder + "/xdg-open";
    const std::string result = folder + "/ignored";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nPATH=/usr/bin:/bin\ngrep SigIgn /proc/$$/status > '" << result << ".part'\nmv '"
            << result << ".part' '" << result << "'\n";
    }
    chmod(script.c_str(), 0755);
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", folder.c_str(), 1);
    PlatformSettings::Get().openURLEnabled = true;
    const s32 opened = PlatformURL::Open("http://example.com/");
    setenv("PATH", path.c_str(), 1);
    if (opened != 0)
        exit(3);
    const unsigned long long ignored = ReadIgnoredMask(result);
    // The fresh copy made its own folder: it leaves nothing behind.
    const std::string remove = "rm -rf '" + folder + "'";
    if (system(remove.c_str()) != 0)
        exit(7);
    if (ignored == 0)
        exit(4);
    if (!(ignored & (1ull << (SIGUSR2 - 1))))
        exit(5);
    exit(ignored & (1ull << (SIGPIPE - 1)) ? 6 : 0);
}
} // namespace

TEST(PlatformURL, AProgramItStartsSeesTheSignalsAsThePlayersParentLeftThem)
{
    char folder[] = "/tmp/qel-url-signals-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The check runs in a fresh copy of this program (the threadsafe style runs it anew), so
    // that the player's record of what its parent ignored is made there, with SIGUSR2
    // ignored as a parent may leave it. Exit codes: 4 the stand-in did not run, 5 the
    // parent's SIGUSR2 was reset, 6 the player's SIGPIPE was passed on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    signal(SIGUSR2, SIG_IGN);
    EXPECT_EXIT(OpenAndCheckTheSignals(folder), testing::ExitedWithCode(0), "");
    signal(SIGUSR2, SIG_DFL);
    const std::string remove = std::string("rm -rf '") + folder + "'";
    EXPECT_EQ(system(remove.c_str()), 0);
}
