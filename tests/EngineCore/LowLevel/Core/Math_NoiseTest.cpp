/*
 * Checks the gradient noise in Math against a second implementation that rebuilds the same tables
 * from rand() and evaluates them in double precision. The remaining noise tests cover periodicity,
 * lattice zeros, octave sums and extreme inputs, and each calls Math::InitNoise first because the
 * noise functions read its tables. InitNoise reseeds the C library generator, so tests that use
 * rand() depend on the order of their calls. The last test covers Math::Init, finding the clock
 * seed by replaying the random sequences.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Random.h"

// Tables and noise rebuilt independently from the C library generator, in double precision.
struct ReferenceNoise
{
    // Holds 4096 entries, then a repeat of them and two more, so that an index of an entry plus a
    // cell number needs no wrapping.
    int perm[8194];
    double g1[8194];
    double g2[8194][2];
    double g3[8194][3];

    // Maps a draw to [-1, 1) in steps of 1/4096: 0 gives -1, 4096 gives 0 and 8191 gives
    // 4095/4096.
    static double V(int k) { return (double)((k % 8192) - 4096) / 4096.0; }

    ReferenceNoise()
    {
        // The tables depend on the exact order of draws: one for g1, two for g2 and three for g3
        // per entry, then the shuffle after all gradients. Reordering any of them changes every
        // later value.
        srand(0);
        for (int i = 0; i < 4096; ++i)
        {
            perm[i] = i;
            g1[i] = V(rand());
            double x = V(rand()), y = V(rand());
            // The small term keeps the length above zero when both draws map to 0; the
            // three-component case below tests for zero length instead.
            double l = std::sqrt(x * x + y * y + 1e-10);
            g2[i][0] = x / l;
            g2[i][1] = y / l;
            x = V(rand());
            y = V(rand());
            double z = V(rand());
            l = std::sqrt(x * x + y * y + z * z);
            g3[i][0] = l > 0 ? x / l : 0;
            g3[i][1] = l > 0 ? y / l : 0;
            g3[i][2] = l > 0 ? z / l : 0;
        }
        // Each step swaps two entries, so perm still holds every number from 0 to 4095 once.
        for (int i = 0; i < 4096; ++i)
            std::swap(perm[i], perm[rand() % 4096]);
        // The last two steps read entries 4096 and 4097, which the first two steps have already
        // written, so the repeat carries on from the start.
        for (int i = 0; i < 4098; ++i)
        {
            perm[4096 + i] = perm[i];
            g1[4096 + i] = g1[i];
            g2[4096 + i][0] = g2[i][0];
            g2[4096 + i][1] = g2[i][1];
            for (int k = 0; k < 3; ++k)
                g3[4096 + i][k] = g3[i][k];
        }
    }

    // The offset is added in single precision, as the engine does; the rest is exact.
    static void Cell(float c, int &b0, int &b1, double &r0, double &r1)
    {
        // The offset makes truncation act as floor for coordinates down to -4096, and as a
        // multiple of 256 it leaves the cell number alone. For -1.7, t is about 4094.3, so b0 is
        // 254 and r0 about 0.3.
        const float t = c + 4096.0f;
        const int n = (int)t;
        b0 = n & 255;
        // The right neighbour of cell 255 is cell 0, which gives the noise its period of 256.
        b1 = (b0 + 1) & 255;
        r0 = t - n;
        r1 = r0 - 1.0;
    }
    // Fade weight running from 0 to 1 with zero slope at both ends, so the noise joins smoothly
    // from cell to cell.
    static double S(double t) { return t * t * (3 - 2 * t); }
    static double Mix(double w, double a, double b) { return a + w * (b - a); }

    double Noise1(float x) const
    {
        int b0, b1;
        double r0, r1;
        Cell(x, b0, b1, r0, r1);
        // Each side contributes its gradient times the signed distance to it, r1 being negative or
        // zero.
        return Mix(S(r0), r0 * g1[perm[b0]], r1 * g1[perm[b1]]);
    }

    double Noise2(float x, float y) const
    {
        int bx[2], by[2];
        double rx[2], ry[2];
        Cell(x, bx[0], bx[1], rx[0], rx[1]);
        Cell(y, by[0], by[1], ry[0], ry[1]);
        double corner[2][2]; // [x side][y side]
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
            {
                // The inner sum can reach 4095 + 255 = 4350, which falls in the repeated part of
                // perm.
                const int q = perm[perm[bx[i]] + by[j]];
                corner[i][j] = rx[i] * g2[q][0] + ry[j] * g2[q][1];
            }
        // Blends along x at both y sides first, then along y.
        const double a = Mix(S(rx[0]), corner[0][0], corner[1][0]);
        const double b = Mix(S(rx[0]), corner[0][1], corner[1][1]);
        return Mix(S(ry[0]), a, b);
    }

    double Noise3(float x, float y, float z) const
    {
        int bx[2], by[2], bz[2];
        double rx[2], ry[2], rz[2];
        Cell(x, bx[0], bx[1], rx[0], rx[1]);
        Cell(y, by[0], by[1], ry[0], ry[1]);
        Cell(z, bz[0], bz[1], rz[0], rz[1]);
        double slice[2];
        for (int k = 0; k < 2; ++k)
        {
            double corner[2][2];
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                {
                    // The z cell is added after the last lookup and not permuted again, so q
                    // itself can pass 4095 and needs the repeated part of g3.
                    const int q = perm[perm[bx[i]] + by[j]] + bz[k];
                    corner[i][j] = rx[i] * g3[q][0] + ry[j] * g3[q][1] + rz[k] * g3[q][2];
                }
            slice[k] = Mix(S(ry[0]), Mix(S(rx[0]), corner[0][0], corner[1][0]),
                           Mix(S(rx[0]), corner[0][1], corner[1][1]));
        }
        return Mix(S(rz[0]), slice[0], slice[1]);
    }
};

TEST(MathNoise, MatchesGradientNoiseOnTablesFromSrandZero)
{
    // Whatever drew from rand() before, the tables come out the same.
    srand(1234);
    // Moves the generator off its start, so the tables match only if InitNoise seeds it again.
    rand();
    ASSERT_TRUE(Math::InitNoise());
    const ReferenceNoise reference;

    // A fixed seed gives the same sample points on each run.
    std::mt19937 generator(99);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (int i = 0; i < 2000; ++i)
    {
        const float x = coordinate(generator), y = coordinate(generator), z = coordinate(generator);
        ASSERT_NEAR(Math::Noise1(x), reference.Noise1(x), 2e-6) << x;
        ASSERT_NEAR(Math::Noise2(x, y), reference.Noise2(x, y), 2e-6) << x << " " << y;
        ASSERT_NEAR(Math::Noise3(x, y, z), reference.Noise3(x, y, z), 2e-6) << x << " " << y << " " << z;
    }
}

TEST(MathNoise, LeavesTheGeneratorAtAFixedPlaceInItsSequence)
{
    // 6 draws per entry for the gradients and 1 per entry for the shuffle.
    srand(0);
    for (int i = 0; i < 4096 * 7; ++i)
        rand();
    const int next = rand();
    ASSERT_TRUE(Math::InitNoise());
    EXPECT_EQ(rand(), next);
}

TEST(MathNoise, IsPeriodicAndZeroOnTheLattice)
{
    ASSERT_TRUE(Math::InitNoise());
    // These coordinates stay exact in single precision after the offset of 4096, so the results
    // can be compared for equality.
    EXPECT_EQ(Math::Noise1(0.25f), Math::Noise1(256.25f));
    EXPECT_EQ(Math::Noise2(0.25f, 3.5f), Math::Noise2(256.25f, 3.5f - 256.0f));
    EXPECT_EQ(Math::Noise3(1.5f, 0.75f, 9.25f), Math::Noise3(1.5f, 256.75f, 9.25f));
    for (int k = -5; k <= 5; ++k)
    {
        // On a lattice point the distance to the near corner and the fade weight are both zero, so
        // no gradient contributes.
        EXPECT_EQ(Math::Noise1((float)k), 0.0f) << k;
        EXPECT_EQ(Math::Noise2((float)k, (float)(2 * k)), 0.0f) << k;
        EXPECT_EQ(Math::Noise3((float)k, 3.0f, (float)-k), 0.0f) << k;
    }
    // Guards against noise that is zero everywhere, which would satisfy the bound below.
    bool varies = false;
    for (int i = 0; i < 100; ++i)
    {
        const float n = Math::Noise2(i * 0.37f, i * 0.11f);
        EXPECT_LE(std::fabs(n), 1.0f);
        varies |= std::fabs(n) > 0.05f;
    }
    EXPECT_TRUE(varies);
}

TEST(MathNoise, OctavesHalveTheFrequencyDownToOne)
{
    ASSERT_TRUE(Math::InitNoise());
    const float x = 3.3f, y = -1.7f, z = 0.45f;
    // The first octave is taken even below 1. After it the frequency halves while it is at least
    // 1: 8 gives 8, 4, 2 and 1, while 3 gives 3 and 1.5. Each term is divided by its frequency.
    EXPECT_EQ(Math::Noise1Octaves(x, 0.5f), Math::Noise1(0.5f * x) / 0.5f);
    EXPECT_EQ(Math::Noise1Octaves(x, 8.0f),
              Math::Noise1(8 * x) / 8 + Math::Noise1(4 * x) / 4 + Math::Noise1(2 * x) / 2 + Math::Noise1(x));
    EXPECT_EQ(Math::Noise2Octaves(x, y, 3.0f),
              Math::Noise2(3 * x, 3 * y) / 3 + Math::Noise2(1.5f * x, 1.5f * y) / 1.5f);
    EXPECT_EQ(Math::Noise3Octaves(x, y, z, 2.0f),
              Math::Noise3(2 * x, 2 * y, 2 * z) / 2 + Math::Noise3(x, y, z));
}

TEST(MathNoise, OctavesOfAnyFrequencyReturn)
{
    ASSERT_TRUE(Math::InitNoise());
    // Halving infinity gives infinity again, so a loop that only waits for the frequency to drop
    // below 1 would not end.
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    // Each call runs in a child that an alarm ends if the octave loop never does.
    EXPECT_EXIT(
        {
            alarm(10);
            const bool finite = std::isfinite(Math::Noise1Octaves(0.3f, inf)) &&
                                std::isfinite(Math::Noise2Octaves(0.3f, 0.7f, inf)) &&
                                std::isfinite(Math::Noise3Octaves(0.3f, 0.7f, -0.2f, inf));
            std::exit(finite ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // An infinite frequency sums the octaves of the largest finite one (128 terms).
    EXPECT_EQ(Math::Noise1Octaves(0.3f, inf), Math::Noise1Octaves(0.3f, largest));
    EXPECT_EQ(Math::Noise2Octaves(0.3f, 0.7f, inf), Math::Noise2Octaves(0.3f, 0.7f, largest));
    EXPECT_EQ(Math::Noise3Octaves(0.3f, 0.7f, -0.2f, inf), Math::Noise3Octaves(0.3f, 0.7f, -0.2f, largest));
    // Negative infinity and NaN take their one term.
    EXPECT_TRUE(std::isfinite(Math::Noise1Octaves(0.3f, -inf)));
    // The single term is divided by the frequency, so NaN carries through even though the noise
    // itself is finite.
    EXPECT_TRUE(std::isnan(Math::Noise1Octaves(0.3f, std::numeric_limits<float>::quiet_NaN())));
}

TEST(MathNoise, HugeAndInvalidInputsAreClampedBeforeConversion)
{
    ASSERT_TRUE(Math::InitNoise());
    // Converting a float outside the range of int is undefined in C++, and 3e9 already lies beyond
    // 2^31.
    const float inputs[] = {1e30f,
                            -1e30f,
                            3e9f,
                            -3e9f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float v : inputs)
    {
        EXPECT_TRUE(std::isfinite(Math::Noise1(v))) << v;
        EXPECT_TRUE(std::isfinite(Math::Noise2(v, 0.5f))) << v;
        EXPECT_TRUE(std::isfinite(Math::Noise3(0.5f, v, v))) << v;
    }
    // NaN reads as the origin of the lattice.
    EXPECT_EQ(Math::Noise2(std::numeric_limits<float>::quiet_NaN(), 0.5f), Math::Noise2(-4096.0f, 0.5f));
}

TEST(MathStartup, SeedsBothGeneratorsFromTheClockAndReportsNoProcessorFeatures)
{
    // The two readings bracket the one inside Init, so the seed can be found even if the second
    // changes during the call.
    const time_t before = time(nullptr);
    ASSERT_TRUE(Math::Init());
    const time_t after = time(nullptr);
    const s32 drawn = Random::NextInt();
    const float gaussian = Random::NextGaussian(0.0f, 3.0f);

    EXPECT_FALSE(Math::HasSSE());
    EXPECT_FALSE(Math::HasVFP());
    EXPECT_FALSE(Math::HasVFPU());
    EXPECT_FALSE(Math::HasNEON());

    // The ninth uniform draw and the first gaussian draw after seeding from the clock.
    bool matched = false;
    for (time_t t = before; t <= after && !matched; ++t)
    {
        // The mask keeps the low 31 bits, so the seed is not negative.
        const s32 seed = (s32)(t & 0x7FFFFFFF);
        Random::SetSeed(seed);
        for (int i = 0; i < 8; ++i)
            Random::NextInt();
        Random::SetGaussianSeed((u32)seed);
        // Both draws must match under the same second, which shows that one clock value seeded
        // both generators.
        matched = Random::NextInt() == drawn && Random::NextGaussian(0.0f, 3.0f) == gaussian;
    }
    EXPECT_TRUE(matched);
}
