// qel-handwritten-check: compiles every hand-written program text on a headless GL context,
// links each fragment text with a vertex shader that writes every varying, and renders each
// fragment key not marked as differing with its hand-written and with its generic program
// (generated and translated) over the same varyings, textures and uniforms: the two must give
// the same pixels within one step of 8-bit colour, discards included. The keys that differ
// are checked against their own formulas on flat inputs.
// Usage: qel-handwritten-check   (exit status 1 on any failure)
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AllVaryingsVertex.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HandWrittenProgramKeys.h"
#include "HeadlessGL.h"

namespace
{
constexpr int kSize = 16;

GLuint Compile(GLenum stage, const char *text, const char *what)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    std::printf("%s refused:\n%s\n%s\n", what, log, text);
    glDeleteShader(shader);
    return 0;
}

GLuint Link(GLuint vertex, GLuint fragment, const char *what)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "aPosition");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return program;
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    std::printf("%s does not link:\n%s\n", what, log);
    glDeleteProgram(program);
    return 0;
}

struct Uniform
{
    const char *name;
    float value[4];
};

// The fragment uniforms every program may read; the alpha parameters' z is 0, as the device
// loads it for every generic draw.
const Uniform kUniforms[] = {
    {"uFPAlphaParams", {0.25f, 0.0f, 0.0f, 0.85f}},  {"uFPFogParams", {0.3f, 0.6f, 0.9f, 0.7f}},
    {"uFPSpecular", {0.6f, 0.5f, 0.4f, 6.0f}},       {"uFPLight0Dir", {0.3f, 0.4f, 0.866f, 0.0f}},
    {"uFPLight1Dir", {-0.5f, 0.2f, 0.8426f, 0.0f}},  {"uFPLight2Dir", {0.1f, -0.6f, 0.7937f, 0.0f}},
    {"uFPLight0Half", {0.2f, 0.1f, 0.9747f, 0.0f}},  {"uFPLight1Half", {-0.3f, 0.3f, 0.9055f, 0.0f}},
    {"uFPLight2Half", {0.0f, -0.4f, 0.9165f, 0.0f}}, {"uFPLight0Color", {0.5f, 0.4f, 0.3f, 1.0f}},
    {"uFPLight1Color", {0.2f, 0.3f, 0.5f, 1.0f}},    {"uFPLight2Color", {0.3f, 0.2f, 0.1f, 1.0f}},
    {"uFPLight0Pos", {0.5f, 0.3f, -0.5f, 0.35f}},    {"uFPLight1Pos", {-0.6f, 0.4f, -1.0f, 0.3f}},
    {"uFPFresnel", {0.7f, 0.5f, 0.2f, 0.6f}},        {"uFPEffectParams", {0.04f, 0.02f, 0.0f, 0.0f}},
};

class Checker
{
  public:
    bool Open()
    {
        if (!gl.Open())
            return false;
        static const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        glGenBuffers(1, &quadBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        // An 8-bit RGBA target: the pbuffer's own format may have fewer bits and no alpha.
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        glViewport(0, 0, kSize, kSize);
        glGenTextures(3, textures);
        u32 seed = 12345;
        for (int unit = 0; unit < 3; ++unit)
        {
            u8 texels[8 * 8 * 4];
            for (u8 &texel : texels)
            {
                seed = seed * 1103515245u + 12345u;
                texel = u8(seed >> 16);
            }
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        return true;
    }

    // Fills unit `unit` with one texel of the colour (0..255).
    void Flat(int unit, const u8 rgba[4])
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }

    // The vertex shader writing every varying, texture coordinates as vec2 or vec4.
    GLuint VertexShader(bool vec4Coords)
    {
        GLuint &shader = vec4Coords ? vertex4 : vertex2;
        if (!shader)
        {
            char text[4096];
            std::snprintf(text, sizeof(text), "%s%s%s", AllVaryingsVertex::kHead,
                          vec4Coords ? AllVaryingsVertex::kCoords4 : AllVaryingsVertex::kCoords2,
                          AllVaryingsVertex::kTail);
            shader = Compile(GL_VERTEX_SHADER, text, "test vertex shader");
        }
        return shader;
    }

    // Renders the quad with the fragment text into `pixels`; false when it does not compile
    // or link. `alphaRef` overrides uFPAlphaParams x (and w) when not negative; `flat` gives
    // every fragment the colour `color` and no fog.
    bool Render(const char *fragmentText, const char *what, u8 pixels[kSize * kSize * 4],
                const float *alphaParams, const float *flatColor)
    {
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        const bool vec4Coords = std::strstr(fragmentText, "vec4 vTexCoord0;") != nullptr;
        const GLuint vertex = VertexShader(vec4Coords);
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentText, what);
        if (!vertex || !fragment)
            return false;
        const GLuint program = Link(vertex, fragment, what);
        glDeleteShader(fragment);
        if (!program)
            return false;
        glUseProgram(program);
        for (const Uniform &uniform : kUniforms)
            glUniform4fv(glGetUniformLocation(program, uniform.name), 1, uniform.value);
        if (alphaParams)
            glUniform4fv(glGetUniformLocation(program, "uFPAlphaParams"), 1, alphaParams);
        static const float noColor[4] = {};
        glUniform4fv(glGetUniformLocation(program, "uTestColor"), 1, flatColor ? flatColor : noColor);
        glUniform1f(glGetUniformLocation(program, "uTestFlat"), flatColor ? 1.0f : 0.0f);
        for (int unit = 0; unit < 3; ++unit)
        {
            const char names[3][12] = {"uFPTexture0", "uFPTexture1", "uFPTexture2"};
            glUniform1i(glGetUniformLocation(program, names[unit]), unit);
        }
        // A clear colour no program writes marks the discarded fragments.
        glClearColor(0.0f, 1.0f, 0.0f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glUseProgram(0);
        glDeleteProgram(program);
        return glGetError() == GL_NO_ERROR;
    }

  private:
    HeadlessGL gl;
    GLuint quadBuffer = 0;
    GLuint target = 0, framebuffer = 0;
    GLuint textures[3] = {};
    GLuint vertex2 = 0, vertex4 = 0;
};

// The largest difference of any channel of any pixel, and where.
int Compare(const u8 *a, const u8 *b, int *where)
{
    int worst = 0;
    for (int i = 0; i < kSize * kSize * 4; ++i)
    {
        const int difference = std::abs(int(a[i]) - int(b[i]));
        if (difference > worst)
        {
            worst = difference;
            *where = i;
        }
    }
    return worst;
}

bool Near(const u8 *pixel, const float expected[4], const char *what)
{
    for (int c = 0; c < 4; ++c)
    {
        const float value = expected[c] < 0.0f ? 0.0f : expected[c] > 1.0f ? 1.0f : expected[c];
        if (std::fabs(pixel[c] - value * 255.0f) > 1.5f)
        {
            std::printf("%s: pixel (%d %d %d %d), expected (%.1f %.1f %.1f %.1f)\n", what, pixel[0], pixel[1],
                        pixel[2], pixel[3], expected[0] * 255, expected[1] * 255, expected[2] * 255,
                        expected[3] * 255);
            return false;
        }
    }
    return true;
}

u32 CheckAgreement(Checker &checker)
{
    u32 failures = 0, compared = 0;
    static u8 hand[kSize * kSize * 4], generic[kSize * kSize * 4];
    for (const HandWrittenFragmentKey &entry : kHandWrittenFragmentKeys)
    {
        char what[64];
        std::snprintf(what, sizeof(what), "fragment key 0x%08x%08x", u32(entry.key >> 32), u32(entry.key));
        const char *text = GFXDevice::GetHandWrittenFragmentProgram(entry.key);
        if (!checker.Render(text, what, hand, nullptr, nullptr))
        {
            ++failures;
            continue;
        }
        if (entry.differs)
            continue;
        const char *glsl = GFXDevice::TranslateProgramTextToGLSL(
            entry.key, GFXDevice::BuildGenericFragmentProgramText(entry.key));
        if (!checker.Render(glsl, what, generic, nullptr, nullptr))
        {
            ++failures;
            continue;
        }
        int where = 0;
        if (Compare(hand, generic, &where) > 1)
        {
            std::printf("%s: hand-written (%d %d %d %d) and generic (%d %d %d %d) differ at pixel %d\n%s\n",
                        what, hand[where & ~3], hand[(where & ~3) + 1], hand[(where & ~3) + 2],
                        hand[(where & ~3) + 3], generic[where & ~3], generic[(where & ~3) + 1],
                        generic[(where & ~3) + 2], generic[(where & ~3) + 3], where / 4, glsl);
            ++failures;
        }
        ++compared;
    }
    std::printf("%u fragment keys agree with their generic programs\n", compared);
    return failures;
}

// With the alpha test, a fragment whose alpha equals the reference exactly is discarded by
// the hand-written and by the generic program: every texture alpha, the vertex alpha and the
// opacity are set so that the alpha is exactly 128/255, the reference.
u32 CheckAlphaTestEquality(Checker &checker)
{
    u32 failures = 0;
    static u8 pixels[kSize * kSize * 4];
    const u8 texel[4] = {200, 100, 50, 128};
    for (int unit = 0; unit < 3; ++unit)
        checker.Flat(unit, texel);
    const float color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (const HandWrittenFragmentKey &entry : kHandWrittenFragmentKeys)
    {
        const char *text = GFXDevice::GetHandWrittenFragmentProgram(entry.key);
        if (entry.differs || !std::strstr(text, "discard"))
            continue;
        // The alpha is the opacity alone without a texture (effect mode 0) or when taken
        // from the parameters (bit 10), else the texture alpha times the opacity.
        const bool opacityAlone = (entry.key & 63) == 0 || ((entry.key >> 10) & 1);
        const float params[4] = {128 / 255.0f, 0.0f, 0.0f, opacityAlone ? 128 / 255.0f : 1.0f};
        const char *glsl = GFXDevice::TranslateProgramTextToGLSL(
            entry.key, GFXDevice::BuildGenericFragmentProgramText(entry.key));
        for (const char *program : {text, glsl})
        {
            checker.Render(program, "alpha test", pixels, params, color);
            for (int i = 0; i < kSize * kSize; ++i)
                if (pixels[i * 4] != 0 || pixels[i * 4 + 1] != 255)
                {
                    std::printf("fragment key 0x%08x%08x (%s): an alpha equal to the reference was kept\n",
                                u32(entry.key >> 32), u32(entry.key),
                                program == text ? "hand-written" : "generic");
                    ++failures;
                    break;
                }
        }
    }
    return failures;
}

// The keys whose programs are not the generic ones, on flat colours and textures.
u32 CheckDiffering(Checker &checker)
{
    u32 failures = 0;
    static u8 pixels[kSize * kSize * 4];
    const u8 base[4] = {102, 153, 51, 204}, second[4] = {128, 153, 26, 77}, black[4] = {0, 0, 0, 255};
    const float bt[4] = {102 / 255.0f, 153 / 255.0f, 51 / 255.0f, 204 / 255.0f};
    const float e[4] = {128 / 255.0f, 153 / 255.0f, 26 / 255.0f, 77 / 255.0f};
    const float color[4] = {0.5f, 0.4f, 0.9f, 0.6f};
    const float opacity = 0.85f;
    // Burst map: Bt × min(E + Bt, 1) × c × 2, alpha Bt.a × A.a.
    checker.Flat(0, base);
    checker.Flat(1, second);
    for (u64 key : {0x107ull, 0x20107ull})
    {
        float expected[4];
        for (int c = 0; c < 3; ++c)
            expected[c] = bt[c] * std::fmin(e[c] + bt[c], 1.0f) * color[c] * 2.0f;
        expected[3] = bt[3] * opacity;
        checker.Render(GFXDevice::GetHandWrittenFragmentProgram(key), "burst", pixels, nullptr, color);
        failures += !Near(pixels, expected, "burst key");
    }
    // Base + second texture with vertex alpha: (Bt + E) × c × 2, alpha Bt.a × c.a × A.a.
    {
        float expected[4];
        for (int c = 0; c < 3; ++c)
            expected[c] = (bt[c] + e[c]) * color[c] * 2.0f;
        expected[3] = bt[3] * color[3] * opacity;
        checker.Render(GFXDevice::GetHandWrittenFragmentProgram(0x146), "additive", pixels, nullptr, color);
        failures += !Near(pixels, expected, "key 0x146");
    }
    // A vertex colour of 0.5 over a black lightmap stays 0.5.
    {
        checker.Flat(0, black);
        const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        const float expected[4] = {0.5f, 0.5f, 0.5f, opacity};
        checker.Render(GFXDevice::GetHandWrittenFragmentProgram(0x200100), "lightmap", pixels, nullptr, half);
        failures += !Near(pixels, expected, "key 0x200100");
    }
    // The light sum over the base texture is not clamped: (c + M) × Bt × 2 with c + M > 1.
    {
        const u8 lightmap[4] = {153, 153, 153, 255}, dim[4] = {51, 77, 26, 230};
        checker.Flat(0, lightmap);
        checker.Flat(1, dim);
        const float bright[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        float expected[4];
        const float d[4] = {51 / 255.0f, 77 / 255.0f, 26 / 255.0f, 230 / 255.0f};
        for (int c = 0; c < 3; ++c)
            expected[c] = std::fmin(d[c] * (0.8f + 0.6f) * 2.0f, 1.0f);
        expected[3] = d[3] * opacity;
        checker.Render(GFXDevice::GetHandWrittenFragmentProgram(0x200301), "lightmap", pixels, nullptr,
                       bright);
        failures += !Near(pixels, expected, "key 0x200301");
    }
    return failures;
}
// The hand-written vertex programs against the generic ones (generated for a device with
// `units` texture units and translated): a quad of four vertices with different attributes,
// drawn with fragment shaders that show one group of varyings each. Position (the covered
// pixels), texture coordinates and colour agree while the specular colour is black; the
// fogged texts write the clip-space w as the fog coordinate; the lit texts add the specular
// term.
const char *const kShowVaryings[] = {
    "varying lowp vec4 vColor;\nvoid main()\n{\n    gl_FragColor = vColor;\n}\n",
    "varying mediump vec2 vTexCoord0;\nvarying mediump vec2 vTexCoord1;\nvoid main()\n{\n"
    "    gl_FragColor = vec4(vTexCoord0, vTexCoord1);\n}\n",
    "varying mediump vec2 vTexCoord2;\nvarying mediump vec2 vTexCoord3;\nvoid main()\n{\n"
    "    gl_FragColor = vec4(vTexCoord2, vTexCoord3);\n}\n",
    // The fog coordinate over the clip-space w (gl_FragCoord.w is 1 / w), halved.
    "varying mediump float vFogCoord;\nvoid main()\n{\n    gl_FragColor = vec4(vFogCoord * gl_FragCoord.w * "
    "0.5);\n}\n",
};

struct VertexUniform
{
    const char *name;
    float value[4];
};

// Clip w runs from 1 to 1.5 over the quad (the w row reads the position's z), which covers
// the whole target.
const VertexUniform kVertexUniforms[] = {
    {"uVPModelViewProjRow0", {0.9f, 0.1f, 0.0f, 0.0f}}, {"uVPModelViewProjRow1", {-0.1f, 0.9f, 0.0f, 0.0f}},
    {"uVPModelViewProjRow2", {0.0f, 0.0f, 0.2f, 0.0f}}, {"uVPModelViewProjRow3", {0.0f, 0.0f, 0.25f, 1.0f}},
    {"uVPModelViewITRow0", {1.0f, 0.0f, 0.0f, 0.0f}},   {"uVPModelViewITRow1", {0.0f, 0.8f, 0.6f, 0.0f}},
    {"uVPModelViewITRow2", {0.0f, -0.6f, 0.8f, 0.0f}},  {"uVPEmissive", {0.2f, 0.15f, 0.1f, 1.0f}},
    {"uVPShininess", {8.0f, 0.0f, 0.0f, 0.0f}},         {"uVPSpecular", {0.0f, 0.0f, 0.0f, 0.0f}},
    {"uVPLight0Dir", {0.0f, 0.6f, 0.8f, 0.0f}},         {"uVPLight0Half", {0.0f, 0.0f, 1.0f, 0.0f}},
    {"uVPLight0Color", {0.5f, 0.4f, 0.3f, 1.0f}},       {"uVPHeightFogParams", {0.0f, 0.0f, -0.3f, 0.0f}},
};

// The quad's attributes by location: position, normal, two coordinate sets, lightmap
// coordinates and colour.
const char *const kAttributeNames[] = {"aPosition",  "aNormal",   "aTexCoord0",
                                       "aTexCoord1", "aLmpCoord", "aColor"};
const float kAttributes[6][16] = {
    {-2.0f, -2.0f, 0.0f, 1.0f, 2.0f, -2.0f, 1.0f, 1.0f, -2.0f, 2.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 1.0f},
    {0.0f, 0.0f, 1.0f, 0.0f, 0.3f, 0.0f, 0.95f, 0.0f, 0.0f, 0.5f, 0.86f, 0.0f, -0.4f, 0.4f, 0.82f, 0.0f},
    {0.1f, 0.2f, 0.0f, 0.0f, 0.9f, 0.3f, 0.0f, 0.0f, 0.2f, 0.8f, 0.0f, 0.0f, 0.7f, 0.6f, 0.0f, 0.0f},
    {0.5f, 0.1f, 0.0f, 0.0f, 0.3f, 0.9f, 0.0f, 0.0f, 0.8f, 0.4f, 0.0f, 0.0f, 0.2f, 0.2f, 0.0f, 0.0f},
    {0.6f, 0.6f, 0.0f, 0.0f, 0.1f, 0.7f, 0.0f, 0.0f, 0.9f, 0.1f, 0.0f, 0.0f, 0.4f, 0.3f, 0.0f, 0.0f},
    {0.9f, 0.2f, 0.4f, 0.5f, 0.1f, 0.8f, 0.6f, 0.7f, 0.3f, 0.3f, 0.9f, 0.2f, 0.7f, 0.5f, 0.1f, 1.0f},
};

bool DrawVertexProgram(const char *vertexText, const char *fragmentText, const VertexUniform *overrides,
                       u32 overrideCount, u8 pixels[kSize * kSize * 4])
{
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexText, "vertex program");
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentText, "varying display");
    if (!vertex || !fragment)
        return false;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (GLuint location = 0; location < 6; ++location)
        glBindAttribLocation(program, location, kAttributeNames[location]);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        std::printf("vertex program does not link:\n%s\n", vertexText);
        glDeleteProgram(program);
        return false;
    }
    glUseProgram(program);
    for (const VertexUniform &uniform : kVertexUniforms)
        glUniform4fv(glGetUniformLocation(program, uniform.name), 1, uniform.value);
    for (u32 i = 0; i < overrideCount; ++i)
        glUniform4fv(glGetUniformLocation(program, overrides[i].name), 1, overrides[i].value);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLuint location = 0; location < 6; ++location)
    {
        glVertexAttribPointer(location, location == 1 ? 3 : 4, GL_FLOAT, GL_FALSE,
                              location == 1 ? 4 * sizeof(float) : 0, kAttributes[location]);
        glEnableVertexAttribArray(location);
    }
    glClearColor(0.0f, 1.0f, 0.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (GLuint location = 1; location < 6; ++location)
        glDisableVertexAttribArray(location);
    glUseProgram(0);
    glDeleteProgram(program);
    return true;
}

u32 CheckVertexPrograms(u32 units)
{
    u32 failures = 0;
    static u8 hand[kSize * kSize * 4], generic[kSize * kSize * 4];
    GFXDevice *device = new GFXDevice;
    device->caps.maxTextureUnits = units;
    GLint vertexUniforms = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vertexUniforms);
    device->caps.maxVertexUniforms = u32(vertexUniforms);
    for (u64 key : kHandWrittenVertexKeys)
    {
        const char *text = GFXDevice::GetHandWrittenVertexProgram(key);
        const char *glsl =
            GFXDevice::TranslateProgramTextToGLSL(key, device->BuildGenericVertexProgramText(key));
        // The translator's buffer is overwritten by the next call: keep a copy.
        static char genericText[GFXDevice::kGLSLTextCapacity];
        std::snprintf(genericText, sizeof(genericText), "%s", glsl);
        for (u32 show = 0; show < 3; ++show)
        {
            if (!DrawVertexProgram(text, kShowVaryings[show], nullptr, 0, hand) ||
                !DrawVertexProgram(genericText, kShowVaryings[show], nullptr, 0, generic))
            {
                ++failures;
                continue;
            }
            // The colour's alpha is 1: a pixel with the clear colour's alpha was not drawn.
            for (int i = 0; show == 0 && i < kSize * kSize; ++i)
                if (hand[i * 4 + 3] != 255)
                {
                    std::printf("vertex key 0x%08x%08x: pixel %d not covered\n", u32(key >> 32), u32(key), i);
                    ++failures;
                    break;
                }
            int where = 0;
            if (Compare(hand, generic, &where) > 1)
            {
                std::printf("vertex key 0x%08x%08x: varyings %u differ at pixel %d (%d against %d)\n%s\n",
                            u32(key >> 32), u32(key), show, where / 4, hand[where], generic[where],
                            genericText);
                ++failures;
            }
        }
        // Fogged: the fog coordinate is the clip-space w (1 to 1.5 over the quad) everywhere,
        // with no offset from the height-fog parameters.
        if (key & 0x01000000u)
        {
            if (!DrawVertexProgram(text, kShowVaryings[3], nullptr, 0, hand))
                ++failures;
            for (int i = 0; i < kSize * kSize; ++i)
                if (std::abs(int(hand[i * 4]) - 128) > 2)
                {
                    std::printf("vertex key 0x%08x%08x: fog coordinate over w %d / 255 at pixel %d\n",
                                u32(key >> 32), u32(key), hand[i * 4] * 2, i);
                    ++failures;
                    break;
                }
        }
        // Lit: a white specular colour with the normal along the half vector adds (1, 1, 1)
        // to the emissive plus diffuse colour (here black), where the generic program adds none.
        if (key & 8)
        {
            const VertexUniform white[] = {{"uVPSpecular", {1.0f, 1.0f, 1.0f, 0.0f}},
                                           {"uVPEmissive", {0.0f, 0.0f, 0.0f, 1.0f}},
                                           {"uVPLight0Color", {0.0f, 0.0f, 0.0f, 1.0f}},
                                           {"uVPShininess", {1.0f, 0.0f, 0.0f, 0.0f}},
                                           {"uVPModelViewITRow0", {0.0f, 0.0f, 0.0f, 0.0f}},
                                           {"uVPModelViewITRow1", {0.0f, 0.0f, 0.0f, 0.0f}},
                                           {"uVPModelViewITRow2", {0.0f, 0.0f, 1.0f, 0.0f}}};
            // These rows turn every normal of the quad into (0, 0, 1), the half vector.
            if (!DrawVertexProgram(text, kShowVaryings[0], white, 7, hand) ||
                !DrawVertexProgram(genericText, kShowVaryings[0], white, 7, generic))
                ++failures;
            else if (hand[0] < 250 || hand[1] < 250 || hand[2] < 250 || generic[0] > 5)
            {
                std::printf("vertex key 0x%08x%08x: specular (%d %d %d), generic %d\n", u32(key >> 32),
                            u32(key), hand[0], hand[1], hand[2], generic[0]);
                ++failures;
            }
        }
    }
    delete device;
    std::printf("%zu vertex keys checked\n",
                sizeof(kHandWrittenVertexKeys) / sizeof(kHandWrittenVertexKeys[0]));
    return failures;
}
} // namespace

int main()
{
    Checker checker;
    if (!checker.Open())
    {
        std::fprintf(stderr, "qel-handwritten-check: no GL context\n");
        return 2;
    }
    u32 failures = 0;
    for (u64 key : kHandWrittenVertexKeys)
    {
        char what[64];
        std::snprintf(what, sizeof(what), "vertex key 0x%08x%08x", u32(key >> 32), u32(key));
        const GLuint shader = Compile(GL_VERTEX_SHADER, GFXDevice::GetHandWrittenVertexProgram(key), what);
        failures += !shader;
        glDeleteShader(shader);
    }
    failures += CheckVertexPrograms(4);
    failures += CheckAgreement(checker);
    failures += CheckAlphaTestEquality(checker);
    failures += CheckDiffering(checker);
    std::printf("%u failures\n", failures);
    return failures ? 1 : 0;
}
