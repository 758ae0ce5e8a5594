#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Core/Random.h"

TEST(Random, SeedOneGivesTheMinimalStandardSequence)
{
    static const s32 expected[] = {16807,     282475249, 1622650073, 984943658,  1144108930,
                                   470211272, 101027544, 1457850878, 1458777923, 2007237709};
    Random::SetSeed(1);
    for (s32 value : expected)
        EXPECT_EQ(Random::NextInt(), value);
    // Park and Miller's own check: the 10000th value from seed 1.
    Random::SetSeed(1);
    s32 last = 0;
    for (int i = 0; i < 10000; ++i)
        last = Random::NextInt();
    EXPECT_EQ(last, 1043618065);
}

TEST(Random, SeedZeroActsAsOne)
{
    Random::SetSeed(0);
    EXPECT_EQ(Random::NextInt(), 16807);
    EXPECT_EQ(Random::NextInt(), 282475249);
}

TEST(Random, SeedsAtOrAboveTheModulusFollowTheSequenceOfTheirResidue)
{
    // 2^31 - 1 is the modulus: left as the state it would repeat itself for ever.
    Random::SetSeed(2147483647);
    EXPECT_EQ(Random::NextInt(), 16807);
    EXPECT_EQ(Random::NextInt(), 282475249);
    Random::SetSeed(2147483646);
    EXPECT_EQ(Random::NextInt(), 2147466840);
}

TEST(Random, NegativeSeedsFollowTheSequenceOfTheirResidue)
{
    // The first step reduces 16807 * seed to [1, 2^31 - 2] (a negative product no longer
    // overflows 32 bits); from there the minimal-standard sequence goes on.
    struct Case
    {
        s32 seed;
        s32 expected[3];
    } cases[] = {{-2000000000, {561526491, 1532589319, 1309822315}},
                 {-1, {2147466840, 1865008398, 524833574}},
                 {-2147483647 - 1, {2147466840, 1865008398, 524833574}},
                 {-127774, {2147469676, 1912673050, 613239407}},
                 {-2147483647, {16807, 282475249, 1622650073}}};
    for (const Case &c : cases)
    {
        Random::SetSeed(c.seed);
        for (s32 value : c.expected)
            EXPECT_EQ(Random::NextInt(), value) << c.seed;
    }
}

TEST(Random, FloatDrawsCoverTheHalfOpenUnitInterval)
{
    // Seeds whose next state is 1 and 2^31 - 2 (16807 * seed = 1 or -1 modulo 2^31 - 1).
    Random::SetSeed(1407677000);
    EXPECT_EQ(Random::NextFloat(), std::ldexp(1.0f, -31));
    Random::SetSeed(739806647);
    EXPECT_EQ(Random::NextFloat(), 1.0f);
    Random::SetSeed(1);
    EXPECT_EQ(Random::NextFloat(), 16807.0f / 2147483648.0f);
}

TEST(Random, GaussianSumsThreeXorshiftSteps)
{
    // xorshift32 (13, 17, 5) from 1 runs 270369, 67634689, 2647435461; the pair sums as
    // signed 32-bit words are 270370, 67905058 and -1579897146.
    const double sum = (270370.0 + 67905058.0 - 1579897146.0) / 2147483647.0;
    Random::SetGaussianSeed(1);
    EXPECT_FLOAT_EQ(Random::NextGaussian(0.0f, 3.0f), (float)sum);

    // A zero radius returns the centre and still advances the state by three steps.
    Random::SetGaussianSeed(0);
    EXPECT_EQ(Random::NextGaussian(10.0f, 0.0f), 10.0f);
    const float afterZeroRadius = Random::NextGaussian(0.0f, 1.0f);
    Random::SetGaussianSeed(1);
    Random::NextGaussian(0.0f, 1.0f);
    EXPECT_EQ(Random::NextGaussian(0.0f, 1.0f), afterZeroRadius);
}

TEST(Random, GaussianDrawsStayAroundTheCentre)
{
    Random::SetGaussianSeed(12345);
    double total = 0.0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i)
    {
        const float value = Random::NextGaussian(5.0f, 2.0f);
        ASSERT_GE(value, 5.0f - 4.0f);
        ASSERT_LE(value, 5.0f + 4.0f);
        total += value;
    }
    EXPECT_NEAR(total / draws, 5.0, 0.05);
}
