// HUD actions of a tree: tags, the running list and the call arguments.
#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
std::string Bytes(const Buffer &buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer.GetData()), buffer.GetSize());
}
} // namespace

TEST(HUDActionTest, ActionsAreFoundByTheirExactTag)
{
    HUDTree tree;
    HUDAction *fire = tree.CreateAction("Fire");
    ASSERT_NE(fire, nullptr);
    HUDAction *untagged = tree.CreateAction(nullptr);
    ASSERT_NE(untagged, nullptr);
    HUDAction *again = tree.CreateAction("Fire");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fire->GetOwner(), &tree);
    EXPECT_EQ(tree.GetAction("Fire"), fire) << "a tag already taken stays with the first action";
    EXPECT_EQ(tree.GetAction("fire"), nullptr);
    EXPECT_EQ(tree.GetAction("Fir"), nullptr);
    EXPECT_EQ(tree.GetAction(nullptr), nullptr);

    tree.DestroyAction(fire);
    EXPECT_EQ(tree.GetAction("Fire"), nullptr);
    // Another tree's action is left alone.
    HUDTree other;
    HUDAction *foreign = other.CreateAction("Fire");
    tree.DestroyAction(foreign);
    EXPECT_EQ(other.GetAction("Fire"), foreign);
}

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
    tree.StopAction(action);
    EXPECT_FALSE(action->IsRunning());
    EXPECT_TRUE(tree.CallAction(action));
    // Destroying a running action takes it out of the running list first.
    tree.DestroyAction(action);
    EXPECT_EQ(tree.GetAction("Go"), nullptr);
}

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

    const f32 twelve = 12.0f;
    const struct
    {
        u8 type;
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
        EXPECT_EQ(Bytes(action->GetCallArgument(i).value), expected[i].bytes) << i;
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
    EXPECT_TRUE(action->AddCallArgumentBoolean(false));
    EXPECT_EQ(Bytes(action->GetCallArgument(0).value), std::string("\0", 1));
}
