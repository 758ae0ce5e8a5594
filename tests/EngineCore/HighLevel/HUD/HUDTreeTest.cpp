// The HUD tree: creation and tags, running and stopping actions, focus and the modal stack,
// z-order, viewport, validity checks, clearing and offscreen outputs.
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"

#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOffscreenOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace
{
// Exercises a HUD tree as the owner of components, actions, timers and offscreen outputs. The
// tests create objects through the tree, start, stop or link them, and call Update to see which
// actions run. Because a finished action resets its own state, several tests write marker values
// into an action first and read them back to learn whether it ran. Others watch reference counts
// and the number of allocated blocks to prove that clearing or destroying the tree lets go of what
// it held.
class HUDTreeTest : public KernelFixture
{
  protected:
    // One action whose stream is one byte that is not a command: it finishes in the frame it
    // runs, which rewinds it and sets its timer back to 0; a timer still at its marked value
    // tells that it did not run.
    HUDAction *OneFrameAction(const char *tag = nullptr)
    {
        HUDAction *action = tree.CreateAction(tag);
        action->commandStream.AppendU8(0);
        return action;
    }
    HUDTree tree;
};
} // namespace

TEST_F(HUDTreeTest, TagsAreUniquePerKind)
{
    HUDElement *first = tree.CreateComponent(kHUDComponentLabel, "title");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTree(), &tree);
    // The kind of component makes no difference: labels and buttons share one set of tags.
    EXPECT_EQ(tree.CreateComponent(kHUDComponentButton, "title"), nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Could not create component : tag 'title' already in use"));
    EXPECT_EQ(tree.GetComponent("title"), first);
    EXPECT_EQ(tree.GetComponentCount(), 1u);

    // The same tag may name one object of each kind.
    HUDAction *action = tree.CreateAction("title");
    HUDTimer *timer = tree.CreateTimer("title");
    ASSERT_NE(action, nullptr);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(action->GetOwner(), &tree);
    EXPECT_EQ(timer->GetOwner(), &tree);
    EXPECT_EQ(tree.CreateAction("title"), nullptr);
    EXPECT_EQ(tree.CreateTimer("title"), nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Could not create action : tag 'title' already in use"));
    EXPECT_TRUE(log.Logged(kLogNone, "Could not create timer : tag 'title' already in use"));
    EXPECT_EQ(tree.GetAction("title"), action);
    EXPECT_EQ(tree.GetTimer("title"), timer);
    // Tags are compared with regard to case.
    EXPECT_EQ(tree.GetAction("Title"), nullptr);
    EXPECT_EQ(tree.GetAction(nullptr), nullptr);

    // Untagged gives null, an empty tag gives "".
    HUDElement *untagged = tree.CreateComponent(kHUDComponentLabel, nullptr);
    HUDElement *empty = tree.CreateComponent(kHUDComponentLabel, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(tree.GetComponentTag(untagged), nullptr);
    ASSERT_NE(tree.GetComponentTag(empty), nullptr);
    EXPECT_STREQ(tree.GetComponentTag(empty), "");
    EXPECT_STREQ(tree.GetComponentTag(first), "title");
    EXPECT_STREQ(tree.GetActionTag(action), "title");
    // An empty tag counts as a real tag, so it can be used only once, while null tags are not
    // checked against each other.
    EXPECT_EQ(tree.CreateComponent(kHUDComponentLabel, ""), nullptr);

    // Destroying frees the tag.
    tree.DestroyComponent(first);
    EXPECT_EQ(tree.GetComponent("title"), nullptr);
    EXPECT_NE(tree.CreateComponent(kHUDComponentLabel, "title"), nullptr);
}

// Fails each allocation of a creation in turn. A round that fails must log the reason and leave
// the tree without a trace of the object; the first round that succeeds has passed beyond the last
// allocation and ends the loop for that kind.
TEST_F(HUDTreeTest, CreationWithoutMemoryLogsAndChangesNothing)
{
    const struct
    {
        const char *what;
        bool (*make)(HUDTree &);
    } cases[] = {
        {"component", [](HUDTree &t) { return t.CreateComponent(kHUDComponentLabel, "x") != nullptr; }},
        {"action", [](HUDTree &t) { return t.CreateAction("x") != nullptr; }},
        {"timer", [](HUDTree &t) { return t.CreateTimer("x") != nullptr; }},
    };
    for (const auto &c : cases)
    {
        // The object itself, then each table it goes into.
        for (u32 skip = 0; skip < 8; ++skip)
        {
            log.Clear();
            // Lets skip allocations through and fails the next one: skip 0 fails the first, skip 2
            // the third.
            Memory::FailNextAllocations(1, skip);
            const bool made = c.make(tree);
            // Disarms a failure that was not used up, so that it cannot hit a later allocation.
            Memory::FailNextAllocations(0);
            if (made)
                break;
            EXPECT_TRUE(log.Logged(kLogNone, std::string("Could not create ") + c.what + " : no memory left"))
                << c.what << " " << skip;
            EXPECT_EQ(tree.GetComponentCount() + tree.GetActionCount() + tree.GetTimerCount(), 0u) << c.what;
        }
        // The last round left its object in the tree, and the next kind expects all three counts
        // to start at zero.
        tree.Clear();
    }
}

// Covers both ways to stop an action. An immediate stop takes it out of the lists at once; a
// deferred stop only marks it, and the next Update removes it when its turn comes.
TEST_F(HUDTreeTest, RunningAndStoppingActions)
{
    HUDAction *action = OneFrameAction("a");
    EXPECT_TRUE(tree.CallAction(action));
    // A marker: a restart would set the position back to 0.
    action->readPosition = 1;
    EXPECT_FALSE(tree.CallAction(action)) << "already running";
    EXPECT_EQ(action->readPosition, 1u) << "not restarted";
    EXPECT_FALSE(tree.CallAction(nullptr));
    HUDTree other;
    // An action can only be called through the tree that owns it.
    EXPECT_FALSE(tree.CallAction(other.CreateAction(nullptr)));

    tree.StopAction(action, true);
    // A second deferred stop must not list the action twice.
    tree.StopAction(action, true);
    EXPECT_EQ(tree.GetStoppingActionCount(), 1u);
    // An immediate stop overrides the pending one and also clears its entry in the stopping list.
    tree.StopAction(action, false);
    EXPECT_EQ(tree.GetStoppingActionCount(), 0u);
    EXPECT_FALSE(action->IsRunning());

    // Deferred: removed at the start of its turn without running.
    ASSERT_TRUE(tree.CallActionByTag("a"));
    tree.StopAction(action, true);
    // Running would set the timer back to 0, so the 5 shows whether the action had a turn.
    action->timer = 5.0f;
    EXPECT_TRUE(tree.Update(0.1f));
    EXPECT_FALSE(action->IsRunning());
    EXPECT_EQ(action->timer, 5.0f) << "it did not run";
    EXPECT_EQ(tree.GetStoppingActionCount(), 0u);

    // Stop all, deferred and immediate.
    HUDAction *b = OneFrameAction();
    ASSERT_TRUE(tree.CallAction(action));
    ASSERT_TRUE(tree.CallAction(b));
    tree.StopAllActions(true);
    // Repeating the call still leaves two entries, one for each running action.
    tree.StopAllActions(true);
    EXPECT_EQ(tree.GetStoppingActionCount(), 2u);
    tree.StopAllActions(false);
    EXPECT_EQ(tree.GetRunningActionCount(), 0u);
    EXPECT_EQ(tree.GetStoppingActionCount(), 0u);

    // Destroying a running action takes it out of every list.
    ASSERT_TRUE(tree.CallAction(b));
    // Puts the action in the running and the stopping list at once, so destroying it has to clean
    // both; a leftover entry would point to freed memory.
    tree.StopAction(b, true);
    tree.DestroyAction(b);
    EXPECT_EQ(tree.GetRunningActionCount(), 0u);
    EXPECT_EQ(tree.GetStoppingActionCount(), 0u);
    EXPECT_EQ(tree.GetActionCount(), 1u);
}

// Actions leave the running list while Update is walking it. The walk must not skip the one that
// moves into the freed place, so two actions finish in the same frame.
TEST_F(HUDTreeTest, ActionsFinishingInOneUpdateAreAllDroppedAndAllRun)
{
    HUDAction *first = OneFrameAction();
    HUDAction *second = OneFrameAction();
    ASSERT_TRUE(tree.CallAction(first));
    ASSERT_TRUE(tree.CallAction(second));
    // Both get the marker, since a skipped action would keep its 5.
    first->timer = second->timer = 5.0f;
    tree.Update(0.1f);
    EXPECT_EQ(first->timer, 0.0f);
    EXPECT_EQ(second->timer, 0.0f) << "ran although the first one left before it";
    EXPECT_EQ(first->readPosition, 0u) << "rewound at its end";
    EXPECT_EQ(tree.GetRunningActionCount(), 0u);

    // A paused action stays in the list; resuming lets it finish.
    ASSERT_TRUE(tree.CallAction(first));
    // Pausing keeps the action in the list without letting it reach its end.
    tree.PauseAllActions();
    tree.Update(0.1f);
    EXPECT_TRUE(first->IsRunning());
    tree.ResumeAllActions();
    tree.Update(0.1f);
    EXPECT_FALSE(first->IsRunning());
}

TEST_F(HUDTreeTest, FocusAndModalStack)
{
    HUDElement *button = tree.CreateComponent(kHUDComponentButton, nullptr);
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    // Being active is not enough for a label to take the focus, and the refused call leaves the
    // focus where it was.
    label->flags |= kHUDFlagActive;
    ASSERT_TRUE(tree.SetFocus(button));
    EXPECT_FALSE(tree.SetFocus(label)) << "not focusable";
    EXPECT_EQ(tree.GetFocus(), button);
    HUDTree other;
    // A component of another tree is not taken: the call returns true, but this tree ends up with
    // no focus at all.
    EXPECT_TRUE(tree.SetFocus(other.CreateComponent(kHUDComponentButton, nullptr)));
    EXPECT_EQ(tree.GetFocus(), nullptr);

    EXPECT_TRUE(tree.EnterModalMode(button));
    // A component can be on the modal stack only once, and null is refused.
    EXPECT_FALSE(tree.EnterModalMode(button));
    EXPECT_FALSE(tree.EnterModalMode(nullptr));
    EXPECT_TRUE(tree.EnterModalMode(label));
    EXPECT_EQ(tree.GetModalComponent(), label);
    EXPECT_TRUE(tree.LeaveModalMode(label));
    // Leaving again returns true as well, but removes nothing more: the button below stays modal.
    EXPECT_TRUE(tree.LeaveModalMode(label));
    EXPECT_EQ(tree.GetModalComponent(), button);
    // Destroying a component takes it off the modal stack, so no dangling pointer remains as the
    // modal one.
    tree.DestroyComponent(button);
    EXPECT_EQ(tree.GetModalComponent(), nullptr);
}

TEST_F(HUDTreeTest, WantsTheVirtualKeyboardOnlyForAFocusedEdit)
{
    HUDElement *edit = tree.CreateComponent(kHUDComponentEdit, nullptr);
    EXPECT_FALSE(tree.WantsVirtualKeyboard());
    ASSERT_TRUE(tree.SetFocus(edit));
    // Even with the focus on an edit the answer stays false while there is no game.
    EXPECT_FALSE(tree.WantsVirtualKeyboard()) << "no game";
}

// The sort has to be stable, because components with equal z-orders keep the order in which they
// were added.
TEST_F(HUDTreeTest, SortingPutsLowerZOrdersFirstAndKeepsEqualOnesInOrder)
{
    const u8 orders[] = {127, 10, 127, 200, 10, 127};
    std::vector<HUDElement *> made;
    for (u8 z : orders)
    {
        HUDElement *c = tree.CreateComponent(kHUDComponentPicture, nullptr);
        c->SetZOrder(z);
        made.push_back(c);
    }
    // Indices into made: the two 10s (1, 4), the three 127s (0, 2, 5), then the 200 (3).
    const u32 expected[] = {1, 4, 0, 2, 5, 3};
    ASSERT_EQ(tree.GetRootCount(), 6u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(tree.GetRootAt(i), made[expected[i]]) << i;

    // Children of containers are sorted too.
    HUDElement *box = made[3];
    box->SetType(kHUDComponentContainer);
    // The child with z-order 127 goes in first, yet the one with 10 ends up before it.
    box->AddChild(made[0]);
    box->AddChild(made[1]);
    ASSERT_EQ(box->GetChildCount(), 2u);
    EXPECT_EQ(box->GetChildAt(0), made[1]);
    // Changing the z-order of a child sorts its container again: 250 now comes after 127.
    made[1]->SetZOrder(250);
    EXPECT_EQ(box->GetChildAt(0), made[0]);
}

// The aspect ratio comes from the size of the main render target scaled by the viewport, with
// width and height swapped when the screen is turned by 90 degrees.
TEST_F(HUDTreeTest, TheViewportAspectFollowsTheRotatedTarget)
{
    // Without a main render target only the rectangle is stored.
    const f32 half[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    tree.SetViewport(half);
    EXPECT_EQ(tree.GetViewport()[2], 0.5f);
    // With no target to measure, the ratio keeps its value of 1.
    EXPECT_EQ(tree.aspectRatio, 1.0f);

    GFXDeviceState::SetDriverType(kGFXDriverGLES2);
    GFXRenderTarget *target = QEL_NEW(GFXRenderTarget, kMemTextures);
    ASSERT_NE(target, nullptr);
    target->state = QEL_NEW(GFXDeviceState, kMemMisc);
    target->Resize(1024, 600);
    DeviceContext::Get().SetMainRenderTarget(target);
    const f32 full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    DeviceContext::Get().graphicsDevice->screenRotation = 90;
    tree.SetViewport(full);
    // The 1024 by 600 target counts as 600 by 1024 while turned, about 0.586.
    EXPECT_FLOAT_EQ(tree.aspectRatio, 600.0f / 1024.0f);
    EXPECT_FLOAT_EQ(tree.inverseAspectRatio, 1024.0f / 600.0f);
    DeviceContext::Get().graphicsDevice->screenRotation = 0;
    tree.SetViewport(half);
    // Upright again, half the width gives 512 by 600, about 0.853.
    EXPECT_FLOAT_EQ(tree.aspectRatio, 512.0f / 600.0f);
    const f32 flat[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    tree.SetViewport(flat);
    // A viewport without height gives 0 for both ratios instead of dividing by zero.
    EXPECT_EQ(tree.aspectRatio, 0.0f);
    EXPECT_EQ(tree.inverseAspectRatio, 0.0f);

    // The main target and the driver type are shared by the whole process, so they are put back
    // for the tests that follow.
    DeviceContext::Get().SetMainRenderTarget(nullptr);
    target->Release();
    GFXDeviceState::SetDriverType(kGFXDriverNone);
}

// Destroying an action does not clear the links that point to it. Each link must therefore be
// checked against the tree before use, and the address alone does not prove that it still means
// the same action.
TEST_F(HUDTreeTest, StaleActionLinksAreReportedAndNeverRun)
{
    HUDElement *button = tree.CreateComponent(kHUDComponentButton, nullptr);
    HUDTimer *timer = tree.CreateTimer(nullptr);
    HUDAction *action = tree.CreateAction(nullptr);
    button->eventActions[kHUDEventMouseEnter].Set(action);
    button->firstKindAction.Set(action);
    timer->onTickAction.Set(action);
    EXPECT_TRUE(tree.CheckValidity());
    EXPECT_EQ(tree.ResolveAction(timer->onTickAction), action);

    tree.DestroyAction(action);
    EXPECT_EQ(button->eventActions[kHUDEventMouseEnter].action, action) << "the pointer is left";
    log.Clear();
    EXPECT_FALSE(tree.CheckValidity());
    // The component holds two links to the action, one for the event and one in firstKindAction,
    // and each is reported separately.
    EXPECT_EQ(LogCapture::Count(log.warnings, "Component 0 is referencing an action that has been destroyed"),
              2u);
    EXPECT_TRUE(log.Logged(kLogDebug, "Timer 0 is referencing an action that has been destroyed"));

    // A new action, possibly at the same address, is not the old one.
    HUDAction *fresh = tree.CreateAction(nullptr);
    fresh->commandStream.AppendU8(0);
    HUDActionLink stale = timer->onTickAction;
    // Swaps only the pointer and keeps the rest of the old link, which imitates a new action that
    // landed at the address of the old one.
    stale.action = fresh;
    EXPECT_EQ(tree.ResolveAction(stale), nullptr);
    timer->onTickAction = stale;
    // A zero tick time makes the timer tick on each Update, so only the failed check of the link
    // keeps the action from starting.
    timer->tickTime = 0.0f;
    timer->Start();
    fresh->timer = 5.0f;
    tree.Update(0.1f);
    EXPECT_EQ(fresh->timer, 5.0f) << "a leftover link never starts an action";
    EXPECT_FALSE(tree.CheckValidity());
    // Set takes over the identity of the new action along with its pointer, which makes the link
    // resolve again.
    timer->onTickAction.Set(fresh);
    // Drops the earlier reports, so the final check for warnings covers only what follows.
    log.Clear();
    tree.Update(0.1f);
    EXPECT_EQ(fresh->timer, 0.0f) << "a live link starts it";
    // Both links of the button still point to the destroyed action and must go before the tree
    // counts as valid.
    button->eventActions[kHUDEventMouseEnter].Clear();
    button->firstKindAction.Clear();
    EXPECT_TRUE(tree.CheckValidity());
    EXPECT_TRUE(log.warnings.empty());
}

// Clear has to reset more than the object tables: the modal stack, the hovered component and the
// default click action point to objects that are deleted, and tags must be free for reuse.
TEST_F(HUDTreeTest, ClearEmptiesEverythingAndLetsGoOfTheDefaultFont)
{
    GFXFont *font =
        static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
    tree.SetDefaultFont(font);
    tree.SetDefaultFont(font);
    // One reference is held here and one by the tree; setting the same font twice does not count
    // twice.
    EXPECT_EQ(font->GetRefCount(), 2u);
    HUDElement *box = tree.CreateComponent(kHUDComponentContainer, "box");
    box->AddChild(tree.CreateComponent(kHUDComponentButton, "child"));
    HUDAction *action = OneFrameAction("go");
    tree.CallAction(action);
    tree.SetDefaultOnClickAction(action);
    tree.CreateTimer("t");
    tree.EnterModalMode(box);
    tree.waveTime = 3.0f;
    tree.hovered = box;
    tree.Clear();
    EXPECT_EQ(tree.GetComponentCount(), 0u);
    EXPECT_EQ(tree.GetActionCount(), 0u);
    EXPECT_EQ(tree.GetTimerCount(), 0u);
    EXPECT_EQ(tree.GetRootCount(), 0u);
    EXPECT_EQ(tree.GetRunningActionCount(), 0u);
    EXPECT_EQ(tree.GetModalComponent(), nullptr);
    EXPECT_EQ(tree.GetComponent("box"), nullptr);
    EXPECT_EQ(tree.GetAction("go"), nullptr);
    EXPECT_EQ(tree.GetTimer("t"), nullptr);
    EXPECT_EQ(tree.GetDefaultOnClickAction().action, nullptr);
    EXPECT_EQ(tree.waveTime, 0.0f);
    EXPECT_EQ(tree.hovered, nullptr);
    EXPECT_EQ(tree.GetDefaultFont(), nullptr);
    EXPECT_EQ(font->GetRefCount(), 1u);
    // The tree is usable again.
    EXPECT_NE(tree.CreateComponent(kHUDComponentContainer, "box"), nullptr);
    font->Release();
}

// A nested component is reachable both through the tree and through its container, so a careless
// clear could delete it twice or miss it. The font counts the deletions, since each component
// holds one reference.
TEST_F(HUDTreeTest, ClearingDeletesEveryComponentOnceWhateverTheNesting)
{
    // Containers nested three deep and wide, children made before and after their parents, a
    // child moved between containers: each component lets go of
    // its font exactly once and no block is left.
    GFXFont *font =
        static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
    ASSERT_NE(font, nullptr);
    // Taken after the font exists and before the tree holds anything, so Clear must free its grown
    // tables too, not merely empty them.
    const u32 blocks = Memory::GetAllocationCount();
    std::vector<HUDElement *> made;
    auto make = [&](u8 kind)
    {
        made.push_back(tree.CreateComponent(kind, nullptr));
        made.back()->SetFont(font);
        return made.back();
    };
    HUDElement *early = make(kHUDComponentLabel);
    HUDElement *outer = make(kHUDComponentContainer);
    HUDElement *middle = make(kHUDComponentContainer);
    HUDElement *inner = make(kHUDComponentContainer);
    outer->AddChild(middle);
    middle->AddChild(inner);
    inner->AddChild(early);
    // Odd rounds fill the middle container and even rounds the inner one, 25 labels each.
    for (u32 i = 0; i < 50; ++i)
        (i % 2 ? middle : inner)->AddChild(make(kHUDComponentLabel));
    HUDElement *other = make(kHUDComponentContainer);
    // Adding a child that already has a container moves it, so it must end up with one parent
    // only.
    other->AddChild(inner->GetChildAt(3));
    make(kHUDComponentButton)->SetZOrder(3);
    // 56 components were made: four at first, 50 labels, one more container and a button. With the
    // reference held here the count is 57.
    ASSERT_EQ(font->GetRefCount(), 1u + made.size());
    tree.Clear();
    EXPECT_EQ(tree.GetComponentCount(), 0u);
    EXPECT_EQ(tree.GetRootCount(), 0u);
    EXPECT_EQ(font->GetRefCount(), 1u);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    font->Release();
}

// Fills a tree with objects that own further memory, such as a list row, a wave modifier and a
// string argument, and leaves an action running. Releasing the only reference must bring the block
// count back.
TEST_F(HUDTreeTest, DestroyingATreeFreesEverything)
{
    const u32 blocks = Memory::GetAllocationCount();
    HUDTree *owned = QEL_NEW(HUDTree, kMemHUD);
    HUDElement *box = owned->CreateComponent(kHUDComponentContainer, "box");
    HUDElement *list = owned->CreateComponent(kHUDComponentList, "list");
    list->AddListItem(String("row"), nullptr);
    box->AddChild(list);
    owned->CreateComponent(kHUDComponentPicture, nullptr)->SetOpacityWaveModifier(1, 0, 1, 0, 1);
    HUDAction *action = owned->CreateAction("a");
    action->AddCallArgumentString("text");
    owned->CallAction(action);
    owned->CreateTimer("t");
    owned->Release();
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

// Follows components as they are routed to render maps by name and back. A routed component leaves
// the root list; an output exists only while it has components and keeps its map alive meanwhile.
TEST_F(HUDTreeTest, OffscreenOutputsHoldTheirRenderMapAndReturnTheirComponents)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    GFXRenderMap *map =
        static_cast<GFXRenderMap *>(factory->CreateResource(kResourceRenderMap, String("Mirror")));
    ASSERT_NE(map, nullptr);
    HUDElement *a = tree.CreateComponent(kHUDComponentPicture, nullptr);
    HUDElement *b = tree.CreateComponent(kHUDComponentPicture, nullptr);
    HUDElement *c = tree.CreateComponent(kHUDComponentPicture, nullptr);

    // No such render map can be found, so the routing fails before an output is made.
    EXPECT_FALSE(tree.SetComponentOffscreenOutput(a, String("Missing")));
    EXPECT_EQ(tree.GetOffscreenOutputCount(), 0u);
    EXPECT_TRUE(tree.IsRoot(a)) << "stays on screen";

    ASSERT_TRUE(tree.SetComponentOffscreenOutput(a, String("Mirror")));
    ASSERT_EQ(tree.GetOffscreenOutputCount(), 1u);
    HUDOffscreenOutput *output = tree.GetOffscreenOutputAt(0);
    EXPECT_EQ(output->GetRenderMap(), map);
    EXPECT_EQ(map->GetRefCount(), 2u) << "the output holds its own reference";
    EXPECT_FALSE(tree.IsRoot(a));
    // Routing to the output that already holds the component is refused, so it cannot be listed
    // twice.
    EXPECT_FALSE(tree.SetComponentOffscreenOutput(a, String("Mirror"))) << "already there";
    EXPECT_TRUE(tree.SetComponentOffscreenOutput(b, String("Mirror")));
    EXPECT_EQ(tree.GetOrCreateOffscreenOutput(String("Mirror")), output);

    // Back on screen at the end of the root list, out of z-order.
    a->zOrder = 0;
    // An empty name means back to the screen. The z-order was written directly, without a sort; a
    // sorted insert would put the 0 first, but the component is appended.
    EXPECT_TRUE(tree.SetComponentOffscreenOutput(a, String()));
    EXPECT_EQ(tree.GetRootAt(tree.GetRootCount() - 1), a);
    EXPECT_FALSE(tree.SetComponentOffscreenOutput(a, String())) << "not routed";
    // The other component still uses the output, so it stays.
    EXPECT_EQ(tree.GetOffscreenOutputCount(), 1u);
    // The last one out removes the output.
    EXPECT_TRUE(tree.SetComponentOffscreenOutput(b, String()));
    EXPECT_EQ(tree.GetOffscreenOutputCount(), 0u);
    EXPECT_EQ(map->GetRefCount(), 1u);

    // Children are not routed; destroying a routed component brings nothing back.
    HUDElement *box = tree.CreateComponent(kHUDComponentContainer, nullptr);
    box->AddChild(c);
    // Only root components can be routed; a child goes along with its container.
    EXPECT_FALSE(tree.SetComponentOffscreenOutput(c, String("Mirror")));
    ASSERT_TRUE(tree.SetComponentOffscreenOutput(box, String("Mirror")));
    // The box was the only one in its output, so the output goes with it, and the child is
    // destroyed along with its container.
    tree.DestroyComponent(box);
    EXPECT_EQ(tree.GetOffscreenOutputCount(), 0u);
    EXPECT_FALSE(tree.HasComponent(c));
    // A render map that is not loaded yet is loaded from its file, the output its only holder.
    // The render map file: its header, a reserved word, the width and the height.
    ASSERT_TRUE(WriteData("Resources/RenderMaps/Screen.rmp",
                          Header("NcX", 1) + std::string("\0\0\0\0\x40\0\x40\0", 8)));
    // The explicit length 8 in the data above is needed, because a string built from the pointer
    // alone would end at the first zero byte.
    ASSERT_TRUE(tree.SetComponentOffscreenOutput(a, String("Screen")));
    HUDOffscreenOutput *screen = tree.GetOrCreateOffscreenOutput(String("Screen"));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetRenderMap(), nullptr);
    EXPECT_STREQ(screen->GetRenderMap()->GetName().GetBuffer(), "Screen");
    // The reference from loading is not kept besides that of the output, so removing the output
    // would also let go of the map.
    EXPECT_EQ(screen->GetRenderMap()->GetRefCount(), 1u);
    // Clearing returns what is still routed before destroying it.
    ASSERT_TRUE(tree.SetComponentOffscreenOutput(b, String("Mirror")));
    tree.Clear();
    // Only the reference held here is left, so Clear also removed the output that still had a
    // component in it.
    EXPECT_EQ(map->GetRefCount(), 1u);
    map->Release();
}
