// Hand-written generic programs against the generic programs of the same keys, on a headless
// GL context: creating the programs of the 7 vertex and 108 fragment keys (the hand-written
// text looked up and compiled, against the generic text generated, translated and compiled),
// and filling a 1024 x 600 target with one quad through the hand-written and through the
// generic fragment program of a few keys. Goal: the hand-written programs are never slower to
// create or to draw.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AllVaryingsVertex.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HandWrittenProgramKeys.h"
#include "HeadlessGL.h"

namespace
{
constexpr GLsizei kFillWidth = 1024;
constexpr GLsizei kFillHeight = 600;

// Keys filled: base texture with vertex colour, per-pixel light, lightmap, fog over an
// overlay texture, and the normal-mapped specular key.
const u64 kFillKeys[] = {0x101, 0x300, 0x200101, 0x100309, 0x40000741};

// Fragment uniforms the programs may read, so that they shade (and keep) their fragments.
const struct
{
    const char *name;
    float value[4];
} kUniforms[] = {
    {"uFPAlphaParams", {0.0f, 0.0f, 0.0f, 1.0f}},   {"uFPFogParams", {0.3f, 0.6f, 0.9f, 0.7f}},
    {"uFPSpecular", {0.6f, 0.5f, 0.4f, 6.0f}},      {"uFPLight0Dir", {0.3f, 0.4f, 0.866f, 0.0f}},
    {"uFPLight0Half", {0.2f, 0.1f, 0.9747f, 0.0f}}, {"uFPLight0Color", {0.5f, 0.4f, 0.3f, 1.0f}},
    {"uFPLight0Pos", {0.5f, 0.3f, -0.5f, 0.35f}},   {"uFPEffectParams", {0.04f, 0.02f, 0.0f, 0.0f}},
};

struct Key
{
    u64 key;
    bool vertex;
};

struct Setup
{
    HeadlessGL gl;
    bool ready = false;
    GFXDevice *device = nullptr;
    std::vector<Key> keys;
    GLuint target = 0, framebuffer = 0, quad = 0;
    GLuint textures[3] = {};

    Setup()
    {
        // Every compile is a real one: Mesa's shader cache answers repeated texts otherwise.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (!gl.Open())
            return;
        // The limits the generic vertex text reads.
        device = new GFXDevice;
        GLint units = 0, vertexUniforms = 0;
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vertexUniforms);
        device->caps.maxTextureUnits = units > 8 ? 8 : u32(units);
        device->caps.maxVertexUniforms = u32(vertexUniforms);
        for (u64 key : kHandWrittenVertexKeys)
            keys.push_back({key, true});
        for (const HandWrittenFragmentKey &k : kHandWrittenFragmentKeys)
            keys.push_back({k.key, false});

        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFillWidth, kFillHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return;
        glViewport(0, 0, kFillWidth, kFillHeight);
        static const float corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        glGenBuffers(1, &quad);
        glBindBuffer(GL_ARRAY_BUFFER, quad);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        // Textures of 256 x 256 texels, filtered, on the first three units.
        glGenTextures(3, textures);
        std::vector<u8> texels(256 * 256 * 4);
        u32 seed = 12345;
        for (int unit = 0; unit < 3; ++unit)
        {
            for (u8 &texel : texels)
            {
                seed = seed * 1103515245u + 12345u;
                texel = u8(seed >> 16);
            }
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        ready = true;
    }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

// Compiles and checks one text, then lets it go, as a creation that keeps it would pay.
bool Compile(bool vertex, const char *text)
{
    const GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    glDeleteShader(shader);
    return compiled != 0;
}

bool CreateHandWritten(const Key &k)
{
    return Compile(k.vertex, k.vertex ? GFXDevice::GetHandWrittenVertexProgram(k.key)
                                      : GFXDevice::GetHandWrittenFragmentProgram(k.key));
}

bool CreateGeneric(const Setup &setup, const Key &k)
{
    const char *text = k.vertex ? setup.device->BuildGenericVertexProgramText(k.key)
                                : GFXDevice::BuildGenericFragmentProgramText(k.key);
    return Compile(k.vertex, GFXDevice::TranslateProgramTextToGLSL(k.key, text));
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

GLuint CompileKept(GLenum stage, const char *text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The fragment text linked with the vertex shader that writes every varying it may read.
GLuint LinkFill(const char *fragmentText)
{
    const bool vec4Coords = std::strstr(fragmentText, "vec4 vTexCoord0;") != nullptr;
    const std::string vertexText = std::string(AllVaryingsVertex::kHead) +
                                   (vec4Coords ? AllVaryingsVertex::kCoords4 : AllVaryingsVertex::kCoords2) +
                                   AllVaryingsVertex::kTail;
    const GLuint vertex = CompileKept(GL_VERTEX_SHADER, vertexText.c_str());
    const GLuint fragment = CompileKept(GL_FRAGMENT_SHADER, fragmentText);
    GLuint program = 0;
    if (vertex && fragment)
    {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "aPosition");
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            glDeleteProgram(program);
            program = 0;
        }
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}
// The fill program of a fragment text with its uniforms and samplers set; 0 when it does not
// link.
GLuint FillProgram(const char *fragmentText)
{
    const GLuint program = LinkFill(fragmentText);
    if (!program)
        return 0;
    glUseProgram(program);
    for (const auto &uniform : kUniforms)
        glUniform4fv(glGetUniformLocation(program, uniform.name), 1, uniform.value);
    for (int unit = 0; unit < 3; ++unit)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "uFPTexture%d", unit);
        glUniform1i(glGetUniformLocation(program, name), unit);
    }
    return program;
}

// One waited-for fill with the program, in seconds.
double TimeFill(GLuint program)
{
    glUseProgram(program);
    const auto start = std::chrono::steady_clock::now();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    return Seconds(start);
}
} // namespace

static void BM_CreateHandWritten(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless GL context");
    for (auto _ : state)
    {
        for (const Key &k : setup.keys)
            benchmark::DoNotOptimize(CreateHandWritten(k));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(setup.keys.size()));
}
BENCHMARK(BM_CreateHandWritten)->Unit(benchmark::kMillisecond);

static void BM_CreateGeneric(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless GL context");
    for (auto _ : state)
    {
        for (const Key &k : setup.keys)
            benchmark::DoNotOptimize(CreateGeneric(setup, k));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(setup.keys.size()));
}
BENCHMARK(BM_CreateGeneric)->Unit(benchmark::kMillisecond);

// Both alternated in one run, the best of five rounds of each per key: ms per program and the
// ratio of hand-written to generic; how many keys were faster generic.
static void BM_CreationRatio(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless GL context");
    double hand = 0, generic = 0, slower = 0;
    for (auto _ : state)
    {
        hand = generic = slower = 0;
        for (const Key &k : setup.keys)
        {
            double h = 1e9, g = 1e9;
            for (int round = 0; round < 5; ++round)
            {
                auto start = std::chrono::steady_clock::now();
                CreateHandWritten(k);
                const double ht = Seconds(start);
                start = std::chrono::steady_clock::now();
                CreateGeneric(setup, k);
                const double gt = Seconds(start);
                h = ht < h ? ht : h;
                g = gt < g ? gt : g;
            }
            hand += h;
            generic += g;
            slower += h > g;
        }
    }
    const double count = double(setup.keys.size());
    state.counters["hand_ms_per_program"] = hand / count * 1e3;
    state.counters["generic_ms_per_program"] = generic / count * 1e3;
    state.counters["ratio"] = hand / generic;
    state.counters["keys_slower_hand"] = slower;
}
BENCHMARK(BM_CreationRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

// One 1024 x 600 quad through the fragment program of kFillKeys[range(0)]: hand-written
// (range(1) = 0) or generic (1), waited for.
static void BM_Fill(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless GL context");
    const u64 key = kFillKeys[state.range(0)];
    const bool generic = state.range(1) != 0;
    const char *text =
        generic ? GFXDevice::TranslateProgramTextToGLSL(key, GFXDevice::BuildGenericFragmentProgramText(key))
                : GFXDevice::GetHandWrittenFragmentProgram(key);
    const GLuint program = FillProgram(text);
    if (!program)
        return state.SkipWithError("the program does not link");
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    for (auto _ : state)
    {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
    glUseProgram(0);
    glDeleteProgram(program);
    char label[48];
    std::snprintf(label, sizeof(label), "%s 0x%08x%08x", generic ? "generic" : "hand-written", u32(key >> 32),
                  u32(key));
    state.SetLabel(label);
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kFillWidth) * kFillHeight * 1e-6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Fill)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.2);

// Per fill key, hand-written and generic fills alternated, the best of 15 each: the ratio of
// hand-written to generic time (below 1: the hand-written program fills faster).
static void BM_FillRatio(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless GL context");
    GLuint programs[2][sizeof(kFillKeys) / sizeof(kFillKeys[0])] = {};
    for (size_t i = 0; i < sizeof(kFillKeys) / sizeof(kFillKeys[0]); ++i)
    {
        const u64 key = kFillKeys[i];
        programs[0][i] = FillProgram(GFXDevice::GetHandWrittenFragmentProgram(key));
        programs[1][i] = FillProgram(
            GFXDevice::TranslateProgramTextToGLSL(key, GFXDevice::BuildGenericFragmentProgramText(key)));
        if (!programs[0][i] || !programs[1][i])
            return state.SkipWithError("a program does not link");
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizeof(kFillKeys) / sizeof(kFillKeys[0]); ++i)
        {
            double best[2] = {1e9, 1e9};
            for (int round = 0; round < 15; ++round)
            {
                for (int kind = 0; kind < 2; ++kind)
                {
                    const double t = TimeFill(programs[kind][i]);
                    best[kind] = t < best[kind] ? t : best[kind];
                }
            }
            char name[32];
            std::snprintf(name, sizeof(name), "ratio_%llx", static_cast<unsigned long long>(kFillKeys[i]));
            state.counters[name] = best[0] / best[1];
        }
    }
    glUseProgram(0);
    for (auto &kind : programs)
        for (GLuint program : kind)
            glDeleteProgram(program);
}
BENCHMARK(BM_FillRatio)->Unit(benchmark::kMillisecond)->Iterations(1);
