// TerrainChunkHeights: the block record (rounding, storage forms, normals on the border
// only, older versions, damaged counts), the bilinear queries against a computation of
// their own, normals from heights and texture coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "EngineCore/HighLevel/Terrain/TerrainChunkHeights.h"
#include "TerrainRecordFile.h"

namespace
{
// An n x n block whose sample (z, x) gets height(z, x); normals face up.
template <typename Height> void Build(TerrainChunkHeights &block, u8 n, Height height)
{
    ASSERT_TRUE(block.SetResolution(n));
    for (u32 x = 0; x < n; ++x)
    {
        for (u32 z = 0; z < n; ++z)
            block.SetHeight(z, x, height(z, x));
    }
}

// The heights of a 2 x 2 block in index order (x * 2 + z).
void Build2x2(TerrainChunkHeights &block, const f32 (&heights)[4])
{
    Build(block, 2, [&](u32 z, u32 x) { return heights[x * 2 + z]; });
}

f32 FloatAt(const std::string &bytes, size_t at)
{
    f32 value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A version-1 record of an n x n block written by hand: header, form, minimum, count, then
// each sample as the caller gives it.
FileBytes RecordHeader(u8 version, u8 n, u8 flags, f32 minimum, u16 count)
{
    FileBytes bytes;
    bytes.Byte(version).Byte(n).Byte(1).Byte(flags).Byte(0);
    const u8 form = flags & 3;
    if (form != 0)
        bytes.F32(minimum);
    bytes.U16(count);
    return bytes;
}
} // namespace

TEST(TerrainChunkHeights, WriteRoundsToHundredthsAndPicksTheFormFromTheSpan)
{
    struct Case
    {
        const char *name;
        f32 heights[4];
        f32 rounded[4];
        u8 form;
        f32 minimum;
    };
    const Case cases[] = {
        {"half hundredths round up",
         {10.004f, 10.006f, 10.0f, 10.0f},
         {10.0f, 10.01f, 10.0f, 10.0f},
         1,
         10.0f},
        {"span 2.00", {1.0f, 3.0f, 2.0f, 1.5f}, {1.0f, 3.0f, 2.0f, 1.5f}, 1, 1.0f},
        {"span 300.00", {0.0f, 300.0f, 100.0f, 50.25f}, {0.0f, 300.0f, 100.0f, 50.25f}, 2, 0.0f},
        {"span 700.00", {0.0f, 700.0f, 100.0f, 50.25f}, {0.0f, 700.0f, 100.0f, 50.25f}, 0, 0.0f},
        {"all negative", {-5.0f, -4.0f, -4.5f, -4.25f}, {-5.0f, -4.0f, -4.5f, -4.25f}, 1, -5.0f},
        {"flat", {7.5f, 7.5f, 7.5f, 7.5f}, {7.5f, 7.5f, 7.5f, 7.5f}, 1, 7.5f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainChunkHeights block;
        Build2x2(block, c.heights);
        TerrainRecordFile file;
        ASSERT_TRUE(block.Write(file));
        for (u32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(block.GetSamples()[i].height, c.rounded[i]) << i;
        EXPECT_EQ(block.GetFlags() & 3, c.form);
        const std::string bytes = file.Bytes();
        ASSERT_GE(bytes.size(), 5u);
        EXPECT_EQ((u8)bytes[3], c.form);
        if (c.form != 0)
        {
            EXPECT_EQ(FloatAt(bytes, 5), c.minimum);
        }

        TerrainChunkHeights back;
        ASSERT_TRUE(back.Read(file.Rewind()));
        ASSERT_EQ(back.GetSampleCount(), 4u);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_NEAR(back.GetSamples()[i].height, c.rounded[i], 1e-4f) << i;
    }

    // A flat chunk stores every offset as 0 and reads back exactly.
    TerrainChunkHeights flat;
    Build(flat, 5, [](u32, u32) { return 12.34f; });
    TerrainRecordFile file;
    ASSERT_TRUE(flat.Write(file));
    const std::string bytes = file.Bytes();
    // Header, minimum and count, then one offset byte and two normal bytes per sample.
    ASSERT_EQ(bytes.size(), 5u + 4 + 2 + 25 * 3);
    for (u32 k = 0; k < 25; ++k)
        EXPECT_EQ(bytes[11 + 3 * k], 0) << k;
    TerrainChunkHeights back;
    ASSERT_TRUE(back.Read(file.Rewind()));
    for (u32 k = 0; k < 25; ++k)
        EXPECT_EQ(back.GetSamples()[k].height, flat.GetSamples()[k].height) << k;
}

// Forms 1 and 2 store the offset over the minimum in hundredths. The difference of two
// rounded heights can fall just below the integer in float (10.03 - 10.00 gives
// 2.9999733): the offset is the nearest integer, so every height comes back as written.
TEST(TerrainChunkHeights, OffsetsAreTheNearestHundredthSoHeightsComeBackAsWritten)
{
    for (f32 minimum : {10.0f, -37.5f, 1000.0f})
    {
        for (u32 span : {254u, 1000u})
        {
            SCOPED_TRACE(testing::Message() << "minimum " << minimum << " span " << span);
            // Every hundredth from the minimum upwards, one sample each.
            TerrainChunkHeights block;
            const u8 n = 33;
            Build(block, n, [&](u32 z, u32 x) { return minimum + (f32)((x * n + z) % (span + 1)) * 0.01f; });
            TerrainRecordFile file;
            ASSERT_TRUE(block.Write(file));
            TerrainChunkHeights back;
            ASSERT_TRUE(back.Read(file.Rewind()));
            for (u32 k = 0; k < back.GetSampleCount(); ++k)
            {
                ASSERT_NEAR(back.GetSamples()[k].height, block.GetSamples()[k].height, 0.002f)
                    << "sample " << k << " of " << block.GetSamples()[k].height;
            }
        }
    }

    // The case that truncation gets wrong, byte by byte: offset 3, not 2.
    TerrainChunkHeights block;
    Build2x2(block, {10.0f, 10.03f, 10.0f, 10.0f});
    TerrainRecordFile file;
    ASSERT_TRUE(block.Write(file));
    EXPECT_EQ((u8)file.Bytes()[11 + 3], 3);
}

TEST(TerrainChunkHeights, TheRecordIsWrittenByteForByte)
{
    // Form 1: the minimum follows the reserved byte; other flag bits and the reserved byte
    // are carried.
    TerrainChunkHeights block;
    Build2x2(block, {1.0f, 1.25f, 1.5f, 2.0f});
    block.SetSampleSpacing(3);
    block.SetFlags(0x40 | 2);
    block.SetReserved(7);
    block.SetNormal(0, 0, {0.5f, 0.7f, -0.25f});
    block.SetNormal(1, 1, {-1.0f, 0.0f, 1.0f});
    TerrainRecordFile file;
    ASSERT_TRUE(block.Write(file));
    FileBytes expected;
    expected.Byte(1).Byte(2).Byte(3).Byte(0x41).Byte(7).F32(1.0f).U16(4);
    expected.Byte(0).Byte(63).Byte((u8)-31);
    expected.Byte(25).Byte(0).Byte(0);
    expected.Byte(50).Byte(0).Byte(0);
    expected.Byte(100).Byte((u8)-127).Byte(127);
    EXPECT_EQ(file.Bytes(), expected.bytes);

    // Form 0: no minimum, the heights as floats.
    TerrainChunkHeights wide;
    Build2x2(wide, {0.0f, 900.0f, 1.0f, 2.0f});
    TerrainRecordFile wideFile;
    ASSERT_TRUE(wide.Write(wideFile));
    FileBytes floats;
    floats.Byte(1).Byte(2).Byte(1).Byte(0).Byte(0).U16(4);
    for (f32 h : {0.0f, 900.0f, 1.0f, 2.0f})
        floats.F32(h).Byte(0).Byte(0);
    EXPECT_EQ(wideFile.Bytes(), floats.bytes);
}

TEST(TerrainChunkHeights, ReadingRebuildsNormalsAndKeepsTheOtherBits)
{
    // Version 1: ny = trunc(sqrt(16129 - nx * nx - nz * nz)), 0 when that is negative.
    // Both form bits set read as 8-bit offsets.
    {
        FileBytes bytes = RecordHeader(1, 2, 0x80 | 3, 5.0f, 4);
        bytes.bytes[4] = 9;
        const s8 normals[4][2] = {{30, 40}, {100, 100}, {0, 0}, {-128, -128}};
        for (u32 k = 0; k < 4; ++k)
            bytes.Byte((u8)k).Byte((u8)normals[k][0]).Byte((u8)normals[k][1]);
        TerrainRecordFile file(bytes);
        TerrainChunkHeights block;
        ASSERT_TRUE(block.Read(file));
        const s8 ny[4] = {116, 0, 127, 0};
        for (u32 k = 0; k < 4; ++k)
        {
            EXPECT_EQ(block.GetSamples()[k].nx, normals[k][0]);
            EXPECT_EQ(block.GetSamples()[k].ny, ny[k]) << k;
            EXPECT_EQ(block.GetSamples()[k].nz, normals[k][1]);
            EXPECT_NEAR(block.GetSamples()[k].height, 5.0f + 0.01f * k, 1e-5f);
        }
        EXPECT_EQ(block.GetFlags(), 0x83);
        EXPECT_EQ(block.GetReserved(), 9);

        // The flags and the reserved byte survive a copy and a write.
        TerrainChunkHeights copy;
        ASSERT_TRUE(copy.Copy(block));
        EXPECT_EQ(copy.GetFlags(), 0x83);
        EXPECT_EQ(copy.GetReserved(), 9);
        TerrainRecordFile again;
        ASSERT_TRUE(copy.Write(again));
        EXPECT_EQ((u8)again.Bytes()[3], 0x81);
        EXPECT_EQ((u8)again.Bytes()[4], 9);
    }

    // Version 0: three normal bytes per stored normal; written again as version 1 with two.
    {
        FileBytes bytes = RecordHeader(0, 2, 1, 0.0f, 4);
        for (u32 k = 0; k < 4; ++k)
            bytes.Byte((u8)k).Byte(10).Byte(20).Byte(30);
        bytes.Byte(0xEE);
        TerrainRecordFile file(bytes);
        TerrainChunkHeights block;
        ASSERT_TRUE(block.Read(file));
        EXPECT_EQ(file.GetCursor(), file.GetSize() - 1);
        EXPECT_EQ(block.GetSamples()[3].nx, 10);
        EXPECT_EQ(block.GetSamples()[3].ny, 20);
        EXPECT_EQ(block.GetSamples()[3].nz, 30);
        TerrainRecordFile again;
        ASSERT_TRUE(block.Write(again));
        EXPECT_EQ(again.Bytes()[0], 1);
        EXPECT_EQ(again.GetSize(), 11u + 4 * 3);
        EXPECT_EQ((u8)again.Bytes()[11 + 1], 10);
        EXPECT_EQ((u8)again.Bytes()[11 + 2], 30);
    }
}

TEST(TerrainChunkHeights, CopyLeavesTheTextureCoordinatesBehind)
{
    TerrainChunkHeights source;
    Build(source, 4, [](u32 z, u32 x) { return (f32)(z + 2 * x); });
    ASSERT_TRUE(source.ComputeTexCoords(0));
    TerrainChunkHeights copy;
    ASSERT_TRUE(copy.Copy(source));
    EXPECT_EQ(copy.GetResolution(), 4);
    EXPECT_EQ(copy.GetSampleCount(), 16u);
    EXPECT_EQ(copy.GetSamples()[7].height, source.GetSamples()[7].height);
    EXPECT_EQ(copy.GetTexCoordCount(), 0u);
    EXPECT_EQ(source.GetTexCoordCount(), 16u);
}

TEST(TerrainChunkHeights, BorderOnlyNormalsAreRecomputedInsideOnRead)
{
    TerrainChunkHeights block;
    Build(block, 33,
          [](u32 z, u32 x) { return 3.0f * std::sin(0.3f * x) + 2.0f * std::cos(0.2f * z) + 0.05f * x * z; });
    // Rounded by a first write, so the stored normals are those of the stored heights.
    TerrainRecordFile rounding;
    ASSERT_TRUE(block.Write(rounding));
    block.ComputeNormals(false);
    block.SetFlags(TerrainChunkHeights::kFlagBorderNormals);
    TerrainRecordFile file;
    ASSERT_TRUE(block.Write(file));
    // 1089 heights (16-bit offsets: the span passes 2.55) and 128 border normals.
    ASSERT_EQ(block.GetFlags() & 3, 2);
    EXPECT_EQ(file.GetSize(), 5u + 4 + 2 + 1089 * 2 + 128 * 2);

    TerrainChunkHeights back;
    ASSERT_TRUE(back.Read(file.Rewind()));
    EXPECT_EQ(file.GetCursor(), file.GetSize());
    // The border as stored; inside, what ComputeNormals gives on the heights read.
    TerrainChunkHeights expected;
    ASSERT_TRUE(expected.Copy(back));
    expected.ComputeNormals(false);
    u32 interior = 0, leaning = 0;
    for (u32 k = 0; k < 1089; ++k)
    {
        const TerrainHeightSample &got = back.GetSamples()[k];
        const TerrainHeightSample &want =
            TerrainChunkHeights::IsBorderSample(k, 33) ? block.GetSamples()[k] : expected.GetSamples()[k];
        EXPECT_EQ(got.nx, want.nx) << k;
        EXPECT_EQ(got.nz, want.nz) << k;
        if (!TerrainChunkHeights::IsBorderSample(k, 33))
        {
            ++interior;
            EXPECT_EQ(got.ny, want.ny) << k;
            leaning += got.ny != 127;
        }
    }
    EXPECT_EQ(interior, 961u);
    EXPECT_GT(leaning, 900u);
}

TEST(TerrainChunkHeights, BilinearQueriesTakeTheZFractionFirst)
{
    // Sloping along X only.
    TerrainChunkHeights slope;
    Build(slope, 5, [](u32, u32 x) { return 2.0f * x; });
    EXPECT_FLOAT_EQ(slope.GetHeight(0.0f, 0.5f), 4.0f);
    EXPECT_FLOAT_EQ(slope.GetHeight(0.9f, 0.5f), 4.0f);
    EXPECT_FLOAT_EQ(slope.GetHeight(0.3f, 0.125f), 1.0f);
    EXPECT_FLOAT_EQ(slope.GetHeight(0.3f, 1.0f), 8.0f);

    // Uneven heights: the far corner exactly, and random points against a computation of
    // the test's own.
    const u8 n = 9;
    TerrainChunkHeights block;
    Build(block, n,
          [](u32 z, u32 x) { return std::fmod(13.7f * x * x + 5.1f * z + 0.37f * x * z, 17.0f) - 4.0f; });
    EXPECT_EQ(block.GetHeight(1.0f, 1.0f), block.GetSample(n - 1, n - 1).height);
    srand(79);
    for (int i = 0; i < 500; ++i)
    {
        const double u = rand() / (double)RAND_MAX;
        const double v = rand() / (double)RAND_MAX;
        const double fx = u * (n - 1), fz = v * (n - 1);
        const u32 x0 = std::min((u32)fx, (u32)n - 2), z0 = std::min((u32)fz, (u32)n - 2);
        const double tx = fx - x0, tz = fz - z0;
        auto s = [&](u32 z, u32 x) { return (double)block.GetSample(z, x).height; };
        const double want = (1 - tx) * (1 - tz) * s(z0, x0) + tx * (1 - tz) * s(z0, x0 + 1) +
                            (1 - tx) * tz * s(z0 + 1, x0) + tx * tz * s(z0 + 1, x0 + 1);
        ASSERT_NEAR(block.GetHeight((f32)v, (f32)u), want, 1e-4) << u << ", " << v;
    }

    // An empty block.
    TerrainChunkHeights empty;
    EXPECT_EQ(empty.GetHeight(0.5f, 0.5f), 0.0f);
    const Vector3 up = empty.GetNormal(0.5f, 0.5f);
    EXPECT_EQ(up, (Vector3{0.0f, 1.0f, 0.0f}));
}

TEST(TerrainChunkHeights, NormalQueriesAreNormalisedOrZero)
{
    TerrainChunkHeights block;
    ASSERT_TRUE(block.SetResolution(2));
    // Tilted one way at x step 0 and the other at x step 1.
    for (u32 z = 0; z < 2; ++z)
    {
        block.SetNormal(z, 0, {1.0f, 0.0f, 0.0f});
        block.SetNormal(z, 1, {0.0f, 1.0f, 0.0f});
    }
    const Vector3 middle = block.GetNormal(0.5f, 0.5f);
    EXPECT_NEAR(middle.GetLength(), 1.0f, 1e-6f);
    EXPECT_NEAR(middle.x, middle.y, 1e-6f);

    // Opposite normals cancel: (0, 0, 0).
    for (u32 z = 0; z < 2; ++z)
        block.SetNormal(z, 1, {-1.0f, 0.0f, 0.0f});
    EXPECT_EQ(block.GetNormal(0.5f, 0.5f), (Vector3{0.0f, 0.0f, 0.0f}));
}

TEST(TerrainChunkHeights, NormalsFromHeights)
{
    // Flat: straight up, stored as (0, 127, 0).
    TerrainChunkHeights flat;
    Build(flat, 4, [](u32, u32) { return 3.0f; });
    flat.ComputeNormals(false);
    for (u32 k = 0; k < 16; ++k)
    {
        EXPECT_EQ(flat.GetSamples()[k].nx, 0);
        EXPECT_EQ(flat.GetSamples()[k].ny, 127);
        EXPECT_EQ(flat.GetSamples()[k].nz, 0);
    }

    // Rising towards +X: the normals lean towards -X.
    TerrainChunkHeights rising;
    Build(rising, 4, [](u32, u32 x) { return (f32)x; });
    rising.ComputeNormals(false);
    for (u32 k = 0; k < 16; ++k)
    {
        EXPECT_LT(rising.GetSamples()[k].nx, 0) << k;
        EXPECT_GT(rising.GetSamples()[k].ny, 0) << k;
        EXPECT_EQ(rising.GetSamples()[k].nz, 0) << k;
    }

    // A corner counts only the quadrant whose diagonal lies inside: at (0, 0) the one
    // towards (Z + 1, X + 1), from its neighbours at X + 1, (Z + 1, X + 1) and Z + 1.
    TerrainChunkHeights bumpy;
    Build(bumpy, 3, [](u32 z, u32 x) { return (f32)((z * 7 + x * 3) % 5) - 0.5f * z; });
    bumpy.SetSampleSpacing(2);
    bumpy.ComputeNormals(false);
    auto h = [&](u32 z, u32 x) { return (double)bumpy.GetSample(z, x).height; };
    auto unit = [](double x, double y, double z, double out[3])
    {
        const double length = std::sqrt(x * x + y * y + z * z);
        out[0] = x / length;
        out[1] = y / length;
        out[2] = z / length;
    };
    auto cross = [](const double a[3], const double b[3], double out[3])
    {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    const double c = h(0, 0);
    double alongX[3], diagonal[3], alongZ[3], first[3], second[3], corner[3];
    unit(2.0, h(0, 1) - c, 0.0, alongX);
    unit(2.0, h(1, 1) - c, 2.0, diagonal);
    unit(0.0, h(1, 0) - c, 2.0, alongZ);
    cross(diagonal, alongX, first);
    cross(alongZ, diagonal, second);
    unit(first[0] + second[0], first[1] + second[1], first[2] + second[2], corner);
    EXPECT_NEAR(bumpy.GetSample(0, 0).nx, 127.0 * corner[0], 1.0);
    EXPECT_NEAR(bumpy.GetSample(0, 0).ny, 127.0 * corner[1], 1.0);
    EXPECT_NEAR(bumpy.GetSample(0, 0).nz, 127.0 * corner[2], 1.0);

    // With interiorOnly the border keeps its normals.
    TerrainChunkHeights inside;
    Build(inside, 3, [](u32, u32 x) { return (f32)x; });
    inside.ComputeNormals(true);
    EXPECT_EQ(inside.GetSample(0, 0).ny, 127);
    EXPECT_LT(inside.GetSample(1, 1).nx, 0);
}

TEST(TerrainChunkHeights, ExtentSettersAndNormalBytes)
{
    TerrainChunkHeights block;
    EXPECT_EQ(block.GetMinHeight(), 3.4028235e38f);
    EXPECT_EQ(block.GetMaxHeight(), -3.4028235e38f);
    Build(block, 3, [](u32 z, u32 x) { return (f32)z - 2.0f * x; });
    EXPECT_EQ(block.GetMinHeight(), -4.0f);
    EXPECT_EQ(block.GetMaxHeight(), 2.0f);

    // A step at or past n changes nothing.
    block.SetHeight(3, 0, 99.0f);
    block.SetHeight(0, 3, 99.0f);
    block.SetNormal(0, 3, {1.0f, 0.0f, 0.0f});
    block.SetNormal(3, 0, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(block.GetMaxHeight(), 2.0f);
    for (u32 k = 0; k < block.GetSampleCount(); ++k)
        EXPECT_EQ(block.GetSamples()[k].nx, 0) << k;
    TerrainChunkHeights none;
    none.SetHeight(0, 0, 1.0f);
    none.SetNormal(0, 0, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(none.GetSampleCount(), 0u);

    // Components times 127, truncated toward zero, clamped; NaN gives 0.
    const struct
    {
        f32 component;
        s8 byte;
    } bytes[] = {{1.0f, 127},
                 {0.5f, 63},
                 {-0.5f, -63},
                 {-1.0f, -127},
                 {1.5f, 127},
                 {-2.0f, -128},
                 {std::numeric_limits<f32>::quiet_NaN(), 0}};
    for (const auto &b : bytes)
        EXPECT_EQ(TerrainChunkHeights::ToNormalByte(b.component), b.byte) << b.component;

    // Fill sets every sample; a new resolution starts flat and facing up.
    block.Fill(1.5f, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(block.GetSample(2, 1).height, 1.5f);
    EXPECT_EQ(block.GetSample(2, 1).nz, 127);
    ASSERT_TRUE(block.SetResolution(4));
    EXPECT_EQ(block.GetSampleCount(), 16u);
    EXPECT_EQ(block.GetSample(3, 3).height, 0.0f);
    EXPECT_EQ(block.GetSample(3, 3).ny, 127);
}

TEST(TerrainChunkHeights, TextureCoordinatesFollowTheSlope)
{
    TerrainChunkHeights block;
    Build(block, 5, [](u32 z, u32 x) { return x < 2 ? 0.0f : 3.0f * (x - 1) + 0.5f * z; });
    EXPECT_EQ(block.GetTexCoordCount(), 0u);
    // Nothing while there are none.
    block.SetTexCoord(1, 1, {0.5f, 0.5f});
    EXPECT_EQ(block.GetTexCoordCount(), 0u);
    const Vector2 none = block.GetTexCoord(0.5f, 0.5f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);

    ASSERT_TRUE(block.ComputeTexCoords(0));
    ASSERT_EQ(block.GetTexCoordCount(), 25u);
    for (u32 z = 0; z < 5; ++z)
    {
        // u: the share of the row's arc length, each step sqrt(1 + dh * dh).
        f32 lengths[5] = {0.0f};
        for (u32 x = 1; x < 5; ++x)
        {
            const f32 rise = block.GetSample(z, x).height - block.GetSample(z, x - 1).height;
            lengths[x] = lengths[x - 1] + std::sqrt(1.0f + rise * rise);
        }
        for (u32 x = 1; x < 5; ++x)
        {
            const Vector2 t = block.GetTexCoord(z / 4.0f, x / 4.0f);
            EXPECT_NEAR(t.x, lengths[x] / lengths[4], 1e-5f) << z << ", " << x;
            EXPECT_GT(t.x, block.GetTexCoord(z / 4.0f, (x - 1) / 4.0f).x);
        }
    }
    // v: every column rises evenly (by 0 or 0.5 a step), so its steps are equal.
    for (u32 x = 0; x < 5; ++x)
    {
        for (u32 z = 1; z < 5; ++z)
            EXPECT_NEAR(block.GetTexCoord(z / 4.0f, x / 4.0f).y, z / 4.0f, 1e-5f) << z << ", " << x;
    }
    // The first of each row stays inside (0, 1].
    EXPECT_GT(block.GetTexCoord(0.0f, 0.0f).x, 0.0f);
    EXPECT_EQ(block.GetTexCoord(1.0f, 1.0f).x, 1.0f);

    // SetTexCoord now stores; smoothing passes keep the values inside (0, 1] and move the
    // interior towards its neighbours.
    block.SetTexCoord(2, 2, {0.25f, 0.75f});
    EXPECT_EQ(block.GetTexCoord(0.5f, 0.5f).x, 0.25f);
    ASSERT_TRUE(block.ComputeTexCoords(3));
    for (u32 x = 0; x < 5; ++x)
    {
        for (u32 z = 0; z < 5; ++z)
        {
            const Vector2 t = block.GetTexCoord(z / 4.0f, x / 4.0f);
            EXPECT_GT(t.x, 0.0f);
            EXPECT_LE(t.x, 1.0f);
            EXPECT_GT(t.y, 0.0f);
            EXPECT_LE(t.y, 1.0f);
        }
    }
    // A new resolution drops them.
    ASSERT_TRUE(block.SetResolution(3));
    EXPECT_EQ(block.GetTexCoordCount(), 0u);
}

// The record's sample count must be n x n. A count the bytes cannot hold fails before
// anything is reserved; a short count is filled at the minimum facing up; a long one is
// read and dropped, and what follows the block is read in step.
TEST(TerrainChunkHeights, ReadKeepsExactlyNByNSamples)
{
    // Three samples stored for a 2 x 2 block.
    {
        FileBytes bytes = RecordHeader(1, 2, 1, 4.0f, 3);
        for (u32 k = 0; k < 3; ++k)
            bytes.Byte((u8)(10 * (k + 1))).Byte(0).Byte(0);
        bytes.Byte(0x5A);
        TerrainRecordFile file(bytes);
        TerrainChunkHeights block;
        ASSERT_TRUE(block.Read(file));
        ASSERT_EQ(block.GetSampleCount(), 4u);
        EXPECT_NEAR(block.GetSamples()[2].height, 4.3f, 1e-5f);
        EXPECT_EQ(block.GetSamples()[3].height, 4.0f);
        EXPECT_EQ(block.GetSamples()[3].ny, 127);
        EXPECT_NEAR(block.GetHeight(1.0f, 1.0f), 4.0f, 1e-6f);
        u8 next = 0;
        ASSERT_TRUE(file.ReadByte(&next));
        EXPECT_EQ(next, 0x5A);
    }
    // Six samples stored for a 2 x 2 block.
    {
        FileBytes bytes = RecordHeader(1, 2, 0, 0.0f, 6);
        for (u32 k = 0; k < 6; ++k)
            bytes.F32((f32)k).Byte(0).Byte(0);
        bytes.Byte(0x5A);
        TerrainRecordFile file(bytes);
        TerrainChunkHeights block;
        ASSERT_TRUE(block.Read(file));
        ASSERT_EQ(block.GetSampleCount(), 4u);
        EXPECT_EQ(block.GetMaxHeight(), 3.0f);
        u8 next = 0;
        ASSERT_TRUE(file.ReadByte(&next));
        EXPECT_EQ(next, 0x5A);
    }
    // A count the record cannot hold, and a record cut anywhere: false, the block empty.
    {
        FileBytes bytes = RecordHeader(1, 255, 2, 0.0f, 65025);
        bytes.U16(1).Byte(0).Byte(0);
        TerrainRecordFile file(bytes);
        TerrainChunkHeights block;
        const u32 blocks = Memory::GetAllocationCount();
        EXPECT_FALSE(block.Read(file));
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_EQ(block.GetResolution(), 0);
        EXPECT_EQ(block.GetSampleCount(), 0u);
    }
    TerrainChunkHeights whole;
    Build(whole, 3, [](u32 z, u32 x) { return (f32)(z + x); });
    TerrainRecordFile full;
    ASSERT_TRUE(whole.Write(full));
    const std::string bytes = full.Bytes();
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        TerrainRecordFile file(bytes.substr(0, cut));
        TerrainChunkHeights block;
        EXPECT_FALSE(block.Read(file)) << cut;
        EXPECT_EQ(block.GetSampleCount(), 0u);
    }
}
