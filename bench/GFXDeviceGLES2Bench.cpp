// The GLES2 back end's state changes with real GL on the headless device: a frame of 1,000
// small draws alternating two materials (blending, depth, culling and a texture stage each),
// applied through the render-state cache, and the same frame with every state forced dirty
// before each draw, as a path without a cache would send it. The GL calls are counted on
// their way to Mesa, all of them and the render-state calls the cache decides on (the
// texture units, attribute arrays and uniforms are sent at every draw either way); the goal
// is at most a third of the state calls, and frames no slower, with the cache. The uniform
// upload of one draw is timed beside it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <GLES2/gl2.h>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u32 kDraws = 1000;
const u16 kFrameSide = 256;
// Every counted call, and the render-state calls among them (what the cache decides).
u64 glCalls = 0;
u64 stateCalls = 0;

template <typename Function> Function Driver(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

// Every GL call the back end makes in a frame passes through here and is counted.
#define QEL_COUNTED(name, parameters, arguments)                                                             \
    extern "C" void name parameters                                                                          \
    {                                                                                                        \
        static auto driver = Driver<void(*) parameters>(#name);                                              \
        ++glCalls;                                                                                           \
        driver arguments;                                                                                    \
    }
// The render-state calls, counted twice.
#define QEL_COUNTED_STATE(name, parameters, arguments)                                                       \
    extern "C" void name parameters                                                                          \
    {                                                                                                        \
        static auto driver = Driver<void(*) parameters>(#name);                                              \
        ++glCalls;                                                                                           \
        ++stateCalls;                                                                                        \
        driver arguments;                                                                                    \
    }
QEL_COUNTED_STATE(glEnable, (GLenum c), (c))
QEL_COUNTED_STATE(glDisable, (GLenum c), (c))
QEL_COUNTED_STATE(glBlendFunc, (GLenum s, GLenum d), (s, d))
QEL_COUNTED_STATE(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
QEL_COUNTED_STATE(glCullFace, (GLenum f), (f))
QEL_COUNTED_STATE(glDepthFunc, (GLenum f), (f))
QEL_COUNTED_STATE(glDepthMask, (GLboolean f), (f))
QEL_COUNTED_STATE(glPolygonOffset, (GLfloat f, GLfloat u), (f, u))
QEL_COUNTED_STATE(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
QEL_COUNTED_STATE(glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
QEL_COUNTED(glUseProgram, (GLuint p), (p))
QEL_COUNTED(glActiveTexture, (GLenum u), (u))
QEL_COUNTED(glBindTexture, (GLenum t, GLuint n), (t, n))
QEL_COUNTED(glTexParameteri, (GLenum t, GLenum n, GLint v), (t, n, v))
QEL_COUNTED(glUniform1i, (GLint l, GLint v), (l, v))
QEL_COUNTED(glUniform4f, (GLint l, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (l, x, y, z, w))
QEL_COUNTED(glUniform4fv, (GLint l, GLsizei c, const GLfloat *v), (l, c, v))
QEL_COUNTED(glBindBuffer, (GLenum t, GLuint b), (t, b))
QEL_COUNTED(glVertexAttribPointer, (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void *p),
            (i, s, t, n, st, p))
QEL_COUNTED(glEnableVertexAttribArray, (GLuint i), (i))
QEL_COUNTED(glDisableVertexAttribArray, (GLuint i), (i))
QEL_COUNTED(glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
#undef QEL_COUNTED_STATE
#undef QEL_COUNTED_STATE
#undef QEL_COUNTED
#undef QEL_COUNTED_IN

namespace
{
const char *const kVertex =
    "attribute vec4 aPosition; attribute vec2 aTexCoord0; varying vec2 vUV; varying vec4 vColor;\n"
    "uniform vec4 uVPModelViewProjRow0, uVPModelViewProjRow1, uVPModelViewProjRow2, uVPModelViewProjRow3;\n"
    "uniform vec4 uVPEmissive;\n"
    "void main() { gl_Position = vec4(dot(uVPModelViewProjRow0, aPosition), dot(uVPModelViewProjRow1, "
    "aPosition),\n"
    "  dot(uVPModelViewProjRow2, aPosition), dot(uVPModelViewProjRow3, aPosition));\n"
    "  vUV = aTexCoord0; vColor = uVPEmissive; }\n";
const char *const kFragment =
    "precision mediump float; varying vec2 vUV; varying vec4 vColor;\n"
    "uniform sampler2D uFPTexture0; uniform vec4 uFPCustom0;\n"
    "void main() { gl_FragColor = vColor * texture2D(uFPTexture0, vUV) + uFPCustom0; }\n";

struct Material
{
    u32 blend, depthTest, depthWrite, cull, emissive;
    u32 texture, address, filter, mipFilter;
};

// The kernel with its device on a headless window, the program, two textures and a triangle.
struct Setup
{
    bool ready = false;
    GFXDeviceState *cache = nullptr;
    const GFXLinkedProgram *linked = nullptr;
    GLuint textures[2] = {0, 0};
    f32 vertices[15] = {-0.1f, -0.1f, 0.0f, 0.0f, 0.0f, 0.1f, -0.1f, 0.0f,
                        1.0f,  0.0f,  0.0f, 0.1f, 0.0f, 0.5f, 1.0f};

    Setup()
    {
        GFXDevice *device = StartHeadlessKernel(kFrameSide, kFrameSide);
        if (!device)
            return;
        GFXShaderEntry vertex = {0, 0}, fragment = {0, 0};
        if (!device->CompileVertexShader(vertex, kVertex) ||
            !device->CompileFragmentShader(fragment, kFragment))
            return;
        device->genericVertexPrograms.Add(1, vertex);
        device->genericFragmentPrograms.Add(1, fragment);
        if (!device->LinkGenericProgram({1, 1}))
            return;
        linked = device->genericLinkedPrograms.Find({1, 1});
        glGenTextures(2, textures);
        const u8 texels[2][16] = {{255, 255, 255, 255, 128, 128, 128, 255, 64, 64, 64, 255, 0, 0, 0, 255},
                                  {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255}};
        for (u32 i = 0; i < 2; ++i)
        {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i]);
        }
        cache = GFXDeviceState::GetCurrent();
        ready = cache != nullptr;
    }
    ~Setup()
    {
        glDeleteTextures(2, textures);
        StopHeadlessKernel();
    }
    void BindProgram() const
    {
        cache->program = linked->program;
        cache->vertexUniformLocations = linked->vertexUniformLocations;
        cache->fragmentUniformLocations = linked->fragmentUniformLocations;
        cache->samplerLocations = linked->samplerLocations;
        cache->streams[kGFXStreamPosition] = {reinterpret_cast<const u8 *>(vertices), 0, 20, 0};
        cache->streams[kGFXStreamTexCoord0] = {reinterpret_cast<const u8 *>(vertices), 0, 20, 12};
    }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

// What a draw path writes for one material before its draw.
void SetMaterial(GFXDeviceState &cache, const Material &m)
{
    cache.Set(&GFXRenderStates::viewportWidth, kFrameSide);
    cache.Set(&GFXRenderStates::viewportHeight, kFrameSide);
    cache.Set(&GFXRenderStates::scissorWidth, kFrameSide);
    cache.Set(&GFXRenderStates::scissorHeight, kFrameSide);
    cache.Set(&GFXRenderStates::blendEnable, m.blend);
    cache.Set(&GFXRenderStates::blendSrc, u32(m.blend ? kGFXBlendSrcAlpha : kGFXBlendOne));
    cache.Set(&GFXRenderStates::blendDst, u32(m.blend ? kGFXBlendInvSrcAlpha : kGFXBlendZero));
    cache.Set(&GFXRenderStates::depthTestEnable, m.depthTest);
    cache.Set(&GFXRenderStates::depthWriteEnable, m.depthWrite);
    cache.Set(&GFXRenderStates::depthFunc, u32(kGFXCompareLessEqual));
    cache.Set(&GFXRenderStates::cullEnable, m.cull);
    cache.Set(&GFXRenderStates::cullFace, u32(kGFXCullBack));
    cache.Set(&GFXRenderStates::emissiveColor, m.emissive);
    cache.Set(&GFXRenderStates::lightingEnable, 0u);
    cache.stages[0].texture = m.texture;
    cache.SetStage(0, &GFXStageStates::addressU, m.address);
    cache.SetStage(0, &GFXStageStates::addressV, m.address);
    cache.SetStage(0, &GFXStageStates::filter, m.filter);
    cache.SetStage(0, &GFXStageStates::mipFilter, m.mipFilter);
}

void DrawFrame(benchmark::State &state, bool forceDirty)
{
    Setup &setup = Get();
    if (!setup.ready)
    {
        state.SkipWithError("no headless device or program");
        return;
    }
    GFXDeviceState &cache = *setup.cache;
    const Material materials[2] = {{0, 1, 1, 1, 0xFFFFFFFFu, setup.textures[0], 19, 30, 23},
                                   {1, 1, 0, 0, 0x80C0FF80u, setup.textures[1], 21, 29, 23}};
    cache.Reset();
    cache.Apply();
    u64 calls = 0, states = 0;
    for (auto _ : state)
    {
        const u64 before = glCalls, statesBefore = stateCalls;
        for (u32 draw = 0; draw < kDraws; ++draw)
        {
            SetMaterial(cache, materials[draw & 1]);
            if (forceDirty)
            {
                cache.dirtyFlags = 0xFFFFFFFFu;
                cache.dirtyFlags2 = GFXDeviceState::kDirtyFlags2Mask;
            }
            setup.BindProgram();
            cache.Apply();
            cache.DrawArrays(kGFXPrimitiveTriangles, 0, 3);
        }
        calls += glCalls - before;
        states += stateCalls - statesBefore;
        // The frame's work is done when GL has drawn it.
        glFinish();
        // Each frame starts from the defaults, as Present leaves the cache.
        cache.Reset();
        cache.Apply();
    }
    const f64 draws = f64(state.iterations()) * kDraws;
    state.counters["GL calls/draw"] = f64(calls) / draws;
    state.counters["state calls/draw"] = f64(states) / draws;
}

void BM_FrameWithCache(benchmark::State &state)
{
    DrawFrame(state, false);
}
BENCHMARK(BM_FrameWithCache)->Unit(benchmark::kMillisecond);

void BM_FrameEveryStateSent(benchmark::State &state)
{
    DrawFrame(state, true);
}
BENCHMARK(BM_FrameEveryStateSent)->Unit(benchmark::kMillisecond);

// The upload of one draw whose model moved: matrices, material, two written constant slots.
void BM_UniformUploadPerDraw(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
    {
        state.SkipWithError("no headless device or program");
        return;
    }
    GFXDeviceState &cache = *setup.cache;
    cache.Reset();
    setup.BindProgram();
    cache.Set(&GFXRenderStates::emissiveColor, 0x80C0FF80u);
    u64 calls = 0;
    u32 draw = 0;
    for (auto _ : state)
    {
        // Each draw moves the model, as the draws of a frame do: the back end sends only
        // values that changed.
        cache.modelMatrix.m[12] = f32(++draw & 1);
        cache.SetFragmentConstant(0, 5, 0.0f, 0.0f, 0.0f, 0.0f);
        const u64 before = glCalls;
        cache.UploadUniforms();
        calls += glCalls - before;
    }
    glFinish();
    state.counters["GL calls/draw"] = f64(calls) / f64(state.iterations());
}
BENCHMARK(BM_UniformUploadPerDraw);
} // namespace
