// Math start-up (processor report, random seeding) and Perlin's classic gradient noise
// over tables built from the C library generator.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Random.h"

// The tablet's processor probes all report absent, so these stay false and nothing is logged.
static bool s_hasSSE = false;
static bool s_hasVFP = false;
static bool s_hasVFPU = false;
static bool s_hasNEON = false;

bool Math::HasSSE()
{
    return s_hasSSE;
}
bool Math::HasVFP()
{
    return s_hasVFP;
}
bool Math::HasVFPU()
{
    return s_hasVFPU;
}
bool Math::HasNEON()
{
    return s_hasNEON;
}

static s32 ClockSeed()
{
    const s32 seed = (s32)((u64)time(nullptr) & 0x7FFFFFFF);
    return seed ? seed : 1;
}

bool Math::Init()
{
    Random::SetSeed(ClockSeed());
    Random::SetGaussianSeed((u32)ClockSeed());
    // The first draws after a clock seed follow the clock closely; skip them.
    for (int i = 0; i < 8; ++i)
        Random::NextFloat();
    return true;
}

// B entries, doubled (plus two) so that lattice sums index without wrapping; the lattice
// itself repeats every 256 units.
static const s32 kEntries = 4096;
static const s32 kTableSize = 2 * kEntries + 2;
static const s32 kLatticeMask = 255;
static const f32 kOffset = 4096.0f;

static s32 s_perm[kTableSize];
static f32 s_grad1[kTableSize];
static f32 s_grad2[kTableSize][2];
static f32 s_grad3[kTableSize][3];

static f32 Spread(int value)
{
    return (f32)((value % (2 * kEntries)) - kEntries) / kEntries;
}

bool Math::InitNoise()
{
    // Reseeding fixes the tables, and the generator's state after start-up, in every run.
    srand(0);
    for (s32 i = 0; i < kEntries; ++i)
    {
        s_perm[i] = i;
        s_grad1[i] = Spread(rand());

        f32 x = Spread(rand());
        f32 y = Spread(rand());
        const f32 planar = x * x + y * y + 1e-10f;
        if (planar > 1e-10f)
        {
            const f32 length = std::sqrt(planar);
            x /= length;
            y /= length;
        }
        else
        {
            x = y = 0.0f;
        }
        s_grad2[i][0] = x;
        s_grad2[i][1] = y;

        x = Spread(rand());
        y = Spread(rand());
        f32 z = Spread(rand());
        const f32 spatial = x * x + y * y + z * z;
        if (spatial > 1e-10f)
        {
            const f32 length = std::sqrt(spatial);
            x /= length;
            y /= length;
            z /= length;
        }
        else
        {
            x = y = z = 0.0f;
        }
        s_grad3[i][0] = x;
        s_grad3[i][1] = y;
        s_grad3[i][2] = z;
    }
    for (s32 i = 0; i < kEntries; ++i)
    {
        const s32 j = rand() % kEntries;
        const s32 t = s_perm[i];
        s_perm[i] = s_perm[j];
        s_perm[j] = t;
    }
    for (s32 i = 0; i < kEntries + 2; ++i)
    {
        s_perm[kEntries + i] = s_perm[i];
        s_grad1[kEntries + i] = s_grad1[i];
        s_grad2[kEntries + i][0] = s_grad2[i][0];
        s_grad2[kEntries + i][1] = s_grad2[i][1];
        s_grad3[kEntries + i][0] = s_grad3[i][0];
        s_grad3[kEntries + i][1] = s_grad3[i][1];
        s_grad3[kEntries + i][2] = s_grad3[i][2];
    }
    return true;
}

// One coordinate's lattice cell: the two corner indices and the offsets from them.
struct LatticeCoordinate
{
    s32 b0, b1;
    f32 r0, r1;
};

static LatticeCoordinate Locate(f32 c)
{
    f32 t = c + kOffset;
    // Truncating a value outside the s32 range (or NaN) is undefined: clamp to the largest
    // floats that convert. Far from the origin the pattern repeats anyway.
    if (std::isnan(t))
        t = 0.0f;
    else if (t > 2147483520.0f)
        t = 2147483520.0f;
    else if (t < -2147483520.0f)
        t = -2147483520.0f;
    const s32 n = (s32)t;
    LatticeCoordinate l;
    l.b0 = n & kLatticeMask;
    l.b1 = (l.b0 + 1) & kLatticeMask;
    l.r0 = t - (f32)n;
    l.r1 = l.r0 - 1.0f;
    return l;
}

static f32 SCurve(f32 t)
{
    return t * t * (3.0f - 2.0f * t);
}

static f32 Blend(f32 weight, f32 a, f32 b)
{
    return a + weight * (b - a);
}

f32 Math::Noise1(f32 x)
{
    const LatticeCoordinate lx = Locate(x);
    const f32 u = lx.r0 * s_grad1[s_perm[lx.b0]];
    const f32 v = lx.r1 * s_grad1[s_perm[lx.b1]];
    return Blend(SCurve(lx.r0), u, v);
}

static f32 Dot2(s32 index, f32 rx, f32 ry)
{
    return rx * s_grad2[index][0] + ry * s_grad2[index][1];
}

f32 Math::Noise2(f32 x, f32 y)
{
    const LatticeCoordinate lx = Locate(x);
    const LatticeCoordinate ly = Locate(y);
    const s32 i = s_perm[lx.b0];
    const s32 j = s_perm[lx.b1];
    const s32 b00 = s_perm[i + ly.b0];
    const s32 b10 = s_perm[j + ly.b0];
    const s32 b01 = s_perm[i + ly.b1];
    const s32 b11 = s_perm[j + ly.b1];

    const f32 sx = SCurve(lx.r0);
    const f32 sy = SCurve(ly.r0);
    const f32 a = Blend(sx, Dot2(b00, lx.r0, ly.r0), Dot2(b10, lx.r1, ly.r0));
    const f32 b = Blend(sx, Dot2(b01, lx.r0, ly.r1), Dot2(b11, lx.r1, ly.r1));
    return Blend(sy, a, b);
}

static f32 Dot3(s32 index, f32 rx, f32 ry, f32 rz)
{
    return rx * s_grad3[index][0] + ry * s_grad3[index][1] + rz * s_grad3[index][2];
}

f32 Math::Noise3(f32 x, f32 y, f32 z)
{
    const LatticeCoordinate lx = Locate(x);
    const LatticeCoordinate ly = Locate(y);
    const LatticeCoordinate lz = Locate(z);
    const s32 i = s_perm[lx.b0];
    const s32 j = s_perm[lx.b1];
    const s32 b00 = s_perm[i + ly.b0];
    const s32 b10 = s_perm[j + ly.b0];
    const s32 b01 = s_perm[i + ly.b1];
    const s32 b11 = s_perm[j + ly.b1];

    const f32 sx = SCurve(lx.r0);
    const f32 sy = SCurve(ly.r0);
    const f32 sz = SCurve(lz.r0);

    f32 a = Blend(sx, Dot3(b00 + lz.b0, lx.r0, ly.r0, lz.r0), Dot3(b10 + lz.b0, lx.r1, ly.r0, lz.r0));
    f32 b = Blend(sx, Dot3(b01 + lz.b0, lx.r0, ly.r1, lz.r0), Dot3(b11 + lz.b0, lx.r1, ly.r1, lz.r0));
    const f32 nearSlice = Blend(sy, a, b);
    a = Blend(sx, Dot3(b00 + lz.b1, lx.r0, ly.r0, lz.r1), Dot3(b10 + lz.b1, lx.r1, ly.r0, lz.r1));
    b = Blend(sx, Dot3(b01 + lz.b1, lx.r0, ly.r1, lz.r1), Dot3(b11 + lz.b1, lx.r1, ly.r1, lz.r1));
    const f32 farSlice = Blend(sy, a, b);
    return Blend(sz, nearSlice, farSlice);
}

// The octave loop halves the frequency down to 1: at most 128 terms for any finite value,
// none would end for an infinite one, which therefore counts as the largest float.
static f32 BoundFrequency(f32 frequency)
{
    return frequency > FLT_MAX ? FLT_MAX : frequency;
}

f32 Math::Noise1Octaves(f32 x, f32 frequency)
{
    f32 sum = 0.0f;
    f32 f = BoundFrequency(frequency);
    do
    {
        sum += Noise1(f * x) / f;
        f = f / 2.0f;
    } while (f >= 1.0f);
    return sum;
}

f32 Math::Noise2Octaves(f32 x, f32 y, f32 frequency)
{
    f32 sum = 0.0f;
    f32 f = BoundFrequency(frequency);
    do
    {
        sum += Noise2(f * x, f * y) / f;
        f = f / 2.0f;
    } while (f >= 1.0f);
    return sum;
}

f32 Math::Noise3Octaves(f32 x, f32 y, f32 z, f32 frequency)
{
    f32 sum = 0.0f;
    f32 f = BoundFrequency(frequency);
    do
    {
        sum += Noise3(f * x, f * y, f * z) / f;
        f = f / 2.0f;
    } while (f >= 1.0f);
    return sum;
}
