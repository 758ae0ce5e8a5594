/*
 * Checks the PVR header query and decoder on files built in memory, so no test data is read from
 * disk. PVRFile writes a 52-byte header and appends as many compressed blocks as asked, which lets
 * a test claim one picture size and supply data for another. The query needs the header alone; the
 * decoder also needs the blocks and a requested size that matches the header.
 */
#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
typedef std::vector<u8> Bytes;

// Stores the value low byte first, so 52 becomes 34 00 00 00 in hex. It overwrites and never grows
// the vector, so at + 4 must not exceed its size.
void PutWord(Bytes &b, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (u8)(v >> (8 * i));
}

// Legacy PVR header followed by `blocks` PVRTC blocks of one opaque red colour A.
Bytes PVRFile(u32 width, u32 height, u32 mips, u8 format, u32 alphaMask, u32 blocks)
{
    Bytes file(52, 0);
    PutWord(file, 0, 52);
    // Height comes before width in this header, the reverse of the parameter order.
    PutWord(file, 4, height);
    PutWord(file, 8, width);
    PutWord(file, 12, mips);
    PutWord(file, 16, format);
    PutWord(file, 40, alphaMask);
    file[44] = 'P', file[45] = 'V', file[46] = 'R', file[47] = '!';
    for (u32 i = 0; i < blocks; ++i)
    {
        const u8 block[8] = {0, 0, 0, 0, 0x00, 0xFC, 0x00, 0x00};
        file.insert(file.end(), block, block + 8);
    }
    return file;
}
} // namespace

TEST(ImageUtilsPVR, HeaderQuery)
{
    Bytes file = PVRFile(8, 4, 0, 25, 0, 0);
    u32 width = 77, height = 77, components = 77, format = 77, mips = 77;
    // One byte short of the header: the query fails and leaves the outputs at 77.
    EXPECT_FALSE(ImageUtils::GetPVRInfo(file.data(), 51, &width, &height, &components, &format, &mips));
    EXPECT_EQ(width, 77u);
    EXPECT_EQ(mips, 77u);
    ASSERT_TRUE(ImageUtils::GetPVRInfo(file.data(), 52, &width, &height, &components, &format, &mips));
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 4u);
    // The header stores 0 mips and the query reports 1.
    EXPECT_EQ(mips, 1u);
    EXPECT_EQ(components, 3u);
    EXPECT_EQ(format, 19u);

    struct Case
    {
        u8 pixelFormat;
        // For pixel format 13 the alpha mask decides: 0 gives format 19 with 3 components, while a
        // mask of 1 is enough for format 21 with 4.
        u32 alphaMask, format, components;
    } cases[] = {{12, 0xFF, 20, 4}, {24, 0, 18, 3}, {13, 0, 19, 3}, {13, 1, 21, 4}};
    for (const Case &c : cases)
    {
        Bytes f = PVRFile(8, 4, 3, c.pixelFormat, c.alphaMask, 0);
        ASSERT_TRUE(ImageUtils::GetPVRInfo(f.data(), 52, &width, &height, &components, &format, &mips));
        EXPECT_EQ(format, c.format) << (int)c.pixelFormat;
        EXPECT_EQ(components, c.components);
        EXPECT_EQ(mips, 3u);
        // The format and mip outputs can be left out.
        ASSERT_TRUE(ImageUtils::GetPVRInfo(f.data(), 52, &width, &height, &components));
        EXPECT_EQ(components, c.components);
    }
}

TEST(ImageUtilsPVR, DecodeWritesThreeOrFourBytes)
{
    // 8 x 8 at 4 bits per pixel: 2 x 2 blocks.
    Bytes rgb = PVRFile(8, 8, 1, 13, 0, 4);
    // Four bytes more than the larger output needs, filled with a marker value that shows a write
    // past the end.
    Bytes out(8 * 8 * 4 + 4, 0xEE);
    ASSERT_TRUE(ImageUtils::DecodePVR(rgb.data(), (u32)rgb.size(), 8, 8, out.data()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{255, 0, 0, 255, 0, 0}));
    // Without alpha the picture takes 8 * 8 * 3 = 192 bytes, so byte 192 must still hold the
    // marker.
    EXPECT_EQ(out[8 * 8 * 3], 0xEE);

    Bytes rgba = PVRFile(8, 8, 1, 13, 0xFF, 4);
    ASSERT_TRUE(ImageUtils::DecodePVR(rgba.data(), (u32)rgba.size(), 8, 8, out.data()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(out[8 * 8 * 4], 0xEE);
}

TEST(ImageUtilsPVR, DecodeRefusesMismatchedOrShortFiles)
{
    Bytes file = PVRFile(8, 8, 1, 13, 0, 4);
    Bytes out(8 * 8 * 4);
    EXPECT_FALSE(ImageUtils::DecodePVR(file.data(), (u32)file.size(), 8, 4, out.data()));
    EXPECT_FALSE(ImageUtils::DecodePVR(file.data(), (u32)file.size(), 4, 8, out.data()));
    // The file is 52 + 4 * 8 = 84 bytes long, and 83 are not enough.
    EXPECT_FALSE(ImageUtils::DecodePVR(file.data(), (u32)file.size() - 1, 8, 8, out.data()));
    EXPECT_FALSE(ImageUtils::DecodePVR(file.data(), 51, 8, 8, out.data()));
    // 2 bits per pixel needs 2 x 2 blocks of 8 x 4 for 16 x 8: 32 bytes, not 16.
    Bytes two = PVRFile(16, 8, 1, 24, 0, 2);
    Bytes big(16 * 8 * 4);
    EXPECT_FALSE(ImageUtils::DecodePVR(two.data(), (u32)two.size(), 16, 8, big.data()));
    // A header claiming a huge picture.
    Bytes huge = PVRFile(65536, 65536, 1, 13, 0, 4);
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so a size check done in a u32 would find
    // the 32 bytes of data sufficient.
    EXPECT_FALSE(ImageUtils::DecodePVR(huge.data(), (u32)huge.size(), 65536, 65536, out.data()));
    // No memory for the R, G, B conversion: false, not a silent success.
    Memory::FailNextAllocations(1);
    // The same file and size decode when memory is there, so the failed allocation alone causes
    // the refusal.
    EXPECT_FALSE(ImageUtils::DecodePVR(file.data(), (u32)file.size(), 8, 8, out.data()));
    Memory::FailNextAllocations(0);
}
