// The device's immediate draw paths on the headless device, each beside the same work done
// with bare GL: 1,000 textured 2D quads per frame (unit-quad path and written path) against a
// plain loop writing one dynamic buffer and one glDrawArrays per quad with the same program
// (and that loop sending one matrix row per quad, or reading each quad from memory);
// 10 billboard emitters of 682 particles against a plain loop writing the same layout, one
// glBufferSubData and one glDrawArrays per emitter; 100 strings of 40 characters per frame
// against drawing the same glyph quads from precomputed vertices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <GLES2/gl2.h>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kFrame = 256;
const u32 kQuads = 1000;
const u32 kEmitters = 10;
const u32 kParticles = 682;
const u32 kStrings = 100;

struct Setup
{
    bool ready = false;
    GFXDevice *device = nullptr;
    GFXTexture *texture = nullptr;
    GFXFont *font = nullptr;
    std::vector<GFXParticle> particles;

    Setup()
    {
        device = StartHeadlessKernel(kFrame, kFrame);
        if (!device)
            return;
        std::vector<u8> pixels(64 * 64 * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = u8(i * 31);
        texture = NewTemporary<GFXTexture>(kResourceTexture);
        font = NewTemporary<GFXFont>(kResourceFont);
        if (!texture || !font || !texture->CreateColor(64, 64, 0, 0, 0, pixels.data(), 3, 1))
            return;
        font->SetKind(GFXFont::kKind8Bit);
        font->SetTexture(texture);
        for (u32 g = 0; g < 256; ++g)
            font->SetGlyphWidth(u8(g), 0.4f + 0.2f * f32(g % 3));
        u32 seed = 7;
        for (u32 i = 0; i < kParticles; ++i)
        {
            GFXParticle p;
            std::memset(&p, 0, sizeof(p));
            seed = seed * 1664525u + 1013904223u;
            p.position = {f32(seed % 200) / 100.0f - 1.0f, f32((seed >> 8) % 200) / 100.0f - 1.0f, 0.0f};
            p.size = 0.02f;
            p.color = 0xFFFFFF80u;
            p.angle = u16(seed >> 16);
            particles.push_back(p);
        }
        ready = true;
    }
    ~Setup()
    {
        if (texture)
            texture->Release();
        if (font)
            font->Release();
        StopHeadlessKernel();
    }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

Vector2 QuadMin(u32 i)
{
    return {f32(i % 40) / 20.0f - 1.0f, f32(i / 40) / 25.0f - 1.0f};
}

void EngineQuads(benchmark::State &state, f32 uScale)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state)
    {
        s.device->Begin2D(false, 1.0f);
        for (u32 i = 0; i < kQuads; ++i)
        {
            const Vector2 min = QuadMin(i), max = {min.x + 0.05f, min.y + 0.04f};
            s.device->Draw2DQuad(&min, &max, 0, true, 0x808080FFu, 0, s.texture, 0, 0, 0, 0, 0, 0, uScale, 1,
                                 true, true, true);
        }
        s.device->End2D();
        glFinish();
    }
    state.SetItemsProcessed(s64(state.iterations()) * kQuads);
}

void BM_Draw2DQuadUnitQuad(benchmark::State &state)
{
    EngineQuads(state, 1.0f);
}
BENCHMARK(BM_Draw2DQuadUnitQuad)->Unit(benchmark::kMicrosecond);

void BM_Draw2DQuadWritten(benchmark::State &state)
{
    EngineQuads(state, 1.5f);
}
BENCHMARK(BM_Draw2DQuadWritten)->Unit(benchmark::kMicrosecond);

// The uniforms of the overlay program as the device's upload leaves them: identity
// matrices, the colour, the texture window.
void SetPlainUniforms(GLuint program, const f32 color[4])
{
    const f32 rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const char *names[4] = {"uVPModelViewProjRow0", "uVPModelViewProjRow1", "uVPModelViewProjRow2",
                            "uVPModelViewProjRow3"};
    for (u32 r = 0; r < 4; ++r)
        glUniform4fv(glGetUniformLocation(program, names[r]), 1, rows[r]);
    glUniform4fv(glGetUniformLocation(program, "uVPEmissive"), 1, color);
    const f32 zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1};
    glUniform4fv(glGetUniformLocation(program, "uVPCustom0"), 1, zero);
    glUniform4fv(glGetUniformLocation(program, "uVPCustom1"), 1, one);
    glUniform1i(glGetUniformLocation(program, "uFPTexture0"), 0);
}

// The fixed states the device's paths draw with: the whole frame as viewport and scissor box,
// blending from source alpha, no culling, depth tested (less or equal, not written) for the
// billboards and not for the overlay. The device leaves its own states behind when a frame
// ends, a 0x0 scissor box among them, so the plain loops set these each frame.
void SetPlainStates(bool depthTest)
{
    glViewport(0, 0, kFrame, kFrame);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kFrame, kFrame);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

// The program the device links for a special key pair.
GLuint SpecialProgram(Setup &s, u64 vertexKey, u64 fragmentKey)
{
    GFXDeviceState::GetCurrent()->Reset();
    if (!s.device->SetSpecialProgram(vertexKey, fragmentKey))
        return 0;
    return GFXDeviceState::GetCurrent()->program;
}

// Range 0: the plain loop. Range 1: the same loop sending, before each draw, the first row of
// the model-view-projection matrix that places a unit quad (one uniform, as the unit-quad path
// sends per quad when only the x position changes): the floor of placing quads by a matrix.
// Range 2: the vertices read from memory, each draw pointing its two arrays at its quad and
// turning them off after it, as a device without GL dynamic buffers draws written quads.
void BM_Plain2DQuads(benchmark::State &state)
{
    Setup &s = Get();
    const GLuint program = s.ready ? SpecialProgram(s, 7, 60) : 0;
    if (!program)
    {
        state.SkipWithError("no headless device");
        return;
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kQuads) * 4 * 20, nullptr, GL_DYNAMIC_DRAW);
    std::vector<f32> vertices(size_t(kQuads) * 4 * 5);
    const f32 color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (auto _ : state)
    {
        SetPlainStates(false);
        glUseProgram(program);
        SetPlainUniforms(program, color);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.texture->GetDeviceName());
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        f32 *v = vertices.data();
        for (u32 i = 0; i < kQuads; ++i)
        {
            const Vector2 min = QuadMin(i), max = {min.x + 0.05f, min.y + 0.04f};
            const f32 quad[4][5] = {{min.x, min.y, 0, 0, 0},
                                    {max.x, min.y, 0, 1, 0},
                                    {max.x, max.y, 0, 1, 1},
                                    {min.x, max.y, 0, 0, 1}};
            std::memcpy(v, quad, sizeof(quad));
            v += 20;
        }
        const bool placed = state.range(0) == 1, fromMemory = state.range(0) == 2;
        if (!fromMemory)
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * 4), vertices.data());
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        const GLint texCoord = glGetAttribLocation(program, "aTexCoord0");
        glEnableVertexAttribArray(GLuint(texCoord));
        glVertexAttribPointer(GLuint(texCoord), 2, GL_FLOAT, GL_FALSE, 20,
                              reinterpret_cast<const void *>(12));
        const GLint row0 = glGetUniformLocation(program, "uVPModelViewProjRow0");
        if (fromMemory)
        {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            for (u32 i = 0; i < kQuads; ++i)
            {
                const f32 *quad = vertices.data() + size_t(i) * 20;
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, quad);
                glEnableVertexAttribArray(0);
                glVertexAttribPointer(GLuint(texCoord), 2, GL_FLOAT, GL_FALSE, 20, quad + 3);
                glEnableVertexAttribArray(GLuint(texCoord));
                glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
                glDisableVertexAttribArray(0);
                glDisableVertexAttribArray(GLuint(texCoord));
            }
        }
        for (u32 i = 0; i < kQuads && !fromMemory; ++i)
        {
            if (placed)
                glUniform4f(row0, 1.0f, 0.0f, 0.0f, QuadMin(i).x * 1e-6f);
            glDrawArrays(GL_TRIANGLE_FAN, GLint(i * 4), 4);
        }
        glFinish();
    }
    glDeleteBuffers(1, &buffer);
    GFXDeviceState::GetCurrent()->Reset();
    GFXDeviceState::GetCurrent()->Apply();
    state.SetItemsProcessed(s64(state.iterations()) * kQuads);
}
BENCHMARK(BM_Plain2DQuads)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DrawBillboards(benchmark::State &state)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state)
    {
        s.device->BeginBillboards(nullptr, 1.0f, 100.0f);
        for (u32 e = 0; e < kEmitters; ++e)
            s.device->DrawBillboards(s.particles.data(), kParticles, s.texture, false, false, 0.5f, false,
                                     true, false, 1.0f);
        s.device->EndBillboards();
        glFinish();
    }
    state.SetItemsProcessed(s64(state.iterations()) * kEmitters * kParticles);
}
BENCHMARK(BM_DrawBillboards)->Unit(benchmark::kMicrosecond);

void BM_PlainBillboards(benchmark::State &state)
{
    Setup &s = Get();
    const GLuint program = s.ready ? SpecialProgram(s, 5, 103) : 0;
    if (!program)
    {
        state.SkipWithError("no headless device");
        return;
    }
    // Position, colour, texture coordinate: 24 bytes, texture coordinates written once.
    const u32 count = kParticles * 6;
    std::vector<u8> vertices(size_t(count) * 24, 0);
    static const f32 kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
    for (u32 i = 0; i < count; ++i)
        std::memcpy(&vertices[size_t(i) * 24 + 16], kCorners[i % 6], 8);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size()), vertices.data(), GL_DYNAMIC_DRAW);
    const Vector3 right = {1, 0, 0}, up = {0, 1, 0}, normal = {0, 0, 1};
    for (auto _ : state)
    {
        SetPlainStates(true);
        glUseProgram(program);
        const f32 color[4] = {1, 1, 1, 1};
        SetPlainUniforms(program, color);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.texture->GetDeviceName());
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        const GLint colorAttribute = glGetAttribLocation(program, "aColor");
        const GLint texCoord = glGetAttribLocation(program, "aTexCoord0");
        glEnableVertexAttribArray(GLuint(colorAttribute));
        glVertexAttribPointer(GLuint(colorAttribute), 4, GL_UNSIGNED_BYTE, GL_TRUE, 24,
                              reinterpret_cast<const void *>(12));
        glEnableVertexAttribArray(GLuint(texCoord));
        glVertexAttribPointer(GLuint(texCoord), 2, GL_FLOAT, GL_FALSE, 24,
                              reinterpret_cast<const void *>(16));
        for (u32 e = 0; e < kEmitters; ++e)
        {
            u8 *v = vertices.data();
            for (const GFXParticle &p : s.particles)
            {
                u8 alpha = u8(p.color);
                GFXDevice::ScaleColorAlpha(alpha, 0.5f);
                const u8 bytes[4] = {u8(p.color >> 24), u8(p.color >> 16), u8(p.color >> 8), alpha};
                Vector3 r, u;
                const f32 angle = f32(p.angle) * 6.28318530717959f / 65535.0f;
                GFXDevice::RotateAroundAxis(r, right, normal, angle);
                GFXDevice::RotateAroundAxis(u, up, normal, angle);
                const Vector3 c[4] = {
                    p.position - r * p.size - u * p.size, p.position + r * p.size - u * p.size,
                    p.position + r * p.size + u * p.size, p.position - r * p.size + u * p.size};
                static const u32 kOrder[6] = {0, 1, 2, 3, 0, 2};
                for (u32 k = 0; k < 6; ++k, v += 24)
                {
                    std::memcpy(v, &c[kOrder[k]], 12);
                    std::memcpy(v + 12, bytes, 4);
                }
            }
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size()), vertices.data());
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(count));
        }
        glFinish();
    }
    glDeleteBuffers(1, &buffer);
    GFXDeviceState::GetCurrent()->Reset();
    GFXDeviceState::GetCurrent()->Apply();
    state.SetItemsProcessed(s64(state.iterations()) * kEmitters * kParticles);
}
BENCHMARK(BM_PlainBillboards)->Unit(benchmark::kMicrosecond);

const char kString[] = "The quick brown fox jumps over a lazy dog";

bool DrawString(Setup &s, u32 i)
{
    const Vector2 min = {-1.0f, 1.0f - f32(i + 1) * 0.02f}, max = {1.0f, 1.0f - f32(i) * 0.02f};
    return s.device->Draw2DText(&min, &max, 0, kString, false, false, s.font, 0xFFFFFFFFu, 0, 1.0f, 1, true,
                                false, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, false);
}

void BM_Draw2DText(benchmark::State &state)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state)
    {
        s.device->Begin2D(false, 1.0f);
        for (u32 i = 0; i < kStrings; ++i)
            DrawString(s, i);
        s.device->End2D();
        glFinish();
    }
    state.SetItemsProcessed(s64(state.iterations()) * kStrings);
}
BENCHMARK(BM_Draw2DText)->Unit(benchmark::kMillisecond);

// The same glyph quads, laid out once: each frame copies them into the overlay buffer and
// draws them, as the text path does after its layout.
void BM_PrecomputedGlyphQuads(benchmark::State &state)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    std::vector<std::vector<u8>> strings;
    s.device->Begin2D(false, 1.0f);
    const u32 stride = s.device->overlayVertexBuffer->GetStride();
    for (u32 i = 0; i < kStrings; ++i)
    {
        DrawString(s, i);
        const GFXDrawRange range = s.device->overlayRange;
        const u8 *first = s.device->overlayVertexBuffer->GetData() + u64(range.first) * stride;
        strings.emplace_back(first, first + u64(range.end - range.first) * stride);
    }
    const Matrix44 model = s.device->modelMatrix;
    s.device->End2D();
    for (auto _ : state)
    {
        s.device->Begin2D(false, 1.0f);
        GFXDeviceState *cache = GFXDeviceState::GetCurrent();
        s.device->SetSpecialProgram(7, 60);
        cache->stages[0].texture = s.texture->GetDeviceName();
        for (u32 i = 0; i < kStrings; ++i)
        {
            GFXVertexBuffer *buffer = s.device->overlayVertexBuffer;
            const u32 count = u32(strings[i].size() / stride);
            GFXDrawRange &range = s.device->overlayRange;
            range.first = range.end + count < buffer->GetVertexCount() ? range.end : 0;
            buffer->Lock(kGFXLockWrite, range.first, count,
                         range.first ? kGFXLockNoOverwrite : kGFXLockDiscard);
            std::memcpy(buffer->GetLockPointer(), strings[i].data(), strings[i].size());
            buffer->Unlock();
            range.end = range.first + count;
            s.device->modelMatrix = model;
            s.device->modelMatrix.m[13] = -f32(i) * 0.02f;
            s.device->SetupTransforms();
            s.device->primitiveType = kGFXPrimitiveTriangles;
            s.device->DrawPrimitives();
        }
        s.device->End2D();
        glFinish();
    }
    state.SetItemsProcessed(s64(state.iterations()) * kStrings);
}
BENCHMARK(BM_PrecomputedGlyphQuads)->Unit(benchmark::kMillisecond);
} // namespace
