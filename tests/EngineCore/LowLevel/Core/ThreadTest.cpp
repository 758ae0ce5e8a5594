/*
 * Checks that a Thread starts one run at a time, becomes idle again and can be restarted, reports
 * a refused start, and stores its settings in range. The worker's Run records itself, raises
 * started, then polls open, so the test decides how long the thread lives. A test has to open the
 * gate before it waits for idle, or the wait never ends.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "EngineCore/LowLevel/Core/Thread.h"

namespace
{
// Runs until its gate opens, counting its runs.
class GatedWorker : public Thread
{
  public:
    std::atomic<bool> open{false};
    std::atomic<bool> started{false};
    std::atomic<int> runs{0};
    // Not atomic: it is written before started is set, and the test reads it only after seeing
    // started.
    pthread_t runner{};

  protected:
    void Run() override
    {
        runner = Thread::GetCurrentThreadId();
        ++runs;
        started = true;
        while (!open)
            usleep(100);
    }
};

void WaitUntilIdle(const Thread &thread)
{
    while (thread.IsRunning())
        usleep(1000);
}
} // namespace

TEST(Thread, FreshThreadIsIdleWithDefaults)
{
    GatedWorker worker;
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.GetPriority(), 0.0f);
    EXPECT_EQ(worker.GetProcessorHint(), 0);
    EXPECT_STREQ(worker.GetName(), "");
}

TEST(Thread, StartRunsOnceUntilRunReturnsAndCanStartAgain)
{
    GatedWorker worker;
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_TRUE(worker.Start()); // already running: no second thread
    while (!worker.started)
        usleep(100);
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(pthread_equal(worker.runner, Thread::GetCurrentThreadId()));

    // The gate stays open from here, so the second run returns without further help.
    worker.open = true;
    WaitUntilIdle(worker);
    EXPECT_EQ(worker.runs, 1);

    ASSERT_TRUE(worker.Start());
    WaitUntilIdle(worker);
    EXPECT_EQ(worker.runs, 2);
}

TEST(Thread, RefusedCreationReportsFailureAndLeavesItIdle)
{
    GatedWorker worker;
    worker.open = true;
    Thread::FailNextStarts(1);
    EXPECT_FALSE(worker.Start());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.runs, 0);
    // The next attempt is not blocked by a stale running flag.
    EXPECT_TRUE(worker.Start());
    WaitUntilIdle(worker);
    EXPECT_EQ(worker.runs, 1);
}

TEST(Thread, RecordedSettings)
{
    GatedWorker worker;
    // Requests outside -1 to 1 are clamped: 2 is stored as 1 and -3 as -1, while -0.5 is kept.
    const struct
    {
        f32 requested, stored;
    } priorities[] = {{2.0f, 1.0f}, {-3.0f, -1.0f}, {-0.5f, -0.5f}, {1.0f, 1.0f}, {-1.0f, -1.0f}};
    for (const auto &p : priorities)
    {
        worker.SetPriority(p.requested);
        EXPECT_EQ(worker.GetPriority(), p.stored) << p.requested;
    }

    worker.SetProcessorHint(4);
    EXPECT_EQ(worker.GetProcessorHint(), 4);

    // Of the 100 characters the first 63 are kept.
    const std::string longName(100, 'n');
    worker.SetName(longName.c_str());
    EXPECT_EQ(std::string(worker.GetName()), longName.substr(0, 63));
    worker.SetName("FileManagerThread");
    EXPECT_STREQ(worker.GetName(), "FileManagerThread");
    worker.SetName(nullptr);
    EXPECT_STREQ(worker.GetName(), "");
}
