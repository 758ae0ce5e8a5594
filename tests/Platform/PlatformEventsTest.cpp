// Platform events: queue order, exit requests from signals and from the frame limit.
#include "Platform/PlatformEvents.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "Platform/PlatformSettings.h"

namespace
{
constexpr int kTerminationSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// The tests take the three signals as a process started without any choice of its parent
// gets them: default, unblocked (the test program may run as a background job, whose SIGINT
// the shell ignores). Each test's process is left as it was.
struct PlatformEventsTest : ::testing::Test
{
    void SetUp() override
    {
        sigset_t termination;
        sigemptyset(&termination);
        for (int i = 0; i < 3; ++i)
        {
            sigaction(kTerminationSignals[i], nullptr, &previousActions[i]);
            std::signal(kTerminationSignals[i], SIG_DFL);
            sigaddset(&termination, kTerminationSignals[i]);
        }
        pthread_sigmask(SIG_UNBLOCK, &termination, &previousMask);
        ASSERT_TRUE(PlatformEvents::Init());
    }
    void TearDown() override
    {
        PlatformSettings::Get().frameLimit = 0;
        PlatformEvents::Shutdown();
        for (int i = 0; i < 3; ++i)
            sigaction(kTerminationSignals[i], &previousActions[i], nullptr);
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    struct sigaction previousActions[3];
    sigset_t previousMask;
};

PlatformEvent Contact(u32 code, s32 x, s32 y)
{
    PlatformEvent event = {};
    event.domain = kPlatformDomainScreen;
    event.code = code;
    event.x = x;
    event.y = y;
    return event;
}
} // namespace

TEST_F(PlatformEventsTest, QueuedEventsComeOutInOrderAndThenNone)
{
    ASSERT_TRUE(PlatformEvents::Push(Contact(kScreenEventContactDown, 1, 2)));
    ASSERT_TRUE(PlatformEvents::Push(Contact(kScreenEventContactReleased, 3, 4)));
    PlatformEvent event;
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.code, kScreenEventContactDown);
    EXPECT_EQ(event.x, 1);
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.code, kScreenEventContactReleased);
    EXPECT_FALSE(PlatformEvents::GetEvent(event, 0));
}

TEST_F(PlatformEventsTest, TerminationSignalBecomesOneExitRequestAheadOfQueuedEvents)
{
    // Ctrl+C, kill and a closed terminal alike.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        PlatformEvents::Push(Contact(kScreenEventContactDown, 0, 0));
        raise(signal);
        PlatformEvent event;
        ASSERT_TRUE(PlatformEvents::GetEvent(event, -1)) << "signal " << signal;
        EXPECT_EQ(event.domain, kPlatformDomainNavigator);
        EXPECT_EQ(event.code, kNavigatorEventExit);
        ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
        EXPECT_EQ(event.domain, kPlatformDomainScreen);
        EXPECT_FALSE(PlatformEvents::GetEvent(event, 0));
    }
}

TEST_F(PlatformEventsTest, TerminationStaysRequestedAfterThePumpTookItsExitEvent)
{
    PlatformEvent event;
    EXPECT_FALSE(PlatformEvents::IsTerminationRequested());
    EXPECT_FALSE(PlatformEvents::WaitForTermination(1));
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        raise(signal);
        EXPECT_TRUE(PlatformEvents::IsTerminationRequested()) << "signal " << signal;
        ASSERT_TRUE(PlatformEvents::GetEvent(event, 0)) << "signal " << signal;
        EXPECT_EQ(event.code, kNavigatorEventExit);
        // A loop that runs no pump still sees it, and does not wait.
        EXPECT_TRUE(PlatformEvents::IsTerminationRequested()) << "signal " << signal;
        EXPECT_TRUE(PlatformEvents::WaitForTermination(-1)) << "signal " << signal;
        // Init starts afresh.
        PlatformEvents::Shutdown();
        ASSERT_TRUE(PlatformEvents::Init());
        EXPECT_FALSE(PlatformEvents::IsTerminationRequested());
    }
}

TEST_F(PlatformEventsTest, SignalFromAnotherThreadEndsAWaitWithoutLimit)
{
    // The handler may run on any thread of the process; the wake-up pipe ends the wait.
    std::thread sender(
        []
        {
            usleep(20000);
            kill(getpid(), SIGTERM);
        });
    EXPECT_TRUE(PlatformEvents::WaitForTermination(-1));
    sender.join();
    // The exit event is still there for the pump.
    PlatformEvent event;
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.code, kNavigatorEventExit);
}

TEST_F(PlatformEventsTest, FrameLimitAsksForExitOnceAfterThatManyPresents)
{
    PlatformSettings::Get().frameLimit = 2;
    PlatformEvent event;
    PlatformEvents::OnFramePresented();
    EXPECT_FALSE(PlatformEvents::GetEvent(event, 0));
    PlatformEvents::OnFramePresented();
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.code, kNavigatorEventExit);
    PlatformEvents::OnFramePresented();
    EXPECT_FALSE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), 3u);
}

namespace
{
std::atomic<pid_t> listenerThread{0};

void RecordListenerThread()
{
    listenerThread.store(pid_t(syscall(SYS_gettid)));
}

// Sleeps in short steps until `done` answers true (the tests' bound at most).
template <typename Done> bool WaitFor(Done done)
{
    return testwait::Until(done);
}
} // namespace

TEST_F(PlatformEventsTest, TheListenerRunsOnTheMainThreadWhicheverThreadTakesTheSignal)
{
    listenerThread.store(0);
    PlatformEvents::SetTerminationListener(RecordListenerThread);
    const pid_t main = pid_t(syscall(SYS_gettid));
    // The signal is given to another thread, as the kernel may give a process's signal to any.
    std::thread other([] { pthread_kill(pthread_self(), SIGTERM); });
    other.join();
    EXPECT_TRUE(PlatformEvents::IsTerminationRequested());
    ASSERT_TRUE(WaitFor([] { return listenerThread.load() != 0; }));
    EXPECT_EQ(listenerThread.load(), main);

    // On the main thread it runs at once.
    listenerThread.store(0);
    raise(SIGINT);
    EXPECT_EQ(listenerThread.load(), main);
    // Shutdown takes it away.
    PlatformEvents::Shutdown();
    ASSERT_TRUE(PlatformEvents::Init());
    listenerThread.store(0);
    raise(SIGHUP);
    EXPECT_EQ(listenerThread.load(), 0);
}

TEST_F(PlatformEventsTest, AnExitRequestComesFirstEvenWithTheQueueFull)
{
    while (PlatformEvents::Push(Contact(kScreenEventContactMoved, 1, 1)))
    {
    }
    PlatformEvents::RequestExit();
    PlatformEvent event;
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.domain, kPlatformDomainNavigator);
    EXPECT_EQ(event.code, kNavigatorEventExit);
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.domain, kPlatformDomainScreen);
}

// The wait that holds a frame to a minimum of an hour (the longest the engine keeps is
// 4,294 s) ends at once for whatever ends the player.
TEST_F(PlatformEventsTest, TheWaitBetweenFramesEndsForATerminationOrAnExitRequest)
{
    constexpr u64 kHour = 3600ull * 1000 * 1000;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        std::thread sender(
            [signal]
            {
                usleep(20000);
                kill(getpid(), signal);
            });
        PlatformEvents::WaitBetweenFrames(kHour);
        sender.join();
        EXPECT_TRUE(PlatformEvents::IsTerminationRequested()) << "signal " << signal;
        PlatformEvents::Shutdown();
        ASSERT_TRUE(PlatformEvents::Init());
    }
    // The window's exit request and the frame limit: it does not begin.
    PlatformEvents::RequestExit();
    PlatformEvents::WaitBetweenFrames(kHour);
    PlatformEvent event;
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.code, kNavigatorEventExit);
    PlatformSettings::Get().frameLimit = 1;
    PlatformEvents::OnFramePresented();
    PlatformEvents::WaitBetweenFrames(kHour);
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.code, kNavigatorEventExit);
}

namespace
{
int windowPipe[2] = {-1, -1};
std::atomic<int> windowEventsTaken{0};

// A window that has events when its descriptor has bytes: one contact for each byte, and a
// close request for the byte 'x'.
bool FetchWindowEvents(void *)
{
    char bytes[64];
    ssize_t got;
    while ((got = read(windowPipe[0], bytes, sizeof(bytes))) > 0)
        for (ssize_t i = 0; i < got; ++i)
        {
            if (bytes[i] == 'x')
                PlatformEvents::RequestExit();
            else
                PlatformEvents::Push(Contact(kScreenEventContactMoved, i, 0));
            windowEventsTaken.fetch_add(1);
        }
    return true;
}
} // namespace

TEST_F(PlatformEventsTest, TheWaitBetweenFramesTakesTheWindowsEventsAndEndsForItsCloseRequest)
{
    ASSERT_EQ(pipe2(windowPipe, O_NONBLOCK | O_CLOEXEC), 0);
    PlatformEvents::SetNativeSource(FetchWindowEvents, nullptr, windowPipe[0]);
    windowEventsTaken.store(0);
    // Events of the window wake the wait, which takes them and goes on; its close request
    // ends it.
    std::thread window(
        []
        {
            for (int i = 0; i < 3; ++i)
            {
                usleep(10000);
                ssize_t ignored = write(windowPipe[1], "m", 1);
                (void)ignored;
            }
            WaitFor([] { return windowEventsTaken.load() >= 3; });
            ssize_t ignored = write(windowPipe[1], "x", 1);
            (void)ignored;
        });
    PlatformEvents::WaitBetweenFrames(3600ull * 1000 * 1000);
    window.join();
    EXPECT_EQ(windowEventsTaken.load(), 4);
    PlatformEvent event;
    ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
    EXPECT_EQ(event.code, kNavigatorEventExit);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(PlatformEvents::GetEvent(event, 0));
        EXPECT_EQ(event.code, kScreenEventContactMoved);
    }

    // A queue filled by the window ends the wait too: the next frame's pump takes it whole.
    char many[300];
    std::memset(many, 'm', sizeof(many));
    ASSERT_EQ(write(windowPipe[1], many, sizeof(many)), ssize_t(sizeof(many)));
    PlatformEvents::WaitBetweenFrames(3600ull * 1000 * 1000);
    EXPECT_FALSE(PlatformEvents::IsTerminationRequested());
    PlatformEvents::SetNativeSource(nullptr, nullptr, -1);
    close(windowPipe[0]);
    close(windowPipe[1]);
}

namespace
{
bool IsBlocked(int signal)
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

bool IsIgnored(int signal)
{
    struct sigaction action;
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// The mask a thread started now gets.
bool IsBlockedInANewThread(int signal)
{
    bool blocked = false;
    std::thread([&blocked, signal] { blocked = IsBlocked(signal); }).join();
    return blocked;
}

// Runs `check` in a child process, whose signal dispositions and mask it may change; its
// result is the child's status: 0 when every check held, else the number of the first that
// failed.
template <typename Check> int InAChild(Check check)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(check());
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

// Whoever starts the player may ignore a termination signal (nohup ignores SIGHUP, a shell
// ignores SIGINT for a job it starts in the background) or block one: the player keeps
// those choices, as shells and Python's interpreter do. Only the signals its own command
// blocked to hold them during the start-up are unblocked, and one that came meanwhile is
// taken then, not lost.
TEST_F(PlatformEventsTest, SignalsTheParentIgnoredOrBlockedStaySoAndHeldOnesAreTaken)
{
    PlatformEvents::Shutdown();
    for (int signal : kTerminationSignals)
    {
        const int ignored = InAChild(
            [signal]
            {
                sigset_t none;
                sigemptyset(&none);
                pthread_sigmask(SIG_SETMASK, &none, nullptr);
                std::signal(signal, SIG_IGN);
                if (!PlatformEvents::Init())
                    return 1;
                if (!IsIgnored(signal))
                    return 2;
                kill(getpid(), signal);
                if (PlatformEvents::IsTerminationRequested())
                    return 3;
                PlatformEvents::Shutdown();
                return IsIgnored(signal) ? 0 : 4;
            });
        EXPECT_EQ(ignored, 0) << "signal " << signal << " ignored by the parent";

        const int blocked = InAChild(
            [signal]
            {
                sigset_t parentMask;
                sigemptyset(&parentMask);
                sigaddset(&parentMask, signal);
                pthread_sigmask(SIG_SETMASK, &parentMask, nullptr);
                // The command held the other two for the player.
                u32 held = 0;
                for (int other : kTerminationSignals)
                    if (other != signal)
                        held |= 1u << other;
                if (!PlatformEvents::InstallSignalHandlers(held) || !PlatformEvents::Init())
                    return 1;
                if (!IsBlocked(signal) || !IsBlockedInANewThread(signal))
                    return 2;
                for (int other : kTerminationSignals)
                    if (other != signal && (IsBlocked(other) || IsBlockedInANewThread(other)))
                        return 3;
                // It stays pending: no request.
                kill(getpid(), signal);
                if (PlatformEvents::IsTerminationRequested())
                    return 4;
                PlatformEvents::Shutdown();
                return 0;
            });
        EXPECT_EQ(blocked, 0) << "signal " << signal << " blocked by the parent";

        const int held = InAChild(
            [signal]
            {
                sigset_t commandMask;
                sigemptyset(&commandMask);
                for (int each : kTerminationSignals)
                    sigaddset(&commandMask, each);
                pthread_sigmask(SIG_SETMASK, &commandMask, nullptr);
                // A request while the libraries were mapped.
                kill(getpid(), signal);
                u32 released = 0;
                for (int each : kTerminationSignals)
                    released |= 1u << each;
                if (!PlatformEvents::InstallSignalHandlers(released) || !PlatformEvents::Init())
                    return 1;
                if (!PlatformEvents::IsTerminationRequested())
                    return 2;
                for (int each : kTerminationSignals)
                    if (IsBlocked(each) || IsBlockedInANewThread(each))
                        return 3;
                PlatformEvents::Shutdown();
                return 0;
            });
        EXPECT_EQ(held, 0) << "signal " << signal << " held by the player's command";
    }
    ASSERT_TRUE(PlatformEvents::Init());
}

// A file write that waits on a FIFO whose reader never reads (--save-frame at such a FIFO)
// ends on a termination signal, whichever thread takes it: the writing thread itself, whose
// write the signal interrupts, or another thread, while the writer is never interrupted (a
// worker thread writing a cache file). The write gives up (EINTR) and the FIFO stays. Each
// case runs in a child, which an alarm ends if the write waits for good.
TEST_F(PlatformEventsTest, ATerminationSignalEndsAFileWriteThatWaitsOnAReader)
{
    TestTempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const struct
    {
        int signal;
        bool writerTakesIt;
    } cases[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGINT, false}, {SIGHUP, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string("signal ") + std::to_string(c.signal) +
                     (c.writerTakesIt ? ", taken by the writer" : ", taken by another thread"));
        const int outcome = InAChild(
            [&]
            {
                alarm(20);
                // This process's own main thread and wake-up pipe.
                PlatformEvents::Shutdown();
                if (!PlatformEvents::Init())
                    return 10;
                const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (reader < 0)
                    return 11;
                const std::string bytes(4u << 20, 'q');
                std::atomic<int> result{0};
                const auto write = [&]
                {
                    errno = 0;
                    const bool written = FileUtils::ReplaceFile(fifo.c_str(), bytes.data(), bytes.size());
                    result = written ? 2 : errno == EINTR ? 1 : 3;
                };
                if (c.writerTakesIt)
                {
                    const pthread_t writer = pthread_self();
                    std::thread sender(
                        [&]
                        {
                            usleep(200 * 1000);
                            pthread_kill(writer, c.signal);
                        });
                    write();
                    sender.join();
                }
                else
                {
                    std::thread writer(write);
                    usleep(200 * 1000);
                    // To this thread only.
                    raise(c.signal);
                    writer.join();
                }
                return PlatformEvents::IsTerminationRequested() ? result.load() : 12;
            });
        EXPECT_NE(outcome, -1) << "the write waited for good";
        EXPECT_EQ(outcome, 1);
    }
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
