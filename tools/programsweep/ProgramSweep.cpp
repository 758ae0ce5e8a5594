// qel-program-sweep: generates the generic vertex and fragment program texts of a sample of
// keys (ProgramSweepKeys.h), translates them to GLSL ES and compiles each on a headless GL
// context; every text the compiler refuses is printed with its key and the compiler's log.
// Usage: qel-program-sweep [--random N] [--seed S]   (exit status 1 when any text is refused)
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "HeadlessGL.h"
#include "ProgramSweepKeys.h"

namespace
{
// True when GL compiles the source; otherwise prints why, unless quiet.
bool Compile(GLenum stage, u64 key, const char *glsl, bool quiet = false)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &glsl, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled && !quiet)
    {
        char log[4096] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::printf("%s key 0x%08x%08x refused:\n%s\n%s\n", stage == GL_VERTEX_SHADER ? "vertex" : "fragment",
                    u32(key >> 32), u32(key), log, glsl);
    }
    glDeleteShader(shader);
    return compiled != 0;
}

u32 Sweep(GLenum stage, const std::vector<u64> &keys, const GFXDevice &device)
{
    u32 refused = 0;
    for (u64 key : keys)
    {
        const char *text = stage == GL_VERTEX_SHADER ? device.BuildGenericVertexProgramText(key)
                                                     : GFXDevice::BuildGenericFragmentProgramText(key);
        refused += !Compile(stage, key, GFXDevice::TranslateProgramTextToGLSL(key, text));
    }
    return refused;
}
} // namespace

int main(int argc, char **argv)
{
    u32 randomCount = 150, seed = 1;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!std::strcmp(argv[i], "--random"))
            randomCount = u32(std::strtoul(argv[i + 1], nullptr, 10));
        else if (!std::strcmp(argv[i], "--seed"))
            seed = u32(std::strtoul(argv[i + 1], nullptr, 10));
    }
    HeadlessGL gl;
    if (!gl.Open())
    {
        std::fprintf(stderr, "qel-program-sweep: no GL context\n");
        return 2;
    }
    // The limits the GLES2 back end reads at start-up.
    GFXDevice *device = new GFXDevice;
    GLint units = 0, vertexUniforms = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vertexUniforms);
    device->caps.maxTextureUnits = units > 8 ? 8 : u32(units);
    device->caps.maxVertexUniforms = u32(vertexUniforms);

    const std::vector<u64> vertexKeys = ProgramSweepKeys::VertexKeys(randomCount, seed);
    const std::vector<u64> fragmentKeys = ProgramSweepKeys::FragmentKeys(randomCount, seed);
    u32 refused =
        Sweep(GL_VERTEX_SHADER, vertexKeys, *device) + Sweep(GL_FRAGMENT_SHADER, fragmentKeys, *device);
    // GLSL ES has no rectangle samplers, so a key with the base rectangle texture (which the
    // GLES2 device never sets) must be refused: proof that the sweep sees a refusal at all.
    GFXFragmentProgramDesc rectangle = {};
    rectangle.effectMode = 1;
    rectangle.baseRectangle = 1;
    const u64 rectangleKey = GFXProgramKeyLayout::PackFragment(rectangle);
    if (Compile(GL_FRAGMENT_SHADER, rectangleKey,
                GFXDevice::TranslateProgramTextToGLSL(
                    rectangleKey, GFXDevice::BuildGenericFragmentProgramText(rectangleKey)),
                true))
    {
        std::printf("a rectangle texture key compiled: the compiler check is not working\n");
        ++refused;
    }
    std::printf("%zu vertex and %zu fragment programs compiled, %u refused\n", vertexKeys.size(),
                fragmentKeys.size(), refused);
    delete device;
    return refused ? 1 : 0;
}
