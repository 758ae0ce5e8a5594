// The VAG decoder: frames, filters, shifts, the history across frames and the edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// A VAG file: the 64-byte header ("VAGp" first), then the frames.
std::string VAG(const std::vector<std::string> &frames)
{
    std::string bytes(64, '\0');
    std::memcpy(&bytes[0], "VAGp", 4);
    for (const std::string &frame : frames)
        bytes += frame;
    return bytes;
}

// One frame: shift and filter, flags, and 28 nibbles given as 14 bytes (low nibble first).
std::string Frame(u8 shift, u8 filter, u8 flags, u8 nibbleByte)
{
    std::string frame(16, (char)nibbleByte);
    frame[0] = (char)(filter << 4 | shift);
    frame[1] = (char)flags;
    return frame;
}

std::vector<s16> Decode(const std::string &vag, u32 capacity = 0)
{
    if (capacity == 0)
        capacity = (u32)vag.size() * 8;
    std::vector<u8> out(capacity + 1, 0xEE);
    u32 written = 12345;
    EXPECT_TRUE(SNDDevice::DecodeVAG(vag.data(), (u32)vag.size(), capacity, out.data(), written));
    EXPECT_EQ(out[capacity], 0xEE) << "nothing written beyond the capacity";
    std::vector<s16> samples(written / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (s16)(u16)(out[2 * i] | out[2 * i + 1] << 8);
    return samples;
}
} // namespace

TEST(SNDDeviceVAG, NibblesBecomeSamples)
{
    // Shift 0, filter 0: nibble 7 is 7 x 4096, nibble 8 is -32768 + 0.5 truncated.
    const std::vector<s16> samples = Decode(VAG({Frame(0, 0, 0, 0x87)}));
    ASSERT_EQ(samples.size(), 28u);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i], i % 2 == 0 ? 28672 : -32767) << i;

    // The shift divides by a power of two, keeping the sign; adding 0.5 and truncating
    // toward zero takes -256 to -255.
    const std::vector<s16> shifted = Decode(VAG({Frame(4, 0, 0, 0xF1)}));
    ASSERT_EQ(shifted.size(), 28u);
    EXPECT_EQ(shifted[0], 256);
    EXPECT_EQ(shifted[1], -255);
}

TEST(SNDDeviceVAG, EmptyAndEndedFilesDecodeToNothing)
{
    EXPECT_TRUE(Decode(std::string(64, 'x').replace(0, 4, "VAGp")).empty()) << "64 bytes";
    EXPECT_TRUE(Decode(std::string(40, 'x')).empty());
    EXPECT_TRUE(Decode(VAG({Frame(0, 0, 7, 0x77), Frame(0, 0, 0, 0x77)})).empty()) << "first frame flags 7";
    // An end frame stops the decode; a truncated frame is not decoded.
    EXPECT_EQ(Decode(VAG({Frame(0, 0, 0, 0x11), Frame(0, 0, 7, 0x11), Frame(0, 0, 0, 0x11)})).size(), 28u);
    EXPECT_EQ(Decode(VAG({Frame(0, 0, 0, 0x11), Frame(0, 0, 0, 0x11).substr(0, 15)})).size(), 28u);
    // A capacity of 0 decodes nothing; a frame that does not fit whole is not decoded.
    const std::string two = VAG({Frame(0, 0, 0, 0x11), Frame(0, 0, 0, 0x11)});
    u8 out[4] = {};
    u32 written = 9;
    EXPECT_TRUE(SNDDevice::DecodeVAG(two.data(), (u32)two.size(), 0, out, written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Decode(two, 56 + 55).size(), 28u);
}

TEST(SNDDeviceVAG, HistoryCarriesAcrossFrames)
{
    // A silent filter-1 frame after a loud one decays from the last sample (60/64 each).
    const std::vector<s16> samples = Decode(VAG({Frame(0, 0, 0, 0x33), Frame(0, 1, 0, 0x00)}));
    ASSERT_EQ(samples.size(), 56u);
    EXPECT_EQ(samples[27], 3 * 4096);
    double expected = 3 * 4096;
    for (int i = 28; i < 56; ++i)
    {
        expected *= 60.0 / 64.0;
        EXPECT_EQ(samples[i], (s16)(int)(expected + 0.5)) << i;
    }
    EXPECT_NE(samples[28], 0);

    // Filter 2 uses both previous outputs.
    const std::vector<s16> two = Decode(VAG({Frame(0, 0, 0, 0x11), Frame(0, 2, 0, 0x00)}));
    EXPECT_EQ(two[28], (s16)(int)(4096 * 115.0 / 64 - 4096 * 52.0 / 64 + 0.5));
}

TEST(SNDDeviceVAG, LoudSamplesSaturateAndUnknownFiltersDecodeAsZero)
{
    // Filter 4 after full-scale samples drives the output beyond 16 bits: it saturates
    // instead of wrapping to the opposite sign.
    const std::vector<s16> loud = Decode(VAG({Frame(0, 0, 0, 0x77), Frame(0, 4, 0, 0x77)}));
    ASSERT_EQ(loud.size(), 56u);
    for (int i = 28; i < 56; ++i)
        EXPECT_GT(loud[i], 0) << i;
    EXPECT_EQ(loud[28], 32767);

    const std::vector<s16> negative = Decode(VAG({Frame(0, 0, 0, 0x88), Frame(0, 4, 0, 0x88)}));
    EXPECT_EQ(negative[28], -32768);

    // Filters 5 to 15 lie outside the table: filter 0, no history.
    for (u8 filter = 5; filter < 16; ++filter)
    {
        const std::vector<s16> samples = Decode(VAG({Frame(0, 0, 0, 0x33), Frame(0, filter, 0, 0x11)}));
        ASSERT_EQ(samples.size(), 56u) << (int)filter;
        EXPECT_EQ(samples[28], 4096) << (int)filter;
    }
}
