// HMAC-SHA1: the RFC 2202 cases, keys around the block size and messages of any length.
#include <gtest/gtest.h>

#include "DigestTestData.h"
#include "EngineCore/LowLevel/Core/HMACSHA1.h"
#include "EngineCore/LowLevel/Core/String.h"

// Checks full digests against the published vectors. Six of the seven rows use one repeated byte
// or plain text for the key, and the two 80-byte keys exceed the 64-byte block, so they are hashed
// to 20 bytes before padding.
TEST(HMACSHA1, RFC2202TestCases)
{
    // The fourth case needs a key of the 25 different bytes 0x01 to 0x19, which Repeat cannot
    // make, so it is built here.
    String key4;
    for (u8 b = 1; b <= 25; ++b)
        key4.AppendChar(char(b));
    const struct
    {
        String key;
        String message;
        // Forty lower-case hex digits; the comparison is case-sensitive, so upper-case output
        // would fail.
        const char *digest;
    } cases[] = {
        {DigestTestData::Repeat('\x0b', 20), String("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {String("Jefe"), String("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {DigestTestData::Repeat('\xaa', 20), DigestTestData::Repeat('\xdd', 50),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, DigestTestData::Repeat('\xcd', 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {DigestTestData::Repeat('\x0c', 20), String("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {DigestTestData::Repeat('\xaa', 80), String("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {DigestTestData::Repeat('\xaa', 80),
         String("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto &c : cases)
    {
        // The message comes first and the key second, the reverse of the row's field order. Both
        // are Strings, so a swap would compile and show up only as wrong digests.
        String digest = HMACSHA1::ComputeHexDigest(c.message, c.key);
        EXPECT_STREQ(digest.GetBuffer(), c.digest) << c.message.GetBuffer();
        // A SHA-1 digest has 20 bytes at two hex digits each. This checks the String's own count,
        // which the comparison up to the terminator does not look at.
        EXPECT_EQ(digest.GetCharCount(), 40u);
    }
}

// Keys of 63, 64 (used as they are) and 65 bytes (hashed first), and messages across the
// old 4032-byte limit of a single inner buffer.
TEST(HMACSHA1, KeysAroundTheBlockSizeAndLongMessages)
{
    // The inner hash runs over a 64-byte padded key followed by the message: 64 + 4032 = 4096
    // bytes, and 4033 goes one past that.
    const struct
    {
        u32 keyLength;
        u32 messageLength;
        const char *digest;
    } cases[] = {
        {0, 0, "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
        {0, 4033, "11b9ae8e023d60ce59e5e4c3f3406ae4e0229253"},
        {1, 28, "4d272a6f2cda554e64b400165f65caf20728c240"},
        {63, 0, "55a417c7ac156ea087f40bfc6331f7ba944618be"},
        {63, 4032, "a4a7277212f7f05bcbb3e740357ff71f2f73a74d"},
        {64, 0, "32d4323bb4dcc547579628687736f4401743b388"},
        {64, 28, "1ef260a4ff999e9b38e2340097cd6d20610a945a"},
        {64, 4032, "6cd29c4576e137a76df0896825b25e009a504429"},
        {64, 4033, "4819df43615988272d2da842bb0174075e8a1c09"},
        {65, 0, "f60bad0ab70b7affe8334ab23fb1165180082167"},
        {65, 28, "17367405aa967fe738342908fa29351c7dc49e4a"},
        {65, 4033, "7b05f4efdb01a8e98295a6764d0787ae993cc396"},
        {65, 10000, "90bd2da12da6a63f294a0b76ad3b76b8b6168815"},
        {200, 10000, "e57624f81804823fbabba1c9d888d414e85471e2"},
    };
    for (const auto &c : cases)
    {
        // The expected digests depend on the exact bytes these helpers generate, so changing
        // either pattern invalidates the table.
        String digest = HMACSHA1::ComputeHexDigest(DigestTestData::Message(c.messageLength),
                                                   DigestTestData::Key(c.keyLength));
        EXPECT_STREQ(digest.GetBuffer(), c.digest)
            << "key " << c.keyLength << ", message " << c.messageLength;
    }
}

// An empty String and the String with no buffer are the same zero bytes, as key or message.
TEST(HMACSHA1, EmptyKeyAndMessage)
{
    // Same digest as the row with lengths 0 and 0 above.
    const char *expected = "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d";
    EXPECT_STREQ(HMACSHA1::ComputeHexDigest(String(), String()).GetBuffer(), expected);
    EXPECT_STREQ(HMACSHA1::ComputeHexDigest(String(""), String("")).GetBuffer(), expected);
}
