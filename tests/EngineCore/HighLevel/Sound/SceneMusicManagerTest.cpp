// SceneMusicManager: the volume fade, the cross-fades and the progress, read back through
// OpenAL's music sources on the null driver.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
class SceneMusicManagerTest : public KernelSoundFixture
{
  protected:
    void SetUp() override
    {
        KernelSoundFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        for (const char *name : {"first", "second"})
        {
            ASSERT_TRUE(WriteResource("Musics", name, "mus", OggTone(1.0f)));
            SNDMusic *music = Get<SNDMusic>(kResourceMusic, name);
            ASSERT_NE(music, nullptr);
            EXPECT_TRUE(manager.AddMusic(music));
            music->Release();
        }
        EXPECT_FALSE(manager.AddMusic(manager.GetMusicAt(0))) << "listed once";
        ASSERT_EQ(manager.GetMusicCount(), 2u);
    }
    void TearDown() override
    {
        manager.Clear();
        KernelSoundFixture::TearDown();
    }
    static f32 Gain(s32 channel)
    {
        ALfloat value = -1.0f;
        alGetSourcef(SNDDeviceOpenAL::GetSource((u32)channel), AL_GAIN, &value);
        return value;
    }
    // Plays the first music alone at full volume.
    void PlayFirstAlone()
    {
        manager.SetVolume(1.0f, 0.0f);
        manager.Play(0, 0.0f);
        manager.Update(0.1f);
        manager.Update(0.1f);
        ASSERT_EQ(manager.GetCurrentChannel(), 0);
        ASSERT_EQ(manager.GetNextChannel(), -1);
    }

    SceneMusicManager manager;
};
} // namespace

TEST_F(SceneMusicManagerTest, TheFirstMusicFadesInOverHalfASecond)
{
    manager.Play(0, 0.0f);
    EXPECT_EQ(manager.GetCurrentMusic(), manager.GetMusicAt(0));
    EXPECT_NEAR(manager.GetCurrentMusicDuration(), 1.0f, 1e-3f);
    const s32 channel = manager.GetNextChannel();
    ASSERT_EQ(channel, 0) << "the first stream's channel";
    EXPECT_EQ(Gain(channel), 0.0f);
    manager.Update(0.1f); // the switch
    EXPECT_EQ(manager.GetCurrentChannel(), channel);
    for (int i = 2; i <= 5; ++i)
    {
        manager.Update(0.1f);
        EXPECT_NEAR(manager.GetVolume(), 0.2f * i, 1e-5f);
        EXPECT_NEAR(Gain(channel), 0.2f * i, 1e-5f);
    }
    manager.Update(0.1f);
    EXPECT_EQ(manager.GetVolume(), 1.0f);

    // Playing what fades in, or what plays alone, changes nothing.
    manager.Play(0, 3.0f);
    EXPECT_EQ(manager.GetCurrentChannel(), channel);
    EXPECT_EQ(manager.GetNextChannel(), -1);
    EXPECT_TRUE(DeviceContext::Get().soundDevice->IsChannelPlaying(channel));
}

TEST_F(SceneMusicManagerTest, CrossFadesAndFadeOuts)
{
    PlayFirstAlone();
    SNDDevice *device = DeviceContext::Get().soundDevice;
    ASSERT_GE(device->GetCapabilities().simultaneousMusicChannels, 2u);
    // The incoming music starts at once, silent, and takes over over 2 s.
    manager.Play(1, 2.0f);
    EXPECT_EQ(manager.GetCurrentMusic(), manager.GetMusicAt(1));
    const s32 incoming = manager.GetNextChannel();
    ASSERT_EQ(incoming, 1);
    EXPECT_TRUE(device->IsChannelPlaying(incoming));
    manager.Play(1, 2.0f);
    EXPECT_EQ(manager.GetNextChannel(), incoming) << "already fading in";
    EXPECT_NEAR(manager.GetPlaybackProgress(), device->GetChannelPlaybackProgress(incoming), 1e-6f);
    manager.Update(0.5f);
    manager.Update(0.5f);
    EXPECT_NEAR(Gain(0), 0.75f, 1e-5f);
    EXPECT_NEAR(Gain(incoming), 0.25f, 1e-5f);
    manager.Update(0.5f);
    manager.Update(0.5f);
    manager.Update(0.5f); // the fade is over: the old channel stops
    EXPECT_FALSE(device->IsChannelPlaying(0));
    EXPECT_EQ(manager.GetCurrentChannel(), incoming);

    // Play(-1, 2.0) fades the music out over 2 s, then stops its channel.
    manager.Play((u32)-1, 2.0f);
    EXPECT_EQ(manager.GetCurrentMusic(), nullptr);
    manager.Update(1.0f);
    manager.Update(0.5f);
    EXPECT_NEAR(Gain(incoming), 0.5f, 1e-5f);
    EXPECT_TRUE(device->IsChannelPlaying(incoming));
    manager.Update(0.5f);
    manager.Update(0.5f);
    EXPECT_FALSE(device->IsChannelPlaying(incoming));
    EXPECT_EQ(manager.GetCurrentChannel(), -1);
    EXPECT_EQ(manager.GetPlaybackProgress(), 0.0f);
}

TEST_F(SceneMusicManagerTest, VolumePauseAndProgress)
{
    PlayFirstAlone();
    SNDDevice *device = DeviceContext::Get().soundDevice;
    // The volume changes at the next update.
    manager.SetVolume(0.2f, 0.0f);
    EXPECT_EQ(manager.GetVolume(), 1.0f);
    manager.Update(0.0f);
    EXPECT_NEAR(manager.GetVolume(), 0.2f, 1e-6f);
    EXPECT_NEAR(Gain(0), 0.2f, 1e-6f);
    // Pause and resume act at once, whatever the fade time.
    manager.Pause(true, 3.0f);
    EXPECT_TRUE(device->IsChannelPaused(0));
    manager.Pause(false, 3.0f);
    EXPECT_FALSE(device->IsChannelPaused(0));
    // The progress follows the current channel, within [0, 1].
    device->SetChannelPlaybackProgress(0, 0.5f);
    const f32 progress = manager.GetPlaybackProgress();
    EXPECT_EQ(progress, device->GetChannelPlaybackProgress(0));
    EXPECT_GT(progress, 0.0f);
    EXPECT_LE(progress, 1.0f);
    EXPECT_EQ(manager.GetSpectrumLevel(440.0f), 0.0f);

    // The scene's reset forgets the musics but keeps the list.
    manager.Reset();
    EXPECT_EQ(manager.GetCurrentMusic(), nullptr);
    EXPECT_EQ(manager.GetVolume(), 0.0f);
    EXPECT_EQ(manager.GetMusicCount(), 2u);
    device->StopChannel(0);
    // Removing from the list.
    manager.RemoveMusic(manager.GetMusicAt(0));
    manager.RemoveMusicAt(5);
    EXPECT_EQ(manager.GetMusicCount(), 1u);
    EXPECT_STREQ(manager.GetMusicAt(0)->GetName().GetBuffer(), "second");
}
