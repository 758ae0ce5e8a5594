// The script package "hud": the sounds of a user's HUD sound bank played from Lua on OpenAL
// Soft's null driver: the bank by name, volumes and progress 0 to 255, pause, resume, stop,
// and the users that reach no HUD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// Plays a generated tone through the HUD sound functions and checks what the script reports
// against the tree's channels and the OpenAL source. SetUp builds the chain from the bottom up:
// device, sample buffer, sound, then a bank with that sound in slot 0. Tests put the bank on a
// tree, by script or directly, and look at the tree's first channel. TearDown undoes the chain
// from the top, taking the bank off the tree before the references are released.
class AIScriptAPI_HUDSoundTest : public AIScriptAPI_HUDTest
{
  protected:
    void SetUp() override
    {
        AIScriptAPI_HUDTest::SetUp();
        QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
        device = DeviceContext::Get().soundDevice;
        ASSERT_TRUE(device->Init());
        const std::vector<s16> pcm = SoundTest::Tone(440.0f, 1.0f, 22050);
        u32 buffer = 0;
        // The size is in bytes, so the count of 16-bit samples is doubled.
        ASSERT_TRUE(device->CreateBuffer(buffer, pcm.data(), (u32)pcm.size() * 2, true, 1, 22050));
        ResourceFactory *factory = kernel->GetResourceFactory();
        sound = static_cast<SNDSound *>(factory->CreateResource(kResourceSound, String("Sounds/Click")));
        bank = static_cast<SoundBank *>(factory->CreateResource(kResourceSoundBank, String("Sounds/Menu")));
        ASSERT_TRUE(sound && bank);
        sound->AttachBuffer(buffer, 1.0f);
        // Only slot 0 is filled; the tests use slot 1 as the one without a sound.
        ASSERT_TRUE(bank->SetSound(0, sound));
    }
    void TearDown() override
    {
        if (tree)
            tree->SetSoundBank(nullptr);
        // The tests for null matter when an assertion ends SetUp early.
        if (bank)
            bank->Release();
        if (sound)
            sound->Release();
        AIScriptAPI_HUDTest::TearDown();
    }
    // The first channel of the user's tree, or -1 when no HUD sound holds one.
    s32 Channel() const { return tree->GetSoundChannelCount() ? tree->GetSoundChannel(0) : -1; }
    // Asks OpenAL itself for the gain. It needs a live channel, as -1 cast to u32 would be a huge
    // index; the initial -1 cannot pass for an expected gain if the read fails.
    f32 Gain() const
    {
        ALfloat gain = -1.0f;
        alGetSourcef(SNDDeviceOpenAL::GetSource((u32)Channel()), AL_GAIN, &gain);
        return gain;
    }

    // Borrowed from the DeviceContext, so TearDown does not release it; the sound and the bank
    // below are references of the fixture.
    SNDDevice *device = nullptr;
    SNDSound *sound = nullptr;
    SoundBank *bank = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_HUDSoundTest, TheBankIsSetByNameAndClearedByAnEmptyOne)
{
    // For the bank, nil means the current user, but getSoundName gives nil no such fallback. The
    // two trailing spaces of the first line come from two empty names, slot 1 and nil. A missing
    // bank leaves the old one set.
    EXPECT_EQ(Show("show ( hud.setSoundBank ( nil, 'Sounds/Menu' ), hud.getSoundBankName ( u ), "
                   "hud.getSoundName ( u, 0 ), hud.getSoundName ( u, 1 ), hud.getSoundName ( nil, 0 ) )\n"
                   "show ( hud.setSoundBank ( u, 'Sounds/Missing' ), hud.getSoundBankName ( nil ) )\n"
                   "show ( hud.setSoundBank ( r, 'Sounds/Menu' ), hud.getSoundBankName ( r ) )"),
              (Lines{"true Sounds/Menu Sounds/Click  ", "false Sounds/Menu", "false "}));
    EXPECT_EQ(tree->GetSoundBank(), bank);
    EXPECT_EQ(remote->GetHUDTree()->GetSoundBank(), nullptr);

    EXPECT_EQ(
        Show("hud.playSound ( u, 0, 255, true ) show ( hud.isSoundPlaying ( u, 0 ) )\n"
             "show ( hud.setSoundBank ( u, '' ), hud.getSoundBankName ( u ), hud.isSoundPlaying ( u, 0 ) )"),
        (Lines{"true", "true  false"}));
    EXPECT_EQ(tree->GetSoundBank(), nullptr);
    EXPECT_EQ(tree->GetSoundChannelCount(), 0u) << "every HUD sound stopped";
}

TEST_F(AIScriptAPI_HUDSoundTest, VolumesProgressPauseResumeAndStop)
{
    tree->SetSoundBank(bank);
    struct Case
    {
        const char *volume;
        f32 gain;
    };
    // Volumes are divided by 255 and limited to 0 to 1: 510 gives 2 and so 1, 127.5 gives 0.5.
    // Not-a-number counts as 0, and a numeric string is read as its number.
    const Case cases[] = {{"510", 1.0f}, {"-3", 0.0f}, {"127.5", 0.5f}, {"0/0", 0.0f}, {"'255'", 1.0f}};
    for (const Case &c : cases)
    {
        // Stopping first frees the channel, so the gain read below belongs to this play. Sound
        // index -1 plays slot 0.
        Show(std::string("hud.stopSound ( u, 0 ) hud.playSound ( u, -1, ") + c.volume + ", false )");
        ASSERT_GE(Channel(), 0) << c.volume;
        EXPECT_NEAR(Gain(), c.gain, 1e-6f) << c.volume;
    }
    Show("hud.setSoundVolume ( u, 0, 51 )");
    // 51 / 255 = 0.2, applied to the sound already playing.
    EXPECT_NEAR(Gain(), 0.2f, 1e-6f);

    // Paused while the progress is read, so a loaded machine cannot play on in between.
    Show("hud.pauseSound ( u, 0 )");
    device->SetChannelPlaybackProgress(Channel(), 0.5f);
    const Lines progress = Show("show ( hud.getSoundPlaybackProgress ( u, 0 ) )");
    ASSERT_EQ(progress.size(), 1u);
    // Half of 255 is 127.5; the tolerance leaves room for rounding of the position.
    EXPECT_NEAR(std::stof(progress[0]), 127.5f, 1.0f);
    Show("hud.resumeSound ( u, 0 )");

    // A paused sound still counts as playing; only stopping ends that and brings the progress back
    // to 0.
    EXPECT_EQ(
        Show("hud.pauseSound ( u, 0 ) show ( hud.isSoundPlaying ( u, 0 ), hud.isSoundPaused ( u, 0 ) )\n"
             "hud.resumeSound ( u, 0 ) show ( hud.isSoundPaused ( u, 0 ) )\n"
             "hud.stopSound ( u, 0 ) show ( hud.isSoundPlaying ( u, 0 ), hud.getSoundPlaybackProgress ( u, 0 "
             ") )\n"
             "hud.playSound ( u, 0, 255, true ) hud.playSound ( u, 0, 255, false ) hud.stopAllSounds ( u )\n"
             "show ( hud.isSoundPlaying ( u, 0 ) )"),
        (Lines{"true true", "false", "false 0", "false"}));
}

TEST_F(AIScriptAPI_HUDSoundTest, TheSoundFunctionsNeedAUserOfTheirOwn)
{
    tree->SetSoundBank(bank);
    // Both trees get a bank, so silence below comes from the refused user and not from a missing
    // bank.
    remote->GetHUDTree()->SetSoundBank(bank);
    EXPECT_EQ(Show("hud.playSound ( nil, 0, 255, false ) hud.playSound ( r, 0, 255, false )\n"
                   "hud.playSound ( 7, 0, 255, false ) hud.playSound ( u, 1, 255, false )\n"
                   "show ( hud.isSoundPlaying ( nil, 0 ), hud.getSoundName ( r, 0 ), "
                   "hud.getSoundPlaybackProgress ( nil, 0 ) )"),
              Lines{"false  0"});
    EXPECT_EQ(Channel(), -1);
    EXPECT_EQ(remote->GetHUDTree()->GetSoundChannelCount(), 0u);
    Show("hud.playSound ( u, 0, 255, true )");
    ASSERT_GE(Channel(), 0);
    // Nil and the remote user must not reach the sound that the current user has playing.
    EXPECT_EQ(
        Show(
            "hud.stopAllSounds ( nil ) hud.stopSound ( r, 0 ) hud.pauseSound ( nil, 0 )\n"
            "show ( hud.isSoundPlaying ( u, 0 ), hud.isSoundPaused ( u, 0 ), hud.isSoundPaused ( nil, 0 ) )"),
        Lines{"true false false"});
    // TearDown takes the bank off the fixture's own tree only, so the remote one is cleared here.
    remote->GetHUDTree()->SetSoundBank(nullptr);
}
