// The converter thread: which streams it lists and mixes, the stereo mix of their samples,
// its pace, and its thread ending with its last stream and starting with the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStreamTestSupport.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// Converter passes driven by the test on a device without a back end.
class SNDConverterThreadTest : public ::testing::Test
{
  protected:
    void SetUp() override { converter.SetManualPasses(true); }
    void TearDown() override
    {
        for (auto &stream : streams)
            converter.RemoveStream(stream.get());
    }

    // A receiver's stream: decoded and mixed.
    SNDStream *Voice(u16 rate, u8 channels = 1)
    {
        streams.emplace_back(new SNDStream());
        SNDStream *stream = streams.back().get();
        stream->SetMode(SNDStream::kModeDecode | SNDStream::kModeMixed);
        stream->SetChannelCount(channels);
        stream->SetSampleRate(rate);
        return stream;
    }
    std::vector<s16> Mixed() { return SoundTest::Samples(converter.GetOutput()->data); }

    SNDDevice device;
    SNDConverterThread &converter = device.GetConverterThread();
    std::vector<std::unique_ptr<SNDStream>> streams;
};
} // namespace

TEST_F(SNDConverterThreadTest, StreamsAreMixedWhenMonoAtTheFirstRate)
{
    EXPECT_FALSE(converter.AddStream(Voice(0))) << "no rate: no codec";
    EXPECT_EQ(converter.GetStreamCount(), 0u);

    SNDStream *a = Voice(11025), *b = Voice(11025), *c = Voice(22050), *d = Voice(11025, 2);
    for (SNDStream *s : {a, b, c, d})
        EXPECT_TRUE(converter.AddStream(s));
    EXPECT_TRUE(converter.AddStream(a)) << "listed once";
    EXPECT_EQ(converter.GetStreamCount(), 4u);
    EXPECT_EQ(converter.GetMixedCount(), 2u);
    EXPECT_EQ(converter.GetOutput()->rate, 11025);
    EXPECT_EQ(converter.GetOutput()->channels, 2);
    EXPECT_TRUE(b->GetMode() & SNDStream::kModeMixed);
    EXPECT_FALSE(c->GetMode() & SNDStream::kModeMixed) << "another rate plays on a slot of its own";
    EXPECT_FALSE(d->GetMode() & SNDStream::kModeMixed) << "stereo plays on a slot of its own";

    converter.RemoveStream(a);
    converter.RemoveStream(b);
    EXPECT_EQ(converter.GetMixedCount(), 0u);
    EXPECT_FALSE(converter.IsListed(a));
    EXPECT_TRUE(converter.AddStream(Voice(16000)));
    EXPECT_EQ(converter.GetOutput()->rate, 16000) << "a stream alone sets the output rate";
}

TEST_F(SNDConverterThreadTest, TheMixCombinesTheVoicesOfEachFrame)
{
    struct Case
    {
        const char *what;
        std::vector<std::vector<s16>> voices;
        std::vector<s32> gains; // left, right per voice
        std::vector<s16> left, right;
    } cases[] = {
        {"one voice unchanged",
         {{1000, -2000, 32767, -32768}},
         {65536, 65536},
         {1000, -2000, 32767, -32768},
         {1000, -2000, 32767, -32768}},
        {"two voices",
         {{16384, 16384, 0, 300}, {16384, 0, 16384, 300}},
         {65536, 65536, 65536, 65536},
         {28672, 16384, 16384, 599},
         {28672, 16384, 16384, 599}},
        {"gains per channel", {{16384, -16384, 400, 0}}, {32768, 0}, {8192, -8192, 200, 0}, {0, 0, 0, 0}},
        {"saturated",
         {{-30000, 30000, 1000, 1000}, {-30000, 30000, 1000, 1000}},
         {65536, 65536, 65536, 65536},
         {-32768, 32767, 1985, 1985},
         {-32768, 32767, 1985, 1985}},
        {"a quiet voice is not mixed",
         {{5000, 5000, 5000, 5000}, {256, -256, 0, 1}},
         {65536, 65536, 65536, 65536},
         {5000, 5000, 5000, 5000},
         {5000, 5000, 5000, 5000}},
    };
    for (const Case &c : cases)
    {
        SNDDevice local;
        SNDConverterThread &mixer = local.GetConverterThread();
        mixer.SetManualPasses(true);
        std::vector<std::unique_ptr<SNDStream>> voices;
        for (size_t v = 0; v < c.voices.size(); ++v)
        {
            voices.emplace_back(new SNDStream());
            SNDStream *s = voices.back().get();
            s->SetMode(SNDStream::kModeDecode | SNDStream::kModeMixed);
            s->SetChannelCount(1);
            s->SetSampleRate(1000);
            s->SetGains(c.gains[2 * v], c.gains[2 * v + 1]);
            ASSERT_TRUE(mixer.AddStream(s));
            SNDStreamTestAccess::PutDecoded(*s, c.voices[v]);
        }
        mixer.RunPass(0.004); // 4 samples due at 1000 Hz
        const std::vector<s16> mixed = SoundTest::Samples(mixer.GetOutput()->data);
        ASSERT_EQ(mixed.size(), 8u) << c.what;
        std::vector<s16> left, right;
        for (size_t j = 0; j < 4; ++j)
        {
            left.push_back(mixed[2 * j]);
            right.push_back(mixed[2 * j + 1]);
        }
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(right, c.right) << c.what;
        for (auto &s : voices)
        {
            EXPECT_EQ(s->GetOutput()->data.GetSize(), 0u) << c.what << ": consumed, mixed or not";
            mixer.RemoveStream(s.get());
        }
    }
}

TEST_F(SNDConverterThreadTest, TheMixWaitsForTheSlowestAndDropsLongSilence)
{
    SNDStream *a = Voice(1000), *b = Voice(1000);
    ASSERT_TRUE(converter.AddStream(a) && converter.AddStream(b));
    SNDStreamTestAccess::PutDecoded(*a, std::vector<s16>(50, 4000));
    SNDStreamTestAccess::PutDecoded(*b, std::vector<s16>(10, 4000));
    converter.RunPass(0.02);
    EXPECT_EQ(converter.GetOutput()->data.GetSize(), 0u) << "20 samples due, b holds 10";
    EXPECT_EQ(a->GetOutput()->data.GetSize(), 100u);

    // Timing started afresh: what both hold is enough for the next 10 ms.
    converter.RunPass(0.01);
    EXPECT_EQ(Mixed().size(), 20u) << "b's 10 samples, in two channels";
    EXPECT_EQ(a->GetOutput()->data.GetSize(), 80u);
    EXPECT_EQ(b->GetOutput()->data.GetSize(), 0u);

    // b stays silent: the mix waits and restarts its timing; once every stream is silent
    // for more than 0.2 s, each drops what it owed the mix.
    converter.GetOutput()->data.SetSize(0);
    converter.RunPass(0.1);
    EXPECT_EQ(a->GetOutput()->data.GetSize(), 80u);
    a->Consume(80);
    converter.RunPass(0.15);
    EXPECT_EQ(a->GetSkip(), 0u) << "silent for 0.15 s";
    converter.RunPass(0.1);
    EXPECT_EQ(Mixed().size(), 0u);
    EXPECT_EQ(a->GetSkip(), 500u) << "250 samples due since the timing restarted";
    EXPECT_EQ(b->GetSkip(), 500u);
}

TEST_F(SNDConverterThreadTest, AMixThatNothingPlaysKeepsAFewSeconds)
{
    SNDStream *voice = Voice(1000);
    ASSERT_TRUE(converter.AddStream(voice));
    const u32 limit = 1000 * 4 * SNDStream::kMaxPendingSeconds;
    for (int second = 0; second < 20; ++second)
    {
        SNDStreamTestAccess::PutDecoded(*voice, std::vector<s16>(1000, 4000));
        converter.RunPass(1.0);
        EXPECT_LE(converter.GetOutput()->data.GetSize(), limit) << "after " << second + 1 << " s";
    }
    EXPECT_GT(converter.GetOutput()->data.GetSize(), 0u) << "the newest voice stays";
}

// A peer sends its voice six times faster than real time, and the passes come late now and
// then, as a busy machine runs the thread: the voice is decoded and mixed at the pace of
// the passes' time, and what waits to be heard (the stream's input and decoded output, the
// mix) stays within half a second of voice.
TEST_F(SNDConverterThreadTest, AFastPeerIsMixedAtThePaceOfRealTime)
{
    const u16 rate = 8000;
    // Whole blocks of 512 samples, sent over and over.
    std::string coded = SoundTest::EncodeADPCM(SoundTest::Tone(440, 2.0f, rate, 0.5f), rate);
    coded.resize(coded.size() / 260 * 260);
    const f64 bytesPerSecond = 260.0 * rate / 512.0;
    SNDStream *voice = Voice(rate);
    ASSERT_TRUE(converter.AddStream(voice));
    const f64 passes[] = {0.001, 0.0011, 0.004, 0.0009, 0.001, 0.012, 0.0005, 0.001};
    f64 clock = 0.0, sent = 0.0, mixed = 0.0, waitedMost = 0.0;
    for (u32 pass = 0; clock < 6.0; ++pass)
    {
        const f64 seconds = passes[pass % (sizeof(passes) / sizeof(passes[0]))];
        clock += seconds;
        // The voice that six times the pass's time holds, the coded tone over and over.
        const f64 due = 6.0 * clock * bytesPerSecond;
        for (u32 at = (u32)sent; at < (u32)due;)
        {
            const u32 offset = at % (u32)coded.size();
            const u32 size = std::min((u32)due - at, (u32)coded.size() - offset);
            voice->AppendInput(size, coded.data() + offset);
            at += size;
        }
        sent = due;
        converter.RunPass(seconds);
        Buffer &mix = converter.GetOutput()->data;
        mixed += mix.GetSize() / (4.0 * rate);
        mix.SetSize(0);
        voice->LockInput();
        const f64 input = (voice->GetInput().GetSize() - voice->GetReadPosition()) * 512.0 / 260.0 / rate;
        voice->UnlockInput();
        const f64 decoded = voice->GetOutput()->data.GetSize() / (2.0 * rate);
        waitedMost = std::max(waitedMost, input + decoded);
    }
    EXPECT_LE(mixed, clock + 0.02) << "seconds of voice mixed in " << clock << " s";
    EXPECT_GE(mixed, clock - 0.1);
    EXPECT_LE(waitedMost, SNDStream::kMaxWaitingVoiceMilliseconds / 1000.0 + 0.02);
}

TEST(SNDConverterThread, TheThreadEndsWithItsLastStreamAndStartsWithTheNext)
{
    SNDDevice device;
    SNDConverterThread &converter = device.GetConverterThread();
    SNDStream stream;
    stream.SetMode(SNDStream::kModeDecode | SNDStream::kModeMixed);
    stream.SetChannelCount(1);
    stream.SetSampleRate(11025);
    // Removing and adding at once, also while a run is on its way out: the stream is
    // always served again.
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(converter.AddStream(&stream));
        const f64 before = SNDStreamTestAccess::Clock(converter, stream);
        EXPECT_TRUE(
            SoundTest::WaitFor([&] { return SNDStreamTestAccess::Clock(converter, stream) > before; }))
            << "served at round " << i;
        converter.RemoveStream(&stream);
        if (i % 10 == 0)
        {
            EXPECT_TRUE(SoundTest::WaitFor([&] { return !converter.IsRunning(); })) << "ended at round " << i;
        }
    }
    {
        SNDStream gone;
        gone.SetMode(SNDStream::kModeEncode);
        gone.SetChannelCount(1);
        gone.SetSampleRate(8000);
        gone.SetQuality(0.1f);
        ASSERT_TRUE(converter.AddStream(&gone));
    }
    EXPECT_EQ(converter.GetStreamCount(), 0u) << "a destroyed stream leaves the thread";
    EXPECT_TRUE(SoundTest::WaitFor([&] { return !converter.IsRunning(); }));
}

// The voice sender takes coded packets and the stream receiver sets gains and appends
// while the thread codes and mixes: each side reaches what the other writes only under the
// lock that guards it, or through an atomic (a ThreadSanitizer build shows any other way).
TEST(SNDConverterThread, TheSenderAndTheReceiverMeetTheRunningThreadUnderItsLocks)
{
    SNDDevice device;
    SNDConverterThread &converter = device.GetConverterThread();
    SNDStream encoder, decoder;
    encoder.SetMode(SNDStream::kModeEncode);
    encoder.SetChannelCount(1);
    encoder.SetSampleRate(8000);
    encoder.SetQuality(0.5f);
    decoder.SetMode(SNDStream::kModeDecode | SNDStream::kModeMixed);
    decoder.SetChannelCount(1);
    decoder.SetSampleRate(8000);
    ASSERT_TRUE(converter.AddStream(&encoder));
    ASSERT_TRUE(converter.AddStream(&decoder));
    const std::vector<s16> tone = SoundTest::Tone(440, 0.05f, 8000, 0.3f);
    // Every 2 ms (the tests' bound at most) until the thread has coded 20 packets: more of the
    // tone in, what the encoder made to the decoder, its gains moving meanwhile (the ramp
    // stops at 400 steps, where the gains stay in range).
    u32 packets = 0, step = 0;
    testwait::Until([&] { return packets >= 20; },
                    [&]
                    {
                        encoder.AppendInput((u32)(tone.size() * 2), tone.data());
                        encoder.LockOutput();
                        const u32 size = encoder.GetOutput()->data.GetSize();
                        if (size)
                        {
                            const s32 ramp = (s32)std::min(step, 400u);
                            decoder.SetGains(65536 - ramp * 16, 32768 + ramp * 16);
                            decoder.AppendInput(size, encoder.GetOutput()->data.GetData());
                            encoder.Consume(size);
                            ++packets;
                        }
                        encoder.UnlockOutput();
                        ++step;
                    },
                    testwait::kSeconds, 2000);
    EXPECT_GE(packets, 20u) << "the running thread coded the voice";
    converter.RemoveStream(&encoder);
    converter.RemoveStream(&decoder);
    EXPECT_TRUE(SoundTest::WaitFor([&] { return !converter.IsRunning(); }));
}

namespace
{
class SNDConverterThreadOnOpenAL : public OpenALDeviceFixture
{
  protected:
    // Streaming slots still free: network channels open until none does.
    u32 FreeSlots()
    {
        std::vector<std::unique_ptr<SNDStreamBlock>> blocks;
        while (blocks.size() < 16)
        {
            blocks.emplace_back(new SNDStreamBlock());
            if (!device.CreateNetworkStreamChannel(blocks.back().get()))
                break;
        }
        for (auto &block : blocks)
            device.DestroyNetworkStreamChannel(block.get());
        return (u32)blocks.size() - 1;
    }
    static void SetUpStream(SNDStream &stream, u32 mode, u16 rate)
    {
        stream.SetMode(mode);
        stream.SetChannelCount(1);
        stream.SetSampleRate(rate);
        stream.SetQuality(0.5f);
    }
};
} // namespace

TEST_F(SNDConverterThreadOnOpenAL, AStreamOutsideTheMixHasASlotOfItsOwnUntilItLeaves)
{
    SNDConverterThread &converter = device.GetConverterThread();
    converter.SetManualPasses(true);
    ASSERT_EQ(FreeSlots(), 8u);
    SNDStream encoder, first, other;
    SetUpStream(encoder, SNDStream::kModeEncode, 11025);
    SetUpStream(first, SNDStream::kModeDecode | SNDStream::kModeMixed, 11025);
    SetUpStream(other, SNDStream::kModeDecode | SNDStream::kModeMixed, 22050);
    ASSERT_TRUE(converter.AddStream(&encoder));
    ASSERT_TRUE(converter.AddStream(&first));
    EXPECT_EQ(FreeSlots(), 8u)
        << "the diffusion's coded bytes are not played; the mix's slot opens with the run";
    ASSERT_TRUE(converter.AddStream(&other));
    EXPECT_EQ(FreeSlots(), 7u);
    converter.RemoveStream(&other);
    EXPECT_EQ(FreeSlots(), 8u) << "closed when the stream leaves";
    {
        SNDStream gone;
        SetUpStream(gone, SNDStream::kModeDecode | SNDStream::kModeMixed, 22050);
        ASSERT_TRUE(converter.AddStream(&gone));
        EXPECT_EQ(FreeSlots(), 7u);
    }
    EXPECT_EQ(FreeSlots(), 8u) << "closed when the stream is destroyed";
    converter.RemoveStream(&first);
    converter.RemoveStream(&encoder);
}

// A slot plays mono or stereo and refuses every block of more channels: a received stream of
// more would take a slot and decode for nothing. It is refused when it is added, with one
// warning however often the sender's frames add it again; fewer channels later play again.
TEST_F(SNDConverterThreadOnOpenAL, AStreamOfMoreChannelsThanTheSlotsPlayIsRefused)
{
    SNDConverterThread &converter = device.GetConverterThread();
    converter.SetManualPasses(true);
    ASSERT_EQ(FreeSlots(), 8u);
    const struct
    {
        u8 channels;
        bool added;
    } cases[] = {{2, true}, {3, false}, {6, false}, {255, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE((int)c.channels);
        const std::string warning = "Sound stream: it has " + std::to_string(c.channels) +
                                    " channels, more than sound devices play: it is not played";
        SNDStream voice;
        SetUpStream(voice, SNDStream::kModeDecode | SNDStream::kModeMixed, 11025);
        voice.SetChannelCount(c.channels);
        log.Clear();
        EXPECT_EQ(device.AddSoundStream(&voice), c.added);
        EXPECT_EQ(device.AddSoundStream(&voice), c.added);
        EXPECT_EQ(converter.IsListed(&voice), c.added);
        EXPECT_EQ(FreeSlots(), c.added ? 7u : 8u);
        EXPECT_EQ(std::count(log.warnings.begin(), log.warnings.end(), warning), c.added ? 0 : 1);
        device.RemoveSoundStream(&voice);
    }

    // A sender that was heard in mono changes its format.
    SNDStream voice;
    SetUpStream(voice, SNDStream::kModeDecode | SNDStream::kModeMixed, 11025);
    ASSERT_TRUE(device.AddSoundStream(&voice));
    device.RemoveSoundStream(&voice);
    voice.SetChannelCount(6);
    EXPECT_FALSE(device.AddSoundStream(&voice));
    EXPECT_EQ(voice.GetChannelCount(), 0) << "no codec: the next frame sets the stream up again";
    EXPECT_EQ(FreeSlots(), 8u);
    voice.SetChannelCount(1);
    EXPECT_TRUE(device.AddSoundStream(&voice));
    EXPECT_EQ(converter.GetMixedCount(), 1u);
    device.RemoveSoundStream(&voice);
}

TEST_F(SNDConverterThreadOnOpenAL, TheRunOpensTheMixSlotAndClosesItWhenItEnds)
{
    SNDConverterThread &converter = device.GetConverterThread();
    SNDStream voice;
    SetUpStream(voice, SNDStream::kModeDecode | SNDStream::kModeMixed, 11025);
    ASSERT_TRUE(converter.AddStream(&voice));
    EXPECT_TRUE(SoundTest::WaitFor([&] { return FreeSlots() == 7; })) << "the mix plays on a slot";
    converter.RemoveStream(&voice);
    EXPECT_TRUE(SoundTest::WaitFor([&] { return !converter.IsRunning(); }));
    EXPECT_EQ(FreeSlots(), 8u) << "closed before the thread ended";
}

TEST_F(SNDConverterThreadOnOpenAL, TheMixTakesASlotOnceOneFrees)
{
    // Every slot taken when the run starts: the mix plays as soon as one frees.
    std::vector<std::unique_ptr<SNDStreamBlock>> taken;
    for (u32 i = 0; i < 8; ++i)
    {
        taken.emplace_back(new SNDStreamBlock());
        ASSERT_TRUE(device.CreateNetworkStreamChannel(taken.back().get()));
    }
    SNDConverterThread &converter = device.GetConverterThread();
    SNDStream voice;
    SetUpStream(voice, SNDStream::kModeDecode | SNDStream::kModeMixed, 11025);
    ASSERT_TRUE(converter.AddStream(&voice));
    ASSERT_TRUE(SoundTest::WaitFor([&] { return converter.IsRunning(); }));
    SoundTest::Sleep(0.05);
    for (auto &block : taken)
        device.DestroyNetworkStreamChannel(block.get());
    EXPECT_TRUE(SoundTest::WaitFor([&] { return FreeSlots() == 7; })) << "the mix plays on a slot";
    converter.RemoveStream(&voice);
    EXPECT_TRUE(SoundTest::WaitFor([&] { return !converter.IsRunning(); }));
    EXPECT_EQ(FreeSlots(), 8u);
}

TEST_F(SNDConverterThreadOnOpenAL, ShutdownWaitsForTheRunToCloseItsMixSlot)
{
    // The run closes its mix slot as it ends: a shutdown right after the last stream left
    // must not free the slots under it.
    SNDConverterThread &converter = device.GetConverterThread();
    SNDStream voice;
    SetUpStream(voice, SNDStream::kModeDecode | SNDStream::kModeMixed, 11025);
    ASSERT_TRUE(converter.AddStream(&voice));
    ASSERT_TRUE(SoundTest::WaitFor([&] { return FreeSlots() == 7; }));
    converter.RemoveStream(&voice);
    device.Shutdown();
    EXPECT_FALSE(converter.IsRunning());
}
