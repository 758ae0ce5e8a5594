// Scene ocean evolution: the wave spectrum of the creation, and the step the updater thread
// runs: the spectrum at a time, the inverse FFTs and the normal-map pixels with their mips.
#include <cmath>
#include <cstdlib>

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/IFFTransform.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{

// Sine on [-pi, pi] by the parabola fit, fast and good to about 0.001.
inline f32 ParabolaSine(f32 x)
{
    const f32 y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

// Sine and cosine of a phase by the parabola, after bringing the phase into [-pi, pi].
inline void OceanSineCosine(f32 phase, f32 &sine, f32 &cosine)
{
    // fmodf(phase, 2 pi) without the library call: the float period times an integer below
    // 2^24 is exact in a double, and so is the difference. A quotient rounded across a
    // whole turn gives a remainder one period off, which the folding below takes back.
    const double period = (double)Math::kTwoPi;
    const double turns = std::trunc((double)phase * (1.0 / period));
    f32 x =
        std::fabs(turns) < 16777216.0 ? (f32)((double)phase - turns * period) : fmodf(phase, Math::kTwoPi);
    if (x < -Math::kPi)
        x += Math::kTwoPi;
    else if (x > Math::kPi)
        x -= Math::kTwoPi;
    sine = ParabolaSine(x);
    f32 shifted = x + Math::kPi * 0.5f;
    if (shifted > Math::kPi)
        shifted -= Math::kTwoPi;
    cosine = ParabolaSine(shifted);
}

// Normal-map byte of a component in [-1, 1].
u8 NormalByte(f32 v)
{
    return (u8)(u32)(v * 127.0f + 128.0f);
}
} // namespace

f32 Scene::OceanSpectrum(const Vector2 &k, const Vector2 &wind, f32 power, f32 amplitude)
{
    const f32 K = std::sqrt(k.x * k.x + k.y * k.y);
    if (K < 0.1f)
        return 0.0f;
    const f32 W = std::sqrt(wind.x * wind.x + wind.y * wind.y);
    // Without wind there are no waves (the direction term would divide by zero).
    if (W < 1e-6f)
        return 0.0f;
    const f32 L = W * W / 9.81f;
    const f32 KL = K * L;
    const f32 direction = -(k.x * wind.x + k.y * wind.y) / (K * W);
    return amplitude * std::exp(-1.0f / (KL * KL)) / (K * K * K * K) * powf(direction, power);
}

// Polar Box-Muller over the C library's rand. Draws are scaled by the library's own range
// (RAND_MAX + 1, 32768 where rand gives 15 bits): a fixed 32768 would put nearly every draw
// outside the unit disc with a 31-bit rand, and the loop would never end.
f32 Scene::OceanGaussianRandom()
{
    const f32 scale = 2.0f / ((f32)RAND_MAX + 1.0f);
    f32 u1, u2, s;
    do
    {
        u1 = scale * (f32)rand() - 1.0f;
        u2 = scale * (f32)rand() - 1.0f;
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0f || s == 0.0f);
    return u1 * std::sqrt(-2.0f * std::log(s) / s);
}

void Scene::FillOceanSpectrum0(u32 n)
{
    const f32 half = (f32)n * 0.5f;
    const f32 step = Math::kTwoPi / oceanWavesTiling;
    for (u32 i = 0; i < n; ++i)
    {
        for (u32 j = 0; j < n; ++j)
        {
            const Vector2 k = {((f32)i - half) * step, ((f32)j - half) * step};
            const f32 a = std::sqrt(0.5f * OceanSpectrum(k, oceanWindDirection, 2.0f, 1.0f));
            OceanComplex &h0 = oceanSpectrum0[i * n + j];
            h0.re = OceanGaussianRandom() * a;
            h0.im = OceanGaussianRandom() * a;
            oceanAngularFrequencies[i * n + j] = std::sqrt(std::sqrt(k.x * k.x + k.y * k.y) * 9.81f);
        }
    }
}

void Scene::EvolveOcean()
{
    EvolveOcean(oceanTime);
}

// Reads only what the pending flag hands over (the arrays, the FFT objects and the grid
// size they were made for) and the clock value it is given.
void Scene::EvolveOcean(f32 time)
{
    const u32 n = oceanAllocatedGridSize;
    const u32 count = n * n;
    if (oceanSpectrum0 && oceanSpectrum && oceanAngularFrequencies)
    {
        for (u32 e = 0; e < count; ++e)
        {
            f32 sine, cosine;
            OceanSineCosine(time * oceanAngularFrequencies[e], sine, cosine);
            const OceanComplex &h0 = oceanSpectrum0[e];
            const OceanComplex &h0m = oceanSpectrum0[count - 1 - e];
            oceanSpectrum[e].re = (h0.re + h0m.re) * cosine - (h0.im + h0m.im) * sine;
            oceanSpectrum[e].im = (h0.re - h0m.re) * sine + (h0.im - h0m.im) * cosine;
        }
    }
    if (oceanHeightFFT && oceanSpectrum && oceanHeightFFT->SetSource(oceanSpectrum) &&
        oceanHeightFFT->Compute())
        oceanHeightFFT->Normalize(0.0f);
    if (oceanSpectrum && oceanNormalMapPixels && oceanSlopeXSpectrum && oceanSlopeZSpectrum &&
        oceanSlopeXFFT && oceanSlopeZFFT)
        ComputeOceanNormalMap(n);
    SetOceanUpdatePending(false);
}

void Scene::ComputeOceanNormalMap(u32 n)
{
    const f32 half = (f32)n * 0.5f;
    const f32 step = Math::kTwoPi / (f32)n;
    for (u32 i = 0; i < n; ++i)
    {
        const f32 kx = ((f32)i - half) * step;
        for (u32 j = 0; j < n; ++j)
        {
            const f32 kz = ((f32)j - half) * step;
            const OceanComplex &s = oceanSpectrum[i * n + j];
            oceanSlopeXSpectrum[i * n + j] = {s.re * kx, -(s.im * kx)};
            oceanSlopeZSpectrum[i * n + j] = {s.re * kz, -(s.im * kz)};
        }
    }
    if (!oceanSlopeXFFT->SetSource(oceanSlopeXSpectrum) || !oceanSlopeZFFT->SetSource(oceanSlopeZSpectrum) ||
        !oceanSlopeXFFT->Compute() || !oceanSlopeZFFT->Compute())
        return;
    u8 *texel = oceanNormalMapPixels;
    for (u32 r = 0; r < n; ++r)
    {
        for (u32 c = 0; c < n; ++c, texel += 4)
        {
            const f32 x = oceanSlopeXFFT->GetValue((s32)r, (s32)c);
            const f32 z = oceanSlopeZFFT->GetValue((s32)r, (s32)c);
            const f32 q = x * x + z * z + 1.0f;
            f32 v = 0.0f;
            texel[2] = 128;
            if (q > 1e-10f)
            {
                v = 1.0f / std::sqrt(q);
                texel[2] = NormalByte(v);
            }
            texel[0] = NormalByte(z * v);
            texel[1] = NormalByte(x * v);
            // The fourth byte carries nothing; opaque keeps the mips defined.
            texel[3] = 0xFF;
        }
    }
    u8 *level = oceanNormalMapPixels;
    for (u32 size = n; size > 1; size >>= 1)
    {
        u8 *next = level + (u64)size * size * 4;
        ImageUtils::Resample(size, size, 4, level, size >> 1, size >> 1, next, 0);
        level = next;
    }
}
