// The GLES2 back end of the graphics device: the GL and EGL calls the device and its
// render-state cache make.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class PlatformWindow;

namespace GFXDeviceGLES2
{
// Opens the window with its OpenGL ES 2.0 context, current on the calling thread.
PlatformWindow *CreateWindow(u16 width, u16 height);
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
bool SwapBuffers(PlatformWindow *window);
bool SetSwapInterval(PlatformWindow *window, u32 interval);
void Flush();
// Makes the window's context current on this thread, drawing into its surface; false
// without a window or when EGL refuses.
bool MakeCurrent(PlatformWindow *window);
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

// Programs and shaders of the program caches.
void DeleteShader(u32 shader);
void DeleteProgram(u32 program);
} // namespace GFXDeviceGLES2
