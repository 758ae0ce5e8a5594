// MD5 as RFC 1321 defines it: four rounds of sixteen steps over 64-byte blocks.
#include "EngineCore/LowLevel/Core/MD5.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/InterruptScope.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// The additive constants: the whole number in 2^32 * |sin(i + 1)|.
const u32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Rotation amounts: four per round, repeated over the round's sixteen steps.
const u32 kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// `bits` must lie between 1 and 31, because shifting a u32 by 32 is undefined. The amounts in
// kShift run from 4 to 23.
inline u32 RotateLeft(u32 value, u32 bits)
{
    return (value << bits) | (value >> (32 - bits));
}

} // namespace

// Has to run before the first Update. The buffer needs no clearing, since a count of zero marks it
// as empty.
void MD5::Init(MD5Context &context)
{
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.count[0] = 0;
    context.count[1] = 0;
}

void MD5::Transform(MD5Context &context, const u8 block[64])
{
    u32 x[16];
    for (u32 i = 0; i < 16; ++i)
        x[i] = ByteOrder::LoadU32LE(block + 4 * i);

    // The steps work on copies, because the state from before the block is added back in at the
    // end.
    u32 a = context.state[0], b = context.state[1], c = context.state[2], d = context.state[3];
    for (u32 step = 0; step < 64; ++step)
    {
        const u32 round = step / 16;
        u32 mixed, word;
        switch (round)
        {
        case 0:
            mixed = (b & c) | (~b & d);
            // Each round reads all sixteen words once, in its own order: round 0 takes 0, 1, 2,
            // round 1 takes 1, 6, 11, round 2 takes 5, 8, 11 and round 3 takes 0, 7, 14.
            word = step;
            break;
        case 1:
            mixed = (b & d) | (c & ~d);
            word = (5 * step + 1) & 15;
            break;
        case 2:
            mixed = b ^ c ^ d;
            word = (3 * step + 5) & 15;
            break;
        default:
            mixed = c ^ (b | ~d);
            word = (7 * step) & 15;
            break;
        }
        // The sums are meant to wrap modulo 2^32, which u32 arithmetic guarantees.
        const u32 rotated = b + RotateLeft(a + mixed + x[word] + kSine[step], kShift[round][step & 3]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    context.state[0] += a;
    context.state[1] += b;
    context.state[2] += c;
    context.state[3] += d;
}

void MD5::Update(MD5Context &context, const u8 *data, u32 length)
{
    // The count is in bits, so shifting by 3 gives bytes and the mask gives the fill of the open
    // block.
    u32 used = (context.count[0] >> 3) & 63;
    const u32 oldLow = context.count[0];
    context.count[0] += length << 3;
    // A sum smaller than before means the low word wrapped: 0xFFFFFFF8 plus 16 bits gives 8, and
    // one is carried.
    if (context.count[0] < oldLow)
        ++context.count[1];
    // These are the top three bits of the length, which the shift by 3 pushed out of the low word.
    context.count[1] += length >> 29;

    u32 offset = 0;
    // Completes the open block first. With 60 bytes held and 10 arriving, 4 fill the block and the
    // other 6 start the next one.
    if (used && used + length >= 64)
    {
        offset = 64 - used;
        memcpy(context.buffer + used, data, offset);
        Transform(context, context.buffer);
        used = 0;
    }
    // Whole blocks are hashed straight from the input. When `used` is still non-zero the input did
    // not complete the open block, so the loop must not run.
    for (; used == 0 && offset + 64 <= length; offset += 64)
        Transform(context, data + offset);
    if (offset < length)
        memcpy(context.buffer + used, data + offset, length - offset);
}

void MD5::Final(u8 digest[16], MD5Context &context)
{
    u8 bitCount[8];
    // The bit count has to be saved before the padding goes in, because Update counts the padding
    // too.
    ByteOrder::StoreU32LE(bitCount, context.count[0]);
    ByteOrder::StoreU32LE(bitCount + 4, context.count[1]);

    // 0x80, then zeros up to 56 bytes modulo 64, then the bit count.
    static const u8 kPadding[64] = {0x80};
    const u32 used = (context.count[0] >> 3) & 63;
    // Leaves exactly 8 bytes free in the last block: 55 used bytes get 1 byte of padding, while 56
    // get 64 and spill into a further block. The bit count then completes that block, so no input
    // is left waiting in the buffer.
    Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    Update(context, bitCount, 8);

    for (u32 i = 0; i < 4; ++i)
        ByteOrder::StoreU32LE(digest + 4 * i, context.state[i]);
    // Nothing of the message stays behind in the caller's memory.
    volatile u8 *wipe = reinterpret_cast<volatile u8 *>(&context);
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead.
    // The context needs Init before it is used again.
    for (u32 i = 0; i < sizeof(context); ++i)
        wipe[i] = 0;
}

bool MD5::UpdateInPieces(MD5Context &context, const u8 *data, u32 length)
{
    const u32 kPiece = 1u << 20;
    for (u32 done = 0; done < length; done += kPiece)
    {
        // This also runs before the first piece, so a thread already interrupted hashes nothing.
        // An empty input skips the loop and returns true.
        if (InterruptScope::IsInterrupted())
            return false;
        Update(context, data + done, length - done < kPiece ? length - done : kPiece);
    }
    return true;
}

String MD5::ComputeHexDigest(const String &text)
{
    MD5Context context;
    Init(context);
    // An empty text still yields 32 digits, so an empty result can only mean an interruption.
    if (!UpdateInPieces(context, reinterpret_cast<const u8 *>(text.GetBuffer()), text.GetCharCount()))
        return String();
    u8 digest[kDigestSize];
    Final(digest, context);
    char hex[2 * kDigestSize + 1];
    return String(HexEncode(hex, digest, kDigestSize));
}

char *HexEncode(char *out, const u8 *data, s32 count)
{
    static const char kDigits[] = "0123456789abcdef";
    char *write = out;
    for (s32 i = 0; i < count; ++i)
    {
        *write++ = kDigits[data[i] >> 4];
        *write++ = kDigits[data[i] & 15];
    }
    *write = '\0';
    return out;
}
