// SoundController: the channels of an object's sounds, read back through OpenAL on the null
// driver, and the bounds of the indices it covers.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
class SoundControllerTest : public KernelSoundFixture
{
  protected:
    void SetUp() override
    {
        KernelSoundFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Index 0 a long tone, 2 a short one, 1 a gap: the limit is 3.
        ASSERT_TRUE(WriteResource("Sounds", "long", "snd", WaveTone(2.0f)));
        ASSERT_TRUE(WriteResource("Sounds", "short", "snd", WaveTone(0.05f)));
        long_ = Get<SNDSound>(kResourceSound, "long");
        short_ = Get<SNDSound>(kResourceSound, "short");
        ASSERT_TRUE(long_ && short_);
        bank = static_cast<SoundBank *>(factory->CreateTemporaryResource(kResourceSoundBank));
        ASSERT_NE(bank, nullptr);
        bank->SetSound(0, long_);
        bank->SetSound(2, short_);
        object = WorldContext::Get().objectFactory->CreateObject(0, 1);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->CreateSoundController());
        sound = object->GetSoundController();
        sound->SetSoundBank(bank);
    }
    void TearDown() override
    {
        if (object)
        {
            sound->StopAll();
            object->Release();
        }
        for (Resource *r : {(Resource *)bank, (Resource *)long_, (Resource *)short_})
            if (r)
                r->Release();
        KernelSoundFixture::TearDown();
    }
    void MoveTo(f32 x, f32 y, f32 z)
    {
        object->transform.SetTranslation({x, y, z}, Transform::kGlobalSpace);
        object->OnTransformChanged();
    }

    SNDSound *long_ = nullptr;
    SNDSound *short_ = nullptr;
    SoundBank *bank = nullptr;
    Object *object = nullptr;
    SoundController *sound = nullptr;
};
} // namespace

TEST_F(SoundControllerTest, PlayStartsKeepsAndResumes)
{
    // At the limit nothing; at the gap the entries grow but nothing plays.
    sound->Play(3, 1.0f, false, 1.0f);
    EXPECT_EQ(sound->GetChannelCount(), 0u);
    sound->Play(1, 1.0f, false, 1.0f);
    EXPECT_EQ(sound->GetChannelCount(), 2u);
    EXPECT_EQ(sound->GetChannel(1), -1);

    sound->Play(0, 0.5f, false, 1.0f);
    const s32 channel = sound->GetChannel(0);
    ASSERT_GE(channel, 8);
    EXPECT_TRUE(sound->IsPlaying(0));
    // A second Play of a playing index keeps its channel, volume and loop flag.
    sound->Play(0, 0.25f, true, 1.0f);
    EXPECT_EQ(sound->GetChannel(0), channel);
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), 0.5f);
    EXPECT_EQ(SourceInt(channel, AL_LOOPING), AL_FALSE);

    // A paused index resumes with the new volume and loop flag, at the object when
    // spatialised.
    sound->Pause(0);
    EXPECT_TRUE(sound->IsPaused(0));
    sound->EnableSpatialization(true);
    object->transform.SetTranslation({3, 4, 5}, Transform::kGlobalSpace);
    sound->Play(0, 0.25f, true, 1.0f);
    EXPECT_EQ(sound->GetChannel(0), channel);
    EXPECT_FALSE(sound->IsPaused(0));
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), 0.25f);
    EXPECT_EQ(SourceInt(channel, AL_LOOPING), AL_TRUE);
    EXPECT_EQ(SourcePosition(channel), (Vector3{3, 4, 5}));

    // Volume, pitch and progress reach the channel; Stop frees it.
    sound->SetVolume(0, 0.75f);
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), 0.75f);
    sound->SetPitch(0, 0.0f);
    EXPECT_FLOAT_EQ(SourceFloat(channel, AL_PITCH), 0.03125f);
    sound->SetPlaybackProgress(0, 0.5f);
    EXPECT_NEAR(sound->GetPlaybackProgress(0), 0.5f, 0.05f);
    sound->Stop(0);
    EXPECT_EQ(sound->GetChannel(0), -1);
    EXPECT_FALSE(DeviceContext::Get().soundDevice->IsChannelPlaying(channel));
    EXPECT_FALSE(sound->IsPlaying(0));
}

TEST_F(SoundControllerTest, EntriesGrowOnlyForAddressedIndices)
{
    // Stop of an index never played appends -1 entries up to it, and nothing else.
    sound->Stop(2);
    ASSERT_EQ(sound->GetChannelCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(sound->GetChannel(i), -1);
    // The queries never grow the entries.
    SoundController fresh;
    fresh.SetSoundBank(bank);
    EXPECT_FALSE(fresh.IsPlaying(2));
    EXPECT_FALSE(fresh.IsPaused(2));
    EXPECT_EQ(fresh.GetPlaybackProgress(2), 0.0f);
    EXPECT_EQ(fresh.GetChannelCount(), 0u);
    // Without a bank nothing is addressable.
    fresh.SetSoundBank(nullptr);
    fresh.Play(0, 1.0f, false, 1.0f);
    fresh.Stop(0);
    EXPECT_EQ(fresh.GetChannelCount(), 0u);

    // An index the array cannot cover (16 GB of entries) is given up at once.
    ASSERT_TRUE(bank->SetSound(0xFFFFFFF0u, long_));
    sound->Play(0xFFFFFFE0u, 1.0f, false, 1.0f);
    sound->Stop(0xFFFFFFE0u);
    EXPECT_EQ(sound->GetChannelCount(), 3u);
    bank->SetSound(0xFFFFFFF0u, nullptr);
}

TEST_F(SoundControllerTest, SpatialisationPlacesAndMovesChannels)
{
    object->transform.SetTranslation({100, 0, 0}, Transform::kGlobalSpace);
    // Not spatialised: head-relative, rolloff 0, no position: distance does not attenuate.
    sound->Play(0, 1.0f, true, 1.0f);
    const s32 flat = sound->GetChannel(0);
    ASSERT_GE(flat, 8);
    EXPECT_EQ(SourceInt(flat, AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(SourceFloat(flat, AL_ROLLOFF_FACTOR), 0.0f);
    EXPECT_EQ(SourcePosition(flat), (Vector3{0, 0, 0}));

    sound->EnableSpatialization(true);
    sound->SetSpatializationRolloffFactor(2.0f);
    sound->SetSpatializationReferenceDistance(3.0f);
    sound->Play(2, 1.0f, true, 1.0f);
    const s32 placed = sound->GetChannel(2);
    ASSERT_GE(placed, 8);
    EXPECT_EQ(SourcePosition(placed), (Vector3{100, 0, 0}));
    EXPECT_EQ(SourceFloat(placed, AL_ROLLOFF_FACTOR), 2.0f);
    EXPECT_EQ(SourceFloat(placed, AL_REFERENCE_DISTANCE), 3.0f);

    // Moving the object moves every playing channel, the earlier one too; its rolloff
    // stays 0.
    MoveTo(1, 2, 3);
    EXPECT_EQ(SourcePosition(flat), (Vector3{1, 2, 3}));
    EXPECT_EQ(SourcePosition(placed), (Vector3{1, 2, 3}));
    EXPECT_EQ(SourceFloat(flat, AL_ROLLOFF_FACTOR), 0.0f);
    // Switched off, nothing follows.
    sound->EnableSpatialization(false);
    MoveTo(7, 7, 7);
    EXPECT_EQ(SourcePosition(placed), (Vector3{1, 2, 3}));
}

TEST_F(SoundControllerTest, AnEndedSoundIsForgottenByTheNextFrame)
{
    sound->Play(2, 1.0f, false, 1.0f);
    sound->Play(0, 1.0f, false, 1.0f);
    sound->Pause(0);
    const s32 first = sound->GetChannel(2);
    ASSERT_GE(first, 8);
    ASSERT_TRUE(
        SoundTest::WaitFor([&] { return !DeviceContext::Get().soundDevice->IsChannelPlaying(first); }));
    EXPECT_EQ(sound->GetChannel(2), first) << "kept until the object's frame";
    object->Update(0.016f, nullptr);
    EXPECT_EQ(sound->GetChannel(2), -1);
    EXPECT_NE(sound->GetChannel(0), -1) << "a paused sound is not forgotten";
    // Played again, it starts from the beginning.
    sound->Play(2, 1.0f, false, 1.0f);
    ASSERT_GE(sound->GetChannel(2), 8);
    EXPECT_LT(sound->GetPlaybackProgress(2), 0.5f);
    EXPECT_TRUE(sound->IsPlaying(2));

    // StopAll stops and forgets everything.
    const s32 paused = sound->GetChannel(0);
    sound->StopAll();
    EXPECT_EQ(sound->GetChannel(0), -1);
    EXPECT_EQ(sound->GetChannel(2), -1);
    EXPECT_FALSE(DeviceContext::Get().soundDevice->IsChannelPlaying(paused));
}
