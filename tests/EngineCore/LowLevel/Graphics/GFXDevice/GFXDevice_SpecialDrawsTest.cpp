// Draws through special program pairs on the headless device, read back from the window:
// a vertex-coloured triangle (52, 62) and a textured quad (7, 60), each through
// SetSpecialProgram, BindVertexStreams and DrawPrimitives; and the stereoscopic stencil mask,
// its programs, its lines in the overlay buffer and its states on a context without stencil.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GLStateCalls.h"
#include "HeadlessDeviceFixture.h"

namespace
{
// Layouts: position and colour (16 bytes); position and UV (20 bytes).
constexpr u8 kPositionColorFormat = 5;
constexpr u8 kPositionTexCoordFormat = 20;

class SpecialDrawTest : public HeadlessDeviceFixture
{
  protected:
    void SetUp() override
    {
        HeadlessDeviceFixture::SetUp();
        state->Reset();
        device->UpdateViewport(1.0f);
        state->Set(&GFXRenderStates::cullEnable, 0u);
        state->Set(&GFXRenderStates::depthTestEnable, 0u);
        state->Set(&GFXRenderStates::blendEnable, 0u);
        state->Set(&GFXRenderStates::colorWriteMask, 15u);
        state->Clear(true, true, false, 0x000000FFu, true, true, true, true);
    }

    // A buffer bound as the device's vertex stream, locked for writing; the device keeps it.
    u8 *Bind(u8 format, u32 count)
    {
        GFXVertexBuffer *buffer = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, 0, 0, count, &buffer));
        ReplaceReference(device->vertexBuffer, buffer);
        buffer->Release();
        EXPECT_TRUE(buffer->Lock(kGFXLockWrite, 0, 0, 0));
        return buffer->GetLockPointer();
    }

    // Pixel (x, y) of the window, row 0 at the bottom: R, G, B.
    static std::vector<int> Pixel(int x, int y)
    {
        u8 rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    static void ExpectNear(const std::vector<int> &actual, const std::vector<f32> &expected)
    {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], 2.0f) << "channel " << i;
    }
};

TEST_F(SpecialDrawTest, AVertexColouredTriangleReadsBackWithItsColours)
{
    // Red, green and blue corners over the lower-left half of the window.
    const f32 corners[3][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
    const u8 colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    u8 *v = Bind(kPositionColorFormat, 3);
    for (u32 i = 0; i < 3; ++i)
    {
        std::memcpy(v + 16 * i, corners[i], 12);
        std::memcpy(v + 16 * i + 12, colours[i], 4);
    }
    device->vertexBuffer->Unlock();
    // The colours come through the colour stream, here the vertex buffer itself.
    ReplaceReference(device->colorStream, device->vertexBuffer);

    ASSERT_TRUE(device->SetSpecialProgram(52, 62));
    ASSERT_TRUE(device->BindVertexStreams());
    EXPECT_EQ(state->pending.colorVertexEnable, 1u);
    device->primitiveType = kGFXPrimitiveTriangles;
    ASSERT_TRUE(device->DrawPrimitives());
    glFinish();

    // Inside: the corners' colours weighted by the pixel centre's position.
    for (int x : {0, 10, 31, 50})
    {
        for (int y : {0, 5, 15})
        {
            const f32 px = (x + 0.5f) / kWidth * 2 - 1, py = (y + 0.5f) / kHeight * 2 - 1;
            const f32 green = (px + 1) / 2, blue = (py + 1) / 2, red = 1 - green - blue;
            if (red < 0.05f)
                continue;
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            ExpectNear(Pixel(x, y), {255 * red, 255 * green, 255 * blue});
        }
    }
    // Outside: the clear colour.
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), (std::vector<int>{0, 0, 0}));
}

TEST_F(SpecialDrawTest, AnIndexedDrawStopsAtTheDrawCount)
{
    // Two triangles: the left half red, the right half green; a draw count of 3 draws the first.
    const f32 corners[4][3] = {{-1, -1, 0}, {0, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    const u8 colours[4][4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}};
    u8 *v = Bind(kPositionColorFormat, 4);
    for (u32 i = 0; i < 4; ++i)
    {
        std::memcpy(v + 16 * i, corners[i], 12);
        std::memcpy(v + 16 * i + 12, colours[i], 4);
    }
    device->vertexBuffer->Unlock();
    ReplaceReference(device->colorStream, device->vertexBuffer);
    GFXIndexBuffer *indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 6, &indices));
    const u16 values[6] = {0, 1, 2, 1, 3, 2};
    ASSERT_TRUE(indices->Lock(kGFXLockWrite, 0, 0, 0));
    std::memcpy(indices->GetLockPointer(), values, sizeof(values));
    indices->Unlock();
    indices->SetDrawCount(3);
    ReplaceReference(device->indexBuffer, indices);
    indices->Release();

    ASSERT_TRUE(device->SetSpecialProgram(52, 62));
    ASSERT_TRUE(device->BindVertexStreams());
    device->primitiveType = kGFXPrimitiveTriangles;
    const u32 before = device->frameStatistics.triangles;
    ASSERT_TRUE(device->DrawPrimitives());
    glFinish();
    EXPECT_EQ(device->frameStatistics.triangles, before + 1);
    EXPECT_EQ(Pixel(kWidth - 2, kHeight - 2), (std::vector<int>{0, 0, 0})) << "the second triangle";
    EXPECT_EQ(Pixel(2, 2), (std::vector<int>{255, 0, 0}));
}

TEST_F(SpecialDrawTest, ATexturedQuadReadsBackWithItsTexels)
{
    // 2 x 2 texels, nearest: one per quarter of the window.
    const u8 texels[2 * 2 * 4] = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 100, 100, 100, 255};
    GFXTexture *texture =
        static_cast<GFXTexture *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->CreateColor(2, 2, GFXTexture::kUsageStatic, 0, 0, texels, 3, 1));

    const f32 quad[4][5] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
    u8 *v = Bind(kPositionTexCoordFormat, 4);
    std::memcpy(v, quad, sizeof(quad));
    device->vertexBuffer->Unlock();

    ASSERT_TRUE(device->SetSpecialProgram(7, 60));
    ASSERT_TRUE(device->BindVertexStreams());
    state->stages[0].texture = texture->GetDeviceName();
    state->SetStage(0, &GFXStageStates::filter, 29u);
    state->SetStage(0, &GFXStageStates::mipFilter, 26u);
    // The texture-coordinate offset and scale of the vertex program, the identity; the
    // emissive colour of one half, which the fragment program doubles.
    state->SetProgramConstant(0, 64, 0.0f, 0.0f, 0.0f, 0.0f);
    state->SetProgramConstant(1, 65, 1.0f, 1.0f, 1.0f, 1.0f);
    state->Set(&GFXRenderStates::emissiveColor, 0x808080FFu);
    device->primitiveType = kGFXPrimitiveTriangleFan;
    ASSERT_TRUE(device->DrawPrimitives());
    glFinish();

    const f32 scale = 2.0f * 128.0f / 255.0f;
    const struct
    {
        int x, y;
        u32 texel;
    } samples[] = {{3, 3, 0}, {kWidth - 4, 3, 1}, {3, kHeight - 4, 2}, {kWidth - 4, kHeight - 4, 3}};
    for (const auto &sample : samples)
    {
        SCOPED_TRACE(sample.texel);
        const u8 *t = texels + 4 * sample.texel;
        ExpectNear(Pixel(sample.x, sample.y), {t[0] * scale, t[1] * scale, t[2] * scale});
    }
    state->stages[0].texture = 0;
    texture->Release();
}

TEST_F(SpecialDrawTest, TheStereoMaskDrawsLinesIntoTheStencilOnly)
{
    // Without an overlay buffer of 4096 vertices: false, no program made.
    EXPECT_FALSE(device->BuildStereoStencilMask(true));
    ASSERT_TRUE(device->EnsureOverlayVertexBuffer(100));
    EXPECT_FALSE(device->BuildStereoStencilMask(true));
    EXPECT_EQ(device->specialLinkedPrograms.Find({9, 64}), nullptr);
    ASSERT_TRUE(device->EnsureOverlayVertexBuffer(4096));
    const GFXVertexBuffer *overlay = device->overlayVertexBuffer;

    struct Case
    {
        bool horizontal;
        // Where the last range ended, and where the mask's must start.
        u32 end;
        u32 first;
        u32 count;
    } cases[] = {
        {true, 0, 0, kHeight},
        {false, 32, 32, kWidth},
        {true, overlay->GetVertexCount() - kHeight - 1, overlay->GetVertexCount() - kHeight - 1, kHeight},
        {true, overlay->GetVertexCount() - kHeight, 0, kHeight}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.horizontal << " " << c.end);
        device->overlayRange = {0, c.end};
        const u32 draws = device->frameStatistics.drawCalls;
        GLStateCalls calls;
        ASSERT_TRUE(device->BuildStereoStencilMask(c.horizontal));
        // Programs 9 and 64, made and linked.
        EXPECT_NE(device->specialVertexPrograms.FindValue(9), nullptr);
        EXPECT_NE(device->specialFragmentPrograms.FindValue(64), nullptr);
        EXPECT_NE(device->specialLinkedPrograms.Find({9, 64}), nullptr);
        // One draw of lines over the range written behind the last one, or from 0.
        EXPECT_EQ(device->frameStatistics.drawCalls, draws + 1);
        EXPECT_EQ(device->overlayRange.first, c.first);
        EXPECT_EQ(device->overlayRange.end, c.first + c.count);
        const u8 *v = overlay->GetData() + c.first * overlay->GetStride();
        for (u32 i = 0; i < c.count; ++i, v += overlay->GetStride())
        {
            f32 position[3];
            std::memcpy(position, v, sizeof(position));
            const f32 at = f32(i & ~1u), along = (i & 1u) ? f32(c.horizontal ? kWidth : kHeight) : 0.0f;
            EXPECT_EQ(position[0], c.horizontal ? along : at) << i;
            EXPECT_EQ(position[1], c.horizontal ? at : along) << i;
            EXPECT_EQ(position[2], 0.0f);
        }
        // The window has no stencil: none of the stencil states reaches GL. Colour writes
        // are off; the streams and the 2D mode are let go.
        EXPECT_EQ(device->caps.stencilBits, 0u);
        EXPECT_EQ(calls.Count("glStencil"), 0u);
        EXPECT_FALSE(calls.Has("glEnable(0xb90)"));
        EXPECT_EQ(state->pending.colorWriteMask, 0u);
        EXPECT_EQ(device->vertexBuffer, nullptr);
        EXPECT_EQ(device->overlayMode, 0u);
        EXPECT_EQ(state->pending.overlayMode, 0u);
    }
}

TEST_F(SpecialDrawTest, TheStereoMaskFailsWithoutItsPrograms)
{
    ASSERT_TRUE(device->EnsureOverlayVertexBuffer(4096));
    device->specialFragmentPrograms.Add(64, {-1, 0});
    const u32 draws = device->frameStatistics.drawCalls;
    EXPECT_FALSE(device->BuildStereoStencilMask(false));
    EXPECT_EQ(device->frameStatistics.drawCalls, draws);
    EXPECT_EQ(device->vertexBuffer, nullptr);
}
} // namespace
