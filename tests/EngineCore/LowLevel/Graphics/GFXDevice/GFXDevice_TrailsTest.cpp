// GFXDevice: polygon trails: ring order and the wrap pair, breaks, colour blends, widths,
// opacity, long trails and the byte colour arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/ImmediateTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// One vertex unpacked from the trail buffer. Written fills it component by component from the
// buffer's own offsets, so the field order here need not match the buffer's layout.
struct TrailVertex
{
    Vector3 position;
    u8 color[4];
    // Both are filled by one copy of 8 bytes that starts at u, so they must stay adjacent and in
    // this order.
    f32 u, v;
};

// Runs each test inside an open trail pass, with a neutral trail: white, constant width, no flags.
// A test changes just the property it checks, draws a ring through Draw and reads the vertices
// back with Written.
class GFXDeviceTrailsTest : public ImmediateDeviceFixture
{
  protected:
    void SetUp() override
    {
        ImmediateDeviceFixture::SetUp();
        trail = static_cast<GFXPolygonTrail *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourcePolygonTrail));
        ASSERT_NE(trail, nullptr);
        trail->headColor = 0xFFFFFFFFu;
        trail->middleColor = 0xFFFFFFFFu;
        trail->tailColor = 0xFFFFFFFFu;
        trail->tailWidthFactor = 1.0f;
        // With a life time of 1 a point's age is directly its fraction t of the life, which the
        // tables of ages below rely on.
        trail->pointLifeTime = 1.0f;
        trail->middleColorKey = 128;
        trail->trailFlags = 0;
        ASSERT_TRUE(device->BeginTrails());
    }
    void TearDown() override
    {
        // The pass is closed while the trail is still held; the trail is released next, and the
        // base fixture takes down the device last.
        device->EndTrails();
        trail->Release();
        ImmediateDeviceFixture::TearDown();
    }
    // Point i of a ring: anchors (i, 0, 0) and (i, 1, 0).
    static std::vector<GFXTrailPoint> Ring(u32 size, f32 age = 0.0f)
    {
        // The index doubles as the x coordinate, so position.x of a written vertex tells which
        // ring point it came from.
        std::vector<GFXTrailPoint> points(size);
        for (u32 i = 0; i < size; ++i)
            points[i] = {0, age, {f32(i), 0.0f, 0.0f}, {f32(i), 1.0f, 0.0f}};
        return points;
    }
    // Draws `count` points of the ring, starting at index `head` and wrapping at the vector's
    // size. The statistics are reset first, so the counts a test reads belong to this draw alone.
    bool Draw(const std::vector<GFXTrailPoint> &points, u16 count, u16 head, f32 opacity = 1.0f)
    {
        device->frameStatistics = GFXFrameStatistics();
        return device->DrawTrailPoints(trail, points.data(), u16(points.size()), count, head, opacity);
    }
    // The vertices written by the last draw.
    std::vector<TrailVertex> Written(u32 first) const
    {
        const GFXVertexBuffer *b = device->trailVertexBuffer;
        std::vector<TrailVertex> out;
        // The end of the range is exclusive. The callers pass trailRange.first, which after a draw
        // of several strips need not be the start of the whole draw.
        for (u32 i = first; i < device->trailRange.end; ++i)
        {
            const u8 *at = b->GetData() + u64(i) * b->GetStride();
            TrailVertex v;
            std::memcpy(&v.position, at + b->GetComponentOffset(kGFXVertexPosition), 12);
            std::memcpy(v.color, at + b->GetComponentOffset(kGFXVertexColor), 4);
            std::memcpy(&v.u, at + b->GetComponentOffset(kGFXVertexTexCoord0), 8);
            out.push_back(v);
        }
        return out;
    }

    GFXPolygonTrail *trail = nullptr;
};
} // namespace

TEST_F(GFXDeviceTrailsTest, BeginTrailsSetsTheBufferProgramAndStage)
{
    EXPECT_EQ(device->trailPass, 1);
    EXPECT_GE(device->trailVertexBuffer->GetVertexCount(), 2048u);
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Checked with ASSERT because the next line dereferences the result of the same lookup.
    ASSERT_NE(device->specialLinkedPrograms.Find({5, 103}), nullptr);
    EXPECT_EQ(state->program, device->specialLinkedPrograms.Find({5, 103})->program);
    EXPECT_EQ(state->stages[0].states.addressU, 21u);
    EXPECT_EQ(state->stages[0].states.addressV, 19u);
    // Trails are hidden by nearer geometry but leave the depth buffer as it was.
    EXPECT_EQ(state->pending.depthTestEnable, 1u);
    EXPECT_EQ(state->pending.depthWriteEnable, 0u);
    EXPECT_EQ(state->pending.colorSource, u32(kGFXColorSourceMaterial));
}

// A single point gives two vertices, too few for a triangle. The pair still reaches the buffer,
// taken from ring index 2, and the draw reports success without a draw call. A count of zero
// succeeds as well.
TEST_F(GFXDeviceTrailsTest, OnePointWritesAPairAndDrawsNothing)
{
    const std::vector<GFXTrailPoint> points = Ring(4);
    ASSERT_TRUE(Draw(points, 1, 2));
    const std::vector<TrailVertex> v = Written(device->trailRange.first);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].position.x, 2.0f);
    EXPECT_EQ(device->frameStatistics.drawCalls, 0u);
    ASSERT_TRUE(Draw(points, 0, 0));
    EXPECT_EQ(device->frameStatistics.drawCalls, 0u);
}

// Head 6 and count 4 in a ring of 8 visit points 6, 7, 0 and 1. The flag decides whether v follows
// the place in the ring or the place in the trail.
TEST_F(GFXDeviceTrailsTest, AWrappedRingWritesItsPointsInOrderWithTheRepeatPair)
{
    const std::vector<GFXTrailPoint> points = Ring(8);
    for (bool followsRing : {false, true})
    {
        trail->trailFlags = followsRing ? u32(GFXPolygonTrail::kFlagTextureFollowsPoints) : 0u;
        ASSERT_TRUE(Draw(points, 4, 6));
        const u32 start = device->trailRange.first;
        // The range of the last strip is the whole draw here.
        const std::vector<TrailVertex> v = Written(start);
        // With the flag, v is index / 8, which would fall from 7/8 back to 0 across the wrap and
        // run the texture backwards. Point 0 is therefore written twice, first with v = 1 to
        // finish the old turn, then with v = 0 to begin the next. Without the flag v is i / 4 and
        // no repeat is needed.
        const std::vector<f32> order =
            followsRing ? std::vector<f32>{6, 7, 0, 0, 1} : std::vector<f32>{6, 7, 0, 1};
        const std::vector<f32> vs = followsRing ? std::vector<f32>{6 / 8.0f, 7 / 8.0f, 1.0f, 0.0f, 1 / 8.0f}
                                                : std::vector<f32>{0.0f, 0.25f, 0.5f, 0.75f};
        ASSERT_EQ(v.size(), order.size() * 2) << followsRing;
        for (size_t i = 0; i < order.size(); ++i)
        {
            // Vertices come in pairs: the even one is the point's first anchor with u = 0, the odd
            // one its second anchor with u = 1.
            EXPECT_EQ(v[2 * i].position.x, order[i]) << i;
            EXPECT_EQ(v[2 * i].position.y, 0.0f);
            EXPECT_EQ(v[2 * i + 1].position.y, 1.0f);
            EXPECT_EQ(v[2 * i].u, 0.0f);
            EXPECT_EQ(v[2 * i + 1].u, 1.0f);
            EXPECT_FLOAT_EQ(v[2 * i].v, vs[i]) << followsRing << " " << i;
            EXPECT_FLOAT_EQ(v[2 * i + 1].v, vs[i]);
        }
        EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
        EXPECT_EQ(device->frameStatistics.vertices, order.size() * 2);
        EXPECT_EQ(device->primitiveType, kGFXPrimitiveTriangleStrip);
    }
}

// The cut point still belongs to the strip it ends; the next strip begins with the point after it.
TEST_F(GFXDeviceTrailsTest, ABreakEndsTheStripAtItsPoint)
{
    std::vector<GFXTrailPoint> points = Ring(8);
    points[7].cut = 1;
    ASSERT_TRUE(Draw(points, 5, 5));
    // Points 5, 6, 7 | 0, 1: two strips of 6 and 4 vertices.
    EXPECT_EQ(device->frameStatistics.drawCalls, 2u);
    EXPECT_EQ(device->frameStatistics.vertices, 10u);
    // With the ring texture the break takes the place of the repeat pair.
    trail->trailFlags = GFXPolygonTrail::kFlagTextureFollowsPoints;
    // The cut sits on point 7, exactly where the ring wraps, so no segment crosses the wrap. The
    // count stays at 5 pairs, 10 vertices, rather than 12.
    ASSERT_TRUE(Draw(points, 5, 5));
    EXPECT_EQ(device->frameStatistics.vertices, 10u);

    // More than 256 breaks: the rest draws as one strip.
    std::vector<GFXTrailPoint> many = Ring(600);
    for (GFXTrailPoint &point : many)
        point.cut = 1;
    trail->trailFlags = 0;
    ASSERT_TRUE(Draw(many, 600, 0));
    // The first 256 cuts each end a strip and the remaining 344 points share one, which makes 257
    // calls. No point is lost: 600 pairs are 1200 vertices.
    EXPECT_EQ(device->frameStatistics.drawCalls, 257u);
    EXPECT_EQ(device->frameStatistics.vertices, 1200u);
}

// With K = middleColorKey / 255 and t = age / life time, the colour runs from head to middle while
// t is below K, and from middle to tail after it. For key 128 and t = 0.25 the blend is 0.25 /
// 0.502, about 0.498, so red and blue both land near 100. The colour words hold red in their
// highest byte, while the vertex stores red first.
TEST_F(GFXDeviceTrailsTest, ColoursBlendThroughTheMiddleColour)
{
    // Start red 200, middle blue 200, end green 200, all opaque.
    trail->headColor = 0xC80000FFu;
    trail->middleColor = 0x0000C8FFu;
    trail->tailColor = 0x00C800FFu;
    const struct
    {
        u8 middle;
        f32 age, lifeTime;
        int r, g, b;
    } cases[] = {
        {128, 0.0f, 1.0f, 200, 0, 0},    // t = 0: the start colour
        {128, 0.25f, 1.0f, 100, 0, 100}, // halfway to the middle: about the average
        {0, 0.5f, 1.0f, 0, 100, 100},    // K = 0: middle to end for every point
        {0, 1.0f, 1.0f, 0, 200, 0},      // t = 1: the end colour
        {255, 1.0f, 1.0f, 0, 0, 200},    // 1 - K = 0: the middle colour at t = K
        {128, 0.5f, 0.0f, 0, 200, 0},    // no life time: t = 1
        {128, 0.5f, -1.0f, 0, 200, 0},
    };
    for (const auto &c : cases)
    {
        trail->middleColorKey = c.middle;
        trail->pointLifeTime = c.lifeTime;
        // Both points have the same age, so looking at the first pair is enough.
        ASSERT_TRUE(Draw(Ring(2, c.age), 2, 0));
        const std::vector<TrailVertex> v = Written(device->trailRange.first);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_NEAR(v[0].color[0], c.r, 2) << int(c.middle) << " " << c.age << " " << c.lifeTime;
        EXPECT_NEAR(v[0].color[1], c.g, 2) << int(c.middle) << " " << c.age;
        EXPECT_NEAR(v[0].color[2], c.b, 2) << int(c.middle) << " " << c.age;
        EXPECT_NEAR(v[0].color[3], 255, 3) << "truncating byte arithmetic";
        EXPECT_EQ(std::memcmp(v[0].color, v[1].color, 4), 0) << "both vertices of a point";
    }
}

TEST_F(GFXDeviceTrailsTest, WidthAndOpacityFollowTheAge)
{
    const struct
    {
        f32 endWidth, age;
        f32 a, b;
    } cases[] = {{1.0f, 1.0f, 0.0f, 1.0f},   {1.0f, 0.5f, 0.0f, 1.0f},  {0.0f, 1.0f, 0.5f, 0.5f},
                 {0.0f, 0.5f, 0.25f, 0.75f}, {2.0f, 1.0f, -0.5f, 1.5f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    for (const auto &c : cases)
    {
        trail->tailWidthFactor = c.endWidth;
        ASSERT_TRUE(Draw(Ring(2, c.age), 2, 0));
        const std::vector<TrailVertex> v = Written(device->trailRange.first);
        EXPECT_FLOAT_EQ(v[0].position.y, c.a) << c.endWidth << " " << c.age;
        EXPECT_FLOAT_EQ(v[1].position.y, c.b) << c.endWidth << " " << c.age;
    }
    // Zero opacity does not skip the draw: the vertices are written with alpha 0.
    ASSERT_TRUE(Draw(Ring(3), 3, 0, 0.0f));
    for (const TrailVertex &vertex : Written(device->trailRange.first))
        EXPECT_EQ(vertex.color[3], 0);
    ASSERT_TRUE(Draw(Ring(3), 3, 0, 0.5f));
    // 255 * 0.5 is 127.5, and the conversion to a byte truncates.
    EXPECT_EQ(Written(device->trailRange.first)[0].color[3], 127);
}

TEST_F(GFXDeviceTrailsTest, ALongTrailGrowsTheBufferOrDrawsItsNewestPoints)
{
    std::vector<GFXTrailPoint> points = Ring(3000);
    // A buffer that cannot grow: the newest 1023 points.
    ASSERT_EQ(device->trailVertexBuffer->GetVertexCount(), 2048u);
    // Makes the buffer's growth fail, so the draw has to manage with the 2048 vertices it has.
    Memory::FailNextAllocations(100);
    const bool drawn = Draw(points, 2500, 400);
    // Switched off before the result is asserted: a failing ASSERT leaves the test at once and
    // would carry the failing allocations into later code.
    Memory::FailNextAllocations(0);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(device->trailVertexBuffer->GetVertexCount(), 2048u);
    // 2048 vertices are 1024 pairs, of which the draw uses 1023. The growth check below has the
    // same spare pair: 5002 is 2500 pairs plus one.
    EXPECT_EQ(device->frameStatistics.vertices, 2046u);
    const std::vector<TrailVertex> v = Written(device->trailRange.first);
    ASSERT_EQ(v.size(), 2046u);
    // Points 400 .. 2899: the newest 1023 start at 1877.
    EXPECT_EQ(v.front().position.x, 1877.0f);
    // The last point drawn is 400 + 2500 - 1, and 2900 - 1023 gives the first, so points are
    // dropped from the head end of the ring order.
    EXPECT_EQ(v.back().position.x, 2899.0f);

    // A buffer that can: every point.
    ASSERT_TRUE(Draw(points, 2500, 400));
    EXPECT_GE(device->trailVertexBuffer->GetVertexCount(), 5002u);
    EXPECT_EQ(device->frameStatistics.vertices, 5000u);
}

// Results are truncated and clamped to 0..255 per byte: 255 * 0.5 gives 127 and 200 * 2 gives 255.
// NaN and negative factors give 0. Dividing by zero saturates every byte except a zero byte, which
// stays 0.
TEST_F(GFXDeviceTrailsTest, ColourBytesScaleAndDivideWithSaturation)
{
    const u8 bytes[4] = {0, 100, 200, 255};
    const struct
    {
        f32 factor;
        u8 out[4];
    } scales[] = {
        {0.5f, {0, 50, 100, 127}}, {2.0f, {0, 200, 255, 255}}, {NAN, {0, 0, 0, 0}}, {-1.0f, {0, 0, 0, 0}}};
    for (const auto &c : scales)
    {
        // ScaleColor reads bytes and DivideColor a word, but both return a word. Comparing its
        // memory with the expected bytes keeps the check independent of the machine's byte order.
        const u32 scaled = GFXDevice::ScaleColor(bytes, c.factor);
        EXPECT_EQ(std::memcmp(&scaled, c.out, 4), 0) << c.factor;
    }
    u32 word;
    std::memcpy(&word, bytes, 4);
    const struct
    {
        f32 divisor;
        u8 out[4];
    } divisions[] = {{2.0f, {0, 50, 100, 127}}, {0.5f, {0, 200, 255, 255}}, {0.0f, {0, 255, 255, 255}}};
    for (const auto &c : divisions)
    {
        const u32 divided = GFXDevice::DivideColor(word, c.divisor);
        EXPECT_EQ(std::memcmp(&divided, c.out, 4), 0) << c.divisor;
    }
}
