// The GLES2 back end of the graphics device: the GL calls the device front end makes.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class PlatformWindow;

namespace GFXDeviceGLES2
{
// Opens the window with its OpenGL ES 2.0 context, current on the calling thread.
PlatformWindow *CreateWindow(u16 width, u16 height);
// Reports the GL strings on the rendering channel; true when the context answers.
bool InitCapabilities();
// Clears the whole window with the packed RGBA colour (red in the highest byte).
void Clear(PlatformWindow *window, u32 rgba, bool colour, bool depth, bool stencil);
bool SwapBuffers(PlatformWindow *window);
bool SetSwapInterval(PlatformWindow *window, u32 interval);

// Device buffers on the current context; 0 is "none". A buffer is created with `size`
// bytes of `data` (null leaves them undefined), dynamic or static. Textures and render
// buffers are the GL resource layer's (GFXDeviceGL.h).
u32 CreateBuffer(bool indices, u32 size, const void *data, bool dynamic);
void DestroyBuffer(u32 buffer);
} // namespace GFXDeviceGLES2
