// GLES2 back end: capability report, clear and flush; the window and the present in
// GFXDeviceGLES2_Window.cpp, buffers in GFXDeviceGLES2_Buffers.cpp, textures in the GL
// resource layer.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "EngineCore/LowLevel/Core/Log.h"

namespace GFXDeviceGLES2
{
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

void Flush()
{
    glFlush();
}

void ReleaseCurrent()
{
    // EGL releases a context through the display it is current on.
    const EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

namespace
{
bool ToGLPrimitive(u8 primitive, GLenum *mode)
{
    static const GLenum kModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES,
                                    GL_LINE_STRIP};
    if (primitive >= sizeof(kModes) / sizeof(kModes[0]))
        return false;
    *mode = kModes[primitive];
    return true;
}
} // namespace

void DrawArrays(u8 primitive, u32 first, u32 count)
{
    GLenum mode;
    if (ToGLPrimitive(primitive, &mode))
        glDrawArrays(mode, (GLint)first, (GLsizei)count);
}

void DrawElements(u8 primitive, u32 count, const void *indices, u32 buffer)
{
    GLenum mode;
    if (!ToGLPrimitive(primitive, &mode))
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glDrawElements(mode, (GLsizei)count, GL_UNSIGNED_SHORT, indices);
    if (buffer)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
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
