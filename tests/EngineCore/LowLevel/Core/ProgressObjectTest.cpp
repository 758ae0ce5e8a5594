/*
 * Exercises a progress object that work reports to and that another party may cancel. Steps are
 * pushed onto one object as a stack; a cancel marks the step on top, and popping copies that
 * step's flag back to the object. The remaining tests cover the change callback, the release of
 * memory by reset and destruction, a push that cannot allocate, and cancelling from a second
 * thread.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "EngineCore/LowLevel/Core/ProgressObject.h"
#include "EngineCore/LowLevel/Core/Thread.h"

namespace
{
int notifications = 0;
void CountNotification()
{
    ++notifications;
}
} // namespace

TEST(ProgressObject, CancelReachesOnlyTheInnermostStep)
{
    ProgressObject work, outer, inner;
    EXPECT_TRUE(work.PushStep(&outer));
    EXPECT_TRUE(work.PushStep(&inner));
    // Both steps have the object itself as parent: nesting is the order in the object's list, not
    // a chain from step to step.
    EXPECT_EQ(outer.parent, &work);
    EXPECT_EQ(inner.parent, &work);

    work.Cancel();
    EXPECT_TRUE(inner.IsCancelled());
    EXPECT_FALSE(outer.IsCancelled());
    EXPECT_FALSE(work.IsCancelled());

    // Popping hands the step's flag to the object.
    work.PopStep();
    EXPECT_TRUE(work.IsCancelled());
    EXPECT_EQ(work.steps.count, 1u);
    work.PopStep();
    // The pop overwrites the object's flag and does not merge it: the true left by the inner step
    // is gone once the outer step is popped. Code with nested steps has to look at the flag after
    // each pop.
    EXPECT_FALSE(work.IsCancelled()); // the outer step was not cancelled
    EXPECT_EQ(work.steps.count, 0u);

    // Without steps: Cancel marks the object, PopStep keeps its flag and removes nothing.
    work.Cancel();
    EXPECT_TRUE(work.IsCancelled());
    work.PopStep();
    EXPECT_TRUE(work.IsCancelled());
    EXPECT_EQ(work.steps.count, 0u);
}

TEST(ProgressObject, ResetReturnsToIdleAndReleasesEverything)
{
    {
        // The string manager opens its pool of this size class on first use and keeps it.
        String warmUp("Building packfile");
    }
    // Taken after the warm-up, or the pool that stays open would count as a leak.
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    {
        ProgressObject work, step;
        notifications = 0;
        work.onProgress = CountNotification;
        work.SetTitle("Building packfile");
        work.SetTotal(3);
        work.SetDetail("Resources/Textures/a.tga");
        work.SetPosition(1);
        EXPECT_EQ(notifications, 4);
        EXPECT_STREQ(work.title.GetBuffer(), "Building packfile");
        EXPECT_STREQ(work.detail.GetBuffer(), "Resources/Textures/a.tga");
        EXPECT_EQ(work.total, 3u);
        EXPECT_EQ(work.position, 1u);
        work.PushStep(&step);
        work.PopStep();
        work.PushStep(&step);
        work.Cancel();
        work.PopStep();
        ASSERT_TRUE(work.IsCancelled());

        work.Reset();
        EXPECT_FALSE(work.IsCancelled());
        EXPECT_EQ(work.position, 0u);
        EXPECT_EQ(work.total, 0u);
        EXPECT_TRUE(work.title.IsEmpty());
        EXPECT_TRUE(work.detail.IsEmpty());
        // The list's storage is given back, not merely emptied, while the callback below survives
        // the reset.
        EXPECT_EQ(work.steps.items, nullptr);
        EXPECT_FALSE(work.busy);
        EXPECT_EQ(work.onProgress, CountNotification);

        // Leaves a pushed step and a text behind, so the counts after the block show whether
        // destruction frees both.
        work.PushStep(&step);
        work.SetDetail("left for the destructor");
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(ProgressObject, FailedPushChangesNothing)
{
    ProgressObject work, step;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(work.PushStep(&step));
    EXPECT_EQ(step.parent, nullptr);
    EXPECT_EQ(work.steps.count, 0u);
    // With no step in the list, the cancel lands on the object.
    work.Cancel();
    EXPECT_TRUE(work.IsCancelled());
    EXPECT_FALSE(step.IsCancelled());
}

TEST(ProgressObject, WatcherCancelsAWorkerThatReportsFromItsOwnThread)
{
    // The worker reports through nested steps until it sees its innermost step cancelled.
    struct Worker : Thread
    {
        ProgressObject work;
        std::atomic<u32> items{0};
        void Run() override
        {
            work.SetTitle("Working");
            work.SetTotal(0xFFFFFFFFu);
            for (u32 i = 0;; ++i)
            {
                ProgressObject step;
                work.PushStep(&step);
                work.SetPosition(i);
                work.SetDetail(i % 2 ? "odd" : "even");
                items = i + 1;
                usleep(50);
                const bool stop = step.IsCancelled();
                work.PopStep();
                // A cancel that arrives after stop was read but before the pop shows only on the
                // object, hence the second test.
                if (stop || work.IsCancelled())
                    return;
            }
        }
    } worker;
    ASSERT_TRUE(worker.Start());
    while (worker.items < 20)
        usleep(100);
    String seen;
    // The worker keeps rewriting the text, so it is copied under the lock and compared afterwards.
    worker.work.LockFields();
    seen.Assign(worker.work.detail);
    worker.work.UnlockFields();
    EXPECT_TRUE(seen.Equals("odd") || seen.Equals("even"));
    worker.work.Cancel();
    // The worker must have ended before its flag is read and the object is destroyed.
    while (worker.IsRunning())
        usleep(1000);
    EXPECT_TRUE(worker.work.IsCancelled());
}
