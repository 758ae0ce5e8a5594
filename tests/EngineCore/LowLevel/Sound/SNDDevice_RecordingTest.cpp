// The recording encoder: its Ogg Vorbis files as vorbis-tools read them.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// Reads the stream serial number from bytes 14 to 17 of the first Ogg page header, low byte first:
// bytes 02 01 00 00 give 0x102. The cast to u8 keeps a byte of 0x80 or more from spreading its
// sign over the higher bits. Fewer than 18 bytes give 0.
u32 SerialOf(const std::string &ogg)
{
    return ogg.size() < 18
               ? 0
               : (u32)(u8)ogg[14] | (u32)(u8)ogg[15] << 8 | (u32)(u8)ogg[16] << 16 | (u32)(u8)ogg[17] << 24;
}
} // namespace

TEST(SNDDeviceRecording, AOneSecondToneMakesAFileVorbisToolsRead)
{
    const std::vector<s16> tone = SoundTest::Tone(440, 1.0f, 11025);
    const std::string ogg = SoundTest::EncodeOgg(tone, 11025, 0.1f);
    ASSERT_GT(ogg.size(), 100u);
    EXPECT_EQ(ogg.compare(0, 4, "OggS"), 0);
    TestTempDir dir;
    const std::string file = dir / "recording.ogg";
    ASSERT_TRUE(TestTempDir::WriteFile(file, ogg));

    int status = -1;
    // ogginfo's error output is merged in, so a failed check prints its complaints as well.
    const std::string info = SoundTest::Run("ogginfo '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Rate: 11025"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels: 1"), std::string::npos) << info;

    SoundTest::Run("oggdec --quiet -R -o '" + (dir / "out.raw") + "' '" + file + "'");
    // Raw output has no header, so its size is two bytes for each mono sample.
    EXPECT_EQ(TestTempDir::ReadFile(dir / "out.raw").size(), tone.size() * 2) << "the recorded length";

    const std::string comments = SoundTest::Run("vorbiscomment -l '" + file + "'");
    EXPECT_EQ(comments, "ENCODER=Vireo/Kalvex\n");
}

TEST(SNDDeviceRecording, RecordingsOfOneSecondShareTheirSerialNumber)
{
    const std::vector<s16> tone = SoundTest::Tone(440, 0.1f, 22050);
    // Tried again when the clock's second turned between the two encodings.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const time_t before = time(nullptr);
        const std::string a = SoundTest::EncodeOgg(tone, 22050);
        const std::string b = SoundTest::EncodeOgg(tone, 22050);
        // An unchanged second around both encodings proves that they ran within the same one;
        // otherwise the pair says nothing and is made again.
        if (time(nullptr) != before)
            continue;
        EXPECT_EQ(SerialOf(a), SerialOf(b));
        // Every Ogg page carries the serial number and a checksum over it, so whole files can
        // match only when the serials do.
        EXPECT_TRUE(a == b) << "the same samples give the same file";
        return;
    }
    FAIL() << "the clock kept turning its second";
}

TEST(SNDDeviceRecording, AnEmptyRecordingIsAFileWithoutSamples)
{
    const std::string empty = SoundTest::EncodeOgg({}, 11025);
    ASSERT_FALSE(empty.empty());
    TestTempDir dir;
    TestTempDir::WriteFile(dir / "empty.ogg", empty);
    const std::string info = SoundTest::Run("ogginfo '" + (dir / "empty.ogg") + "' 2>&1");
    // The headers must still be there: a stream is found although it holds no samples.
    EXPECT_NE(info.find("Vorbis stream 1"), std::string::npos) << info;
    SoundTest::Run("oggdec --quiet -R -o '" + (dir / "out.raw") + "' '" + (dir / "empty.ogg") + "'");
    EXPECT_EQ(TestTempDir::ReadFile(dir / "out.raw").size(), 0u);
}
