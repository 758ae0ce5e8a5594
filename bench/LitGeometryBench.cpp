// Per-draw CPU cost of the lit-geometry draw on a 64 x 64 headless target, where fill does not
// hide it: frames of 1,000 draws of a 24-vertex cube lit by one directional light, alternating
// two materials, through GFXDevice::DrawGeometry (descriptors, keys, constants and the state
// cache on every draw). Beside it the same meshes with bare GL: the same linked program bound
// once per material, the matrix, material and light uniforms set with glUniform4fv, then
// glDrawElements. The goal is at most 2x. A draw lit by 8 lights (two passes) is timed too,
// and the set-up steps of a pass without the back end's draw.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u32 kDraws = 1000;
const u16 kSide = 64;

struct Setup
{
    bool ready = false;
    GFXDevice *device = nullptr;
    GFXDeviceState *cache = nullptr;
    GFXMaterial *materials[2] = {nullptr, nullptr};
    GFXVertexBuffer *cube = nullptr;
    GFXIndexBuffer *indices = nullptr;
    GFXLight lights[8];

    Setup()
    {
        device = StartHeadlessKernel(kSide, kSide);
        if (!device)
            return;
        cache = GFXDeviceState::GetCurrent();
        if (!cache || !MakeCube())
            return;
        for (u32 i = 0; i < 2; ++i)
        {
            materials[i] = NewTemporary<GFXMaterial>(kResourceMaterial);
            if (!materials[i])
                return;
            materials[i]->SetLightingEnabled(true);
            materials[i]->diffuse = i ? 0x8040C0FFu : 0x40C080FFu;
            materials[i]->emissive = i ? 0x101010FFu : 0x202020FFu;
        }
        device->SetDepthState(true, true);
        Matrix44 view;
        view.SetIdentity();
        view.m[14] = -3.0f;
        device->SetViewProjection(view, nullptr);
        device->projectionMatrix.SetPerspective(1.2f, 1.2f, 0.5f, 20.0f, false);
        ready = true;
    }
    ~Setup()
    {
        if (device)
        {
            device->material = nullptr;
            device->vertexBuffer = nullptr;
            device->indexBuffer = nullptr;
        }
        for (GFXMaterial *m : materials)
            if (m)
                m->Release();
        if (cube)
            cube->Release();
        if (indices)
            indices->Release();
        StopHeadlessKernel();
    }
    bool MakeCube()
    {
        if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, 0, 0, 24, &cube) ||
            !GFXIndexBuffer::Create(2, 0, 0, 36, &indices))
            return false;
        static const f32 kNormals[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                           {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
        u16 *index = reinterpret_cast<u16 *>(indices->GetData());
        for (u32 f = 0; f < 6; ++f)
        {
            const Vector3 n = {kNormals[f][0], kNormals[f][1], kNormals[f][2]};
            const Vector3 a = std::fabs(n.x) > 0.5f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
            const Vector3 b = n.Cross(a);
            const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (u32 c = 0; c < 4; ++c)
            {
                const Vector3 p = (n + a * corners[c][0] + b * corners[c][1]) * 0.5f;
                u8 *at = cube->GetData() + (4 * f + c) * cube->GetStride();
                std::memcpy(at + cube->GetComponentOffset(kGFXVertexPosition), &p, 12);
                std::memcpy(at + cube->GetComponentOffset(kGFXVertexNormal), &n, 12);
            }
            const u16 q[6] = {0, 1, 2, 0, 2, 3};
            for (u32 i = 0; i < 6; ++i)
                index[6 * f + i] = u16(4 * f + q[i]);
        }
        if (!cube->Lock(2, 0, 0, 0) || !indices->Lock(2, 0, 0, 0))
            return false;
        cube->Unlock();
        indices->Unlock();
        device->vertexBuffer = cube;
        device->indexBuffer = indices;
        device->primitiveType = kGFXPrimitiveTriangles;
        return true;
    }
    // One directional light, or 2 directional, 3 point and 3 second point lights.
    void FileLights(bool eight)
    {
        device->ClearLights();
        lights[0] = {kGFXLightDirectional, 0, {-0.3f, -0.4f, -1.0f}, 0.0f, 0xFFFFFFFFu};
        u32 count = 1;
        if (eight)
        {
            lights[1] = {kGFXLightDirectional, 0, {0.5f, -0.2f, -1.0f}, 0.0f, 0x404040FFu};
            for (u32 i = 2; i < 8; ++i)
                lights[i] = {1,
                             u16(i >= 5 ? kGFXLightSecondPointList : 0),
                             {f32(i) - 4.0f, 1.0f, 1.0f},
                             8.0f,
                             0x303030FFu};
            count = 8;
        }
        for (u32 i = 0; i < count; ++i)
            device->AddLight(&lights[i]);
    }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

void Frame(Setup &s)
{
    for (u32 i = 0; i < kDraws; ++i)
    {
        s.device->material = s.materials[i & 1];
        s.device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f);
    }
    glFinish();
}

void DrawGeometryFrame(benchmark::State &state, bool eight)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    s.FileLights(eight);
    Frame(s); // programs created outside the timing
    for (auto _ : state)
        Frame(s);
    state.counters["us_per_draw"] = benchmark::Counter(
        f64(kDraws) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrawGeometry(benchmark::State &state)
{
    DrawGeometryFrame(state, false);
}
BENCHMARK(BM_DrawGeometry)->Unit(benchmark::kMillisecond);

void BM_DrawGeometryEightLights(benchmark::State &state)
{
    DrawGeometryFrame(state, true);
}
BENCHMARK(BM_DrawGeometryEightLights)->Unit(benchmark::kMillisecond);

// The set-up steps of one pass alone (state, descriptors, keys, stages, constants, program
// lookup) with the draw reset, without the back end's draw: the share of the path itself.
void BM_PassSetUpOnly(benchmark::State &state)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    s.FileLights(false);
    Frame(s);
    GFXDevice *d = s.device;
    for (auto _ : state)
    {
        for (u32 i = 0; i < kDraws; ++i)
        {
            d->material = s.materials[i & 1];
            d->passDirectionalLights.Clear(false);
            d->passDirectionalLights.Add(&s.lights[0]);
            d->SetupDrawState();
            d->SetupVertexProcessing();
            d->SetupMaterial();
            d->SetupProgram();
            d->ResetDrawState();
        }
    }
    state.counters["us_per_draw"] = benchmark::Counter(
        f64(kDraws) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PassSetUpOnly)->Unit(benchmark::kMillisecond);

// Row r of a column-major matrix.
void Row(const Matrix44 &m, u32 r, f32 out[4])
{
    for (u32 c = 0; c < 4; ++c)
        out[c] = m.m[4 * c + r];
}

void BM_BareGL(benchmark::State &state)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    // The engine's own program for these keys, linked by one engine draw.
    s.FileLights(false);
    s.device->material = s.materials[0];
    s.device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f);
    const GLuint program = s.cache->program;
    if (!program)
    {
        state.SkipWithError("no program");
        return;
    }
    auto location = [program](const char *name) { return glGetUniformLocation(program, name); };
    GLint mvp[4], it[3];
    char name[32];
    for (u32 r = 0; r < 4; ++r)
    {
        std::snprintf(name, sizeof(name), "uVPModelViewProjRow%u", r);
        mvp[r] = location(name);
    }
    for (u32 r = 0; r < 3; ++r)
    {
        std::snprintf(name, sizeof(name), "uVPModelViewITRow%u", r);
        it[r] = location(name);
    }
    const GLint emissive = location("uVPEmissive"), dir = location("uVPLight0Dir");
    const GLint half = location("uVPLight0Half"), color = location("uVPLight0Color");
    Matrix44 modelView, viewProjection;
    modelView.Multiply(s.device->viewMatrix, s.device->modelMatrix);
    viewProjection.Multiply(s.device->projectionMatrix, modelView);
    const GLuint vb = s.cube->GetDeviceBuffer(), ib = s.indices->GetDeviceBuffer();
    const GLsizei stride = s.cube->GetStride();
    const f32 materialColors[2][2][4] = {{{0.125f, 0.125f, 0.125f, 1}, {0.25f, 0.75f, 0.5f, 0}},
                                         {{0.06f, 0.06f, 0.06f, 1}, {0.5f, 0.25f, 0.75f, 0}}};
    const f32 light[2][4] = {{0.26f, 0.35f, 0.9f, 0}, {0.13f, 0.17f, 0.97f, 0}};
    auto frame = [&]()
    {
        glBindBuffer(GL_ARRAY_BUFFER, vb);
        glVertexAttribPointer(
            0, 3, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void *>(uintptr_t(s.cube->GetComponentOffset(kGFXVertexPosition))));
        glVertexAttribPointer(
            1, 3, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void *>(uintptr_t(s.cube->GetComponentOffset(kGFXVertexNormal))));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        for (u32 i = 0; i < kDraws; ++i)
        {
            // The program bound once per material, which alternates every draw.
            glUseProgram(program);
            f32 row[4];
            for (u32 r = 0; r < 4; ++r)
            {
                Row(viewProjection, r, row);
                glUniform4fv(mvp[r], 1, row);
            }
            for (u32 r = 0; r < 3; ++r)
            {
                Row(modelView, r, row);
                glUniform4fv(it[r], 1, row);
            }
            glUniform4fv(emissive, 1, materialColors[i & 1][0]);
            glUniform4fv(dir, 1, light[0]);
            glUniform4fv(half, 1, light[1]);
            glUniform4fv(color, 1, materialColors[i & 1][1]);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glFinish();
    };
    frame();
    for (auto _ : state)
        frame();
    // The bare frames changed GL behind the render-state cache (arrays, buffers, program):
    // sending every state again keeps the device's next draw, here or in a later run of this
    // benchmark, from reading arrays it no longer has bound.
    s.cache->Reset();
    s.cache->Apply();
    state.counters["us_per_draw"] = benchmark::Counter(
        f64(kDraws) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareGL)->Unit(benchmark::kMillisecond);
} // namespace
