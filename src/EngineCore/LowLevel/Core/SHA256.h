// SHA-256 digests (FIPS 180-4): names the client's own files by digests that no chosen
// name can be made to share, unlike CRC-32.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

class SHA256
{
  public:
    static const u32 kDigestSize = 32;

    // The running state of one digest: the eight state words, the input length in bytes
    // and the bytes of the block not yet complete.
    struct Context
    {
        u32 state[8];
        u64 length;
        u32 used;
        u8 block[64];
    };

    static void Init(Context &context);
    static void Update(Context &context, const void *data, u64 length);
    // Pads the message and writes the 32 digest bytes (state words big-endian).
    static void Final(Context &context, u8 digest[kDigestSize]);

    static void Compute(const void *data, u64 length, u8 digest[kDigestSize]);
    // The digest of every byte of the text as 64 lowercase hexadecimal digits.
    static String ComputeHexDigest(const String &text);
};
