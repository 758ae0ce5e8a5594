// GLStateCalls: the recording GL state entry points.
#include "GLStateCalls.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

namespace
{
// Defines GL entry points under the library's own names, so that calls linked to them arrive here
// first, and passes each one on to the driver. While a GLStateCalls object is alive, the
// state-setting functions also append their name and some or all arguments as text, which the
// object's methods then search. The two query functions record nothing but can replace the
// reported info log length. The list and both settings are shared by the whole file, so use one
// recorder at a time: a second one empties the list, and destroying either stops recording.
std::vector<std::string> calls;
bool recording = false;
// -1 means the driver's answer is left alone; any other value, 0 included, replaces it.
int infoLogLength = -1;

// RTLD_NEXT looks past the object holding this code. An ordinary lookup could find the function
// defined here and call it without end. The cast is unchecked, so Function must match the GL
// signature exactly.
template <typename Function> Function Driver(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

template <typename... Args> void Note(const char *format, Args... args)
{
    // Leaving before the formatting keeps calls outside a recorder's lifetime out of the list;
    // they still reach the driver.
    if (!recording)
        return;
    char text[160];
    // Text beyond 159 characters is cut off, as the last byte holds the terminator.
    std::snprintf(text, sizeof(text), format, args...);
    calls.push_back(text);
}
} // namespace

GLStateCalls::GLStateCalls()
{
    calls.clear();
    recording = true;
}

// Also drops the log length override, which would otherwise affect later tests.
GLStateCalls::~GLStateCalls()
{
    recording = false;
    calls.clear();
    infoLogLength = -1;
}

// Returns the live list, not a snapshot: later GL calls add to it, and Clear or the destructor
// empties it.
const std::vector<std::string> &GLStateCalls::Calls() const
{
    return calls;
}

// Recording and the log length override stay as they are, so one recorder can measure several
// phases in turn.
void GLStateCalls::Clear()
{
    calls.clear();
}

// Matches the start of the text, so "glCopyTex" counts both copy functions. "glUniform4f" also
// counts glUniform4fv; add the opening bracket to separate them.
size_t GLStateCalls::Count(const std::string &prefix) const
{
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [&](const std::string &call)
                                { return call.compare(0, prefix.size(), prefix) == 0; }));
}

// Needs the whole text as Note wrote it, with lower-case hex and a space after each comma, such as
// "glBlendFunc(0x1, 0x0)".
bool GLStateCalls::Has(const std::string &call) const
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

void GLStateCalls::SetInfoLogLength(int length)
{
    infoLogLength = length;
}

// C linkage keeps the names unmangled, which is what lets these definitions take the place of the
// library's symbols.
extern "C"
{
void glEnable(GLenum capability)
{
    // Looked up once, on the first call, and kept for the rest of the process. The other entry
    // points do the same.
    static auto driver = Driver<void (*)(GLenum)>("glEnable");
    Note("glEnable(0x%x)", capability);
    driver(capability);
}

void glDisable(GLenum capability)
{
    static auto driver = Driver<void (*)(GLenum)>("glDisable");
    Note("glDisable(0x%x)", capability);
    driver(capability);
}

void glBlendFunc(GLenum source, GLenum destination)
{
    static auto driver = Driver<void (*)(GLenum, GLenum)>("glBlendFunc");
    Note("glBlendFunc(0x%x, 0x%x)", source, destination);
    driver(source, destination);
}

void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    static auto driver = Driver<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask");
    Note("glColorMask(%d, %d, %d, %d)", r, g, b, a);
    driver(r, g, b, a);
}

void glCullFace(GLenum face)
{
    static auto driver = Driver<void (*)(GLenum)>("glCullFace");
    Note("glCullFace(0x%x)", face);
    driver(face);
}

void glDepthFunc(GLenum function)
{
    static auto driver = Driver<void (*)(GLenum)>("glDepthFunc");
    Note("glDepthFunc(0x%x)", function);
    driver(function);
}

void glDepthMask(GLboolean on)
{
    static auto driver = Driver<void (*)(GLboolean)>("glDepthMask");
    Note("glDepthMask(%d)", on);
    driver(on);
}

void glPolygonOffset(GLfloat factor, GLfloat units)
{
    static auto driver = Driver<void (*)(GLfloat, GLfloat)>("glPolygonOffset");
    // %g drops trailing zeros, so 1.0f is recorded as "1" and -0.5f as "-0.5".
    Note("glPolygonOffset(%g, %g)", factor, units);
    driver(factor, units);
}

void glStencilMask(GLuint mask)
{
    static auto driver = Driver<void (*)(GLuint)>("glStencilMask");
    Note("glStencilMask(0x%x)", mask);
    driver(mask);
}

void glStencilFunc(GLenum function, GLint reference, GLuint mask)
{
    static auto driver = Driver<void (*)(GLenum, GLint, GLuint)>("glStencilFunc");
    Note("glStencilFunc(0x%x, %d, 0x%x)", function, reference, mask);
    driver(function, reference, mask);
}

void glStencilOp(GLenum fail, GLenum depthFail, GLenum pass)
{
    static auto driver = Driver<void (*)(GLenum, GLenum, GLenum)>("glStencilOp");
    Note("glStencilOp(0x%x, 0x%x, 0x%x)", fail, depthFail, pass);
    driver(fail, depthFail, pass);
}

// Copies of the frame into a texture (the render target's CopyToTexture).
void glCopyTexImage2D(GLenum target, GLint level, GLenum format, GLint x, GLint y, GLsizei width,
                      GLsizei height, GLint border)
{
    static auto driver =
        Driver<void (*)(GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint)>("glCopyTexImage2D");
    // Only the size is recorded, so copies that differ just in texture target, level or origin
    // give the same text.
    Note("glCopyTexImage2D(%d, %d)", width, height);
    driver(target, level, format, x, y, width, height, border);
}

void glCopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y,
                         GLsizei width, GLsizei height)
{
    static auto driver =
        Driver<void (*)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)>("glCopyTexSubImage2D");
    Note("glCopyTexSubImage2D(%d, %d)", width, height);
    driver(target, level, xOffset, yOffset, x, y, width, height);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    static auto driver = Driver<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    Note("glViewport(%d, %d, %d, %d)", x, y, width, height);
    driver(x, y, width, height);
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    static auto driver = Driver<void (*)(GLint, GLint, GLsizei, GLsizei)>("glScissor");
    Note("glScissor(%d, %d, %d, %d)", x, y, width, height);
    driver(x, y, width, height);
}

void glUseProgram(GLuint program)
{
    static auto driver = Driver<void (*)(GLuint)>("glUseProgram");
    Note("glUseProgram(%u)", program);
    driver(program);
}

void glActiveTexture(GLenum unit)
{
    static auto driver = Driver<void (*)(GLenum)>("glActiveTexture");
    // The enum is recorded, not the unit index: unit 1 appears as 0x84c1, since GL_TEXTURE0 is
    // 0x84c0.
    Note("glActiveTexture(0x%x)", unit);
    driver(unit);
}

void glBindTexture(GLenum target, GLuint texture)
{
    static auto driver = Driver<void (*)(GLenum, GLuint)>("glBindTexture");
    Note("glBindTexture(0x%x, %u)", target, texture);
    driver(target, texture);
}

void glTexParameteri(GLenum target, GLenum name, GLint value)
{
    static auto driver = Driver<void (*)(GLenum, GLenum, GLint)>("glTexParameteri");
    Note("glTexParameteri(0x%x, 0x%x, 0x%x)", target, name, value);
    driver(target, name, value);
}

void glUniform1i(GLint location, GLint value)
{
    static auto driver = Driver<void (*)(GLint, GLint)>("glUniform1i");
    Note("glUniform1i(%d, %d)", location, value);
    driver(location, value);
}

void glUniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w)
{
    static auto driver = Driver<void (*)(GLint, GLfloat, GLfloat, GLfloat, GLfloat)>("glUniform4f");
    // The values are left out, so a test can tell which location was set but not to what.
    Note("glUniform4f(%d)", location);
    driver(location, x, y, z, w);
}

void glUniform4fv(GLint location, GLsizei count, const GLfloat *values)
{
    static auto driver = Driver<void (*)(GLint, GLsizei, const GLfloat *)>("glUniform4fv");
    Note("glUniform4fv(%d)", location);
    driver(location, count, values);
}

void glGetShaderiv(GLuint shader, GLenum name, GLint *value)
{
    static auto driver = Driver<void (*)(GLuint, GLenum, GLint *)>("glGetShaderiv");
    // The driver runs first so that the override is written last. Other queries, such as the
    // compile status, keep the driver's result.
    driver(shader, name, value);
    if (name == GL_INFO_LOG_LENGTH && infoLogLength != -1)
        *value = infoLogLength;
}

void glGetProgramiv(GLuint program, GLenum name, GLint *value)
{
    static auto driver = Driver<void (*)(GLuint, GLenum, GLint *)>("glGetProgramiv");
    driver(program, name, value);
    // The same override serves shaders and programs, so setting it affects both kinds of log
    // query.
    if (name == GL_INFO_LOG_LENGTH && infoLogLength != -1)
        *value = infoLogLength;
}
}
