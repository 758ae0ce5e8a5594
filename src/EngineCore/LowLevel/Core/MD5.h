// MD5 digests (RFC 1321) and the lowercase hexadecimal text the engine hands them on as.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

// The running state of one digest: four state words, the input length in bits (low word
// first) and the bytes of the block not yet complete.
struct MD5Context
{
    u32 state[4];
    u32 count[2];
    u8 buffer[64];
};

class MD5
{
  public:
    static const u32 kDigestSize = 16;

    static void Init(MD5Context &context);
    // Every block of 64 bytes the input completes goes through Transform.
    static void Update(MD5Context &context, const u8 *data, u32 length);
    // Update in pieces of a megabyte, looking at the thread's InterruptScope between two:
    // false when it ended them (the context then holds only part of the input).
    static bool UpdateInPieces(MD5Context &context, const u8 *data, u32 length);
    // One round of the compression function over a 64-byte block (words little-endian).
    static void Transform(MD5Context &context, const u8 block[64]);
    // Pads the message, writes the 16 digest bytes and wipes the context.
    static void Final(u8 digest[16], MD5Context &context);

    // The MD5 of the text's characters as 32 lowercase hexadecimal digits; "" when the
    // thread's InterruptScope ended it.
    static String ComputeHexDigest(const String &text);
};

// Writes 2 * count hexadecimal digits (lowercase, high nibble first) and a NUL; a count of
// 0 or less writes only the NUL. `out` must hold 2 * count + 1 characters. Returns `out`.
char *HexEncode(char *out, const u8 *data, s32 count);
