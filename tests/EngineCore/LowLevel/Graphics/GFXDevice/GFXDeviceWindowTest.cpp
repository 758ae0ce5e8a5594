// The device's window: the display size wins over the size asked for, the cache and target
// it hands back, every failing step with its one warning, the failure kept for the launcher
// and a complete teardown, the config a window takes by its visual, the swap interval
// reaching EGL, the frames in flight held to two, and (under an X server) a real mapped
// window with its group name, a connection killed under it, and screens of every depth.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Window.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformWindow.h"

// After the test framework: Xlib defines macros (None, Bool) that its templates use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using GFXDeviceGLES2::WindowCalls;

// What the stand-ins saw.
s32 lastSwapInterval = -1;
void *lastDisplay = nullptr;

// EGL calls that reached the window's fences and swap interval through the seam.
struct EGLCallCounts
{
    u32 fencesMade = 0;
    u32 fencesWaited = 0;
    u32 fencesDestroyed = 0;
    u32 swapIntervals = 0;
};
EGLCallCounts counts;

// The default calls, counted.
GFXDeviceGLES2::WindowCalls CountedCalls()
{
    counts = EGLCallCounts();
    GFXDeviceGLES2::WindowCalls calls = GFXDeviceGLES2::GetDefaultWindowCalls();
    calls.createFence = [](void *display)
    {
        void *fence = GFXDeviceGLES2::GetDefaultWindowCalls().createFence(display);
        counts.fencesMade += fence != nullptr;
        return fence;
    };
    calls.waitFence = [](void *display, void *fence)
    {
        ++counts.fencesWaited;
        return GFXDeviceGLES2::GetDefaultWindowCalls().waitFence(display, fence);
    };
    calls.destroyFence = [](void *display, void *fence)
    {
        ++counts.fencesDestroyed;
        GFXDeviceGLES2::GetDefaultWindowCalls().destroyFence(display, fence);
    };
    calls.swapInterval = [](void *display, s32 interval)
    {
        ++counts.swapIntervals;
        return GFXDeviceGLES2::GetDefaultWindowCalls().swapInterval(display, interval);
    };
    return calls;
}

// A frame the software rasteriser spends a while on and the caller sends in a moment:
// blended quads over the whole target, one on top of the other.
class HeavyFrame
{
  public:
    bool Build()
    {
        const char *vertexText = "attribute vec2 aPosition;\n"
                                 "void main() { gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
        const char *fragmentText = "precision mediump float;\n"
                                   "void main() { gl_FragColor = vec4(0.1, 0.2, 0.3, 0.05); }\n";
        const u32 vertex = GFXDeviceGLES2::CompileShader(false, vertexText);
        const u32 fragment = GFXDeviceGLES2::CompileShader(true, fragmentText);
        // The device's own attribute locations: aPosition at 0.
        program = vertex && fragment ? GFXDeviceGLES2::LinkProgram(vertex, fragment, true, true) : 0;
        GFXDeviceGLES2::DeleteShader(vertex);
        GFXDeviceGLES2::DeleteShader(fragment);
        return program != 0;
    }
    void Draw(u16 width, u16 height) const
    {
        static const GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
        glEnableVertexAttribArray(0);
        for (int layer = 0; layer < 48; ++layer)
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glUseProgram(0);
    }
    ~HeavyFrame()
    {
        if (program)
            GFXDeviceGLES2::DeleteProgram(program);
    }

  private:
    u32 program = 0;
};

class GFXDeviceWindowTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        PlatformSettings &settings = PlatformSettings::Get();
        savedHeadless = settings.headless;
        savedWidth = settings.width;
        savedHeight = settings.height;
        settings.headless = true;
        settings.width = 96;
        settings.height = 48;
        ASSERT_TRUE(PlatformEvents::Init());
        device = DeviceContext::Get().graphicsDevice;
        calls = GFXDeviceGLES2::GetDefaultWindowCalls();
    }
    void TearDown() override
    {
        GFXDeviceGLES2::SetWindowCalls(nullptr);
        KernelFixture::TearDown();
        PlatformEvents::Shutdown();
        PlatformSettings &settings = PlatformSettings::Get();
        settings.headless = savedHeadless;
        settings.width = savedWidth;
        settings.height = savedHeight;
    }
    bool Open() { return device->Init(3, 4, 640, 480, 1, 1, 0, 0, nullptr, 0, 0); }
    u32 Warnings(u32 channel) const
    {
        u32 n = 0;
        for (const auto &entry : log.channels)
            n += entry.first == channel && LogCapture::Count(log.warnings, entry.second) > 0;
        return n;
    }

    bool savedHeadless = false;
    u16 savedWidth = 0, savedHeight = 0;
    GFXDevice *device = nullptr;
    WindowCalls calls;
};
} // namespace

TEST_F(GFXDeviceWindowTest, TheDisplaySizeReplacesTheSizeAskedFor)
{
    ASSERT_TRUE(Open());
    EXPECT_TRUE(log.Logged(kLogRendering, "Window created : 96x48"));
    GFXRenderTarget *target = device->GetDefaultRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(device->GetMainRenderTarget(), target);
    EXPECT_EQ(target->GetWidth(), 96);
    EXPECT_EQ(target->GetHeight(), 48);
    EXPECT_EQ(target->windowX, 3);
    EXPECT_EQ(target->windowY, 4);
    EXPECT_TRUE(target->IsFullScreen());
    EXPECT_EQ(GFXDeviceState::GetDriverType(), 3u);
    EXPECT_EQ(GFXRenderTarget::GetBackEndType(), 3u);
    EXPECT_EQ(GFXDeviceState::GetCurrent(), target->state);
    EXPECT_EQ(eglGetCurrentContext(), target->state->eglContext);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), target->state->eglSurface);
    EXPECT_NE(target->screenContext, nullptr);
    EXPECT_EQ(target->screenWindow, nullptr) << "a pbuffer has no window";
    EXPECT_STREQ(GFXDeviceGLES2::GetWindowGroupName(), "QelWindowGroup(nil)");

    // The first config of llvmpipe that passes: RGBA 8888, a 16-bit depth buffer.
    GLint bits[6] = {};
    const GLenum names[6] = {GL_RED_BITS,   GL_GREEN_BITS, GL_BLUE_BITS,
                             GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    for (int i = 0; i < 6; ++i)
        glGetIntegerv(names[i], &bits[i]);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_EQ(bits[2], 8);
    EXPECT_GT(bits[4], 0);
    EXPECT_TRUE(log.warnings.empty());

    // The teardown leaves no EGL object current on this thread.
    EXPECT_TRUE(device->Shutdown());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(eglGetCurrentDisplay(), EGL_NO_DISPLAY);
    EXPECT_EQ(GFXDeviceState::GetCurrent(), nullptr);
}

TEST_F(GFXDeviceWindowTest, EachFailingStepLogsItsOneWarningAndTearsDownWhatWasMade)
{
    struct Case
    {
        const char *warning;
        void (*breakStep)(WindowCalls &);
    };
    const Case cases[] = {
        {"screen_request_events failed",
         [](WindowCalls &c) { c.requestScreenEvents = [](PlatformWindow *) { return false; }; }},
        {"navigator_request_events failed",
         [](WindowCalls &c) { c.requestNavigatorEvents = [](PlatformWindow *) { return false; }; }},
        {"virtualkeyboard_request_events failed",
         [](WindowCalls &c) { c.requestVirtualKeyboardEvents = [](PlatformWindow *) { return false; }; }},
        {"navigator_rotation_lock failed",
         [](WindowCalls &c) { c.lockRotation = [](PlatformWindow *, bool) { return false; }; }},
        {"eglGetDisplay failed",
         [](WindowCalls &c)
         {
             c.getDisplay = [](PlatformWindow *) -> void * { return nullptr; };
         }},
        {"eglInitialize failed", [](WindowCalls &c) { c.initialize = [](void *) { return false; }; }},
        {"eglInitialize failed", [](WindowCalls &c) { c.bindAPI = []() { return false; }; }},
        {"eglChooseConfig failed", [](WindowCalls &c)
         { c.getConfigs = [](void *, void **, s32, s32 *count) { return *count = 0, true; }; }},
        // Every config with a 16-bit colour buffer.
        {"eglChooseConfig failed",
         [](WindowCalls &c)
         {
             c.getConfigAttrib = [](void *display, void *config, s32 attribute, s32 *value)
             {
                 if (attribute == EGL_BUFFER_SIZE || attribute == EGL_RED_SIZE ||
                     attribute == EGL_GREEN_SIZE || attribute == EGL_BLUE_SIZE)
                 {
                     *value = attribute == EGL_BUFFER_SIZE ? 16 : attribute == EGL_GREEN_SIZE ? 6 : 5;
                     return true;
                 }
                 return eglGetConfigAttrib(display, config, attribute, value) == EGL_TRUE;
             };
         }},
        {"eglChooseConfig failed",
         [](WindowCalls &c)
         {
             c.createContext = [](void *, void *) -> void * { return nullptr; };
         }},
        {"screen_create_window failed",
         [](WindowCalls &c) { c.createWindow = [](PlatformWindow *, u32) { return false; }; }},
        {"screen_set_window_property_iv(SCREEN_PROPERTY_DISPLAY) failed",
         [](WindowCalls &c) { c.getWindowDisplay = [](PlatformWindow *, void **) { return false; }; }},
        {"screen_set_window_property_iv(SCREEN_PROPERTY_SIZE) failed",
         [](WindowCalls &c) { c.getDisplaySize = [](PlatformWindow *, u16 *, u16 *) { return false; }; }},
        {"eglCreateWindowSurface failed",
         [](WindowCalls &c)
         {
             c.createSurface = [](void *, void *, PlatformWindow *, u16, u16) -> void * { return nullptr; };
         }},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.warning);
        log.Clear();
        WindowCalls broken = calls;
        test.breakStep(broken);
        GFXDeviceGLES2::SetWindowCalls(&broken);
        EXPECT_FALSE(Open());
        GFXDeviceGLES2::SetWindowCalls(nullptr);
        ASSERT_EQ(log.warnings.size(), 2u);
        EXPECT_EQ(log.warnings[0], test.warning);
        EXPECT_EQ(log.warnings[1], "Could not create 3D window");
        EXPECT_TRUE(log.Logged(kLogRendering, test.warning));
        EXPECT_FALSE(device->IsInitialized());
        EXPECT_EQ(device->GetMainRenderTarget(), nullptr);
        EXPECT_EQ(GFXDeviceState::GetCurrent(), nullptr);
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
        // What the launcher says: the player has nothing to show, and why.
        ASSERT_NE(PlatformWindow::GetDeviceFailure(), nullptr);
        EXPECT_EQ(std::string(PlatformWindow::GetDeviceFailure()),
                  std::string("EGL cannot draw on Mesa's surfaceless display: ") + test.warning);
    }
    // No screen context at all: the device's own warning says why.
    log.Clear();
    WindowCalls noContext = calls;
    noContext.createScreenContext = []() -> PlatformWindow * { return nullptr; };
    GFXDeviceGLES2::SetWindowCalls(&noContext);
    EXPECT_FALSE(Open());
    GFXDeviceGLES2::SetWindowCalls(nullptr);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0], "Could not create 3D window");
    ASSERT_NE(PlatformWindow::GetDeviceFailure(), nullptr);
    EXPECT_STREQ(PlatformWindow::GetDeviceFailure(),
                 "the graphics device could not come up: Could not create 3D window");
    // Nothing the failures left stands in the way of a window afterwards, and the failure is
    // forgotten once one comes up.
    log.Clear();
    ASSERT_TRUE(Open());
    EXPECT_TRUE(log.warnings.empty());
    EXPECT_EQ(PlatformWindow::GetDeviceFailure(), nullptr);
}

// The config a window takes, by its colours, its buffer and its native visual: only the
// visual's own colours draw right, a visual of the screen's depth goes first, and on it the
// tablet's 8/8/8 in 32 bits.
TEST(GFXDeviceWindowConfig, AWindowTakesTheColoursOfItsVisual)
{
    struct Case
    {
        GFXDeviceGLES2::ConfigFormat config;
        PlatformVisualFormat visual;
        u32 screenDepth;
        s32 rank;
    };
    const Case cases[] = {
        // Depth 24: the tablet's format first, 8/8/8 without alpha next; a 32-plane visual
        // (the server's alternate visuals) last.
        {{8, 8, 8, 32}, {24, 8, 8, 8}, 24, 0},
        {{8, 8, 8, 24}, {24, 8, 8, 8}, 24, 1},
        {{8, 8, 8, 32}, {32, 8, 8, 8}, 24, 2},
        // Depth 16: the screen's 5/6/5; 8/8/8 on it draws wrong colours.
        {{5, 6, 5, 16}, {16, 5, 6, 5}, 16, 1},
        {{8, 8, 8, 24}, {16, 5, 6, 5}, 16, -1},
        {{8, 8, 8, 24}, {32, 8, 8, 8}, 16, 2},
        // Depth 30: 10/10/10, with or without alpha.
        {{10, 10, 10, 32}, {30, 10, 10, 10}, 30, 1},
        {{10, 10, 10, 30}, {30, 10, 10, 10}, 30, 1},
        {{8, 8, 8, 32}, {30, 10, 10, 10}, 30, -1},
        // Depth 15: Mesa offers only 8/8/8 on 32-plane visuals.
        {{8, 8, 8, 24}, {32, 8, 8, 8}, 15, 2},
        {{5, 5, 5, 16}, {15, 5, 5, 5}, 15, 1},
        {{5, 6, 5, 16}, {15, 5, 5, 5}, 15, -1},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(GFXDeviceGLES2::RankWindowConfig(c.config, c.visual, c.screenDepth), c.rank)
            << c.config.redBits << "/" << c.config.greenBits << "/" << c.config.blueBits << " in "
            << c.config.bufferBits << " on a visual of depth " << c.visual.depth << ", screen depth "
            << c.screenDepth;
    }
}

TEST_F(GFXDeviceWindowTest, TheSwapIntervalReachesEGL)
{
    WindowCalls watched = calls;
    watched.swapInterval = [](void *display, s32 interval)
    {
        lastDisplay = display;
        lastSwapInterval = interval;
        return eglSwapInterval(display, interval) == EGL_TRUE;
    };
    GFXDeviceGLES2::SetWindowCalls(&watched);
    device->SetSwapInterval(2);
    ASSERT_TRUE(Open());
    EXPECT_EQ(lastSwapInterval, 2) << "Init hands EGL the device's interval";
    EXPECT_EQ(lastDisplay, device->GetMainRenderTarget()->state->eglDisplay);
    device->SetSwapInterval(9);
    EXPECT_EQ(lastSwapInterval, 4);
}

// However fast frames are sent, the driver is never more than two frames ahead: once the
// present of a frame returns, the frame before last is drawn (a fence the test leaves behind
// each frame is signalled by then). Without EGL fences, or when EGL refuses the wait, the
// same holds, each frame finished at its present. Every fence made is destroyed by the
// teardown.
TEST_F(GFXDeviceWindowTest, APresentLeavesAtMostTwoFramesInFlight)
{
    const auto createSync = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    const auto getSyncAttrib =
        reinterpret_cast<PFNEGLGETSYNCATTRIBKHRPROC>(eglGetProcAddress("eglGetSyncAttribKHR"));
    const auto destroySync =
        reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    ASSERT_TRUE(createSync && getSyncAttrib && destroySync);
    // A large target keeps the rasteriser's threads busy for a while on every frame.
    PlatformSettings::Get().width = 2048;
    PlatformSettings::Get().height = 1024;
    struct Case
    {
        const char *name;
        void (*alter)(WindowCalls &);
        u32 fencesMade;
    };
    const Case cases[] = {
        {"EGL fences", [](WindowCalls &) {}, 6},
        {"no EGL fences",
         [](WindowCalls &c)
         {
             c.createFence = [](void *) -> void * { return nullptr; };
         },
         0},
        {"a wait EGL refuses", [](WindowCalls &c) { c.waitFence = [](void *, void *) { return false; }; }, 6},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.name);
        WindowCalls watched = CountedCalls();
        test.alter(watched);
        GFXDeviceGLES2::SetWindowCalls(&watched);
        ASSERT_TRUE(Open());
        void *display = device->GetMainRenderTarget()->state->eglDisplay;
        {
            HeavyFrame frame;
            ASSERT_TRUE(frame.Build());
            constexpr int kFrames = 6;
            EGLSyncKHR behind[kFrames] = {};
            for (int i = 0; i < kFrames; ++i)
            {
                frame.Draw(2048, 1024);
                ASSERT_TRUE(device->Present());
                behind[i] = createSync(display, EGL_SYNC_FENCE_KHR, nullptr);
                ASSERT_NE(behind[i], EGL_NO_SYNC_KHR);
                if (i < 2)
                    continue;
                EGLint status = 0;
                ASSERT_TRUE(getSyncAttrib(display, behind[i - 2], EGL_SYNC_STATUS_KHR, &status));
                EXPECT_EQ(status, EGL_SIGNALED_KHR)
                    << "frame " << i - 2 << " is still being drawn after frame " << i << " was presented";
            }
            for (EGLSyncKHR sync : behind)
                destroySync(display, sync);
        }
        EXPECT_TRUE(device->Shutdown());
        EXPECT_EQ(counts.fencesMade, test.fencesMade);
        EXPECT_EQ(counts.fencesDestroyed, counts.fencesMade) << "a fence outlived the window";
        GFXDeviceGLES2::SetWindowCalls(nullptr);
    }
}

TEST_F(GFXDeviceWindowTest, AnXDisplayThatCannotBeOpenedFailsAtEGLInitialize)
{
    const char *previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    setenv("DISPLAY", ":4711.9", 1);
    PlatformSettings::Get().headless = false;
    EXPECT_FALSE(Open());
    ASSERT_EQ(log.warnings.size(), 2u);
    EXPECT_EQ(log.warnings[0], "eglInitialize failed");
    EXPECT_EQ(log.warnings[1], "Could not create 3D window");
    ASSERT_NE(PlatformWindow::GetDeviceFailure(), nullptr);
    EXPECT_STREQ(PlatformWindow::GetDeviceFailure(),
                 "EGL cannot draw on the X display ':4711.9': eglInitialize failed");
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

namespace
{
// The kernel started for a window on the X display, of a 320 x 200 display size.
bool StartKernelForAWindow()
{
    if (!PlatformEvents::Init())
        return false;
    PlatformSettings &settings = PlatformSettings::Get();
    settings.headless = false;
    settings.width = 320;
    settings.height = 200;
    Kernel *kernel = Kernel::GetInstance();
    InstallTestLayers(*kernel);
    return kernel->Init(1);
}
} // namespace

// Under an X server (the suite runs it through xvfb-run): a real, mapped window of the
// display size whose group name carries the window handle.
TEST(GFXDeviceWindowX11, ARealMappedWindowOfTheDisplaySize)
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(StartKernelForAWindow());
    Kernel *kernel = Kernel::GetInstance();
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    ASSERT_TRUE(device->Init(0, 0, 64, 64, 0, 1, 0, 0, nullptr, 0, 0));
    GFXRenderTarget *target = device->GetDefaultRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetWidth(), 320);
    EXPECT_EQ(target->GetHeight(), 200);
    ASSERT_NE(target->screenWindow, nullptr);
    EXPECT_NE(target->screenDisplay, nullptr);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "QelWindowGroup%p", target->screenWindow);
    EXPECT_STREQ(GFXDeviceGLES2::GetWindowGroupName(), expected);
    EXPECT_FALSE(target->GetWindow()->IsHeadless());
    EXPECT_EQ(GFXDeviceState::GetDriverType(), 3u);

    // The frame reaches the window: a clear reads back through the target.
    device->Clear(true, true, false, true, 0x3366CCFFu, true, true, true, true);
    u8 pixel[4] = {};
    EXPECT_TRUE(target->ReadPixelsInto(pixel, sizeof(pixel), 2, 5, 5, 1, 1));
    EXPECT_EQ(pixel[0], 0x33);
    EXPECT_EQ(pixel[2], 0xCC);
    EXPECT_TRUE(device->Present());
    kernel->Shutdown();
    PlatformEvents::Shutdown();
}

// Under an X server: another client kills the window's connection, as xkill does. Xlib would
// end the process with status 1; instead the loss is said once on standard error, the player
// is asked to end, and nothing more is asked of that display: no present, no fence, no swap
// interval, and the teardown leaves the context current on it as it was.
TEST(GFXDeviceWindowX11, AKilledConnectionAsksTheEndAndIsLeftAlone)
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        GTEST_SKIP() << "no X display";
    // As the client engine does: a write to a closed socket is an error, not the end.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(StartKernelForAWindow());
    Kernel *kernel = Kernel::GetInstance();
    GFXDeviceGLES2::WindowCalls watched = CountedCalls();
    GFXDeviceGLES2::SetWindowCalls(&watched);
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    ASSERT_TRUE(device->Init(0, 0, 64, 64, 0, 1, 0, 0, nullptr, 0, 0));
    PlatformWindow *window = device->GetWindow();
    ASSERT_TRUE(device->Present());
    const u32 presented = PlatformEvents::GetPresentedFrameCount();
    ASSERT_EQ(counts.fencesMade, 1u);
    const EGLContext context = eglGetCurrentContext();
    ASSERT_NE(context, EGL_NO_CONTEXT);

    Display *killer = XOpenDisplay(name);
    ASSERT_NE(killer, nullptr);
    XKillClient(killer, window->GetNativeWindow());
    XSync(killer, False);
    XCloseDisplay(killer);

    // The loss shows at a present, through the window's events: presents every 10 ms (the
    // tests' bound at most), as the server closes the connection in its own time.
    testing::internal::CaptureStderr();
    testwait::Until([&] { return window->IsDisplayLost(); }, [&] { EXPECT_TRUE(device->Present()); },
                    testwait::kSeconds, 10000);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(window->IsDisplayLost());
    EXPECT_EQ(said,
              std::string("The connection to the X display '") + name + "' was lost: the player ends\n");
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), presented) << "a frame went to the dead connection";
    // Behind the window's own events (its mapping and focus).
    bool exitRequested = false;
    for (PlatformEvent event; !exitRequested && PlatformEvents::GetEvent(event, 0);)
        exitRequested = event.domain == kPlatformDomainNavigator && event.code == kNavigatorEventExit;
    EXPECT_TRUE(exitRequested);

    const EGLCallCounts lost = counts;
    testing::internal::CaptureStderr();
    device->SetSwapInterval(2);
    EXPECT_TRUE(device->Present());
    EXPECT_TRUE(device->Shutdown());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the loss is said once";
    EXPECT_EQ(counts.swapIntervals, lost.swapIntervals);
    EXPECT_EQ(counts.fencesMade, lost.fencesMade);
    EXPECT_EQ(counts.fencesWaited, lost.fencesWaited);
    EXPECT_EQ(counts.fencesDestroyed, lost.fencesDestroyed);
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), presented);
    EXPECT_EQ(eglGetCurrentContext(), context) << "an EGL call released the context on the dead display";
    GFXDeviceGLES2::SetWindowCalls(nullptr);
    kernel->Shutdown();
    PlatformEvents::Shutdown();
}

namespace
{
// The colour of the pixel (x, y) of an X drawable in the format of `visual`, 8 bits a channel.
bool ReadXPixel(Display *display, Drawable drawable, const Visual *visual, int x, int y, u8 rgb[3])
{
    XImage *image = XGetImage(display, drawable, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int i = 0; i < 3; ++i)
    {
        unsigned long mask = masks[i], value = pixel & mask;
        while (mask && !(mask & 1))
        {
            mask >>= 1;
            value >>= 1;
        }
        rgb[i] = mask ? u8((value * 255 + mask / 2) / mask) : 0;
    }
    return true;
}
} // namespace

// Under X servers of depth 8, 15, 16, 24 and 30 (the suite runs it through xvfb-run once for
// each): the window draws on any screen Mesa can draw on, with a config whose colours are its
// visual's (of the screen's depth where Mesa offers one: 5/6/5 at 16, 10/10/10 at 30), and a
// cleared frame shows on the screen in its colour. At depth 8, where Mesa offers no config
// (eglInitialize fails), the device fails with the step, and the failure names the screen.
TEST(GFXDeviceWindowX11Depths, TheWindowDrawsInTheScreensFormat)
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        GTEST_SKIP() << "no X display";
    Display *reader = XOpenDisplay(name);
    ASSERT_NE(reader, nullptr);
    const int screenDepth = DefaultDepth(reader, DefaultScreen(reader));
    ASSERT_TRUE(StartKernelForAWindow());
    Kernel *kernel = Kernel::GetInstance();
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    LogCapture log;
    const bool opened = device->Init(0, 0, 64, 64, 0, 1, 0, 0, nullptr, 0, 0);
    if (screenDepth == 8)
    {
        EXPECT_FALSE(opened);
        ASSERT_GE(log.warnings.size(), 2u);
        EXPECT_EQ(log.warnings[0], "eglInitialize failed");
        EXPECT_EQ(log.warnings[1], "Could not create 3D window");
        ASSERT_NE(PlatformWindow::GetDeviceFailure(), nullptr);
        EXPECT_EQ(std::string(PlatformWindow::GetDeviceFailure()),
                  std::string("EGL cannot draw on the X display '") + name +
                      "' (depth 8): eglInitialize failed");
    }
    else
    {
        ASSERT_TRUE(opened) << "no window at depth " << screenDepth;
        EXPECT_EQ(PlatformWindow::GetDeviceFailure(), nullptr);
        GFXRenderTarget *target = device->GetDefaultRenderTarget();
        ASSERT_NE(target, nullptr);
        const Window view = target->GetWindow()->GetNativeWindow();
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(reader, view, &attributes));
        // Mesa offers configs of the screen's own visuals at these depths; at 15 only on
        // 32-plane visuals.
        EXPECT_EQ(attributes.depth, screenDepth == 15 ? 32 : screenDepth);
        GLint bits[3] = {};
        glGetIntegerv(GL_RED_BITS, &bits[0]);
        glGetIntegerv(GL_GREEN_BITS, &bits[1]);
        glGetIntegerv(GL_BLUE_BITS, &bits[2]);
        EXPECT_EQ(bits[0], __builtin_popcountl(attributes.visual->red_mask));
        EXPECT_EQ(bits[1], __builtin_popcountl(attributes.visual->green_mask));
        EXPECT_EQ(bits[2], __builtin_popcountl(attributes.visual->blue_mask));

        // The frame on the screen, read from the root window where the view shows: the
        // colour within half a step of the screen's precision. The swap reaches the server
        // in its own time: bounded polling.
        const u8 expected[3] = {0x33, 0x66, 0xCC};
        const Window root = DefaultRootWindow(reader);
        const Visual *rootVisual = DefaultVisual(reader, DefaultScreen(reader));
        int tolerance = 1;
        for (unsigned long mask : {rootVisual->red_mask, rootVisual->green_mask, rootVisual->blue_mask})
            tolerance = std::max(tolerance, 128 / (1 << __builtin_popcountl(mask)) + 1);
        u8 shown[3] = {};
        bool matches = false, read = true;
        // Cleared and presented every 10 ms (the tests' bound at most) until the screen shows
        // the colour, or the pixel cannot be read.
        const auto present = [&]
        {
            device->Clear(true, true, false, true, 0x3366CCFFu, true, true, true, true);
            EXPECT_TRUE(device->Present());
            XSync(reader, False);
            int x = 0, y = 0;
            Window child = 0;
            read = XTranslateCoordinates(reader, view, root, 5, 5, &x, &y, &child) &&
                   ReadXPixel(reader, root, rootVisual, x, y, shown);
            matches = read;
            for (int c = 0; c < 3; ++c)
                matches = matches && std::abs(int(shown[c]) - int(expected[c])) <= tolerance;
        };
        testwait::Until([&] { return matches || !read; }, present, testwait::kSeconds, 10000);
        ASSERT_TRUE(read) << "the screen's pixel could not be read";
        EXPECT_TRUE(matches) << "the screen shows " << int(shown[0]) << ", " << int(shown[1]) << ", "
                             << int(shown[2]) << " at depth " << screenDepth;
    }
    XCloseDisplay(reader);
    kernel->Shutdown();
    PlatformEvents::Shutdown();
}
