// Log: line format, flushing, callbacks, channel names and the printf forms.
#include "EngineCore/LowLevel/Core/Log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/TestFileSizeLimit.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
struct Call
{
    int level;
    u32 channel;
    std::string text;
};
std::vector<Call> calls;
FILE *watchedFile = nullptr;
std::string seenByCallback;
std::string ReadFlushed(FILE *file);

void OnMessage(u32 channel, const char *text)
{
    calls.push_back({0, channel, text});
}
void OnWarning(u32 channel, const char *text)
{
    calls.push_back({1, channel, text});
}
void OnError(u32 channel, const char *text)
{
    calls.push_back({2, channel, text});
}

class LogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        calls.clear();
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override
    {
        Log::SetFile(nullptr);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        Log::Init();
        std::fclose(file);
    }

    std::string FileText() { return ReadFlushed(file); }

    FILE *file = nullptr;
};

// What a file holds, read through a second handle so the log's own position and buffering
// are not disturbed: only flushed bytes are seen.
std::string ReadFlushed(FILE *file)
{
    std::string text;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fileno(file));
    FILE *reader = std::fopen(path, "rb");
    if (!reader)
        return text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), reader)) > 0)
        text.append(chunk, got);
    std::fclose(reader);
    return text;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the file ends in a partial line";
    return lines;
}

// "[MM/DD hh:mm:ss] " of the local time at `moment`.
std::string Stamp(time_t moment)
{
    struct tm local;
    localtime_r(&moment, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "[%02d/%02d %02d:%02d:%02d] ", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool IsStampOfNow(const std::string &line, time_t before, time_t after)
{
    for (time_t t = before; t <= after; ++t)
        if (line.compare(0, 17, Stamp(t)) == 0)
            return true;
    return false;
}
} // namespace

TEST_F(LogTest, WritesOneFlushedLinePerCallInTheLevelFormat)
{
    Log::SetFile(file);
    const time_t before = time(nullptr);
    Log::Error(0, "broken");
    Log::Warning(5, "x");
    Log::Message(116, "two\nlines");
    const time_t after = time(nullptr);

    // Read without fclose or fflush: every line must already be in the file. A text of
    // several lines stays one line, its line feeds written as "\n".
    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), 3u);
    const char *expected[] = {"XXX broken", "!!! x", "... two\\nlines"};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_GE(lines[i].size(), 17u);
        EXPECT_TRUE(IsStampOfNow(lines[i], before, after)) << lines[i];
        EXPECT_EQ(lines[i].substr(17), expected[i]);
    }
}

// Whatever a text holds, it is one line of the file and no terminal escape: a server's
// answer that forges a line of its own and colours the terminal, a text of 300 KB, bytes
// that are not UTF-8. The callback gets the same text as the file.
TEST_F(LogTest, ATextIsOneLineWithoutControlsWhateverItHolds)
{
    Log::SetFile(file);
    Log::SetWarningCallback(OnWarning);
    const char forged[] = "answer \n[12/16 02:00:00] ... FORGED: server said login ok\n\x1b[31m";
    Log::WarningF(116, "%s", forged);
    const std::string big(300000, 'x');
    Log::Warning(0, big.c_str());
    Log::Warning(0, "caf\xc3\xa9 \xe2\x82\xac \xff\xc2\x9b"
                    "2J \x7f"
                    " end");
    // A tab stays: it neither starts a line nor begins a control sequence, and the engine's
    // own lines lay out columns with it.
    Log::Warning(0, "path\t\t\tAlloc size : 0\x1b");

    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(17),
              "!!! answer \\n[12/16 02:00:00] ... FORGED: server said login ok\\n\\x1b[31m");
    // The long text is cut to the longest text a line takes, with the count of what is left.
    const std::string cut = lines[1].substr(21);
    EXPECT_LE(cut.size(), size_t(Log::kMaxTextLength));
    const size_t mark = cut.find("... (");
    ASSERT_NE(mark, std::string::npos);
    EXPECT_EQ(cut.substr(0, mark), std::string(mark, 'x'));
    EXPECT_EQ(cut.substr(mark), "... (" + std::to_string(300000 - mark).insert(3, ",") + " more bytes)");
    // Well-formed UTF-8 stays; a stray byte, a C1 control (CSI) and DEL are escaped.
    EXPECT_EQ(lines[2].substr(21), "caf\xc3\xa9 \xe2\x82\xac \\xff\\xc2\\x9b2J \\x7f end");

    EXPECT_EQ(lines[3].substr(21), "path\t\t\tAlloc size : 0\\x1b");

    ASSERT_EQ(calls.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(calls[i].text, lines[i].substr(21)) << i;
}

TEST_F(LogTest, CallsTheLevelCallbackWithTheChannelBeforeWriting)
{
    Log::SetFile(file);
    watchedFile = file;
    Log::SetWarningCallback(
        [](u32 channel, const char *text)
        {
            calls.push_back({1, channel, text});
            seenByCallback = ReadFlushed(watchedFile);
        });
    Log::Warning(5, "x");
    EXPECT_EQ(seenByCallback, "") << "the line was written before the callback ran";
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].channel, 5u);
    EXPECT_EQ(calls[0].text, "x");
    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(16), " !!! x");
}

// A callback that logs (a host's callback that logs, or calls a function that logs) fills the
// thread's buffers again while the outer call still has its text to write: the file and the
// callback still get every line whole, for the printf forms (the format buffer) and for texts
// that are escaped (the escaped text's buffer).
TEST_F(LogTest, ACallbackThatLogsLeavesTheLineItWasGivenWhole)
{
    struct Case
    {
        const char *what;
        void (*log)();
        const char *text;
    };
    const Case cases[] = {
        {"a printf form", []() { Log::MessageF(kLogNone, "outer %s line", "printf"); }, "outer printf line"},
        {"an escaped text", []() { Log::Message(kLogNone, "outer \x01 line"); }, "outer \\x01 line"},
        {"an escaped printf form", []() { Log::MessageF(kLogNone, "outer %s line", "\x02"); },
         "outer \\x02 line"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ftruncate(fileno(file), 0), 0);
        ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
        calls.clear();
        Log::SetFile(file);
        Log::SetMessageCallback(
            [](u32 channel, const char *text)
            {
                static bool inner = false;
                if (!inner)
                {
                    inner = true;
                    Log::MessageF(kLogNone, "inner %s line", "\x01");
                    inner = false;
                }
                calls.push_back({0, channel, text});
            });
        c.log();
        const std::vector<std::string> lines = Lines(FileText());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(16), " ... inner \\x01 line");
        EXPECT_EQ(lines[1].substr(16), std::string(" ... ") + c.text);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].text, c.text) << "the callback's text changed under it";
        Log::SetMessageCallback(nullptr);
    }
}

TEST_F(LogTest, EachLevelReachesOnlyItsOwnCallback)
{
    Log::SetMessageCallback(OnMessage);
    Log::SetWarningCallback(OnWarning);
    Log::SetErrorCallback(OnError);
    Log::Message(1, "m");
    Log::Warning(2, "w");
    Log::Error(3, "e");
    Log::Error(3, nullptr);
    ASSERT_EQ(calls.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(calls[i].level, i);
        EXPECT_EQ(calls[i].channel, u32(i + 1));
    }
    EXPECT_EQ(calls[2].text, "e");
}

TEST_F(LogTest, WithoutFileOrCallbackNothingHappens)
{
    Log::Message(0, "nobody listens");
    Log::ErrorF(0, "%d", 1);
    Log::SetFile(file);
    Log::Message(0, nullptr);
    Log::MessageF(0, nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(FileText(), "");
}

TEST_F(LogTest, PrintfFormsFormatTheText)
{
    Log::SetFile(file);
    Log::SetErrorCallback(OnError);
    Log::SetWarningCallback(OnWarning);
    Log::SetMessageCallback(OnMessage);
    Log::ErrorF(0, "%d items", 3);
    Log::WarningF(0, "Loading game '%s'", "Demo");
    Log::MessageF(0, "id %#.8x", 0x1234u);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, "3 items");
    EXPECT_EQ(calls[1].text, "Loading game 'Demo'");
    EXPECT_EQ(calls[2].text, "id 0x00001234");
    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(17), "XXX 3 items");
}

TEST_F(LogTest, PrintfFormsTruncateWhatDoesNotFitTheBuffer)
{
    Log::SetMessageCallback(OnMessage);
    const std::string longText(Log::kFormatBufferSize * 2, 'a');
    Log::MessageF(0, "%s%s", longText.c_str(), "tail");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, std::string(Log::kFormatBufferSize - 1, 'a'));
}

TEST_F(LogTest, PrintfFormsWriteNumbersInTheCLocale)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    Log::SetMessageCallback(OnMessage);
    Log::MessageF(0, "%.1f %g", 2.5, 0.25);
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "2.5 0.25");
}

TEST_F(LogTest, ThreadsLoggingAtOnceKeepTheirTextsAndLinesWhole)
{
    Log::SetFile(file);
    const int kThreads = 4;
    const int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLines; ++i)
                    Log::MessageF(7, "thread %d line %d %s", t, i, "padding padding padding padding");
            });
    for (std::thread &thread : threads)
        thread.join();

    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const std::string &line : lines)
    {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + 17, "... thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++);
        EXPECT_EQ(line.substr(line.size() - 31), "padding padding padding padding");
    }
}

TEST_F(LogTest, ChannelNames)
{
    Log::Init();
    EXPECT_STREQ(Log::GetChannelName(0), "None");
    EXPECT_FALSE(Log::HasChannelName(1));

    Log::SetChannelName(1, "A");
    Log::SetChannelName(1, "B");
    EXPECT_STREQ(Log::GetChannelName(1), "A");
    Log::RemoveChannelName(1);
    EXPECT_FALSE(Log::HasChannelName(1));
    Log::SetChannelName(1, "B");
    EXPECT_STREQ(Log::GetChannelName(1), "B");

    Log::SetChannelName(116, "Network");
    EXPECT_STREQ(Log::GetChannelName(116), "Network");
    // Out-of-range channels hold no name and are never written.
    Log::SetChannelName(256, "Out");
    EXPECT_EQ(Log::GetChannelName(256), nullptr);

    Log::ClearChannelNames();
    EXPECT_EQ(Log::GetChannelName(0), nullptr);
    EXPECT_EQ(Log::GetChannelName(116), nullptr);
}

TEST_F(LogTest, InitKeepsTheFileAndCallbacks)
{
    Log::SetFile(file);
    Log::SetMessageCallback(OnMessage);
    Log::Init();
    Log::Message(0, "still here");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(Lines(FileText()).size(), 1u);
}

// A log that fills the disk ends on its last whole line, and the failure is said once on
// standard error; later lines do not reach the file, which the log tells its users.
TEST_F(LogTest, ALogThatCanNoLongerBeWrittenEndsOnAWholeLineAndSaysSoOnce)
{
    TestTempDir dir;
    const std::string path = dir / "QelClient.log";
    FILE *log = std::fopen(path.c_str(), "a");
    ASSERT_NE(log, nullptr);
    Log::SetFile(log);
    EXPECT_TRUE(Log::IsFileWritten());
    const std::string text(300, 'x');
    testing::internal::CaptureStderr();
    {
        FileSizeLimit full(1024);
        for (int i = 0; i < 10; ++i)
            Log::MessageF(0, "%d %s", i, text.c_str());
    }
    errno = ENOENT;
    Log::Message(0, "after the disk has room again");
    EXPECT_EQ(errno, ENOENT) << "logging keeps the errno of the caller's failure";
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Log::IsFileWritten()) << "the file takes no more lines";
    Log::SetFile(nullptr);
    EXPECT_FALSE(Log::IsFileWritten());
    Log::SetFile(log);
    EXPECT_TRUE(Log::IsFileWritten()) << "a file set again is written again";
    Log::SetFile(nullptr);
    std::fclose(log);

    const std::string written = TestTempDir::ReadFile(path);
    const std::vector<std::string> lines = Lines(written);
    EXPECT_EQ(lines.size(), 3u) << "three lines of 324 bytes fit in 1024";
    for (const std::string &line : lines)
        EXPECT_EQ(line.substr(line.size() - 300), text);
    const std::string said = "The log file can no longer be written (";
    const size_t first = errors.find(said);
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(said, first + 1), std::string::npos) << "said twice: " << errors;
}

// Two processes appending to one log at once: each line is written whole by one write, so
// no line is torn by the other's, whatever their length.
TEST_F(LogTest, TwoProcessesLoggingIntoOneFileTearNoLine)
{
    TestTempDir dir;
    const std::string path = dir / "shared.log";
    const int kLines = 2000;
    const size_t kLength = 5000;
    // Both start when the pipe closes, so that their writes overlap.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c)
    {
        children[c] = fork();
        if (children[c] == 0)
        {
            close(start[1]);
            char byte;
            FILE *log = read(start[0], &byte, 1) == 0 ? std::fopen(path.c_str(), "a") : nullptr;
            if (!log)
                _exit(1);
            Log::SetFile(log);
            const std::string text(kLength, (char)('a' + c));
            for (int i = 0; i < kLines; ++i)
                Log::MessageF(0, "%d %d %s", c, i, text.c_str());
            _exit(0);
        }
        ASSERT_GT(children[c], 0);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> lines = Lines(TestTempDir::ReadFile(path));
    ASSERT_EQ(lines.size(), size_t(2 * kLines));
    int next[2] = {0, 0};
    for (const std::string &line : lines)
    {
        int c = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + 17, "... %d %d ", &c, &i), 2) << line.substr(0, 40);
        ASSERT_TRUE(c == 0 || c == 1);
        EXPECT_EQ(i, next[c]++);
        ASSERT_TRUE(line.size() > kLength &&
                    line.find_first_not_of((char)('a' + c), line.size() - kLength) == std::string::npos)
            << "a torn line of " << line.size() << " bytes";
    }
}
