// The script package "input" from Lua: the joypad type and vibration of the kernel's input
// device, the multitouch and virtual-mouse switches and the virtual mouse's state, each only
// for a local user, and the bindings of input events in the current user's HUD tree.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"

namespace
{
class AIScriptAPI_InputTest : public ObjectScriptFixture
{
  protected:
    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        SetUpPackages({AIScriptAPI::GetInputPackage()});
        device = DeviceContext::Get().inputDevice;
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        if (device)
        {
            device->SetJoypadConnected(0, false);
            device->DisableVirtualMouse();
            device->DisableMultiTouch();
            device->SetVirtualMouseButtonDown(0, false);
        }
        ObjectScriptFixture::TearDown();
    }
    // Runs the code in the user's instance with u naming the user; its traced lines joined.
    std::string RunAsUser(const std::string &code)
    {
        std::string joined;
        for (const std::string &line : Run(userInstance, "local u = this.getUser ( ) " + code))
            joined += (joined.empty() ? "" : " | ") + line;
        return joined;
    }

    // One frame of the user's HUD over the input device, the actions of the frame before
    // stopped first; then the frame's AI events delivered. What the handlers traced.
    std::vector<std::string> Frame()
    {
        HUDTree *tree = user->GetHUDTree();
        device->Update();
        tree->StopAllActions(false);
        tree->UpdateFromInput(false);
        Traced().clear();
        game->GetMessageQueue()->Flush();
        return Traced();
    }

    InputDevice *device = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_InputTest, JoypadTypesAndVibrationOfJoypadsZeroToSeven)
{
    EXPECT_EQ(RunAsUser("trace ( input.getJoypadType ( u, 0 ), input.getJoypadType ( u, 1 ), "
                        "input.getJoypadType ( u, 256 ), input.getJoypadType ( u, -3 ), "
                        "input.kJoypadTypePhone, input.kJoypadTypeIPhone )"),
              "3 0 3 3 3 3");

    // Nothing is stored for a joypad that is not present.
    RunAsUser("input.setJoypadVibrationsMagnitude ( u, 0, 0.5 )");
    EXPECT_EQ(device->GetJoypadVibrationMagnitude(0), 0.0f);
    EXPECT_FALSE(device->TakeJoypadVibrationChange(0));

    device->SetJoypadConnected(0, true);
    const struct
    {
        const char *call;
        f32 stored;
        bool changed;
    } cases[] = {
        {"input.setJoypadVibrationsMagnitude ( u, 0, 5 )", 1.0f, true},
        {"input.setJoypadVibrationsMagnitude ( u, 0, 1 )", 1.0f, false},
        {"input.setJoypadVibrationsMagnitude ( u, 0, -7 )", -1.0f, true},
        {"input.setJoypadVibrationsMagnitude ( u, 256, 0.25 )", 0.25f, true},
        {"input.setJoypadVibrationsMagnitude ( u, 0, 0.25 )", 0.25f, false},
        // Joypads 8 and above do not exist; 264 is joypad 8 after the 8-bit cut.
        {"input.setJoypadVibrationsMagnitude ( u, 9, 0.5 )", 0.25f, false},
        {"input.setJoypadVibrationsMagnitude ( u, 264, 0.5 )", 0.25f, false},
        {"input.setJoypadVibrationsMagnitude ( nil, 0, 0.5 )", 0.25f, false},
    };
    for (const auto &c : cases)
    {
        RunAsUser(c.call);
        EXPECT_EQ(device->GetJoypadVibrationMagnitude(0), c.stored) << c.call;
        EXPECT_EQ(device->TakeJoypadVibrationChange(0), c.changed) << c.call;
    }
    EXPECT_EQ(device->GetJoypadVibrationMagnitude(9), 0.0f);
    // The motion sensors take any joypad and do nothing on this platform.
    EXPECT_EQ(RunAsUser("input.enableJoypadMotionSensors ( u, 300, true ) "
                        "input.enableJoypadIRMotionSensors ( u, 0, true ) trace ( 'ok' )"),
              "ok");
}

TEST_F(AIScriptAPI_InputTest, SwitchesAndTheVirtualMouseTakeOnlyALocalUser)
{
    EXPECT_EQ(RunAsUser("trace ( input.enableMultiTouch ( u, true ), input.enableVirtualMouse ( u, true ) )"),
              "true true");
    EXPECT_TRUE(device->IsMultiTouchEnabled());
    EXPECT_TRUE(device->IsVirtualMouseEnabled());
    EXPECT_EQ(RunAsUser("input.setVirtualMousePosition ( u, 0.25, -3 ) "
                        "input.setVirtualMouseButtonDown ( u, 0, true ) "
                        "input.setVirtualMouseButtonDown ( u, 9, true ) "
                        "input.setVirtualMouseButtonDown ( u, 258, true ) "
                        "input.setVirtualMouseButtonDown ( u, 7, true ) "
                        "input.setVirtualMouseButtonDown ( u, 256, false ) "
                        "input.setVirtualMouseButtonDown ( u, 4294967296, false ) "
                        "trace ( input.enableMultiTouch ( u, false ) )"),
              "true");
    EXPECT_FALSE(device->IsMultiTouchEnabled());
    Vector2 position;
    device->GetPointerPosition(position);
    EXPECT_EQ(position.x, 0.25f);
    EXPECT_EQ(position.y, -3.0f);
    // Bits 0 and 7; buttons 9 and 258 have no bit, and 256 (or 2^32, read as 4294967295)
    // does not release button 0.
    EXPECT_TRUE(device->IsMouseButtonDown(0));
    EXPECT_TRUE(device->IsMouseButtonDown(7));
    for (u8 button : {1, 2, 3, 4, 5, 6})
        EXPECT_FALSE(device->IsMouseButtonDown(button)) << int(button);

    // A remote user, the handle 0, nil, and handles of other kinds change nothing.
    const char *const others[] = {"u", "0", "nil", "this.getObject ( )", "testPackage.handle ( 11 )"};
    for (const char *other : others)
    {
        user->flags |= std::string(other) == "u" ? u32(kGamePlayerRemote) : 0u;
        EXPECT_EQ(
            RunAsUser(
                std::string("local h = ") + other +
                " trace ( input.enableVirtualMouse ( h, false ), input.enableMultiTouch ( h, true ), "
                "input.getJoypadType ( h, 0 ) ) "
                "input.setVirtualMousePosition ( h, 9, 9 ) input.setVirtualMouseButtonDown ( h, 0, false )"),
            "false false 0")
            << other;
        user->flags &= ~u32(kGamePlayerRemote);
    }
    EXPECT_TRUE(device->IsVirtualMouseEnabled());
    EXPECT_FALSE(device->IsMultiTouchEnabled());
    device->GetPointerPosition(position);
    EXPECT_EQ(position.x, 0.25f);
    EXPECT_TRUE(device->IsMouseButtonDown(0));
}

TEST_F(AIScriptAPI_InputTest, BindingsGoToTheCurrentUsersTreeWhateverTheHandle)
{
    HUDTree *tree = user->GetHUDTree();
    ASSERT_NE(tree, nullptr);
    // Without a current user nothing is bound.
    ASSERT_EQ(game->GetCurrentPlayer(), nullptr);
    RunAsUser("input.bindEvent ( u, 1, 0, 255, 'Api' )");
    EXPECT_EQ(tree->GetInputBindingCount(), 0u);
    // Without a current user nothing is bound.
    ASSERT_EQ(game->GetCurrentPlayer(), nullptr);
    RunAsUser("input.bindEvent ( u, 1, 0, 255, 'Api' )");
    EXPECT_EQ(tree->GetInputBindingCount(), 0u);
    // Two identical bindings are two bindings; the user handle is not read.
    ASSERT_TRUE(game->SetDefaultUserID(user->GetUserID()));
    RunAsUser("input.bindEvent ( nil, input.kEventTypeOnMouseButtonDown, 0, input.kCurrentUser, 'Api' ) "
              "input.bindEvent ( 12345, input.kEventTypeOnMouseButtonDown, 0, input.kCurrentUser, 'Api' )");
    EXPECT_EQ(tree->GetInputBindingCount(), 2u);
}

TEST_F(AIScriptAPI_InputTest, TheVirtualMouseClicksAHUDButtonOverTwoFrames)
{
    HUDTree *tree = user->GetHUDTree();
    HUDElement *button = tree->CreateComponent(kHUDComponentButton, nullptr);
    button->position = {0.0f, 0.0f};
    button->SetSize({0.4f, 0.4f});
    HUDAction *clicked = tree->CreateAction(nullptr);
    clicked->commandStream.AppendU8(0);
    button->secondKindAction.Set(clicked);

    RunAsUser("input.enableVirtualMouse ( u, true ) input.setVirtualMousePosition ( u, 0.1, 0.1 )");
    Frame();
    RunAsUser("input.setVirtualMouseButtonDown ( u, 0, true )");
    Frame();
    EXPECT_FALSE(tree->IsActionRunning(clicked));
    RunAsUser("input.setVirtualMouseButtonDown ( u, 0, false )");
    Frame();
    EXPECT_TRUE(tree->IsActionRunning(clicked));
}

TEST_F(AIScriptAPI_InputTest, TwoIdenticalBindingsRunTheHandlerTwicePerEvent)
{
    ASSERT_TRUE(game->SetDefaultUserID(user->GetUserID()));
    ASSERT_TRUE(game->SetDefaultUserID(user->GetUserID()));
    AIModel *bound = NewModel("Bound");
    AddHandler(bound, "onMouseButtonDown", "trace ( 'Bound', nButton )", 0, "nButton");
    AIModel *other = NewModel("Other");
    AddHandler(other, "onMouseButtonDown", "trace ( 'Other', nButton )", 0, "nButton");
    ASSERT_NE(user->GetAIController()->AddInstance(bound), nullptr);
    ASSERT_NE(user->GetAIController()->AddInstance(other), nullptr);
    bound->Release();
    other->Release();

    // Unbound, every model with the handler hears the press.
    RunAsUser("input.enableVirtualMouse ( u, true ) input.setVirtualMousePosition ( u, 0.5, 0.5 )");
    Frame();
    RunAsUser("input.setVirtualMouseButtonDown ( u, 0, true )");
    EXPECT_EQ(Frame(), (std::vector<std::string>{"Bound 0", "Other 0"}));
    RunAsUser("input.setVirtualMouseButtonDown ( u, 0, false )");
    Frame();

    RunAsUser(
        "for i = 1, 2 do input.bindEvent ( u, input.kEventTypeOnMouseButtonDown, 0, input.kCurrentUser, "
        "'Bound' ) end input.setVirtualMouseButtonDown ( u, 0, true )");
    EXPECT_EQ(Frame(), (std::vector<std::string>{"Bound 0", "Bound 0"}));
}
