// SHA-1 as FIPS 180-1 defines it: 80 steps over 64-byte blocks of big-endian words.
#include "EngineCore/LowLevel/Core/SHA1.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/InterruptScope.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
inline u32 RotateLeft(u32 value, u32 bits)
{
    // bits must be 1 to 31, since a shift by 32 is undefined; the callers pass 1, 5 and 30.
    return (value << bits) | (value >> (32 - bits));
}
} // namespace

void SHA1::Init(SHA1Context &context)
{
    context.state[0] = 0x67452301;
    context.state[1] = 0xEFCDAB89;
    context.state[2] = 0x98BADCFE;
    context.state[3] = 0x10325476;
    context.state[4] = 0xC3D2E1F0;
    context.lengthLow = 0;
    context.lengthHigh = 0;
    context.index = 0;
    context.computed = 0;
    context.corrupted = 0;
}

void SHA1::Input(SHA1Context &context, const u8 *data, u32 length)
{
    if (length == 0)
        return;
    // Once Result has padded the message, more data cannot be added: the attempt marks the context
    // corrupted, and later calls to Result fail until Init.
    if (context.computed || context.corrupted)
    {
        context.corrupted = 1;
        return;
    }
    // The message length is counted in bits over 64 bits; a message that would overflow
    // it cannot be digested.
    const u64 bits = (u64(context.lengthHigh) << 32) | context.lengthLow;
    // Widening before the shift keeps the bit count of a large length from losing its top bits.
    const u64 added = u64(length) << 3;
    if (bits + added < bits)
    {
        context.corrupted = 1;
        return;
    }
    context.lengthLow = u32(bits + added);
    context.lengthHigh = u32((bits + added) >> 32);

    // Full blocks are digested at once and ProcessBlock sets index back to 0, so index is 0 to 63
    // on leaving. From an empty block, 100 bytes digest one block and leave 36 waiting.
    while (length)
    {
        u32 take = 64 - context.index;
        if (take > length)
            take = length;
        memcpy(context.block + context.index, data, take);
        context.index += take;
        data += take;
        length -= take;
        if (context.index == 64)
            ProcessBlock(context);
    }
}

void SHA1::ProcessBlock(SHA1Context &context)
{
    u32 w[80];
    for (u32 t = 0; t < 16; ++t)
    {
        const u8 *b = context.block + 4 * t;
        // Assembling the word by shifts gives the big-endian value whatever the byte order of the
        // machine.
        w[t] = (u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | u32(b[3]);
    }
    // Each further word depends on earlier ones, so the schedule must be filled in ascending
    // order.
    for (u32 t = 16; t < 80; ++t)
        w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    u32 a = context.state[0], b = context.state[1], c = context.state[2], d = context.state[3],
        e = context.state[4];
    for (u32 t = 0; t < 80; ++t)
    {
        u32 f, k;
        if (t < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        }
        else if (t < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        }
        else if (t < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const u32 next = RotateLeft(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    // The result is added to the previous state, not stored over it; this chains each block to all
    // those before it.
    context.state[0] += a;
    context.state[1] += b;
    context.state[2] += c;
    context.state[3] += d;
    context.state[4] += e;
    context.index = 0;
}

void SHA1::Pad(SHA1Context &context)
{
    // There is room for the marker byte because Input never leaves a full block behind.
    context.block[context.index++] = 0x80;
    // The last 8 bytes are reserved for the length. A 55-byte message has index 56 here and fits
    // in one block; a 56-byte one has 57, so this block is zero-filled and digested, and the
    // length goes into a second.
    if (context.index > 56)
    {
        memset(context.block + context.index, 0, 64 - context.index);
        ProcessBlock(context);
    }
    memset(context.block + context.index, 0, 56 - context.index);
    // The bit count goes in high word first, each word big-endian: a 3-byte message ends in the
    // byte 24.
    const u32 words[2] = {context.lengthHigh, context.lengthLow};
    for (u32 i = 0; i < 8; ++i)
        context.block[56 + i] = u8(words[i / 4] >> (24 - 8 * (i & 3)));
    ProcessBlock(context);
}

bool SHA1::Result(SHA1Context &context)
{
    if (context.corrupted)
        return false;
    // Padding changes the state, so it is done once; a repeated call just returns true with the
    // same digest.
    if (!context.computed)
    {
        Pad(context);
        context.computed = 1;
    }
    return true;
}

void SHA1::GetDigest(const SHA1Context &context, u8 digest[20])
{
    // Writes each state word high byte first. The state is the finished digest only after Result
    // has returned true.
    for (u32 i = 0; i < 20; ++i)
        digest[i] = u8(context.state[i / 4] >> (24 - 8 * (i & 3)));
}

bool SHA1::InputInPieces(SHA1Context &context, const u8 *data, u32 length)
{
    const u32 kPiece = 1u << 20;
    for (u32 done = 0; done < length; done += kPiece)
    {
        // Polled before each piece of 1 MiB, so a long digest can be abandoned midway; the context
        // then holds only part of the message and must not be finished.
        if (InterruptScope::IsInterrupted())
            return false;
        Input(context, data + done, length - done < kPiece ? length - done : kPiece);
    }
    return true;
}

String SHA1::ComputeHexDigestOfBytes(u32 length, const u8 *data)
{
    SHA1Context context;
    Init(context);
    // An interrupted or corrupted digest gives an empty string, which callers can tell from the
    // digest of empty input, as that is still computed.
    if (!InputInPieces(context, data, length) || !Result(context))
        return String();
    u8 digest[kDigestSize];
    GetDigest(context, digest);
    // Two digits for each of the 20 bytes and one place for the terminator.
    char hex[2 * kDigestSize + 1];
    return String(HexEncode(hex, digest, kDigestSize));
}

String SHA1::ComputeHexDigest(const String &text)
{
    return ComputeHexDigestOfBytes(text.GetCharCount(), reinterpret_cast<const u8 *>(text.GetBuffer()));
}
