// Reflected CRC-32 (polynomial 0xEDB88320, register starts at ~0, result complemented).
// On processors with carry-less multiplication, inputs of 64 bytes or more are folded in
// blocks of 16 (CRC32_Folding.cpp). The table method takes the rest, and everything on
// other processors: large inputs run as three interleaved lanes, eight bytes per step each
// ("slicing by 8"), whose registers are then joined; the tail runs eight bytes, then four,
// then one byte at a time.
#include "EngineCore/LowLevel/Core/CRC32.h"

#include <atomic>
#include <cstring>

#include "EngineCore/LowLevel/Core/CRC32_Private.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The eight-byte step below reads words as little-endian"
#endif

namespace
{
using CRC32Detail::kPolynomial;
using CRC32Detail::PowerOfX;
// Bytes per lane in one interleaved block; three lanes make a block.
const u32 kLaneBytes = 1024;

struct CRCTables
{
    u32 t[8][256];
};

// t[0] is the classic byte table; t[k][i] is the register after byte i followed by k zero
// bytes, which lets one step fold eight input bytes with eight independent lookups.
constexpr CRCTables BuildTables()
{
    CRCTables tables = {};
    for (u32 i = 0; i < 256; ++i)
    {
        u32 value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
        tables.t[0][i] = value;
    }
    for (u32 i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            tables.t[k][i] = (tables.t[k - 1][i] >> 8) ^ tables.t[0][tables.t[k - 1][i] & 0xFF];
    return tables;
}

// Product of two polynomials modulo the CRC polynomial, in the reflected bit order
// (bit 31 is x^0): running a register over n zero bytes multiplies it by x^(8n), which
// lets lanes computed apart be joined.
constexpr u32 MultiplyModulo(u32 a, u32 b)
{
    u32 product = 0;
    for (u32 mask = 0x80000000u; mask; mask >>= 1)
    {
        if (a & mask)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

constexpr CRCTables kTables = BuildTables();
constexpr u32 kLaneShift = PowerOfX(8 * kLaneBytes);
static_assert(kTables.t[0][1] == 0x77073096u, "byte table of the reflected polynomial");
static_assert(kTables.t[0][255] == 0x2D02EF8Du, "byte table of the reflected polynomial");

inline u32 LoadWord(const u8 *bytes)
{
    u32 word;
    memcpy(&word, bytes, 4);
    return word;
}

inline u32 StepEight(u32 crc, const u8 *bytes)
{
    const u32(&t)[8][256] = kTables.t;
    const u32 low = LoadWord(bytes) ^ crc;
    const u32 high = LoadWord(bytes + 4);
    return t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
           t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
}

// Four bytes with four independent lookups: the register holds all 32 bits of them.
inline u32 StepFour(u32 crc, const u8 *bytes)
{
    const u32(&t)[8][256] = kTables.t;
    const u32 word = LoadWord(bytes) ^ crc;
    return t[3][word & 0xFF] ^ t[2][(word >> 8) & 0xFF] ^ t[1][(word >> 16) & 0xFF] ^ t[0][word >> 24];
}

// Cleared only by tests, to run the table method where the folding one would run.
std::atomic<bool> s_foldingEnabled{true};

u32 Update(u32 crc, const u8 *bytes, size_t length)
{
    if (length >= CRC32Detail::kFoldMinimum && s_foldingEnabled.load(std::memory_order_relaxed) &&
        CRC32Detail::CanFold())
    {
        const size_t folded = length & ~(size_t)15;
        crc = CRC32Detail::Fold(crc, bytes, folded);
        bytes += folded;
        length -= folded;
    }
    // Three independent dependency chains keep the processor's load units busy; one
    // chain alone waits on the previous step's lookups.
    while (length >= 3 * kLaneBytes)
    {
        u32 crc0 = crc, crc1 = 0, crc2 = 0;
        for (u32 i = 0; i < kLaneBytes; i += 8)
        {
            crc0 = StepEight(crc0, bytes + i);
            crc1 = StepEight(crc1, bytes + kLaneBytes + i);
            crc2 = StepEight(crc2, bytes + 2 * kLaneBytes + i);
        }
        crc = MultiplyModulo(MultiplyModulo(crc0, kLaneShift) ^ crc1, kLaneShift) ^ crc2;
        bytes += 3 * kLaneBytes;
        length -= 3 * kLaneBytes;
    }
    for (; length >= 8; bytes += 8, length -= 8)
        crc = StepEight(crc, bytes);
    if (length >= 4)
    {
        crc = StepFour(crc, bytes);
        bytes += 4;
        length -= 4;
    }
    while (length--)
        crc = kTables.t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc;
}
} // namespace

void CRC32::InitTable() {}

bool CRC32::HasFolding()
{
    return CRC32Detail::CanFold();
}

void CRC32::EnableFolding(bool enable)
{
    s_foldingEnabled.store(enable);
}

u32 CRC32::Compute(u32 length, const void *data)
{
    if (length == 0)
        return 0;
    return ~Update(0xFFFFFFFFu, static_cast<const u8 *>(data), length);
}

u32 CRC32::ComputeString(const char *text)
{
    if (!text || !*text)
        return 0;
    return ~Update(0xFFFFFFFFu, reinterpret_cast<const u8 *>(text), strlen(text));
}
