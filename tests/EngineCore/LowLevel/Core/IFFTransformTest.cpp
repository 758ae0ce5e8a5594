#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/IFFTransform.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "FFTReference.h"

TEST(IFFTransform, SetSizeTakesOnlyPowersOfTwo)
{
    IFFTransform transform;
    EXPECT_EQ(transform.GetSize(), -1);
    EXPECT_EQ(transform.GetPeak(), -1.0f);
    const s32 refused[] = {0, -4, 6, 100, 1 << 15, 0x40000000};
    for (s32 n : refused)
        EXPECT_FALSE(transform.SetSize(n)) << n;
    EXPECT_EQ(transform.GetSize(), -1);

    const u32 bytes = Memory::GetAllocatedBytes();
    ASSERT_TRUE(transform.SetSize(64));
    EXPECT_EQ(transform.GetSize(), 64);
    // Two blocks of 64 * 64 floats, each behind its 16-byte count header.
    EXPECT_EQ(Memory::GetAllocatedBytes() - bytes, 2 * (64 * 64 * sizeof(float) + 16));
    // A refused size keeps the current buffers.
    EXPECT_FALSE(transform.SetSize(48));
    EXPECT_EQ(transform.GetSize(), 64);
    EXPECT_EQ(Memory::GetAllocatedBytes() - bytes, 2 * (64 * 64 * sizeof(float) + 16));
    ASSERT_TRUE(transform.SetSize(4));
    EXPECT_EQ(Memory::GetAllocatedBytes() - bytes, 2 * (4 * 4 * sizeof(float) + 16));
}

TEST(IFFTransform, RefusesWorkWithoutSourceOrBuffers)
{
    IFFTransform transform;
    float spectrum[2 * 4 * 4] = {};
    EXPECT_FALSE(transform.SetSource(nullptr));
    EXPECT_FALSE(transform.Compute());
    EXPECT_FALSE(transform.Normalize(0.0f));
    ASSERT_TRUE(transform.SetSize(4));
    EXPECT_FALSE(transform.Compute()); // no source yet
    EXPECT_TRUE(transform.SetSource(spectrum));
    EXPECT_FALSE(transform.SetSource(nullptr)); // keeps the previous source
    EXPECT_TRUE(transform.Compute());

    Memory::FailNextAllocations(1);
    EXPECT_FALSE(transform.SetSize(8));
    EXPECT_FALSE(transform.Compute());
}

TEST(IFFTransform, ImpulseAtOriginGivesTheCheckerboard)
{
    for (s32 n : {1, 2, 8, 32})
    {
        std::vector<float> spectrum(2 * n * n, 0.0f);
        spectrum[0] = 1.0f;
        IFFTransform transform;
        ASSERT_TRUE(transform.SetSize(n));
        ASSERT_TRUE(transform.SetSource(spectrum.data()));
        ASSERT_TRUE(transform.Compute());
        for (s32 r = 0; r < n; ++r)
            for (s32 c = 0; c < n; ++c)
                ASSERT_NEAR(transform.GetValue(r, c), (r + c) % 2 == 0 ? -1.0f : 1.0f, 1e-6f)
                    << "n " << n << " at " << r << "," << c;
    }
}

TEST(IFFTransform, MatchesNumpyOnRandomSpectra)
{
    std::mt19937 generator(20240611);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (s32 n : {2, 4, 16, 64, 256})
    {
        std::vector<float> spectrum(2 * n * n);
        for (float &value : spectrum)
            value = uniform(generator);
        std::vector<float> expected;
        ASSERT_TRUE(RunFFTReference("ifft2", n, spectrum, (size_t)n * n, expected));

        IFFTransform transform;
        ASSERT_TRUE(transform.SetSize(n));
        ASSERT_TRUE(transform.SetSource(spectrum.data()));
        ASSERT_TRUE(transform.Compute());
        // Each height sums n^2 terms of size 1: single precision keeps it within about
        // 4e-6 * n * log2 n of the double-precision result.
        const float tolerance = 4e-6f * n * std::log2((float)n + 1.0f) + 1e-5f;
        float worst = 0.0f;
        for (s32 r = 0; r < n; ++r)
            for (s32 c = 0; c < n; ++c)
                worst = std::fmax(worst, std::fabs(transform.GetValue(r, c) - expected[(size_t)r * n + c]));
        EXPECT_LE(worst, tolerance) << "n " << n;
    }
}

// A 2 x 2 grid whose heights after Compute are exactly the values given.
static void ComputeHeights(IFFTransform &transform, const float (&heights)[4], std::vector<float> &spectrum)
{
    // Inverse of the transform for n = 2: X(u, v) = sum of h'(r, c) (+-1) / 4 where h' undoes the
    // sign flip; 2 x 2 transforms are their own inverse up to the factor 4.
    const float h[4] = {-heights[0], heights[1], heights[2], -heights[3]};
    spectrum.assign(8, 0.0f);
    spectrum[0] = (h[0] + h[1] + h[2] + h[3]) / 4;
    spectrum[2] = (h[0] - h[1] + h[2] - h[3]) / 4;
    spectrum[4] = (h[0] + h[1] - h[2] - h[3]) / 4;
    spectrum[6] = (h[0] - h[1] - h[2] + h[3]) / 4;
    ASSERT_TRUE(transform.SetSize(2));
    ASSERT_TRUE(transform.SetSource(spectrum.data()));
    ASSERT_TRUE(transform.Compute());
    for (int i = 0; i < 4; ++i)
        ASSERT_NEAR(transform.GetValue(i / 2, i % 2), heights[i], 1e-5f);
}

TEST(IFFTransform, NormalizeMapsAroundThePeakThatOnlyGrows)
{
    IFFTransform transform;
    std::vector<float> spectrum;

    // Raise the peak to 5 first.
    ComputeHeights(transform, {5.0f, 0.0f, 0.0f, 0.0f}, spectrum);
    ASSERT_TRUE(transform.Normalize(0.0f));
    EXPECT_NEAR(transform.GetPeak(), 5.0f, 1e-5f);

    ComputeHeights(transform, {-3.0f, 0.0f, 2.0f, 1.0f}, spectrum);
    ASSERT_TRUE(transform.Normalize(0.0f));
    EXPECT_NEAR(transform.GetPeak(), 5.0f, 1e-5f); // a calmer grid keeps the peak
    EXPECT_NEAR(transform.GetValue(0, 0), 0.2f, 1e-5f);
    EXPECT_NEAR(transform.GetValue(0, 1), 0.5f, 1e-5f);
    EXPECT_NEAR(transform.GetValue(1, 0), 0.7f, 1e-5f);
    EXPECT_NEAR(transform.GetValue(1, 1), 0.6f, 1e-5f);

    // A given range is used as it is, and values beyond it clamp.
    ComputeHeights(transform, {-3.0f, 0.0f, 2.0f, 1.0f}, spectrum);
    ASSERT_TRUE(transform.Normalize(2.0f));
    EXPECT_EQ(transform.GetValue(0, 0), 0.0f);
    EXPECT_NEAR(transform.GetValue(0, 1), 0.5f, 1e-6f);
    EXPECT_EQ(transform.GetValue(1, 0), 1.0f);
    EXPECT_NEAR(transform.GetValue(1, 1), 0.75f, 1e-6f);

    IFFTransform fresh;
    ComputeHeights(fresh, {-3.0f, 0.0f, 2.0f, 1.0f}, spectrum);
    ASSERT_TRUE(fresh.Normalize(0.0f));
    EXPECT_NEAR(fresh.GetPeak(), 3.0f, 1e-5f);
    EXPECT_NEAR(fresh.GetValue(0, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(fresh.GetValue(1, 0), 5.0f / 6.0f, 1e-5f);
}
