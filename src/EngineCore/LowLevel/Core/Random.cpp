// Park-Miller minimal standard generator and the xorshift sum behind NextGaussian.
#include "EngineCore/LowLevel/Core/Random.h"

// Plain words without a lock: the process-wide sequences serve the main thread; a worker
// that draws keeps its own state (NextInt(s32 &)).
static s32 s_uniformState = 1;
static u32 s_gaussianState = 1;

static const s32 kModulus = 2147483647; // 2^31 - 1
static const s32 kMultiplier = 16807;
static const s32 kQuotient = 127773; // kModulus / kMultiplier
static const s32 kRemainder = 2836;  // kModulus % kMultiplier

void Random::SetSeed(s32 seed)
{
    // The generator is defined on 1 .. 2^31 - 2. Its modulus itself (what every large seed
    // saturates to) would be a fixed point, so the seed is reduced into range here, once,
    // for every caller; a residue of 0 counts as 1.
    s64 residue = s64(seed) % kModulus;
    if (residue < 0)
        residue += kModulus;
    s_uniformState = residue ? s32(residue) : 1;
}

s32 Random::NextInt()
{
    return NextInt(s_uniformState);
}

s32 Random::NextInt(s32 &uniformState)
{
    // Schrage's decomposition keeps every product within 32 bits.
    s32 state = uniformState ? uniformState : 1;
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
    uniformState = state;
    return state;
}

float Random::NextFloat()
{
    return NextFloat(s_uniformState);
}

float Random::NextFloat(s32 &state)
{
    const float scale = 1.0f / 2147483648.0f; // 2^-31, exact
    return (float)(u32)NextInt(state) * scale;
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
