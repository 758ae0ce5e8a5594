// The engine's two process-wide pseudo-random generators: Park-Miller for uniform draws,
// xorshift for the bell-shaped draw.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Random
{
  public:
    // The seed is reduced modulo 2^31 - 1 and made positive, a residue of 0 taken as 1, so
    // the state never sticks at a fixed point; seeds 1 .. 2^31 - 2 are used as they are.
    static void SetSeed(s32 seed);
    // Advances the uniform state and returns it, 1 .. 2^31 - 2.
    static s32 NextInt();
    // NextInt() scaled by 2^-31: a value in (0, 1].
    static float NextFloat();
    // The same generator on a state the caller keeps, for a thread that must not share the
    // process-wide sequence (the state is seeded as SetSeed does: 0 counts as 1).
    static s32 NextInt(s32 &state);
    static float NextFloat(s32 &state);

    static void SetGaussianSeed(u32 seed);
    // A value within center +- 2 * radius, concentrated around center.
    static float NextGaussian(float center, float radius);
};
