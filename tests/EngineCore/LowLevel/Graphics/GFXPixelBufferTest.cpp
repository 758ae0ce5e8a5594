// GFXPixelBuffer creation, locking and allocation failures.
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"

#include <gtest/gtest.h>

#include "EngineCore/Kernel/KernelFixture.h"

TEST(GFXPixelBuffer, CreateSizesTheDataByFormat)
{
    LogCapture log;
    const struct
    {
        u32 count, format, bytesPerPixel;
    } cases[] = {{640 * 480, 2, 4}, {100, 3, 3}, {100, 1, 3}, {7, 4, 4}, {0, 1, 3}};
    for (const auto &c : cases)
    {
        GFXPixelBuffer *buffer = nullptr;
        ASSERT_TRUE(GFXPixelBuffer::Create(c.count, c.format, &buffer)) << c.format;
        EXPECT_EQ(buffer->count, c.count);
        EXPECT_EQ(buffer->format, c.format);
        EXPECT_EQ(buffer->bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(buffer->data != nullptr, c.count != 0);
        buffer->Release();
    }
    EXPECT_TRUE(log.errors.empty());

    GFXPixelBuffer *unknown = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(10, 7, &unknown));
    EXPECT_TRUE(log.Logged(kLogNone, "Unknown pixel buffer pixel format"));
    EXPECT_EQ(unknown->data, nullptr);
    EXPECT_FALSE(unknown->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    unknown->Release();
}

TEST(GFXPixelBuffer, LockHandsOutThePixelsFromTheFirstOne)
{
    LogCapture log;
    GFXPixelBuffer *buffer = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(100, GFXPixelBuffer::kFormatRGB, &buffer));
    ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockWrite, 10, 5));
    EXPECT_EQ(buffer->locked, buffer->data + 30);
    EXPECT_EQ(buffer->lockMode, (u32)GFXPixelBuffer::kLockWrite);
    buffer->Unlock();
    EXPECT_EQ(buffer->locked, nullptr);
    EXPECT_EQ(buffer->lockMode, 0u);
    EXPECT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    buffer->Unlock();
    EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 98, 5)) << "a range past the end";
    buffer->Release();

    GFXPixelBuffer *empty = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(0, GFXPixelBuffer::kFormatRGB, &empty));
    EXPECT_FALSE(empty->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    EXPECT_TRUE(log.Logged(kLogDebug, "Locking an empty pixel buffer"));
    empty->Release();
}

TEST(GFXPixelBuffer, AllocationFailuresAreLogged)
{
    LogCapture log;
    GFXPixelBuffer *buffer = reinterpret_cast<GFXPixelBuffer *>(1);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXPixelBuffer::Create(16, GFXPixelBuffer::kFormatRGBA, &buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate pixel buffer"));
    Memory::FailNextAllocations(1, 1);
    EXPECT_FALSE(GFXPixelBuffer::Create(16, GFXPixelBuffer::kFormatRGBA, &buffer));
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate pixel buffer data"));
}
