// The post-effect chain on a 1024 x 600 headless target: bloom with two blur rounds, beside
// the same sequence of full-screen passes drawn with bare GL (the same linked programs,
// framebuffers and textures, constants set with glUniform4fv, one unit-quad buffer); and
// colour levels alone.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "HeadlessSceneSupport.h"

namespace
{
// This size is used three times: for the headless window, for the viewport and for the scene copy,
// so all three must change together.
const u16 kFrameWidth = 1024;
const u16 kFrameHeight = 600;
// Bloom: intensity, threshold, two blur rounds, full colouring, motion-blur factor.
const f32 kIntensity = 0.6f, kThreshold = 0.5f, kRounds = 2.0f, kColoring = 1.0f, kMotion = 0.2f;
// Attribute locations the device binds: position 0, first texture coordinate 5.
const GLuint kPosition = 0, kTexCoord = 5;

// Built on the first Get() and kept until the program exits, so the benchmarks share one kernel.
// `ready` becomes true only when the device, its main render target and the post-effect reset have
// all succeeded; a failed start is remembered, not tried again.
struct Setup
{
    bool ready = false;
    GFXRenderTarget *target = nullptr;

    Setup()
    {
        GFXDevice *device = StartHeadlessKernel(kFrameWidth, kFrameHeight);
        if (!device)
            return;
        target = device->GetMainRenderTarget();
        ready = target && target->ResetPostEffects(true);
    }
    ~Setup() { StopHeadlessKernel(); }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

// Draws the test picture on the window: a mid-tone background with a 200 x 150 near-white patch.
// With the luma weights of the plain bright pass the background comes to 0.46, under kThreshold,
// and the patch to 0.99, over it. Framebuffer 0 stays bound on return, which the scene copy in
// BM_PlainGLBloom relies on.
void Paint()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear ignores the viewport but obeys the scissor box, so the box is what confines the
    // second clear to the patch.
    glEnable(GL_SCISSOR_TEST);
    glScissor(300, 200, 200, 150);
    glClearColor(1.0f, 1.0f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Switches every effect but `effect` off, so the chain runs that one alone. The parameters of both
// effects are written whichever is chosen: slots 0 to 4 for bloom, 5 to 8 for colour levels.
void Enable(GFXRenderTarget *target, u32 effect)
{
    for (u32 i = 0; i < GFXRenderTarget::kEffectCount; ++i)
        target->SetEffectEnabled(i, i == effect);
    const f32 bloom[5] = {kIntensity, kThreshold, kRounds, kColoring, kMotion};
    for (u32 i = 0; i < 5; ++i)
        target->SetEffectParameter(i, bloom[i]);
    const f32 levels[4] = {1.0f, 1.2f, 1.0f, 0.8f};
    for (u32 i = 0; i < 4; ++i)
        target->SetEffectParameter(5 + i, levels[i]);
}

void EngineChain(benchmark::State &state, u32 effect)
{
    if (!Get().ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    GFXRenderTarget *target = Get().target;
    Enable(target, effect);
    for (auto _ : state)
    {
        state.PauseTiming();
        Paint();
        // Waits until the painting is done while the clock is stopped; otherwise its queued GL
        // work would be counted in the timed part.
        glFinish();
        state.ResumeTiming();
        target->ApplyPostEffects();
        // GL calls may return before the work is carried out, so the chain's cost is complete only
        // after this wait.
        glFinish();
    }
}

void BM_EngineBloom(benchmark::State &state)
{
    EngineChain(state, GFXRenderTarget::kPostEffectBloom);
}

void BM_EngineColorLevels(benchmark::State &state)
{
    EngineChain(state, GFXRenderTarget::kPostEffectColorLevels);
}

// One linked program with the locations of the uniforms the passes set.
struct Program
{
    GLuint name = 0;
    GLint rows[4] = {};
    GLint vertexCustom[2] = {};
    GLint fragmentCustom[2] = {};
    GLint samplers[2] = {};
    GLint emissive = -1;

    // Has the device select the special program for the two keys, then looks up the linked result
    // under the same pair. The GL name stays the device's. A uniform the program lacks gets
    // location -1, which glUniform calls silently ignore, so Pass can set the same constants for
    // every program.
    bool Find(GFXDevice *device, u64 vertexKey, u64 fragmentKey)
    {
        if (!device->SetSpecialProgram(vertexKey, fragmentKey))
            return false;
        const GFXLinkedProgram *linked = device->specialLinkedPrograms.Find({vertexKey, fragmentKey});
        if (!linked)
            return false;
        name = linked->program;
        const char *rowNames[4] = {"uVPModelViewProjRow0", "uVPModelViewProjRow1", "uVPModelViewProjRow2",
                                   "uVPModelViewProjRow3"};
        for (u32 i = 0; i < 4; ++i)
            rows[i] = glGetUniformLocation(name, rowNames[i]);
        vertexCustom[0] = glGetUniformLocation(name, "uVPCustom0");
        vertexCustom[1] = glGetUniformLocation(name, "uVPCustom1");
        fragmentCustom[0] = glGetUniformLocation(name, "uFPCustom0");
        fragmentCustom[1] = glGetUniformLocation(name, "uFPCustom1");
        samplers[0] = glGetUniformLocation(name, "uFPTexture0");
        samplers[1] = glGetUniformLocation(name, "uFPTexture1");
        emissive = glGetUniformLocation(name, "uVPEmissive");
        return true;
    }
};

// Draws the unit quad over the whole bound surface with the program, its constants, up to
// two textures and a blend.
struct PlainPasses
{
    GLuint quad = 0;

    // Relies on the vertex attributes, depth, cull and mask state that BM_PlainGLBloom sets up
    // once before its loop. A `texture1` of 0 means no second texture, and `source` and
    // `destination` matter only with `blend`.
    void Pass(const Program &program, GLuint framebuffer, GLsizei width, GLsizei height, const f32 vertex0[4],
              const f32 fragment0[4], const f32 fragment1[4], GLuint texture0, GLuint texture1, bool blend,
              GLenum source, GLenum destination) const
    {
        // Taken as matrix rows, these map the unit quad to clip space by 2x - 1 and 2y - 1: corner
        // (0, 0) goes to (-1, -1) and (1, 1) to (1, 1), with z at 0 and w at 1.
        static const f32 kRows[4][4] = {{2, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, 0, 0}, {0, 0, 0, 1}};
        static const f32 kOne[4] = {1, 1, 1, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
        glUseProgram(program.name);
        for (u32 r = 0; r < 4; ++r)
            glUniform4fv(program.rows[r], 1, kRows[r]);
        glUniform4fv(program.vertexCustom[0], 1, vertex0);
        glUniform4fv(program.vertexCustom[1], 1, kOne);
        glUniform4fv(program.fragmentCustom[0], 1, fragment0);
        glUniform4fv(program.fragmentCustom[1], 1, fragment1);
        glUniform4fv(program.emissive, 1, kOne);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture0);
        glUniform1i(program.samplers[0], 0);
        if (texture1)
        {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, texture1);
            glUniform1i(program.samplers[1], 1);
            // Leaves unit 0 active, so the scene bind and copy that open the next iteration act on
            // unit 0.
            glActiveTexture(GL_TEXTURE0);
        }
        if (blend)
        {
            glEnable(GL_BLEND);
            glBlendFunc(source, destination);
        }
        else
            glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
};

// Runs the engine's chain once first, so it also works when it is the only benchmark selected.
// Textures, framebuffers and programs are borrowed from the engine; only the quad buffer is
// created and deleted here.
void BM_PlainGLBloom(benchmark::State &state)
{
    if (!Get().ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    GFXRenderTarget *target = Get().target;
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    // The engine makes its textures, framebuffers and programs; the plain passes reuse them.
    Enable(target, GFXRenderTarget::kPostEffectBloom);
    Paint();
    target->ApplyPostEffects();
    Program bright, blurX, blurY, composite;
    if (!bright.Find(device, 7, 14) || !blurX.Find(device, 1, 6) || !blurY.Find(device, 2, 6) ||
        !composite.Find(device, 7, 16) || !target->effectColorTextures[0] || !target->blurTextures[0])
    {
        state.SkipWithError("programs or textures missing");
        return;
    }
    glUseProgram(0);
    PlainPasses plain;
    // Each corner is x, y, u, v, 16 bytes in all with u, v at byte 8. The corners go round the
    // edge, as the triangle fan in Pass needs.
    const f32 quad[4][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
    glGenBuffers(1, &plain.quad);
    glBindBuffer(GL_ARRAY_BUFFER, plain.quad);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void *>(8));
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kTexCoord);
    // Turns off arrays the engine's draws may have left enabled, so that the plain draws read only
    // the quad buffer.
    for (u32 i = 1; i < 16; ++i)
    {
        if (i != kPosition && i != kTexCoord)
            glDisableVertexAttribArray(i);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    GLuint scene = target->effectColorTextures[0]->GetDeviceName();
    GLuint textures[6], framebuffers[6];
    GLsizei widths[6], heights[6];
    for (u32 i = 0; i < 6; ++i)
    {
        textures[i] = target->blurTextures[i]->GetDeviceName();
        framebuffers[i] = target->blurFramebuffers[i];
        widths[i] = target->blurTextures[i]->GetWidth();
        heights[i] = target->blurTextures[i]->GetHeight();
    }
    const f32 zero[4] = {0, 0, 0, 0};
    const f32 weights[4] = {0.3f, 0.2f, 0.1f, 0.05f};
    // Blurs target `from` into target `into` along one axis. The offsets are in texels of the
    // source: 256 texels along the axis give t = 1/256 and offsets of about 0.0029, 0.0068 and
    // 0.0107. `add` adds the source times its alpha to the target, a factor below 1 without `add`
    // overwrites the target with that product, and otherwise blending is off.
    auto blur = [&](const Program &program, u32 from, u32 into, bool vertical, f32 factor, bool add)
    {
        const f32 t = 1.0f / f32(vertical ? heights[from] : widths[from]);
        const f32 offsets[4] = {0.75f * t, 1.75f * t, 2.75f * t, 0.0f};
        const f32 factors[4] = {factor, factor, factor, factor};
        plain.Pass(program, framebuffers[into], widths[into], heights[into], offsets, weights, factors,
                   textures[from], 0, add || factor < 1.0f, GL_SRC_ALPHA, add ? GL_ONE : GL_ZERO);
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        Paint();
        glFinish();
        state.ResumeTiming();
        // The scene copy, the bright pass over the kept accumulation, the blurs, the
        // accumulation and the composite on the window.
        glBindTexture(GL_TEXTURE_2D, scene);
        // Copies from the bound framebuffer, the window that Paint left bound, into the scene
        // texture bound just above.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kFrameWidth, kFrameHeight);
        // Comes to 0.8 and travels as the fourth threshold. The bright pass blends by source alpha
        // over what target 0 still holds from the previous iteration, so that target must not be
        // cleared in between.
        const f32 history = 1.0f - kMotion;
        const f32 thresholds[4] = {kThreshold, kThreshold, kThreshold, history};
        const f32 luma[4] = {0.299f, 0.587f, 0.114f, kColoring};
        plain.Pass(bright, framebuffers[0], widths[0], heights[0], zero, thresholds, luma, scene, 0, true,
                   GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        blur(blurX, 0, 2, false, 1.0f, false);
        blur(blurY, 2, 4, true, 1.0f, false);
        u32 a = 0;
        // A texture cannot be read while it is drawn into, so targets 2 and 3 take turns, as do 4
        // and 5; `a` tells which of each pair is newest (2 + a and 4 + a). Each chain alternates
        // its axis: 2 to 3 is vertical, 3 back to 2 horizontal. After two rounds `a` is 0 again.
        for (u32 round = 0; round < u32(kRounds); ++round)
        {
            if (a == 0)
                blur(blurY, 2, 3, true, 1.0f, false);
            else
                blur(blurX, 3, 2, false, 1.0f, false);
            if (a == 0)
                blur(blurX, 4, 5, false, 1.0f, false);
            else
                blur(blurY, 5, 4, true, 1.0f, false);
            a = 1 - a;
        }
        // The first blur overwrites target 0 at a factor of 0.2 and the second adds to it at 0.3;
        // in the other order the overwrite would erase the added part. With `a` at 0 they read
        // targets 2 and 4. The sum feeds the composite and is the next iteration's history.
        blur(a ? blurX : blurY, a ? 3 : 2, 0, a == 0, kIntensity / 3.0f, false);
        blur(a ? blurY : blurX, a ? 5 : 4, 0, a == 1, kIntensity * 0.5f, true);
        const f32 weight[4] = {1, 1, 1, 1};
        const f32 sizes[4] = {f32(kFrameWidth), f32(kFrameHeight), f32(widths[0]), f32(heights[0])};
        plain.Pass(composite, 0, kFrameWidth, kFrameHeight, zero, weight, sizes, scene, textures[0], false,
                   GL_ONE, GL_ZERO);
        glFinish();
    }
    glDeleteBuffers(1, &plain.quad);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
} // namespace

BENCHMARK(BM_EngineBloom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGLBloom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineColorLevels)->Unit(benchmark::kMillisecond);
