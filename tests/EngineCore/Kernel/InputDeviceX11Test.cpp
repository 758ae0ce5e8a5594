// Under an X server (the suite runs it through xvfb-run): the window enables the mouse, and
// a click at the window's top-left pixel reaches the input device as (-1, 1).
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
void SendButton(Display *display, Window window, int type)
{
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    event.xbutton.x = 0;
    event.xbutton.y = 0;
    const long mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    XSendEvent(display, window, True, mask, &event);
    XFlush(display);
}
} // namespace

TEST(InputDeviceX11, ClickAtTheTopLeftMapsToMinusOneOne)
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(PlatformEvents::Init());
    PlatformSettings::Get().headless = false;
    Kernel *kernel = Kernel::GetInstance();
    InstallTestLayers(*kernel);
    ASSERT_TRUE(kernel->Init(1));
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    ASSERT_TRUE(device->Init(0, 0, 320, 200, false, 1, 0, true, nullptr, false, false));
    PlatformWindow *window = device->GetWindow();
    ASSERT_FALSE(window->IsHeadless());
    InputDevice *input = DeviceContext::Get().inputDevice;
    input->SetWindow(window);
    EXPECT_TRUE(input->IsMouseEnabled()) << "a desktop window offers the mouse";

    Display *sender = XOpenDisplay(name);
    ASSERT_NE(sender, nullptr);
    SendButton(sender, window->GetNativeWindow(), ButtonPress);
    // The event crosses the X server: bounded polling until it has arrived.
    for (int i = 0; i < 200 && !input->IsMouseButtonDown(0); ++i)
    {
        kernel->RunOneFrame();
        if (!input->IsMouseButtonDown(0))
            usleep(10000);
    }
    ASSERT_TRUE(input->IsMouseButtonDown(0));
    Vector2 p;
    input->GetPointerPosition(p);
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.y, 1.0f);

    SendButton(sender, window->GetNativeWindow(), ButtonRelease);
    for (int i = 0; i < 200 && input->IsMouseButtonDown(0); ++i)
    {
        kernel->RunOneFrame();
        if (input->IsMouseButtonDown(0))
            usleep(10000);
    }
    EXPECT_FALSE(input->IsMouseButtonDown(0));
    XCloseDisplay(sender);
    kernel->Shutdown();
    PlatformEvents::Shutdown();
}
