// GFXDeviceState without a window: defaults, dirty bits by raw words, apply, stages, blend
// presets, the frame bit and which cache is current.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Every word of the block as the cache stores it.
u32 Word(const GFXRenderStates &block, u32 index)
{
    // Copying the four bytes lets integer and float members alike be read as a raw u32 without
    // aliasing trouble. The index counts words from the start of the block and must stay below
    // kWordCount, since nothing here checks it.
    u32 word;
    std::memcpy(&word, reinterpret_cast<const u8 *>(&block) + index * 4, 4);
    return word;
}

// Gives a float default as the word the block stores, so it can sit in one u32 table beside the
// integer defaults.
u32 Bits(f32 value)
{
    return Math::FloatToBits(value);
}

// The dispatch word is process-wide: each test says which back end it runs on and puts the
// "no driver" state back.
class GFXDeviceStateTest : public ::testing::Test
{
  protected:
    void SetUp() override { GFXDeviceState::SetDriverType(kGFXDriverGLES2); }
    void TearDown() override
    {
        // The order matters. MakeCurrent goes by the driver type, and a test may have ended on one
        // that refuses the call or agrees without changing anything. Under GLES2 the null is
        // taken, so the process-wide current pointer no longer refers to a cache that was local to
        // the finished test. After that the type can go back to none.
        GFXDeviceState::SetDriverType(kGFXDriverGLES2);
        GFXDeviceState::MakeCurrent(nullptr);
        GFXDeviceState::SetDriverType(kGFXDriverNone);
    }
};
} // namespace

// Fills the cache with junk, resets it and compares raw words, so a member that Reset forgets
// shows up as 0x5A5A5A5A at its word index. The later part changes the unit count to see how the
// number of stages follows it.
TEST_F(GFXDeviceStateTest, ResetWritesEveryDefaultAndMarksEverythingDirty)
{
    GFXDevice device;
    device.caps.maxTextureUnits = 4;
    GFXDeviceState cache;
    cache.caps = &device.caps;
    // Every word scribbled over, the stages too, and the last apply recorded.
    std::memset(&cache.pending, 0x5A, sizeof(cache.pending));
    // Reset keeps these three: the table below expects the same values back at words 30, 39 and
    // 40. They get recognisable values here instead of the junk pattern.
    cache.pending.baseColor = 0x11223344u;
    cache.pending.fogStart = 2.5f;
    cache.pending.fogEnd = 7.5f;
    // All stages get the junk, also those past the four units, so that stage 4 can show below that
    // Reset stops at the stage count.
    for (GFXTextureStage &stage : cache.stages)
        std::memset(&stage.states, 0x5A, sizeof(stage.states));
    // Apply clears both dirty words, so the full masks checked after the reset must come from
    // Reset itself.
    cache.Apply();
    cache.Reset();

    // The defaults in word order: the first group, then the second.
    const u32 expected[GFXRenderStates::kWordCount] = {
        0,          0x100,  0x200,      0,          0x1000,     Bits(0.0f), 0,       15,        0,
        0,          0,      0,          255,        Bits(0.0f), 0,          0,       0,         0,
        0xFFFFFFFF, 0x8000, 0,          0xFFFFFFFF, 0x40000,    0x40000,    0x40000, 0x4000000, 0x2000000,
        256,        0x800,  Bits(0.0f), 0x11223344, Bits(1.0f), 0,          0,       255,       0,
        64,         255,    0,          Bits(2.5f), Bits(7.5f), 0,          0,       0,         0,
        0,          32,     16,         1,          0,          0,          0,       0};
    for (u32 i = 0; i < GFXRenderStates::kWordCount; ++i)
        EXPECT_EQ(Word(cache.pending, i), expected[i]) << "word " << i;
    EXPECT_EQ(cache.dirtyFlags, 0xFFFFFFFFu);
    EXPECT_EQ(cache.dirtyFlags2, 0xFFFFFFFFu);

    EXPECT_EQ(cache.stageCount, 4u) << "the device's texture units";
    // In word order as well: a position in this table is the bit number in stageDirtyFlags. For
    // example addressU is word 13 with default 19, and filter is word 16 with default 29.
    const u32 stageDefaults[GFXStageStates::kWordCount] = {15, 4,  7,  7,  7,  7,  15, 4,          7, 7, 7,
                                                           7,  31, 19, 19, 23, 29, 1,  Bits(0.0f), 0, 0, 0};
    for (u32 s = 0; s < 4; ++s)
    {
        EXPECT_EQ(cache.stages[s].texture, 0u);
        EXPECT_EQ(cache.stages[s].stageDirtyFlags, 0xFFFFFFFFu);
        EXPECT_EQ(std::memcmp(&cache.stages[s].states, stageDefaults, sizeof(stageDefaults)), 0)
            << "stage " << s;
    }
    EXPECT_EQ(cache.stages[4].states.colorOp, 0x5A5A5A5Au) << "stages past the units are left alone";

    // Streams, programs and the per-draw lights are forgotten.
    cache.streams[kGFXStreamNormal].buffer = 3;
    cache.streamSourceMask = 2;
    cache.program = 9;
    cache.vertexProgram = 4;
    cache.directionalLights.Add({0xFFFFFFFFu, {0.0f, 1.0f, 0.0f}});
    cache.Reset();
    EXPECT_EQ(cache.streams[kGFXStreamNormal].buffer, 0u);
    EXPECT_EQ(cache.streamSourceMask, 0);
    EXPECT_EQ(cache.program, 0u);
    EXPECT_EQ(cache.vertexProgram, 0);
    EXPECT_EQ(cache.directionalLights.count, 0u);

    // More units than stages: eight; no device: none.
    device.caps.maxTextureUnits = 16;
    cache.Reset();
    EXPECT_EQ(cache.stageCount, 8u);
    cache.caps = nullptr;
    cache.Reset();
    EXPECT_EQ(cache.stageCount, 0u);
}

// Set compares the new value with the applied block, not with the previous pending value. Going 0,
// 1, 0 therefore ends with the bit cleared, and the state needs no sending.
TEST_F(GFXDeviceStateTest, AValueSetBackToTheAppliedOneIsNotDirty)
{
    GFXDeviceState cache;
    cache.Apply();
    ASSERT_EQ(cache.applied.depthTestEnable, 0u);
    cache.Set(&GFXRenderStates::depthTestEnable, 1u);
    // The bit number is the member's word index in the block; depthTestEnable is word 9.
    EXPECT_EQ(cache.dirtyFlags, 1u << 9);
    cache.Set(&GFXRenderStates::depthTestEnable, 0u);
    EXPECT_EQ(cache.dirtyFlags, 0u);

    // The second group has its own word.
    cache.Set(&GFXRenderStates::viewportWidth, 320);
    cache.Set(&GFXRenderStates::scissorHeight, 200);
    // Words from 32 on use the second mask, counted from 0 again: viewportWidth is word 43, so bit
    // 11, and scissorHeight is word 52, so bit 20.
    EXPECT_EQ(cache.dirtyFlags2, (1u << 11) | (1u << 20));
    EXPECT_EQ(cache.dirtyFlags, 0u);
    // Zero is the applied width, so bit 11 goes while the scissor's bit 20 has to stay.
    cache.Set(&GFXRenderStates::viewportWidth, 0);
    EXPECT_EQ(cache.dirtyFlags2, 1u << 20);
}

// A float comparison would go wrong both ways: it calls -0.0 and 0.0 equal, which would drop a
// real change, and a NaN unequal to itself, which would keep the state dirty for good.
TEST_F(GFXDeviceStateTest, FloatsCompareAsTheirBits)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Setting the lowest mantissa bit keeps the value a NaN but changes its payload, for instance
    // 0x7FC00000 to 0x7FC00001.
    const f32 otherNaN = Math::BitsToFloat(Math::FloatToBits(nan) | 1u);
    struct Case
    {
        f32 applied;
        f32 written;
        bool dirty;
    };
    const Case cases[] = {
        {-0.0f, 0.0f, true},   {0.0f, -0.0f, true}, {0.0f, 0.0f, false}, {nan, nan, false},
        {nan, otherNaN, true}, {1.5f, 1.5f, false}, {1.5f, 1.25f, true},
    };
    for (const Case &c : cases)
    {
        GFXDeviceState cache;
        cache.Set(&GFXRenderStates::polygonOffset, c.applied);
        cache.Apply();
        cache.Set(&GFXRenderStates::polygonOffset, c.written);
        EXPECT_EQ((cache.dirtyFlags >> 29) & 1, c.dirty ? 1u : 0u) << c.applied << " then " << c.written;
        // Compared as bits because EXPECT_EQ on two NaN floats would fail even when the right
        // value was stored.
        EXPECT_EQ(Bits(cache.pending.polygonOffset), Bits(c.written));
    }
}

TEST_F(GFXDeviceStateTest, ApplyCopiesThePendingBlockAndLeavesTheStagesDirty)
{
    GFXDeviceState cache;
    cache.Set(&GFXRenderStates::blendEnable, 1u);
    cache.Set(&GFXRenderStates::fogDensity, 0.25f);
    cache.Set(&GFXRenderStates::shininess, 12u);
    cache.SetStage(2, &GFXStageStates::filter, 30u);
    cache.Apply();
    EXPECT_EQ(std::memcmp(&cache.applied, &cache.pending, sizeof(cache.pending)), 0);
    EXPECT_EQ(cache.dirtyFlags, 0u);
    EXPECT_EQ(cache.dirtyFlags2, 0u);
    EXPECT_EQ(cache.stages[2].stageDirtyFlags, 1u << 16) << "the back end clears the stage words";
}

// Unlike Set, SetStage marks its bit without comparing values. It also raises stageCount to the
// unit plus one, so writing unit 5 gives 6.
TEST_F(GFXDeviceStateTest, AStageSetterMarksItsBitAndRaisesTheStageCount)
{
    GFXDeviceState cache;
    ASSERT_EQ(cache.stageCount, 0u);
    cache.SetStage(5, &GFXStageStates::addressU, 21u);
    EXPECT_EQ(cache.stages[5].states.addressU, 21u);
    EXPECT_EQ(cache.stages[5].stageDirtyFlags, 1u << 13);
    EXPECT_EQ(cache.stageCount, 6u);
    cache.SetStage(5, &GFXStageStates::lodBias, -0.5f);
    EXPECT_EQ(cache.stages[5].stageDirtyFlags, (1u << 13) | (1u << 18));
    cache.SetStage(1, &GFXStageStates::shadowCompareValue, 0xFFFFFFFFu);
    EXPECT_EQ(cache.stages[1].stageDirtyFlags, 1u << 21);
    EXPECT_EQ(cache.stageCount, 6u) << "only ever raised";
    // The same value again still counts as written.
    cache.stages[1].stageDirtyFlags = 0;
    cache.SetStage(1, &GFXStageStates::shadowCompareValue, 0xFFFFFFFFu);
    EXPECT_EQ(cache.stages[1].stageDirtyFlags, 1u << 21);
    // Past the last unit: nothing.
    cache.SetStage(GFXDeviceState::kStageCount, &GFXStageStates::filter, 30u);
    EXPECT_EQ(cache.stageCount, 6u);
}

// Presets 0 to 3 pick a factor pair. For other numbers, here 4 and 99, the seeded 0x400 and 0x80
// must come back unchanged.
TEST_F(GFXDeviceStateTest, BlendPresetsWriteTheirFactorsOnly)
{
    struct Case
    {
        u32 preset;
        u32 source;
        u32 destination;
    };
    const Case cases[] = {{0, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha},
                          {1, kGFXBlendZero, kGFXBlendSrcColor},
                          {2, kGFXBlendSrcAlpha, kGFXBlendOne},
                          {3, kGFXBlendDstColor, kGFXBlendSrcColor},
                          {4, 0x400, 0x80},
                          {99, 0x400, 0x80}};
    for (const Case &c : cases)
    {
        GFXDeviceState cache;
        cache.Set(&GFXRenderStates::blendEnable, 1u);
        cache.Set(&GFXRenderStates::blendSrc, 0x400u);
        cache.Set(&GFXRenderStates::blendDst, 0x80u);
        cache.SetBlendPreset(c.preset);
        EXPECT_EQ(cache.pending.blendSrc, c.source) << c.preset;
        EXPECT_EQ(cache.pending.blendDst, c.destination) << c.preset;
        EXPECT_EQ(cache.pending.blendEnable, 1u) << c.preset;
    }
}

// BeginFrame fails inside a frame and EndFrame fails outside one, so the calls have to alternate.
TEST_F(GFXDeviceStateTest, TheFrameBitFollowsBeginAndEnd)
{
    GFXDeviceState cache;
    EXPECT_FALSE(cache.EndFrame());
    EXPECT_TRUE(cache.BeginFrame());
    EXPECT_EQ(cache.frameFlags, GFXDeviceState::kFrameInside);
    EXPECT_FALSE(cache.BeginFrame());
    EXPECT_TRUE(cache.EndFrame());
    EXPECT_EQ(cache.frameFlags, 0u);

    // A driver without a back end refuses both, and the bit says so.
    GFXDeviceState::SetDriverType(kGFXDriverReserved4);
    EXPECT_FALSE(cache.BeginFrame());
    EXPECT_EQ(cache.frameFlags, 0u);
    // Set by hand, since BeginFrame refuses on this driver. A refused EndFrame must leave the bit
    // as it found it.
    cache.frameFlags = GFXDeviceState::kFrameInside;
    EXPECT_FALSE(cache.EndFrame());
    EXPECT_EQ(cache.frameFlags, GFXDeviceState::kFrameInside);
}

TEST_F(GFXDeviceStateTest, OnlyAnotherCacheIsResetAndAppliedWhenItTakesOver)
{
    GFXDeviceState first, second;
    // No window, so EGL has nothing to make current; the cache is current all the same.
    EXPECT_FALSE(GFXDeviceState::MakeCurrent(&first));
    EXPECT_EQ(GFXDeviceState::GetCurrent(), &first);
    first.Set(&GFXRenderStates::cullEnable, 1u);
    first.SetStage(0, &GFXStageStates::filter, 30u);

    EXPECT_TRUE(GFXDeviceState::MakeCurrent(&first));
    EXPECT_EQ(first.pending.cullEnable, 1u) << "the current one again is left alone";
    EXPECT_NE(first.dirtyFlags, 0u);

    EXPECT_FALSE(GFXDeviceState::MakeCurrent(&second));
    EXPECT_EQ(GFXDeviceState::GetCurrent(), &second);
    // The cache being replaced is the one reset: its cullEnable of 1 is gone. Reset alone would
    // leave dirtyFlags all ones, so the zero below shows that an apply followed.
    EXPECT_EQ(first.pending.cullEnable, 0u);
    EXPECT_EQ(first.applied.cullEnable, 0u);
    EXPECT_EQ(first.dirtyFlags, 0u);

    // Driver type 10 agrees without changing anything; the others without a back end refuse.
    GFXDeviceState::SetDriverType(kGFXDriverReserved10);
    EXPECT_TRUE(GFXDeviceState::MakeCurrent(&first));
    EXPECT_EQ(GFXDeviceState::GetCurrent(), &second);
    GFXDeviceState::SetDriverType(kGFXDriverReserved1);
    EXPECT_FALSE(GFXDeviceState::MakeCurrent(&first));
    EXPECT_EQ(GFXDeviceState::GetCurrent(), &second);

    GFXDeviceState::SetDriverType(kGFXDriverGLES2);
    EXPECT_TRUE(GFXDeviceState::MakeCurrent(nullptr));
    EXPECT_EQ(GFXDeviceState::GetCurrent(), nullptr);
}

// Clear has to open the write masks of the buffers it clears, and records those masks in the
// applied block while pending keeps the caller's. The difference stays dirty, so the next apply
// puts the caller's masks back.
TEST_F(GFXDeviceStateTest, AClearRecordsTheMasksItWroteAsApplied)
{
    // Without a context the GL calls go nowhere; the bookkeeping is the cache's.
    struct Case
    {
        bool color, depth, stencil;
        bool r, g, b, a;
        u32 appliedMask;
    };
    // The colour mask is built from r = 1, g = 2, b = 4 and a = 8, so r, g and b give 7 and g
    // alone gives 2. The last row clears no colour, so its flags don't count and the applied mask
    // stays 5.
    const Case cases[] = {{true, false, false, true, true, true, false, 7},
                          {true, false, false, false, true, false, false, 2},
                          {false, true, true, false, false, false, false, 5}};
    for (const Case &c : cases)
    {
        GFXDeviceState cache;
        cache.Set(&GFXRenderStates::colorWriteMask, 5u);
        cache.Set(&GFXRenderStates::depthWriteEnable, 0u);
        cache.Set(&GFXRenderStates::stencilWriteMask, 0xFFu);
        cache.Set(&GFXRenderStates::viewportX, 8);
        cache.Apply();
        // Left pending on purpose: dirtyFlags2 is zero at the end only if Clear itself sends the
        // scissor.
        cache.Set(&GFXRenderStates::scissorY, 4);
        cache.Clear(c.color, c.depth, c.stencil, 0x000000FFu, c.r, c.g, c.b, c.a);
        EXPECT_EQ(cache.applied.colorWriteMask, c.appliedMask);
        EXPECT_EQ(cache.pending.colorWriteMask, 5u);
        // Pending is 5 and applied is 7 or 2 after a colour clear, hence bit 7. Without one both
        // are 5 and the bit stays clear.
        EXPECT_EQ((cache.dirtyFlags >> 7) & 1, c.color ? 1u : 0u);
        EXPECT_EQ(cache.applied.depthWriteEnable, c.depth ? 1u : 0u);
        EXPECT_EQ((cache.dirtyFlags >> 10) & 1, c.depth ? 1u : 0u);
        EXPECT_EQ(cache.applied.stencilWriteMask, c.stencil ? 0xFFFFFFFFu : 0xFFu);
        EXPECT_EQ((cache.dirtyFlags >> 18) & 1, c.stencil ? 1u : 0u);
        EXPECT_EQ(cache.dirtyFlags2, 0u) << "viewport and scissor went with the clear";
    }
}
