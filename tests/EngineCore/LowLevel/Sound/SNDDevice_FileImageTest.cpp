// WAV and AU file images as the device checks them before freealut reads them: damaged
// headers and chunks that claim more than the file holds are refused, each image held in a
// block of exactly its size so that a read past it shows under AddressSanitizer; sound
// files that are whole load as before.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
std::string U16LE(u32 v)
{
    return std::string{(char)v, (char)(v >> 8)};
}

std::string U32LE(u32 v)
{
    return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}

std::string U32BE(u32 v)
{
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

std::string Chunk(const char *id, const std::string &body)
{
    return std::string(id, 4) + U32LE((u32)body.size()) + body;
}

// A "fmt " body: format tag, channels, rate, byte rate, block size, bits.
std::string Format(u32 tag, u32 channels, u32 rate, u32 bits)
{
    const u32 block = channels * (bits / 8 ? bits / 8 : 1);
    return U16LE(tag) + U16LE(channels) + U32LE(rate) + U32LE(rate * block) + U16LE(block) + U16LE(bits);
}

// RIFF, its size (as a whole file would give it), WAVE and the chunks.
std::string Wave(const std::string &chunks)
{
    return "RIFF" + U32LE((u32)chunks.size() + 4) + "WAVE" + chunks;
}

// Samples of a 16-bit tone as bytes.
std::string ToneBytes(u32 frames, u32 channels)
{
    const std::vector<s16> pcm = SoundTest::Tone(440, (f32)frames / 22050.0f, 22050, 0.5f, channels);
    return std::string((const char *)pcm.data(), pcm.size() * 2);
}

// The Sun header: ".snd", data offset, data size, encoding, rate, channels (big-endian).
std::string AU(u32 offset, u32 dataSize, u32 encoding, u32 rate, u32 channels)
{
    return ".snd" + U32BE(offset) + U32BE(dataSize) + U32BE(encoding) + U32BE(rate) + U32BE(channels);
}

const char *const kCorrupt = "SND Driver Error : The sound data was corrupt or truncated.";
const char *const kUnsupportedMode =
    "SND Driver Error : Unsupported mode within an otherwise usable file type.";

class SNDDeviceFileImageTest : public OpenALDeviceFixture
{
  protected:
    // CreateBuffer over a heap block of exactly the image's bytes.
    bool Create(const std::string &image, u32 &buffer)
    {
        std::vector<u8> exact(image.begin(), image.end());
        return device.CreateBuffer(buffer, exact.data(), (u32)exact.size(), false, 0, 0);
    }
};
} // namespace

TEST_F(SNDDeviceFileImageTest, ImagesThatClaimMoreThanTheyHoldAreRefusedBeforeAnyReaderSeesThem)
{
    const std::string fmt = Chunk("fmt ", Format(1, 1, 22050, 16));
    const std::string tone = ToneBytes(400, 1);
    std::string claims4000 = Wave(fmt + "data" + U32LE(4000) + std::string(13, '\x10'));
    const struct
    {
        const char *what;
        std::string image;
        const char *said;
    } cases[] = {
        {"RIFF alone", "RIFF", kCorrupt},
        {"RIFF and its size", "RIFF" + U32LE(4), kCorrupt},
        {"a chunk header cut short", "RIFF" + U32LE(8) + "WAVEfmt ", kCorrupt},
        {"no data chunk", Wave(fmt), kCorrupt},
        {"data before fmt", Wave(Chunk("data", tone) + fmt), kCorrupt},
        {"a data chunk that claims 4000 bytes", claims4000, kCorrupt},
        {"a data chunk that claims 4 GB", Wave(fmt + "data" + U32LE(0xF0000000u) + std::string(5, '\0')),
         kCorrupt},
        {"a fmt chunk of 14 bytes",
         Wave(Chunk("fmt ", Format(1, 1, 22050, 16).substr(0, 14)) + Chunk("data", tone)), kCorrupt},
        {"a fmt chunk past the end", Wave("fmt " + U32LE(40) + Format(1, 1, 22050, 16)), kCorrupt},
        {"a list chunk past the end", Wave(fmt + "LIST" + U32LE(0x7FFFFFF0) + "INFO"), kCorrupt},
        {"no channels", Wave(Chunk("fmt ", Format(1, 0, 22050, 16)) + Chunk("data", tone)), kCorrupt},
        {"rate 0", Wave(Chunk("fmt ", Format(1, 1, 0, 16)) + Chunk("data", tone)), kCorrupt},
        {"an AU header of 9 bytes", AU(24, 0, 3, 8000, 1).substr(0, 9), kCorrupt},
        {"an AU data offset past the end", AU(4096, 8, 3, 8000, 1) + std::string(8, '\0'), kCorrupt},
        {"an AU data size past the end", AU(24, 4000, 3, 8000, 1) + std::string(40, '\0'), kCorrupt},
        {"an AU without data", AU(24, 0, 3, 8000, 1), kCorrupt},
        {"an AU of rate 0", AU(24, 8, 3, 0, 1) + std::string(8, '\0'), kCorrupt},
        {"a form that is not WAVE", "RIFF" + U32LE(8) + "AVI LIST", kUnsupportedMode},
        {"ADPCM", Wave(Chunk("fmt ", Format(2, 1, 22050, 4)) + Chunk("data", tone)), kUnsupportedMode},
        {"three channels", Wave(Chunk("fmt ", Format(1, 3, 22050, 16)) + Chunk("data", ToneBytes(400, 3))),
         kUnsupportedMode},
        {"24 bits", Wave(Chunk("fmt ", Format(1, 1, 22050, 24)) + Chunk("data", tone)), kUnsupportedMode},
        {"1.5 GHz", Wave(Chunk("fmt ", Format(1, 1, 1500000000, 16)) + Chunk("data", tone)),
         kUnsupportedMode},
        {"an AU of 32-bit floats", AU(24, 8, 6, 8000, 1) + std::string(8, '\0'), kUnsupportedMode},
        {"an AU of nine channels", AU(24, 18, 3, 8000, 9) + std::string(18, '\0'), kUnsupportedMode},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        const u32 allocated = Memory::GetAllocatedBytes();
        u32 buffer = 7;
        EXPECT_FALSE(Create(c.image, buffer));
        EXPECT_EQ(buffer, 0u);
        EXPECT_EQ(log.channels, (std::vector<std::pair<u32, std::string>>{{1, c.said}}));
        EXPECT_EQ(Memory::GetAllocatedBytes(), allocated) << "nothing is kept";
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
}

TEST_F(SNDDeviceFileImageTest, WholeFilesLoadWhateverChunksTheyCarry)
{
    const std::string mono = ToneBytes(441, 1), stereo = ToneBytes(300, 2);
    std::string bytes8(201, '\x80');
    std::string ulaw(500, '\xff');
    const struct
    {
        const char *what;
        std::string image;
        ALint channels, bits, rate, size;
    } cases[] = {
        {"16-bit mono", Wave(Chunk("fmt ", Format(1, 1, 22050, 16)) + Chunk("data", mono)), 1, 16, 22050,
         (ALint)mono.size()},
        {"16-bit stereo", Wave(Chunk("fmt ", Format(1, 2, 44100, 16)) + Chunk("data", stereo)), 2, 16, 44100,
         (ALint)stereo.size()},
        // A list chunk of odd length and its pad byte, and a fmt chunk of 18 bytes.
        {"8-bit with a list chunk",
         Wave(Chunk("fmt ", Format(1, 1, 11025, 8) + U16LE(0)) + Chunk("LIST", "INFOabc") +
              std::string(1, '\0') + Chunk("data", bytes8)),
         1, 8, 11025, 201},
        // Whatever follows the data chunk is not read.
        {"trailing bytes", Wave(Chunk("fmt ", Format(1, 1, 22050, 16)) + Chunk("data", mono) + "id3 tag"), 1,
         16, 22050, (ALint)mono.size()},
        {"mu-law", Wave(Chunk("fmt ", Format(7, 1, 8000, 8)) + Chunk("data", ulaw)), 1, 16, 8000, 1000},
        {"AU 16-bit stereo", AU(24, (u32)stereo.size(), 3, 44100, 2) + stereo, 2, 16, 44100,
         (ALint)stereo.size()},
        // An annotation after the header, and a data size left unknown.
        {"AU mu-law, size unknown", AU(32, 0xFFFFFFFFu, 1, 8000, 1) + "notes..." + ulaw, 1, 16, 8000, 1000},
        {"AU 8-bit", AU(24, 201, 2, 11025, 1) + bytes8, 1, 8, 11025, 201},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        u32 buffer = 0;
        ASSERT_TRUE(Create(c.image, buffer));
        EXPECT_TRUE(log.channels.empty()) << log.channels.front().second;
        EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), c.channels);
        EXPECT_EQ(BufferInt(buffer, AL_BITS), c.bits);
        EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), c.rate);
        EXPECT_EQ(BufferInt(buffer, AL_SIZE), c.size);
        device.DestroyBuffer(buffer);
    }
}
