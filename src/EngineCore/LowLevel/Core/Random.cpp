// Park-Miller minimal standard generator and the xorshift sum behind NextGaussian.
#include "EngineCore/LowLevel/Core/Random.h"

// Plain words without a lock: the particle thread may draw while the main thread does, and
// nothing relies on reproducible sequences under concurrency.
static s32 s_uniformState = 1;
static u32 s_gaussianState = 1;

static const s32 kModulus = 2147483647; // 2^31 - 1
static const s32 kMultiplier = 16807;
static const s32 kQuotient = 127773; // kModulus / kMultiplier
static const s32 kRemainder = 2836;  // kModulus % kMultiplier

void Random::SetSeed(s32 seed)
{
    s_uniformState = seed ? seed : 1;
}

s32 Random::NextInt()
{
    // Schrage's decomposition keeps every product within 32 bits.
    s32 state = s_uniformState;
    if (state <= kQuotient)
    {
        // Only a negative seed gets here with a product beyond 32 bits: reduce it in 64 bits
        // to its residue in [0, modulus). A multiple of the modulus would stay at 0 for
        // ever; like a zero seed it counts as 1.
        s64 residue = ((s64)state * kMultiplier) % kModulus;
        if (residue < 0)
            residue += kModulus;
        state = residue ? (s32)residue : kMultiplier;
    }
    else
    {
        const s32 hi = state / kQuotient;
        const s32 lo = state % kQuotient;
        state = kMultiplier * lo - kRemainder * hi;
        if (state <= 0)
            state += kModulus;
    }
    s_uniformState = state;
    return state;
}

float Random::NextFloat()
{
    const float scale = 1.0f / 2147483648.0f; // 2^-31, exact
    return (float)(u32)NextInt() * scale;
}

void Random::SetGaussianSeed(u32 seed)
{
    s_gaussianState = seed ? seed : 1;
}

float Random::NextGaussian(float center, float radius)
{
    // The sum of three uniform draws in (-1, 1) approximates a bell curve on (-3, 3).
    double sum = 0.0;
    u32 x = s_gaussianState;
    for (int step = 0; step < 3; ++step)
    {
        u32 y = x ^ (x << 13);
        y ^= y >> 17;
        y ^= y << 5;
        sum += (double)(s32)(x + y) * (1.0 / 2147483647.0);
        x = y;
    }
    s_gaussianState = x;
    return (float)sum * radius / 3.0f + center;
}
