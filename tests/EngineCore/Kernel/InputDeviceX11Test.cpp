// Under an X server (the suite runs it through xvfb-run, with no window manager): the window
// enables the mouse, a click at the frame's top-left pixel reaches the input device as
// (-1, 1), the frame keeps the display size centred in whatever size the window is given and
// a press beside it gives nothing, unmapping the window ends a contact in progress, no focus
// change does, and a press on a window paused for a lost focus takes the focus back, asking
// no focus of a window unmapped meanwhile.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformWindow.h"

// After the test framework: Xlib defines macros (None, Bool) that its templates use as names.
#include <X11/Xlib.h>

namespace
{
class InputDeviceX11 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name)
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(PlatformEvents::Init());
        PlatformSettings::Get().headless = false;
        kernel = Kernel::GetInstance();
        InstallTestLayers(*kernel);
        ASSERT_TRUE(kernel->Init(1));
        GFXDevice *device = DeviceContext::Get().graphicsDevice;
        ASSERT_TRUE(device->Init(0, 0, 320, 200, false, 1, 0, true, nullptr, false, false));
        PlatformWindow *window = device->GetWindow();
        ASSERT_FALSE(window->IsHeadless());
        input = DeviceContext::Get().inputDevice;
        input->SetWindow(window);
        view = window->GetNativeWindow();
        target = view;
        sender = XOpenDisplay(name);
        ASSERT_NE(sender, nullptr);
        // The window that window managers manage holds the frame's view.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        ASSERT_TRUE(XQueryTree(sender, view, &root, &parent, &children, &count));
        if (children)
            XFree(children);
        topLevel = parent != root ? parent : view;
        displayWidth = window->GetWidth();
        displayHeight = window->GetHeight();
    }

    void TearDown() override
    {
        if (sender)
            XCloseDisplay(sender);
        if (kernel)
            kernel->Shutdown();
        PlatformEvents::Shutdown();
    }

    void Send(XEvent &event, long mask)
    {
        event.xany.display = sender;
        event.xany.window = target;
        XSendEvent(sender, target, True, mask, &event);
        XFlush(sender);
    }

    // A button event of the first button at (x, y) of the window `target`.
    void SendButton(int type, int x = 0, int y = 0)
    {
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        event.xbutton.type = type;
        event.xbutton.root = DefaultRootWindow(sender);
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        event.xbutton.x = x;
        event.xbutton.y = y;
        Send(event, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
    }

    void SendMotion(int x, int y)
    {
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        event.xmotion.type = MotionNotify;
        event.xmotion.root = DefaultRootWindow(sender);
        event.xmotion.state = Button1Mask;
        event.xmotion.same_screen = True;
        event.xmotion.x = x;
        event.xmotion.y = y;
        Send(event, Button1MotionMask);
    }

    // Focus events go to the window that window managers give the focus to.
    void SendFocus(int type, int mode, int detail)
    {
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        event.xfocus.type = type;
        event.xfocus.mode = mode;
        event.xfocus.detail = detail;
        event.xany.display = sender;
        event.xany.window = topLevel;
        XSendEvent(sender, topLevel, False, FocusChangeMask, &event);
        XFlush(sender);
    }

    // Events cross the X server: frames, every 10 ms, until `done` holds (the tests' bound
    // at most). An inactive window's frame waits for the next event, so no frame is run once
    // the window is inactive: that ends the wait as failed.
    template <typename Done> bool RunWhileActiveUntil(Done done)
    {
        bool active = true;
        const bool ended = testwait::Until(
            [&]
            {
                active = input->IsWindowActive();
                if (!active)
                    return true;
                kernel->RunOneFrame();
                return done();
            },
            {}, testwait::kSeconds, 10000);
        return ended && active;
    }
    // Frames until `done` holds (the tests' bound at most): a paused window's frame waits for
    // the next event.
    template <typename Done> bool RunUntil(Done done)
    {
        return testwait::Until(
            done, [&] { kernel->RunOneFrame(); }, testwait::kSeconds, 0);
    }

    bool RunUntilButton(bool down)
    {
        return RunWhileActiveUntil([&] { return input->IsMouseButtonDown(0) == down; });
    }

    // The view unit of the frame's pixel x.
    f32 ViewX(int x) const { return 2.0f * f32(x) / f32(displayWidth) - 1.0f; }
    f32 ViewY(int y) const { return 1.0f - 2.0f * f32(y) / f32(displayHeight); }

    Kernel *kernel = nullptr;
    InputDevice *input = nullptr;
    Display *sender = nullptr;
    // The window the frame is drawn into, and the window that holds it.
    Window view = 0;
    Window topLevel = 0;
    Window target = 0;
    u16 displayWidth = 0;
    u16 displayHeight = 0;
};
} // namespace

TEST_F(InputDeviceX11, ClickAtTheTopLeftMapsToMinusOneOne)
{
    EXPECT_TRUE(input->IsMouseEnabled()) << "a desktop window offers the mouse";
    SendButton(ButtonPress);
    ASSERT_TRUE(RunUntilButton(true));
    Vector2 p;
    input->GetPointerPosition(p);
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.y, 1.0f);
    SendButton(ButtonRelease);
    EXPECT_TRUE(RunUntilButton(false));
}

TEST_F(InputDeviceX11, UnmappingTheWindowEndsTheContactInProgress)
{
    // The window unmapped (minimised, another desktop) and mapped again: the button's own
    // release goes elsewhere, so the contact ends, released where it was last seen.
    SendButton(ButtonPress);
    ASSERT_TRUE(RunUntilButton(true));
    XUnmapWindow(sender, topLevel);
    XMapWindow(sender, topLevel);
    XFlush(sender);
    // The frame that takes the release runs with the window active; the next one runs
    // inactive unless the map came with the unmap, and the one after waits for the map,
    // which has been sent.
    EXPECT_TRUE(RunUntilButton(false)) << "the contact ended with the window's loss";
    Vector2 p;
    input->GetPointerPosition(p);
    EXPECT_EQ(p.x, -1.0f) << "released where it was last seen";
    kernel->RunOneFrame();
    EXPECT_TRUE(RunUntil([&] { return input->IsWindowActive(); }));
    // The next press is seen.
    SendButton(ButtonPress);
    EXPECT_TRUE(RunUntilButton(true));
    SendButton(ButtonRelease);
    EXPECT_TRUE(RunUntilButton(false));
}

TEST_F(InputDeviceX11, NoFocusChangeEndsAContactAndAPressTakesALostFocusBack)
{
    // A keyboard grab (a hotkey daemon, a window manager's key binding) and the focus moving
    // inside the window change nothing. The focus really lost (another window takes it, even
    // while the keyboard is grabbed, or the pointer leaves with the focus on the pointer root)
    // pauses only once the held button is released: the release comes to this window anyway.
    // A press on the paused window then takes the focus back and is seen.
    struct Case
    {
        const char *name;
        int outMode, outDetail;
        // A FocusIn after the FocusOut, mode -1 for none.
        int inMode, inDetail;
        bool pauses;
    };
    const Case cases[] = {
        {"a keyboard grab", NotifyGrab, NotifyNonlinear, NotifyUngrab, NotifyNonlinear, false},
        {"a keyboard grab while the pointer holds the focus", NotifyGrab, NotifyPointer, NotifyUngrab,
         NotifyPointer, false},
        {"the focus into the frame's window and back", NotifyNormal, NotifyInferior, NotifyNormal,
         NotifyInferior, false},
        {"another window takes the focus", NotifyNormal, NotifyNonlinear, -1, 0, true},
        {"another window takes the focus during a grab", NotifyWhileGrabbed, NotifyNonlinear, -1, 0, true},
        {"the pointer leaves with the focus", NotifyNormal, NotifyPointer, -1, 0, true},
    };
    int x = 0;
    for (const Case &c : cases)
    {
        SendButton(ButtonPress, x, 0);
        ASSERT_TRUE(RunUntilButton(true)) << c.name;
        SendFocus(FocusOut, c.outMode, c.outDetail);
        if (c.inMode >= 0)
            SendFocus(FocusIn, c.inMode, c.inDetail);
        // The drag goes on after the focus events, with the window active.
        x += 10;
        SendMotion(x, 0);
        Vector2 p;
        ASSERT_TRUE(RunWhileActiveUntil(
            [&]
            {
                input->GetPointerPosition(p);
                return p.x == ViewX(x);
            }))
            << c.name << ": the contact did not go on";
        EXPECT_TRUE(input->IsMouseButtonDown(0)) << c.name;
        SendButton(ButtonRelease, x, 0);
        ASSERT_TRUE(RunUntilButton(false)) << c.name << ": the release was not seen";
        // One frame more applies a pause that waited for the release.
        kernel->RunOneFrame();
        EXPECT_EQ(input->IsWindowActive(), !c.pauses) << c.name;
        if (input->IsWindowActive())
            continue;
        // The focus really elsewhere (on no window, which stands for another one).
        XSetInputFocus(sender, None, RevertToNone, CurrentTime);
        XSync(sender, False);
        // The paused frame waits for the press.
        SendButton(ButtonPress, x, 0);
        RunUntil([&] { return input->IsMouseButtonDown(0); });
        EXPECT_TRUE(input->IsWindowActive()) << c.name << ": a press resumes";
        EXPECT_TRUE(input->IsMouseButtonDown(0)) << c.name << ": the press is seen";
        SendButton(ButtonRelease, x, 0);
        ASSERT_TRUE(RunUntilButton(false)) << c.name;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(sender, &focus, &revert);
        EXPECT_EQ(focus, topLevel) << c.name << ": the press took the focus back";
    }
}

TEST_F(InputDeviceX11, TheFrameKeepsTheDisplaySizeCentredInTheWindow)
{
    // Window managers that ignore the size hints give the window another size: the frame's
    // window keeps the display size, centred, and a press on the frame anywhere in the window
    // maps through it. One beside the frame is a touch off the tablet's screen: nothing
    // reaches the input device, neither the press nor its release nor a move.
    struct Case
    {
        int width, height;
        // A press on the window's pixel (x, y).
        int x, y;
    };
    const int w = displayWidth, h = displayHeight;
    const Case cases[] = {
        {w + 176, h + 100, 10, 10}, {w + 176, h + 100, 88 + 576, 50 + 525},
        {w - 124, h - 100, 10, 10}, {w - 124, h - 100, w - 200, h - 150},
        {w, h, 576, 525},
    };
    for (const Case &c : cases)
    {
        XResizeWindow(sender, topLevel, c.width, c.height);
        XSync(sender, False);
        const int left = (c.width - w) / 2, top = (c.height - h) / 2;
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        ASSERT_TRUE(RunWhileActiveUntil(
            [&]
            {
                XGetGeometry(sender, view, &root, &x, &y, &width, &height, &border, &depth);
                return x == left && y == top;
            }))
            << c.width << "x" << c.height << ": the frame's window is at " << x << ", " << y;
        EXPECT_EQ(width, unsigned(w));
        EXPECT_EQ(height, unsigned(h));

        target = topLevel;
        SendButton(ButtonPress, c.x, c.y);
        const bool inside = c.x >= left && c.x < left + w && c.y >= top && c.y < top + h;
        if (!inside)
        {
            // Its release, then a click on the frame's pixel (1, 2): the first press the
            // device sees is that one.
            SendButton(ButtonRelease, c.x, c.y);
            target = view;
            SendButton(ButtonPress, 1, 2);
        }
        ASSERT_TRUE(RunUntilButton(true));
        Vector2 p;
        input->GetPointerPosition(p);
        const int frameX = inside ? c.x - left : 1, frameY = inside ? c.y - top : 2;
        EXPECT_EQ(p.x, ViewX(frameX)) << c.width << "x" << c.height << " at " << c.x;
        EXPECT_EQ(p.y, ViewY(frameY)) << c.width << "x" << c.height << " at " << c.y;
        EXPECT_TRUE(input->IsPointerInView()) << c.width << "x" << c.height << " at " << c.x;
        SendButton(ButtonRelease, frameX, frameY);
        ASSERT_TRUE(RunUntilButton(false));
        target = view;
    }
}

TEST_F(InputDeviceX11, APressOnAPausedWindowUnmappedAtOnceAsksNoFocus)
{
    // The window paused for a lost focus, a press on it, and the window unmapped before the
    // player reads the press (a window manager minimising it, another client): the focus is
    // asked only of a viewable window, which the server would refuse with BadMatch. The
    // press is still answered, ended by the unmap, and so is the next click.
    LogCapture log;
    XSetInputFocus(sender, None, RevertToNone, CurrentTime);
    SendFocus(FocusOut, NotifyNormal, NotifyNonlinear);
    testwait::Until([&] { return !input->IsWindowActive(); }, [&] { kernel->RunOneFrame(); },
                    testwait::kSeconds, 10000);
    ASSERT_FALSE(input->IsWindowActive());
    SendButton(ButtonPress, 3, 4);
    XUnmapWindow(sender, topLevel);
    XSync(sender, False);
    // The paused frame waits for the press; the unmap ends its contact.
    EXPECT_TRUE(RunUntil([&] { return input->IsMouseButtonDown(0); })) << "the press was not seen";
    XMapWindow(sender, topLevel);
    XSync(sender, False);
    RunUntil([&] { return input->IsWindowActive() && !input->IsMouseButtonDown(0); });
    ASSERT_TRUE(input->IsWindowActive());
    EXPECT_FALSE(input->IsMouseButtonDown(0)) << "the unmap did not end the press";
    // Whatever the server answered the player's requests has been read by now.
    XSync(static_cast<Display *>(DeviceContext::Get().graphicsDevice->GetWindow()->GetNativeDisplay()),
          False);
    kernel->RunOneFrame();
    for (const std::string &error : log.errors)
        ADD_FAILURE() << "logged: " << error;
    SendButton(ButtonPress, 5, 6);
    EXPECT_TRUE(RunUntilButton(true));
    SendButton(ButtonRelease, 5, 6);
    EXPECT_TRUE(RunUntilButton(false));
}
