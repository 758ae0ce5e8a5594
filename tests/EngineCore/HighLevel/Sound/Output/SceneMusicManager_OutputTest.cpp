// Scene music heard in the wave driver's WAV file: a cross-fade from a 330 Hz music to a
// 660 Hz one, measured with sox before and after the fade.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
typedef std::chrono::steady_clock Clock;

class SceneMusicOutputTest : public KernelSoundFixture
{
  protected:
    SceneMusicOutputTest() : KernelSoundFixture(SoundTest::Driver::Wave) {}
    // Updates the manager every 10 ms for `seconds` of real time.
    void Run(SceneMusicManager &manager, double seconds)
    {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(seconds));
        Clock::time_point last = Clock::now();
        while (Clock::now() < end)
        {
            SoundTest::Sleep(0.01);
            const Clock::time_point now = Clock::now();
            manager.Update((f32)std::chrono::duration<double>(now - last).count());
            device->Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
            last = now;
        }
    }
};
} // namespace

TEST_F(SceneMusicOutputTest, ACrossFadeGoesFromTheOldMusicToTheNew)
{
    device->SetMasterVolume(1.0f);
    SceneMusicManager manager;
    for (const auto &music : {std::make_pair("low", 330.0f), std::make_pair("high", 660.0f)})
    {
        ASSERT_TRUE(WriteResource("Musics", music.first, "mus", OggTone(3.0f, 22050, music.second)));
        SNDMusic *loaded = Get<SNDMusic>(kResourceMusic, music.first);
        ASSERT_NE(loaded, nullptr);
        manager.AddMusic(loaded);
        loaded->Release();
    }
    manager.SetVolume(1.0f, 0.0f);
    manager.Play(0, 0.0f);
    const Clock::time_point played = Clock::now();
    Run(manager, 1.2);
    // Seconds from the first music's start to the fade's; the WAV file is measured from
    // where the first music is heard, since the device may start late on a loaded machine.
    const double fadeStart = std::chrono::duration<double>(Clock::now() - played).count();
    manager.Play(1, 2.0f);
    Run(manager, 2.8);
    manager.Clear();
    device->StopAllChannels();
    device->Shutdown();

    const std::string wav = SoundTest::WaveFile();
    s32 peak = 0;
    const double onset = SoundTest::Onset(SoundTest::WaveSamples(wav), peak) / 44100.0;
    const double before = SoundTest::SoxStat(wav, "Rough   frequency", onset + fadeStart - 0.6, 0.4);
    const double after = SoundTest::SoxStat(wav, "Rough   frequency", onset + fadeStart + 2.3, 0.4);
    ASSERT_FALSE(std::isnan(before)) << "sox is needed (scripts/install-deps.sh)";
    EXPECT_NEAR(before, 330.0, 330.0 * 0.05);
    EXPECT_NEAR(after, 660.0, 660.0 * 0.05);
}
