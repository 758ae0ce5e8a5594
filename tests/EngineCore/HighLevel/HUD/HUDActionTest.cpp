// HUD actions of a tree: tags, the running list, the call arguments, the record's reset and
// the frame step over the stream.
#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
// The text is built from the pointer and the size, not up to the first zero byte, so a terminator
// or a lone zero byte counts in the comparison.
std::string BufferText(const Buffer &buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer.GetData()), buffer.GetSize());
}
} // namespace

// The lookup compares the whole tag with its case: "fire" and the prefix "Fir" both miss "Fire". A
// null tag makes an action that a null lookup does not return.
TEST(HUDActionTest, ActionsAreFoundByTheirExactTag)
{
    HUDTree tree;
    HUDAction *fire = tree.CreateAction("Fire");
    ASSERT_NE(fire, nullptr);
    HUDAction *untagged = tree.CreateAction(nullptr);
    ASSERT_NE(untagged, nullptr);
    EXPECT_EQ(tree.CreateAction("Fire"), nullptr) << "a tag in use makes no action";
    EXPECT_EQ(fire->GetOwner(), &tree);
    EXPECT_EQ(tree.GetAction("Fire"), fire) << "a tag already taken stays with the first action";
    EXPECT_EQ(tree.GetAction("fire"), nullptr);
    EXPECT_EQ(tree.GetAction("Fir"), nullptr);
    EXPECT_EQ(tree.GetAction(nullptr), nullptr);

    // Once the action is destroyed its tag finds nothing.
    tree.DestroyAction(fire);
    EXPECT_EQ(tree.GetAction("Fire"), nullptr);
    // Another tree's action is left alone.
    HUDTree other;
    // Both trees use the tag "Fire", so tags are unique within one tree only, and the destroy
    // below has to go by the object and not by its tag.
    HUDAction *foreign = other.CreateAction("Fire");
    tree.DestroyAction(foreign);
    EXPECT_EQ(other.GetAction("Fire"), foreign);
}

// CallAction returns true just when it starts the action. It returns false for an action that
// already runs, for one of another tree and for null, and the foreign action stays stopped.
TEST(HUDActionTest, CallingStartsAnActionOnceUntilItStops)
{
    HUDTree tree;
    HUDTree other;
    HUDAction *action = tree.CreateAction("Go");
    HUDAction *foreign = other.CreateAction("Go");
    EXPECT_FALSE(action->IsRunning());
    EXPECT_TRUE(tree.CallAction(action));
    EXPECT_TRUE(action->IsRunning());
    EXPECT_FALSE(tree.CallAction(action)) << "already running";
    EXPECT_FALSE(tree.CallAction(foreign)) << "not this tree's";
    EXPECT_FALSE(tree.CallAction(nullptr));
    EXPECT_FALSE(foreign->IsRunning());
    tree.StopAction(action, false);
    EXPECT_FALSE(action->IsRunning());
    // The stop made the action startable again, and this second start leaves it running for the
    // destruction below.
    EXPECT_TRUE(tree.CallAction(action));
    // Destroying a running action takes it out of the running list first.
    tree.DestroyAction(action);
    EXPECT_EQ(tree.GetAction("Go"), nullptr);
}

// Each slot holds a type and raw bytes: a string with its terminator, a number as the 4 bytes of
// its float, a boolean as one byte. A null string is stored as an empty one, so it still takes a
// slot.
TEST(HUDActionTest, CallArgumentsFillTheFourSlotsInOrder)
{
    HUDTree tree;
    HUDAction *action = tree.CreateAction("A");
    EXPECT_TRUE(action->AddCallArgumentString("12"));
    EXPECT_TRUE(action->AddCallArgumentNumber(12.0f));
    EXPECT_TRUE(action->AddCallArgumentBoolean(true));
    EXPECT_TRUE(action->AddCallArgumentString(nullptr));
    EXPECT_FALSE(action->AddCallArgumentNumber(1.0f)) << "four slots";
    ASSERT_EQ(action->GetCallArgumentCount(), 4);

    // The expected bytes are read from this variable in memory, so they follow the byte order of
    // the machine that runs the test.
    const f32 twelve = 12.0f;
    const struct
    {
        u8 type;
        // The lengths are given explicitly because a plain literal would end at its first zero:
        // "12\0" with length 3 keeps the terminator.
        std::string bytes;
    } expected[] = {
        {kHUDArgumentString, std::string("12\0", 3)},
        {kHUDArgumentNumber, std::string(reinterpret_cast<const char *>(&twelve), 4)},
        {kHUDArgumentBoolean, std::string("\x01", 1)},
        {kHUDArgumentString, std::string("\0", 1)},
    };
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(action->GetCallArgument(i).type, expected[i].type) << i;
        EXPECT_EQ(BufferText(action->GetCallArgument(i).value), expected[i].bytes) << i;
    }

    // A start keeps the arguments; the reset empties every slot.
    EXPECT_TRUE(tree.CallAction(action));
    EXPECT_EQ(action->GetCallArgumentCount(), 4);
    action->ResetCallArguments();
    EXPECT_EQ(action->GetCallArgumentCount(), 0);
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(action->GetCallArgument(i).type, kHUDArgumentNone);
        EXPECT_EQ(action->GetCallArgument(i).value.GetSize(), 0u);
    }
    // After the reset, filling starts again at slot 0, and a false boolean is one zero byte and
    // not an empty value.
    EXPECT_TRUE(action->AddCallArgumentBoolean(false));
    EXPECT_EQ(BufferText(action->GetCallArgument(0).value), std::string("\0", 1));
}

// The action stands outside a tree here. Execute's result and its out parameter say different
// things: the paused step below returns true and still leaves finished false.
TEST(HUDActionExecuteTest, TheFrameStepOverTheStream)
{
    HUDAction action;
    EXPECT_EQ(action.readPosition, 0u);
    EXPECT_EQ(action.paused, 0);
    bool finished = false;
    // An empty stream finishes at once.
    EXPECT_TRUE(action.Execute(0.1f, finished));
    EXPECT_TRUE(finished);

    // Bytes that are not commands are skipped, and the end rewinds the action.
    const u8 bytes[] = {0, 1, 68, 200, 255};
    ASSERT_TRUE(action.commandStream.Append(sizeof(bytes), bytes));
    // A timer other than 0 makes the rewind visible, since reaching the end has to clear it along
    // with the read position.
    action.timer = 2.0f;
    EXPECT_TRUE(action.Execute(0.1f, finished));
    EXPECT_TRUE(finished);
    EXPECT_EQ(action.readPosition, 0u);
    EXPECT_EQ(action.timer, 0.0f);

    // A paused action stays unfinished where it stands.
    action.paused = 1;
    // Position 3 lies inside the five bytes, so a step that ignored the pause would run on to the
    // end and rewind to 0.
    action.readPosition = 3;
    EXPECT_TRUE(action.Execute(0.1f, finished));
    EXPECT_FALSE(finished);
    EXPECT_EQ(action.readPosition, 3u);
    // A read position past the end rewinds too.
    action.paused = 0;
    // 99 is far beyond the five bytes of the stream, and the step treats it as the end.
    action.readPosition = 99;
    EXPECT_TRUE(action.Execute(0.1f, finished));
    EXPECT_TRUE(finished);
    EXPECT_EQ(action.readPosition, 0u);
}

// Reset puts the timer, the pause, the read position and the wait back to 0. The open-command flag
// and the call arguments survive it.
TEST(HUDActionExecuteTest, ResetClearsOnlyTheExecutionState)
{
    HUDAction action;
    action.AddCallArgumentNumber(1.0f);
    action.timer = 1.0f;
    action.paused = 1;
    action.readPosition = 7;
    action.waiting = 1;
    action.commandOpen = 1;
    action.Reset();
    EXPECT_EQ(action.timer, 0.0f);
    EXPECT_EQ(action.paused, 0);
    EXPECT_EQ(action.readPosition, 0u);
    EXPECT_EQ(action.waiting, 0);
    EXPECT_EQ(action.commandOpen, 1);
    EXPECT_EQ(action.GetCallArgumentCount(), 1);
}

TEST(HUDActionExecuteTest, EveryActionHasItsOwnSerial)
{
    HUDTree tree;
    HUDAction *a = tree.CreateAction(nullptr);
    HUDAction *b = tree.CreateAction(nullptr);
    EXPECT_NE(a->GetSerial(), 0u);
    EXPECT_NE(a->GetSerial(), b->GetSerial());
    // A link resolves through the tree to the action it was set to; once cleared it holds null and
    // resolves to null.
    HUDActionLink link;
    link.Set(a);
    EXPECT_EQ(tree.ResolveAction(link), a);
    link.Clear();
    EXPECT_EQ(link.action, nullptr);
    EXPECT_EQ(tree.ResolveAction(link), nullptr);
}
