// HUD sounds: the channel rules of the tree over a sound device that records its calls.
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/HUD/RecordingSoundDevice.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// Checks how the tree maps sound bank indices to device channels when sounds are played, paused,
// stopped, updated and suspended. The recording device logs the calls it gets as text, and Take
// hands a test those made since the last look. One test swaps in a real SNDDevice to run the same
// path through actual buffers and channels. The bank and the sound are made anew for each test and
// released after it.
class HUDSoundTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        // The base class goes first, since the resource factory comes from its kernel; TearDown
        // runs the other way round and shuts the kernel down last.
        KernelFixture::SetUp();
        ResourceFactory *factory = kernel->GetResourceFactory();
        bank = static_cast<SoundBank *>(factory->CreateTemporaryResource(kResourceSoundBank));
        sound = static_cast<SNDSound *>(factory->CreateTemporaryResource(kResourceSound));
        ASSERT_NE(bank, nullptr);
        ASSERT_NE(sound, nullptr);
        // Index 0 and 2 hold the sound, 1 holds none.
        ASSERT_TRUE(bank->SetSound(0, sound));
        ASSERT_TRUE(bank->SetSound(2, sound));
        tree.SetSoundDevice(&device);
        tree.SetSoundBank(bank);
    }
    void TearDown() override
    {
        tree.Clear();
        bank->Release();
        sound->Release();
        KernelFixture::TearDown();
    }
    // Swapping empties the device's log, so each call returns only what was recorded since the
    // previous one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> calls;
        calls.swap(device.calls);
        return calls;
    }
    // Declared before the tree, so it is destroyed after the tree that points to it.
    RecordingSoundDevice device;
    HUDTree tree;
    SoundBank *bank = nullptr;
    SNDSound *sound = nullptr;
};

// A list of several calls needs parentheses around it inside EXPECT_EQ, because the preprocessor
// splits macro arguments at commas within braces.
typedef std::vector<std::string> Calls;
} // namespace

TEST_F(HUDSoundTest, PlayingLeavesAPlayingSoundAloneAndResumesAPausedOne)
{
    tree.PlaySound(2, 0.5f, false);
    EXPECT_EQ(Take(), Calls{"play 0.500000"});
    // Playing index 2 grows the table to three entries; the unused ones hold -1.
    ASSERT_EQ(tree.GetSoundChannelCount(), 3u);
    EXPECT_EQ(tree.GetSoundChannel(0), -1);
    EXPECT_EQ(tree.GetSoundChannel(2), 0);
    EXPECT_TRUE(tree.IsSoundPlaying(2));
    EXPECT_FALSE(tree.IsSoundPlaying(0));
    // The new volume and loop setting are not applied either: the device gets no call. Only a
    // paused sound takes them over, after its resume.
    tree.PlaySound(2, 1.0f, true);
    EXPECT_EQ(Take(), Calls{}) << "still playing: not restarted";
    tree.PauseSound(2);
    EXPECT_TRUE(tree.IsSoundPaused(2));
    tree.PlaySound(2, 0.25f, true);
    EXPECT_EQ(Take(), (Calls{"pause 0", "resume 0", "volume 0 0.250000", "loop 0 on"}));
    EXPECT_EQ(tree.GetSoundPlaybackProgress(2), 0.25f);
    EXPECT_EQ(tree.GetSoundPlaybackProgress(0), 0.0f);

    // Indices without a sound, or beyond the bank, do nothing.
    tree.PlaySound(1, 1.0f, false);
    tree.PlaySound(3, 1.0f, false);
    tree.StopSound(3);
    EXPECT_EQ(Take(), Calls{});
}

// A failed play leaves the channel at -1, so the next PlaySound starts afresh instead of taking
// the sound for a playing one. The device logs both attempts.
TEST_F(HUDSoundTest, AFailedPlayIsTriedAgain)
{
    device.failPlay = true;
    tree.PlaySound(0, 1.0f, false);
    EXPECT_EQ(tree.GetSoundChannel(0), -1);
    device.failPlay = false;
    tree.PlaySound(0, 1.0f, false);
    EXPECT_EQ(Take(), (Calls{"play 1.000000", "play 1.000000"}));
    EXPECT_EQ(tree.GetSoundChannel(0), 0);
}

TEST_F(HUDSoundTest, StoppingAndTheFrameStep)
{
    // Only an OpenAL device suspends: the recording device opens OpenAL Soft's null driver.
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
    ASSERT_TRUE(device.Init());
    tree.PlaySound(0, 1.0f, false);
    tree.PlaySound(2, 1.0f, false);
    tree.StopSound(0);
    EXPECT_EQ(tree.GetSoundChannel(0), -1);
    tree.SetSoundVolume(2, 0.5f);
    Take();
    // A sound that ended is forgotten by the next update, but not while suspended.
    device.playing.erase(1);
    device.Suspend(true);
    tree.Update(0.1f);
    EXPECT_EQ(tree.GetSoundChannel(2), 1);
    tree.StopAllSounds();
    EXPECT_EQ(Take(), Calls{}) << "nothing while suspended";
    EXPECT_EQ(tree.GetSoundChannelCount(), 3u);
    device.Suspend(false);
    tree.Update(0.1f);
    EXPECT_EQ(tree.GetSoundChannel(2), -1);

    tree.PlaySound(0, 1.0f, false);
    Take();
    tree.StopAllSounds();
    // Only one stop is logged, since index 2 was already forgotten by the update.
    EXPECT_EQ(Take(), Calls{"stop 2"});
    EXPECT_EQ(tree.GetSoundChannelCount(), 0u);
    // A new bank stops the old one's sounds.
    tree.PlaySound(0, 1.0f, false);
    Take();
    tree.SetSoundBank(nullptr);
    EXPECT_EQ(Take(), Calls{"stop 3"});
    EXPECT_FALSE(tree.IsSoundPlaying(0));
    // The one reference left is the fixture's own, so the tree has given up its reference.
    EXPECT_EQ(bank->GetRefCount(), 1u);
}

TEST_F(HUDSoundTest, ABankPlaysThroughTheRealDevice)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
    SNDDevice real;
    ASSERT_TRUE(real.Init());
    const std::vector<s16> pcm = SoundTest::Tone(440.0f, 1.0f, 22050);
    u32 buffer = 0;
    // The size is in bytes, two for each 16-bit sample.
    ASSERT_TRUE(real.CreateBuffer(buffer, pcm.data(), (u32)pcm.size() * 2, true, 1, 22050));
    sound->AttachBuffer(buffer, real.GetBufferDuration(buffer));
    tree.SetSoundDevice(&real);
    tree.PlaySound(2, 0.5f, false);
    const s32 channel = tree.GetSoundChannel(2);
    EXPECT_GE(channel, 8);
    EXPECT_TRUE(real.IsChannelPlaying(channel));
    EXPECT_TRUE(tree.IsSoundPlaying(2));
    tree.StopAllSounds();
    EXPECT_FALSE(real.IsChannelPlaying(channel));
    // The real device is local to this test and is gone before TearDown clears the tree, so the
    // tree must stop pointing to it here.
    tree.SetSoundDevice(&device);
    // The sound's buffer belongs to this device, which goes first.
    sound->AttachBuffer(0, 0.0f);
    real.DestroyBuffer(buffer);
}
