// A movie's sound track heard in the WAV file of OpenAL Soft's wave-file driver: the movie
// player thread decodes it into the movie's streaming slot and the sound device plays it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

TEST(SNDDeviceOutput, AMoviesSoundTrackIsHeardWhileItPlays)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Wave);
    TestTempDir dir;
    Kernel *kernel = Kernel::GetInstance();
    DeviceContext::Install(*kernel);
    ASSERT_TRUE(kernel->Init(1));
    kernel->SetDataPath(String(dir.Path().c_str()));
    PlatformSettings::Get().headless = true;
    ASSERT_TRUE(PlatformEvents::Init());
    ASSERT_TRUE(
        DeviceContext::Get().graphicsDevice->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false, false));
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    ASSERT_TRUE(sound->Init());
    sound->SetMasterVolume(1.0f);

    MovieTest::MovieSettings settings;
    settings.frames = 50;
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "tone.ogg", MovieTest::WriteMovie(settings)));
    MOVMovie *movie = DeviceContext::Get().movieDevice->CreateExternalMovie(String("tone.ogg"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetAudioRate(), 22050u);
    // The main thread's share: the sound device's frame and the movie's uploads.
    EXPECT_TRUE(SoundTest::WaitFor(
        [&]
        {
            sound->Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
            movie->GetTexture();
            return movie->IsPaused();
        }))
        << "the movie did not play to its end";
    SoundTest::Sleep(0.3);
    movie->Release();
    sound->Shutdown();
    const std::string wave = dir / "movie.wav";
    ASSERT_EQ(std::rename(SoundTest::WaveFile().c_str(), wave.c_str()), 0);
    kernel->Shutdown();
    PlatformEvents::Shutdown();

    const double amplitude = SoundTest::SoxStat(wave, "Maximum amplitude");
    ASSERT_FALSE(std::isnan(amplitude)) << "sox is needed (scripts/install-deps.sh)";
    EXPECT_GT(amplitude, 0.2);
    // Half a second in the middle of the tone, wherever the device's start put it: on a
    // loaded machine the device opens late and writes silence long after the tone ends.
    const std::vector<s16> samples = SoundTest::WaveSamples(wave);
    s32 peak = 0;
    const size_t start = SoundTest::Onset(samples, peak);
    const double middle = (start + SoundTest::EndOfSound(samples, peak)) / 2 / 44100.0;
    const double frequency = SoundTest::SoxStat(wave, "Rough   frequency", middle - 0.25, 0.5);
    EXPECT_NEAR(frequency, 440.0, 440.0 * 0.03);
}
