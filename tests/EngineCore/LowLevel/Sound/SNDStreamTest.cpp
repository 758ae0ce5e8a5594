// Network sound streams: the IMA ADPCM blocks the encoder makes, the decoder's arithmetic and
// pace, the hand-over of the output, and a round trip checked against Python's audioop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Sound/SNDStreamTestSupport.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
struct EncodeStream : SNDStream
{
    explicit EncodeStream(u16 rate)
    {
        SetMode(kModeEncode);
        SetChannelCount(1);
        SetSampleRate(rate);
        SetQuality(0.5f);
        EXPECT_TRUE(InitEncoder());
    }
};

struct DecodeStream : SNDStream
{
    explicit DecodeStream(u16 rate)
    {
        SetMode(kModeDecode);
        SetChannelCount(1);
        SetSampleRate(rate);
        EXPECT_TRUE(InitDecoder());
    }
    // The first step only starts the timing; the second decodes what `seconds` made due.
    std::vector<s16> Step(f64 seconds)
    {
        Decode();
        AdvanceClock(seconds);
        Decode();
        return SoundTest::Samples(GetOutput()->data);
    }
};

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back((char)v);
    return bytes;
}
} // namespace

TEST(SNDStream, AnEncodeStepOf512SamplesAtABlockBoundaryIsOneBlock)
{
    EncodeStream stream(8000);
    const std::vector<s16> tone = SoundTest::Tone(440, 0.075f, 8000, 0.3f); // 600 samples
    ASSERT_TRUE(stream.AppendInput((u32)tone.size() * 2, tone.data()));
    ASSERT_TRUE(stream.Encode());
    Buffer &out = stream.GetOutput()->data;
    ASSERT_EQ(out.GetSize(), 260u) << "a header of 4 bytes and 256 data bytes";
    EXPECT_EQ(out.GetData()[0], 0x55);
    EXPECT_EQ(out.GetData()[1], 0) << "step index before the first sample";
    EXPECT_EQ(out.GetData()[2] | out.GetData()[3] << 8, 0) << "predictor before the first sample";
    EXPECT_EQ(stream.GetReadPosition(), 1024u);
    EXPECT_FALSE(stream.Encode()) << "the previous packet has not been taken";
    EXPECT_EQ(out.GetSize(), 260u);

    const u8 index = stream.GetStepIndex();
    const s16 predictor = stream.GetPredictor();
    stream.Consume(out.GetSize());
    const std::vector<s16> more = SoundTest::Tone(440, 0.075f, 8000, 0.3f);
    ASSERT_TRUE(stream.AppendInput((u32)more.size() * 2, more.data()));
    EXPECT_EQ(stream.GetInput().GetSize(), 2400u - 1024u) << "the coded part was dropped";
    ASSERT_TRUE(stream.Encode());
    ASSERT_EQ(out.GetSize(), 260u);
    EXPECT_EQ(out.GetData()[0], 0x55) << "the next step begins with a new header";
    EXPECT_EQ(out.GetData()[1], index);
    EXPECT_EQ((s16)(u16)(out.GetData()[2] | out.GetData()[3] << 8), predictor);
}

TEST(SNDStream, TheEncoderWaitsForMoreThanAnEighthOfASecond)
{
    // The block is the largest power of two below the available bytes; it must exceed
    // rate / 8 bytes.
    struct Case
    {
        u16 rate;
        u32 availableBytes;
        u32 coded;
    } cases[] = {{8000, 1000, 0}, {8000, 1024, 0}, {8000, 1026, 260}, {11025, 2048, 0}, {11025, 2050, 520}};
    for (const Case &c : cases)
    {
        EncodeStream stream(c.rate);
        const std::vector<s16> tone = SoundTest::Tone(440, 1.0f, c.rate, 0.3f);
        stream.AppendInput(c.availableBytes, tone.data());
        EXPECT_TRUE(stream.Encode());
        EXPECT_EQ(stream.GetOutput()->data.GetSize(), c.coded) << c.rate << " " << c.availableBytes;
    }
}

TEST(SNDStream, TheFirstEncodeStepOnlySetsTheNoiseFloor)
{
    EncodeStream stream(8000);
    const std::vector<s16> tone = SoundTest::Tone(300, 0.5f, 8000, 0.3f);
    stream.AppendInput(2100, tone.data());
    ASSERT_TRUE(stream.Encode());
    EXPECT_GT(stream.GetNoiseFloor(), 0.0f);
    EXPECT_EQ(std::memcmp(stream.GetInput().GetData(), tone.data(), 1024), 0) << "samples as they were";

    // The second step raises the weak lines to the floor: the samples change.
    stream.Consume(stream.GetOutput()->data.GetSize());
    stream.AppendInput(2000, tone.data() + 1050);
    ASSERT_TRUE(stream.Encode());
    EXPECT_NE(std::memcmp(stream.GetInput().GetData(), tone.data() + 1024, 1024), 0);
}

TEST(SNDStream, DecodingFollowsTheADPCMArithmetic)
{
    // Data bytes after a header: codes 7 and 0, then 8 and 15, then padding.
    const std::string data = Bytes({0x70, 0x8F}) + std::string(10, '\0');
    struct Case
    {
        const char *what;
        std::string input;
        std::vector<s16> first;
    } cases[] = {
        {"from zero", Bytes({0x55, 0, 0, 0}) + data, {12, 14, 13, -10}},
        {"from the top of the table", Bytes({0x55, 88, 0xF8, 0x7F}) + data, {32767, 32767, 29043, -21742}},
        {"a step index out of the table is clamped",
         Bytes({0x55, 200, 0xF8, 0x7F}) + data,
         {32767, 32767, 29043, -21742}},
        {"no header: predictor 0 and step index 0", data, {12, 14, 13, -10}},
        {"a header looked for at every byte until one comes",
         Bytes({0x70, 0x55, 10, 0x00, 0x01, 0x70}) + std::string(8, '\0'),
         {12, 14, 291}},
    };
    for (const Case &c : cases)
    {
        DecodeStream stream(1000);
        stream.AppendInput((u32)c.input.size(), c.input.data());
        const std::vector<s16> got = stream.Step(0.0205); // 20 samples due
        ASSERT_GE(got.size(), c.first.size()) << c.what;
        EXPECT_EQ(std::vector<s16>(got.begin(), got.begin() + (long)c.first.size()), c.first) << c.what;
        EXPECT_TRUE(stream.HasDecoded());
    }
}

TEST(SNDStream, TheDecoderMakesOnlyTheDueSamplesAndWaitsWhenShort)
{
    const std::string coded =
        SoundTest::EncodeADPCM(SoundTest::Tone(440, 0.5f, 8000, 0.3f), 8000); // about 1800 bytes
    ASSERT_GT(coded.size(), 900u);
    DecodeStream stream(8000);
    stream.AppendInput((u32)coded.size(), coded.data());
    EXPECT_EQ(stream.Step(0.01).size(), 80u) << "10 ms at 8000 Hz";
    EXPECT_EQ(stream.GetReadPosition(), 44u) << "the header and 40 data bytes";
    stream.Consume(stream.GetOutput()->data.GetSize());

    stream.AdvanceClock(0.5);
    stream.Decode();
    EXPECT_EQ(stream.GetOutput()->data.GetSize(), 0u) << "4000 samples due, fewer waiting";
    EXPECT_EQ(stream.GetReadPosition(), 44u);
    stream.AdvanceClock(0.005);
    stream.Decode();
    EXPECT_EQ(stream.GetOutput()->data.GetSize(), 80u) << "the timing started afresh";
}

// Converter passes of about a millisecond make a fraction of a byte of codes due each time:
// over many passes the decoder still makes as many samples as real time, or the mix it feeds
// runs dry at regular intervals.
TEST(SNDStream, TheDecoderKeepsRealTimeOverPassesThatAreNotWholeBytes)
{
    struct Case
    {
        u16 rate;
        f64 pass;
    };
    for (const Case c : {Case{11025, 0.00106}, Case{22050, 0.0013}, Case{8000, 0.00011}, Case{11025, 0.001}})
    {
        const std::string coded = SoundTest::EncodeADPCM(SoundTest::Tone(440, 1.0f, c.rate, 0.3f), c.rate);
        DecodeStream stream(c.rate);
        size_t sent = 0;
        SoundTest::KeepAhead(stream, coded, sent);
        stream.Decode();
        const u32 passes = 400;
        for (u32 i = 0; i < passes; ++i)
        {
            SoundTest::KeepAhead(stream, coded, sent);
            stream.AdvanceClock(c.pass);
            stream.Decode();
        }
        const f64 due = passes * c.pass * c.rate;
        EXPECT_NEAR(stream.GetOutput()->data.GetSize() / 2.0, due, 10.0)
            << c.rate << " Hz, passes of " << c.pass << " s";
    }
}

TEST(SNDStream, ConsumingMoreThanTheOutputRemembersTheExcess)
{
    DecodeStream stream(1000);
    const std::string input = Bytes({0x55, 0, 0, 0}) + std::string(40, '\x11');
    stream.AppendInput((u32)input.size(), input.data());
    ASSERT_EQ(stream.Step(0.0205).size(), 20u);
    stream.LockOutput();
    stream.Consume(10);
    EXPECT_EQ(stream.GetOutput()->data.GetSize(), 30u);
    EXPECT_EQ(stream.GetSkip(), 0u);
    stream.Consume(50);
    EXPECT_EQ(stream.GetOutput()->data.GetSize(), 0u);
    EXPECT_EQ(stream.GetSkip(), 20u) << "50 - 30";
    EXPECT_EQ(stream.GetPeak(), 0);
    stream.Consume(7);
    EXPECT_EQ(stream.GetSkip(), 7u) << "on an empty output, all of it";
    stream.UnlockOutput();

    SNDStream fresh;
    fresh.Consume(100);
    EXPECT_EQ(fresh.GetSkip(), 0u) << "a stream that never decoded owes nothing";
}

// A peer that sends faster than real time: the received voice that waits stays within half a
// second, and it is the newest, cut where the decoder looks for a block's header.
TEST(SNDStream, ADecodeStreamKeepsTheNewestHalfSecondOfVoice)
{
    // Block n names itself: its predictor is n. At 8000 Hz a block is 64 ms of voice.
    const auto blocks = [](u32 first, u32 count)
    {
        std::string bytes;
        for (u32 n = first; n < first + count; ++n)
            bytes += Bytes({0x55, 20, (int)(n & 0xFF), (int)(n >> 8)}) + std::string(256, '\x12');
        return bytes;
    };
    const struct
    {
        const char *what;
        u32 frameBlocks;
        // The decoder has taken the first block's header and some of its data.
        bool decodingABlock;
    } cases[] = {
        {"frames of a block", 1, false},
        {"one frame of three seconds", 47, false},
        {"frames of a block while the decoder is inside one", 1, true},
    };
    for (const auto &c : cases)
    {
        LogCapture log;
        DecodeStream stream(8000);
        const u32 limit = stream.GetInputLimit();
        EXPECT_EQ(limit, 8000u * SNDStream::kMaxWaitingVoiceMilliseconds * 260 / 512 / 1000) << c.what;
        u32 sent = 0;
        if (c.decodingABlock)
        {
            const std::string two = blocks(0, 2);
            stream.AppendInput((u32)two.size(), two.data());
            ASSERT_EQ(stream.Step(0.02).size(), 160u) << c.what;
            ASSERT_EQ(stream.GetReadPosition(), 84u) << c.what << ": a header and 80 data bytes";
            sent = 2;
        }
        while (sent < 47)
        {
            const std::string frame = blocks(sent, c.frameBlocks);
            EXPECT_TRUE(stream.AppendInput((u32)frame.size(), frame.data())) << c.what;
            sent += c.frameBlocks;
        }
        const Buffer &input = stream.GetInput();
        const u32 waiting = input.GetSize() - stream.GetReadPosition();
        EXPECT_LE(waiting, limit) << c.what;
        ASSERT_EQ(waiting % 260, 0u) << c.what << ": whole blocks";
        ASSERT_GE(waiting / 260, 7u) << c.what;
        const u8 *front = input.GetData() + stream.GetReadPosition();
        EXPECT_EQ(front[0], 0x55) << c.what;
        EXPECT_EQ((u32)(front[2] | front[3] << 8), sent - waiting / 260) << c.what << ": the newest blocks";
        EXPECT_EQ(log.warnings,
                  std::vector<std::string>{
                      "Sound stream input beyond 2031 pending bytes: the oldest voice dropped"})
            << c.what << ": said once";
        // The decoder goes on at the first block kept.
        stream.Consume(stream.GetOutput()->data.GetSize());
        EXPECT_EQ(stream.Step(0.02).size(), 160u) << c.what;
        EXPECT_EQ(stream.GetReadPosition(), 84u) << c.what;
    }
}

// Voice frames of a byte each, with nothing decoding them: the input fills to its bound with
// a few growths of its room, not one copy of all that waits per frame.
TEST(SNDStream, InputArrivingAByteAtATimeGrowsItsRoomAFewTimes)
{
    DecodeStream stream(8000);
    const u32 limit = stream.GetInputLimit();
    const char byte = 0x17;
    Memory::TrackRequestedBytes(true);
    for (u32 i = 0; i < limit; ++i)
        ASSERT_TRUE(stream.AppendInput(1, &byte));
    const u64 requested = Memory::GetRequestedBytes();
    Memory::TrackRequestedBytes(false);
    EXPECT_EQ(stream.GetInput().GetSize(), limit);
    EXPECT_LT(requested, 4ull * limit);
}

// A peer chooses a voice stream's format: whatever it is, and whether or not anything takes
// the decoded voice, what waits in the stream stays within a few seconds of voice.
TEST(SNDStream, NothingWaitsBeyondItsBoundWhateverTheFormat)
{
    const struct
    {
        const char *what;
        u32 mode;
        u16 rate;
        u8 channels;
        // The set-up refuses the format, with a warning of its own.
        bool refused;
    } cases[] = {
        {"a stream not set up yet (format word 0)", 0, 0, 0, false},
        {"a decoder of three channels, which no slot plays", SNDStream::kModeDecode, 22050, 3, true},
        {"a mono decoder whose output nobody takes", SNDStream::kModeDecode, 8000, 1, false},
        {"an encoder whose packets nobody takes", SNDStream::kModeEncode, 8000, 1, false},
    };
    const std::string data(100000, '\x17');
    for (const auto &c : cases)
    {
        LogCapture log;
        SNDStream stream;
        stream.SetMode(c.mode);
        stream.SetChannelCount(c.channels);
        stream.SetSampleRate(c.rate);
        stream.SetQuality(0.5f);
        if (c.mode & SNDStream::kModeDecode)
        {
            ASSERT_EQ(stream.InitDecoder(), !c.refused) << c.what;
        }
        if (c.mode & SNDStream::kModeEncode)
        {
            ASSERT_TRUE(stream.InitEncoder()) << c.what;
        }
        for (int round = 0; round < 40; ++round)
        {
            EXPECT_TRUE(stream.AppendInput((u32)data.size(), data.data())) << c.what;
            EXPECT_LE(stream.GetInput().GetSize(), stream.GetInputLimit()) << c.what;
            stream.AdvanceClock(1.0);
            if (c.mode & SNDStream::kModeDecode)
                stream.Decode();
            else
                stream.Encode();
        }
        const u32 seconds = SNDStream::kMaxPendingSeconds;
        EXPECT_LE(stream.GetInputLimit(), (u32)c.rate * c.channels * 2 * seconds) << c.what;
        // One step may decode all the input that waits before the decoder notices.
        EXPECT_LE(stream.GetOutput()->data.GetSize(), 2 * stream.GetOutputLimit()) << c.what;
        EXPECT_EQ(log.warnings.size(), c.refused ? 2u : 1u) << c.what << ": the dropped input said once";
    }
}

TEST(SNDStream, ATone440RoundTripsThroughTheCodec)
{
    const u16 rate = 11025;
    const std::vector<s16> tone = SoundTest::Tone(440, 1.0f, rate, 0.5f);
    const std::string coded = SoundTest::EncodeADPCM(tone, rate);
    ASSERT_GT(coded.size(), tone.size() / 2 * 3 / 4);
    const std::vector<s16> decoded = SoundTest::DecodeADPCM(coded, rate);
    ASSERT_GT(decoded.size(), 8000u);
    EXPECT_NEAR(SoundTest::ZeroCrossingFrequency(decoded, rate), 440.0, 2.0);
    EXPECT_GT(SoundTest::SignalToNoise(tone, decoded, 2000, 6000), 20.0);

    // Python's audioop, seeded from each block header, reads the same blocks.
    TestTempDir dir;
    TestTempDir::WriteFile(dir / "voice.adpcm", coded);
    const std::string script = "import audioop, sys\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "out = b''\n"
                               "for at in range(0, len(data), 260):\n"
                               "    block = data[at:at + 260]\n"
                               "    assert block[0] == 0x55\n"
                               "    state = (int.from_bytes(block[2:4], 'little', signed=True), block[1])\n"
                               "    out += audioop.adpcm2lin(block[4:], 2, state)[0]\n"
                               "sys.stdout.buffer.write(out)\n";
    TestTempDir::WriteFile(dir / "decode.py", script);
    const std::string raw =
        SoundTest::Run("python3 -W ignore '" + (dir / "decode.py") + "' '" + (dir / "voice.adpcm") + "'");
    ASSERT_GE(raw.size(), decoded.size() * 2);
    s32 largest = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
    {
        const s16 theirs = (s16)(u16)((u8)raw[2 * i] | (u8)raw[2 * i + 1] << 8);
        largest = std::max(largest, std::abs((s32)theirs - decoded[i]));
    }
    EXPECT_LE(largest, 64) << "the same samples but for the rounding of the step sums";
}

TEST(SNDStream, AHeaderThatHasNotAllArrivedWaitsForTheNextStep)
{
    DecodeStream stream(1000);
    // Unsynchronised data, then the first three bytes of a header.
    const std::string first = std::string(8, '\x11') + Bytes({0x55, 3, 0x10});
    stream.AppendInput((u32)first.size(), first.data());
    EXPECT_EQ(stream.Step(0.0205).size(), 16u) << "the data before the header";
    EXPECT_EQ(stream.GetReadPosition(), 8u) << "the header is not passed over";
    stream.Consume(stream.GetOutput()->data.GetSize());

    const std::string rest = Bytes({0x01, 0x70}) + std::string(10, '\0');
    stream.AppendInput((u32)rest.size(), rest.data());
    const std::vector<s16> got = stream.Step(0.0205);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], 290) << "decoded from the header's predictor 272 and step index 3";
    EXPECT_LE(stream.GetReadPosition(), stream.GetInput().GetSize());
}

TEST(SNDStream, TheNoiseFloorPassKeepsSamplesInRange)
{
    // A loud impulse sets a high floor; the next block's weak lines are raised to it, which
    // adds to its full-scale first sample: that sample saturates instead of wrapping.
    EncodeStream stream(8000);
    std::vector<s16> signal(2049, 0);
    signal[0] = 15999;
    signal[1024] = 32767;
    signal[1026] = -32767;
    stream.AppendInput(2050, signal.data());
    ASSERT_TRUE(stream.Encode());
    EXPECT_FLOAT_EQ(stream.GetNoiseFloor(), 15999.0f);
    stream.Consume(stream.GetOutput()->data.GetSize());
    stream.AppendInput(2048, signal.data() + 1025);
    ASSERT_TRUE(stream.Encode());
    EXPECT_LT(stream.GetNoiseFloor(), 16000.0f);
    const std::vector<s16> reduced = SoundTest::Samples(stream.GetInput());
    EXPECT_EQ(reduced[0], 32767);
}
