// The OpenAL back end on OpenAL Soft's null driver: driver report, channels, buffers,
// music, movie and network streams, refills and capture, read back through OpenAL.
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/OggMemoryStream.h"
#include "EngineCore/LowLevel/Sound/PCMCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"
#include "EngineCore/LowLevel/Sound/SNDStreamBlock.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

using SoundTest::Tone;

// Adds two helpers to the base fixture, which supplies the device. The tests act through the
// device and then read sources and buffers straight from OpenAL, so an expectation checks what the
// driver holds and not what the device believes it set.
class SNDDeviceOpenALTest : public OpenALDeviceFixture
{
  protected:
    // The decoded length of Ogg Vorbis data, in bytes.
    static u32 DecodedBytes(const std::string &ogg)
    {
        // Opens the data only to ask for its length, and gives 0 when it does not open, so a
        // caller that asserts the expected length also catches a failed encoding. Example: 0.1 s
        // at 22050 Hz mono is 2205 samples of 2 bytes, 4410 bytes.
        OggMemoryStream stream;
        stream.Clear();
        if (!stream.Open(ogg.data(), (u32)ogg.size()))
            return 0;
        const s32 length = stream.GetLengthBytes();
        stream.Close();
        return (u32)length;
    }
    // Stands for one frame of the game. The listener stays at OpenAL's default place and
    // orientation, at the origin looking down -Z with Y up, so it has no influence on the results.
    void Update() { device.Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0}); }
};

TEST(SNDDeviceOpenALReport, InitReportsTheDriverAndMakes32Sources)
{
    // The driver must be chosen before Init opens a device. This test builds its own device
    // instead of using the fixture because the log capture has to exist before the first Init,
    // whose report it reads.
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
    SNDDevice device;
    LogCapture log;
    ASSERT_TRUE(device.Init());
    const std::string dashes = "--------------------------------------------";
    std::vector<std::string> lines;
    for (const auto &entry : log.channels)
    {
        EXPECT_EQ(entry.first, 7u) << entry.second;
        lines.push_back(entry.second);
    }
    // Thirteen is two lines of dashes, five lines of names and version, and six lines of support.
    // It is an ASSERT because the indexes below would otherwise read past the end of the vector.
    ASSERT_EQ(lines.size(), 13u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], dashes);
    EXPECT_EQ(lines[1], "SND Driver Vendor : OpenAL Community");
    EXPECT_EQ(lines[2], "SND Driver : OpenAL Soft");
    // rfind with position 0 can match only at the start, so this is a prefix test: the version
    // number that follows may change with the installed library.
    EXPECT_EQ(lines[3].rfind("SND Driver Version : 1.1 ALSOFT ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "SND Output default specifier : OpenAL Soft");
    // OpenAL Soft has the capture extension but no capture device here.
    EXPECT_EQ(lines[5], "SND Capture default specifier : Unknown");
    EXPECT_EQ(lines[6], dashes);
    const std::vector<std::string> support(lines.begin() + 7, lines.end());
    EXPECT_EQ(support, (std::vector<std::string>{"SND ASA Support : No", "SND EFX Support : No",
                                                 "SND EAX 2.0 Support : No", "SND EAX 3.0 Support : No",
                                                 "SND EAX 4.0 Support : No", "SND EAX 5.0 Support : No"}));
    const SNDDeviceCapabilities &caps = device.GetCapabilities();
    EXPECT_EQ(caps.simultaneousMusicChannels, 2u);
    EXPECT_TRUE(caps.canCapture && caps.canSuspend);
    EXPECT_FALSE(caps.nativeOgg || caps.hasEFX || caps.hasASA || caps.hasEAX20);

    for (u32 channel = 0; channel < 32; ++channel)
        EXPECT_TRUE(alIsSource(SNDDeviceOpenAL::GetSource(channel))) << channel;
    // Valid channels are 0 to 31. Outside them, and for any channel asked after Shutdown below,
    // the answer is 0, which is never the name of an OpenAL source.
    EXPECT_EQ(SNDDeviceOpenAL::GetSource(32), 0u);
    log.Clear();
    EXPECT_TRUE(device.Init()) << "a second Init has nothing to do";
    EXPECT_TRUE(log.channels.empty());
    device.Shutdown();
    EXPECT_FALSE(device.IsInitialized());
    EXPECT_EQ(SNDDeviceOpenAL::GetSource(8), 0u);
}

TEST_F(SNDDeviceOpenALTest, SoundsTakeChannelsByACircularSearch)
{
    // The tone lasts 2 s so that no channel falls free by itself while the test fills them. Sounds
    // use channels 8 to 31; the first eight belong to the streams.
    SNDSound *sound = ToneSound(2.0f, 8000);
    EXPECT_EQ(Play(sound), 8);
    EXPECT_EQ(Play(sound), 9);
    EXPECT_EQ(Play(sound), 10);
    // Channel 8 is freed while 10 is the last one used. A search from the bottom would give 8
    // again, while the circular one goes on to 11 and reaches 8 only after 31.
    ASSERT_TRUE(device.StopChannel(8));
    EXPECT_EQ(Play(sound), 11) << "the search starts after the last channel used";
    for (s32 expected = 12; expected <= 31; ++expected)
        ASSERT_EQ(Play(sound), expected);
    EXPECT_EQ(Play(sound), 8) << "wrapping to the first sound channel, which is free";
    EXPECT_EQ(Play(sound), -1) << "every sound channel busy";
}

// A sound's settings on its source, whether the source is new (made by Init or by stopping a
// sound) or was changed before: the device leaves out only the calls that would set a new
// source's property to the default it already has.
TEST_F(SNDDeviceOpenALTest, ASoundsSettingsHoldOnNewAndUsedSources)
{
    SNDSound *sound = ToneSound(2.0f, 8000);
    struct Settings
    {
        Vector3 position;
        bool positioned;
        f32 rolloff, reference, gain, progress;
        bool loop;
    };
    const Settings cases[] = {
        {{1, 2, 3}, true, 2.0f, 5.0f, 0.5f, 0.25f, true},  // every property away from its default
        {{0, 0, 0}, false, 0.0f, 1.0f, 1.0f, 0.0f, false}, // as the HUD and sound.play play
        {{0, 0, 0}, true, 1.0f, 1.0f, 1.0f, 0.0f, false},  // OpenAL's defaults
    };
    for (const bool used : {false, true})
    {
        for (const Settings &c : cases)
        {
            SCOPED_TRACE(::testing::Message() << (used ? "used" : "new") << " source, rolloff " << c.rolloff);
            // This sound is played and stopped only to learn which channel the search is at. With
            // 24 sound channels, 23 more plays pass the others and the play under test lands here
            // again.
            const s32 next = Play(sound);
            ASSERT_GE(next, 8);
            ASSERT_TRUE(device.StopChannel(next));
            if (used)
            {
                // Settings a previous sound left, as a script's calls leave them.
                const ALuint source = Source(next);
                // Every value written here except the final looping state differs from the
                // source's default, so a setting that the device wrongly left out would show up as
                // a leftover in the checks below.
                alSource3f(source, AL_POSITION, 7.0f, 8.0f, 9.0f);
                alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
                alSourcef(source, AL_ROLLOFF_FACTOR, 3.0f);
                alSourcef(source, AL_REFERENCE_DISTANCE, 4.0f);
                alSourcei(source, AL_LOOPING, AL_TRUE);
                alSourcef(source, AL_GAIN, 0.25f);
                alSourcef(source, AL_PITCH, 2.0f);
                // Looping is switched off again because a looping channel counts as playing, and
                // the search has to find this one free.
                alSourcei(source, AL_LOOPING, AL_FALSE);
            }
            // The circular search comes back to that channel after the 23 others.
            for (s32 i = 0; i < 23; ++i)
            {
                const s32 other = Play(sound);
                ASSERT_NE(other, next);
                ASSERT_TRUE(device.StopChannel(other));
            }
            // The device takes a pointer to three floats, so this relies on x, y and z lying next
            // to each other in Vector3. The case without a position passes null and must end at
            // the origin, which is also what its table entry holds.
            const f32 *position = c.positioned ? &c.position.x : nullptr;
            const s32 channel =
                device.PlaySound(sound, c.gain, c.loop, 0.5f, position, c.rolloff, c.reference, c.progress);
            ASSERT_EQ(channel, next);
            EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
            EXPECT_EQ((u32)SourceInt(channel, AL_BUFFER), sound->GetBuffer());
            const Vector3 at = SourcePosition(channel);
            EXPECT_EQ(at.x, c.position.x);
            EXPECT_EQ(at.y, c.position.y);
            EXPECT_EQ(at.z, c.position.z);
            // The rolloff decides the mode: above 0.000001 the source has a place in the world, at
            // or below it the source is relative to the listener's head.
            EXPECT_EQ(SourceInt(channel, AL_SOURCE_RELATIVE), c.rolloff > 0.000001f ? AL_FALSE : AL_TRUE);
            EXPECT_FLOAT_EQ(SourceFloat(channel, AL_ROLLOFF_FACTOR), c.rolloff);
            EXPECT_FLOAT_EQ(SourceFloat(channel, AL_REFERENCE_DISTANCE), c.reference);
            EXPECT_EQ(SourceInt(channel, AL_LOOPING), c.loop ? AL_TRUE : AL_FALSE);
            EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), c.gain);
            EXPECT_FLOAT_EQ(SourceFloat(channel, AL_PITCH), 1.0f);
            // Progress is a fraction of the length: 0.25 of a 2 s tone is an offset of 0.5 s. The
            // tolerance of 0.1 s allows for what plays between the call and the reading.
            EXPECT_NEAR(SourceFloat(channel, AL_SEC_OFFSET), c.progress * sound->GetDuration(), 0.1f);
            // Stopping empties the channel: a new source, stopped, with no buffer.
            ASSERT_TRUE(device.StopChannel(channel));
            EXPECT_TRUE(alIsSource(Source(channel)));
            EXPECT_EQ(SourceInt(channel, AL_BUFFER), 0);
            EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_INITIAL);
            EXPECT_FALSE(device.IsChannelPlaying(channel));
        }
    }
}

TEST_F(SNDDeviceOpenALTest, BusyChannelsAreNeverTaken)
{
    SNDSound *sound = ToneSound(2.0f, 8000);
    // Channels divisible by three loop, so 9 and 12 both do. Channel 9 then stands for a paused
    // sound and 12 for a looping one whose source stops without the device being told.
    for (s32 i = 8; i < 32; ++i)
        ASSERT_EQ(Play(sound, 1.0f, i % 3 == 0), i);
    device.PauseChannel(9, true);
    // A looping channel that stopped is still taken until StopChannel clears its loop.
    alSourceStop(Source(12));
    ASSERT_EQ(SourceInt(12, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_TRUE(device.IsChannelPlaying(12)) << "looping counts as playing";
    EXPECT_TRUE(device.IsChannelPaused(9));

    EXPECT_EQ(Play(sound), -1);
    // The refused Play must have left every other channel as it was. Channel 12 is passed over
    // because the test itself stopped its source.
    for (s32 i = 8; i < 32; ++i)
    {
        if (i != 12)
        {
            EXPECT_EQ(SourceInt(i, AL_SOURCE_STATE), i == 9 ? AL_PAUSED : AL_PLAYING) << "channel " << i;
        }
    }
    ASSERT_TRUE(device.StopChannel(12));
    EXPECT_EQ(SourceInt(12, AL_LOOPING), AL_FALSE);
    EXPECT_EQ(Play(sound), 12);
    device.PauseChannel(9, false);
    EXPECT_EQ(SourceInt(9, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(SNDDeviceOpenALTest, ChannelSettings)
{
    SNDSound *sound = ToneSound(2.0f, 8000);
    const f32 place[3] = {3, 4, 5};
    const s32 placed = device.PlaySound(sound, 1.0f, false, 0.5f, place, 2.0f, 7.0f, 0.0f);
    const s32 flat = Play(sound);
    ASSERT_TRUE(placed >= 8 && flat >= 8);

    EXPECT_EQ(SourceInt(placed, AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_FLOAT_EQ(SourceFloat(placed, AL_ROLLOFF_FACTOR), 2.0f);
    EXPECT_FLOAT_EQ(SourceFloat(placed, AL_REFERENCE_DISTANCE), 7.0f);
    ALfloat position[3] = {};
    alGetSourcefv(Source(placed), AL_POSITION, position);
    EXPECT_EQ(std::vector<f32>(position, position + 3), (std::vector<f32>{3, 4, 5}));
    EXPECT_EQ(SourceInt(flat, AL_SOURCE_RELATIVE), AL_TRUE) << "a rolloff of 0 is head-relative";

    // Changing the rolloff later must switch the head-relative flag too, in both directions, and
    // not only when the sound starts.
    device.SetChannelRolloffFactor(placed, 0.0f);
    EXPECT_EQ(SourceInt(placed, AL_SOURCE_RELATIVE), AL_TRUE);
    device.SetChannelRolloffFactor(placed, 1.0f);
    EXPECT_EQ(SourceInt(placed, AL_SOURCE_RELATIVE), AL_FALSE);
    const f32 moved[3] = {-1, 0, 2};
    device.SetChannelPosition(placed, moved);
    alGetSourcefv(Source(placed), AL_POSITION, position);
    EXPECT_EQ(std::vector<f32>(position, position + 3), (std::vector<f32>{-1, 0, 2}));

    // Each pair is the pitch asked for and the pitch the source gets. Zero and negative values end
    // at 0.03125, which is 1/32, since OpenAL accepts only positive pitches; 2 passes unchanged.
    const f32 pitches[][2] = {{0.0f, 0.03125f}, {-2.0f, 0.03125f}, {2.0f, 2.0f}};
    for (const auto &p : pitches)
    {
        device.SetChannelPitch(flat, p[0]);
        EXPECT_FLOAT_EQ(SourceFloat(flat, AL_PITCH), p[1]) << p[0];
    }
    device.SetChannelLoop(flat, true);
    EXPECT_EQ(SourceInt(flat, AL_LOOPING), AL_TRUE);
}

TEST_F(SNDDeviceOpenALTest, PlaybackProgressOfASound)
{
    SNDSound *sound = ToneSound(2.0f, 8000);
    const s32 channel = device.PlaySound(sound, 1.0f, false, 0.5f, nullptr, 0.0f, 1.0f, 0.5f);
    ASSERT_GE(channel, 8);
    EXPECT_NEAR(device.GetChannelPlaybackProgress(channel), 0.5f, 0.05f) << "starts at its initial progress";
    device.SetChannelPlaybackProgress(channel, 0.25f);
    EXPECT_NEAR(device.GetChannelPlaybackProgress(channel), 0.25f, 0.05f);
    // Out-of-range and NaN progress are clamped (NaN to 0) before they become an offset.
    device.SetChannelPlaybackProgress(channel, NAN);
    EXPECT_LT(device.GetChannelPlaybackProgress(channel), 0.05f);
    device.SetChannelPlaybackProgress(channel, -3.0f);
    EXPECT_LT(device.GetChannelPlaybackProgress(channel), 0.05f);
    // OpenAL keeps an error until it is read and refuses a negative offset with AL_INVALID_VALUE,
    // so this one check looks back over the progress calls above.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    device.StopChannel(channel);
    EXPECT_EQ(device.GetChannelPlaybackProgress(channel), 0.0f) << "a stopped channel";
}

TEST_F(SNDDeviceOpenALTest, BuffersFromPCMAndVAG)
{
    // Tone returns interleaved samples, and the sizes in the table are bytes, hence the factor 2.
    // The stereo case has 0.25 x 32000 x 2 = 16000 samples, 32000 bytes, which must still last
    // 0.25 s.
    const std::vector<s16> mono = Tone(440, 0.5f, 22050);
    const std::vector<s16> stereo = Tone(440, 0.25f, 32000, 0.5f, 2);
    struct Case
    {
        const char *what;
        const void *data;
        u32 size, channels, rate;
        u32 expectedChannels, expectedRate, expectedSize;
    } cases[] = {
        {"mono", mono.data(), (u32)(mono.size() * 2), 1, 22050, 1, 22050, (u32)(mono.size() * 2)},
        {"stereo", stereo.data(), (u32)(stereo.size() * 2), 2, 32000, 2, 32000, (u32)(stereo.size() * 2)},
    };
    for (const Case &c : cases)
    {
        u32 buffer = 0;
        // With true the data is bare PCM and the caller states channels and rate. With false, as
        // for the VAG, WAV and MP3 images in these tests, the format has to come from the data and
        // both are passed as 0.
        ASSERT_TRUE(device.CreateBuffer(buffer, c.data, c.size, true, c.channels, c.rate)) << c.what;
        EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), (ALint)c.expectedChannels) << c.what;
        EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), (ALint)c.expectedRate) << c.what;
        EXPECT_EQ(BufferInt(buffer, AL_SIZE), (ALint)c.expectedSize) << c.what;
        EXPECT_NEAR(device.GetBufferDuration(buffer), c.what[0] == 'm' ? 0.5f : 0.25f, 1e-4f) << c.what;
        device.DestroyBuffer(buffer);
        EXPECT_FALSE(alIsBuffer(buffer)) << c.what;
    }

    // A VAG of three frames and an end frame: 3 x 28 samples at 44100 Hz, mono.
    std::string vag(64, '\0');
    std::memcpy(&vag[0], "VAGp", 4);
    for (int frame = 0; frame < 3; ++frame)
    {
        std::string bytes(16, '\x11');
        bytes[0] = 0x02; // shift 2, filter 0
        bytes[1] = 0;
        vag += bytes;
    }
    // The closing frame carries its end mark in the second byte and adds no samples to the buffer.
    vag += std::string(1, '\0') + std::string(1, '\x07') + std::string(14, '\x77');
    u32 buffer = 0;
    ASSERT_TRUE(device.CreateBuffer(buffer, vag.data(), (u32)vag.size(), false, 0, 0));
    EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), 1);
    EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), 44100);
    // A frame has 2 header bytes and 14 data bytes of two 4-bit samples each, so 28 samples or 56
    // bytes once decoded to 16 bits. Three frames give 168 bytes.
    EXPECT_EQ(BufferInt(buffer, AL_SIZE), 3 * 56);
}

TEST_F(SNDDeviceOpenALTest, WAVFileImageThroughFreealut)
{
    const std::string path = SoundTest::Fixture("tone-22050.wav");
    const std::string wav = TestTempDir::ReadFile(path);
    ASSERT_FALSE(wav.empty()) << path;
    u32 buffer = 0;
    ASSERT_TRUE(device.CreateBuffer(buffer, wav.data(), (u32)wav.size(), false, 0, 0));
    // The expected length is measured by sox, independently of the code under test. The NaN check
    // comes first so that a missing tool is reported as such and not as a wrong duration.
    const double soxSeconds = SoundTest::SoxStat(path, "Length (seconds)");
    ASSERT_FALSE(std::isnan(soxSeconds)) << "sox is needed (scripts/install-deps.sh)";
    EXPECT_NEAR(device.GetBufferDuration(buffer), soxSeconds, 1e-4);
    EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), 22050);
}

TEST_F(SNDDeviceOpenALTest, BufferFailuresSayWhy)
{
    const unsigned char mp3[] = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Starts away from 0 so that the check below proves a failed call writes 0 into the handle
    // instead of leaving it alone.
    u32 buffer = 5;
    EXPECT_FALSE(device.CreateBuffer(buffer, mp3, sizeof(mp3), false, 0, 0));
    EXPECT_EQ(buffer, 0u);
    const std::vector<std::pair<u32, std::string>> said = {
        {7, "MP3 files not supported anymore. Use OGG Vorbis instead."},
        {1, "SND Driver Error : Unsupported file type."}};
    // The order counts: first the specific reason on log channel 7, then the general error on
    // channel 1. Data that is not recognised at all gets only the second message.
    EXPECT_EQ(log.channels, said);
    EXPECT_EQ(log.warnings.size(), 2u);

    log.Clear();
    const char text[] = "not a sound file at all";
    EXPECT_FALSE(device.CreateBuffer(buffer, text, sizeof(text), false, 0, 0));
    EXPECT_EQ(log.channels,
              (std::vector<std::pair<u32, std::string>>{{1, "SND Driver Error : Unsupported file type."}}));
    // Null data and a size of 0 are both refused, even when the caller gives a valid format.
    EXPECT_FALSE(device.CreateBuffer(buffer, nullptr, 10, true, 1, 8000));
    EXPECT_FALSE(device.CreateBuffer(buffer, text, 0, true, 1, 8000));
}

TEST_F(SNDDeviceOpenALTest, MusicStreamsTakeOggVorbisInEightSlots)
{
    const std::string ogg = SoundTest::EncodeOgg(Tone(440, 0.3f, 22050), 22050);
    u32 stream = 9;
    EXPECT_FALSE(device.CreateMusicStream(stream, "Ogg", 3));
    EXPECT_EQ(stream, 0u);
    EXPECT_FALSE(device.CreateMusicStream(stream, "RIFF----WAVE", 12));
    std::string notVorbis = ogg;
    // The first Ogg page has a 27-byte header and one segment-length byte, so the codec's
    // identification packet starts at byte 28. Its seven bytes are a type byte and the name; only
    // the name is replaced, and the data remains an Ogg container.
    notVorbis.replace(28, 7, "\x01xxxxxx");
    EXPECT_FALSE(device.CreateMusicStream(stream, notVorbis.data(), (u32)notVorbis.size())) << "not Vorbis";

    std::vector<u32> streams;
    // Ids are the slot index plus 1, so they run from 1 to 8 and 0 is left to mean no stream.
    for (u32 expected = 1; expected <= 8; ++expected)
    {
        ASSERT_TRUE(device.CreateMusicStream(stream, ogg.data(), (u32)ogg.size()));
        EXPECT_EQ(stream, expected);
        streams.push_back(stream);
    }
    EXPECT_FALSE(device.CreateMusicStream(stream, ogg.data(), (u32)ogg.size()))
        << "a ninth while eight exist";
    EXPECT_NEAR(device.GetMusicStreamDuration(3), 0.3f, 1e-3f);
    device.DestroyMusicStream(3);
    EXPECT_EQ(device.GetMusicStreamDuration(3), 0.0f);
    // The new stream gets id 3 again, which is already in the list, so the loop below destroys all
    // eight without another push_back.
    ASSERT_TRUE(device.CreateMusicStream(stream, ogg.data(), (u32)ogg.size()));
    EXPECT_EQ(stream, 3u) << "the freed slot";
    for (u32 s : streams)
        device.DestroyMusicStream(s);
}

TEST_F(SNDDeviceOpenALTest, AShortMusicFillsAllBuffersByWrapping)
{
    const std::string ogg = SoundTest::EncodeOgg(Tone(440, 0.1f, 22050), 22050);
    const u32 length = DecodedBytes(ogg);
    ASSERT_EQ(length, 4410u);
    SNDMusic *music = nullptr;
    // The two earlier musics only occupy ids 1 and 2. With id 3 the test can tell a channel
    // derived from the stream id from one that is merely the first free.
    for (int i = 0; i < 3; ++i)
        music = Music(ogg); // streams 1 to 3
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(music->GetStream(), 3u);
    const s32 channel = device.PlayMusic(music, 1.0f, true, 1.0f, 0.0f);
    EXPECT_EQ(channel, 2) << "a music plays on its stream id - 1";
    // The music is 4410 bytes, far less than one buffer of 16384, yet all 64 are queued, because a
    // looping music starts over whenever filling reaches its end.
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 64);
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_TRUE(device.IsChannelPlaying(channel));
    // Each buffer holds the whole music from its beginning: the progress (start of the
    // oldest queued buffer + its size over the length) stays 1 as buffers finish.
    EXPECT_FLOAT_EQ(device.GetChannelPlaybackProgress(channel), 1.0f);
    // Waits for finished buffers, about 0.1 s of sound each, so that the next Update has something
    // to refill. Without the wait the second progress check would show nothing new.
    ASSERT_TRUE(SoundTest::WaitFor([&] { return SourceInt(channel, AL_BUFFERS_PROCESSED) >= 2; }));
    Update();
    EXPECT_FLOAT_EQ(device.GetChannelPlaybackProgress(channel), 1.0f);
}

TEST_F(SNDDeviceOpenALTest, StopChannelRewindsTheMusic)
{
    const std::string ogg = SoundTest::EncodeOgg(Tone(440, 1.0f, 22050), 22050);
    const u32 length = DecodedBytes(ogg);
    ASSERT_EQ(length, 44100u);
    SNDMusic *music = Music(ogg);
    ASSERT_NE(music, nullptr);
    // From the middle: the first buffer starts at byte 22050 and holds 16384 bytes.
    s32 channel = device.PlayMusic(music, 1.0f, true, 1.0f, 0.5f);
    ASSERT_EQ(channel, 0);
    // Progress is counted to the end of the oldest queued buffer, not to the sample being heard:
    // (22050 + 16384) / 44100 is about 0.87 right after a start at 0.5.
    EXPECT_NEAR(device.GetChannelPlaybackProgress(channel), (22050.0f + 16384.0f) / length, 1e-5f);
    EXPECT_TRUE(device.StopChannel(channel));
    EXPECT_FALSE(device.IsChannelPlaying(channel));
    EXPECT_TRUE(alIsSource(Source(channel)));
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 0) << "a source with a queue is made anew";

    channel = device.PlayMusic(music, 1.0f, true, 1.0f, 0.0f);
    ASSERT_EQ(channel, 0);
    EXPECT_NEAR(device.GetChannelPlaybackProgress(channel), 16384.0f / length, 1e-5f) << "from the beginning";
    // Progress out of range and NaN start where 1 and 0 do.
    device.StopChannel(channel);
    channel = device.PlayMusic(music, 1.0f, true, 1.0f, NAN);
    EXPECT_NEAR(device.GetChannelPlaybackProgress(channel), 16384.0f / length, 1e-5f);
    device.StopChannel(channel);
    channel = device.PlayMusic(music, 1.0f, true, 1.0f, 7.0f);
    // A start at the very end has no data left to play, so this depends on the music wrapping to
    // its beginning, and one Update must leave it playing.
    Update();
    EXPECT_TRUE(device.IsChannelPlaying(channel)) << "from the end the music starts over";
}

TEST_F(SNDDeviceOpenALTest, UpdateRefillsAtMostTwoBuffersPerSlot)
{
    // 0.5 s at 44100 Hz: buffers of 0.19 s and a short one, in a loop.
    SNDMusic *music = Music(SoundTest::EncodeOgg(Tone(440, 0.5f, 44100), 44100));
    ASSERT_NE(music, nullptr);
    const s32 channel = device.PlayMusic(music, 1.0f, true, 1.0f, 0.0f);
    ASSERT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 64);
    ASSERT_TRUE(SoundTest::WaitFor([&] { return SourceInt(channel, AL_BUFFERS_PROCESSED) >= 4; }));
    // Read before Update because the source goes on playing meanwhile; buffers that finish later
    // can only lower the queue. With 4 processed, at most 64 - 4 + 2 = 62 remain queued.
    const ALint processed = SourceInt(channel, AL_BUFFERS_PROCESSED);
    Update();
    const ALint queued = SourceInt(channel, AL_BUFFERS_QUEUED);
    EXPECT_LE(queued, 64 - processed + 2);
    EXPECT_LT(queued, 64) << "only two of the finished buffers come back";
    EXPECT_TRUE(device.IsChannelPlaying(channel));
}

TEST_F(SNDDeviceOpenALTest, AMusicOfWholeBuffersStillLoops)
{
    // 8192 samples decode to exactly one full buffer: the read after it finds the end.
    const std::string ogg = SoundTest::EncodeOgg(Tone(440, 8192.0f / 44100.0f, 44100), 44100);
    ASSERT_EQ(DecodedBytes(ogg), 16384u);
    SNDMusic *music = Music(ogg);
    ASSERT_NE(music, nullptr);
    const s32 channel = device.PlayMusic(music, 1.0f, true, 1.0f, 0.0f);
    // The first read fills the buffer and the second returns nothing, which ends the filling, so a
    // single buffer is queued where the shorter musics get 64. The loop then depends on Update.
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 1);
    // Played for more than twice its length, with a frame every 10 ms.
    for (int frame = 0; frame < 45; ++frame)
    {
        // 45 frames of 10 ms are at least 0.45 s, against 8192 / 44100 = 0.19 s for the music. The
        // single buffer can finish during the last sleep, which is why one more Update precedes
        // the checks.
        Update();
        SoundTest::Sleep(0.01);
    }
    Update();
    EXPECT_TRUE(device.IsChannelPlaying(channel));
    EXPECT_GE(SourceInt(channel, AL_BUFFERS_QUEUED), 1);
}

TEST_F(SNDDeviceOpenALTest, DestroyingAStreamWhileSuspendedFreesItsSlot)
{
    // The file image is on the heap so that it can be freed while the device is still suspended.
    // Anything that went on decoding the destroyed stream after the resume would then read freed
    // memory.
    std::string *ogg = new std::string(SoundTest::EncodeOgg(Tone(440, 0.5f, 22050), 22050));
    u32 stream = 0;
    ASSERT_TRUE(device.CreateMusicStream(stream, ogg->data(), (u32)ogg->size()));
    SNDMusic music;
    music.AttachStream(stream);
    ASSERT_EQ(device.PlayMusic(&music, 1.0f, true, 1.0f, 0.0f), 0);
    device.Suspend(true);
    device.DestroyMusicStream(stream);
    delete ogg; // the owner frees its file image with the stream
    device.Suspend(false);
    // Several frames after the resume give a slot that was only half removed the chance to start
    // playing again.
    for (int i = 0; i < 3; ++i)
        Update();
    EXPECT_EQ(device.GetMusicStreamDuration(stream), 0.0f) << "the slot is gone";
    EXPECT_FALSE(device.IsChannelPlaying(0));
    const std::string other = SoundTest::EncodeOgg(Tone(220, 0.2f, 22050), 22050);
    ASSERT_TRUE(device.CreateMusicStream(stream, other.data(), (u32)other.size()));
    EXPECT_EQ(stream, 1u);
    device.DestroyMusicStream(stream);
    // The stream is already destroyed, so the music lets go of its id before it leaves scope.
    music.AttachStream(0);
}

TEST_F(SNDDeviceOpenALTest, NetworkSlotPlaysItsBlockAndStartsAgainAfterRunningDry)
{
    SNDStreamBlock block;
    block.rate = 22050;
    block.channels = 1;
    // The device works on the caller's block: bytes appended to it later are taken by Update. The
    // block must therefore outlive the slot, and each test destroys the slot before its block goes
    // out of scope.
    ASSERT_TRUE(device.CreateNetworkStreamChannel(&block));
    const s32 channel = 0; // the first free slot
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_RELATIVE), AL_TRUE);
    const std::vector<s16> pcm = Tone(440, 0.05f, 22050);
    block.data.Append((u32)(pcm.size() * 2), pcm.data());
    Update();
    EXPECT_EQ(block.data.GetSize(), 0u) << "the pending bytes were queued";
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    ASSERT_TRUE(SoundTest::WaitFor([&] { return SourceInt(channel, AL_SOURCE_STATE) == AL_STOPPED; }));
    Update();
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_STOPPED) << "nothing pending";

    block.data.Append((u32)(pcm.size() * 2), pcm.data());
    Update();
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING) << "started again";
    // One buffer and not two: the one that finished before the source ran dry was taken off the
    // queue before the new one went on.
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 1);

    // A block of more than two channels is not queued.
    ASSERT_TRUE(SoundTest::WaitFor([&] { return SourceInt(channel, AL_SOURCE_STATE) == AL_STOPPED; }));
    // The format is changed after the slot was made, so Update has to look at the block's channel
    // count each time it queues. The refused bytes stay in the block, and nothing is logged,
    // unlike for a movie with too many channels.
    block.channels = 3;
    block.data.Append((u32)(pcm.size() * 2), pcm.data());
    Update();
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(block.data.GetSize(), (u32)(pcm.size() * 2));
    EXPECT_TRUE(log.channels.empty());

    device.DestroyNetworkStreamChannel(&block);
    SNDStreamBlock other;
    EXPECT_TRUE(device.CreateNetworkStreamChannel(&other)) << "slot 1 is free again";
    EXPECT_EQ(SourceInt(0, AL_SOURCE_RELATIVE), AL_TRUE);
    device.DestroyNetworkStreamChannel(&other);
}

namespace
{
// The bytes that every OpenAL buffer of the context holds: a buffer keeps the last sound it
// was given, played or not.
u64 HeldBufferBytes()
{
    // OpenAL has no call that lists buffers, so the names are tried one by one. Only names below
    // 4096 are counted. alIsBuffer comes first because asking an unused name for its size would
    // raise an error.
    u64 total = 0;
    for (ALuint name = 1; name < 4096; ++name)
    {
        if (!alIsBuffer(name))
            continue;
        ALint size = 0;
        alGetBufferi(name, AL_SIZE, &size);
        total += (u64)size;
    }
    return total;
}

// Stops or restarts the output of the device that plays the current context: while it is
// stopped, every buffer given to a source stays queued.
void PauseOutput(bool pause)
{
    typedef void(ALC_APIENTRY * PauseFunction)(ALCdevice *);
    ALCdevice *output = alcGetContextsDevice(alcGetCurrentContext());
    // These functions belong to an OpenAL Soft extension and not to the core interface, so they
    // are looked up at run time.
    const auto function =
        (PauseFunction)alcGetProcAddress(output, pause ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT");
    // A fatal failure leaves only this helper, not the test that called it, but it does keep the
    // null pointer from being called.
    ASSERT_NE(function, nullptr);
    function(output);
}
} // namespace

// Voice that comes much faster than it plays, mono and stereo, at low and high rates: the
// slot queues half a second at most and drops the oldest of the rest, and its buffers hold
// 64 x 16 KiB at most between them, whatever they played.
TEST_F(SNDDeviceOpenALTest, ANetworkSlotQueuesHalfASecondAtMostWhateverComes)
{
    const struct
    {
        u16 rate;
        u8 channels;
    } cases[] = {{8000, 1}, {8000, 2}, {22050, 1}, {65535, 1}, {65535, 2}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        SNDStreamBlock block;
        block.rate = c.rate;
        block.channels = c.channels;
        ASSERT_TRUE(device.CreateNetworkStreamChannel(&block));
        const u32 frame = 2u * c.channels;
        // Bytes for half a second, cut down to whole frames. At 65535 Hz stereo a frame is 4
        // bytes: 65535 x 4 / 2 = 131070, which becomes 131068.
        const u64 halfSecond = (u64)c.rate * frame / 2 / frame * frame;
        const u32 sixSeconds = 6u * c.rate * frame;
        // The tone is generated as one channel but 7 s long for each channel, so it has enough
        // samples for 7 s of interleaved sound. That covers the six seconds and the part of a
        // frame asserted next.
        const std::vector<s16> pcm = Tone(440, 7.0f * c.channels, c.rate);
        ASSERT_GE(pcm.size() * 2, sixSeconds + frame);
        const auto send = [&](u32 bytes) { block.data.Append(bytes, pcm.data()); };

        // With the output stopped nothing finishes, so the bytes held by the buffers are exactly
        // the bytes queued and the half-second limit can be measured from both sides.
        PauseOutput(true);
        for (int update = 0; update < 5; ++update)
        {
            // The last time half a frame more, which waits for the rest of its frame.
            const u32 part = update == 4 ? frame / 2 : 0;
            send(sixSeconds + part);
            Update();
            EXPECT_EQ(block.data.GetSize(), part) << "queued or dropped";
            // Removes the half frame left by the last round. Otherwise the next phase would start
            // in the middle of a frame, and its check for an empty block would fail.
            block.data.SetSize(0);
            EXPECT_LE(HeldBufferBytes(), halfSecond) << "nothing played: every buffer is queued";
            EXPECT_GE(HeldBufferBytes(), halfSecond - frame);
        }
        PauseOutput(false);
        for (int update = 0; update < 40; ++update)
        {
            // Each round sends about 0.3 s of sound in whole frames and sleeps 5 ms, so data still
            // arrives much faster than it plays while buffers now finish and are used again.
            send(sixSeconds / 20 / frame * frame);
            Update();
            EXPECT_EQ(block.data.GetSize(), 0u);
            // Finished buffers keep their last data, so this total can exceed the half second that
            // is queued. The limit is 64 x 16384 = 1048576 bytes.
            EXPECT_LE(HeldBufferBytes(), 64u * SNDDeviceOpenAL::kStreamBufferBytes);
            SoundTest::Sleep(0.005);
        }
        EXPECT_TRUE(device.IsChannelPlaying(0));
        device.DestroyNetworkStreamChannel(&block);
        EXPECT_EQ(HeldBufferBytes(), 0u);
    }
}

// The converter thread makes and closes network slots while the main thread works on
// channels, the slots' channels among them (a stop of every sound, a script's music). Each
// side waits for the other; the slots made afterwards still play.
TEST_F(SNDDeviceOpenALTest, ChannelOperationsAndSlotsMadeOnAnotherThreadTakeTurns)
{
    std::atomic<bool> done{false};
    std::thread converter(
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                SNDStreamBlock block;
                block.rate = 22050;
                block.channels = 1;
                // Only a slot that was really made is destroyed, and always before its block goes
                // out of scope at the end of the round.
                if (device.CreateNetworkStreamChannel(&block))
                    device.DestroyNetworkStreamChannel(&block);
            }
            done = true;
        });
    while (!done)
    {
        // Channel 0 is the first free slot, so these calls aim at the same source that the other
        // thread is creating and deleting. The results are ignored: the loop only has to finish
        // without a deadlock or a crash.
        device.StopAllChannels();
        device.PauseChannel(0, false);
        device.SetChannelVolume(0, 0.5f);
        device.IsChannelPlaying(0);
    }
    // Joined before the last part, so that the new slot is surely channel 0 and no longer
    // contested.
    converter.join();

    SNDStreamBlock block;
    block.rate = 22050;
    block.channels = 1;
    ASSERT_TRUE(device.CreateNetworkStreamChannel(&block));
    const std::vector<s16> pcm = Tone(440, 0.05f, 22050);
    block.data.Append((u32)(pcm.size() * 2), pcm.data());
    Update();
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PLAYING);
    device.DestroyNetworkStreamChannel(&block);
}

TEST_F(SNDDeviceOpenALTest, MovieSlotPlaysTheSoundTrack)
{
    MOVMovie silent;
    EXPECT_FALSE(device.CreateMovieStreamChannel(&silent)) << "no sound track";

    MOVMovie movie;
    movie.SetAudioFormat(2, 22050);
    ASSERT_TRUE(device.CreateMovieStreamChannel(&movie));
    const std::vector<s16> pcm = Tone(440, 1.0f, 22050, 0.5f, 2);
    // QueueAudio counts single samples and not bytes or frames, which is why the size is passed
    // without the factor 2.
    ASSERT_TRUE(movie.QueueAudio(pcm.data(), (u32)pcm.size()));
    EXPECT_TRUE(movie.IsAudioReady());
    Update();
    EXPECT_FALSE(movie.IsAudioReady());
    EXPECT_EQ(movie.GetAudioSamples().count, 0u);
    EXPECT_EQ(SourceInt(0, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PLAYING);
    // The time is that of the one buffer queued: 16384 bytes at 2 channels x 2 bytes x 22050 Hz,
    // about 0.186 s.
    EXPECT_FLOAT_EQ(device.GetMovieStreamTime(&movie), 16384.0f / (2 * 2 * 22050));
    movie.Pause();
    Update();
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PAUSED) << "the sound track follows the movie";
    movie.Play();
    Update();
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PLAYING);
    device.DestroyMovieStreamChannel(&movie);
    EXPECT_EQ(device.GetMovieStreamTime(&movie), 0.0f);

    MOVMovie surround;
    surround.SetAudioFormat(3, 22050);
    // Making the slot succeeds even with three channels; the format is refused only when Update
    // tries to queue the sound, and the samples then stay with the movie.
    ASSERT_TRUE(device.CreateMovieStreamChannel(&surround));
    ASSERT_TRUE(surround.QueueAudio(pcm.data(), 300));
    log.Clear();
    Update();
    EXPECT_EQ(SourceInt(0, AL_BUFFERS_QUEUED), 0);
    EXPECT_TRUE(log.Logged(0, "Too many audio channels (1 or 2 supported)"));
    EXPECT_EQ(surround.GetAudioSamples().count, 300u) << "kept, not queued";
    device.DestroyMovieStreamChannel(&surround);
}

TEST_F(SNDDeviceOpenALTest, CaptureFallsBackThroughTheRatesAndCollectsSamples)
{
    PCMCaptureSource source;
    // The test source opens only at the rates listed here and notes each rate it is asked for,
    // which makes the order of the attempts visible.
    source.openRates = {8000};
    device.SetCaptureSource(&source);
    ASSERT_TRUE(device.EnableCapture(true));
    // 11025 is tried first by itself, then the rates from high to low, so it appears twice before
    // 8000 opens. When no rate opens, as at the end of this test, there are six attempts.
    EXPECT_EQ(source.asked, (std::vector<u32>{11025, 44100, 22050, 11025, 8000}));
    EXPECT_EQ(device.GetMicrophoneRate(), 8000u);
    EXPECT_EQ(device.GetCaptureRate(), 8000u);
    EXPECT_TRUE(source.open && source.started);

    // Captured while no recording runs: taken and dropped.
    source.waiting = {1, 2, 3};
    Update();
    EXPECT_TRUE(source.waiting.empty());
    EXPECT_EQ(device.GetMicrophoneBuffer().GetSize(), 0u);

    // A diffusion takes them into its stream's input, which waits for enough to code.
    ASSERT_TRUE(device.StartMicrophoneDiffusion());
    // Two batches and then a frame with nothing waiting: the samples must be appended in order,
    // and the empty frame must add none.
    source.waiting = {10, -20, 30};
    Update();
    source.waiting = {40};
    Update();
    Update();
    SNDStream *stream = device.GetDiffusionStream();
    // The input is read only between the lock and the unlock. The samples are copied out, so the
    // comparison can wait until the lock is released.
    stream->LockInput();
    const Buffer &pcm = stream->GetInput();
    const std::vector<s16> got((const s16 *)pcm.GetData(), (const s16 *)(pcm.GetData() + pcm.GetSize()));
    stream->UnlockInput();
    EXPECT_EQ(got, (std::vector<s16>{10, -20, 30, 40}));
    device.StopMicrophoneCapture();

    EXPECT_TRUE(device.EnableCapture(false));
    EXPECT_FALSE(source.open || source.started);
    EXPECT_EQ(device.GetCaptureRate(), 0u) << "closed";

    source.openRates = {1234};
    // Forgets the five rates of the first attempt, which would otherwise be counted with the new
    // ones.
    source.asked.clear();
    EXPECT_FALSE(device.EnableCapture(true)) << "no rate opens";
    EXPECT_EQ(source.asked.size(), 6u);
    // The source is a local variable and the device belongs to the fixture, which outlives it, so
    // the device must drop its pointer first.
    device.SetCaptureSource(nullptr);
}
