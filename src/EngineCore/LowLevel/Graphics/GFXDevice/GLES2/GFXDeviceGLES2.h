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

// Device buffers and textures on the current context; 0 is "none". A buffer is created
// with `size` bytes of `data` (null leaves them undefined), dynamic or static.
u32 CreateBuffer(bool indices, u32 size, const void *data, bool dynamic);
void DestroyBuffer(u32 buffer);
// An RGBA texture of that size with `rgba` (null leaves it undefined) and no mipmaps.
u32 CreateTexture(u16 width, u16 height, const void *rgba);
void DestroyTexture(u32 texture);
void DeleteShader(u32 shader);
void DeleteProgram(u32 program);
} // namespace GFXDeviceGLES2
