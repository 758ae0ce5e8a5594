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

TEST_F(InputDeviceTest, FullQueueDropsTheSixtyFifthMove)
{
    for (u32 i = 0; i < InputDevice::kQueueCapacity; ++i)
        device.PushMouseMove({0.0f, 0.0f});
    device.PushMouseMove({5.0f, 0.0f});
    device.Update();
    EXPECT_TRUE(device.IsPointerInView()) << "a dropped move changes nothing";
    Vector2 p;
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 0.0f);
}

namespace
{
// Frames of a device fed as the platform pump feeds it (a move, then the button change, for
// each press and release), counting the button transitions the frames show.
struct ClickCounter
{
    InputDevice &device;
    u32 presses = 0;
    u32 releases = 0;
    bool down = false;
    u32 pushed = 0;

    void PushChange(Vector2 p)
    {
        device.PushMouseMove(p);
        device.PushMouseButton(0, pushed++ % 2 == 0);
    }
    void Frame()
    {
        device.Update();
        const bool now = device.IsMouseButtonDown(0);
        presses += now && !down;
        releases += down && !now;
        down = now;
    }
    // Frames until the queue is drained: it holds at most 64 button changes.
    void Drain()
    {
        for (u32 i = 0; i < 2 * InputDevice::kQueueCapacity; ++i)
            Frame();
    }
};
} // namespace

TEST_F(InputDeviceTest, ABurstOfClicksLosesWholeClicksAndNeverLeavesTheButtonDown)
{
    // Clicks come faster than the frames take button changes (one a frame), in runs of
    // different lengths: the queue fills and stays full. Clicks that find no room are lost
    // whole; the button ends up and the next click is seen.
    struct Case
    {
        u32 changesPerFrame;
        u32 frames;
    };
    const Case cases[] = {{2, 60}, {3, 50}, {5, 30}, {80, 1}, {400, 1}};
    for (const Case &c : cases)
    {
        InputDevice burst;
        burst.EnableMouse();
        ClickCounter counter{burst};
        for (u32 frame = 0; frame < c.frames; ++frame)
        {
            for (u32 i = 0; i < c.changesPerFrame; ++i)
                counter.PushChange({0.1f, 0.2f});
            counter.Frame();
        }
        counter.Drain();
        EXPECT_FALSE(counter.down) << c.changesPerFrame;
        EXPECT_EQ(counter.presses, counter.releases) << c.changesPerFrame;
        // The full queue keeps button changes rather than moves: 31 clicks and the place kept
        // for the last one's release, beside what the frames took meanwhile.
        EXPECT_GE(counter.presses, InputDevice::kQueueCapacity / 2 - 1) << c.changesPerFrame;
        const u32 before = counter.presses;
        counter.PushChange({0.1f, 0.2f});
        counter.Frame();
        EXPECT_EQ(counter.presses, before + 1) << c.changesPerFrame;
        counter.PushChange({0.1f, 0.2f});
        counter.Frame();
        EXPECT_EQ(counter.releases, before + 1) << c.changesPerFrame;
    }
}

TEST_F(InputDeviceTest, APressWithoutRoomForItsReleaseIsDroppedWithIt)
{
    // A wheel event and 31 clicks leave one place: a press there would have no room for its
    // release, so the click is dropped whole.
    device.EnableMouse();
    device.PushMouseWheel(0.0f, 1.0f);
    for (u32 i = 0; i < 31; ++i)
    {
        device.PushMouseButton(0, true);
        device.PushMouseButton(0, false);
    }
    device.PushMouseButton(0, true);
    device.PushMouseButton(0, false);
    ClickCounter counter{device};
    counter.Drain();
    EXPECT_EQ(counter.presses, 31u);
    EXPECT_EQ(counter.releases, 31u);
    EXPECT_FALSE(device.IsMouseButtonDown(0));
}

TEST_F(InputDeviceTest, AButtonChangeTakesTheOldestMovesPlaceAndKeepsItsPosition)
{
    // A move, a wheel event and a press without a move of its own, then moves to fill the
    // queue: the release takes the first move's place, and the press, next after it, is
    // still read at that move's position.
    device.PushMouseMove({0.3f, 0.4f});
    device.PushMouseWheel(0.0f, 1.0f);
    device.PushMouseButton(0, true);
    for (u32 i = 3; i < InputDevice::kQueueCapacity; ++i)
        device.PushMouseMove({0.5f, 0.5f});
    device.PushMouseMove({0.6f, 1.5f}); // dropped; its release still carries it
    device.PushMouseButton(0, false);
    device.Update();
    Vector2 p;
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 0.3f);
    EXPECT_EQ(p.y, 0.4f);
    EXPECT_TRUE(device.IsPointerInView());
    EXPECT_TRUE(device.IsMouseButtonDown(0));
    device.Update();
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 0.6f);
    EXPECT_EQ(p.y, 1.5f);
    EXPECT_FALSE(device.IsPointerInView());
    EXPECT_FALSE(device.IsMouseButtonDown(0));
}

TEST_F(InputDeviceTest, APressIsReadWhereItHappenedWhateverMovesFollowIt)
{
    // The press and then a drag out of the view, queued before the press's frame.
    device.PushMouseMove({0.1f, 0.2f});
    device.PushMouseButton(0, true);
    device.PushMouseMove({1.5f, -1.2f});
    device.Update();
    EXPECT_TRUE(device.IsMouseButtonDown(0));
    EXPECT_TRUE(device.IsPointerInView());
    Vector2 p;
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 0.1f);
    EXPECT_EQ(p.y, 0.2f);
    device.Update();
    EXPECT_FALSE(device.IsPointerInView());
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_TRUE(device.IsMouseButtonDown(0));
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
    device.Update();
    EXPECT_FALSE(device.IsPointerInView());
    device.PushMouseMove({1.0f, -1.0f});
    EXPECT_FALSE(device.IsPointerInView()) << "the flag follows the drain, not the queue";
    device.Update();
    EXPECT_TRUE(device.IsPointerInView());
    device.PushMouseMove({1.2f, 0.0f});
    device.Update();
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
