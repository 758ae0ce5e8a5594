// GFXPixelBuffer creation and locking, and the read-back of the window target into one.
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/TestFrame.h"

TEST(GFXPixelBuffer, CreateSizesTheDataByFormat)
{
    LogCapture log;
    // Formats 1 and 3 take three bytes a pixel, 2 and 4 take four. A count of 0 is valid: Create
    // succeeds and leaves data null, without logging an error.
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

    // An unknown format does not make Create fail. The caller gets a buffer without data and a log
    // line, and the refusal comes at Lock.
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
    // The arguments are a first pixel and a number of pixels. At three bytes a pixel, pixel 10
    // starts at byte 30, which is where locked must point.
    ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockWrite, 10, 5));
    EXPECT_EQ(buffer->locked, buffer->data + 30);
    EXPECT_EQ(buffer->lockMode, (u32)GFXPixelBuffer::kLockWrite);
    buffer->Unlock();
    EXPECT_EQ(buffer->locked, nullptr);
    EXPECT_EQ(buffer->lockMode, 0u);
    EXPECT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    buffer->Unlock();
    // Pixels 98 to 102 are asked for, but the last of the 100 is 99; the whole lock is refused and
    // not shortened.
    EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 98, 5)) << "a range past the end";
    buffer->Release();

    GFXPixelBuffer *empty = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(0, GFXPixelBuffer::kFormatRGB, &empty));
    // Even a range of no pixels is refused when there is no data to point into.
    EXPECT_FALSE(empty->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    EXPECT_TRUE(log.Logged(kLogDebug, "Locking an empty pixel buffer"));
    empty->Release();
}

namespace
{
// Holds the window target with its painted frame; the tests read parts of it back and compare them
// with what TestFrame says was painted.
class GFXRenderTargetReadPixelsTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // The kernel is set up first; the ASSERT then stops the test before a null device could be
        // used.
        device = TestFrame::Open(kWidth, kHeight);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        // The kernel comes down while the frame is still open, and the frame is closed last.
        KernelFixture::TearDown();
        TestFrame::Close();
    }
    // The read-back of a w x h rectangle at (x, y) against the painted frame.
    void ExpectRead(GFXPixelBuffer *buffer, u32 x, u32 y, u32 w, u32 h, int red, int blue)
    {
        ASSERT_TRUE(device->GetMainRenderTarget()->ReadPixels(buffer, x, y, w, h));
        // The arguments red and blue are byte positions within a pixel: 0 and 2 for RGBA and RGB,
        // 2 and 0 for BGRA. Green is at 1 in each of these.
        const u32 bpp = buffer->bytesPerPixel;
        for (u32 row = 0; row < h; ++row)
            for (u32 column = 0; column < w; ++column)
            {
                u8 rgb[3];
                TestFrame::Colour(x + column, y + row, kWidth, kHeight, rgb);
                // Rows in the buffer are packed at the width of the rectangle, not of the target:
                // for w = 8, row 1 starts at pixel 8. Row 0 holds target row y.
                const u8 *pixel = buffer->data + ((size_t)row * w + column) * bpp;
                ASSERT_EQ(pixel[red], rgb[0]) << column << "," << row;
                ASSERT_EQ(pixel[1], rgb[1]) << column << "," << row;
                ASSERT_EQ(pixel[blue], rgb[2]) << column << "," << row;
                if (bpp == 4)
                {
                    ASSERT_EQ(pixel[3], 255);
                }
            }
    }

    // The sides differ so that width and height mixed up would show.
    static constexpr u32 kWidth = 64;
    static constexpr u32 kHeight = 40;
    GFXDevice *device = nullptr;
};
} // namespace

TEST_F(GFXRenderTargetReadPixelsTest, ReadsBottomRowFirstInTheBufferFormat)
{
    GFXPixelBuffer *rgba = nullptr, *rgb = nullptr, *bgra = nullptr, *bgr = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(kWidth * kHeight, GFXPixelBuffer::kFormatRGBA, &rgba));
    ASSERT_TRUE(GFXPixelBuffer::Create(kWidth * kHeight, GFXPixelBuffer::kFormatRGB, &rgb));
    ASSERT_TRUE(GFXPixelBuffer::Create(kWidth * kHeight, GFXPixelBuffer::kFormatBGRA, &bgra));
    ASSERT_TRUE(GFXPixelBuffer::Create(kWidth * kHeight, GFXPixelBuffer::kFormatBGR, &bgr));
    ExpectRead(rgba, 0, 0, kWidth, kHeight, 0, 2);
    ExpectRead(rgb, 0, 0, kWidth, kHeight, 0, 2);
    ExpectRead(bgra, 0, 0, kWidth, kHeight, 2, 0);
    // 8 x 12 is 96 pixels read into a buffer for 2560: a larger buffer is fine, and the pixels are
    // packed at its start.
    ExpectRead(rgb, 30, 15, 8, 12, 0, 2);

    GFXRenderTarget *target = device->GetMainRenderTarget();
    EXPECT_FALSE(target->ReadPixels(bgr, 0, 0, kWidth, kHeight)) << "BGR has no read-back";
    // Column 64 is the first one outside, as columns run from 0 to 63; nothing of the rectangle is
    // left after cutting.
    EXPECT_FALSE(target->ReadPixels(rgba, kWidth, 0, 1, 1)) << "outside the target";
    EXPECT_FALSE(target->ReadPixels(rgba, 0, kHeight, 1, 1)) << "outside the target";
    // A rectangle reaching past the target is cut at its edges: the rows of the rest.
    EXPECT_TRUE(target->ReadPixels(rgba, 1, 0, kWidth, kHeight + 1));
    // From column 1 there are 63 columns left, so the rectangle cut to the target is 63 x 40.
    ExpectRead(rgba, 1, 0, kWidth - 1, kHeight, 0, 2);
    GFXPixelBuffer *small = nullptr;
    // One pixel less than the 96 which the rectangle needs, to hit the limit exactly.
    ASSERT_TRUE(GFXPixelBuffer::Create(8 * 12 - 1, GFXPixelBuffer::kFormatRGBA, &small));
    EXPECT_FALSE(target->ReadPixels(small, 30, 15, 8, 12)) << "more than the buffer holds";
    EXPECT_FALSE(target->ReadPixels(nullptr, 0, 0, 1, 1));
    for (GFXPixelBuffer *buffer : {rgba, rgb, bgra, bgr, small})
        buffer->Release();
}

TEST(GFXPixelBuffer, AllocationFailuresAreLogged)
{
    LogCapture log;
    // Starts as a non-null value, so the null found afterwards must have been written by the
    // failing Create.
    GFXPixelBuffer *buffer = reinterpret_cast<GFXPixelBuffer *>(1);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXPixelBuffer::Create(16, GFXPixelBuffer::kFormatRGBA, &buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate pixel buffer"));
    // The second argument lets one allocation through first: the buffer object is made, and its
    // pixel data is what fails.
    Memory::FailNextAllocations(1, 1);
    EXPECT_FALSE(GFXPixelBuffer::Create(16, GFXPixelBuffer::kFormatRGBA, &buffer));
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate pixel buffer data"));
}
