// GLES2 back end: compiling program texts into shader objects, and the vertex uniform table.
#include <GLES2/gl2.h>

#include <cstdio>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Programs.h"

namespace GFXDeviceGLES2
{
namespace
{
// Names are short: the longest, "uVPModelViewProjRow3", has 20 characters.
typedef char UniformName[24];

// Maps each vertex uniform index to its GLSL name. The slots are fixed by the index arithmetic in
// the constructor, which fills 0 to 72, so kVertexUniformCount must be at least 73 and any
// renumbering has to be made here too.
struct VertexTable
{
    UniformName names[kVertexUniformCount];

    VertexTable()
    {
        static const char *const kLightParts[4] = {"Dir", "Half", "Color", "Pos"};
        for (u32 r = 0; r < 4; ++r)
        {
            // Slots 0 to 3 and 7 to 10; the three ITRow names of the next loop fill the gap at 4
            // to 6.
            std::snprintf(names[r], sizeof(UniformName), "uVPModelViewRow%u", r);
            std::snprintf(names[7 + r], sizeof(UniformName), "uVPModelViewProjRow%u", r);
        }
        for (u32 r = 0; r < 3; ++r)
            std::snprintf(names[4 + r], sizeof(UniformName), "uVPModelViewITRow%u", r);
        std::snprintf(names[11], sizeof(UniformName), "uVPModelMatrixRow1");
        for (u32 r = 0; r < 4; ++r)
        {
            // Grouped by row, then by the number after TexGen: s = 2, r = 1 gives slot 12 + 4 + 2
            // = 18, "uVPTexGen2Row1". The TexMod names from slot 28 follow the same order with two
            // rows.
            for (u32 s = 0; s < 4; ++s)
                std::snprintf(names[12 + 4 * r + s], sizeof(UniformName), "uVPTexGen%uRow%u", s, r);
        }
        for (u32 r = 0; r < 2; ++r)
        {
            for (u32 s = 0; s < 4; ++s)
                std::snprintf(names[28 + 4 * r + s], sizeof(UniformName), "uVPTexMod%uRow%u", s, r);
        }
        std::snprintf(names[36], sizeof(UniformName), "uVPHeightFogParams");
        std::snprintf(names[37], sizeof(UniformName), "uVPEmissive");
        std::snprintf(names[38], sizeof(UniformName), "uVPShininess");
        std::snprintf(names[39], sizeof(UniformName), "uVPSpecular");
        for (u32 light = 0; light < 6; ++light)
        {
            // Four consecutive slots per light, in kLightParts order: light 3 with k = 2 is slot
            // 40 + 12 + 2 = 54, "uVPLight3Color".
            for (u32 k = 0; k < 4; ++k)
                std::snprintf(names[40 + 4 * light + k], sizeof(UniformName), "uVPLight%u%s", light,
                              kLightParts[k]);
        }
        for (u32 i = 0; i < 8; ++i)
            std::snprintf(names[64 + i], sizeof(UniformName), "uVPCustom%u", i);
        std::snprintf(names[72], sizeof(UniformName), "uVPSkinMatrices");
    }
};

// The compiler's or linker's log, when it says more than an empty line: its length from GL is
// checked before a buffer of length + 4 bytes is made.
template <typename GetLength, typename GetLog>
void ReportLog(const char *format, GetLength getLength, GetLog getLog)
{
    // Stays 0 if the GL query fails, which ends the report below.
    GLint length = 0;
    getLength(&length);
    // GL counts the terminator in the length, so 1 means an empty log. Widening to u64 before the
    // addition keeps a huge length from overflowing.
    if (length <= 1 || u64(length) + 4 > kMaxInfoLogBytes)
        return;
    const u32 bytes = u32(length) + 4;
    char *buffer = static_cast<char *>(Memory::Alloc(bytes, kMemShaders, __FILE__, __LINE__));
    if (!buffer)
        return;
    GLsizei written = 0;
    getLog(GLsizei(length), &written, buffer);
    // `written` excludes the terminator. If GL writes nothing it is still 0 and the text becomes
    // empty; a count outside the log's length ends the text at its last byte instead.
    buffer[written >= 0 && written < length ? written : length - 1] = '\0';
    Log::WarningF(kLogRendering, format, buffer);
    Memory::Free(buffer, bytes);
}
} // namespace

const char *GetVertexUniformName(u32 index)
{
    // Built on the first call and kept for the process, so returned names stay valid and callers
    // must not free them.
    static const VertexTable table;
    return index < kVertexUniformCount ? table.names[index] : nullptr;
}

void ReportShaderLog(u32 shader, const char *format)
{
    ReportLog(
        format, [shader](GLint *length) { glGetShaderiv(shader, GL_INFO_LOG_LENGTH, length); },
        [shader](GLsizei size, GLsizei *written, char *out)
        { glGetShaderInfoLog(shader, size, written, out); });
}

void ReportProgramLog(u32 program, const char *format)
{
    ReportLog(
        format, [program](GLint *length) { glGetProgramiv(program, GL_INFO_LOG_LENGTH, length); },
        [program](GLsizei size, GLsizei *written, char *out)
        { glGetProgramInfoLog(program, size, written, out); });
}

// Needs a current context. Returns a shader object the caller must delete, or 0 on failure.
u32 CompileShader(bool fragment, const char *text)
{
    if (!text)
        return 0;
    const GLuint shader = glCreateShader(fragment ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    if (!shader)
        return 0;
    // The null length array makes GL read up to the terminator; GL copies the text, so the caller
    // may release it afterwards.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    // The log belongs to the shader object, so it is read before the deletion.
    ReportShaderLog(shader,
                    fragment ? "Error compiling fragment shader : %s" : "Error compiling vertex shader : %s");
    glDeleteShader(shader);
    return 0;
}
} // namespace GFXDeviceGLES2
