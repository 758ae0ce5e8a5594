// GLES2 back end: window creation, capability report, clear, present, make-current, buffers
// and textures.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

#include <EGL/egl.h>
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

void Clear(const ClearRequest &request)
{
    GLbitfield mask = 0;
    if (request.color)
    {
        glColorMask(request.red, request.green, request.blue, request.alpha);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (request.depth)
    {
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (request.stencil)
    {
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glViewport(request.viewport[0], request.viewport[1], request.viewport[2], request.viewport[3]);
    glScissor(request.scissor[0], request.scissor[1], request.scissor[2], request.scissor[3]);
    glEnable(GL_SCISSOR_TEST);
    const u32 rgba = request.rgba;
    glClearColor(((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                 ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f);
    glClearDepthf(1.0f);
    glClearStencil(0);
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

void Flush()
{
    glFlush();
}

bool MakeCurrent(PlatformWindow *window)
{
    return window && window->MakeCurrent();
}

void ReleaseCurrent()
{
    // EGL releases a context through the display it is current on.
    const EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

u32 CreateBuffer(bool indices, u32 size, const void *data, bool dynamic)
{
    const GLenum target = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    if (!buffer)
        return 0;
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(size), data, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

void DestroyBuffer(u32 buffer)
{
    const GLuint name = buffer;
    if (name)
        glDeleteBuffers(1, &name);
}

u32 CreateTexture(u16 width, u16 height, const void *rgba)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture)
        return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (width && height)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

void DestroyTexture(u32 texture)
{
    const GLuint name = texture;
    if (name)
        glDeleteTextures(1, &name);
}

void DeleteShader(u32 shader)
{
    glDeleteShader(shader);
}

void DeleteProgram(u32 program)
{
    glDeleteProgram(program);
}
} // namespace GFXDeviceGLES2
