/*
 * Checks that JPEG memory comes from the engine's allocator by reading the Memory counters before
 * and after: first around direct Allocate and Free calls, then around libjpeg creating and
 * destroying a decompressor. Each test compares with counts taken at its own start, so blocks
 * already held elsewhere do not matter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "EngineCore/External/JPG/JPGMemoryWrapper.h"
#include "EngineCore/LowLevel/Core/Memory.h"

TEST(JPGMemoryWrapper, BlocksComeFromTheEngineAllocator)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    EXPECT_EQ(JPGMemoryWrapper::Allocate(0), nullptr);
    void *block = JPGMemoryWrapper::Allocate(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((uintptr_t)block % 16, 0u);
    std::memset(block, 0xAB, 100);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    // Only a lower bound, so the allocator may count more than the 100 bytes asked for.
    EXPECT_GE(Memory::GetAllocatedBytes(), bytes + 100);
    JPGMemoryWrapper::Free(block);
    JPGMemoryWrapper::Free(nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);

    Memory::FailNextAllocations(1);
    EXPECT_EQ(JPGMemoryWrapper::Allocate(100), nullptr);
    // Clears the request, so that a failure left unused could not hit a later allocation.
    Memory::FailNextAllocations(0);
}

TEST(JPGMemoryWrapper, TheLibraryAllocatesThroughIt)
{
    // Creating a decompressor sets up the library's memory manager, whose pools must be
    // engine blocks; destroying it gives every one back.
    const u32 blocks = Memory::GetAllocationCount();
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    EXPECT_GT(Memory::GetAllocationCount(), blocks);
    jpeg_destroy_decompress(&info);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
