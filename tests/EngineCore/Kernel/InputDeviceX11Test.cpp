// Under an X server (the suite runs it through xvfb-run): the window enables the mouse, a
// click at the window's top-left pixel reaches the input device as (-1, 1), and losing the
// window ends a contact in progress.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/TestLayers.h"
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
        target = window->GetNativeWindow();
        sender = XOpenDisplay(name);
        ASSERT_NE(sender, nullptr);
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

    void SendButton(int type)
    {
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        event.xbutton.type = type;
        event.xbutton.root = DefaultRootWindow(sender);
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        event.xbutton.x = 0;
        event.xbutton.y = 0;
        Send(event, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
    }

    void SendFocus(int type)
    {
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        event.xfocus.type = type;
        event.xfocus.mode = NotifyNormal;
        event.xfocus.detail = NotifyNonlinear;
        Send(event, FocusChangeMask);
    }

    // Events cross the X server: frames, with bounded polling, until the button is as
    // wanted.
    bool RunUntilButton(bool down)
    {
        for (int i = 0; i < 200; ++i)
        {
            kernel->RunOneFrame();
            if (input->IsMouseButtonDown(0) == down)
                return true;
            usleep(10000);
        }
        return false;
    }

    Kernel *kernel = nullptr;
    InputDevice *input = nullptr;
    Display *sender = nullptr;
    Window target = 0;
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

TEST_F(InputDeviceX11, LosingTheWindowEndsTheContactInProgress)
{
    // The window unmapped (minimised, another desktop) and mapped again, or the focus gone to
    // another window and back: the button's own release goes elsewhere.
    enum Loss
    {
        kUnmap,
        kFocus,
    };
    for (Loss loss : {kUnmap, kFocus})
    {
        SendButton(ButtonPress);
        ASSERT_TRUE(RunUntilButton(true)) << loss;
        if (loss == kUnmap)
        {
            XUnmapWindow(sender, target);
            XMapWindow(sender, target);
            XFlush(sender);
        }
        else
        {
            SendFocus(FocusOut);
            SendFocus(FocusIn);
        }
        EXPECT_TRUE(RunUntilButton(false)) << loss << ": the contact ended with the window's loss";
        Vector2 p;
        input->GetPointerPosition(p);
        EXPECT_EQ(p.x, -1.0f) << "released where it was last seen";
        EXPECT_TRUE(input->IsWindowActive()) << loss;
        // The next press is seen.
        SendButton(ButtonPress);
        EXPECT_TRUE(RunUntilButton(true)) << loss;
        SendButton(ButtonRelease);
        EXPECT_TRUE(RunUntilButton(false)) << loss;
    }
}
