// Periodic wave modifiers: HUD opacity waves and animated texture-coordinate scales and offsets.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The wave kinds, as the script constants name them.
enum WaveType : u32
{
    kWaveTypeConstant = 0,
    kWaveTypeSinus = 1,
    kWaveTypeTriangle = 2,
    kWaveTypeSquare = 3,
    kWaveTypeSawtooth = 4,
    kWaveTypeSawtoothInv = 5,
    kWaveTypeSinusNoise = 6,
};

struct WaveFunction
{
    u32 type;      // WaveType; kinds above kWaveTypeSinusNoise give a flat 0 wave
    f32 base;      // added to the wave
    f32 amplitude; // factor of the wave
    f32 phase;     // offset in periods
    f32 frequency; // periods per unit of the argument (per second for time)

    // base + w(a) * amplitude, with a = fmodf(phase + t * frequency, 1).
    f32 Evaluate(f32 t) const;
};
