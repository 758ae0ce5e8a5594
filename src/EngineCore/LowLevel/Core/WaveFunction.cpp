// Evaluation of the wave modifiers in single precision, as the content was tuned with.
#include "EngineCore/LowLevel/Core/WaveFunction.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"

f32 WaveFunction::Evaluate(f32 t) const
{
    // For a negative argument fmodf gives a in (-1, 0], which reads as the first half.
    const f32 a = fmodf(phase + t * frequency, 1.0f);
    f32 wave;
    switch (type)
    {
    case kWaveTypeConstant:
        wave = 1.0f;
        break;
    case kWaveTypeSinus:
        wave = sinf(Math::kTwoPi * a);
        break;
    case kWaveTypeTriangle:
        wave = a < 0.5f ? 4.0f * a - 1.0f : 3.0f - 4.0f * a;
        break;
    case kWaveTypeSquare:
        wave = a < 0.5f ? 1.0f : -1.0f;
        break;
    case kWaveTypeSawtooth:
        wave = a;
        break;
    case kWaveTypeSawtoothInv:
        wave = 1.0f - a;
        break;
    case kWaveTypeSinusNoise:
    {
        const f32 angle = Math::kTwoPi * a;
        wave = sinf(angle) * sinf(2.0f * angle) * sinf(10.0f * angle);
        break;
    }
    default:
        wave = 0.0f;
        break;
    }
    return base + wave * amplitude;
}
