// The script package "sound": play through the object's sound controller on OpenAL Soft's null
// driver, and the handles it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
class AIScriptAPI_SoundTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
        device = DeviceContext::Get().soundDevice;
        ASSERT_TRUE(device->Init());
        AIModel *model = NewModel("Api");
        AddHandler(model, "onRun", "local uses = { sound.play }\nassert ( loadstring ( code ) ) ( )", 0,
                   "code");
        Install(model);
        model->Release();

        const std::vector<s16> pcm = SoundTest::Tone(440.0f, 1.0f, 22050);
        u32 buffer = 0;
        ASSERT_TRUE(device->CreateBuffer(buffer, pcm.data(), (u32)pcm.size() * 2, true, 1, 22050));
        ResourceFactory *factory = kernel->GetResourceFactory();
        sound = static_cast<SNDSound *>(factory->CreateTemporaryResource(kResourceSound));
        bank = static_cast<SoundBank *>(factory->CreateTemporaryResource(kResourceSoundBank));
        ASSERT_TRUE(sound && bank);
        sound->AttachBuffer(buffer, 1.0f);
        bank->SetSound(0, sound);
        ASSERT_TRUE(object->CreateSoundController());
        object->GetSoundController()->SetSoundBank(bank);
    }
    void TearDown() override
    {
        if (object && object->GetSoundController())
            object->GetSoundController()->StopAll();
        if (bank)
            bank->Release();
        if (sound)
            sound->Release();
        ScriptAPIFixture::TearDown();
    }
    s32 Channel() const { return object->GetSoundController()->GetChannel(0); }

    SNDDevice *device = nullptr;
    SNDSound *sound = nullptr;
    SoundBank *bank = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_SoundTest, PlayStartsTheBanksSound)
{
    // A negative index counts as 0.
    Run(objectInstance, "sound.play ( this.getObject ( ), -2, 0.5, true, 1 )");
    const s32 channel = Channel();
    ASSERT_GE(channel, 8);
    EXPECT_TRUE(device->IsChannelPlaying(channel));
    ALfloat gain = 0.0f;
    ALint looping = 0;
    alGetSourcef(SNDDeviceOpenAL::GetSource((u32)channel), AL_GAIN, &gain);
    alGetSourcei(SNDDeviceOpenAL::GetSource((u32)channel), AL_LOOPING, &looping);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    EXPECT_EQ(looping, AL_TRUE);
    // Playing again while it plays changes nothing.
    Run(objectInstance, "sound.play ( this.getObject ( ), 0, 1, false, 1 )");
    EXPECT_EQ(Channel(), channel);
    alGetSourcef(SNDDeviceOpenAL::GetSource((u32)channel), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
}

TEST_F(AIScriptAPI_SoundTest, HandlesOfOtherKindsAndObjectsWithoutAControllerPlayNothing)
{
    const char *const calls[] = {
        "sound.play ( nil, 0, 1, false, 1 )",
        "sound.play ( 12345, 0, 1, false, 1 )",
        "sound.play ( this.getUser ( ), 0, 1, false, 1 )",
        "sound.play ( this.getObject ( ), 1, 1, false, 1 )",
    };
    for (const char *code : calls)
    {
        Run(code == calls[2] ? userInstance : objectInstance, code);
        EXPECT_EQ(Channel(), -1) << code;
    }
    object->DestroySoundController();
    Run(objectInstance, "sound.play ( this.getObject ( ), 0, 1, false, 1 )");
    EXPECT_EQ(object->GetSoundController(), nullptr);
}
