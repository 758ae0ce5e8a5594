// The arithmetic of the math package that its script functions and their native callbacks
// share, so that both compute the same floats.
#pragma once

#include "EngineCore/LowLevel/Core/Vector3.h"

namespace AIScriptMath
{
// Angles in degrees: the floats nearest pi/180 and 180/pi.
f32 SinDegrees(f32 angle);
f32 AcosDegrees(f32 value);
f32 CosDegrees(f32 angle);
f32 TanDegrees(f32 angle);
f32 AsinDegrees(f32 value);
f32 AtanDegrees(f32 value);
// The angle of the point (x, y) in degrees: y first, as scripts pass it.
f32 Atan2Degrees(f32 y, f32 x);
// A negative value is taken as 0, whose logarithm is minus infinity.
f32 Log(f32 value);
f32 Log10(f32 value);
// fmodf, but 0 for a divisor of almost nothing.
f32 Mod(f32 value, f32 divisor);
f32 Ceil(f32 value);
f32 Floor(f32 value);
// Toward zero at the decimal place.
f32 Trunc(f32 value, u32 decimals);
// An exact half goes down: 2.5 gives 2, -2.5 gives -3.
f32 RoundToNearestInteger(f32 value);
f32 Pow(f32 value, f32 power);
f32 Abs(f32 value);
f32 SquareRoot(f32 value);
// A value between nMin and nMax from the process-wide generator; a range below the epsilon
// gives nMin without a draw, so the generator's state stays.
f32 RandomInRange(f32 low, f32 high);
f32 GaussianRandom(f32 center, f32 radius);
f32 VectorLength(const Vector3 &v);
// The vector at unit length (or at `length`); a vector too short to have a direction gives
// the zero vector whatever the length.
Vector3 VectorNormalize(const Vector3 &v);
Vector3 VectorSetLength(const Vector3 &v, f32 length);
// The ray tests: the segment from `start` along `direction` times `length` against a plane
// a x + b y + c z + d = 0 (normalised when its normal is not of unit length), a sphere, or
// the box of two corners in either order. True with the point where the segment meets the
// shape (its start when it starts inside the sphere or box); false on a miss.
bool RayPlaneIntersection(const Vector3 &start, const Vector3 &direction, f32 length, f32 a, f32 b, f32 c,
                          f32 d, Vector3 &hit);
bool RaySphereIntersection(const Vector3 &start, const Vector3 &direction, f32 length, const Vector3 &center,
                           f32 radius, Vector3 &hit);
bool RayBoxIntersection(const Vector3 &start, const Vector3 &direction, f32 length, const Vector3 &corner0,
                        const Vector3 &corner1, Vector3 &hit);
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
