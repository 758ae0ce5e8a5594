// SHA-1 digests (FIPS 180-1) for scripts and the checks of native plug-ins in packs.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

// The running state of one digest. A context that was given more than 2^64 - 1 bits, or
// more input after its result was taken, is corrupted and yields no digest.
struct SHA1Context
{
    u32 state[5];
    u32 lengthLow;
    u32 lengthHigh;
    u32 index;
    u8 block[64];
    u32 computed;
    u32 corrupted;
};

class SHA1
{
  public:
    static const u32 kDigestSize = 20;

    static void Init(SHA1Context &context);
    // Adds bytes; each completed block goes through ProcessBlock. A length of 0 does nothing.
    static void Input(SHA1Context &context, const u8 *data, u32 length);
    // Input in pieces of a megabyte, looking at the thread's InterruptScope between two:
    // false when it ended them (the context then holds only part of the input).
    static bool InputInPieces(SHA1Context &context, const u8 *data, u32 length);
    // The 80-step compression of the context's block (words big-endian); resets the index.
    static void ProcessBlock(SHA1Context &context);
    // Appends 0x80, zeros and the bit length (big-endian), then compresses the last block.
    static void Pad(SHA1Context &context);
    // Completes the digest once; false for a corrupted context. The digest is the state
    // words, or GetDigest's bytes.
    static bool Result(SHA1Context &context);
    // The digest of a completed context as 20 bytes, the state words big-endian.
    static void GetDigest(const SHA1Context &context, u8 digest[20]);

    // 40 lowercase hexadecimal digits; the empty String when the digest fails or the
    // thread's InterruptScope ended it.
    static String ComputeHexDigestOfBytes(u32 length, const u8 *data);
    static String ComputeHexDigest(const String &text);
};
