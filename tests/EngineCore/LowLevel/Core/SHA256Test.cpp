// SHA-256: the FIPS 180-4 messages, block boundaries and input in pieces.
#include <gtest/gtest.h>

#include "DigestTestData.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/SHA256.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// The generated messages' digests come from Python's hashlib over the same bytes; 55, 56,
// 63, 64 and 119 bytes put the padding on each side of a block's end.
const struct
{
    // Both tests share these strings, which are built once during static initialisation, the
    // million-byte one included.
    String text;
    const char *digest;
} kCases[] = {
    {String(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {String("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {String("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {DigestTestData::Repeat('a', 1000000),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {DigestTestData::Message(55), "9b950a8b7297b3bf5390fa9a705216986bc7510f97994d02d725348541b7551c"},
    {DigestTestData::Message(56), "b8a026ce0453a5cf2e4adcdc9f5510dd4788d3d35fcef572e97e2d00e1e0630f"},
    {DigestTestData::Message(63), "29c297d761c314a18388a4b2c0f037b50c60f1420c981eedc0cb5052384b7243"},
    {DigestTestData::Message(64), "b21ca42019959bb49a791ad57ba01470af3d2b9cd9fcc3733a6af3060bd9eb5b"},
    {DigestTestData::Message(119), "daa9d3fb7d2a65eccd7c662ac43cb8f71346f8fcd9d2d6beb7a79d52659838d9"},
    {DigestTestData::Message(1000), "0c39d1932ed8506933426b3e91e50ab0187b1e857a4def70333396d3f0b3f8c5"},
};
} // namespace

TEST(SHA256, MessagesAgreeWithReference)
{
    for (const auto &c : kCases)
    {
        // Hashes the whole message in one call; the test below must reach the same digest through
        // Init, Update and Final.
        const String digest = SHA256::ComputeHexDigest(c.text);
        EXPECT_STREQ(digest.GetBuffer(), c.digest) << c.text.GetCharCount() << " bytes";
    }
}

TEST(SHA256, InputInPiecesGivesTheDigestOfTheWhole)
{
    for (const auto &c : kCases)
    {
        // Pieces of 1, 3, 64 and 65 bytes in turn cross every block boundary differently.
        const u32 pieces[] = {1, 3, 64, 65};
        // A fresh context for each message, so nothing carries over from the one before.
        SHA256::Context context;
        SHA256::Init(context);
        const u8 *bytes = reinterpret_cast<const u8 *>(c.text.GetBuffer());
        // The empty message never enters the loop, so Final follows Init directly. One round of
        // four pieces is 133 bytes, 5 more than two blocks, so each full round starts 5 bytes
        // further into a block.
        for (u32 at = 0, i = 0; at < c.text.GetCharCount(); ++i)
        {
            u32 piece = pieces[i % 4];
            // Cuts the last piece to what is left: the 55-byte message goes in as 1, 3 and 51
            // bytes.
            if (piece > c.text.GetCharCount() - at)
                piece = c.text.GetCharCount() - at;
            SHA256::Update(context, bytes + at, piece);
            at += piece;
        }
        u8 digest[SHA256::kDigestSize];
        SHA256::Final(context, digest);
        // Two digits per byte and a terminator, 65 characters in all; the string comparison below
        // relies on that terminator.
        char hex[2 * SHA256::kDigestSize + 1];
        HexEncode(hex, digest, s32(SHA256::kDigestSize));
        EXPECT_STREQ(hex, c.digest) << c.text.GetCharCount() << " bytes";
    }
}
