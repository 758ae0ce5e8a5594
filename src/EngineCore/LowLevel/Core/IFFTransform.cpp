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

// Twiddle step of the recurrence: u = u * (c1 + i c2).
static inline void Rotate(float &u1, float &u2, float c1, float c2)
{
    const float z = u1 * c1 - u2 * c2;
    u2 = u1 * c2 + u2 * c1;
    u1 = z;
}

// One butterfly: b = a - u * b, a = a + u * b.
static inline void Butterfly(float &xa, float &ya, float &xb, float &yb, float u1, float u2)
{
    const float t1 = u1 * xb - u2 * yb;
    const float t2 = u1 * yb + u2 * xb;
    xb = xa - t1;
    yb = ya - t2;
    xa += t1;
    ya += t2;
}

// Two stages on four elements of every lane: (0, 1) and (2, 3) with the first stage's
// twiddle, then (0, 2) and (1, 3) with the second stage's twiddles at j and j + span.
static void FusedButterflies(float *__restrict x0, float *__restrict y0, float *__restrict x1,
                             float *__restrict y1, float *__restrict x2, float *__restrict y2,
                             float *__restrict x3, float *__restrict y3, const float *twiddles, u32 lanes)
{
    const float u1 = twiddles[0], u2 = twiddles[1];
    const float lo1 = twiddles[2], lo2 = twiddles[3];
    const float hi1 = twiddles[4], hi2 = twiddles[5];
    for (u32 l = 0; l < lanes; ++l)
    {
        float a0 = x0[l], b0 = y0[l], a1 = x1[l], b1 = y1[l];
        float a2 = x2[l], b2 = y2[l], a3 = x3[l], b3 = y3[l];
        Butterfly(a0, b0, a1, b1, u1, u2);
        Butterfly(a2, b2, a3, b3, u1, u2);
        Butterfly(a0, b0, a2, b2, lo1, lo2);
        Butterfly(a1, b1, a3, b3, hi1, hi2);
        x0[l] = a0;
        y0[l] = b0;
        x1[l] = a1;
        y1[l] = b1;
        x2[l] = a2;
        y2[l] = b2;
        x3[l] = a3;
        y3[l] = b3;
    }
}

// One unscaled inverse radix-2 pass over `lanes` interleaved transforms of length n: element i
// of lane l sits at index i * stride + l, so the lanes of one element are contiguous.
// Stages are done two at a time so that the data is swept half as often; every butterfly
// still sees the operands and twiddles of the stage-by-stage order, so results are the same
// to the bit.
static void InversePass(float *re, float *im, u32 n, u32 bits, u32 stride, u32 lanes)
{
    float c1 = -1.0f;
    float c2 = 0.0f;
    u32 span = 1;
    u32 stage = 0;
    for (; stage + 1 < bits; stage += 2)
    {
        // The second stage's twiddle parameters, and its twiddle at j = span, reached by the
        // same recurrence steps the stage-by-stage order takes.
        const float d2 = std::sqrt((1.0f - c1) / 2.0f);
        const float d1 = std::sqrt((1.0f + c1) / 2.0f);
        float hi1 = 1.0f;
        float hi2 = 0.0f;
        for (u32 k = 0; k < span; ++k)
            Rotate(hi1, hi2, d1, d2);
        float u1 = 1.0f, u2 = 0.0f;
        float lo1 = 1.0f, lo2 = 0.0f;
        for (u32 j = 0; j < span; ++j)
        {
            for (u32 i = j; i < n; i += 4 * span)
            {
                float *x[4];
                float *y[4];
                for (u32 k = 0; k < 4; ++k)
                {
                    x[k] = re + (size_t)(i + k * span) * stride;
                    y[k] = im + (size_t)(i + k * span) * stride;
                }
                const float twiddles[6] = {u1, u2, lo1, lo2, hi1, hi2};
                FusedButterflies(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], twiddles, lanes);
            }
            Rotate(u1, u2, c1, c2);
            Rotate(lo1, lo2, d1, d2);
            Rotate(hi1, hi2, d1, d2);
        }
        c2 = std::sqrt((1.0f - d1) / 2.0f);
        c1 = std::sqrt((1.0f + d1) / 2.0f);
        span *= 4;
    }
    if (stage < bits)
    {
        float u1 = 1.0f, u2 = 0.0f;
        for (u32 j = 0; j < span; ++j)
        {
            for (u32 i = j; i < n; i += 2 * span)
            {
                float *__restrict xa = re + (size_t)i * stride;
                float *__restrict ya = im + (size_t)i * stride;
                float *__restrict xb = re + (size_t)(i + span) * stride;
                float *__restrict yb = im + (size_t)(i + span) * stride;
                for (u32 l = 0; l < lanes; ++l)
                    Butterfly(xa[l], ya[l], xb[l], yb[l], u1, u2);
            }
            Rotate(u1, u2, c1, c2);
        }
    }
}

// Square tiles keep both the rows read and the rows written in cache.
static const u32 kTile = 8;

static void Transpose(float *values, u32 n)
{
    for (u32 r0 = 0; r0 < n; r0 += kTile)
        for (u32 c0 = r0; c0 < n; c0 += kTile)
        {
            const u32 r1 = r0 + kTile < n ? r0 + kTile : n;
            const u32 c1 = c0 + kTile < n ? c0 + kTile : n;
            for (u32 r = r0; r < r1; ++r)
                for (u32 c = (c0 == r0 ? r + 1 : c0); c < c1; ++c)
                {
                    const float t = values[(size_t)r * n + c];
                    values[(size_t)r * n + c] = values[(size_t)c * n + r];
                    values[(size_t)c * n + r] = t;
                }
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
    for (u32 r = 0; r < n; ++r)
    {
        const float *from = source + 2 * (size_t)ReverseBits(r, bits) * n;
        float *re = m_real + (size_t)r * n;
        float *im = m_imag + (size_t)r * n;
        u32 sc = 0; // bit-reversed c, stepped with a reversed carry
        for (u32 c = 0; c < n; ++c)
        {
            re[c] = from[2 * sc];
            im[c] = from[2 * sc + 1];
            u32 bit = n >> 1;
            while (bit && (sc & bit))
            {
                sc ^= bit;
                bit >>= 1;
            }
            sc |= bit;
        }
    }
    // The row transforms run as n side-by-side lanes over the transposed grid, so that they
    // walk memory in order; each row still goes through exactly the operations of a
    // row-by-row pass.
    Transpose(m_real, n);
    Transpose(m_imag, n);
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
