// Radix-2 FFT of sound samples with quarter-wave sine and cosine tables.
#include "EngineCore/LowLevel/Core/FFTransform.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Math.h"

// Turns a power-of-two block of sound samples into a spectrum. Init must allocate the buffers
// before Compute can succeed. Compute checks the whole request before it moves the cursor, then
// loads the samples as real parts, transforms them in place, undoes the bit-reversed order and
// writes the lower half of the spectrum to the output. The sine and cosine tables are shared by
// all instances, filled by the first constructor and only read afterwards.
static const char *const kSourceFile = "src/EngineCore/LowLevel/Core/FFTransform.cpp";

// A quarter wave in 2048 steps; the other quadrants follow by symmetry.
static const u32 kQuarterSteps = 2048;
static float s_sinTable[kQuarterSteps];
static float s_cosTable[kQuarterSteps];

// The angle is summed in double so that 2048 additions build up little error. The return value
// exists so that a static initialiser can run this once.
static bool BuildTables()
{
    const double step = (double)Math::kHalfPi / kQuarterSteps; // pi / 2 in single precision
    double angle = 0.0;
    for (u32 i = 0; i < kQuarterSteps; ++i)
    {
        s_sinTable[i] = std::sin((float)angle);
        s_cosTable[i] = std::cos((float)angle);
        angle += step;
    }
    return true;
}

static float *AllocFloats(u32 count)
{
    return count ? (float *)ArrayBlock::Allocate(count, sizeof(float), kMemGeneral, kSourceFile, __LINE__)
                 : nullptr;
}

// Mirrors the lowest `bits` bits: with 3 bits, 1 becomes 4 and 6 becomes 3.
static u32 ReverseBits(u32 value, u32 bits)
{
    u32 result = 0;
    for (u32 b = 0; b < bits; ++b)
    {
        result = (result << 1) | (value & 1);
        value >>= 1;
    }
    return result;
}

// cos and sin of 2 pi * index / n from the quarter-wave tables.
static void Twiddle(u32 index, u32 n, float &cosine, float &sine)
{
    // Maps the index onto a circle of 8192 steps; the product is 64-bit because it can exceed 32
    // bits. Index 3 of 8 gives 3072, which is quadrant 1, step 1024. Above n = 8192, neighbouring
    // indices share table entries.
    const u64 position = (u64)index * (4 * kQuarterSteps) / n;
    const u32 step = (u32)(position % kQuarterSteps);
    const float c = s_cosTable[step];
    const float s = s_sinTable[step];
    switch ((position / kQuarterSteps) & 3)
    {
    case 0:
        cosine = c;
        sine = s;
        break;
    case 1:
        cosine = -s;
        sine = c;
        break;
    case 2:
        cosine = -c;
        sine = -s;
        break;
    default:
        cosine = s;
        sine = -c;
        break;
    }
}

// 1 / sqrt(s) by the bit-level first guess and one Newton step.
static float FastInverseSqrt(float s)
{
    const f32 y = Math::BitsToFloat(0x5F375A84u - (Math::FloatToBits(s) >> 1));
    return y * (1.5f - 0.5f * s * (y * y));
}

FFTransform::FFTransform()
    : m_sampleRate(0), m_count(0), m_capacity(0), m_output(nullptr), m_real(nullptr), m_imag(nullptr)
{
    static const bool tablesBuilt = BuildTables();
    (void)tablesBuilt;
}

FFTransform::~FFTransform()
{
    FreeBuffers();
}

void FFTransform::FreeBuffers()
{
    ArrayBlock::Release(m_output, sizeof(float));
    ArrayBlock::Release(m_real, sizeof(float));
    ArrayBlock::Release(m_imag, sizeof(float));
    m_output = m_real = m_imag = nullptr;
}

void FFTransform::Init(u32 sampleRate, s32 capacity)
{
    FreeBuffers();
    m_sampleRate = sampleRate;
    // A capacity of zero or less leaves the buffers null, and Compute then returns false.
    m_capacity = capacity > 0 ? capacity : 0;
    m_output = AllocFloats((u32)m_capacity);
    m_real = AllocFloats((u32)m_capacity);
    m_imag = AllocFloats((u32)m_capacity);
}

static float ReadSample(const u8 *frame, s32 bytesPerSample, bool second)
{
    if (bytesPerSample == 1)
        return (float)(s8)frame[second ? 1 : 0];
    if (bytesPerSample == 2)
    {
        const u8 *p = frame + (second ? 2 : 0);
        // Joins the bytes low first, whatever the host's order or the pointer's alignment; FF FF
        // becomes -1.
        return (float)(s16)(u16)(p[0] | (p[1] << 8));
    }
    return -1.0f;
}

bool FFTransform::Compute(SampleCursor &cursor, bool realPart)
{
    if (!m_output || !m_real || !m_imag)
        return false;

    s64 n = 0;
    if (cursor.data && cursor.byteSize > 0)
    {
        if (cursor.bytesPerSample <= 0)
            return false;
        n = cursor.byteSize / cursor.bytesPerSample;
        if (cursor.stereo)
            n /= 2;
    }
    if (n > m_capacity)
        return false;
    // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 12 & 11 is 8.
    if (n < 2 || (n & (n - 1)) != 0)
        return false;
    // A mono block has no second sample per frame: reading one would run past the block.
    const bool second = cursor.channel == 1;
    if (second && !cursor.stereo)
        return false;
    const s64 frameBytes = (s64)cursor.bytesPerSample * (cursor.stereo ? 2 : 1);
    // The count comes from the full byteSize, not from what is left after readOffset. Once a block
    // has been read to its end, another call fails until the caller moves the offset back.
    if (cursor.readOffset < 0 || cursor.readOffset + n * frameBytes > cursor.byteSize)
        return false;

    const u32 count = (u32)n;
    u32 bits = 0;
    while ((1u << bits) < count)
        ++bits;
    m_count = (s32)count;

    const u8 *frame = (const u8 *)cursor.data + cursor.readOffset;
    for (u32 i = 0; i < count; ++i)
    {
        const float value = ReadSample(frame, cursor.bytesPerSample, second);
        m_real[i] = value;
        m_imag[i] = 0.0f;
        // The spectrum later overwrites only the lower half, so the upper half keeps these raw
        // samples.
        if (realPart)
            m_output[i] = value;
        frame += frameBytes;
        cursor.readOffset += (s32)frameBytes;
    }

    // In place, natural order in, bit-reversed order out; X[k] = sum x[t] e^(-2 pi i k t / n).
    for (u32 half = count / 2; half >= 1; half /= 2)
    {
        for (u32 blockStart = 0; blockStart < count; blockStart += 2 * half)
        {
            float c, s;
            // Input in natural order needs its twiddles in bit-reversed order. For n = 8, half = 2
            // and blockStart = 4, block number 2 reverses to 2, an angle of 90 degrees.
            Twiddle(ReverseBits(blockStart / half, bits), count, c, s);
            for (u32 m = blockStart; m < blockStart + half; ++m)
            {
                const u32 k = m + half;
                const float tr = m_real[k] * c + m_imag[k] * s;
                const float ti = m_imag[k] * c - m_real[k] * s;
                // Element k is written first, while element m still holds the old value both
                // results need.
                m_real[k] = m_real[m] - tr;
                m_imag[k] = m_imag[m] - ti;
                m_real[m] += tr;
                m_imag[m] += ti;
            }
        }
    }
    for (u32 j = 0; j < count; ++j)
    {
        const u32 r = ReverseBits(j, bits);
        // Swaps each pair once; without the test the second visit would undo the first.
        if (j < r)
        {
            float t = m_real[j];
            m_real[j] = m_real[r];
            m_real[r] = t;
            t = m_imag[j];
            m_imag[j] = m_imag[r];
            m_imag[r] = t;
        }
    }

    // Real input splits a tone between bin j and its mirror, hence the 2. For n = 8, a cosine of
    // amplitude 100 in bin 1 has magnitude 400, and 400 * 2 / 8 = 100.
    const float scale = 2.0f / (float)count;
    if (realPart)
    {
        for (u32 j = 0; j < count / 2; ++j)
            m_output[j] = m_real[j] * scale;
        return true;
    }
    for (u32 j = 0; j < count / 2; ++j)
    {
        const float power = m_real[j] * m_real[j] + m_imag[j] * m_imag[j];
        // For zero power the estimate stays finite, near 2e19, so a silent bin yields a tiny
        // magnitude and no division by zero.
        const float magnitude = 1.0f / FastInverseSqrt(power);
        // Bin 0 has no mirror, so it is divided by the count without doubling.
        m_output[j] = j == 0 ? magnitude / (float)count : magnitude * scale;
    }
    return true;
}
