// InputDevice: the pointer queue and its drain, rotation, the readers' fixed answers.
#include "EngineCore/Kernel/InputDevice.h"

#include <gtest/gtest.h>

#include "Platform/PlatformEvents.h"

namespace
{
struct InputDeviceTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(PlatformEvents::Init()); }
    void TearDown() override { PlatformEvents::Shutdown(); }
    InputDevice device;
};
} // namespace

TEST_F(InputDeviceTest, StartsInitialisedAndActiveWithNeutralAnswers)
{
    EXPECT_TRUE(device.IsInitialized());
    EXPECT_TRUE(device.IsWindowActive());
    EXPECT_FALSE(device.IsMouseEnabled());
    EXPECT_FALSE(device.IsPointerInView());
    Vector3 acceleration;
    device.GetJoypadAcceleration(acceleration, 0, 0);
    EXPECT_EQ(acceleration.z, 1.0f);
    device.GetJoypadAcceleration(acceleration, 1, 0);
    EXPECT_EQ(acceleration.x, 0.0f);
    EXPECT_EQ(acceleration.z, 1.0f);
    EXPECT_EQ(device.GetJoypadType(0), 3u);
    EXPECT_EQ(device.GetJoypadType(1), 0u);
    for (u32 joypad = 0; joypad < 9; ++joypad)
        EXPECT_FALSE(device.SetJoypadVibrationMagnitude(joypad, 0.5f));
    Vector3 ir;
    device.GetJoypadIRPoint(ir, 0, 0);
    EXPECT_EQ(ir.z, -1.0f);
    EXPECT_FALSE(device.InitAccelerometer());
    EXPECT_FALSE(device.AreJoypadsAvailable());
}

TEST_F(InputDeviceTest, EachFrameTakesMovesUpToOneButtonTransition)
{
    // Two taps queued in one frame reach the state over four frames.
    const f32 xs[] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (u32 i = 0; i < 4; ++i)
    {
        device.PushMouseMove({xs[i], 0.0f});
        device.PushMouseButton(0, i % 2 == 0);
    }
    const bool downAfter[] = {true, false, true, false};
    for (u32 frame = 0; frame < 4; ++frame)
    {
        device.Update();
        Vector2 p;
        device.GetPointerPosition(p);
        EXPECT_EQ(p.x, xs[frame]) << frame;
        EXPECT_EQ(device.IsMouseButtonDown(0), downAfter[frame]) << frame;
    }
}

TEST_F(InputDeviceTest, FullQueueDropsTheSixtyFifthEvent)
{
    for (u32 i = 0; i < InputDevice::kQueueCapacity; ++i)
        device.PushMouseMove({0.0f, 0.0f});
    EXPECT_TRUE(device.IsPointerInView());
    device.PushMouseMove({5.0f, 0.0f});
    EXPECT_TRUE(device.IsPointerInView()) << "a dropped move changes nothing";
    device.Update();
    Vector2 p;
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 0.0f);
}

TEST_F(InputDeviceTest, RotationTurnsMovesAndTouches)
{
    struct Case
    {
        s16 degrees;
        Vector2 in;
        Vector2 out;
    };
    const Case cases[] = {
        {0, {0.5f, 0.25f}, {0.5f, 0.25f}},    {90, {0.5f, 0.25f}, {-0.25f, 0.5f}},
        {-90, {0.5f, 0.25f}, {0.25f, -0.5f}}, {180, {0.5f, 0.25f}, {-0.5f, -0.25f}},
        {45, {0.5f, 0.25f}, {0.5f, 0.25f}},
    };
    for (const Case &c : cases)
    {
        device.SetScreenRotation(c.degrees);
        device.PushMouseMove(c.in);
        device.Update();
        Vector2 p;
        device.GetPointerPosition(p);
        EXPECT_EQ(p.x, c.out.x) << c.degrees;
        EXPECT_EQ(p.y, c.out.y) << c.degrees;
        device.SetTouch(2, 0, 1, c.in);
        EXPECT_EQ(device.GetTouches()[2].x, c.out.x);
        EXPECT_EQ(device.GetTouches()[2].y, c.out.y);
    }
}

TEST_F(InputDeviceTest, PointerInViewIncludesTheEdges)
{
    device.PushMouseMove({1.2f, 0.0f});
    EXPECT_FALSE(device.IsPointerInView());
    device.PushMouseMove({1.0f, -1.0f});
    EXPECT_TRUE(device.IsPointerInView());
    device.PushMouseMove({1.2f, 0.0f});
    device.EnableVirtualMouse();
    EXPECT_TRUE(device.IsPointerInView());
}

TEST_F(InputDeviceTest, VirtualMouseReplacesThePointer)
{
    device.PushMouseMove({0.5f, 0.5f});
    device.PushMouseButton(0, true);
    device.Update();
    device.EnableVirtualMouse();
    device.SetVirtualMousePosition({-0.5f, 0.25f});
    Vector2 p;
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, -0.5f);
    EXPECT_FALSE(device.IsMouseButtonDown(0));
    device.SetVirtualMouseButtonDown(0, true);
    EXPECT_TRUE(device.IsMouseButtonDown(0));
    device.DisableVirtualMouse();
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 0.5f);
    EXPECT_TRUE(device.IsMouseButtonDown(0));
}

TEST_F(InputDeviceTest, WheelAndKeysAnswerOnlyWhenEnabled)
{
    device.PushMouseWheel(0.0f, 1.0f);
    device.Update();
    EXPECT_FALSE(device.IsWheelUp());
    device.EnableMouse();
    device.PushMouseWheel(0.0f, -2.0f);
    device.Update();
    EXPECT_TRUE(device.IsWheelDown());
    device.Update();
    EXPECT_FALSE(device.IsWheelDown());

    device.SetKeyDown(65, true);
    EXPECT_FALSE(device.IsKeyDown(65));
    EXPECT_FALSE(device.PushKeyEvent(nullptr));
    const InputKeyEvent press = {7, 65, 1};
    const InputKeyEvent release = {7, 65, 0};
    ASSERT_TRUE(device.PushKeyEvent(&press));
    ASSERT_TRUE(device.PushKeyEvent(&release));
    EXPECT_EQ(device.PopKeyEvent(), nullptr) << "key events are off";
    device.EnableKeyEvents();
    const InputKeyEvent *taken = device.PopKeyEvent();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->value, 7);
    EXPECT_EQ(device.PopKeyEvent(), nullptr) << "the same key waits for the next frame";
    device.Update();
    taken = device.PopKeyEvent();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->down, 0);
}
