// GLES2 back end: the window with its OpenGL ES 2.0 context on the platform's screen
// context and EGL, its teardown, the present with its frame fences, and the current context.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Window.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "Platform/PlatformDriver.h"
#include "Platform/PlatformWindow.h"

namespace
{
// Written only by the window creation, on the main thread.
char windowGroupName[255];
// The display whose native connection broke: no EGL call is made on it again. Kept for the
// process, since its context may stay current on the main thread to the end.
void *abandonedDisplay = nullptr;

PlatformWindow *CreateScreenContext()
{
    return PlatformWindow::CreateContext();
}

bool RequestScreenEvents(PlatformWindow *context)
{
    return context->RequestScreenEvents();
}

bool RequestNavigatorEvents(PlatformWindow *context)
{
    return context->RequestNavigatorEvents();
}

bool RequestVirtualKeyboardEvents(PlatformWindow *context)
{
    return context->RequestVirtualKeyboardEvents();
}

bool LockRotation(PlatformWindow *context, bool locked)
{
    return context->LockRotation(locked);
}

void *GetDisplay(PlatformWindow *context)
{
    if (!context->IsHeadless())
        return eglGetDisplay(static_cast<EGLNativeDisplayType>(context->GetNativeDisplay()));
    // A pbuffer surface rather than a surfaceless context: framebuffer 0 must exist for
    // clears, read-backs and copies.
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return getPlatformDisplay
               ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
               : EGL_NO_DISPLAY;
}

bool Initialize(void *display)
{
    // The driver's modules stay loaded once the display has brought them in, and so does a
    // driver that failed and was unloaded meanwhile.
    const u32 modulesBefore = PlatformDriver::BeginDriverLoad();
    const bool initialised = eglInitialize(display, nullptr, nullptr) == EGL_TRUE;
    PlatformDriver::EndDriverLoad(modulesBefore);
    return initialised;
}

bool BindAPI()
{
    return eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE;
}

bool GetConfigs(void *display, void **configs, s32 size, s32 *count)
{
    return eglGetConfigs(display, reinterpret_cast<EGLConfig *>(configs), size, count) == EGL_TRUE;
}

bool GetConfigAttrib(void *display, void *config, s32 attribute, s32 *value)
{
    return eglGetConfigAttrib(display, config, attribute, value) == EGL_TRUE;
}

void *CreateContext(void *display, void *config)
{
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    return eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
}

u32 GetScreenDepth(PlatformWindow *context)
{
    return context->GetScreenDepth();
}

bool GetVisualFormat(PlatformWindow *context, u32 visualId, PlatformVisualFormat *format)
{
    return context->GetVisualFormat(visualId, *format);
}

bool CreateWindow(PlatformWindow *context, u32 visualId)
{
    return context->CreateWindow(visualId);
}

bool GetWindowDisplay(PlatformWindow *context, void **nativeDisplay)
{
    // Headless there is no display object to hold.
    *nativeDisplay = context->GetNativeDisplay();
    return context->IsHeadless() || *nativeDisplay != nullptr;
}

bool GetDisplaySize(PlatformWindow *context, u16 *width, u16 *height)
{
    return context->GetDisplaySize(*width, *height);
}

void *CreateSurface(void *display, void *config, PlatformWindow *context, u16 width, u16 height)
{
    if (!context->IsHeadless())
        return eglCreateWindowSurface(display, config,
                                      static_cast<EGLNativeWindowType>(context->GetNativeWindow()), nullptr);
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    return eglCreatePbufferSurface(display, config, attributes);
}

bool SwapInterval(void *display, s32 interval)
{
    return eglSwapInterval(display, interval) == EGL_TRUE;
}

// EGL_KHR_fence_sync's entry points, looked up once; null where the library has none.
struct FenceProcs
{
    PFNEGLCREATESYNCKHRPROC create;
    PFNEGLCLIENTWAITSYNCKHRPROC clientWait;
    PFNEGLDESTROYSYNCKHRPROC destroy;
};

const FenceProcs &GetFenceProcs()
{
    static const FenceProcs procs = {
        reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR")),
        reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR")),
        reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"))};
    return procs;
}

// Whether the display offers fences; asked once per display.
bool DisplayHasFences(void *display)
{
    static void *checked = nullptr;
    static bool hasFences = false;
    if (display != checked)
    {
        const char *extensions = eglQueryString(display, EGL_EXTENSIONS);
        hasFences = extensions && std::strstr(extensions, "EGL_KHR_fence_sync") != nullptr;
        checked = display;
    }
    return hasFences;
}

// A fence in the current context's command stream; null when the display or the context
// cannot make one (the context also needs GL_OES_EGL_sync).
void *CreateFence(void *display)
{
    const FenceProcs &procs = GetFenceProcs();
    if (!procs.create || !procs.clientWait || !procs.destroy || !DisplayHasFences(display))
        return nullptr;
    const EGLSyncKHR fence = procs.create(display, EGL_SYNC_FENCE_KHR, nullptr);
    return fence == EGL_NO_SYNC_KHR ? nullptr : fence;
}

bool WaitFence(void *display, void *fence)
{
    return GetFenceProcs().clientWait(display, fence, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR) ==
           EGL_CONDITION_SATISFIED_KHR;
}

void DestroyFence(void *display, void *fence)
{
    GetFenceProcs().destroy(display, fence);
}

const GFXDeviceGLES2::WindowCalls kDefaultCalls = {
    CreateScreenContext,
    RequestScreenEvents,
    RequestNavigatorEvents,
    RequestVirtualKeyboardEvents,
    LockRotation,
    GetDisplay,
    Initialize,
    BindAPI,
    GetConfigs,
    GetConfigAttrib,
    CreateContext,
    GetScreenDepth,
    GetVisualFormat,
    CreateWindow,
    GetWindowDisplay,
    GetDisplaySize,
    CreateSurface,
    SwapInterval,
    CreateFence,
    WaitFence,
    DestroyFence,
};

const GFXDeviceGLES2::WindowCalls *calls = &kDefaultCalls;

// The step's warning, which is also why the player has nothing to show.
bool Fail(const char *warning)
{
    Log::Warning(kLogRendering, warning);
    PlatformWindow::SetDeviceFailure(warning);
    return false;
}

bool IsAbandoned(void *display)
{
    return display && display == abandonedDisplay;
}

// The frame just presented gets a fence; the fence of the frame before is waited for and
// destroyed, so at most two frames are ever in flight: the one presented and the next.
// Without fences, or when EGL refuses the wait, the frame is finished here instead.
void LimitFramesInFlight(void *display, void **frameFence)
{
    void *previous = *frameFence;
    *frameFence = calls->createFence(display);
    bool fenced = *frameFence != nullptr;
    if (previous)
    {
        fenced = calls->waitFence(display, previous) && fenced;
        calls->destroyFence(display, previous);
    }
    if (!fenced)
    {
        static bool reported = false;
        if (!reported)
            Log::Message(kLogRendering,
                         "No EGL frame fence to wait on: frames are finished at their present");
        reported = true;
        GFXDeviceGLES2::Finish();
    }
}

bool GetAttrib(void *display, void *config, s32 attribute, s32 &value)
{
    value = 0;
    return calls->getConfigAttrib(display, config, attribute, &value);
}

// Whether a config makes a window surface (a pbuffer headless) for OpenGL ES 2.0 with a depth
// buffer.
bool HasSurfaceFor(void *display, void *config, bool headless)
{
    struct Test
    {
        EGLint attribute;
        EGLint bits;
    };
    const Test tests[] = {
        {EGL_SURFACE_TYPE, headless ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT},
        {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT},
        {EGL_DEPTH_SIZE, 0},
    };
    for (const Test &test : tests)
    {
        s32 value = 0;
        // Bits 0: any value but 0.
        if (!GetAttrib(display, config, test.attribute, value) ||
            (test.bits ? (value & test.bits) != test.bits : value == 0))
            return false;
    }
    return true;
}

// 8 bits of red, green and blue in 32: the tablet's format, the only one drawn headless.
bool IsTabletFormat(const GFXDeviceGLES2::ConfigFormat &format)
{
    return format.redBits == 8 && format.greenBits == 8 && format.blueBits == 8 && format.bufferBits == 32;
}

// The rank of a config for the context, lower being better (RankWindowConfig); -1 when it
// cannot serve. A window needs colours that are its native visual's, a pbuffer the tablet's
// format.
s32 RankConfig(PlatformWindow *context, u32 screenDepth, void *display, void *config)
{
    const bool headless = context->IsHeadless();
    GFXDeviceGLES2::ConfigFormat format;
    if (!HasSurfaceFor(display, config, headless) ||
        !GetAttrib(display, config, EGL_RED_SIZE, format.redBits) ||
        !GetAttrib(display, config, EGL_GREEN_SIZE, format.greenBits) ||
        !GetAttrib(display, config, EGL_BLUE_SIZE, format.blueBits) ||
        !GetAttrib(display, config, EGL_BUFFER_SIZE, format.bufferBits))
        return -1;
    if (headless)
        return IsTabletFormat(format) ? 0 : -1;
    s32 visualId = 0;
    PlatformVisualFormat visual;
    if (!GetAttrib(display, config, EGL_NATIVE_VISUAL_ID, visualId) ||
        !calls->getVisualFormat(context, u32(visualId), &visual))
        return -1;
    return GFXDeviceGLES2::RankWindowConfig(format, visual, screenDepth);
}

// The config of the best rank, the first in EGL's order among equals.
bool ChooseConfig(PlatformWindow *context, void *display, void **chosen)
{
    EGLint count = 0;
    if (!calls->getConfigs(display, nullptr, 0, &count) || count <= 0)
        return false;
    void **configs = static_cast<void **>(std::calloc(size_t(count), sizeof(void *)));
    if (!configs)
        return false;
    EGLint fetched = 0;
    s32 best = -1;
    if (calls->getConfigs(display, configs, count, &fetched))
    {
        const u32 screenDepth = context->IsHeadless() ? 0 : calls->getScreenDepth(context);
        for (EGLint i = 0; i < fetched && i < count && best != 0; ++i)
        {
            const s32 rank = RankConfig(context, screenDepth, display, configs[i]);
            if (rank >= 0 && (best < 0 || rank < best))
            {
                *chosen = configs[i];
                best = rank;
            }
        }
    }
    std::free(configs);
    return best >= 0;
}
} // namespace

namespace GFXDeviceGLES2
{
const WindowCalls &GetDefaultWindowCalls()
{
    return kDefaultCalls;
}

void AbandonDisplay(void *display)
{
    abandonedDisplay = display;
}

void SetWindowCalls(const WindowCalls *table)
{
    calls = table ? table : &kDefaultCalls;
}

const char *GetWindowGroupName()
{
    return windowGroupName;
}

s32 RankWindowConfig(const ConfigFormat &config, const PlatformVisualFormat &visual, u32 screenDepth)
{
    if (u32(config.redBits) != visual.redBits || u32(config.greenBits) != visual.greenBits ||
        u32(config.blueBits) != visual.blueBits)
        return -1;
    if (visual.depth != screenDepth)
        return 2;
    return IsTabletFormat(config) ? 0 : 1;
}

bool OpenWindow(const WindowSlots &slots)
{
    // The screen context and the platform's event requests.
    PlatformWindow *context = calls->createScreenContext();
    *slots.screenContext = context;
    if (!context)
        return false;
    if (!calls->requestScreenEvents(context))
        return Fail("screen_request_events failed");
    if (!calls->requestNavigatorEvents(context))
        return Fail("navigator_request_events failed");
    if (!calls->requestVirtualKeyboardEvents(context))
        return Fail("virtualkeyboard_request_events failed");
    if (!calls->lockRotation(context, true))
        return Fail("navigator_rotation_lock failed");

    // EGL display, config and context; each handle is stored as soon as it exists, so the
    // target's teardown finds everything a later failure leaves.
    void *display = calls->getDisplay(context);
    if (display == EGL_NO_DISPLAY)
        return Fail("eglGetDisplay failed");
    if (!calls->initialize(display))
        return Fail("eglInitialize failed");
    *slots.eglDisplay = display;
    if (!calls->bindAPI())
        return Fail("eglInitialize failed");
    void *config = nullptr;
    if (!ChooseConfig(context, display, &config))
        return Fail("eglChooseConfig failed");
    void *eglContext = calls->createContext(display, config);
    if (eglContext == EGL_NO_CONTEXT)
        return Fail("eglChooseConfig failed");
    *slots.eglContext = eglContext;

    // The window of the config's visual, its group name, its display and the display size.
    EGLint visual = 0;
    if (!context->IsHeadless() && !calls->getConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visual))
        return Fail("screen_create_window failed");
    if (!calls->createWindow(context, static_cast<u32>(visual)))
        return Fail("screen_create_window failed");
    *slots.screenWindow = reinterpret_cast<void *>(static_cast<uintptr_t>(context->GetNativeWindow()));
    std::snprintf(windowGroupName, sizeof(windowGroupName), "QelWindowGroup%p", *slots.screenWindow);
    if (!calls->getWindowDisplay(context, slots.screenDisplay))
        return Fail("screen_set_window_property_iv(SCREEN_PROPERTY_DISPLAY) failed");
    u16 width = 0, height = 0;
    if (!calls->getDisplaySize(context, &width, &height))
        return Fail("screen_set_window_property_iv(SCREEN_PROPERTY_SIZE) failed");
    *slots.width = width;
    *slots.height = height;

    // The surface: EGL double-buffers it.
    void *surface = calls->createSurface(display, config, context, width, height);
    if (surface == EGL_NO_SURFACE)
        return Fail("eglCreateWindowSurface failed");
    *slots.eglSurface = surface;
    return true;
}

void CloseWindow(const WindowSlots &slots)
{
    // Nothing is asked of a display whose connection broke; what was made on it stays.
    const bool abandoned = IsAbandoned(*slots.eglDisplay);
    if (abandoned)
        *slots.eglFrameFence = *slots.eglSurface = *slots.eglContext = *slots.eglDisplay = nullptr;
    if (*slots.eglDisplay)
    {
        if (*slots.eglFrameFence)
        {
            calls->destroyFence(*slots.eglDisplay, *slots.eglFrameFence);
            *slots.eglFrameFence = nullptr;
        }
        eglMakeCurrent(*slots.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (*slots.eglContext)
        {
            eglDestroyContext(*slots.eglDisplay, *slots.eglContext);
            *slots.eglContext = nullptr;
        }
        if (*slots.eglSurface)
        {
            eglDestroySurface(*slots.eglDisplay, *slots.eglSurface);
            *slots.eglSurface = nullptr;
        }
        eglTerminate(*slots.eglDisplay);
        *slots.eglDisplay = nullptr;
    }
    // The thread's context may be on the abandoned display.
    if (!abandoned)
        eglReleaseThread();
    PlatformWindow *context = static_cast<PlatformWindow *>(*slots.screenContext);
    if (*slots.screenWindow && context)
    {
        context->DestroyWindow();
        *slots.screenWindow = nullptr;
    }
    if (context)
    {
        PlatformWindow::Close(context);
        *slots.screenContext = nullptr;
        *slots.screenDisplay = nullptr;
    }
}

bool SwapBuffers(PlatformWindow *window, void *display, void *surface, void **frameFence)
{
    if (!window || !display || IsAbandoned(display) || !window->BeginPresent())
        return false;
    const bool swapped = eglSwapBuffers(display, surface) == EGL_TRUE;
    window->EndPresent();
    LimitFramesInFlight(display, frameFence);
    return swapped;
}

bool SetSwapInterval(PlatformWindow *window, void *display, u32 interval)
{
    if (window)
        window->SetSwapPeriod(interval);
    if (!display || IsAbandoned(display) || (window && window->IsWindowDestroyed()))
        return false;
    return calls->swapInterval(display, static_cast<s32>(interval));
}

bool MakeCurrent(PlatformWindow *window, void *display, void *surface, void *context)
{
    if (!display || IsAbandoned(display))
        return false;
    if (window && window->IsWindowDestroyed())
        surface = EGL_NO_SURFACE;
    // Another context holds none of what was sent to the last one.
    ForgetAppliedState();
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

void ReleaseCurrent()
{
    // EGL releases a context through the display it is current on.
    ForgetAppliedState();
    const EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY && !IsAbandoned(display))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void DropSurface(void *display, void *context)
{
    if (!display || IsAbandoned(display))
        return;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
} // namespace GFXDeviceGLES2
