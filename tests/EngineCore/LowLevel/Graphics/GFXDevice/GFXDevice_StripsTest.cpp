// GFXDevice: curve strips, sprites with their sway and batches, and the editor grid: vertex
// counts, colours, primitives and statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/Curve.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/ImmediateTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Checks the vertices that strip, sprite and grid draws leave in the device's dynamic buffers. A
// test opens a Begin/End pair (DrawGrid needs none), draws, then reads the range the draw recorded
// in stripRange or spriteRange. Line and Sprite build input whose coordinates are easy to
// recognise in the output; Color and Position decode one vertex through the buffer's stride and
// component offsets. Ranges are half-open and describe the last write, so a test must save first
// before it draws again.
class GFXDeviceStripsTest : public ImmediateDeviceFixture
{
  protected:
    static Curve Line(u8 type, u32 points)
    {
        Curve curve;
        curve.SetType(type);
        for (u32 i = 0; i < points; ++i)
            curve.AddPoint({f32(i), 0.0f, 0.0f});
        return curve;
    }
    // Gives the four colour bytes in memory order. Device calls take the colour as a number with
    // its first byte highest, so 0x11223344 reads back as 11 22 33 44.
    std::vector<u8> Color(GFXVertexBuffer *b, u32 i) const
    {
        const u8 *c = b->GetData() + u64(i) * b->GetStride() + b->GetComponentOffset(kGFXVertexColor);
        return std::vector<u8>(c, c + 4);
    }
    Vector3 Position(GFXVertexBuffer *b, u32 i) const
    {
        Vector3 p;
        // Copied as bytes, since a component at an arbitrary offset need not be aligned for a
        // Vector3; 12 bytes are its three floats.
        std::memcpy(&p, b->GetData() + u64(i) * b->GetStride() + b->GetComponentOffset(kGFXVertexPosition),
                    12);
        return p;
    }
    static GFXSprite Sprite(Vector3 at, u32 color = 0xFFFFFFFFu)
    {
        GFXSprite sprite;
        sprite.matrix.SetIdentity();
        // Elements 12 to 14 hold the translation, so the sprite is moved but neither turned nor
        // scaled.
        sprite.matrix.m[12] = at.x;
        sprite.matrix.m[13] = at.y;
        sprite.matrix.m[14] = at.z;
        sprite.color = color;
        return sprite;
    }
};
} // namespace

TEST_F(GFXDeviceStripsTest, CurvesDrawTheirVertexCountsAndGradients)
{
    ASSERT_TRUE(device->BeginStrips());
    EXPECT_EQ(device->stripRangeActive, 1);
    ASSERT_NE(device->specialLinkedPrograms.Find({52, 62}), nullptr);
    EXPECT_EQ(state->pending.depthWriteEnable, 1u);

    // A poly-line of 4 points from red to blue ends three quarters of the way.
    Curve polyline = Line(kCurveTypePolyLine, 4);
    // Reset before each measured draw, because the counters add up across draws.
    device->frameStatistics = GFXFrameStatistics();
    ASSERT_TRUE(device->DrawStrip(&polyline, 0xFF0000FFu, 0x0000FFFFu, 32, false, 1.0f));
    EXPECT_EQ(device->frameStatistics.vertices, 4u);
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveLineStrip);
    GFXVertexBuffer *b = device->stripVertexBuffer;
    const u32 first = device->stripRange.first;
    EXPECT_EQ(Color(b, first), (std::vector<u8>{255, 0, 0, 255}));
    // Vertex i of n is blended at i / n, here 3/4: red 255 x 1/4 = 63.75 and blue 255 x 3/4 =
    // 191.25, both cut to whole bytes. The 32 segments passed do not matter for a poly-line, which
    // has one vertex per point.
    EXPECT_EQ(Color(b, first + 3), (std::vector<u8>{63, 0, 191, 255}));
    EXPECT_EQ(Position(b, first + 3).x, 3.0f);

    // 16 segments between 3 control points: 33 vertices, ending on the end colour.
    Curve spline = Line(kCurveTypeCatmullRom, 3);
    device->frameStatistics = GFXFrameStatistics();
    ASSERT_TRUE(device->DrawStrip(&spline, 0xFF0000FFu, 0x0000FF00u, 16, true, 1.0f));
    // Two spans of 16 segments share their middle vertex: 2 x 16 + 1 = 33.
    EXPECT_EQ(device->frameStatistics.vertices, 33u);
    // Unlike the poly-line, a spline reaches the end colour in full, alpha 0 included. The range's
    // end is exclusive, hence the - 1.
    EXPECT_EQ(Color(b, device->stripRange.end - 1), (std::vector<u8>{0, 0, 255, 0}));
    // The fifth argument, true for this strip only, selects the additive destination factor.
    EXPECT_EQ(state->pending.blendDst, u32(kGFXBlendOne));
    EXPECT_EQ(device->stripRange.first, first + 4) << "appended behind the last strip";

    // Nothing drawn: both ends transparent, one point, an unknown kind.
    Curve single = Line(kCurveTypeBSpline, 1), unknown = Line(7, 3);
    device->frameStatistics = GFXFrameStatistics();
    // Only the lowest byte is alpha, and it is 0 in both colours. Such a draw returns true: having
    // nothing to draw counts as success, unlike the refused count below.
    EXPECT_TRUE(device->DrawStrip(&spline, 0xFF000000u, 0x0000FF00u, 16, false, 1.0f));
    EXPECT_TRUE(device->DrawStrip(&single, 0xFF0000FFu, 0x0000FFFFu, 16, false, 1.0f));
    EXPECT_TRUE(device->DrawStrip(&unknown, 0xFF0000FFu, 0x0000FFFFu, 16, false, 1.0f));
    EXPECT_EQ(device->frameStatistics.drawCalls, 0u);
    // A count beyond what a buffer can hold is refused.
    EXPECT_FALSE(device->DrawStrip(&spline, 0xFF0000FFu, 0x0000FFFFu, 0xFFFFFFFFu, false, 1.0f));
    // The refused draw leaves the strip section open, so it still has to be ended, and ending it
    // succeeds.
    EXPECT_TRUE(device->EndStrips());
    EXPECT_EQ(device->stripRangeActive, 0);
}

TEST_F(GFXDeviceStripsTest, SpritesAreBatchedToTheBuffer)
{
    ASSERT_TRUE(device->BeginSprites());
    ASSERT_NE(device->specialLinkedPrograms.Find({0, 65}), nullptr);
    EXPECT_EQ(state->pending.alphaTestEnable, 1u);
    EXPECT_EQ(device->quadVertexBufferA->GetVertexCount(), 1024u);
    std::vector<GFXSprite> sprites(300, Sprite({1, 2, 3}, 0x11223344u));
    device->frameStatistics = GFXFrameStatistics();
    // The alpha reference travels as the bit pattern of a float in an integer argument, and comes
    // back as 0.5 in the pending state.
    ASSERT_TRUE(device->DrawSprites(sprites.data(), 300, nullptr, Math::FloatToBits(0.5f), 0, 0, 1));
    // 170 sprites, then 130.
    EXPECT_EQ(device->frameStatistics.drawCalls, 2u);
    // Six vertices per sprite. The buffer's 1024 vertices hold 1024 / 6 = 170 whole sprites, so
    // 300 sprites need two draws.
    EXPECT_EQ(device->frameStatistics.vertices, 1800u);
    // The range covers the last batch alone: 130 x 6 = 780.
    EXPECT_EQ(device->spriteRange.end - device->spriteRange.first, 780u);
    EXPECT_FLOAT_EQ(state->pending.alphaRef, 0.5f);
    GFXVertexBuffer *b = device->quadVertexBufferA;
    const u32 first = device->spriteRange.first;
    // The quad is one unit wide and centred on the sprite's x, so its left edge is at 1 - 0.5.
    // Upwards it starts at the sprite's y and ends one unit higher, at 2 + 1 = 3.
    EXPECT_EQ(Position(b, first).x, 0.5f);
    EXPECT_EQ(Position(b, first + 2).y, 3.0f);
    EXPECT_EQ(Color(b, first + 5), (std::vector<u8>{0x11, 0x22, 0x33, 0x44}));

    // Filter modes; 5 keeps the previous filters.
    const struct
    {
        u8 mode;
        u32 mip, filter;
    } filters[] = {{0, 24, 29}, {1, 27, 30}, {2, 28, 30}, {3, 23, 29}, {4, 26, 30}, {5, 26, 30}};
    // The order of the rows matters: mode 5 expects 26 and 30 only because mode 4 ran just before
    // it.
    for (const auto &f : filters)
    {
        ASSERT_TRUE(device->DrawSprites(sprites.data(), 1, nullptr, 0, 0, 0, f.mode));
        EXPECT_EQ(state->stages[0].states.mipFilter, f.mip) << int(f.mode);
        EXPECT_EQ(state->stages[0].states.filter, f.filter) << int(f.mode);
    }
    EXPECT_TRUE(device->EndSprites());
    EXPECT_EQ(device->spriteRangeActive, 0);
}

TEST_F(GFXDeviceStripsTest, SwayMovesTheUpperCornersOnTheCpuOrLoadsTheProgramConstants)
{
    ASSERT_TRUE(device->BeginSprites());
    device->elapsedTime = 2.0f;
    const GFXSprite sprite = Sprite({1.0f, 0.0f, 3.0f});
    ASSERT_TRUE(device->DrawSprites(&sprite, 1, nullptr, 0, 0.25f, 1.5f, 1));
    GFXVertexBuffer *b = device->quadVertexBufferA;
    const u32 first = device->spriteRange.first;
    // Time 2 x 1.5 makes 3, and the sprite's z is 3 as well. The angles are h plus the corner's x
    // (1.5 or 0.5) and h + 3; 0.25 scales the result.
    const f32 h = 3.0f;
    // Upper right (1.5, 1, 3) and upper left (0.5, 1, 3) before the sway.
    const f32 dp = std::cos(h + 1.5f) * std::sin(h + 3.0f) * 0.25f;
    // For the z checked on the upper left corner, sine and cosine change places compared with dp.
    const f32 dq = std::sin(h + 0.5f) * std::cos(h + 3.0f) * 0.25f;
    EXPECT_FLOAT_EQ(Position(b, first + 2).x, 1.5f + dp);
    EXPECT_FLOAT_EQ(Position(b, first + 2).y, 1.0f + dp);
    EXPECT_FLOAT_EQ(Position(b, first + 3).z, 3.0f + dq);
    EXPECT_FLOAT_EQ(Position(b, first).y, 0.0f) << "lower corners stay";
    // Swaying on the CPU needs no vertex program, so none is bound.
    EXPECT_EQ(state->vertexProgram, 0);

    device->gpuSpriteSway = 1;
    ASSERT_TRUE(device->DrawSprites(&sprite, 1, nullptr, 0, 0.25f, 1.5f, 1));
    // With the flag set the vertices keep their rest position and the sway is left to the bound
    // program; moving them here too would apply it twice.
    EXPECT_FLOAT_EQ(Position(b, device->spriteRange.first + 2).x, 1.5f) << "written unswayed";
    EXPECT_EQ(state->vertexProgram, device->specialVertexPrograms.FindValue(0)->shader);
    device->EndSprites();
    device->gpuSpriteSway = 0;
}

TEST_F(GFXDeviceStripsTest, GpuSwayLoadsItsThreeSlots)
{
    ASSERT_TRUE(device->BeginSprites());
    device->gpuSpriteSway = 1;
    device->elapsedTime = 2.0f;
    const GFXSprite sprite = Sprite({0, 0, 0});
    // The constants are written before the draw uploads and empties them: stop at the lock.
    device->quadVertexBufferA->SetFixedPoint(true);
    // The draw still returns true with the buffer in this state, and the constants remain in the
    // state for the checks below.
    ASSERT_TRUE(device->DrawSprites(&sprite, 1, nullptr, 0, 0.25f, 1.5f, 1));
    const GFXProgramConstants &k = state->vertexConstants;
    // The first slot starts with time x speed, 2 x 1.5 = 3, followed by the amount 0.25.
    const f32 expected[3][4] = {{3.0f, 0.25f, 0.0f, 1.0f},
                                {1.0f, -0.16161616f, 0.0083333f, -0.00019841f},
                                {-0.5f, 0.041666664f, -0.0013888889f, 0.000024801588f}};
    for (u32 slot = 0; slot < 3; ++slot)
    {
        // The slots are consecutive, 64 to 66, in the order of the rows above.
        EXPECT_EQ(k.indices[slot], 64 + slot);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(k.values[slot][i], expected[slot][i]);
    }
    device->quadVertexBufferA->SetFixedPoint(false);
    device->EndSprites();
    device->gpuSpriteSway = 0;
}

TEST_F(GFXDeviceStripsTest, TheGridDrawsItsLinesAndColouredAxes)
{
    const u32 minor = 0x10203040u, major = 0x50607080u;
    const struct
    {
        s32 count;
        u32 vertices;
    } cases[] = {{0, 10}, {-3, 10}, {2, 42}, {10, 170}};
    // The totals follow 16 x count + 10: eight lines per step and five for the axes, so a count of
    // 2 gives 42. A negative count draws the same as 0.
    for (const auto &c : cases)
    {
        device->frameStatistics = GFXFrameStatistics();
        ASSERT_TRUE(device->DrawGrid(1.0f, c.count, &minor, &major, true));
        EXPECT_EQ(device->frameStatistics.vertices, c.vertices) << c.count;
        EXPECT_EQ(device->primitiveType, kGFXPrimitiveLines);
    }
    // DrawGrid closes the strip range it used, so no EndStrips is needed after it.
    EXPECT_EQ(device->stripRangeActive, 0);
    // The last grid, count 10: step 10 is major, the others minor; then the axes.
    GFXVertexBuffer *b = device->stripVertexBuffer;
    const u32 first = device->stripRange.first;
    EXPECT_EQ(Color(b, first), (std::vector<u8>{0x10, 0x20, 0x30, 0x40}));
    // Steps are stored from 1 upwards with 16 vertices each, so step 10 begins after nine of them.
    EXPECT_EQ(Color(b, first + 9 * 16), (std::vector<u8>{0x50, 0x60, 0x70, 0x80}));
    // Ten steps of 16 vertices come before the axes.
    const u32 axes = first + 160;
    EXPECT_EQ(Position(b, axes + 1).x, -10.0f);
    // With coloured axes, the pairs at 4, 6 and 8 are red, blue and green.
    EXPECT_EQ(Color(b, axes + 4), (std::vector<u8>{255, 0, 0, 255}));
    EXPECT_EQ(Color(b, axes + 6), (std::vector<u8>{0, 0, 255, 255}));
    EXPECT_EQ(Color(b, axes + 8), (std::vector<u8>{0, 255, 0, 255}));
    // The axes reach count x spacing, 10 x 1, from the origin.
    EXPECT_EQ(Position(b, axes + 9).y, 10.0f);

    // In the other device colour order the axes keep their colours, the grid its bytes.
    device->caps.hasBGRColorBytes = 1;
    // One step this time, so the axes begin at vertex 16 of the range.
    ASSERT_TRUE(device->DrawGrid(1.0f, 1, &minor, &major, true));
    const u32 second = device->stripRange.first;
    EXPECT_EQ(Color(b, second), (std::vector<u8>{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(Color(b, second + 16 + 4), (std::vector<u8>{0, 0, 255, 255})) << "red in B, G, R, A";
    EXPECT_EQ(Color(b, second + 16 + 6), (std::vector<u8>{255, 0, 0, 255})) << "blue in B, G, R, A";
    device->caps.hasBGRColorBytes = 0;

    // Without coloured axes: the major colour, and a line of colour 0 at the origin.
    ASSERT_TRUE(device->DrawGrid(1.0f, 0, &minor, &major, false));
    // With a count of 0 there are no steps, and the axes start the range.
    const u32 plain = device->stripRange.first;
    EXPECT_EQ(Color(b, plain + 4), (std::vector<u8>{0x50, 0x60, 0x70, 0x80}));
    EXPECT_EQ(Color(b, plain + 8), (std::vector<u8>{0, 0, 0, 0}));
    // 16 x 0x7FFFFFFF + 10 vertices do not fit 32 bits. The grid is refused, not shortened.
    EXPECT_FALSE(device->DrawGrid(1.0f, 0x7FFFFFFF, &minor, &major, false));
}
