// HMAC-SHA1: SHA-1(K ^ opad, SHA-1(K ^ ipad, message)) with the key padded to one block.
#include "EngineCore/LowLevel/Core/HMACSHA1.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
const u32 kBlockSize = 64;

// The digest of two byte runs fed one after the other; false when SHA-1 fails or the
// thread's InterruptScope ended it.
bool DigestOf(const u8 *first, u32 firstLength, const u8 *second, u32 secondLength, u8 digest[20])
{
    SHA1Context context;
    SHA1::Init(context);
    if (!SHA1::InputInPieces(context, first, firstLength) ||
        !SHA1::InputInPieces(context, second, secondLength) || !SHA1::Result(context))
        return false;
    SHA1::GetDigest(context, digest);
    return true;
}
} // namespace

String HMACSHA1::ComputeHexDigest(const String &message, const String &key)
{
    u8 paddedKey[kBlockSize] = {};
    const u8 *keyBytes = reinterpret_cast<const u8 *>(key.GetBuffer());
    const u32 keyLength = key.GetCharCount();
    if (keyLength <= kBlockSize)
        memcpy(paddedKey, keyBytes, keyLength);
    else if (!DigestOf(keyBytes, keyLength, nullptr, 0, paddedKey))
        return String();

    // The inner hash takes the message straight from the caller's text, so its length
    // is bounded by nothing but the String.
    u8 pad[kBlockSize];
    for (u32 i = 0; i < kBlockSize; ++i)
        pad[i] = paddedKey[i] ^ 0x36;
    u8 innerDigest[SHA1::kDigestSize];
    if (!DigestOf(pad, kBlockSize, reinterpret_cast<const u8 *>(message.GetBuffer()), message.GetCharCount(),
                  innerDigest))
        return String();

    u8 outer[kBlockSize + SHA1::kDigestSize];
    for (u32 i = 0; i < kBlockSize; ++i)
        outer[i] = paddedKey[i] ^ 0x5C;
    memcpy(outer + kBlockSize, innerDigest, SHA1::kDigestSize);
    return SHA1::ComputeHexDigestOfBytes(sizeof(outer), outer);
}
