// The editor helper block's flush of 1,000 queued lines on a 64 x 64 headless target, and in
// the same run 1,000 glDrawArrays calls of two-vertex lines on the same context, each after
// its own matrix and colour uniform update: both in microseconds a frame, and their ratio
// (the goal is at most 3).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kSide = 64;
const u32 kLines = 1000;

// Wall time: the rasteriser works on threads of its own, and both sides wait for it.
double Microseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e6 + now.tv_nsec * 1e-3;
}

GLuint Shader(GLenum kind, const char *source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// A program that places a unit diagonal by a matrix and fills it with one colour. The colour
// reaches the fragments through the vertex stage, as the device's programs carry theirs: the
// software rasteriser compiles a variant of a fragment program that writes a uniform straight
// out for each value it sees, and a compile for every new colour would cost tens of
// microseconds a draw that no draw of the device pays.
GLuint LineProgram()
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, Shader(GL_VERTEX_SHADER,
                                   "uniform mat4 m; uniform vec4 c; attribute vec3 p; varying vec4 v;"
                                   "void main() { v = c; gl_Position = m * vec4(p, 1.0); }"));
    glAttachShader(program, Shader(GL_FRAGMENT_SHADER, "precision mediump float; varying vec4 v;"
                                                       "void main() { gl_FragColor = v; }"));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

Vector3 LineEnd(u32 i, f32 offset)
{
    const f32 t = f32(i) / f32(kLines);
    return {t * 2.0f - 1.0f + offset, -0.5f + offset, 0.0f};
}

void BM_HelperLineFlush(benchmark::State &state)
{
    GFXDevice *device = StartHeadlessKernel(kSide, kSide);
    FileContext::Get().clientFlag = 0;
    Renderer *editor = device ? QEL_NEW(Renderer, kMemMisc) : nullptr;
    RendererHelpers *helpers = editor ? editor->editorHelpers : nullptr;
    const GLuint program = helpers ? LineProgram() : 0;
    if (!program)
    {
        state.SkipWithError("no headless device or helper block");
        return;
    }
    const GLint matrixAt = glGetUniformLocation(program, "m"), colourAt = glGetUniformLocation(program, "c");
    const f32 diagonal[6] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);

    Matrix44 identity;
    identity.SetIdentity();
    // One frame of each side: the flush of the queued lines, then the same lines drawn by
    // plain GL; each timed from an idle rasteriser to its end.
    auto frame = [&](double &flushTime, double &plainTime)
    {
        device->BeginFrame(true, true, true);
        device->SetViewProjection(identity, nullptr);
        device->projectionMatrix = identity;
        for (u32 i = 0; i < kLines; ++i)
            helpers->AddLine(LineEnd(i, 0.0f), LineEnd(i, 0.3f), 0xFF8000FFu | (i & 0xFF) << 8);
        glFinish();
        double t0 = Microseconds();
        helpers->FlushPrimitives();
        glFinish();
        flushTime += Microseconds() - t0;

        t0 = Microseconds();
        glUseProgram(program);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(diagonal), diagonal, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        for (u32 i = 0; i < kLines; ++i)
        {
            const Vector3 start = LineEnd(i, 0.0f), end = LineEnd(i, 0.3f);
            Matrix44 m = identity;
            m.m[12] = start.x, m.m[13] = start.y, m.m[14] = start.z;
            m.ScaleAxes(end - start);
            const f32 colour[4] = {1.0f, f32(i & 0xFF) / 255.0f, 0.0f, 1.0f};
            glUniformMatrix4fv(matrixAt, 1, GL_FALSE, m.m);
            glUniform4fv(colourAt, 1, colour);
            glDrawArrays(GL_LINES, 0, 2);
        }
        glFinish();
        plainTime += Microseconds() - t0;
        // The end of the frame makes the device forget what it sent to GL.
        device->EndFrame();
    };
    // The rasteriser compiles each program's code at its first draw, which takes longer than
    // many frames of drawing: an untimed frame first, so neither side pays it.
    double flushTime = 0.0, plainTime = 0.0;
    frame(flushTime, plainTime);
    flushTime = plainTime = 0.0;
    for (auto _ : state)
        frame(flushTime, plainTime);
    const double frames = double(state.iterations());
    state.counters["flush_us"] = flushTime / frames;
    state.counters["plain_us"] = plainTime / frames;
    state.counters["ratio"] = plainTime > 0.0 ? flushTime / plainTime : 0.0;
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    QEL_DELETE(editor);
    FileContext::Get().clientFlag = 1;
    StopHeadlessKernel();
}
BENCHMARK(BM_HelperLineFlush)->Iterations(20)->Unit(benchmark::kMillisecond);
} // namespace
