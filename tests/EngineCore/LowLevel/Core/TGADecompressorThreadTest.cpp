/*
 * Runs the two image worker threads and compares Memory's allocation count before and after, so a
 * block left behind by a thread or its job fails the test. A decompressor gets its buffers through
 * SetJob before Start, and its pixels are read only once it has stopped running.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <unistd.h>

#include "EngineCore/LowLevel/Core/DXTCompressorThread.h"
#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TGADecompressorThread.h"

TEST(TGADecompressorThread, DecodesOnTheThread)
{
    const u32 blocks = Memory::GetAllocationCount();
    const std::vector<u8> file = ImageTestData::Read("tga32_rle_top.tga");
    ASSERT_FALSE(file.empty());
    TGADecompressorThread *thread = QEL_NEW(TGADecompressorThread, kMemTextures);
    EXPECT_STREQ(thread->GetName(), "TGADecompressorThread");
    EXPECT_EQ(thread->GetProcessorHint(), 4);
    // The file is copied because SetJob hands both blocks over to the thread: the test never frees
    // them, yet the count must match after the delete.
    u8 *data = ImageUtils::AllocBlock(file.size());
    std::memcpy(data, file.data(), file.size());
    thread->SetJob(data, (u32)file.size(), ImageUtils::AllocBlock(13 * 7 * 4), 13, 7);
    ASSERT_TRUE(thread->Start());
    while (thread->IsRunning())
        usleep(1000);
    ASSERT_TRUE(thread->Succeeded());
    // Copied out before the delete, which frees the thread's pixel block.
    const std::vector<u8> pixels(thread->GetPixels(), thread->GetPixels() + 13 * 7 * 4);
    EXPECT_EQ(ImageTestData::FlipRows(pixels, 13, 7, 4), ImageTestData::Read("small.rgba"));
    QEL_DELETE(thread);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(TGADecompressorThread, DestroyingWaitsForTheThread)
{
    // Destroyed the moment it starts: the worker's call of Run may still be on its way
    // through the object's virtual table, which must stay the kind's until the thread ends.
    const u32 blocks = Memory::GetAllocationCount();
    const std::vector<u8> file = ImageTestData::Read("tga32_rle_top.tga");
    ASSERT_FALSE(file.empty());
    // How far the worker gets before the delete varies from run to run, so one round could miss a
    // bad moment. Both blocks must be freed in each round.
    for (int round = 0; round < 20; ++round)
    {
        TGADecompressorThread *thread = QEL_NEW(TGADecompressorThread, kMemTextures);
        u8 *data = ImageUtils::AllocBlock(file.size());
        std::memcpy(data, file.data(), file.size());
        thread->SetJob(data, (u32)file.size(), ImageUtils::AllocBlock(13 * 7 * 4), 13, 7);
        ASSERT_TRUE(thread->Start());
        QEL_DELETE(thread);
        EXPECT_EQ(Memory::GetAllocationCount(), blocks) << round;
    }
}

// Started without a job and deleted at once, so the delete has to cope with a worker that may
// still be running.
TEST(DXTCompressorThread, RunsAndChangesNothing)
{
    const u32 blocks = Memory::GetAllocationCount();
    DXTCompressorThread *thread = QEL_NEW(DXTCompressorThread, kMemTextures);
    EXPECT_STREQ(thread->GetName(), "DXTCompressorThread");
    ASSERT_TRUE(thread->Start());
    QEL_DELETE(thread);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
