// ProgressObject: cancelling the innermost step, popping steps, reset.
#include "EngineCore/LowLevel/Core/ProgressObject.h"

#include <gtest/gtest.h>

TEST(ProgressObject, CancelReachesTheInnermostStep)
{
    ProgressObject work, outer, inner;
    work.PushStep(&outer);
    work.PushStep(&inner);
    EXPECT_EQ(inner.GetParent(), &work);
    work.Cancel();
    EXPECT_TRUE(inner.IsCancelled());
    EXPECT_FALSE(outer.IsCancelled());
    EXPECT_FALSE(work.IsCancelled());
    // Popping hands the step's flag to the object.
    work.PopStep();
    EXPECT_TRUE(work.IsCancelled());
    EXPECT_EQ(work.GetStepCount(), 1u);
    work.PopStep();
    EXPECT_FALSE(work.IsCancelled());
    work.PopStep();
    EXPECT_EQ(work.GetStepCount(), 0u);
    work.Cancel();
    EXPECT_TRUE(work.IsCancelled());
    work.Reset();
    EXPECT_FALSE(work.IsCancelled());
    EXPECT_EQ(work.GetTotal(), 0u);
}
