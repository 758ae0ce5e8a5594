// SHA-256: the FIPS 180-4 compression over 64-byte blocks, and its padding.
#include "EngineCore/LowLevel/Core/SHA256.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Turns a message into a 32-byte digest. Init sets the starting state, Update gathers input in the
// context's 64-byte block and hands each full block to Compress, and Final sends the padding
// through Update as well before it writes out the state. On one context the calls must come in
// that order; Compute runs them for data that is all in memory, and ComputeHexDigest does so for a
// String's text.
const u32 kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The count must lie in 1 to 31, because at 0 the left shift by 32 would be undefined; the callers
// here use 2 to 25.
u32 RotateRight(u32 value, u32 count)
{
    return (value >> count) | (value << (32 - count));
}

void Compress(u32 state[8], const u8 block[64])
{
    u32 w[64];
    // Building the words from single bytes makes them big-endian on every processor: the bytes 61
    // 62 63 80 (hexadecimal) give 0x61626380.
    for (u32 i = 0; i < 16; ++i)
        w[i] = (u32(block[4 * i]) << 24) | (u32(block[4 * i + 1]) << 16) | (u32(block[4 * i + 2]) << 8) |
               u32(block[4 * i + 3]);
    for (u32 i = 16; i < 64; ++i)
    {
        const u32 s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const u32 s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    u32 e = state[4], f = state[5], g = state[6], h = state[7];
    for (u32 i = 0; i < 64; ++i)
    {
        const u32 s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const u32 choice = (e & f) ^ (~e & g);
        const u32 t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const u32 s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const u32 majority = (a & b) ^ (a & c) ^ (b & c);
        const u32 t2 = s0 + majority;
        // t1 and t2 already hold what they need of the old values. The registers shift from h
        // downwards, so that each is copied before it is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}
} // namespace

void SHA256::Init(Context &context)
{
    static const u32 kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(context.state, kInitialState, sizeof(kInitialState));
    context.length = 0;
    context.used = 0;
}

void SHA256::Update(Context &context, const void *data, u64 length)
{
    const u8 *bytes = static_cast<const u8 *>(data);
    context.length += length;
    while (length)
    {
        // used is below 64 here, so room is at least 1 and every pass makes progress. With 60
        // bytes waiting and 10 new ones, 4 complete the block and 6 start the next.
        const u32 room = 64 - context.used;
        const u32 taken = length < room ? u32(length) : room;
        std::memcpy(context.block + context.used, bytes, taken);
        context.used += taken;
        bytes += taken;
        length -= taken;
        if (context.used == 64)
        {
            Compress(context.state, context.block);
            context.used = 0;
        }
    }
}

void SHA256::Final(Context &context, u8 digest[kDigestSize])
{
    // Taken before the padding, since Update adds the padding bytes to context.length too.
    const u64 bits = context.length * 8;
    const u8 one = 0x80;
    const u8 zero = 0;
    const u64 length = context.length;
    Update(context, &one, 1);
    // Zeros run until 8 bytes are left for the bit length. A 3-byte message gets 52 of them; one
    // of 56 bytes runs into a further block and gets 7 + 56.
    while (context.used != 56)
        Update(context, &zero, 1);
    u8 tail[8];
    for (u32 i = 0; i < 8; ++i)
        tail[i] = u8(bits >> (56 - 8 * i));
    Update(context, tail, 8);
    // Only length gets its old value back. The state has taken in the padding, so the context
    // needs Init before another message.
    context.length = length;
    for (u32 i = 0; i < 8; ++i)
    {
        digest[4 * i] = u8(context.state[i] >> 24);
        digest[4 * i + 1] = u8(context.state[i] >> 16);
        digest[4 * i + 2] = u8(context.state[i] >> 8);
        digest[4 * i + 3] = u8(context.state[i]);
    }
}

void SHA256::Compute(const void *data, u64 length, u8 digest[kDigestSize])
{
    Context context;
    Init(context);
    Update(context, data, length);
    Final(context, digest);
}

String SHA256::ComputeHexDigest(const String &text)
{
    u8 digest[kDigestSize];
    Compute(text.GetBuffer(), text.GetCharCount(), digest);
    char hex[2 * kDigestSize + 1];
    HexEncode(hex, digest, s32(kDigestSize));
    return String(hex);
}
