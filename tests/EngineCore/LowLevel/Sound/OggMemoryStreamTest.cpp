// OggMemoryStream: the PCM, positions and edges of Ogg Vorbis decoding from memory, against
// vorbis-tools' oggdec.
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Sound/OggMemoryStream.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// Every byte the stream reads, in reads of `piece` bytes.
std::string ReadAll(OggMemoryStream &stream, s32 piece)
{
    std::string pcm;
    std::string scratch((size_t)piece, '\0');
    s32 n;
    while ((n = stream.Read(&scratch[0], piece)) > 0)
        pcm.append(scratch.data(), (size_t)n);
    return pcm;
}

// The pages of Ogg data, each a string of its bytes.
std::vector<std::string> Pages(const std::string &ogg)
{
    std::vector<std::string> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *into = ogg_sync_buffer(&sync, (long)ogg.size());
    std::memcpy(into, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, (long)ogg.size());
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
        pages.push_back(std::string((const char *)page.header, (size_t)page.header_len) +
                        std::string((const char *)page.body, (size_t)page.body_len));
    ogg_sync_clear(&sync);
    return pages;
}

// The page with its checksum made again after a change.
std::string Checksummed(std::string page)
{
    const long header = 27 + (u8)page[26];
    ogg_page og = {(unsigned char *)&page[0], header, (unsigned char *)&page[header],
                   (long)page.size() - header};
    ogg_page_checksum_set(&og);
    return page;
}

// The page with another stream serial number.
std::string WithSerial(std::string page, u32 serial)
{
    for (int i = 0; i < 4; ++i)
        page[14 + i] = (char)(serial >> (8 * i));
    return Checksummed(page);
}

} // namespace

TEST(OggMemoryStream, DecodesWhatOggdecDecodes)
{
    const struct
    {
        const char *what;
        std::string ogg;
        u32 channels, rate;
    } cases[] = {
        {"mono, the engine's encoder", SoundTest::EncodeOgg(SoundTest::Tone(440, 0.7f, 22050), 22050), 1,
         22050},
        {"stereo, oggenc", TestTempDir::ReadFile(SoundTest::Fixture("stereo-330-660.ogg")), 2, 44100},
    };
    for (const auto &c : cases)
    {
        ASSERT_FALSE(c.ogg.empty()) << c.what;
        const std::string expected = SoundTest::OggdecRaw(c.ogg);
        ASSERT_FALSE(expected.empty()) << "oggdec is needed (scripts/install-deps.sh)";
        OggMemoryStream stream;
        stream.Clear();
        ASSERT_TRUE(stream.Open(c.ogg.data(), (u32)c.ogg.size())) << c.what;
        EXPECT_EQ(stream.GetChannels(), c.channels) << c.what;
        EXPECT_EQ(stream.GetRate(), c.rate) << c.what;
        EXPECT_TRUE(stream.IsSeekable());
        EXPECT_EQ(stream.GetLengthBytes(), (s32)expected.size()) << c.what;
        EXPECT_NEAR(stream.GetDuration(), expected.size() / (2.0 * c.channels * c.rate), 1e-4) << c.what;
        const std::string pcm = ReadAll(stream, 5000);
        EXPECT_TRUE(pcm == expected) << c.what << ": " << pcm.size() << " bytes against " << expected.size();
        EXPECT_EQ(stream.GetPositionBytes(), (u32)expected.size());

        // Back to the start, and to a byte offset: the same bytes from there.
        ASSERT_TRUE(stream.Rewind());
        EXPECT_EQ(stream.GetPositionBytes(), 0u);
        EXPECT_EQ(stream.GetTime(), 0.0f);
        const u32 frame = 2 * c.channels;
        ASSERT_TRUE(stream.SeekBytes(1000 * frame + 1));
        EXPECT_EQ(stream.GetPositionBytes(), 1000 * frame);
        EXPECT_TRUE(ReadAll(stream, 4096) == expected.substr(1000 * frame)) << c.what;
        stream.Close();
        EXPECT_EQ(stream.GetChannels(), 0u) << "closed";
        EXPECT_EQ(stream.GetLengthBytes(), -1);
    }
}

TEST(OggMemoryStream, ReadEdges)
{
    const std::string ogg = SoundTest::EncodeOgg(SoundTest::Tone(440, 0.2f, 11025), 11025);
    OggMemoryStream stream;
    stream.Clear();
    ASSERT_TRUE(stream.Open(ogg.data(), (u32)ogg.size()));
    char out[8192];
    EXPECT_EQ(stream.Read(out, 0), 0);
    EXPECT_EQ(stream.Read(out, -5), 0);
    EXPECT_EQ(stream.GetPositionBytes(), 0u) << "nothing read";
    // 0.2 s at 11025 Hz: 4410 bytes; past the end the read returns what is left, then 0.
    EXPECT_EQ(stream.Read(out, 4000), 4000);
    EXPECT_EQ(stream.Read(out, 4000), 410);
    EXPECT_EQ(stream.Read(out, 4000), 0);
    stream.Close();
}

TEST(OggMemoryStream, ADecodingErrorReadsAsMinusOne)
{
    // A page taken out of the middle leaves a hole in the stream, which vorbisfile reports.
    // Noise at a high quality fills many pages.
    std::vector<s16> noise(2 * 22050);
    u32 seed = 12345;
    for (s16 &sample : noise)
        sample = (s16)((seed = seed * 1103515245u + 12345u) >> 16);
    std::string ogg = SoundTest::EncodeOgg(noise, 22050, 1.0f);
    std::vector<size_t> pages;
    for (size_t at = ogg.find("OggS"); at != std::string::npos; at = ogg.find("OggS", at + 1))
        pages.push_back(at);
    ASSERT_GE(pages.size(), 6u);
    const size_t middle = pages.size() / 2;
    ogg.erase(pages[middle], pages[middle + 1] - pages[middle]);
    OggMemoryStream stream;
    stream.Clear();
    ASSERT_TRUE(stream.Open(ogg.data(), (u32)ogg.size()));
    char out[4096];
    s32 n;
    s32 total = 0;
    while ((n = stream.Read(out, sizeof(out))) > 0)
        total += n;
    EXPECT_EQ(n, -1);
    EXPECT_GT(total, 0) << "what came before the hole was read";
    stream.Close();
}

TEST(OggMemoryStream, ClearedAndRefusedRecords)
{
    OggMemoryStream stream;
    stream.Clear();
    EXPECT_EQ(stream.GetLengthBytes(), -1);
    EXPECT_EQ(stream.GetChannels(), 0u);
    EXPECT_EQ(stream.GetRate(), 0u);
    EXPECT_EQ(stream.GetNominalBitrate(), 0);
    EXPECT_EQ(stream.GetPositionBytes(), 0u);
    EXPECT_EQ(stream.GetTime(), 0.0f);
    EXPECT_EQ(stream.GetDuration(), 0.0f);
    EXPECT_FALSE(stream.Rewind());
    EXPECT_FALSE(stream.SeekBytes(10));
    EXPECT_FALSE(stream.IsSeekable());
    stream.Close();

    const char text[] = "OggS but nothing of the rest";
    EXPECT_FALSE(stream.Open(text, sizeof(text)));
    stream.Close();
    EXPECT_EQ(stream.GetLengthBytes(), -1);
}

TEST(OggMemoryStream, SeeksStayWithinTheBlock)
{
    const std::string ogg = SoundTest::EncodeOgg(SoundTest::Tone(440, 0.2f, 11025), 11025);
    const u32 size = (u32)ogg.size();
    OggMemoryStream stream;
    stream.Clear();
    ASSERT_TRUE(stream.Open(ogg.data(), size));
    const ov_callbacks &callbacks = OggMemoryStream::GetCallbacks();
    const struct
    {
        ogg_int64_t offset;
        int origin;
        u32 expected;
    } cases[] = {
        {size + 100, SEEK_SET, size}, // beyond the block: its end
        {10, SEEK_SET, 10},
        {5, SEEK_CUR, 15},
        {-20, SEEK_CUR, 0}, // before the start: the start
        {(ogg_int64_t)1 << 62, SEEK_CUR, size},
        {-4, SEEK_END, size - 4},
        {7, SEEK_END, size},
        {-(ogg_int64_t)size - 9, SEEK_END, 0},
        {-1, SEEK_SET, 0},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(callbacks.seek_func(&stream, c.offset, c.origin), 0);
        EXPECT_EQ(stream.GetSourcePosition(), c.expected) << c.offset << " from " << c.origin;
        EXPECT_EQ(callbacks.tell_func(&stream), (long)c.expected);
    }
    EXPECT_EQ(callbacks.seek_func(&stream, 0, 99), -1) << "an unknown origin";
    // A read at the end gives nothing; near it, what is left.
    char out[16];
    callbacks.seek_func(&stream, -3, SEEK_END);
    EXPECT_EQ(callbacks.read_func(out, 1, sizeof(out), &stream), 3u);
    EXPECT_EQ(callbacks.read_func(out, 1, sizeof(out), &stream), 0u);
    stream.Close();
}

TEST(OggMemoryStream, ChainedStreamsOpenOnlyWhenEveryLinkHasItsHeaders)
{
    // Two links of different serial numbers; the second one's pages are its header pages
    // (identification, then comment and setup) and its sound.
    const std::string first = SoundTest::EncodeOgg(SoundTest::Tone(440, 0.4f, 11025), 11025);
    std::vector<std::string> second = Pages(SoundTest::EncodeOgg(SoundTest::Tone(660, 0.3f, 22050), 22050));
    ASSERT_GE(second.size(), 3u);
    for (std::string &page : second)
        page = WithSerial(page, 0x5EC0);
    auto join = [&](size_t from, size_t to)
    {
        std::string bytes = first;
        for (size_t i = from; i < to && i < second.size(); ++i)
            bytes += second[i];
        return bytes;
    };
    const struct
    {
        const char *what;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"both links whole", join(0, second.size()), true},
        {"the second link's first page alone", join(0, 1), false},
        {"the second link without its comment and setup",
         join(0, 1) + join(2, second.size()).substr(first.size()), false},
        // The sync layer takes a page of any version; the stream layer refuses it later.
        {"the second link's first page of version 1",
         first + Checksummed(second[0].substr(0, 4) + '\x01' + second[0].substr(5)), false},
        // Garbage that only looks like the start of a stream is skipped as vorbisfile skips it.
        {"a false page start", join(0, second.size()) + std::string("OggS\0\2\0\0", 8) + std::string(40, 'x'),
         true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        OggMemoryStream stream;
        stream.Clear();
        ASSERT_EQ(stream.Open(c.bytes.data(), (u32)c.bytes.size()), c.opens);
        if (c.opens)
        {
            EXPECT_TRUE(log.channels.empty());
            EXPECT_NEAR(stream.GetDuration(), 0.7f, 0.01f) << "both links count";
            EXPECT_FALSE(ReadAll(stream, 4096).empty());
        }
        else
            EXPECT_EQ(log.channels,
                      (std::vector<std::pair<u32, std::string>>{
                          {7, "Ogg Vorbis data refused: a link of its chained stream has damaged "
                              "headers"}}));
        // Whether it opened or not, everything the library took is given back (the leak
        // checker of the sanitizer build looks).
        stream.Close();
    }
}

TEST(OggMemoryStream, AFailedSeekLeavesThePositionAndTimeAtTheStart)
{
    // A chained stream whose last pages are damaged: vorbisfile finds no sample in either
    // link, and a seek to the start fails, leaving its position at -1 (its time query would
    // then read before its table of links).
    std::vector<std::string> first = Pages(SoundTest::EncodeOgg(SoundTest::Tone(440, 0.2f, 8000), 8000));
    std::vector<std::string> second = Pages(SoundTest::EncodeOgg(SoundTest::Tone(440, 0.1f, 11025), 11025));
    ASSERT_GE(first.size(), 3u);
    ASSERT_GE(second.size(), 3u);
    first.back().back() ^= 0x55;
    second.back() = WithSerial(second.back(), 0x5EC0);
    second.back().back() ^= 0x55;
    std::string bytes;
    for (const std::string &page : first)
        bytes += page;
    for (size_t i = 0; i + 1 < second.size(); ++i)
        bytes += WithSerial(second[i], 0x5EC0);
    bytes += second.back();
    OggMemoryStream stream;
    stream.Clear();
    ASSERT_TRUE(stream.Open(bytes.data(), (u32)bytes.size()));
    EXPECT_EQ(stream.GetLengthBytes(), 0);
    EXPECT_TRUE(stream.SeekBytes(0));
    EXPECT_FALSE(stream.Rewind());
    EXPECT_EQ(stream.GetPositionBytes(), 0u);
    EXPECT_EQ(stream.GetTime(), 0.0f);
    char out[256];
    EXPECT_LE(stream.Read(out, sizeof(out)), 0);
    EXPECT_EQ(stream.GetTime(), 0.0f);
    stream.Close();
}

TEST(OggMemoryStream, ADecoderThatCannotBeSetUpIsNotUsedAgain)
{
    // The recording encoder's first codebook lists 256 code lengths of 5 bits each from bit
    // 130 of the setup header on: three codes of length 1 are more than a code tree holds,
    // and libvorbis fails to set up its decoder. Set up a second time, it would decode with
    // the codebooks it left half made, and divide by zero in its residue decoder.
    std::vector<std::string> pages = Pages(SoundTest::EncodeOgg(SoundTest::Tone(440, 0.3f, 8000), 8000));
    ASSERT_GE(pages.size(), 3u);
    std::string &setupPage = pages[1];
    const size_t setup = setupPage.find("\x05vorbis");
    ASSERT_NE(setup, std::string::npos);
    for (u32 bit = 130; bit < 145; ++bit)
        setupPage[setup + bit / 8] &= (char)~(1 << (bit % 8));
    setupPage = Checksummed(setupPage);
    std::string bytes;
    for (const std::string &page : pages)
        bytes += page;

    OggMemoryStream stream;
    stream.Clear();
    ASSERT_TRUE(stream.Open(bytes.data(), (u32)bytes.size())) << "the headers read";
    char out[512];
    EXPECT_EQ(stream.Read(out, sizeof(out)), -1);
    EXPECT_EQ(stream.Read(out, sizeof(out)), -1) << "not set up again";
    EXPECT_FALSE(stream.Rewind());
    EXPECT_FALSE(stream.SeekBytes(100));
    EXPECT_EQ(stream.Read(out, sizeof(out)), -1);
    stream.Close();
}

TEST(OggMemoryStream, ALengthPastWhatBytesCountIsHeld)
{
    // A music the Music fuzz target made: the page of its last headers, which also holds
    // its first audio, claims a granule position near 2^62, and vorbisfile takes a length in
    // samples from it. The length in bytes is held at the largest it can say (the product
    // overflowed and wrapped to a negative length before).
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/tests/fuzz/regressions/Music/length_past_the_byte_range.ogg",
                     std::ios::binary);
    const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(found.empty());
    // Its whole pages with their checksums made right, as the target writes them.
    std::string bytes = found;
    for (size_t at = bytes.find("OggS"); at != std::string::npos && at + 27 <= bytes.size();
         at = bytes.find("OggS", at + 1))
    {
        size_t length = 27 + (u8)bytes[at + 26];
        for (size_t i = 27; i < 27 + (size_t)(u8)bytes[at + 26] && at + i < bytes.size(); ++i)
            length += (u8)bytes[at + i];
        if (at + length <= bytes.size())
            bytes.replace(at, length, Checksummed(bytes.substr(at, length)));
    }
    OggMemoryStream stream;
    stream.Clear();
    ASSERT_TRUE(stream.Open(bytes.data(), (u32)bytes.size()));
    EXPECT_GT(stream.GetLengthSamples(), (s64)0x7FFFFFFF);
    EXPECT_EQ(stream.GetLengthBytes(), 0x7FFFFFFF);
    stream.Close();
}
