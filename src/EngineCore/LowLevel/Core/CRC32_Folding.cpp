// CRC-32 by carry-less multiplication (x86-64 PCLMULQDQ, checked at run time): the message
// is folded 64 bytes per step into four 128-bit accumulators, which are folded into one and
// reduced to the 32-bit register by Barrett reduction. Other processors have no such
// instruction here and leave all the work to the table method.
#include "EngineCore/LowLevel/Core/CRC32_Private.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define QEL_CLMUL __attribute__((target("pclmul")))

namespace
{
using CRC32Detail::PowerOfX;

// Bits are reflected throughout: in a 64-bit lane, bit 0 holds the highest power. Moving a
// 128-bit accumulator forward over d bits multiplies its low lane by x^(d + 32) and its
// high lane by x^(d - 32), modulo the polynomial; the extra shift by one makes the 95-bit
// reflected product of two lanes land where the next block's bits are.
constexpr u64 FoldConstant(u32 exponent)
{
    return (u64)PowerOfX(exponent) << 1;
}

constexpr u64 kFold512Low = FoldConstant(512 + 32);
constexpr u64 kFold512High = FoldConstant(512 - 32);
constexpr u64 kFold128Low = FoldConstant(128 + 32);
constexpr u64 kFold128High = FoldConstant(128 - 32);
constexpr u64 kFold64 = FoldConstant(64);

constexpr u64 Reflect(u64 value, u32 bits)
{
    u64 result = 0;
    for (u32 i = 0; i < bits; ++i)
        if (value & (1ull << i))
            result |= 1ull << (bits - 1 - i);
    return result;
}

// The polynomial with its x^32 term, and floor(x^64 / polynomial), both 33 bits and
// reflected: the two factors of Barrett reduction.
constexpr u64 kBarrettPolynomial = ((u64)CRC32Detail::kPolynomial << 1) | 1;

constexpr u64 BarrettQuotient()
{
    const u64 polynomial = Reflect(kBarrettPolynomial, 33); // bit i is x^i
    // Long division of x^64: its first step takes x^32 (bit 32 of the quotient) and leaves
    // the polynomial's lower 32 terms moved up by 32.
    u64 quotient = 1ull << 32;
    u64 remainder = (polynomial & 0xFFFFFFFFull) << 32;
    for (int degree = 63; degree >= 32; --degree)
        if (remainder & (1ull << degree))
        {
            quotient |= 1ull << (degree - 32);
            remainder ^= polynomial << (degree - 32);
        }
    return Reflect(quotient, 33);
}

constexpr u64 kBarrettQuotient = BarrettQuotient();

// The published constants of the method for this polynomial.
static_assert(kFold512Low == 0x154442BD4ull && kFold512High == 0x1C6E41596ull, "64-byte fold");
static_assert(kFold128Low == 0x1751997D0ull && kFold128High == 0x0CCAA009Eull, "16-byte fold");
static_assert(kFold64 == 0x163CD6124ull, "fold to 64 bits");
static_assert(kBarrettPolynomial == 0x1DB710641ull && kBarrettQuotient == 0x1F7011641ull, "Barrett");

QEL_CLMUL inline __m128i Load(const u8 *bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

// The accumulator moved forward by the distance `constants` stand for, plus `next`.
QEL_CLMUL inline __m128i FoldOnto(__m128i accumulator, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(accumulator, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(accumulator, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The 32-bit register that a 128-bit accumulator stands for.
QEL_CLMUL u32 Reduce(__m128i x)
{
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    // 128 to 96 bits: the low lane moves forward over 64 bits onto the high one.
    x = _mm_xor_si128(_mm_srli_si128(x, 8),
                      _mm_clmulepi64_si128(x, _mm_cvtsi64_si128((long long)kFold128High), 0x00));
    // 96 to 64 bits: the low 32 bits move forward over 32 bits.
    x = _mm_xor_si128(
        _mm_srli_si128(x, 4),
        _mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_cvtsi64_si128((long long)kFold64), 0x00));
    // Barrett: the quotient's estimate times the polynomial cancels all but the remainder,
    // which is left in bits 32 to 63.
    __m128i t =
        _mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_cvtsi64_si128((long long)kBarrettQuotient), 0x00);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), _mm_cvtsi64_si128((long long)kBarrettPolynomial), 0x00);
    return (u32)_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, t), 4));
}

QEL_CLMUL u32 FoldBlocks(u32 crc, const u8 *bytes, size_t length)
{
    // The register enters as an XOR over the first four message bytes.
    __m128i a0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128((int)crc));
    __m128i a1 = Load(bytes + 16);
    __m128i a2 = Load(bytes + 32);
    __m128i a3 = Load(bytes + 48);
    bytes += 64;
    length -= 64;

    // Four independent chains keep the multiplier busy while each product is under way.
    const __m128i fold512 = _mm_set_epi64x((long long)kFold512High, (long long)kFold512Low);
    for (; length >= 64; bytes += 64, length -= 64)
    {
        a0 = FoldOnto(a0, fold512, Load(bytes));
        a1 = FoldOnto(a1, fold512, Load(bytes + 16));
        a2 = FoldOnto(a2, fold512, Load(bytes + 32));
        a3 = FoldOnto(a3, fold512, Load(bytes + 48));
    }

    const __m128i fold128 = _mm_set_epi64x((long long)kFold128High, (long long)kFold128Low);
    a0 = FoldOnto(a0, fold128, a1);
    a0 = FoldOnto(a0, fold128, a2);
    a0 = FoldOnto(a0, fold128, a3);
    for (; length >= 16; bytes += 16, length -= 16)
        a0 = FoldOnto(a0, fold128, Load(bytes));
    return Reduce(a0);
}
} // namespace

bool CRC32Detail::CanFold()
{
    // Checksums may be taken by static initialisers, before the processor is described.
    static const bool supported = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    return supported;
}

u32 CRC32Detail::Fold(u32 crc, const u8 *bytes, size_t length)
{
    return FoldBlocks(crc, bytes, length);
}

#else

bool CRC32Detail::CanFold()
{
    return false;
}

u32 CRC32Detail::Fold(u32 crc, const u8 *, size_t)
{
    return crc;
}

#endif
