/*
 * Exercises FFTransform with small hand-computed blocks and with random ones compared against
 * numpy. Init fixes the largest block, a SampleCursor describes the samples, and Compute turns
 * them into n/2 bins at the front of the output buffer. Its second argument picks the result: true
 * gives real parts scaled by 2/n, false gives magnitudes scaled the same way except bin 0, which
 * gets 1/n. A successful Compute moves the cursor's read offset to the end of the block, so tests
 * build a new cursor for each further run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/FFTransform.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "FFTReference.h"

// Describes a whole block read from its start. The size is in bytes, not samples, and the data is
// only pointed to, so it must outlive the cursor.
static SampleCursor MakeCursor(const void *data, s32 byteSize, s32 bytesPerSample, bool stereo,
                               u32 channel = 0)
{
    SampleCursor cursor;
    cursor.channel = channel;
    cursor.data = data;
    cursor.byteSize = byteSize;
    cursor.bytesPerSample = bytesPerSample;
    cursor.stereo = stereo ? 1 : 0;
    cursor.readOffset = 0;
    return cursor;
}

TEST(FFTransform, InitAllocatesThreeBuffersAndReleasesThem)
{
    // Baselines are taken first and only differences checked, so blocks allocated elsewhere don't
    // disturb the test.
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    {
        FFTransform transform;
        transform.Init(44100, 2048);
        EXPECT_EQ(transform.GetSampleRate(), 44100u);
        EXPECT_EQ(transform.GetCapacity(), 2048);
        EXPECT_EQ(Memory::GetAllocationCount() - blocks, 3u);
        // Each block counts 16 bytes beyond its floats: 3 * (8192 + 16) = 24624.
        EXPECT_EQ(Memory::GetAllocatedBytes() - bytes, 3 * (2048 * sizeof(float) + 16));
        transform.Init(8000, 0); // a second Init replaces the buffers
        // A capacity of zero leaves no buffers at all, so the count is back at the baseline and
        // Compute must refuse even a valid block.
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_EQ(transform.GetOutput(), nullptr);
        s16 samples[8] = {};
        SampleCursor cursor = MakeCursor(samples, sizeof(samples), 2, false);
        EXPECT_FALSE(transform.Compute(cursor, true));
        // Allocates once more, so that leaving the scope shows the destructor releasing live
        // buffers.
        transform.Init(8000, 16);
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(FFTransform, ConstantSignalHasOnlyAZeroFrequency)
{
    FFTransform transform;
    transform.Init(8000, 64);
    s16 samples[8];
    for (s16 &s : samples)
        s = 100;

    SampleCursor cursor = MakeCursor(samples, sizeof(samples), 2, false);
    // Magnitudes: the eight samples sum to 800, and bin 0 is scaled by 1/8, giving 100.
    ASSERT_TRUE(transform.Compute(cursor, false));
    EXPECT_EQ(transform.GetCount(), 8);
    EXPECT_EQ(cursor.readOffset, (s32)sizeof(samples));
    EXPECT_NEAR(transform.GetOutput()[0], 100.0f, 0.2f); // the fast square root is approximate
    for (int j = 1; j < 4; ++j)
        EXPECT_NEAR(transform.GetOutput()[j], 0.0f, 1e-3f) << j;

    cursor = MakeCursor(samples, sizeof(samples), 2, false);
    ASSERT_TRUE(transform.Compute(cursor, true));
    // Real parts scale bin 0 by 2/n like the other bins, so the same sum gives 2 * 800 / 8 = 200.
    EXPECT_NEAR(transform.GetOutput()[0], 200.0f, 1e-4f);
    for (int j = 1; j < 4; ++j)
        EXPECT_NEAR(transform.GetOutput()[j], 0.0f, 1e-4f) << j;
    for (int j = 4; j < 8; ++j) // the upper half keeps the samples
        EXPECT_EQ(transform.GetOutput()[j], 100.0f) << j;
}

TEST(FFTransform, ReadsTheChosenChannelAndSampleWidth)
{
    FFTransform transform;
    transform.Init(8000, 64);

    // Stereo 16-bit: left silent, right a ramp; channel 1 reads the right side.
    s16 frames[2 * 8];
    for (int i = 0; i < 8; ++i)
    {
        frames[2 * i] = 0;
        frames[2 * i + 1] = (s16)(-1000 * (i + 1));
    }
    SampleCursor cursor = MakeCursor(frames, sizeof(frames), 2, true, 1);
    ASSERT_TRUE(transform.Compute(cursor, true));
    // The whole block is consumed, 32 bytes, although just one of the two channels is transformed.
    EXPECT_EQ(cursor.readOffset, (s32)sizeof(frames));
    // The ramp sums to -1000 * (1 + ... + 8) = -36000, so bin 0 is -9000.
    EXPECT_NEAR(transform.GetOutput()[0], 2.0f * -36000.0f / 8.0f, 1e-2f);
    for (int j = 4; j < 8; ++j)
        EXPECT_EQ(transform.GetOutput()[j], -1000.0f * (j + 1));

    cursor = MakeCursor(frames, sizeof(frames), 2, true, 0);
    ASSERT_TRUE(transform.Compute(cursor, true));
    EXPECT_EQ(transform.GetOutput()[0], 0.0f);

    // 8-bit samples are signed.
    const u8 bytes[4] = {0xFF, 0x80, 0x7F, 0x01};
    cursor = MakeCursor(bytes, sizeof(bytes), 1, false);
    ASSERT_TRUE(transform.Compute(cursor, true));
    EXPECT_EQ(transform.GetOutput()[2], 127.0f);
    EXPECT_EQ(transform.GetOutput()[3], 1.0f);
    // Read as signed, the bytes are -1, -128, 127 and 1, which sum to -1 and give -0.5; read as
    // unsigned they would give 255.5.
    EXPECT_NEAR(transform.GetOutput()[0], 2.0f * (-1 - 128 + 127 + 1) / 4.0f, 1e-5f);
}

TEST(FFTransform, RefusesBlocksItCannotTransformWithoutConsumingThem)
{
    FFTransform transform;
    transform.Init(8000, 16);
    // At 64 bytes the array covers the largest byte size in the table.
    s16 samples[32] = {};
    struct Case
    {
        const char *what;
        s32 byteSize;
        s32 bytesPerSample;
        bool stereo;
        u32 channel;
        s32 readOffset;
    };
    // Each row changes one field of a block that would be accepted: 32 bytes of mono 16-bit
    // samples, channel 0, offset 0. A refusal can thus be put down to that field.
    const Case cases[] = {
        {"more samples than the capacity", 32 * 2, 2, false, 0, 0},
        {"not a power of two", 12 * 2, 2, false, 0, 0},
        {"a single sample", 2, 2, false, 0, 0},
        {"an empty block", 0, 2, false, 0, 0},
        {"no sample width", 16 * 2, 0, false, 0, 0},
        {"a negative sample width", 16 * 2, -2, false, 0, 0},
        {"the second channel of a mono block", 16 * 2, 2, false, 1, 0},
        {"reads beyond the block", 16 * 2, 2, false, 0, 2},
        {"a negative read offset", 16 * 2, 2, false, 0, -2},
    };
    for (const Case &c : cases)
    {
        SampleCursor cursor = MakeCursor(samples, c.byteSize, c.bytesPerSample, c.stereo, c.channel);
        // Set after MakeCursor, which starts at 0.
        cursor.readOffset = c.readOffset;
        EXPECT_FALSE(transform.Compute(cursor, false)) << c.what;
        EXPECT_EQ(cursor.readOffset, c.readOffset) << c.what;
    }
    SampleCursor cursor = MakeCursor(nullptr, 16 * 2, 2, false);
    EXPECT_FALSE(transform.Compute(cursor, false));

    // A stereo block is counted in frames: 32 samples are 16 frames, within the capacity.
    cursor = MakeCursor(samples, sizeof(samples), 2, true, 1);
    EXPECT_TRUE(transform.Compute(cursor, false));
    EXPECT_EQ(transform.GetCount(), 16);
}

TEST(FFTransform, MatchesNumpyOnRandomSamples)
{
    // The fixed seed repeats the same samples on every run, so a failure can be reproduced.
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> uniform(-32768, 32767);
    // From the smallest size accepted, as a single sample is refused, up to the full capacity set
    // below.
    for (int n : {2, 4, 64, 1024, 2048})
    {
        std::vector<s16> samples(n);
        std::vector<float> asFloats(n);
        for (int i = 0; i < n; ++i)
        {
            samples[i] = (s16)uniform(generator);
            // A float holds every 16-bit integer exactly, so numpy and the transform get identical
            // input.
            asFloats[i] = samples[i];
        }
        std::vector<float> expected;
        // The reference holds n complex values as pairs of real and imaginary part, hence 2 * n
        // floats.
        ASSERT_TRUE(RunFFTReference("fft", n, asFloats, 2 * (size_t)n, expected));

        FFTransform transform;
        transform.Init(22050, 2048);
        SampleCursor cursor = MakeCursor(samples.data(), n * 2, 2, false);
        ASSERT_TRUE(transform.Compute(cursor, true));
        // Copied out because the next Compute writes its magnitudes into the same output buffer.
        std::vector<float> realParts(transform.GetOutput(), transform.GetOutput() + n / 2);
        cursor = MakeCursor(samples.data(), n * 2, 2, false);
        ASSERT_TRUE(transform.Compute(cursor, false));
        const float *magnitudes = transform.GetOutput();

        // Outputs are about 32768 / sqrt(n) in size; the table twiddles and single precision
        // keep them within 0.1 of the double-precision result.
        const float tolerance = 0.1f;
        // Only the lower half holds bins.
        for (int j = 0; j < n / 2; ++j)
        {
            const float re = expected[2 * j];
            const float im = expected[2 * j + 1];
            // For n = 4, bin 0 is scaled by 0.25 and bin 1 by 0.5.
            const float scale = (j == 0 ? 1.0f : 2.0f) / n;
            ASSERT_NEAR(realParts[j], 2.0f * re / n, tolerance) << "n " << n << " bin " << j;
            // The magnitude's fast square root is good to about 0.2%.
            ASSERT_NEAR(magnitudes[j], scale * std::hypot(re, im),
                        tolerance + 2e-3f * scale * std::hypot(re, im))
                << "n " << n << " bin " << j;
        }
    }
}
