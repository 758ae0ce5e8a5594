// Platform events: queue order, exit requests from signals and from the frame limit.
#include "Platform/PlatformEvents.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/PlatformSettings.h"

namespace
{
struct PlatformEventsTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(PlatformEvents::Init()); }
    void TearDown() override
    {
        PlatformSettings::Get().frameLimit = 0;
        PlatformEvents::Shutdown();
    }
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

// Sleeps in short steps until `done` answers true or 10 s pass.
template <typename Done> bool WaitFor(Done done)
{
    for (int step = 0; step < 10000 && !done(); ++step)
        usleep(1000);
    return done();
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
