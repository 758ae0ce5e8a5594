// The window creation's platform and EGL calls, gathered so that tests can stand in for any
// of them (a step that fails, a display with other configs).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class PlatformWindow;

namespace GFXDeviceGLES2
{
// EGL handles travel as opaque pointers, EGL integers as s32.
struct WindowCalls
{
    PlatformWindow *(*createScreenContext)();
    bool (*requestScreenEvents)(PlatformWindow *context);
    bool (*requestNavigatorEvents)(PlatformWindow *context);
    bool (*requestVirtualKeyboardEvents)(PlatformWindow *context);
    bool (*lockRotation)(PlatformWindow *context, bool locked);
    // The X display's EGL display under X11, Mesa's surfaceless one headless.
    void *(*getDisplay)(PlatformWindow *context);
    bool (*initialize)(void *display);
    bool (*bindAPI)();
    bool (*getConfigs)(void *display, void **configs, s32 size, s32 *count);
    bool (*getConfigAttrib)(void *display, void *config, s32 attribute, s32 *value);
    void *(*createContext)(void *display, void *config);
    bool (*createWindow)(PlatformWindow *context, u32 visualId);
    bool (*getWindowDisplay)(PlatformWindow *context, void **nativeDisplay);
    bool (*getDisplaySize)(PlatformWindow *context, u16 *width, u16 *height);
    // A window surface on the context's window, or a pbuffer of that size headless.
    void *(*createSurface)(void *display, void *config, PlatformWindow *context, u16 width, u16 height);
    bool (*swapInterval)(void *display, s32 interval);
    // Frame fences (EGL_KHR_fence_sync): a fence behind the commands sent so far, null where
    // the display has none; a wait until it is signalled, false when EGL refuses; its
    // destruction.
    void *(*createFence)(void *display);
    bool (*waitFence)(void *display, void *fence);
    void (*destroyFence)(void *display, void *fence);
};

// The calls on the platform layer and on EGL.
const WindowCalls &GetDefaultWindowCalls();
// Test seam: the window creation, the swap interval and the frame fences use `calls` (null
// restores the defaults). The table must outlive its use.
void SetWindowCalls(const WindowCalls *calls);
// The process-wide buffer that receives the window group name.
const char *GetWindowGroupName();
} // namespace GFXDeviceGLES2
