// The platform event pump: contacts mapped to view units, exit and window state, media
// renderer reports.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformWindow.h"

namespace
{
std::vector<std::string> pumpErrors;
void OnPumpError(u32, const char *text)
{
    pumpErrors.push_back(text);
}

PlatformEvent Make(u32 domain, u32 code)
{
    PlatformEvent event = {};
    event.domain = domain;
    event.code = code;
    return event;
}

PlatformEvent Contact(u32 code, s32 x, s32 y, s32 id)
{
    PlatformEvent event = Make(kPlatformDomainScreen, code);
    event.x = x;
    event.y = y;
    event.touchId = id;
    return event;
}

struct PumpTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(PlatformEvents::Init());
        device.EnableMouse();
        device.EnableMultiTouch();
    }
    void TearDown() override { PlatformEvents::Shutdown(); }
    InputDevice device;
};
} // namespace

TEST_F(PumpTest, WithoutAWindowEveryContactMapsToTheTopLeft)
{
    PlatformEvents::Push(Contact(kScreenEventContactDown, 300, 200, 0));
    device.Update();
    Vector2 p;
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.y, 1.0f);
    EXPECT_TRUE(device.IsMouseButtonDown(0));
    EXPECT_EQ(device.GetTouches()[0].pressed, 1);
}

TEST_F(PumpTest, ContactsMapAgainstTheWindowSize)
{
    PlatformSettings &settings = PlatformSettings::Get();
    settings.headless = true;
    const u16 width = settings.width, height = settings.height;
    settings.width = 200;
    settings.height = 100;
    PlatformWindow *window = PlatformWindow::CreateContext();
    settings.width = width;
    settings.height = height;
    ASSERT_NE(window, nullptr);
    device.SetWindow(window);

    PlatformEvents::Push(Contact(kScreenEventContactDown, 0, 0, 0));
    device.Update();
    Vector2 p;
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.y, 1.0f);

    // A move queues a move only; the far corner maps to (1, -1).
    PlatformEvents::Push(Contact(kScreenEventContactMoved, 200, 100, 0));
    device.Update();
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, -1.0f);
    EXPECT_TRUE(device.IsMouseButtonDown(0));

    // Contact 3 only fills the touch table; contact 8 changes nothing.
    PlatformEvents::Push(Contact(kScreenEventContactDown, 50, 25, 3));
    PlatformEvents::Push(Contact(kScreenEventContactDown, 50, 25, 8));
    device.Update();
    EXPECT_EQ(device.GetTouches()[3].pressed, 1);
    EXPECT_EQ(device.GetTouches()[3].x, -0.5f);
    EXPECT_EQ(device.GetTouches()[3].y, 0.5f);
    device.GetPointerPosition(p);
    EXPECT_EQ(p.x, 1.0f);

    PlatformEvents::Push(Contact(kScreenEventContactReleased, 100, 50, 0));
    device.Update();
    EXPECT_FALSE(device.IsMouseButtonDown(0));
    EXPECT_EQ(device.GetTouches()[0].pressed, 0);
    PlatformWindow::Close(window);
}

TEST_F(PumpTest, ExitEndsThePassAndLastsOneFrame)
{
    PlatformEvents::Push(Make(kPlatformDomainNavigator, kNavigatorEventExit));
    PlatformEvents::Push(Contact(kScreenEventContactDown, 0, 0, 0));
    device.Update();
    EXPECT_TRUE(device.IsExitRequested());
    EXPECT_FALSE(device.IsMouseButtonDown(0)) << "the touch waits for the next frame";
    device.Update();
    EXPECT_FALSE(device.IsExitRequested());
    EXPECT_TRUE(device.IsMouseButtonDown(0));
}

TEST_F(PumpTest, WindowStateFollowsTheNavigatorAndAnInactiveWindowWaitsForAnEvent)
{
    PlatformEvent state = Make(kPlatformDomainNavigator, kNavigatorEventWindowState);
    state.windowState = kWindowStateThumbnail;
    PlatformEvents::Push(state);
    device.Update();
    EXPECT_FALSE(device.IsWindowActive());
    // The inactive pass waits; the queued foreground event ends the wait at once.
    state.windowState = kWindowStateFullScreen;
    PlatformEvents::Push(state);
    device.Update();
    EXPECT_TRUE(device.IsWindowActive());
}

TEST_F(PumpTest, ButtonChangesQueuedBeforeTheWindowTurnsInactiveAreTakenInActiveFrames)
{
    // The window lost with a contact that ends with it: the release, and the press before it
    // when both came in one frame, each reach the game in a frame of their own with the window
    // still active; the frame after the last one turns inactive without waiting for an event.
    // A foreground state that comes meanwhile keeps the window active throughout.
    const PlatformEvent press = Contact(kScreenEventContactDown, 10, 10, 0);
    const PlatformEvent release = Contact(kScreenEventContactReleased, 10, 10, 0);
    PlatformEvent hidden = Make(kPlatformDomainNavigator, kNavigatorEventWindowState);
    hidden.windowState = kWindowStateInvisible;
    PlatformEvent shown = hidden;
    shown.windowState = kWindowStateFullScreen;
    struct Case
    {
        const char *name;
        std::vector<PlatformEvent> events;
        // The window's state and the button after each frame.
        std::vector<bool> active;
        std::vector<bool> down;
    };
    const Case cases[] = {
        {"release, then the window lost", {release, hidden}, {true, false}, {false, false}},
        {"a whole click, then the window lost",
         {press, release, hidden},
         {true, true, false},
         {true, false, false}},
        {"the window lost and back", {release, hidden, shown}, {true, true}, {false, false}},
        {"the window lost with nothing queued", {hidden}, {false}, {true}},
    };
    for (const Case &c : cases)
    {
        // Each case starts with the button down and the window active.
        PlatformEvents::Push(press);
        device.Update();
        device.SetWindowActive(true);
        if (c.events[0].code != press.code)
            ASSERT_TRUE(device.IsMouseButtonDown(0)) << c.name;
        else
        {
            PlatformEvents::Push(release);
            device.Update();
        }
        for (const PlatformEvent &event : c.events)
            PlatformEvents::Push(event);
        for (size_t frame = 0; frame < c.active.size(); ++frame)
        {
            // An inactive window's frame waits for an event: one that changes nothing stands
            // ready, so that a frame that waits does not wait for ever.
            if (frame > 0)
                PlatformEvents::Push(Make(kPlatformDomainVirtualKeyboard, 0));
            device.Update();
            EXPECT_EQ(device.IsWindowActive(), c.active[frame]) << c.name << ", frame " << frame;
            EXPECT_EQ(device.IsMouseButtonDown(0), c.down[frame]) << c.name << ", frame " << frame;
        }
        // Nothing is left behind for the next case.
        PlatformEvent left;
        while (PlatformEvents::GetEvent(left, 0))
        {
        }
    }
}

TEST_F(PumpTest, MediaRendererStatesAndErrors)
{
    pumpErrors.clear();
    Log::SetErrorCallback(OnPumpError);
    PlatformEvent stopped = Make(kPlatformDomainMediaRenderer, kMediaRendererEventStateChange);
    stopped.mediaState = 2;
    stopped.mediaError = 13;
    PlatformEvent silent = stopped;
    silent.mediaState = 3;
    silent.mediaError = 15;
    PlatformEvents::Push(stopped);
    PlatformEvents::Push(silent);
    device.Update();
    Log::SetErrorCallback(nullptr);
    EXPECT_TRUE(device.IsOverlayMovieStopped());
    EXPECT_TRUE(device.IsOverlayMoviePlaying());
    ASSERT_EQ(pumpErrors.size(), 1u);
    EXPECT_EQ(pumpErrors[0], "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_NO_MEMORY");
    device.Update();
    EXPECT_FALSE(device.IsOverlayMovieStopped());
}

TEST_F(PumpTest, ALocaleChangeMakesTheNextLanguageQueryReadTheLocaleAgain)
{
    // The platform's locale says German while the cache still holds French.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    System::SetOSLanguage(System::kLanguageFrench);
    // Another code of the locale domain leaves the cached language alone.
    PlatformEvents::Push(Make(kPlatformDomainLocale, kLocaleEventInfo + 1));
    device.Update();
    EXPECT_EQ(System::GetOSLanguage(), u32(System::kLanguageFrench));

    PlatformEvents::Push(Make(kPlatformDomainLocale, kLocaleEventInfo));
    device.Update();
    EXPECT_EQ(System::GetOSLanguage(), u32(System::kLanguageGerman));
    unsetenv("LC_ALL");
    System::SetOSLanguage(System::kLanguageUnknown);
}
