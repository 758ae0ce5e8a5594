// Unscaled two-dimensional inverse FFT, rows then columns, with the checkerboard sign flip.
#include "EngineCore/LowLevel/Core/IFFTransform.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/Array.h"

static const char *const kSourceFile = "src/EngineCore/LowLevel/Core/IFFTransform.cpp";

// n * n floats plus the block header must fit one 32-bit allocation.
static const s32 kMaxSize = 16384;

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

IFFTransform::IFFTransform() : m_source(nullptr), m_real(nullptr), m_imag(nullptr), m_size(-1), m_peak(-1.0f)
{
}

IFFTransform::~IFFTransform()
{
    FreeBuffers();
}

void IFFTransform::FreeBuffers()
{
    ArrayBlock::Release(m_real, sizeof(float));
    ArrayBlock::Release(m_imag, sizeof(float));
    m_real = m_imag = nullptr;
}

bool IFFTransform::SetSize(s32 n)
{
    if (n <= 0 || (n & (n - 1)) != 0 || n > kMaxSize)
        return false;
    FreeBuffers();
    m_size = n;
    const u32 count = (u32)n * (u32)n;
    m_real = (float *)ArrayBlock::Allocate(count, sizeof(float), kMemGeneral, kSourceFile, __LINE__);
    m_imag = (float *)ArrayBlock::Allocate(count, sizeof(float), kMemGeneral, kSourceFile, __LINE__);
    return m_real && m_imag;
}

bool IFFTransform::SetSource(const void *spectrum)
{
    if (!spectrum)
        return false;
    m_source = spectrum;
    return true;
}

// One unscaled inverse radix-2 pass over `lanes` interleaved transforms of length n: element i
// of lane l sits at index i * stride + l, so the lanes of one element are contiguous.
static void InversePass(float *re, float *im, u32 n, u32 bits, u32 stride, u32 lanes)
{
    float c1 = -1.0f;
    float c2 = 0.0f;
    u32 span = 1;
    for (u32 stage = 0; stage < bits; ++stage)
    {
        float u1 = 1.0f;
        float u2 = 0.0f;
        for (u32 j = 0; j < span; ++j)
        {
            for (u32 i = j; i < n; i += 2 * span)
            {
                float *__restrict xa = re + (size_t)i * stride;
                float *__restrict ya = im + (size_t)i * stride;
                float *__restrict xb = re + (size_t)(i + span) * stride;
                float *__restrict yb = im + (size_t)(i + span) * stride;
                for (u32 l = 0; l < lanes; ++l)
                {
                    const float t1 = u1 * xb[l] - u2 * yb[l];
                    const float t2 = u1 * yb[l] + u2 * xb[l];
                    xb[l] = xa[l] - t1;
                    yb[l] = ya[l] - t2;
                    xa[l] += t1;
                    ya[l] += t2;
                }
            }
            const float z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        c2 = std::sqrt((1.0f - c1) / 2.0f);
        c1 = std::sqrt((1.0f + c1) / 2.0f);
        span *= 2;
    }
}

static void Transpose(float *values, u32 n)
{
    for (u32 r = 0; r < n; ++r)
        for (u32 c = r + 1; c < n; ++c)
        {
            const float t = values[(size_t)r * n + c];
            values[(size_t)r * n + c] = values[(size_t)c * n + r];
            values[(size_t)c * n + r] = t;
        }
}

bool IFFTransform::Compute()
{
    if (!m_real || !m_imag || !m_source)
        return false;
    const float *source = (const float *)m_source;
    const u32 n = m_size < 2 ? 1 : (u32)m_size;
    u32 bits = 0;
    while ((1u << bits) < n)
        ++bits;

    // Rows in bit-reversed order, then the columns of each row: the full input permutation.
    // It is stored transposed, so that the row transforms run as n side-by-side lanes and
    // walk memory in order; each row still goes through exactly the operations of a
    // row-by-row pass.
    for (u32 r = 0; r < n; ++r)
    {
        const float *from = source + 2 * (size_t)ReverseBits(r, bits) * n;
        for (u32 c = 0; c < n; ++c)
        {
            const u32 sc = ReverseBits(c, bits);
            m_real[(size_t)c * n + r] = from[2 * sc];
            m_imag[(size_t)c * n + r] = from[2 * sc + 1];
        }
    }
    InversePass(m_real, m_imag, n, bits, n, n); // the rows
    Transpose(m_real, n);
    Transpose(m_imag, n);
    InversePass(m_real, m_imag, n, bits, n, n); // the columns

    // The spectrum is centred on the grid: the sign flip on even cells moves it back.
    for (u32 r = 0; r < n; ++r)
        for (u32 c = (r & 1); c < n; c += 2)
            m_real[(size_t)r * n + c] = -m_real[(size_t)r * n + c];
    return true;
}

bool IFFTransform::Normalize(float range)
{
    if (!m_real)
        return false;
    const u32 count = m_size < 2 ? 1 : (u32)m_size * (u32)m_size;
    if (range == 0.0f)
    {
        float lowest = 10000000.0f;
        float highest = -10000000.0f;
        for (u32 i = 0; i < count; ++i)
        {
            if (m_real[i] < lowest)
                lowest = m_real[i];
            if (m_real[i] > highest)
                highest = m_real[i];
        }
        const float extent = std::fabs(lowest) > std::fabs(highest) ? std::fabs(lowest) : std::fabs(highest);
        // The peak only grows, so a calm sea stays small relative to an earlier storm.
        if (m_peak < extent)
            m_peak = extent;
        range = m_peak + 1e-6f;
    }
    for (u32 i = 0; i < count; ++i)
    {
        float v = (range + m_real[i]) / (2.0f * range);
        if (v < 0.0f)
            v = 0.0f;
        else if (v > 1.0f)
            v = 1.0f;
        m_real[i] = v;
    }
    return true;
}
