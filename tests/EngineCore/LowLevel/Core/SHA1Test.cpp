// SHA-1: the FIPS 180-1 messages, block boundaries, streaming and the corrupted state.
#include <gtest/gtest.h>

#include <cstring>

#include "DigestTestData.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/Core/String.h"

TEST(SHA1, StandardMessages)
{
    const struct
    {
        // Messages of 0, 3, 56 and 1000000 bytes: the 56-byte one fills too much of its block to
        // leave room for the padding, so it takes a second block.
        String text;
        const char *digest;
    } cases[] = {
        {String(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {String("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {String("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {DigestTestData::Repeat('a', 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto &c : cases)
    {
        String digest = SHA1::ComputeHexDigest(c.text);
        EXPECT_STREQ(digest.GetBuffer(), c.digest) << c.text.GetCharCount();
        EXPECT_EQ(digest.GetCharCount(), 40u);
    }
    // A default-constructed String must hash like "", whatever its buffer is.
    EXPECT_STREQ(SHA1::ComputeHexDigest(String()).GetBuffer(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(SHA1, GeneratedMessagesAgreeWithReference)
{
    const struct
    {
        // Padding adds one marker byte and an 8-byte length, so 55 bytes just fill a block (55 + 1
        // + 8 = 64) while 56 need another. The other short lengths sit around one and two whole
        // blocks, and 4031 to 4033 around 63 blocks (63 * 64 = 4032).
        u32 length;
        const char *digest;
    } cases[] = {
        {55, "08808cf763de3f1ab948a6811d2576204bdc2b7f"},
        {56, "eb8c0a5248c04f4d718290f0c9a93662cf89d2a8"},
        {63, "0e52fd9c2835b48468fcd3cd7e7dd29c3633a3d5"},
        {64, "d012d4679974703656e85376b85d765d0edd8e7f"},
        {65, "bb433b3c1d297757e0d09c030f8fd0c1a2ea09b6"},
        {127, "003110c8a65326cd023edceabeab6537e782f9d8"},
        {128, "e3d3e6dc6a419d920abbf4d394e566bba53f86aa"},
        {4031, "c8f801b84d4ec59a08f4a0d97684ef2256708c6e"},
        {4032, "ad632d9ac1827fab0149004d105a85159ea751fb"},
        {4033, "f01053165fc43f943f55ed96eab6e9e31c002c67"},
        {5000, "b312d85a9838ac43ba5bd2770a1bd4c870798c09"},
    };
    for (const auto &c : cases)
    {
        String message = DigestTestData::Message(c.length);
        EXPECT_STREQ(SHA1::ComputeHexDigest(message).GetBuffer(), c.digest) << c.length;
        // The byte entry point takes the length first and must agree with the String one on the
        // same bytes.
        EXPECT_STREQ(
            SHA1::ComputeHexDigestOfBytes(c.length, reinterpret_cast<const u8 *>(message.GetBuffer()))
                .GetBuffer(),
            c.digest);
    }
}

TEST(SHA1, ChunkedInputAndDigestBytes)
{
    String message = DigestTestData::Message(5000);
    const u8 *bytes = reinterpret_cast<const u8 *>(message.GetBuffer());
    SHA1Context context;
    SHA1::Init(context);
    u32 offset = 0;
    for (u32 chunk = 0; offset < 5000; ++chunk)
    {
        // Gives pieces of 0, 37, 74, 111, 17, ... bytes, so the input starts with an empty piece
        // and goes on with pieces both shorter and longer than the 64-byte block. A zero piece
        // leaves offset where it is, but chunk still advances, so the loop ends.
        u32 take = chunk * 37 % 131;
        // Cuts the last piece so that the read stops at byte 5000.
        if (take > 5000 - offset)
            take = 5000 - offset;
        SHA1::Input(context, bytes + offset, take);
        offset += take;
    }
    ASSERT_TRUE(SHA1::Result(context));
    // Asking again gives the same digest without padding twice.
    ASSERT_TRUE(SHA1::Result(context));
    u8 digest[20];
    SHA1::GetDigest(context, digest);
    const u8 expected[20] = {0xb3, 0x12, 0xd8, 0x5a, 0x98, 0x38, 0xac, 0x43, 0xba, 0x5b,
                             0xd2, 0x77, 0x0a, 0x1b, 0xd4, 0xc8, 0x70, 0x79, 0x8c, 0x09};
    EXPECT_EQ(memcmp(digest, expected, 20), 0);
    // The state words hold the digest in big-endian order: bytes b3 12 d8 5a are the word
    // 0xb312d85a.
    EXPECT_EQ(context.state[0], 0xb312d85au);
}

TEST(SHA1, InputAfterTheResultCorruptsTheContext)
{
    SHA1Context context;
    SHA1::Init(context);
    SHA1::Input(context, reinterpret_cast<const u8 *>("abc"), 3);
    ASSERT_TRUE(SHA1::Result(context));
    // Zero bytes change nothing, even now.
    SHA1::Input(context, reinterpret_cast<const u8 *>("d"), 0);
    EXPECT_TRUE(SHA1::Result(context));
    SHA1::Input(context, reinterpret_cast<const u8 *>("d"), 1);
    // One byte after the result is enough to set the flag, and from then on Result refuses to give
    // a digest.
    EXPECT_EQ(context.corrupted, 1u);
    EXPECT_FALSE(SHA1::Result(context));
}

TEST(SHA1, LengthOverflowCorruptsTheContext)
{
    SHA1Context context;
    SHA1::Init(context);
    // The counter is in bits and is set by hand to 2^64 - 32, because reaching it through Input
    // would take about 2^61 bytes.
    context.lengthHigh = 0xFFFFFFFFu;
    context.lengthLow = 0xFFFFFFE0u;
    // 16 more bits fill the counter to 2^64 - 16; the next 16 would wrap it.
    SHA1::Input(context, reinterpret_cast<const u8 *>("ab"), 2);
    EXPECT_EQ(context.corrupted, 0u);
    SHA1::Input(context, reinterpret_cast<const u8 *>("cd"), 2);
    EXPECT_EQ(context.corrupted, 1u);
    EXPECT_FALSE(SHA1::Result(context));
}
