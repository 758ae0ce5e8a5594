// The window creation's platform and EGL calls, gathered so that tests can stand in for any
// of them (a step that fails, a display with other configs).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class PlatformWindow;
struct PlatformVisualFormat;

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
    // The depth of the X screen, and the format of one of its visuals (false for a visual the
    // display does not have): what a window config is chosen by.
    u32 (*getScreenDepth)(PlatformWindow *context);
    bool (*getVisualFormat)(PlatformWindow *context, u32 visualId, PlatformVisualFormat *format);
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

// What the config choice reads of a config: its bits of red, green and blue, and of its
// whole colour buffer.
struct ConfigFormat
{
    s32 redBits;
    s32 greenBits;
    s32 blueBits;
    s32 bufferBits;
};
// How well a config that draws into windows and has a depth buffer suits a window of its
// native visual on a screen of `screenDepth` bits, lower being better: 0 for 8 bits of red,
// green and blue in 32 on a visual of the screen's depth (the tablet's own format); 1 for
// another format on such a visual (5/6/5 at depth 16, 10/10/10 at depth 30); 2 on a visual of
// another depth (as the 32-plane visuals of a 15-bit screen). -1 when the config's colours
// are not its visual's: Mesa draws such a config in wrong colours.
s32 RankWindowConfig(const ConfigFormat &config, const PlatformVisualFormat &visual, u32 screenDepth);

// The calls on the platform layer and on EGL.
const WindowCalls &GetDefaultWindowCalls();
// Test seam: the window creation, the swap interval and the frame fences use `calls` (null
// restores the defaults). The table must outlive its use.
void SetWindowCalls(const WindowCalls *calls);
// The process-wide buffer that receives the window group name.
const char *GetWindowGroupName();
} // namespace GFXDeviceGLES2
