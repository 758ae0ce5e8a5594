// The GLES2 back end of the graphics device: the GL and EGL calls the device and its
// render-state cache make.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class PlatformWindow;

namespace GFXDeviceGLES2
{
// Where the window creation stores each handle as soon as it exists (the render target's
// screen handles, its cache's EGL handles and size), so that the target's teardown finds
// everything that was made. The screen context is the PlatformWindow.
struct WindowSlots
{
    void **screenContext;
    void **screenWindow;
    void **screenDisplay;
    void **eglDisplay;
    void **eglContext;
    void **eglSurface;
    u16 *width;
    u16 *height;
};
// Screen context, event requests, EGL display, config and context, the window of the
// display size and its surface (GFXDeviceGLES2_Window.cpp). False, after the one warning of
// the step that failed, with what was made left in the slots.
bool OpenWindow(const WindowSlots &slots);
// The teardown: the EGL objects and the display, the thread's EGL state, then the window,
// then the screen context; the slots are cleared.
void CloseWindow(const WindowSlots &slots);
// Lets go of the surface, the context staying current (the window was destroyed).
void DropSurface(void *display, void *context);
// Reports the GL strings on the rendering channel; true when the context answers.
bool InitCapabilities();
// One clear of the current render-state cache: its viewport and scissor {x, y, width,
// height}, the colour 0xRRGGBBAA, the buffers and the colour channels written.
struct ClearRequest
{
    s32 viewport[4];
    s32 scissor[4];
    u32 rgba;
    bool color, depth, stencil;
    bool red, green, blue, alpha;
};
// Sets the viewport, the scissor (test on) and the write masks the request needs, then
// clears.
void Clear(const ClearRequest &request);
// Presents the surface with the window's pacing; false when nothing was presented.
bool SwapBuffers(PlatformWindow *window, void *display, void *surface);
// eglSwapInterval on the display, and the window's own pacing.
bool SetSwapInterval(PlatformWindow *window, void *display, u32 interval);
void Flush();
// Makes the context current on this thread, drawing into the surface (into none once the
// window was destroyed); false without a display or when EGL refuses.
bool MakeCurrent(PlatformWindow *window, void *display, void *surface, void *context);
// Leaves this thread without a current context.
void ReleaseCurrent();

// Buffer objects on the current context (GFXDeviceGLES2_Buffers.cpp). Create makes an
// array (vertex) or element array (index) buffer of `bytes` undefined bytes, streamed for
// usage 1 and static otherwise; false, with *name 0, when this GPU has no buffer objects of
// that usage or GL refuses. Update writes a range, first orphaning the whole buffer when
// `discard` is set; false for a null name or data. Destroy deletes and zeroes the name.
bool CreateVertexBuffer(u32 *name, u32 bytes, u8 usage);
bool CreateIndexBuffer(u32 *name, u32 bytes, u8 usage);
bool UpdateVertexBuffer(u32 name, u32 offset, u32 bytes, const void *data, bool discard);
bool UpdateIndexBuffer(u32 name, u32 offset, u32 bytes, const void *data, bool discard);
void DestroyVertexBuffer(u32 *name);
void DestroyIndexBuffer(u32 *name);
// The GPU vendor code from the GL_VENDOR text (0 when unknown or absent).
u32 GetVendorCode();

// Textures and render buffers are the GL resource layer's (GFXDeviceGL.h).

// Draws of primitive type 0 triangles, 1 strip, 2 fan, 3 lines, 4 line strip (others draw
// nothing): vertices from `first`, or 16-bit indices from memory (buffer 0) or at a byte
// offset of a GL element buffer.
void DrawArrays(u8 primitive, u32 first, u32 count);
void DrawElements(u8 primitive, u32 count, const void *indices, u32 buffer);

// Programs and shaders of the program caches.
void DeleteShader(u32 shader);
void DeleteProgram(u32 program);
} // namespace GFXDeviceGLES2
