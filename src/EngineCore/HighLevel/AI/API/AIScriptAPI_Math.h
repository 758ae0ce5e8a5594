// The arithmetic of the math package that its script functions and their native callbacks
// share, so that both compute the same floats.
#pragma once

#include "EngineCore/LowLevel/Core/Vector3.h"

namespace AIScriptMath
{
// Angles in degrees: the floats nearest pi/180 and 180/pi.
f32 SinDegrees(f32 angle);
f32 AcosDegrees(f32 value);
// A factor brought into [0, 1]; NaN counts as 0.
f32 UnitFactor(f32 factor);
// nMin when the number is not above it (or either is NaN); else the smaller of the number
// and nMax. Nothing orders nMin and nMax.
f32 Clamp(f32 number, f32 low, f32 high);
// From `source` toward `target` by the factor clamped to [0, 1].
f32 Interpolate(f32 source, f32 target, f32 factor);
f32 Min(f32 a, f32 b);
f32 Max(f32 a, f32 b);
// Of the integer part (negative and NaN 0); 0 gives 2 and a tie the lower power.
f32 RoundToNearestPowerOfTwo(f32 value);
// One cubic segment of the four control values at the factor clamped to [0, 1].
f32 EvaluateBSpline(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor);
f32 EvaluateBezier(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor);
f32 EvaluateCatmullRom(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor);
// Vectors on loose numbers, inline: a callback's whole work is one of them.
inline Vector3 Add(const Vector3 &a, const Vector3 &b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 Subtract(const Vector3 &a, const Vector3 &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// y first: the order in which scripts have always seen the sum rounded.
inline f32 Dot(const Vector3 &a, const Vector3 &b)
{
    return a.y * b.y + a.x * b.x + a.z * b.z;
}
inline Vector3 Cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vector3 Scale(const Vector3 &a, f32 scale)
{
    return {a.x * scale, a.y * scale, a.z * scale};
}
// A + factor x (B - A); the factor is not clamped, so outside [0, 1] it extrapolates.
inline Vector3 InterpolateVector(const Vector3 &a, const Vector3 &b, f32 factor)
{
    return {a.x + factor * (b.x - a.x), a.y + factor * (b.y - a.y), a.z + factor * (b.z - a.z)};
}
// A mirrored by the surface of normal B, which is used as given (not normalised).
inline Vector3 Reflect(const Vector3 &a, const Vector3 &b)
{
    const f32 h = 2.0f * (a.y * b.y + a.z * b.z + a.x * b.x);
    return {a.x - b.x * h, a.y - b.y * h, a.z - b.z * h};
}
} // namespace AIScriptMath
