// A tree with an action whose commands the tests write through the push operations, and a
// foreign tree whose objects the commands must leave alone.
#pragma once

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

// Writes one command: Cmd(action, type).C(component).N(50).End().
class Cmd
{
  public:
    Cmd(HUDAction *action, u8 type) : action(action) { EXPECT_TRUE(action->BeginCommand(type)); }
    Cmd &C(const HUDElement *component) { return H(HUDHandle::FromComponent(component)); }
    Cmd &T(const HUDTimer *timer) { return H(HUDHandle::FromTimer(timer)); }
    Cmd &A(const HUDAction *other) { return H(HUDHandle::FromAction(other)); }
    Cmd &H(const HUDHandle &handle)
    {
        EXPECT_TRUE(action->PushHandleArgument(handle));
        return *this;
    }
    Cmd &N(f32 value)
    {
        EXPECT_TRUE(action->PushNumberArgument(value));
        return *this;
    }
    Cmd &B(bool value)
    {
        EXPECT_TRUE(action->PushBooleanArgument(value));
        return *this;
    }
    Cmd &S(const char *text)
    {
        EXPECT_TRUE(action->PushStringArgument(text));
        return *this;
    }
    Cmd &R(u8 runtimeValue)
    {
        EXPECT_TRUE(action->PushRuntimeArgument(runtimeValue));
        return *this;
    }
    // Raw bytes, for tags the pushes never write.
    Cmd &Bytes(std::initializer_list<u8> bytes)
    {
        for (u8 byte : bytes)
            EXPECT_TRUE(action->commandStream.Append(1, &byte));
        return *this;
    }
    void End() { EXPECT_TRUE(action->EndCommand()); }

  private:
    HUDAction *action;
};

class HUDInterpreterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        action = tree.CreateAction("run");
        marker = tree.CreateComponent(kHUDComponentContainer, "marker");
        ASSERT_NE(action, nullptr);
        ASSERT_NE(marker, nullptr);
    }
    void TearDown() override
    {
        tree.Clear();
        other.Clear();
    }

    // One frame of the action; true when it finished.
    bool Step(f32 dt = 0.1f, HUDAction *which = nullptr)
    {
        bool finished = false;
        EXPECT_TRUE((which ? which : action)->Execute(dt, finished));
        return finished;
    }
    // A command that shows the commands before it were read to their end: the marker's
    // opacity becomes `value`.
    void Mark(u8 value = 77) { Cmd(action, kHUDCommandSetOpacity).C(marker).N(value).End(); }

    HUDTree tree;
    HUDTree other;
    HUDAction *action = nullptr;
    HUDElement *marker = nullptr;
};
