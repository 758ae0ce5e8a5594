// What the sound device plays, heard in the WAV file of OpenAL Soft's wave-file driver and
// measured with sox; and a driver that does not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDStreamTestSupport.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// The seconds of sound the wave driver has written to its file so far from the first sample
// above `threshold` on (0 before it): the driver writes as the mixer runs, which a loaded
// machine may hold back for long after the sound was started.
double SecondsHeard(s32 threshold)
{
    const std::string bytes = TestTempDir::ReadFile(SoundTest::WaveFile());
    const size_t data = bytes.find("data");
    if (data == std::string::npos || data > 128)
        return 0.0;
    const size_t count = (bytes.size() - data - 8) / 2;
    for (size_t i = 0; i < count; ++i)
    {
        const u8 *at = reinterpret_cast<const u8 *>(bytes.data() + data + 8 + 2 * i);
        if (std::abs((s32)(s16)(at[0] | at[1] << 8)) > threshold)
            return double(count - i) / 44100.0;
    }
    return 0.0;
}

// Plays a one-second 440 Hz buffer at `gain` on a device of its own until the WAV file holds
// half a second of it (the tests' bound at most), and keeps the file under `keep`; false when
// the device could not play it.
bool PlayTone(f32 gain, const std::string &keep)
{
    SNDDevice device;
    if (!device.Init())
        return false;
    device.SetMasterVolume(1.0f);
    const std::vector<s16> pcm = SoundTest::Tone(440, 1.0f, 44100);
    u32 buffer = 0;
    if (!device.CreateBuffer(buffer, pcm.data(), (u32)(pcm.size() * 2), true, 1, 44100))
        return false;
    SNDSound sound;
    sound.AttachBuffer(buffer, device.GetBufferDuration(buffer));
    const s32 channel = device.PlaySound(&sound, gain, false, 0.5f, nullptr, 0.0f, 1.0f, 0.0f);
    // A tenth of the tone's amplitude.
    const bool heard = SoundTest::WaitFor([&] { return SecondsHeard(s32(gain * 0.5f * 32767 / 10)) >= 0.5; });
    device.Shutdown();
    return heard && channel >= 8 && std::rename(SoundTest::WaveFile().c_str(), keep.c_str()) == 0;
}
} // namespace

TEST(SNDDeviceOutput, AToneIsHeardAtItsFrequencyAndGain)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Wave);
    TestTempDir dir;
    ASSERT_TRUE(PlayTone(1.0f, dir / "full.wav"));
    ASSERT_TRUE(PlayTone(0.25f, dir / "quarter.wav"));

    s32 peak = 0;
    const double onset = SoundTest::Onset(SoundTest::WaveSamples(dir / "full.wav"), peak) / 44100.0;
    const double frequency = SoundTest::SoxStat(dir / "full.wav", "Rough   frequency", onset + 0.05, 0.2);
    ASSERT_FALSE(std::isnan(frequency)) << "sox is needed (scripts/install-deps.sh)";
    EXPECT_NEAR(frequency, 440.0, 440.0 * 0.02);
    const double full = SoundTest::SoxStat(dir / "full.wav", "Maximum amplitude");
    const double quarter = SoundTest::SoxStat(dir / "quarter.wav", "Maximum amplitude");
    EXPECT_GT(full, 0.2);
    EXPECT_NEAR(quarter / full, 0.25, 0.25 * 0.05);
}

TEST(SNDDeviceOutput, ALoopingMusicPlaysAcrossItsLoopPointsWithoutAGap)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Wave);
    const std::string ogg = SoundTest::EncodeOgg(SoundTest::Tone(440, 0.2f, 44100), 44100);
    {
        SNDDevice device;
        ASSERT_TRUE(device.Init());
        device.SetMasterVolume(1.0f);
        u32 stream = 0;
        ASSERT_TRUE(device.CreateMusicStream(stream, ogg.data(), (u32)ogg.size()));
        SNDMusic music;
        music.AttachStream(stream);
        ASSERT_EQ(device.PlayMusic(&music, 1.0f, true, 1.0f, 0.0f), 0);
        // 64 buffers hold many loops of it: no refill is needed.
        SoundTest::Sleep(0.8);
        device.Shutdown();
    }
    const std::vector<s16> samples = SoundTest::WaveSamples(SoundTest::WaveFile());
    ASSERT_GT(samples.size(), 44100u / 2);
    s32 peak = 0;
    const size_t start = SoundTest::Onset(samples, peak);
    ASSERT_GT(peak, 3000);
    // The music played on over its first two loop points (0.2 s and 0.4 s) until the device
    // stopped it; an underrun would have stopped it early.
    const size_t end = SoundTest::EndOfSound(samples, peak);
    ASSERT_GT(end - start, 44100u * 45 / 100) << "the music stopped after " << (end - start) << " samples";
    // From the music's start to its end, no run of near-silent samples longer than a sine's
    // zero crossing.
    size_t run = 0, longest = 0;
    for (size_t i = start; i < end; ++i)
    {
        run = std::abs((s32)samples[i]) < peak / 50 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 6u) << "a gap of " << longest << " samples";
    EXPECT_NEAR(SoundTest::SoxStat(SoundTest::WaveFile(), "Rough   frequency", start / 44100.0 + 0.05, 0.35),
                440.0, 440.0 * 0.02)
        << "across the loop points";
}

TEST(SNDDeviceOutput, ASuspendedDeviceWritesNothing)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Wave);
    double playedFor = 0.0;
    {
        const auto start = std::chrono::steady_clock::now();
        SNDDevice device;
        ASSERT_TRUE(device.Init());
        device.SetMasterVolume(1.0f);
        const std::vector<s16> pcm = SoundTest::Tone(440, 0.2f, 44100);
        u32 buffer = 0;
        ASSERT_TRUE(device.CreateBuffer(buffer, pcm.data(), (u32)(pcm.size() * 2), true, 1, 44100));
        SNDSound sound;
        sound.AttachBuffer(buffer, device.GetBufferDuration(buffer));
        ASSERT_GE(device.PlaySound(&sound, 1.0f, true, 0.5f, nullptr, 0.0f, 1.0f, 0.0f), 8);
        SoundTest::Sleep(0.3);
        device.Suspend(true);
        playedFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SoundTest::Sleep(1.0);
        // Closed while suspended: OpenAL Soft 1.19's wave writer leaves its file position in
        // the header when paused, so what it writes after a resume lands there.
        device.Shutdown();
    }
    // What played up to the suspension; the second of suspension left no trace.
    const double seconds = SoundTest::SoxStat(SoundTest::WaveFile(), "Length (seconds)");
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, playedFor + 0.4);
    EXPECT_GT(SoundTest::SoxStat(SoundTest::WaveFile(), "Maximum amplitude"), 0.2);
}

TEST(SNDDeviceOutput, AnUnknownDriverLeavesTheDeviceUninitialised)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Unknown);
    LogCapture log;
    SNDDevice device;
    EXPECT_FALSE(device.Init());
    EXPECT_FALSE(device.IsInitialized());
    EXPECT_EQ(log.channels,
              (std::vector<std::pair<u32, std::string>>{{7, "OpenAL could not be initialized."}}));
    EXPECT_EQ(log.warnings.size(), 1u);
    SNDSound sound;
    EXPECT_EQ(device.PlaySound(&sound, 1.0f, false, 0.5f, nullptr, 0.0f, 1.0f, 0.0f), -1);
}

TEST(SNDDeviceOutput, AVoiceStreamIsHeardThroughTheConverterMix)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Wave);
    const u16 rate = 11025;
    const std::string coded = SoundTest::EncodeADPCM(SoundTest::Tone(440, 1.5f, rate, 0.5f), rate);
    {
        SNDDevice device;
        ASSERT_TRUE(device.Init());
        device.SetMasterVolume(1.0f);
        SNDStream voice;
        voice.SetMode(SNDStream::kModeDecode | SNDStream::kModeMixed);
        voice.SetChannelCount(1);
        voice.SetSampleRate(rate);
        size_t sent = 0;
        SoundTest::KeepAhead(voice, coded, sent);
        ASSERT_TRUE(device.AddSoundStream(&voice));
        EXPECT_EQ(device.GetConverterThread().GetMixedCount(), 1u);
        // The game's frames refill the streaming slot from the mix, and the voice keeps
        // coming, as from a peer.
        for (int frame = 0; frame < 100; ++frame)
        {
            SoundTest::KeepAhead(voice, coded, sent);
            device.Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
            SoundTest::Sleep(0.01);
        }
        device.RemoveSoundStream(&voice);
        device.Shutdown();
    }
    const std::vector<s16> samples = SoundTest::WaveSamples(SoundTest::WaveFile());
    s32 peak = 0;
    const size_t start = SoundTest::Onset(samples, peak);
    ASSERT_GT(peak, 3000) << "the voice was heard";
    // Live voice plays from an empty queue, so its slot runs dry for a few milliseconds when a
    // frame comes late, even on a quiet machine. The device dithers those gaps, and the noise
    // crosses zero so often that a count of crossings over a window reads 450 to 490 Hz: the
    // pitch is taken from the tone's cycles, which a gap does not change.
    EXPECT_NEAR(SoundTest::TonePitch(samples, start + 2205, start + 2205 + 7 * 4410, peak), 440.0,
                440.0 * 0.02);
}
