// The microphone through the capture seam: activity level and spectrum bands, recordings
// stored as music cache files, and the voice diffusion handed to the converter thread.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/PCMCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"
#include "EngineCore/LowLevel/Sound/SNDStreamTestSupport.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// A started kernel whose sound device captures from PCM the test gives, and whose cache
// keeps what is stored in memory.
class MicrophoneTest : public KernelSoundFixture
{
  protected:
    void SetUp() override
    {
        KernelSoundFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        device->SetCaptureSource(&source);
        ASSERT_TRUE(device->EnableMicrophone(true));
        kernel->GetServices().cacheStore.Set(Store, &stored);
    }
    void TearDown() override
    {
        if (device)
        {
            device->EnableMicrophone(false);
            device->EnableMicrophoneSpectrumAnalyzer(false);
            device->SetCaptureSource(nullptr);
        }
        if (kernel)
            kernel->GetServices().cacheStore.Set(nullptr, nullptr);
        KernelSoundFixture::TearDown();
    }
    static bool Store(const String &name, const Buffer &data, void *user)
    {
        (*static_cast<std::map<std::string, std::string> *>(user))[name.GetBuffer()] =
            std::string((const char *)data.GetData(), data.GetSize());
        return true;
    }

    // The samples as one captured block, taken by the device's next update.
    void Capture(const std::vector<s16> &samples)
    {
        source.waiting = samples;
        device->Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    }
    // Samples [from, to) of `samples`, a frame's block (a 50th of a second at `rate`) at a
    // time.
    void CaptureInBlocks(const std::vector<s16> &samples, size_t from, size_t to, u32 rate = 11025)
    {
        const size_t block = rate / 50;
        for (size_t at = from; at < to; at += block)
            Capture(std::vector<s16>(samples.begin() + (long)at,
                                     samples.begin() + (long)std::min(at + block, to)));
    }
    // A cosine of `amplitude` at `frequency` over [from, to) of `count` samples, silence
    // elsewhere: its spectral line has a positive real part.
    static void AddCosine(std::vector<s16> &samples, f64 frequency, size_t from, size_t to,
                          f64 amplitude = 20000)
    {
        const u32 rate = 11025;
        for (size_t i = from; i < to; ++i)
            samples[i] = (s16)std::lround(amplitude * std::cos(2.0 * M_PI * frequency * (f64)i / rate));
    }
    // The frequency of the middle bin of band j when `analysed` samples at 11025 Hz make
    // `width` bands: bins of analysed / 2 run in groups of bins / (width + 1) + 1, the first
    // group (with the constant term) is not a band.
    static f64 BandFrequency(u32 band, u32 width, u32 analysed)
    {
        const u32 group = analysed / 2 / (width + 1) + 1;
        const u32 bin = group * (band + 1) + group / 2;
        return (f64)bin * 11025.0 / analysed;
    }
    std::vector<f32> Levels()
    {
        std::vector<f32> levels;
        for (u32 i = 0; i < device->GetMicrophoneSpectrumWidth(); ++i)
            levels.push_back(device->GetMicrophoneSpectrumLevel(i));
        return levels;
    }

    PCMCaptureSource source;
    std::map<std::string, std::string> stored;
};
} // namespace

TEST(SNDDeviceMicrophone, GuardsAndSettings)
{
    SNDDevice device;
    EXPECT_FALSE(device.EnableMicrophone(true)) << "uninitialised";
    device.SetMicrophoneSpectrumWidth(1000);
    EXPECT_EQ(device.GetMicrophoneSpectrumWidth(), 256u);
    device.SetMicrophoneSpectrumWidth(12);
    EXPECT_EQ(device.GetMicrophoneSpectrumWidth(), 12u);
    ASSERT_TRUE(device.SetBackEnd(SNDDevice::kBackEndSilent) && device.Init());
    EXPECT_FALSE(device.EnableMicrophone(true)) << "only OpenAL captures";
    EXPECT_FALSE(device.EnableMicrophoneSpectrumAnalyzer(true)) << "no capture extension";
    EXPECT_FALSE(device.IsMicrophoneSpectrumAnalyzerEnabled());
    EXPECT_TRUE(device.EnableMicrophoneSpectrumAnalyzer(false));
}

TEST_F(MicrophoneTest, SuspendedDeviceDoesNotEnable)
{
    device->Suspend(true);
    EXPECT_FALSE(device->EnableMicrophone(true));
    EXPECT_FALSE(device->StartMicrophoneDiffusion());
    device->Suspend(false);
    EXPECT_TRUE(device->EnableMicrophone(true));
}

TEST_F(MicrophoneTest, ActivityLevelAndTheBlocksTheSpectrumIsTakenOver)
{
    ASSERT_TRUE(device->EnableMicrophoneSpectrumAnalyzer(true));
    EXPECT_TRUE(device->EnableMicrophoneSpectrumAnalyzer(true)) << "already on";
    EXPECT_TRUE(device->IsMicrophoneSpectrumAnalyzerEnabled());
    device->SetMicrophoneSpectrumWidth(16);

    std::vector<s16> small(127, 100);
    small[60] = -32768;
    AddCosine(small, BandFrequency(3, 16, 512), 0, 127);
    small[60] = -32768;
    Capture(small);
    EXPECT_FLOAT_EQ(device->GetMicrophoneActivityLevel(), 1.0f) << "-32768 counts as 32768";
    EXPECT_EQ(Levels(), std::vector<f32>(16, 0.0f)) << "127 samples make no spectrum";

    // 1000 samples are analysed over their first 512: band 3 sounds there, band 9 after.
    std::vector<s16> block(1000, 0);
    AddCosine(block, BandFrequency(3, 16, 512), 256, 512);
    AddCosine(block, BandFrequency(9, 16, 512), 512, 1000);
    Capture(block);
    std::vector<f32> levels = Levels();
    EXPECT_GT(levels[3], 20.0f);
    EXPECT_LT(levels[9], levels[3] / 4);
    EXPECT_NEAR(device->GetMicrophoneActivityLevel(), 20000.0f / 32768.0f, 0.001f);

    // 3000 samples over their first 1024.
    std::vector<s16> longer(3000, 0);
    AddCosine(longer, BandFrequency(9, 16, 1024), 512, 1024);
    AddCosine(longer, BandFrequency(3, 16, 1024), 1024, 3000);
    Capture(longer);
    levels = Levels();
    EXPECT_GT(levels[9], 20.0f);
    EXPECT_LT(levels[3], levels[9] / 4);

    const f32 level = device->GetMicrophoneActivityLevel();
    Capture({});
    EXPECT_EQ(device->GetMicrophoneActivityLevel(), level) << "no block, no change";
    EXPECT_TRUE(device->EnableMicrophoneSpectrumAnalyzer(false));
    EXPECT_FALSE(device->IsMicrophoneSpectrumAnalyzerEnabled());
}

TEST_F(MicrophoneTest, AToneRaisesItsOwnBand)
{
    ASSERT_TRUE(device->EnableMicrophoneSpectrumAnalyzer(true));
    device->SetMicrophoneSpectrumWidth(32);
    for (u32 band : {0u, 5u, 17u, 30u})
    {
        std::vector<s16> block(2048, 0);
        AddCosine(block, BandFrequency(band, 32, 1024), 0, 2048, 8000);
        Capture(block);
        const std::vector<f32> levels = Levels();
        for (u32 other = 0; other < 32; ++other)
        {
            if (other != band)
            {
                EXPECT_GT(levels[band], levels[other]) << "band " << band << " against " << other;
            }
        }
    }
}

TEST_F(MicrophoneTest, ARecordingIsStoredAsANormalisedMusicFile)
{
    ASSERT_TRUE(device->StartMicrophoneRecordingAsMusic(String("Take1")));
    EXPECT_TRUE(device->IsMicrophoneCapturing());
    EXPECT_FALSE(device->IsMicrophoneDiffusing());
    EXPECT_FALSE(device->StartMicrophoneDiffusion()) << "one capture at a time";
    EXPECT_FALSE(device->StartMicrophoneRecordingAsMusic(String("Take2")));
    const std::vector<s16> tone = SoundTest::Tone(440, 1.0f, 11025, 0.25f);
    for (size_t at = 0; at < tone.size(); at += 1000)
        Capture(
            std::vector<s16>(tone.begin() + (long)at, tone.begin() + (long)std::min(at + 1000, tone.size())));
    EXPECT_TRUE(device->IsMicrophoneCapturing()) << "the running recording goes on";
    device->StopMicrophoneCapture();
    EXPECT_FALSE(device->IsMicrophoneCapturing());

    ASSERT_EQ(stored.size(), 1u);
    const std::string name = stored.begin()->first;
    EXPECT_EQ(name.substr(name.size() - 9), "Take1.mus");
    TestTempDir dir;
    TestTempDir::WriteFile(dir / "take.ogg", stored.begin()->second);
    int status = -1;
    SoundTest::Run("ogginfo '" + (dir / "take.ogg") + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string raw = SoundTest::OggdecRaw(stored.begin()->second);
    ASSERT_EQ(raw.size(), tone.size() * 2) << "the recorded length";
    s32 peak = 0;
    for (size_t i = 0; i < raw.size(); i += 2)
        peak = std::max(peak, std::abs((s32)(s16)(u16)((u8)raw[i] | (u8)raw[i + 1] << 8)));
    EXPECT_GT(peak, 29000) << "normalised from a quarter of full scale";
}

// The microphone rate changed while a recording runs, and the microphone enabled again:
// the recording goes on at the rate it was captured at, whole, and the new rate opens the
// capture only once it has ended.
TEST_F(MicrophoneTest, ARecordingKeepsTheRateItWasCapturedAt)
{
    struct Case
    {
        u32 from, to;
    } cases[] = {{11025, 44100}, {44100, 8000}};
    for (const Case &c : cases)
    {
        stored.clear();
        device->SetMicrophoneRate(c.from);
        ASSERT_TRUE(device->EnableMicrophone(true));
        ASSERT_EQ(source.asked.back(), c.from);
        ASSERT_TRUE(device->StartMicrophoneRecordingAsMusic(String("Take")));
        const std::vector<s16> tone = SoundTest::Tone(440, 3.0f, c.from);
        const size_t third = tone.size() / 3;
        CaptureInBlocks(tone, 0, third, c.from);
        device->SetMicrophoneRate(c.to);
        CaptureInBlocks(tone, third, 2 * third, c.from);
        source.asked.clear();
        ASSERT_TRUE(device->EnableMicrophone(true));
        EXPECT_EQ(source.asked, std::vector<u32>{c.from}) << "reopened at the recording's rate";
        CaptureInBlocks(tone, 2 * third, tone.size(), c.from);
        EXPECT_EQ(device->GetMicrophoneRate(), c.to) << "kept for the next capture";
        device->StopMicrophoneCapture();

        ASSERT_EQ(stored.size(), 1u) << c.from;
        TestTempDir dir;
        const std::string file = dir / "take.ogg";
        TestTempDir::WriteFile(file, stored.begin()->second);
        const std::string info = SoundTest::Run("ogginfo '" + file + "' 2>&1");
        EXPECT_NE(info.find("Rate: " + std::to_string(c.from) + "\n"), std::string::npos) << info;
        EXPECT_NEAR(SoundTest::SoxStat(file, "Length (seconds)"), 3.0, 0.001) << c.from;
        EXPECT_NEAR(SoundTest::SoxStat(file, "Rough   frequency", 0.5, 2.0), 440.0, 10.0) << c.from;

        source.asked.clear();
        ASSERT_TRUE(device->EnableMicrophone(true));
        EXPECT_EQ(source.asked, std::vector<u32>{c.to}) << "the new rate from the next capture on";
    }
}

// Half a minute taken a frame's block at a time, coded at the lowest quality (no room set
// aside for the coded pages): the PCM and the pages each allocate a few times what they hold,
// not once per block or page.
TEST_F(MicrophoneTest, ALongRecordingAllocatesInProportionToItsLength)
{
    device->SetRecordingQuality(0.0f);
    ASSERT_TRUE(device->StartMicrophoneRecordingAsMusic(String("Long")));
    const std::vector<s16> block = SoundTest::Tone(440, 0.05f, 11025, 0.5f);
    const u32 blocks = 600;
    Memory::TrackRequestedBytes(true);
    for (u32 i = 0; i < blocks; ++i)
        Capture(block);
    const u64 capturing = Memory::GetRequestedBytes();
    const u64 recorded = (u64)blocks * block.size() * 2;
    EXPECT_EQ(device->GetMicrophoneBuffer().GetSize(), recorded);
    Memory::TrackRequestedBytes(true);
    device->StopMicrophoneCapture();
    const u64 coding = Memory::GetRequestedBytes();
    Memory::TrackRequestedBytes(false);
    // Room that doubles as it grows: all the blocks it was given add up to less than twice
    // the last, which is less than twice what it holds.
    EXPECT_LT(capturing, 4 * recorded);
    ASSERT_EQ(stored.size(), 1u);
    const std::string &coded = stored.begin()->second;
    EXPECT_LT(coding, 4 * coded.size());
    EXPECT_EQ(SoundTest::OggdecRaw(coded).size(), recorded) << "every block recorded";
}

TEST_F(MicrophoneTest, RecordingsWithoutNameOrDataStoreNothing)
{
    ASSERT_TRUE(device->StartMicrophoneRecordingAsMusic(String("")));
    Capture(SoundTest::Tone(440, 0.1f, 11025));
    device->StopMicrophoneCapture();
    ASSERT_TRUE(device->StartMicrophoneRecordingAsMusic(String("Empty")));
    device->StopMicrophoneCapture();
    EXPECT_TRUE(stored.empty());
}

TEST_F(MicrophoneTest, NormalisationScalesThePeakToFullScale)
{
    struct Case
    {
        std::vector<s16> in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{16384, -8192, 1}, {32767, -16383, 1}},
        {{-1000, 10, 0}, {-32766, 327, 0}}, // the gain 32.767 in single precision, truncated
        {{32767, -5, 3}, {32767, -5, 3}},
        {{-32768, 100}, {-32768, 100}},
    };
    for (const Case &c : cases)
    {
        Buffer &pcm = device->GetMicrophoneBuffer();
        pcm.SetSize(0);
        pcm.Append((u32)(c.in.size() * 2), c.in.data());
        device->NormalizeRecording();
        EXPECT_EQ(SoundTest::Samples(pcm), c.out) << c.in[0];
    }
    device->GetMicrophoneBuffer().SetSize(0);
}

TEST_F(MicrophoneTest, ADiffusionCodesTheVoiceForTheSender)
{
    device->SetRecordingQuality(0.0f);
    EXPECT_FALSE(device->StartMicrophoneDiffusion()) << "the encoder needs a quality";
    EXPECT_FALSE(device->IsMicrophoneCapturing());
    EXPECT_EQ(device->GetDiffusionStream(), nullptr);
    device->SetRecordingQuality(0.3f);
    ASSERT_TRUE(device->StartMicrophoneDiffusion());
    EXPECT_TRUE(device->IsMicrophoneDiffusing());
    EXPECT_FALSE(device->StartMicrophoneRecordingAsMusic(String("Take"))) << "one capture at a time";
    SNDStream *stream = device->GetDiffusionStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetMode(), SNDStream::kModeEncode);
    EXPECT_EQ(stream->GetChannelCount(), 1);
    EXPECT_EQ(stream->GetSampleRate(), 11025);
    EXPECT_FLOAT_EQ(stream->GetQuality(), 0.3f);
    EXPECT_TRUE(device->GetConverterThread().IsListed(stream));

    Capture(SoundTest::Tone(440, 0.25f, 11025));
    auto coded = [&]
    {
        device->LockMicrophoneBuffer();
        const u32 size = device->GetMicrophoneBuffer().GetSize();
        device->UnlockMicrophoneBuffer();
        return size;
    };
    ASSERT_TRUE(SoundTest::WaitFor([&] { return coded() != 0; }));
    device->LockMicrophoneBuffer();
    Buffer &out = device->GetMicrophoneBuffer();
    EXPECT_EQ(out.GetData()[0], 0x55) << "ADPCM blocks";
    EXPECT_EQ(out.GetSize() % 260, 0u);
    device->ClearMicrophoneBuffer();
    EXPECT_EQ(out.GetSize(), 0u);
    device->UnlockMicrophoneBuffer();

    device->StopMicrophoneCapture();
    EXPECT_FALSE(device->IsMicrophoneDiffusing());
    EXPECT_FALSE(device->GetConverterThread().IsListed(stream));
    EXPECT_EQ(device->GetDiffusionStream(), stream) << "kept until the next start";
    ASSERT_TRUE(device->StartMicrophoneDiffusion());
    EXPECT_TRUE(device->GetConverterThread().IsListed(device->GetDiffusionStream()));
    device->StopMicrophoneCapture();
}

// A diffusion's stream codes at the rate its voice is captured at: the capture's when it
// starts, kept through a new microphone rate and a new enable; started with the microphone
// off, the rate the microphone then opens at, a fallback one too.
TEST_F(MicrophoneTest, ADiffusionCodesAtTheRateItsVoiceIsCapturedAt)
{
    ASSERT_TRUE(device->StartMicrophoneDiffusion());
    CaptureInBlocks(SoundTest::Tone(440, 0.2f, 11025), 0, 2205);
    device->SetMicrophoneRate(44100);
    source.asked.clear();
    ASSERT_TRUE(device->EnableMicrophone(true));
    EXPECT_EQ(source.asked, std::vector<u32>{11025});
    EXPECT_EQ(device->GetDiffusionStream()->GetSampleRate(), 11025);
    EXPECT_EQ(device->GetMicrophoneBufferRate(), 11025u);
    device->StopMicrophoneCapture();

    struct Case
    {
        std::vector<u32> openRates;
        u32 rate;
    } cases[] = {{{}, 22050}, {{8000}, 8000}};
    for (const Case &c : cases)
    {
        ASSERT_TRUE(device->EnableMicrophone(false));
        source.openRates = c.openRates;
        device->SetMicrophoneRate(11025);
        ASSERT_TRUE(device->StartMicrophoneDiffusion());
        device->SetMicrophoneRate(22050);
        ASSERT_TRUE(device->EnableMicrophone(true));
        SNDStream *stream = device->GetDiffusionStream();
        EXPECT_EQ(stream->GetSampleRate(), c.rate);
        EXPECT_EQ(device->GetMicrophoneBufferRate(), c.rate);
        EXPECT_TRUE(device->GetConverterThread().IsListed(stream));
        EXPECT_TRUE(device->IsMicrophoneDiffusing());
        CaptureInBlocks(SoundTest::Tone(440, 0.25f, c.rate), 0, c.rate / 4, c.rate);
        ASSERT_TRUE(SoundTest::WaitFor(
            [&]
            {
                device->LockMicrophoneBuffer();
                const u32 size = device->GetMicrophoneBuffer().GetSize();
                device->UnlockMicrophoneBuffer();
                return size != 0;
            }))
            << "the voice is coded";
        device->StopMicrophoneCapture();
    }
    source.openRates.clear();
}
