// ClientOptions: derived sizes, render type, effective levels, the game-option map and the
// log file switch.
#include "ClientCore/Engine/ClientOptions.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestChildProcess.h"

namespace
{
std::string ReadText(const std::string &path)
{
    std::string text;
    if (FILE *file = std::fopen(path.c_str(), "r"))
    {
        char piece[4096];
        size_t got;
        while ((got = std::fread(piece, 1, sizeof(piece), file)) > 0)
            text.append(piece, got);
        std::fclose(file);
    }
    return text;
}
} // namespace

TEST(ClientOptions, DefaultsAndFullScreenState)
{
    ClientOptions options;
    EXPECT_FALSE(options.IsFullScreen()) << "allowed, but not asked for";
    EXPECT_TRUE(options.IsFullScreenAllowed());
    options.SetFullScreen(true);
    EXPECT_TRUE(options.IsFullScreen());
    options.SetFullScreenAllowed(false);
    EXPECT_FALSE(options.IsFullScreen());
    EXPECT_EQ(options.GetClearColour(), 255u);
    options.SetClearColour(1, 2, 3);
    EXPECT_EQ(options.GetClearColour(), 0x010203FFu);
    EXPECT_EQ(options.GetMusicLevel(), 100);
    EXPECT_EQ(options.GetNetworkStreamCount(), 1);
}

TEST(ClientOptions, RenderTypeAndEffectiveLevels)
{
    ClientOptions options;
    EXPECT_EQ(options.GetRenderType(), 2);
    options.SetRenderTypeLimited(true);
    EXPECT_EQ(options.GetRenderType(), 1);
    options.SetFailSafe(true);
    EXPECT_EQ(options.GetRenderType(), 0);

    EXPECT_EQ(options.GetEffectiveAntialiasLevel(), 1) << "the host default";
    options.SetDefaultAntialiasLevel(2);
    EXPECT_EQ(options.GetEffectiveAntialiasLevel(), 2);
    options.SetAntialiasLevel(3);
    EXPECT_EQ(options.GetEffectiveAntialiasLevel(), 3);
    static int messages;
    messages = 0;
    Log::SetMessageCallback([](u32, const char *) { ++messages; });
    options.SetDefaultAntialiasLevel(-1);
    EXPECT_EQ(options.GetEffectiveAntialiasLevel(), 1);
    Log::SetMessageCallback(nullptr);
    EXPECT_EQ(messages, 1);

    options.SetDefaultShadowLevel(4);
    EXPECT_EQ(options.GetEffectiveShadowLevel(), 4);
    options.SetShadowLevel(2);
    EXPECT_EQ(options.GetEffectiveShadowLevel(), 2);
}

TEST(ClientOptions, GameOptionsStayInAscendingOrder)
{
    ClientOptions options;
    options.SetGameOption(10, 1);
    options.SetGameOption(2, 7);
    options.SetGameOption(5, 3);
    options.SetGameOption(5, 4);
    ASSERT_EQ(options.GetGameOptionCount(), 3u);
    EXPECT_EQ(options.GetGameOptionId(0), 2u);
    EXPECT_EQ(options.GetGameOptionId(1), 5u);
    EXPECT_EQ(options.GetGameOptionId(2), 10u);
    u32 value = 0;
    ASSERT_TRUE(options.GetGameOption(5, value));
    EXPECT_EQ(value, 4u);
    EXPECT_FALSE(options.GetGameOption(6, value));
}

TEST(ClientOptions, LogFileOpensOnlyWhenEnabledWithAPath)
{
    char directory[] = "/tmp/qel-options-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const String path = String::ConcatCString(String(directory), "/QelClient.log");
    FILE *old = std::fopen(path.GetBuffer(), "w");
    std::fputs("old line\n", old);
    std::fclose(old);
    {
        ClientOptions options;
        options.OpenLogFile();
        EXPECT_FALSE(options.IsLogFileOpen()) << "no path";
        options.SetLogFileName(path);
        options.OpenLogFile();
        EXPECT_FALSE(options.IsLogFileOpen()) << "disabled";
        options.EnableLogFile(true);
        options.OpenLogFile();
        ASSERT_TRUE(options.IsLogFileOpen());
        Log::Message(kLogNone, "new line");
        options.OpenLogFile();
        Log::Message(kLogNone, "second line");
    }
    Log::Message(kLogNone, "after close");
    FILE *file = std::fopen(path.GetBuffer(), "r");
    char text[256] = {};
    const size_t read = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    EXPECT_GT(read, 0u);
    EXPECT_EQ(std::strstr(text, "old line"), nullptr) << "truncated at open";
    EXPECT_NE(std::strstr(text, "] ... new line\n"), nullptr);
    EXPECT_NE(std::strstr(text, "] ... second line\n"), nullptr) << "reopening the open log keeps it";
    EXPECT_EQ(std::strstr(text, "after close"), nullptr);
    unlink(path.GetBuffer());
    rmdir(directory);
}

// A log that cannot be written is said on standard error once, although the client opens it
// twice at start-up (before the kernel starts, then in Init); another path that fails is said
// in turn.
TEST(ClientOptions, ALogThatCannotBeWrittenIsSaidOnce)
{
    char directory[] = "/tmp/qel-options-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string folder = directory;
    FILE *file = std::fopen((folder + "/a-file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const std::string paths[] = {folder + "/a-file/QelClient.log", folder + "/missing/QelClient.log"};
    {
        ClientOptions options;
        options.EnableLogFile(true);
        for (const std::string &path : paths)
        {
            SCOPED_TRACE(path);
            options.SetLogFileName(String(path.c_str()));
            testing::internal::CaptureStderr();
            options.OpenLogFile();
            options.Init(nullptr);
            const std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(options.IsLogFileOpen());
            const std::string line = "Cannot write the log file '" + path + "' (";
            const size_t first = errors.find(line);
            ASSERT_NE(first, std::string::npos) << errors;
            EXPECT_EQ(errors.find(line, first + 1), std::string::npos) << "said twice: " << errors;
        }
    }
    unlink((folder + "/a-file").c_str());
    rmdir(directory);
}

// A log that fails to open at the client's first try and opens at its second says both, and
// never that the player runs without a log.
TEST(ClientOptions, ALogOpenedAtTheSecondTrySaysSo)
{
    char directory[] = "/tmp/qel-options-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string folder = std::string(directory) + "/later";
    const std::string path = folder + "/QelClient.log";
    {
        ClientOptions options;
        options.EnableLogFile(true);
        options.SetLogFileName(String(path.c_str()));
        testing::internal::CaptureStderr();
        options.OpenLogFile();
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        options.Init(nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Cannot write the log file '" + path + "' (No such file or directory)\nThe log file '" +
                      path + "' opened at a second try: the lines logged before are not in it\n");
        ASSERT_TRUE(options.IsLogFileOpen());
        Log::Message(kLogNone, "logged at last");
    }
    EXPECT_NE(ReadText(path).find("] ... logged at last\n"), std::string::npos);
    unlink(path.c_str());
    rmdir(folder.c_str());
    rmdir(directory);
}

namespace
{
// A player's log set up as the client does: opened before the kernel starts, then in Init.
// Answers what it said on standard error.
std::string OpenPlayersLog(ClientOptions &options, const std::string &path)
{
    options.EnableLogFile(true);
    options.SetLogFileName(String(path.c_str()));
    testing::internal::CaptureStderr();
    options.OpenLogFile();
    options.Init(nullptr);
    return testing::internal::GetCapturedStderr();
}

std::vector<std::string> LogNames(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *entries = opendir(folder.c_str()))
    {
        while (const dirent *entry = readdir(entries))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(entries);
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

// Players on one data directory: each later one neither empties nor writes the logs that the
// players before it hold, and takes the first free name beside them ("QelClient-2.log",
// "-3", ...), said on standard error. A name freed is taken again, started afresh, so the
// folder holds as many logs as players ran at once, however many ran.
TEST(ClientOptions, LaterPlayersTakeTheFirstFreeLogName)
{
    char directory[] = "/tmp/qel-options-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string folder = directory;
    const std::string path = folder + "/QelClient.log";
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t first = fork();
    if (first == 0)
    {
        // The first player: logs, lets the others start, logs again once they have (or
        // ends with the test, however it ends).
        close(done[1]);
        close(ready[0]);
        ClientOptions options;
        options.EnableLogFile(true);
        options.SetLogFileName(String(path.c_str()));
        options.OpenLogFile();
        Log::Message(kLogNone, "first player starts");
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1)
            _exit(1);
        Log::Message(kLogNone, "first player goes on");
        _exit(options.IsLogFileOpen() ? 0 : 1);
    }
    ASSERT_GT(first, 0);
    close(done[0]);
    close(ready[1]);
    const ScopedDescriptor readyFromFirst(ready[0]), doneToFirst(done[1]);
    char byte;
    ASSERT_EQ(read(readyFromFirst.Get(), &byte, 1), 1);
    const std::string second = folder + "/QelClient-2.log";
    const std::string third = folder + "/QelClient-3.log";
    const std::string inUse = "The log file '" + path + "' is in use by another player: this one logs to '";
    {
        ClientOptions secondPlayer;
        EXPECT_EQ(OpenPlayersLog(secondPlayer, path), inUse + second + "'\n");
        ASSERT_TRUE(secondPlayer.IsLogFileOpen());
        EXPECT_EQ(secondPlayer.GetOpenLogFileName().GetBuffer(), second);
        Log::Message(kLogNone, "second player starts");
        // One log per process: the third player is a process of its own in life.
        ClientOptions thirdPlayer;
        EXPECT_EQ(OpenPlayersLog(thirdPlayer, path), inUse + third + "'\n");
        Log::Message(kLogNone, "third player starts");
    }
    EXPECT_NE(ReadText(second).find("] ... second player starts\n"), std::string::npos);
    EXPECT_NE(ReadText(third).find("] ... third player starts\n"), std::string::npos);
    // A hundred later players, one at a time beside the first: all take the second name.
    for (int i = 0; i < 100; ++i)
    {
        ClientOptions later;
        ASSERT_EQ(OpenPlayersLog(later, path), inUse + second + "'\n");
        Log::MessageF(kLogNone, "later player %d", i);
    }
    EXPECT_EQ(ReadText(second).find("second player"), std::string::npos) << "not started afresh";
    EXPECT_NE(ReadText(second).find("] ... later player 99\n"), std::string::npos);
    EXPECT_EQ(LogNames(folder),
              (std::vector<std::string>{"QelClient-2.log", "QelClient-3.log", "QelClient.log"}));

    ASSERT_EQ(write(doneToFirst.Get(), &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string held = ReadText(path);
    EXPECT_NE(held.find("] ... first player starts\n"), std::string::npos) << held;
    EXPECT_NE(held.find("] ... first player goes on\n"), std::string::npos) << held;
    for (const char *other : {"second", "third", "later"})
        EXPECT_EQ(held.find(other), std::string::npos) << held;

    // The first player has ended: the log is free, and a new run starts it afresh.
    {
        ClientOptions options;
        EXPECT_EQ(OpenPlayersLog(options, path), "");
        EXPECT_EQ(options.GetOpenLogFileName().GetBuffer(), path);
        Log::Message(kLogNone, "next player");
    }
    EXPECT_EQ(ReadText(path).find("first"), std::string::npos);
    EXPECT_NE(ReadText(path).find("next player"), std::string::npos);
    for (const std::string &name : LogNames(folder))
        unlink((folder + "/" + name).c_str());
    rmdir(directory);
}

// A lock is a courtesy between players, never a condition of logging: where the file system
// cannot lock the log (ENOLCK, flock's answer on NFS when the lock service is out of reach,
// EIO, EINVAL), no one can tell whether another player writes it, so its old lines are kept
// and this run's follow them, which is said; it is never emptied.
TEST(ClientOptions, ALogThatCannotBeLockedIsNeverEmptied)
{
    for (const int error : {ENOLCK, EIO, EINVAL})
    {
        SCOPED_TRACE(std::strerror(error));
        char directory[] = "/tmp/qel-options-XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        const std::string folder = directory;
        const std::string path = folder + "/QelClient.log";
        FILE *old = std::fopen(path.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs("a running player's line\n", old);
        std::fclose(old);
        const std::string expected = "The log file '" + path + "' cannot be locked (" + std::strerror(error) +
                                     "): its old lines are kept, and this run's follow them\n";
        const int outcome = RunInChild(
            [&]()
            {
                if (!FailSystemCall(SYS_flock, error))
                    return 2;
                ClientOptions options;
                const std::string said = OpenPlayersLog(options, path);
                if (!options.IsLogFileOpen())
                    return 3;
                Log::Message(kLogNone, "new player's line");
                return said == expected ? 0 : 4;
            },
            false);
        if (outcome == 2)
            GTEST_SKIP() << "system calls cannot be filtered here";
        EXPECT_EQ(outcome, 0) << "3: no log, 4: not said as expected";
        const std::string text = ReadText(path);
        EXPECT_EQ(text.rfind("a running player's line\n", 0), 0u) << text;
        EXPECT_NE(text.find("] ... new player's line\n"), std::string::npos) << text;
        EXPECT_EQ(LogNames(folder), std::vector<std::string>{"QelClient.log"});
        unlink(path.c_str());
        rmdir(directory);
    }
}

// Only a regular file takes the log, and nothing at its name makes the player wait: a FIFO
// (whose open for writing would wait for a reader) or a folder is refused at once and said
// once, though the client opens the log twice. Another user's link in a sticky folder that
// others may write is not followed (made as root only), and the file it names stays as it
// was. Each case runs in a child that an alarm ends if anything waits.
TEST(ClientOptions, ALogNeverWaitsOnAnOddFileNorFollowsAnotherUsersLink)
{
    struct Case
    {
        const char *what;
        // Makes the name in `folder`; false to skip the case.
        bool (*make)(const std::string &folder);
        const char *reason;
    };
    const Case cases[] = {
        {"a FIFO",
         [](const std::string &folder) { return mkfifo((folder + "/QelClient.log").c_str(), 0666) == 0; },
         "not a regular file"},
        {"a folder",
         [](const std::string &folder) { return mkdir((folder + "/QelClient.log").c_str(), 0755) == 0; },
         "Is a directory"},
        {"another user's link in a sticky folder",
         [](const std::string &folder)
         {
             const std::string link = folder + "/QelClient.log";
             return geteuid() == 0 && chmod(folder.c_str(), 01777) == 0 &&
                    symlink((folder + "/kept").c_str(), link.c_str()) == 0 &&
                    lchown(link.c_str(), kTestUnprivilegedId, kTestUnprivilegedId) == 0;
         },
         "Permission denied"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        char directory[] = "/tmp/qel-options-XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        const std::string folder = directory;
        const std::string path = folder + "/QelClient.log";
        FILE *kept = std::fopen((folder + "/kept").c_str(), "w");
        ASSERT_NE(kept, nullptr);
        std::fputs("kept\n", kept);
        std::fclose(kept);
        if (c.make(folder))
        {
            const std::string expected = "Cannot write the log file '" + path + "' (" + c.reason + ")\n";
            const int outcome = RunInChild(
                [&]()
                {
                    alarm(20);
                    ClientOptions options;
                    const std::string said = OpenPlayersLog(options, path);
                    if (options.IsLogFileOpen())
                        return 3;
                    return said == expected ? 0 : 4;
                },
                false);
            EXPECT_EQ(outcome, 0) << "-1: the open waited, 3: a log opened, 4: not said as expected";
            EXPECT_EQ(ReadText(folder + "/kept"), "kept\n");
        }
        else
        {
            EXPECT_NE(geteuid(), 0u) << "the case could not be made";
        }
        unlink(path.c_str());
        rmdir(path.c_str());
        unlink((folder + "/kept").c_str());
        rmdir(directory);
    }
}

TEST(ClientOptions, FullScreenSizeIsLimitedByTheDisplay)
{
    // Without Init the display size is 0 and does not limit.
    ClientOptions options;
    EXPECT_EQ(options.GetFullScreenWidth(), 0);
    options.SetFullScreenWidth(800);
    EXPECT_EQ(options.GetFullScreenWidth(), 800);
}
