#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/JPGDecompressorThread.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
typedef std::vector<u8> Bytes;

// The file in a block the thread object can own, as the texture loader hands it over.
u8 *FileBlock(const Bytes &file)
{
    u8 *block = ImageUtils::AllocBlock(file.size());
    std::memcpy(block, file.data(), file.size());
    return block;
}

Bytes EncodedPicture(u32 width, u32 height)
{
    Bytes rgb((size_t)width * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = (u8)(i * 13 / 7);
    Bytes jpeg(rgb.size() + 4096);
    u32 length = (u32)jpeg.size();
    EXPECT_TRUE(ImageUtils::EncodeJPG(width, height, 3, rgb.data(), jpeg.data(), &length, 90));
    jpeg.resize(length);
    return jpeg;
}
} // namespace

TEST(JPGDecompressorThread, TextureDecodesOnTheThreadAndIsPolled)
{
    const u32 blocks = Memory::GetAllocationCount();
    const Bytes file = ImageTestData::Read("photo.jpg");
    ASSERT_FALSE(file.empty());
    JPGDecompressorThread *thread = QEL_NEW(JPGDecompressorThread, kMemTextures);
    ASSERT_NE(thread, nullptr);
    EXPECT_STREQ(thread->GetName(), "JPGDecompressorThread");
    EXPECT_EQ(thread->GetProcessorHint(), 4);
    ASSERT_TRUE(thread->Prepare(FileBlock(file), (u32)file.size()));
    // 37 x 23 becomes a 64 x 32 texture.
    EXPECT_EQ(thread->GetWidth(), 64u);
    EXPECT_EQ(thread->GetHeight(), 32u);
    ASSERT_TRUE(thread->Start());
    // The main thread polls the running flag, once per "frame".
    testwait::Until([&] { return !thread->IsRunning(); });
    ASSERT_FALSE(thread->IsRunning());
    ASSERT_TRUE(thread->Succeeded());
    const Bytes reference = ImageTestData::FlipRows(ImageTestData::Read("photo_djpeg.rgb"), 37, 23, 3);
    Bytes expected(64 * 32 * 3);
    ImageUtils::Resample(37, 23, 3, reference.data(), 64, 32, expected.data(), 0);
    EXPECT_EQ(Bytes(thread->GetPixels(), thread->GetPixels() + expected.size()), expected);
    QEL_DELETE(thread);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(JPGDecompressorThread, RunsOnTheCallerWhenTheThreadCannotStart)
{
    const Bytes file = ImageTestData::Read("photo.jpg");
    JPGDecompressorThread thread;
    ASSERT_TRUE(thread.Prepare(FileBlock(file), (u32)file.size()));
    Thread::FailNextStarts(1);
    ASSERT_FALSE(thread.Start());
    thread.Decode();
    EXPECT_TRUE(thread.Succeeded());
}

TEST(JPGDecompressorThread, TextureSizes)
{
    struct Case
    {
        u32 in, out;
    } cases[] = {{0, 2},          {1, 1},       {2, 2},
                 {3, 4},          {5, 8},       {480, 512},
                 {640, 1024},     {1024, 1024}, {0x80000000u, 0x80000000u},
                 {0x80000001u, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(JPGDecompressorThread::RaiseToPowerOfTwo(c.in), c.out) << c.in;

    struct Picture
    {
        u32 width, height, textureWidth, textureHeight;
    } pictures[] = {{1, 1, 1, 1}, {2, 3, 2, 4}, {640, 480, 1024, 512}};
    for (const Picture &p : pictures)
    {
        const Bytes jpeg = EncodedPicture(p.width, p.height);
        JPGDecompressorThread thread;
        ASSERT_TRUE(thread.Prepare(FileBlock(jpeg), (u32)jpeg.size()));
        EXPECT_EQ(thread.GetWidth(), p.textureWidth);
        EXPECT_EQ(thread.GetHeight(), p.textureHeight);
    }
}

TEST(JPGDecompressorThread, PrepareRefusesBadFiles)
{
    const u32 blocks = Memory::GetAllocationCount();
    {
        // Not a JPEG, grey, and a header whose power-of-two size is beyond the cap.
        const Bytes text = {'h', 'e', 'l', 'l', 'o'};
        JPGDecompressorThread a;
        EXPECT_FALSE(a.Prepare(FileBlock(text), (u32)text.size()));
        const Bytes grey = ImageTestData::Read("photo_grey.jpg");
        JPGDecompressorThread b;
        EXPECT_FALSE(b.Prepare(FileBlock(grey), (u32)grey.size()));
        Bytes huge = ImageTestData::Read("photo.jpg");
        for (size_t i = 0; i + 8 < huge.size(); ++i)
            if (huge[i] == 0xFF && huge[i + 1] == 0xC0)
            {
                huge[i + 5] = 0x9C, huge[i + 6] = 0x40; // height 40000 -> 65536
                huge[i + 7] = 0x9C, huge[i + 8] = 0x40; // width 40000 -> 65536
                break;
            }
        JPGDecompressorThread c;
        EXPECT_FALSE(c.Prepare(FileBlock(huge), (u32)huge.size()));
        EXPECT_EQ(c.GetPixels(), nullptr);
        // Without memory for the header query's decompressor.
        const Bytes file = ImageTestData::Read("photo.jpg");
        JPGDecompressorThread d;
        u8 *block = FileBlock(file);
        Memory::FailNextAllocations(1);
        EXPECT_FALSE(d.Prepare(block, (u32)file.size()));
        Memory::FailNextAllocations(0);
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(JPGDecompressorThread, DestroyingWaitsForTheThread)
{
    const u32 blocks = Memory::GetAllocationCount();
    const Bytes jpeg = EncodedPicture(640, 480);
    JPGDecompressorThread *thread = QEL_NEW(JPGDecompressorThread, kMemTextures);
    ASSERT_TRUE(thread->Prepare(FileBlock(jpeg), (u32)jpeg.size()));
    ASSERT_TRUE(thread->Start());
    QEL_DELETE(thread); // blocks until the decoding has finished, then frees both blocks
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
