/*
 * Checks a wave evaluator against values worked out by hand. A wave is an aggregate of type, base,
 * amplitude, phase and frequency, and Evaluate returns the base plus the amplitude times a shape
 * of phase + frequency * t. A table covers the shapes with a plain argument; a second test covers
 * phase, frequency and the noise product.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Core/WaveFunction.h"

TEST(WaveFunction, EachKindAtKnownPoints)
{
    struct Case
    {
        u32 type;
        f32 t;
        f32 expected; // with base 2, amplitude 3, phase 0, frequency 1
    };
    // Triangle rises as 4a - 1 up to a = 0.5, so -0.25 gives 2 + 3 * -2 = -4; sawtooth is a
    // itself, so 2.25 gives 2 + 3 * 0.25 = 2.75. Types 7 and 9 yield the base alone.
    const Case cases[] = {
        {kWaveTypeConstant, 0.3f, 5.0f},
        {kWaveTypeSinus, 0.25f, 5.0f},
        {kWaveTypeSinus, 0.75f, -1.0f},
        {kWaveTypeSinus, 1.0f, 2.0f},
        {kWaveTypeTriangle, 0.0f, -1.0f},
        {kWaveTypeTriangle, 0.25f, 2.0f},
        {kWaveTypeTriangle, 0.5f, 5.0f},
        {kWaveTypeTriangle, 0.75f, 2.0f},
        {kWaveTypeSquare, 0.25f, 5.0f},
        {kWaveTypeSquare, 0.75f, -1.0f},
        {kWaveTypeSawtooth, 0.5f, 3.5f},
        {kWaveTypeSawtooth, 2.25f, 2.75f},
        {kWaveTypeSawtoothInv, 0.25f, 4.25f},
        {kWaveTypeSinusNoise, 0.0f, 2.0f},
        {7, 0.3f, 2.0f},
        {9, 0.3f, 2.0f},
        // Negative arguments: a lies in (-1, 0] and counts as the first half.
        {kWaveTypeSquare, -0.75f, 5.0f},
        {kWaveTypeTriangle, -0.25f, -4.0f},
        {kWaveTypeSawtooth, -0.25f, 1.25f},
    };
    for (const Case &c : cases)
    {
        const WaveFunction wave = {c.type, 2.0f, 3.0f, 0.0f, 1.0f};
        EXPECT_NEAR(wave.Evaluate(c.t), c.expected, 1e-5f) << "type " << c.type << " t " << c.t;
    }
}

TEST(WaveFunction, PhaseAndFrequencyShiftTheArgument)
{
    const WaveFunction square = {kWaveTypeSquare, 0.0f, 1.0f, 0.5f, 2.0f};
    // a = fmod(0.5 + 2t, 1): t = 0.1 gives 0.7 (second half), t = 0.3 gives 0.1.
    EXPECT_EQ(square.Evaluate(0.1f), -1.0f);
    EXPECT_EQ(square.Evaluate(0.3f), 1.0f);

    const WaveFunction noise = {kWaveTypeSinusNoise, 0.0f, 1.0f, 0.0f, 1.0f};
    const f32 angle = 6.2831855f * 0.1f;
    EXPECT_FLOAT_EQ(noise.Evaluate(0.1f), sinf(angle) * sinf(2.0f * angle) * sinf(10.0f * angle));
}
