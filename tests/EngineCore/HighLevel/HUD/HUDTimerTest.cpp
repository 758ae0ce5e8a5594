// HUD timers (counting, ticks, start, pause and stop) and offscreen output records.
#include "EngineCore/HighLevel/HUD/HUDTimer.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOffscreenOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

// Drives HUD timers with fixed time steps, first on their own and then inside a tree, where a tick
// starts the action linked to the timer. Update adds the step while the timer runs and tells
// whether the tick time was reached. The last test turns to offscreen outputs, which keep a list
// of components without duplicates and a counted reference to one render map.
TEST(HUDTimerTest, TicksOncePerTickTimeAndStartsAgainFromZero)
{
    HUDTimer timer;
    EXPECT_FALSE(timer.Update(5.0f)) << "stopped";
    EXPECT_EQ(timer.elapsed, 0.0f);
    timer.Start();
    // Four steps of 0.3 reach 1.2 and tick, and the 0.2 left over is dropped. Were it carried on,
    // the second tick would come at frame 6 instead of 7.
    const bool ticks[] = {false, false, false, true, false, false, false, true};
    for (u32 frame = 0; frame < 8; ++frame)
        EXPECT_EQ(timer.Update(0.3f), ticks[frame]) << frame;
    EXPECT_EQ(timer.elapsed, 0.0f);
    timer.tickTime = 0.0f;
    // Reaching the tick time is enough, so a tick time of zero ticks on each update, even one with
    // no time passed.
    EXPECT_TRUE(timer.Update(0.0f));
    EXPECT_TRUE(timer.Update(0.01f));
}

TEST(HUDTimerTest, PauseKeepsTheElapsedTimeAndStopDoesNot)
{
    HUDTimer timer;
    timer.Start();
    timer.Update(0.6f);
    timer.Pause();
    EXPECT_EQ(timer.flags, HUDTimer::kPaused);
    EXPECT_FALSE(timer.Update(1.0f));
    // Start resumes a paused timer where it was: 0.6 is kept, and 0.4 more makes the tick.
    timer.Start();
    EXPECT_EQ(timer.flags, HUDTimer::kRunning);
    EXPECT_FLOAT_EQ(timer.elapsed, 0.6f);
    EXPECT_TRUE(timer.Update(0.4f));
    timer.Update(0.5f);
    timer.Stop();
    EXPECT_EQ(timer.flags, 0u);
    EXPECT_FLOAT_EQ(timer.elapsed, 0.5f) << "kept until the next start";
    // From the stopped state Start begins at zero, unlike from the paused state.
    timer.Start();
    EXPECT_EQ(timer.elapsed, 0.0f);
}

TEST(HUDTimerTest, ATickDoesNotRestartARunningAction)
{
    HUDTree tree;
    HUDTimer *timer = tree.CreateTimer("tick");
    HUDAction *action = tree.CreateAction(nullptr);
    // Paused actions stay in the running list.
    action->commandStream.AppendU8(0);
    timer->onTickAction.Set(action);
    timer->tickTime = 0.0f;
    timer->Start();
    // The tick starts the action and the action also runs within this one Update, so it has
    // already left the running list afterwards.
    tree.Update(0.1f);
    EXPECT_FALSE(action->IsRunning()) << "a one-frame action finishes in its tick's frame";
    ASSERT_TRUE(tree.CallAction(action));
    action->paused = 1;
    action->readPosition = 1;
    // The zero tick time makes the timer tick again here, but the action is still in the running
    // list, so the call is refused and its position and pause stay.
    tree.Update(0.1f);
    EXPECT_TRUE(action->IsRunning());
    EXPECT_EQ(action->readPosition, 1u) << "not reset by the tick";
    EXPECT_EQ(action->paused, 1);
    // A stopped timer does not tick.
    timer->Stop();
    tree.StopAction(action, false);
    // With the action out of the running list, a tick would start it again; only the stopped timer
    // prevents that.
    tree.Update(0.1f);
    EXPECT_FALSE(action->IsRunning());
}

namespace
{
class HUDOffscreenOutputTest : public KernelFixture
{
};
} // namespace

TEST_F(HUDOffscreenOutputTest, ComponentsAreListedOnceAndTheMapHeldOnce)
{
    GFXRenderMap *map = static_cast<GFXRenderMap *>(
        kernel->GetResourceFactory()->CreateTemporaryResource(kResourceRenderMap));
    ASSERT_NE(map, nullptr);
    HUDTree tree;
    HUDElement *a = tree.CreateComponent(kHUDComponentPicture, nullptr);
    HUDElement *b = tree.CreateComponent(kHUDComponentPicture, nullptr);
    {
        HUDOffscreenOutput output;
        output.SetRenderMap(map);
        // One reference belongs to the creator and one to the output. Setting the same map again
        // must not add a third.
        EXPECT_EQ(map->GetRefCount(), 2u);
        output.SetRenderMap(map);
        EXPECT_EQ(map->GetRefCount(), 2u);
        EXPECT_TRUE(output.AddComponent(a));
        EXPECT_FALSE(output.AddComponent(a));
        EXPECT_TRUE(output.AddComponent(b));
        EXPECT_EQ(output.GetComponentCount(), 2u);
        output.RemoveComponent(a);
        // Removing a component that is no longer listed, or an index past the end, changes
        // nothing.
        output.RemoveComponent(a);
        output.RemoveComponentAt(4);
        ASSERT_EQ(output.GetComponentCount(), 1u);
        EXPECT_EQ(output.GetComponentAt(0), b);
        output.RemoveComponentAt(0);
        EXPECT_EQ(output.GetComponentCount(), 0u);
        // A list that cannot grow refuses.
        HUDOffscreenOutput fresh;
        // The first component needs memory for the list, so the one failing allocation hits that
        // growth.
        Memory::FailNextAllocations(1);
        EXPECT_FALSE(fresh.AddComponent(a));
        EXPECT_FALSE(fresh.HasComponent(a));
    }
    EXPECT_EQ(map->GetRefCount(), 1u) << "the destructor lets go";
    map->Release();
}
