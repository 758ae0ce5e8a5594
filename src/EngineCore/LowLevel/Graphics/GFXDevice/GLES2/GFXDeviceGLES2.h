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
} // namespace GFXDeviceGLES2
