// The sound device's front end: back ends, guards, volumes, suspension and volume factors.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDStreamBlock.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// Every guarded operation on `device`, with its neutral answer where it has one; false
// when one of them answered otherwise.
bool AnswersNeutrally(SNDDevice &device, SNDSound *sound, SNDMusic *music)
{
    const f32 here[3] = {1, 2, 3};
    // Both start at 7 so that the checks for 0 below prove that a refused create call writes 0 to
    // its output, instead of leaving it untouched.
    u32 buffer = 7, stream = 7;
    const char pcm[4] = {1, 2, 3, 4};
    MOVMovie movie;
    // The movie is given an audio format, so a refused channel is not simply down to a movie
    // without sound.
    movie.SetAudioFormat(1, 22050);
    SNDStreamBlock block;
    // The order matters: && runs left to right, so buffer and stream are read only after the calls
    // that write them. The first call that answers otherwise ends the chain and the ones after it
    // are not made; the result does not tell which one it was.
    bool neutral =
        device.PlaySound(sound, 1, false, 0.5f, here, 1, 1, 0) == -1 &&
        device.PlayMusic(music, 1, true, 1, 0) == -1 && !device.StopChannel(8) &&
        !device.IsChannelPlaying(8) && !device.IsChannelPaused(8) &&
        device.GetChannelPlaybackProgress(8) == 0.0f && !device.CreateBuffer(buffer, pcm, 4, true, 1, 8000) &&
        buffer == 0 && device.GetBufferDuration(1) == 0.0f && !device.CreateMusicStream(stream, "OggS", 4) &&
        stream == 0 && device.GetMusicStreamTime(1) == 0.0f && device.GetMusicStreamDuration(1) == 0.0f &&
        !device.CreateMovieStreamChannel(&movie) && device.GetMovieStreamTime(&movie) == 0.0f &&
        !device.CreateNetworkStreamChannel(&block) && !device.EnableCapture(true);
    // These calls return nothing, so they cannot change the result. A caller has to check their
    // silence itself, through the log.
    device.PauseChannel(8, true);
    device.PauseAllChannels(true);
    device.SetChannelVolume(8, 1);
    device.SetMusicChannelVolume(8, 1);
    device.SetAllChannelsVolume(1);
    device.SetChannelPitch(8, 1);
    device.SetChannelLoop(8, true);
    device.SetChannelPosition(8, here);
    device.SetChannelRolloffFactor(8, 1);
    device.SetChannelPlaybackProgress(8, 0.5f);
    device.StopAllChannels();
    device.Update({1, 2, 3}, {0, 0, -1}, {0, 1, 0});
    device.Mute(true);
    return neutral;
}
} // namespace

TEST(SNDDevice, BackEndsAnswerInit)
{
    const struct
    {
        u32 backEnd;
        bool initialised;
    } cases[] = {
        {0, false},                           // none: no sound at all
        {2, true},                            // initialised and silent
        {3, false},  {7, false}, {10, false}, // never initialise
        {11, false},                          // no such back end
    };
    for (const auto &c : cases)
    {
        // Each case needs a device of its own, because one that has been initialised would refuse
        // the next back end.
        SNDDevice device;
        // Even 11 is accepted here, so a number without a back end first shows when Init fails.
        ASSERT_TRUE(device.SetBackEnd(c.backEnd));
        EXPECT_EQ(device.Init(), c.initialised) << "back end " << c.backEnd;
        EXPECT_EQ(device.IsInitialized(), c.initialised) << "back end " << c.backEnd;
        // Only an initialised device refuses another back end, and keeps its own.
        EXPECT_EQ(device.SetBackEnd(1), !c.initialised) << "back end " << c.backEnd;
        // With 2, Init succeeds, the change to 1 is refused and 2 is read back; with 3, Init
        // fails, 1 is accepted and 1 is read back.
        EXPECT_EQ(device.GetBackEnd(), c.initialised ? c.backEnd : 1u) << "back end " << c.backEnd;
    }
}

TEST(SNDDevice, DefaultsAndVolumes)
{
    SNDDevice device;
    EXPECT_EQ(device.GetBackEnd(), SNDDevice::kBackEndOpenAL);
    EXPECT_EQ(device.GetMasterVolume(), 0.5f);
    EXPECT_EQ(device.GetMusicVolume(), 1.0f);
    EXPECT_EQ(device.GetSoundVolume(), 1.0f);
    EXPECT_EQ(device.GetMicrophoneRate(), 11025u);

    // Before Init nothing changes.
    device.SetMusicVolume(0.3f);
    device.SetSoundVolume(0.3f);
    device.SetMasterVolume(0.3f);
    EXPECT_EQ(device.GetMusicVolume(), 1.0f);
    EXPECT_EQ(device.GetSoundVolume(), 1.0f);
    EXPECT_EQ(device.GetMasterVolume(), 0.5f);

    // The back end has to be chosen before Init, which fixes it.
    ASSERT_TRUE(device.SetBackEnd(SNDDevice::kBackEndSilent));
    ASSERT_TRUE(device.Init());
    const struct
    {
        // Volumes are clamped to 0 to 1. NaN fails every ordered comparison, so a clamp has to be
        // written with it in mind to give 0. It follows 0.25, so the 0 expected for it cannot be a
        // leftover from the case before.
        f32 given, stored;
    } cases[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
    for (const auto &c : cases)
    {
        device.SetMasterVolume(c.given);
        device.SetMusicVolume(c.given);
        device.SetSoundVolume(c.given);
        EXPECT_EQ(device.GetMasterVolume(), c.stored) << c.given;
        EXPECT_EQ(device.GetMusicVolume(), c.stored) << c.given;
        EXPECT_EQ(device.GetSoundVolume(), c.stored) << c.given;
    }
}

TEST(SNDDevice, SilentBackEndPlaysNothing)
{
    SNDDevice device;
    ASSERT_TRUE(device.SetBackEnd(SNDDevice::kBackEndSilent));
    ASSERT_TRUE(device.Init());
    SNDSound sound;
    SNDMusic music;
    // Captured only from here on, so that whatever Init may log does not count.
    LogCapture log;
    EXPECT_TRUE(AnswersNeutrally(device, &sound, &music));
    EXPECT_TRUE(log.channels.empty());
    // Settings still work on a device that plays nothing: 2.0 is clamped to 1.0 and kept.
    device.SetMasterVolume(2.0f);
    EXPECT_EQ(device.GetMasterVolume(), 1.0f);
    // It cannot suspend, so nothing is said.
    device.Suspend(true);
    EXPECT_FALSE(device.IsSuspended());
    EXPECT_TRUE(log.channels.empty());
}

TEST(SNDDevice, UninitialisedDeviceAnswersNeutrallyWithoutAWord)
{
    // Init is not called for any of these, so the chosen back end must make no difference to the
    // answers.
    for (u32 backEnd : {0u, 1u, 5u})
    {
        SNDDevice device;
        device.SetBackEnd(backEnd);
        SNDSound sound;
        SNDMusic music;
        LogCapture log;
        EXPECT_TRUE(AnswersNeutrally(device, &sound, &music)) << "back end " << backEnd;
        device.Suspend(true);
        EXPECT_FALSE(device.IsSuspended());
        EXPECT_TRUE(log.channels.empty()) << "back end " << backEnd;
    }
}

TEST(SNDDevice, MicrophoneRateSnapsDown)
{
    SNDDevice device;
    device.SetMicrophoneRate(8000);
    EXPECT_EQ(device.GetMicrophoneRate(), 11025u) << "not before Init";
    // The && keeps the order: the silent back end is chosen first, then initialised.
    ASSERT_TRUE(device.SetBackEnd(SNDDevice::kBackEndSilent) && device.Init());
    // A request goes down to the nearest supported rate: 44099 gives 22050, not the much closer
    // 44100. Below the lowest rate it goes up instead, so 0 and 7999 give 5000, and 100000 stops
    // at 44100.
    const u32 cases[][2] = {{44099, 22050}, {0, 5000},    {100000, 44100},
                            {11025, 11025}, {8000, 8000}, {7999, 5000}};
    for (const auto &c : cases)
    {
        device.SetMicrophoneRate(c[0]);
        EXPECT_EQ(device.GetMicrophoneRate(), c[1]) << c[0];
    }
}

using SNDDeviceOnOpenAL = OpenALDeviceFixture;

TEST_F(SNDDeviceOnOpenAL, SuspensionGuardsAndIsSaidOnce)
{
    // Real, playable audio, so that the refusals below come from the suspension and not from empty
    // objects.
    SNDSound *sound = ToneSound(0.2f);
    SNDMusic *music = Music(SoundTest::EncodeOgg(SoundTest::Tone(440, 0.2f, 22050), 22050));
    ASSERT_NE(music, nullptr);
    device.Suspend(true);
    device.Suspend(true);
    EXPECT_TRUE(device.IsSuspended());
    EXPECT_TRUE(AnswersNeutrally(device, sound, music));
    // Master and music volume differ under suspension: the master volume ignores 0.9 and stays at
    // its default of 0.5, while the music volume takes the new value.
    device.SetMasterVolume(0.9f);
    EXPECT_EQ(device.GetMasterVolume(), 0.5f) << "guarded";
    device.SetMusicVolume(0.5f);
    EXPECT_EQ(device.GetMusicVolume(), 0.5f) << "kept while suspended";
    device.Suspend(false);
    device.Suspend(false);
    EXPECT_FALSE(device.IsSuspended());
    // Two suspends and two resumes leave one line each. The exact match also proves that the
    // guarded calls in between logged nothing.
    const std::vector<std::pair<u32, std::string>> said = {{7, "Audio device suspended"},
                                                           {7, "Audio device resumed"}};
    EXPECT_EQ(log.channels, said);
    EXPECT_GE(Play(sound), 8) << "plays again once resumed";
}

TEST_F(SNDDeviceOnOpenAL, ChannelMinusOneDoesNothing)
{
    // Looped, so it cannot run out before its state is checked at the end.
    const s32 channel = Play(ToneSound(2.0f), 0.7f, true);
    ASSERT_GE(channel, 8);
    const f32 here[3] = {5, 6, 7};
    // -1 is what PlaySound and PlayMusic return when they refuse, so a caller may pass it on
    // unchecked. The values given here differ from those of the playing channel (gain 0.1 against
    // 0.7, pitch 3 against 1), so a call that reached it by mistake would show.
    EXPECT_FALSE(device.StopChannel(-1));
    device.PauseChannel(-1, true);
    device.SetChannelVolume(-1, 0.1f);
    device.SetMusicChannelVolume(-1, 0.1f);
    device.SetChannelPitch(-1, 3);
    device.SetChannelLoop(-1, false);
    device.SetChannelPosition(-1, here);
    device.SetChannelRolloffFactor(-1, 2);
    device.SetChannelPlaybackProgress(-1, 0.5f);
    EXPECT_FALSE(device.IsChannelPlaying(-1));
    EXPECT_FALSE(device.IsChannelPaused(-1));
    EXPECT_EQ(device.GetChannelPlaybackProgress(-1), 0.0f);
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(channel, AL_LOOPING), AL_TRUE);
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), 0.7f);
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_PITCH), 1.0f);
    // OpenAL keeps the first error until it is read, so this one check covers the calls above.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SNDDeviceOnOpenAL, VolumeFactorsApplyBeforeTheBackEnd)
{
    device.SetSoundVolume(0.5f);
    device.SetMusicVolume(0.25f);
    const s32 sound = Play(ToneSound(1.0f), 0.8f);
    ASSERT_GE(sound, 8);
    // The gain given times the sound factor: 0.8 * 0.5 = 0.4. Below, 3.0 * 0.5 = 1.5 goes through
    // above 1.
    EXPECT_FLOAT_EQ(SourceFloat(sound, AL_GAIN), 0.4f);
    device.SetChannelVolume(sound, 3.0f);
    EXPECT_FLOAT_EQ(SourceFloat(sound, AL_GAIN), 1.5f) << "channel gains are not clamped";

    SNDMusic *music = Music(SoundTest::EncodeOgg(SoundTest::Tone(440, 0.5f, 22050), 22050));
    ASSERT_NE(music, nullptr);
    const s32 channel = device.PlayMusic(music, 0.8f, true, 1.0f, 0.0f);
    ASSERT_EQ(channel, 0);
    // Music uses its own factor: 0.8 * 0.25 = 0.2, and then 2.0 * 0.25 = 0.5.
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), 0.2f);
    device.SetMusicChannelVolume(channel, 2.0f);
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), 0.5f);
    // Sets the gain as given on both kinds of channel; with the factors it would be 0.15 for the
    // music and 0.3 for the sound.
    device.SetAllChannelsVolume(0.6f);
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), 0.6f) << "unscaled";
    EXPECT_FLOAT_EQ(SourceFloat(sound, AL_GAIN), 0.6f);
}

TEST_F(SNDDeviceOnOpenAL, MasterVolumeAndMuteSetTheListenerGain)
{
    // No valid gain is negative, so a query that failed to write would be noticed.
    ALfloat gain = -1;
    alGetListenerf(AL_GAIN, &gain);
    // The stored master volume starts at 0.5 but is not sent to the listener by Init, so the two
    // differ until the first SetMasterVolume.
    EXPECT_EQ(gain, 1.0f) << "the library's gain until a volume is set";
    device.SetMasterVolume(1.5f);
    EXPECT_EQ(device.GetMasterVolume(), 1.0f);
    device.SetMasterVolume(0.3f);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
    // Muting changes only the listener's gain. The stored master volume stays at 0.3, which is
    // what unmuting brings back.
    device.Mute(true);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_FLOAT_EQ(device.GetMasterVolume(), 0.3f);
    device.Mute(false);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
}

TEST_F(SNDDeviceOnOpenAL, UpdatePlacesTheListener)
{
    device.Update({1, 2, 3}, {1, 0, 0}, {0, 0, 1});
    ALfloat position[3] = {}, orientation[6] = {};
    alGetListenerfv(AL_POSITION, position);
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(std::vector<f32>(position, position + 3), (std::vector<f32>{1, 2, 3}));
    // OpenAL holds the orientation as six floats, the forward vector and then the up vector,
    // matching the order of the last two arguments of Update.
    EXPECT_EQ(std::vector<f32>(orientation, orientation + 6), (std::vector<f32>{1, 0, 0, 0, 0, 1}));
}

TEST_F(SNDDeviceOnOpenAL, StopAllAudioStopsEveryChannel)
{
    const s32 a = Play(ToneSound(2.0f), 1.0f, true);
    const s32 b = Play(ToneSound(2.0f));
    // Both must be playing first, or the checks after the stop would prove nothing. The tones last
    // two seconds, so neither should end by itself in between.
    ASSERT_TRUE(device.IsChannelPlaying(a) && device.IsChannelPlaying(b));
    ASSERT_TRUE(device.StartMicrophoneDiffusion());
    // Reaches beyond the channels: the running microphone capture ends as well.
    device.StopAllAudio();
    EXPECT_FALSE(device.IsChannelPlaying(a));
    EXPECT_FALSE(device.IsChannelPlaying(b));
    EXPECT_FALSE(device.IsMicrophoneCapturing());
}
