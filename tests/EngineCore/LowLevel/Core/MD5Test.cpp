// MD5: the RFC 1321 test suite, block boundaries, streaming and the hexadecimal text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DigestTestData.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/String.h"

TEST(MD5, RFC1321TestSuite)
{
    const struct
    {
        const char *text;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Each text goes through a String and comes back as 32 lowercase hexadecimal digits, which are
    // compared as text.
    for (const auto &c : cases)
    {
        String digest = MD5::ComputeHexDigest(String(c.text));
        EXPECT_STREQ(digest.GetBuffer(), c.digest) << '"' << c.text << '"';
        // Checked apart from the text, because EXPECT_STREQ stops at the first NUL and would not
        // notice a stored count that disagrees with it.
        EXPECT_EQ(digest.GetCharCount(), 32u);
    }
    // The String with no buffer at all hashes zero bytes as well.
    EXPECT_STREQ(MD5::ComputeHexDigest(String()).GetBuffer(), "d41d8cd98f00b204e9800998ecf8427e");
}

// Lengths around the 56-byte padding limit and the 64-byte block, and long messages.
TEST(MD5, GeneratedMessagesAgreeWithReference)
{
    // With 55 bytes, the 0x80 marker and the 8-byte length fill one 64-byte block exactly; with 56
    // they spill into a second. The lengths 127 and 128 sit at the end of the second block in the
    // same way.
    const struct
    {
        u32 length;
        const char *digest;
    } cases[] = {
        {55, "d6828fd59f185b9b0abbabb51bba40e5"},   {56, "5530ef19278ecca40ea889598de8a533"},
        {63, "5831040e371850010ca5c65b3dd701a2"},   {64, "5b8bd7a71ac8ddda973034071bdea3d6"},
        {65, "a77b85956e68168ad1ce806c1dbe10bf"},   {127, "c4bdceca4f3f11bfae0a952f2e597cf9"},
        {128, "88811f0ab556d486eb71cd8e6d79c0c4"},  {1000, "c088200b436f875d608ebaf56f453780"},
        {5000, "ae5f1cd53c6f8b9b57d5689b8f3618ff"}, {100000, "77c3c246b6f1d414668c0e3455712bed"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(MD5::ComputeHexDigest(DigestTestData::Message(c.length)).GetBuffer(), c.digest)
            << c.length;
}

// Feeding a message in uneven chunks gives the digest of the whole, and Final wipes the context.
TEST(MD5, ChunkedUpdateEqualsOneUpdate)
{
    String message = DigestTestData::Message(1000);
    const u8 *bytes = reinterpret_cast<const u8 *>(message.GetBuffer());
    // The running totals are 0, 1, 63, 64, 128, 193, 196, 396, 396 and 1000. This covers empty
    // updates, a partial block filled exactly, a whole block from an empty buffer, and input that
    // completes one block and leaves bytes over.
    const u32 chunks[] = {0, 1, 62, 1, 64, 65, 3, 200, 0, 604};
    MD5Context context;
    MD5::Init(context);
    u32 offset = 0;
    for (u32 chunk : chunks)
    {
        MD5::Update(context, bytes + offset, chunk);
        offset += chunk;
    }
    // The chunks must add up to the message length, or the digest below would belong to another
    // message.
    ASSERT_EQ(offset, 1000u);
    u8 digest[16];
    MD5::Final(digest, context);
    char hex[33];
    EXPECT_STREQ(HexEncode(hex, digest, 16), "c088200b436f875d608ebaf56f453780");

    MD5Context cleared;
    // Clearing the whole object, padding included, lets memcmp compare every byte of the two
    // contexts.
    memset(&cleared, 0, sizeof(cleared));
    EXPECT_EQ(memcmp(&context, &cleared, sizeof(context)), 0);
}

TEST(MD5, HexEncodeWritesLowercaseNibblesAndANul)
{
    const u8 bytes[] = {0x00, 0xAB, 0xFF, 0x5C};
    char out[16];
    // The filler makes sure the terminating NUL comes from HexEncode and not from an already
    // zeroed buffer.
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(HexEncode(out, bytes, 3), out);
    EXPECT_STREQ(out, "00abff");

    memset(out, 'x', sizeof(out));
    // A count of zero writes the NUL alone and leaves the next byte untouched.
    HexEncode(out, bytes, 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], 'x');
    HexEncode(out, bytes, -4);
    EXPECT_EQ(out[0], '\0');
}
