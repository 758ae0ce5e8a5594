// The native callbacks of the input package on the kernel's input device: the vibration
// clamp and the joypad byte cut, the switches that always succeed when turned off, the
// virtual mouse, a remote user that changes nothing, and each callback beside its twin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Gives each test the kernel's input device and a handle on the base fixture's local user. The
// device is fetched from DeviceContext rather than made here, so switches a test turns on are
// undone in TearDown.
class NativeInputTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetInputPackage()});
        device = DeviceContext::Get().inputDevice;
        // A failure here leaves SetUp at once, and gtest then skips the test body, so no test runs
        // with a null device.
        ASSERT_NE(device, nullptr);
        u = NativeHandle(engine->CreateHandle(kAIHandleUser, user, false));
    }
    void TearDown() override
    {
        // TearDown still runs after a failed SetUp, when the device may be null.
        if (device)
        {
            device->SetJoypadConnected(0, false);
            device->DisableVirtualMouse();
            device->DisableMultiTouch();
            device->SetVirtualMouseButtonDown(0, false);
        }
        QelTestPluginFixture::TearDown();
    }

    InputDevice *device = nullptr;
    QelX::AIVariable u = {};
};

TEST_F(NativeInputTest, VibrationClampJoypadByteAndSwitches)
{
    device->SetJoypadConnected(0, true);
    struct VibrationCase
    {
        f32 joypad, magnitude, stored;
    };
    // Magnitudes are held between -1 and 1, and NAN ends up as -1. Joypad 256 cut to a byte is 0,
    // so the third row must land on joypad 0 as well. The last row leaves -1 on the device, which
    // the final check of this test reads again.
    const VibrationCase vibrations[] = {{0, 5, 1}, {0, -3, -1}, {256, 0.25f, 0.25f}, {0, NAN, -1}};
    for (const VibrationCase &c : vibrations)
    {
        EXPECT_EQ(Call(kNativeAPI_input_setJoypadVibrationsMagnitude,
                       {u, NativeNumber(c.joypad), NativeNumber(c.magnitude)}),
                  "");
        EXPECT_EQ(device->GetJoypadVibrationMagnitude(0), c.stored) << c.joypad << " " << c.magnitude;
    }
    EXPECT_EQ(Call(kNativeAPI_input_getJoypadType, {u, NativeNumber(256)}),
              "n" + std::to_string(device->GetJoypadType(0)));
    // Keeps the comparison above meaningful: with a type of 0 it would also pass on the neutral
    // "n0" of a failed call.
    EXPECT_NE(device->GetJoypadType(0), 0u);

    // Off always succeeds, even when it was off.
    for (const NativeAPIIdentifier identifier :
         {kNativeAPI_input_enableMultiTouch, kNativeAPI_input_enableVirtualMouse})
    {
        EXPECT_EQ(Call(identifier, {u, NativeBoolean(false)}), "b1");
        EXPECT_EQ(Call(identifier, {u, NativeBoolean(false)}), "b1");
        // The number 0 is not the boolean false and counts as on. This leaves both switches on
        // after the loop, as the checks and mouse calls that follow expect.
        EXPECT_EQ(Call(identifier, {u, NativeNumber(0)}), "b1") << "a number turns it on";
    }
    EXPECT_TRUE(device->IsMultiTouchEnabled());
    EXPECT_TRUE(device->IsVirtualMouseEnabled());
    Call(kNativeAPI_input_setVirtualMousePosition, {u, NativeNumber(0.25f), NativeNumber(-3)});
    // Buttons 0 to 7 have a bit each; from 8 up nothing changes, 258 and 256 included.
    Call(kNativeAPI_input_setVirtualMouseButtonDown, {u, NativeNumber(2), NativeBoolean(true)});
    // Button 2 is already down, and 258 cut to a byte would also be 2, so this call alone proves
    // little; 256 would show up as button 0.
    Call(kNativeAPI_input_setVirtualMouseButtonDown, {u, NativeNumber(258), NativeBoolean(true)});
    Call(kNativeAPI_input_setVirtualMouseButtonDown, {u, NativeNumber(256), NativeBoolean(true)});
    Call(kNativeAPI_input_setVirtualMouseButtonDown, {u, NativeNumber(8), NativeBoolean(true)});
    // 514 is 2 * 256 + 2. Cut to a byte it would release button 2, which the check below expects
    // to be still down.
    Call(kNativeAPI_input_setVirtualMouseButtonDown, {u, NativeNumber(514), NativeBoolean(false)});
    Vector2 position;
    device->GetPointerPosition(position);
    EXPECT_EQ(position.x, 0.25f);
    EXPECT_EQ(position.y, -3.0f);
    EXPECT_TRUE(device->IsMouseButtonDown(2));
    // Button 0 is in the list because 256 cut to a byte would have pressed it. The cast prints the
    // button as a number, not as a character.
    for (u8 button : {0, 1, 3, 4, 5, 6, 7})
        EXPECT_FALSE(device->IsMouseButtonDown(button)) << int(button);
    // Both motion sensor calls are expected to give no result at all, even for joypad 300, which
    // does not fit a byte.
    EXPECT_EQ(Call(kNativeAPI_input_enableJoypadMotionSensors, {u, NativeNumber(300), NativeBoolean(true)}),
              "");
    EXPECT_EQ(Call(kNativeAPI_input_enableJoypadIRMotionSensors, {u, NativeNumber(0), NativeBoolean(true)}),
              "");

    // A remote user, a bad handle and an object handle change nothing and give the neutral results.
    const QelX::AIVariable others[] = {u, NativeHandle(engine->GetHandles().count + 9),
                                       NativeHandle(engine->CreateHandle(kAIHandleObject, object, false))};
    // The bad handle was taken 9 above the handle count, leaving room for the object handle made
    // right after it.
    for (const QelX::AIVariable &other : others)
    {
        // Only the round with the user's own handle marks the user remote. In the other two the
        // user stays local, so the refusal has to come from the handle itself.
        user->flags |= other.handleValue == u.handleValue ? u32(kGamePlayerRemote) : 0u;
        // Turning off gave "b1" for the local user, so "b0" shows that the call was refused and
        // not merely that the switch was off.
        EXPECT_EQ(Call(kNativeAPI_input_enableVirtualMouse, {other, NativeBoolean(false)}), "b0");
        EXPECT_EQ(Call(kNativeAPI_input_enableMultiTouch, {other, NativeBoolean(false)}), "b0");
        EXPECT_EQ(Call(kNativeAPI_input_getJoypadType, {other, NativeNumber(0)}), "n0");
        // The setters pass values unlike the state left above (x 0.25, button 2 down, magnitude
        // -1), so a write that got through would be seen after the loop.
        Call(kNativeAPI_input_setVirtualMousePosition, {other, NativeNumber(9), NativeNumber(9)});
        Call(kNativeAPI_input_setVirtualMouseButtonDown, {other, NativeNumber(2), NativeBoolean(false)});
        Call(kNativeAPI_input_setJoypadVibrationsMagnitude, {other, NativeNumber(0), NativeNumber(0.5f)});
        // Cleared in each round, so that the next handle is tried with a local user again.
        user->flags &= ~u32(kGamePlayerRemote);
    }
    EXPECT_TRUE(device->IsVirtualMouseEnabled());
    EXPECT_TRUE(device->IsMultiTouchEnabled());
    device->GetPointerPosition(position);
    EXPECT_EQ(position.x, 0.25f);
    EXPECT_TRUE(device->IsMouseButtonDown(2));
    EXPECT_EQ(device->GetJoypadVibrationMagnitude(0), -1.0f);
}

TEST_F(NativeInputTest, TwinsGiveTheSameResults)
{
    // The rows mix good arguments with a joypad number beyond a byte, a nil user, a nil or a
    // string in place of a boolean, and an object handle in place of a user.
    const NativeTwinCase cases[] = {
        {"input.getJoypadType", kNativeAPI_input_getJoypadType, "this.getUser ( ), 0"},
        {"input.getJoypadType", kNativeAPI_input_getJoypadType, "this.getUser ( ), 257"},
        {"input.getJoypadType", kNativeAPI_input_getJoypadType, "nil, 0"},
        {"input.enableMultiTouch", kNativeAPI_input_enableMultiTouch, "this.getUser ( ), true"},
        {"input.enableMultiTouch", kNativeAPI_input_enableMultiTouch, "this.getUser ( ), nil"},
        {"input.enableVirtualMouse", kNativeAPI_input_enableVirtualMouse, "this.getUser ( ), 'on'"},
        {"input.enableVirtualMouse", kNativeAPI_input_enableVirtualMouse, "this.getObject ( ), true"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(userInstance, NativeTwinCode(c));
        // Each run must trace one line per twin; a script that broke off early would leave fewer,
        // and the indexing below would go out of range.
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
    // The setters natively, then the device's state; the same from Lua on a fresh state.
    device->SetJoypadConnected(0, true);
    struct SetterCase
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // Arguments that need converting: 256 for joypad 0 with a magnitude to clamp, a string as a
    // number, and the number 0 as a boolean.
    const SetterCase setters[] = {
        {"setJoypadVibrationsMagnitude", kNativeAPI_input_setJoypadVibrationsMagnitude, "256, -7"},
        {"setVirtualMousePosition", kNativeAPI_input_setVirtualMousePosition, "'0.5', 2"},
        {"setVirtualMouseButtonDown", kNativeAPI_input_setVirtualMouseButtonDown, "1, 0"},
    };
    for (const SetterCase &s : setters)
    {
        std::string states[2];
        for (int side = 0; side < 2; ++side)
        {
            // Both sides start from the same values, otherwise the Lua side could pass on what the
            // native side left behind.
            device->SetJoypadVibrationMagnitude(0, 0.0f);
            device->SetVirtualMousePosition({0.0f, 0.0f});
            device->SetVirtualMouseButtonDown(1, false);
            // For the last row, side 0 runs "qeltest.call ( slot, this.getUser ( ), 1, 0 )" and
            // side 1 "input.setVirtualMouseButtonDown ( this.getUser ( ), 1, 0 )".
            Run(userInstance,
                (side == 0
                     ? "qeltest.call ( " + std::to_string(PluginEngineAPITable::FindSlot(s.identifier)) + ", "
                     : std::string("input.") + s.function + " ( ") +
                    "this.getUser ( ), " + s.arguments + " )");
            Vector2 position;
            device->GetPointerPosition(position);
            // All three values go into the text whichever setter ran, so a side effect on another
            // value counts as a difference too.
            states[side] = std::to_string(device->GetJoypadVibrationMagnitude(0)) + " " +
                           std::to_string(position.x) + " " + std::to_string(position.y) + " " +
                           std::to_string(device->IsMouseButtonDown(1));
        }
        EXPECT_EQ(states[0], states[1]) << s.function;
    }
}
