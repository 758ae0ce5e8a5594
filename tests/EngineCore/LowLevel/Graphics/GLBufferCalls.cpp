// GLBufferCalls: the recording GL buffer entry points and the read-back of buffer objects.
#include "GLBufferCalls.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>
#include <dlfcn.h>

#include <cstring>

namespace
{
// Stands between the calling code and the GL driver: a buffer call is noted while recording is on,
// then goes on to the next definition of the same name. The data calls carry a target but no
// buffer, so bindings are tracked here to put a name in the record. List, flag and bindings are
// file-wide, so all GLBufferCalls objects share one recording, which the constructor empties and
// starts and the destructor stops and empties.
std::vector<GLBufferCall> calls;
bool recording = false;
GLuint boundArray = 0;
GLuint boundElements = 0;

template <typename Function> Function Driver(const char *name)
{
    // RTLD_NEXT skips the definitions below; finding one of them again would recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Note(GLBufferCall call)
{
    if (recording)
        calls.push_back(call);
}

GLuint Bound(GLenum target)
{
    return target == GL_ELEMENT_ARRAY_BUFFER ? boundElements : boundArray;
}
} // namespace

extern "C"
{
void glBindBuffer(GLenum target, GLuint buffer)
{
    // The binding is tracked even when not recording, so a recording begun later still knows the
    // bound buffer.
    static auto driver = Driver<void (*)(GLenum, GLuint)>("glBindBuffer");
    (target == GL_ELEMENT_ARRAY_BUFFER ? boundElements : boundArray) = buffer;
    driver(target, buffer);
}

void glGenBuffers(GLsizei n, GLuint *buffers)
{
    static auto driver = Driver<void (*)(GLsizei, GLuint *)>("glGenBuffers");
    driver(n, buffers);
    // Noted after the driver call, which is what fills in the names.
    for (GLsizei i = 0; i < n; ++i)
        Note({GLBufferCall::kGen, 0, buffers[i], 0, 0, false, 0});
}

void glDeleteBuffers(GLsizei n, const GLuint *buffers)
{
    static auto driver = Driver<void (*)(GLsizei, const GLuint *)>("glDeleteBuffers");
    for (GLsizei i = 0; i < n; ++i)
        Note({GLBufferCall::kDelete, 0, buffers[i], 0, 0, false, 0});
    driver(n, buffers);
}

void glBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage)
{
    static auto driver = Driver<void (*)(GLenum, GLsizeiptr, const void *, GLenum)>("glBufferData");
    Note({GLBufferCall::kData, target, Bound(target), 0, size, data != nullptr, usage});
    driver(target, size, data, usage);
}

void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data)
{
    static auto driver = Driver<void (*)(GLenum, GLintptr, GLsizeiptr, const void *)>("glBufferSubData");
    Note({GLBufferCall::kSubData, target, Bound(target), offset, size, data != nullptr, 0});
    driver(target, offset, size, data);
}
}

GLBufferCalls::GLBufferCalls()
{
    calls.clear();
    recording = true;
}

GLBufferCalls::~GLBufferCalls()
{
    recording = false;
    calls.clear();
}

const std::vector<GLBufferCall> &GLBufferCalls::Calls() const
{
    // This is the live list, not a copy: later calls grow it and can invalidate iterators.
    return calls;
}

void GLBufferCalls::Clear()
{
    calls.clear();
}

std::vector<GLBufferCall> GLBufferCalls::Of(GLBufferCall::Kind kind) const
{
    std::vector<GLBufferCall> found;
    for (const GLBufferCall &call : calls)
    {
        if (call.kind == kind)
            found.push_back(call);
    }
    return found;
}

std::vector<unsigned char> ReadBufferObject(GLenum target, GLuint name)
{
    std::vector<unsigned char> bytes;
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    auto map = reinterpret_cast<PFNGLMAPBUFFERRANGEEXTPROC>(eglGetProcAddress("glMapBufferRangeEXT"));
    auto unmap = reinterpret_cast<PFNGLUNMAPBUFFEROESPROC>(eglGetProcAddress("glUnmapBufferOES"));
    // eglGetProcAddress may return a pointer for an unsupported function, so the extension string
    // is checked too.
    if (!extensions || !std::strstr(extensions, "GL_EXT_map_buffer_range") || !map || !unmap)
        return bytes;
    glBindBuffer(target, name);
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    // Mapping zero bytes is a GL error.
    if (size > 0)
    {
        if (const void *mapped = map(target, 0, size, GL_MAP_READ_BIT_EXT))
        {
            const unsigned char *first = static_cast<const unsigned char *>(mapped);
            // Copied before unmapping, which ends the pointer's validity.
            bytes.assign(first, first + size);
            unmap(target);
        }
    }
    // Leaves 0 bound, not the earlier buffer, so callers must bind again.
    glBindBuffer(target, 0);
    return bytes;
}
