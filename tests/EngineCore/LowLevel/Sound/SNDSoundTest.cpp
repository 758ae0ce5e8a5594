// SNDSound from the pack: the file-image loader, the background Ogg Vorbis decode that the
// resource factory completes, and the waits of the users that need the buffer at once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/OGGDecompressorThread.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// A WAV file of 8-bit mono samples at 22050 Hz, `total` bytes long in all.
std::string Wave8(u32 total)
{
    // The headers take 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the data
    // chunk's head. A total below 44 would wrap around, as the type is unsigned.
    const u32 data = total - 44;
    auto u32le = [](u32 v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; };
    std::string bytes = "RIFF" + u32le(total - 8) + "WAVEfmt " + u32le(16);
    // The explicit length of 4 is needed because the literals contain zero bytes, at which a plain
    // C string would end. The fields are PCM, one channel, 22050 samples and 22050 bytes a second,
    // one byte per frame and 8 bits per sample.
    bytes +=
        std::string("\x01\x00\x01\x00", 4) + u32le(22050) + u32le(22050) + std::string("\x01\x00\x08\x00", 4);
    bytes += "data" + u32le(data);
    // 8-bit WAV samples are unsigned with silence at 128, so the wave stays between 28 and 228 and
    // never clips.
    for (u32 i = 0; i < data; ++i)
        bytes.push_back((char)(128 + (s32)(100 * std::sin(i * 0.1))));
    return bytes;
}

class SNDSoundTest : public KernelSoundFixture
{
};
} // namespace

TEST_F(SNDSoundTest, BigFilesWarnAndLoadAlike)
{
    const struct
    {
        u32 bytes;
        bool warns;
    } cases[] = {{102400, false}, {102401, true}};
    // The two sizes sit on both sides of the limit: 102400 bytes load silently, one byte more
    // gives the warning. Both must load.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.bytes);
        const std::string name = "wave" + std::to_string(c.bytes);
        ASSERT_TRUE(WriteResource("Sounds", name, "snd", Wave8(c.bytes)));
        log.Clear();
        SNDSound *sound = Get<SNDSound>(kResourceSound, name.c_str());
        ASSERT_NE(sound, nullptr);
        EXPECT_NE(sound->GetBuffer(), 0u);
        // One byte is one sample, so 102400 bytes last (102400 - 44) / 22050, about 4.642 seconds.
        EXPECT_NEAR(sound->GetDuration(), (c.bytes - 44) / 22050.0f, 1e-3f);
        const std::string warning =
            "Loading a big sound file : '" + name + "' (" + std::to_string(c.bytes) + " bytes)";
        EXPECT_EQ(log.Logged(kLogLoadSave, warning), c.warns);
        sound->Release();
    }
}

TEST_F(SNDSoundTest, AWaveFileHasTheDurationSoxReports)
{
    const std::string wav = TestTempDir::ReadFile(SoundTest::Fixture("tone-22050.wav"));
    ASSERT_TRUE(WriteResource("Sounds", "tone", "snd", wav));
    SNDSound *sound = Get<SNDSound>(kResourceSound, "tone");
    ASSERT_NE(sound, nullptr);
    // Unlike an Ogg Vorbis sound, a WAV is complete as soon as it is loaded, with no decode left
    // to wait for.
    EXPECT_FALSE(sound->IsBackgroundLoading());
    const double sox = SoundTest::SoxStat(SoundTest::Fixture("tone-22050.wav"), "Length (seconds)");
    ASSERT_FALSE(std::isnan(sox)) << "sox is needed (scripts/install-deps.sh)";
    EXPECT_NEAR(sound->GetDuration(), sox, 1e-4);
    // Saving writes nothing and succeeds.
    EXPECT_TRUE(sound->Save());
    // The stored file must still be byte for byte what was written before the load.
    EXPECT_EQ(ReadData("Resources/Sounds/tone.snd"), wav);
    sound->Release();
}

TEST_F(SNDSoundTest, AnOggVorbisSoundDecodesInTheBackgroundToWhatOggdecGives)
{
    const std::string ogg = OggTone(1.0f);
    ASSERT_TRUE(WriteResource("Sounds", "ogg", "snd", ogg));
    SNDSound *sound = Get<SNDSound>(kResourceSound, "ogg");
    ASSERT_NE(sound, nullptr);
    // The duration is already known here, while the buffer does not exist until the decode is
    // completed.
    EXPECT_NEAR(sound->GetDuration(), 1.0f, 1e-3f);
    // The decoder stays until the factory completes the sound on a later frame.
    EXPECT_TRUE(sound->IsBackgroundLoading());
    EXPECT_EQ(sound->GetBuffer(), 0u);
    EXPECT_EQ(factory->GetPendingResourceCount(), 1u);
    // ReleasePendingResources returns how many resources still wait, so it is called repeatedly
    // until it reports 0. That call also completes the sound, which is why the buffer is checked
    // only afterwards.
    ASSERT_TRUE(SoundTest::WaitFor([&] { return factory->ReleasePendingResources() == 0; }));
    EXPECT_FALSE(sound->IsBackgroundLoading());
    ASSERT_NE(sound->GetBuffer(), 0u);
    const std::string pcm = SoundTest::OggdecRaw(ogg);
    ASSERT_FALSE(pcm.empty()) << "oggdec is needed (scripts/install-deps.sh)";
    ALint size = 0, rate = 0, channels = 0;
    alGetBufferi(sound->GetBuffer(), AL_SIZE, &size);
    alGetBufferi(sound->GetBuffer(), AL_FREQUENCY, &rate);
    alGetBufferi(sound->GetBuffer(), AL_CHANNELS, &channels);
    // AL_SIZE counts bytes, as does the raw output of oggdec, so equal sizes mean that no sample
    // was lost or added.
    EXPECT_EQ((size_t)size, pcm.size());
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 1);
    sound->Release();
}

TEST_F(SNDSoundTest, UsersOfTheBufferWaitForTheDecode)
{
    ASSERT_TRUE(WriteResource("Sounds", "ogg", "snd", OggTone(2.0f)));
    SNDSound *sound = Get<SNDSound>(kResourceSound, "ogg");
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->IsBackgroundLoading());
    // Playing completes the sound first: the channel starts with the whole buffer.
    const s32 channel = device->PlaySound(sound, 1.0f, false, 0.5f, nullptr, 0.0f, 1.0f, 0.0f);
    // Sounds play on channel 8 or above.
    EXPECT_GE(channel, 8);
    EXPECT_FALSE(sound->IsBackgroundLoading());
    EXPECT_NE(sound->GetBuffer(), 0u);
    device->StopChannel(channel);
    // Reload waits for its own decode too, and the factory then finds nothing pending.
    ASSERT_TRUE(sound->Reload());
    // The first reload has just started a decode, so this one meets it under way. The sound must
    // still be pending once and not twice, which the count of 1 below checks.
    ASSERT_TRUE(sound->Reload());
    EXPECT_TRUE(sound->IsBackgroundLoading());
    EXPECT_EQ(factory->GetPendingResourceCount(), 1u);
    ASSERT_TRUE(SoundTest::WaitFor([&] { return factory->ReleasePendingResources() == 0; }));
    EXPECT_NE(sound->GetBuffer(), 0u);
    sound->Release();
}

TEST_F(SNDSoundTest, SoundsThatCannotLoad)
{
    // An Ogg Vorbis stream without samples: no sound, but its duration is known.
    ASSERT_TRUE(WriteResource("Sounds", "empty", "snd", SoundTest::EncodeOgg({}, 22050)));
    // The sound is made by hand instead of through Get, so that the object can still be examined
    // after its load has failed.
    SNDSound *empty = static_cast<SNDSound *>(factory->InstantiateResource(kResourceSound));
    ASSERT_NE(empty, nullptr);
    empty->SetName(String("empty"));
    EXPECT_FALSE(empty->Load());
    EXPECT_FALSE(empty->IsBackgroundLoading());
    EXPECT_EQ(empty->GetBuffer(), 0u);
    EXPECT_EQ(empty->GetDuration(), 0.0f);
    empty->Release();

    // Without an initialised device nothing loads.
    ASSERT_TRUE(
        WriteResource("Sounds", "tone", "snd", TestTempDir::ReadFile(SoundTest::Fixture("tone-22050.wav"))));
    // The shutdown comes after the file is written and after the empty sound's checks, so the
    // missing device is what makes the next load fail.
    device->Shutdown();
    SNDSound *sound = static_cast<SNDSound *>(factory->InstantiateResource(kResourceSound));
    sound->SetName(String("tone"));
    EXPECT_FALSE(sound->Load());
    sound->Release();

    log.Clear();
    // Only the next allocation fails, which is the one Create needs for the sound. The output
    // pointer must stay null, and the log, cleared just before, must hold exactly one message.
    Memory::FailNextAllocations(1);
    Resource *none = nullptr;
    EXPECT_FALSE(SNDSound::Create(&none));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(log.channels,
              (std::vector<std::pair<u32, std::string>>{{0, "Not enough memory to allocate sound"}}));
}

// Buffers play mono or stereo: a sound of more channels would be handed over as stereo,
// garbled and too long. It is refused at the load, with its name; and a buffer of raw PCM of
// such a count is refused by the device whoever asks.
TEST_F(SNDSoundTest, SoundsOfMoreChannelsThanTheDevicePlaysAreRefused)
{
    const struct
    {
        u32 channels;
        bool loads;
    } cases[] = {{1, true}, {2, true}, {3, false}, {6, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.channels);
        const std::string name = "tone" + std::to_string(c.channels);
        const std::string ogg = SoundTest::EncodeVorbis(c.channels, 22050, 0.25f);
        ASSERT_FALSE(ogg.empty());
        ASSERT_TRUE(WriteResource("Sounds", name, "snd", ogg));
        log.Clear();
        SNDSound *sound = Get<SNDSound>(kResourceSound, name.c_str());
        const std::string warning = "Sound '" + name + "': it has " + std::to_string(c.channels) +
                                    " channels, more than sound devices play: it is not loaded";
        // The comparison works both ways: a refused count must give the warning and a playable one
        // must not.
        EXPECT_EQ(log.Logged(kLogLoadSave, warning), !c.loads);
        if (!c.loads)
        {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr);
        // Here the sound itself is asked to finish, without going through the factory's list of
        // pending resources.
        ASSERT_TRUE(SoundTest::WaitFor([&] { return sound->FinishBackgroundLoad(); }));
        ASSERT_NE(sound->GetBuffer(), 0u);
        // The channel count and the duration are read back from the buffer: stereo data taken as
        // mono would last twice as long, 0.5 seconds instead of 0.25.
        EXPECT_EQ(BufferInt(sound->GetBuffer(), AL_CHANNELS), (ALint)c.channels);
        EXPECT_NEAR(device->GetBufferDuration(sound->GetBuffer()), 0.25f, 1e-3f);
        sound->Release();
    }

    // Raw samples skip the file loader and its check, so this reaches the device's own refusal.
    // The buffer name must stay 0.
    const std::vector<s16> pcm = SoundTest::Tone(440, 0.25f, 22050, 0.5f, 6);
    u32 buffer = 0;
    log.Clear();
    EXPECT_FALSE(device->CreateBuffer(buffer, pcm.data(), (u32)(pcm.size() * 2), true, 6, 22050));
    EXPECT_EQ(buffer, 0u);
    EXPECT_TRUE(log.Logged(kLogNone, "Too many audio channels (1 or 2 supported)"));
}

// Probing must announce the format, duration and decoded size that a full decode then delivers,
// with oggdec as the reference for both.
TEST(SNDDeviceOgg, ProbeAndDecodeTheWholeFile)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
    const std::string ogg = SoundTest::EncodeOgg(SoundTest::Tone(440, 0.5f, 11025), 11025);
    u32 channels = 0, rate = 0;
    f32 duration = 0.0f;
    u64 bytes = 0;
    ASSERT_TRUE(SNDDevice::ProbeOgg(ogg.data(), (u32)ogg.size(), channels, rate, duration, bytes));
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(rate, 11025u);
    EXPECT_NEAR(duration, 0.5f, 1e-3f);
    const std::string pcm = SoundTest::OggdecRaw(ogg);
    ASSERT_FALSE(pcm.empty()) << "oggdec is needed (scripts/install-deps.sh)";
    EXPECT_EQ(bytes, pcm.size());
    // Two kinds of bad input: data shorter than the four-byte page mark, and a correct mark with
    // no valid page behind it.
    EXPECT_FALSE(SNDDevice::ProbeOgg("Ogg", 3, channels, rate, duration, bytes));
    EXPECT_FALSE(SNDDevice::ProbeOgg("OggSxxxxxxxx", 12, channels, rate, duration, bytes));

    // The 128 spare bytes make the capacity larger than the sound, so the length has to come from
    // the written count and not from the buffer's size.
    std::string out(pcm.size() + 128, '\0');
    u32 written = 0;
    ASSERT_TRUE(SNDDevice::DecodeOggFile(ogg.data(), (u32)ogg.size(), (u32)out.size(), &out[0], written));
    EXPECT_EQ(out.substr(0, written), pcm);
    // A block that passes the capacity is dropped, and the result says so.
    ASSERT_FALSE(
        SNDDevice::DecodeOggFile(ogg.data(), (u32)ogg.size(), (u32)pcm.size() - 1, &out[0], written));
    EXPECT_LT(written, pcm.size());
    EXPECT_EQ(out.substr(0, written), pcm.substr(0, written));
    EXPECT_FALSE(SNDDevice::DecodeOggFile("RIFF....", 8, 100, &out[0], written));
    // A file that is not Ogg must reset the count, which still holds the value of the decode
    // before.
    EXPECT_EQ(written, 0u);
}
