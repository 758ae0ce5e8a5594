// GLES2 back end: window creation, capability report, clear and present; buffers in
// GFXDeviceGLES2_Buffers.cpp, textures in the GL resource layer.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

#include <GLES2/gl2.h>

#include "EngineCore/LowLevel/Core/Log.h"
#include "Platform/PlatformWindow.h"

namespace GFXDeviceGLES2
{
PlatformWindow *CreateWindow(u16 width, u16 height)
{
    return PlatformWindow::Open(width, height);
}

bool InitCapabilities()
{
    const GLubyte *renderer = glGetString(GL_RENDERER);
    const GLubyte *version = glGetString(GL_VERSION);
    if (!renderer || !version)
        return false;
    Log::MessageF(kLogRendering, "OpenGL ES renderer : %s", reinterpret_cast<const char *>(renderer));
    Log::MessageF(kLogRendering, "OpenGL ES version  : %s", reinterpret_cast<const char *>(version));
    return true;
}

void Clear(PlatformWindow *window, u32 rgba, bool colour, bool depth, bool stencil)
{
    if (!window)
        return;
    GLbitfield mask = 0;
    if (colour)
    {
        glClearColor(((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                     ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth)
    {
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil)
    {
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glViewport(0, 0, window->GetWidth(), window->GetHeight());
    glClear(mask);
}

bool SwapBuffers(PlatformWindow *window)
{
    return window && window->SwapBuffers();
}

bool SetSwapInterval(PlatformWindow *window, u32 interval)
{
    return window && window->SetSwapInterval(interval);
}

} // namespace GFXDeviceGLES2
