// GLES2 back end: vertex and index buffer objects, their uploads, and the GPU vendor code
// that decides which buffer usages the driver gets and how depth offsets are sent.
#include <GLES2/gl2.h>

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Applied.h"

namespace GFXDeviceGLES2
{
namespace
{
bool CreateBuffer(GLenum target, u32 *name, u32 bytes, u8 usage)
{
    *name = 0;
    // The bindings the draws recorded change here.
    ForgetBufferBindings();
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    if (!buffer)
        return false;
    // Errors left by earlier calls must not be taken for this buffer's.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr,
                 usage == 1 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    // A buffer without storage would take no upload: out of memory is a refusal.
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteBuffers(1, &buffer);
        return false;
    }
    *name = buffer;
    return true;
}

bool UpdateBuffer(GLenum target, u32 name, u32 offset, u32 bytes, const void *data, bool discard)
{
    if (!name || !data)
        return false;
    ForgetBufferBindings();
    glBindBuffer(target, name);
    if (discard)
    {
        GLint size = 0;
        GLint usage = GL_STATIC_DRAW;
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
        glGetBufferParameteriv(target, GL_BUFFER_USAGE, &usage);
        glBufferData(target, size, nullptr, static_cast<GLenum>(usage));
    }
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    glBindBuffer(target, 0);
    return true;
}

void DestroyBuffer(u32 *name)
{
    if (!*name)
        return;
    const GLuint buffer = *name;
    // Deleting unbinds the buffer from the arrays that read it, and its name may return.
    ForgetBufferBindings();
    glDeleteBuffers(1, &buffer);
    *name = 0;
}
} // namespace

bool CreateVertexBuffer(u32 *name, u32 bytes, u8 usage)
{
    return CreateBuffer(GL_ARRAY_BUFFER, name, bytes, usage);
}

bool CreateIndexBuffer(u32 *name, u32 bytes, u8 usage)
{
    return CreateBuffer(GL_ELEMENT_ARRAY_BUFFER, name, bytes, usage);
}

bool UpdateVertexBuffer(u32 name, u32 offset, u32 bytes, const void *data, bool discard)
{
    return UpdateBuffer(GL_ARRAY_BUFFER, name, offset, bytes, data, discard);
}

bool UpdateIndexBuffer(u32 name, u32 offset, u32 bytes, const void *data, bool discard)
{
    return UpdateBuffer(GL_ELEMENT_ARRAY_BUFFER, name, offset, bytes, data, discard);
}

void DestroyVertexBuffer(u32 *name)
{
    DestroyBuffer(name);
}

void DestroyIndexBuffer(u32 *name)
{
    DestroyBuffer(name);
}

u32 GetVendorCode(const char *vendor)
{
    if (!vendor)
        return 0;
    // The first name found in the text wins.
    static const struct
    {
        const char *name;
        u32 code;
    } kVendors[] = {
        {"NVIDIA", kVendorNVIDIA},
        {"ATI", 2},
        {"AMD", 2},
        {"Qualcomm", 2},
        {"ARM", kVendorARM},
        {"Imagination", kVendorImagination},
        {"Samsung", 12},
        {"Broadcom", kVendorBroadcom},
        {"QNX", kVendorImagination},
    };
    for (const auto &entry : kVendors)
    {
        if (std::strstr(vendor, entry.name))
            return entry.code;
    }
    return 0;
}
} // namespace GFXDeviceGLES2
