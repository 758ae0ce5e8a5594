// The engine's math functions: geometric steps of the intersection tests, start-up,
// gradient noise, box overlap, polygon area and clipping, interpolation.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Types.h"

struct Vector2;
struct Vector3;
struct Plane;
struct Quaternion;
template <typename T, u32 category> class Array;

class Math
{
  public:
    // One Liang-Barsky step: clips [tEnter, tExit] to denominator·t ≥ numerator; false
    // when nothing of the interval is left. Compares by multiplying, never dividing by 0.
    static bool ClipInterval(f32 denominator, f32 numerator, f32 &tEnter, f32 &tExit);
    // Whether the plane normal·x + d = 0 meets the box centred at the origin with the
    // given half-extents; touching counts. The normal need not be of unit length.
    static bool PlaneOverlapsCenteredBox(const Vector3 &normal, f32 d, const Vector3 &halfExtents);

    // Pi, twice pi and half pi, each the float nearest to it.
    static constexpr f32 kPi = 3.14159265358979f;
    static constexpr f32 kTwoPi = 6.28318530717959f;
    static constexpr f32 kHalfPi = 1.57079632679490f;

    // The parabolic sine for x in [-pi, pi] (within about 0.001 of the sine, no library
    // call), and its cosine: the sine of x + pi/2 wrapped back into [-pi, pi].
    static f32 FastSin(f32 x)
    {
        const f32 ax = x < 0.0f ? -x : x;
        const f32 y = 1.2732395f * x - 0.4052847f * x * ax;
        const f32 ay = y < 0.0f ? -y : y;
        return y + 0.225f * (y * ay - y);
    }
    static f32 FastCos(f32 x)
    {
        x += kHalfPi;
        if (x > kPi)
            x -= kTwoPi;
        return FastSin(x);
    }

    // The spherical interpolation from `from` to `to` by t (0 gives `from`, 1 gives `to`),
    // along the shorter arc; linear when the two are within 1e-6 of each other. Not
    // normalised.
    static Quaternion Slerp(const Quaternion &from, const Quaternion &to, f32 t);

    // The bits of a float as a u32 and back: how files, game options and messages store a
    // float in a 32-bit word.
    static u32 FloatToBits(f32 value)
    {
        u32 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
    static f32 BitsToFloat(u32 bits)
    {
        f32 value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Float to integer with every input defined: NaN gives 0, values beyond the range
    // saturate, and the unsigned form gives 0 for negative values.
    static s32 SaturateToInt(f32 value);
    static u32 SaturateToUInt(f32 value);
    // A fraction as a byte: 0 for x <= 0 (and NaN), 255 for x >= 1, else trunc(x * 255).
    static u8 ToUnitByte(f32 x) { return !(x > 0.0f) ? 0 : (x >= 1.0f ? 255 : (u8)(x * 255.0f)); }

    // Start-up, run once by the kernel: processor report and seeding of both random
    // generators from the clock.
    static bool Init();
    static bool HasSSE();
    static bool HasVFP();
    static bool HasVFPU();
    static bool HasNEON();

    // Builds the gradient-noise tables from the C library generator after srand(0), so they
    // are the same in every run; the noise functions must not run before it.
    static bool InitNoise();
    // Classic gradient noise, roughly in [-1, 1], 0 at integer inputs, repeating every 256
    // units.
    static f32 Noise1(f32 x);
    static f32 Noise2(f32 x, f32 y);
    static f32 Noise3(f32 x, f32 y, f32 z);
    // Sum of noise at frequency, frequency / 2, ... down to 1, each term divided by its
    // frequency; at least one term.
    static f32 Noise1Octaves(f32 x, f32 frequency);
    static f32 Noise2Octaves(f32 x, f32 y, f32 frequency);
    static f32 Noise3Octaves(f32 x, f32 y, f32 z, f32 frequency);

    // Separating-axis test of two oriented boxes (half extents, centre, three unit axes);
    // touching boxes overlap.
    static bool OrientedBoxesIntersect(const Vector3 &halfExtentsA, const Vector3 &centerA,
                                       const Vector3 axesA[3], const Vector3 &halfExtentsB,
                                       const Vector3 &centerB, const Vector3 axesB[3]);
    // Area of a closed planar polygon (the length of its Newell normal); 0 for no points.
    static f32 ComputePolygonArea(const Vector3 *points, u32 count);
    // Keeps the part of the polygon on the plane's positive side (one Sutherland-Hodgman
    // step). Output is emptied first and must not be the input; false when it stays empty.
    static bool ClipPolygon(const Plane &plane, const Array<Vector3, kMemGeneral> &input,
                            Array<Vector3, kMemGeneral> &output);

    // 1/x, or 0 when |x| < 1e-6, so a vanishing divisor gives nothing instead of infinity.
    static f32 SafeInverse(f32 x) { return (x < 1e-6f && x > -1e-6f) ? 0.0f : 1.0f / x; }

    // b * t + (1 - t) * a, exact at t = 0 and t = 1.
    static f32 Lerp(f32 a, f32 b, f32 t) { return b * t + (1.0f - t) * a; }
    static Vector2 Lerp(const Vector2 &a, const Vector2 &b, f32 t);
    static Vector3 Lerp(const Vector3 &a, const Vector3 &b, f32 t);
};
