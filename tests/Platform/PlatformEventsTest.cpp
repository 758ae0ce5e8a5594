// Platform events: queue order, exit requests from signals and from the frame limit.
#include "Platform/PlatformEvents.h"

#include <signal.h>
#include <unistd.h>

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
