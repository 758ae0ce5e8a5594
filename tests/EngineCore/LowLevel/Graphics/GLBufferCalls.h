// GLBufferCalls: the buffer calls the graphics device makes to OpenGL ES, recorded on their
// way to Mesa.
#pragma once

#include <GLES2/gl2.h>

#include <vector>

// This test program defines the GL buffer entry points itself: the engine's calls reach
// these definitions, which note the call while recording and pass it on to the driver, so
// a test sees exactly what the device asked of GL and the driver still does it.
struct GLBufferCall
{
    enum Kind
    {
        kGen,
        kData,
        kSubData,
        kDelete,
    };
    Kind kind;
    GLenum target;
    // The buffer: the bound one for data calls, the generated or deleted one otherwise.
    GLuint name;
    GLintptr offset;
    GLsizeiptr size;
    // Whether bytes came with the call (glBufferData with null orphans the storage).
    bool hasData;
    GLenum usage;
};

class GLBufferCalls
{
  public:
    // Records while it lives.
    GLBufferCalls();
    ~GLBufferCalls();
    GLBufferCalls(const GLBufferCalls &) = delete;
    GLBufferCalls &operator=(const GLBufferCalls &) = delete;

    const std::vector<GLBufferCall> &Calls() const;
    void Clear();
    // The calls of one kind, in order.
    std::vector<GLBufferCall> Of(GLBufferCall::Kind kind) const;
};

// The bytes of a buffer object as the driver holds them, read through the buffer-mapping
// extension; empty when the extension is missing.
std::vector<unsigned char> ReadBufferObject(GLenum target, GLuint name);
