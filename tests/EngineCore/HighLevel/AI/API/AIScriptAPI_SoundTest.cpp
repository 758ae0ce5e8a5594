// The script package "sound": play, pause, resume and stop through the object's sound
// controller on OpenAL Soft's null driver, read back from the OpenAL sources; the pitch floor,
// names, the replay of an ended sound, spatialisation following the object, and the neutral
// results of handles of other kinds and objects without a controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Transform.h"

#include "EngineCore/HighLevel/AI/API/SoundScriptFixture.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"

namespace
{
// The fixture builds one object whose sound controller has a bank with a single sound in place 0,
// and a script handler that runs code passed to it as text. The tests act through that handler and
// then read the OpenAL source behind the channel, so they check what reached the driver and not
// just what the controller remembers.
class AIScriptAPI_SoundTest : public SoundScriptFixture
{
  protected:
    void SetUp() override
    {
        // The base class comes first, since the model, device, kernel and object used below are
        // its work.
        SoundScriptFixture::SetUp();
        AIModel *model = NewModel("Api");
        // The handler compiles the text in its parameter and calls the result. When the text does
        // not compile, loadstring returns nil and a message, and assert turns that into a script
        // error.
        AddHandler(model, "onRun", "local uses = { sound.play }\nassert ( loadstring ( code ) ) ( )", 0,
                   "code");
        RegisterPackages({AIScriptAPI::GetSoundPackage()});
        Install(model);
        model->Release();

        const std::vector<s16> pcm = SoundTest::Tone(440.0f, 1.0f, 22050);
        u32 buffer = 0;
        // The size is given in bytes, so the number of 16-bit samples is doubled.
        ASSERT_TRUE(device->CreateBuffer(buffer, pcm.data(), (u32)pcm.size() * 2, true, 1, 22050));
        ResourceFactory *factory = kernel->GetResourceFactory();
        sound = static_cast<SNDSound *>(factory->CreateTemporaryResource(kResourceSound));
        bank = static_cast<SoundBank *>(factory->CreateTemporaryResource(kResourceSoundBank));
        // When this fails, googletest skips the test body but still calls TearDown, which is why
        // the pointers are checked for null there.
        ASSERT_TRUE(sound && bank);
        sound->AttachBuffer(buffer, 1.0f);
        // Place 0 is the one filled. The tests use places 1 and 3 as indices without a sound.
        bank->SetSound(0, sound);
        ASSERT_TRUE(object->CreateSoundController());
        object->GetSoundController()->SetSoundBank(bank);
    }
    // The order matters: channels are stopped before the sound that owns their buffer is let go,
    // and the base class comes last because the object and the device belong to it. The controller
    // is checked because some tests destroy it.
    void TearDown() override
    {
        if (object && object->GetSoundController())
            object->GetSoundController()->StopAll();
        if (bank)
            bank->Release();
        if (sound)
            sound->Release();
        SoundScriptFixture::TearDown();
    }
    // The channel on which sound 0 plays, or -1 when it has none. It needs a controller, so it
    // must not be called once that is destroyed.
    s32 Channel() const { return object->GetSoundController()->GetChannel(0); }
    // Runs the code in the object's instance with h naming the object; its traced lines
    // joined by " | ", booleans written as text.
    std::string RunOne(const std::string &code)
    {
        return JoinedLines(
            Run(objectInstance, std::string(kTraceAsText) + "local h = this.getObject ( ) " + code));
    }
    static ALuint Source(s32 channel) { return SNDDeviceOpenAL::GetSource((u32)channel); }
    static f32 SourceNumber(s32 channel, ALenum what)
    {
        // The start value is one that neither gain, pitch nor a distance can have. A failed query
        // leaves it unchanged and so shows up in the comparison.
        ALfloat value = -1.0f;
        alGetSourcef(Source(channel), what, &value);
        return value;
    }
    static Vector3 SourcePosition(s32 channel)
    {
        Vector3 p{-1, -1, -1};
        alGetSource3f(Source(channel), AL_POSITION, &p.x, &p.y, &p.z);
        return p;
    }
    void MoveObject(const Vector3 &to)
    {
        // The translation is set in the parent's space. The transforms are then updated at once,
        // so that the next play or controller update sees the new position without waiting for a
        // frame.
        object->transform.SetTranslation(to, Transform::kParentSpace);
        object->UpdateTransforms(true);
    }

    // Both hold a reference that belongs to the test and is given back in TearDown. They stay null
    // until SetUp has created them.
    SNDSound *sound = nullptr;
    SoundBank *bank = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_SoundTest, PlayStartsTheBanksSound)
{
    // A negative index counts as 0.
    Run(objectInstance, "sound.play ( this.getObject ( ), -2, 0.5, true, 1 )");
    const s32 channel = Channel();
    // Asserted, because the number is turned into an unsigned index for the source lookup, where
    // -1 would become a huge value.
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
    // The second call asks for volume 1 and no loop, yet the gain stays at 0.5. For a sound that
    // is playing, play is ignored as a whole; a paused one takes the new values, as a later test
    // shows.
    EXPECT_EQ(Channel(), channel);
    alGetSourcef(SNDDeviceOpenAL::GetSource((u32)channel), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
}

TEST_F(AIScriptAPI_SoundTest, HandlesOfOtherKindsAndObjectsWithoutAControllerPlayNothing)
{
    // In order: no handle, a plain number, a handle of another kind, and a good object with an
    // index the bank has no sound for.
    const char *const calls[] = {
        "sound.play ( nil, 0, 1, false, 1 )",
        "sound.play ( 12345, 0, 1, false, 1 )",
        "sound.play ( this.getUser ( ), 0, 1, false, 1 )",
        "sound.play ( this.getObject ( ), 1, 1, false, 1 )",
    };
    for (const char *code : calls)
    {
        // The entry is recognised by its address and not by its text. That call runs in the user's
        // own instance, the others in the object's.
        Run(code == calls[2] ? userInstance : objectInstance, code);
        EXPECT_EQ(Channel(), -1) << code;
    }
    object->DestroySoundController();
    // Playing does not create a controller for an object that has none.
    Run(objectInstance, "sound.play ( this.getObject ( ), 0, 1, false, 1 )");
    EXPECT_EQ(object->GetSoundController(), nullptr);
}

TEST_F(AIScriptAPI_SoundTest, PauseThenPlayContinuesAtTheNewVolumeAndTheStatesRead)
{
    // A paused sound counts as playing too, so both states read true. A script that wants to know
    // whether something can be heard has to ask for both.
    EXPECT_EQ(RunOne("sound.play ( h, 0, 0.5, false, 1 ) sound.setPlaybackProgress ( h, 0, 0.5 ) "
                     "sound.pause ( h, 0 ) "
                     "trace ( sound.isPlaying ( h, 0 ), sound.isPaused ( h, 0 ) )"),
              "true true");
    const s32 channel = Channel();
    ASSERT_GE(channel, 0);
    const f32 paused = device->GetChannelPlaybackProgress(channel);
    // The tolerance allows for the short time the sound runs on between setting the progress and
    // pausing.
    EXPECT_NEAR(paused, 0.5f, 0.05f);
    // Play on a paused sound resumes it and applies the new volume and loop flag. The channel and
    // the position are kept, so the progress cannot be less than it was at the pause.
    EXPECT_EQ(RunOne("sound.play ( h, 0, 0.25, true, 1 ) trace ( sound.isPaused ( h, 0 ) )"), "false");
    EXPECT_EQ(Channel(), channel) << "the same channel goes on";
    EXPECT_GE(device->GetChannelPlaybackProgress(channel), paused) << "not from the beginning";
    EXPECT_FLOAT_EQ(SourceNumber(channel, AL_GAIN), 0.25f);
    ALint looping = 0;
    alGetSourcei(Source(channel), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);

    // Volume, pitch (1/32 at least) and progress reach the source; stop frees the sound.
    RunOne("sound.setVolume ( h, 0, 0.75 ) sound.setPitch ( h, 0, 0 )");
    EXPECT_FLOAT_EQ(SourceNumber(channel, AL_GAIN), 0.75f);
    // A pitch of 0 is raised to 1/32, since OpenAL accepts positive pitches only. The value 2
    // below passes unchanged.
    EXPECT_FLOAT_EQ(SourceNumber(channel, AL_PITCH), 1.0f / 32.0f);
    RunOne("sound.setPitch ( h, 0, 2 )");
    EXPECT_FLOAT_EQ(SourceNumber(channel, AL_PITCH), 2.0f);
    EXPECT_EQ(
        RunOne("sound.stop ( h, 0 ) trace ( sound.isPlaying ( h, 0 ), sound.getPlaybackProgress ( h, 0 ) )"),
        "false 0");

    // The deprecated playSound plays once at full volume.
    EXPECT_EQ(RunOne("sound.playSound ( h, 0 ) trace ( sound.isPlaying ( h, 0 ) )"), "true");
    // The channel is asked for again, because stop gave up the one stored above.
    EXPECT_FLOAT_EQ(SourceNumber(Channel(), AL_GAIN), 1.0f);
    alGetSourcei(Source(Channel()), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);
}

TEST_F(AIScriptAPI_SoundTest, AnEndedSoundPlaysAgainFromTheBeginningAfterTheFrameUpdate)
{
    // Starting at 0.98 without looping leaves just the last fiftieth of the sound to wait for.
    RunOne("sound.play ( h, 0, 1, false, 1 ) sound.setPlaybackProgress ( h, 0, 0.98 )");
    const s32 channel = Channel();
    ASSERT_GE(channel, 0);
    SoundTest::WaitFor([&] { return !device->IsChannelPlaying(channel); });
    // The script already reads false here, although the controller has not yet let go of the ended
    // channel.
    EXPECT_EQ(RunOne("trace ( sound.isPlaying ( h, 0 ) )"), "false");
    // The object's frame update lets the channel go; the next play starts over.
    object->GetSoundController()->ForgetFinishedChannels();
    EXPECT_EQ(Channel(), -1);
    EXPECT_EQ(RunOne("sound.play ( h, 0, 1, false, 1 ) trace ( sound.isPlaying ( h, 0 ) )"), "true");
    ASSERT_GE(Channel(), 0);
    // A progress below one half tells a fresh start from a sound continued near its old end at
    // 0.98.
    EXPECT_LT(device->GetChannelPlaybackProgress(Channel()), 0.5f);
}

TEST_F(AIScriptAPI_SoundTest, SpatialisedSoundsFollowTheObjectAndSettingsApplyToLaterSounds)
{
    MoveObject({3, 4, 5});
    EXPECT_EQ(
        RunOne("trace ( sound.isSpatializationEnabled ( h ), sound.getSpatializationRolloffFactor ( h ), "
               "sound.getSpatializationReferenceDistance ( h ) )"),
        "false 1 1");
    // Off: relative to the listener, without attenuation.
    RunOne("sound.play ( h, 0, 1, true, 1 )");
    // The source attributes are read directly. A relative source with a rolloff factor of 0 sounds
    // the same wherever the object is, even though it was moved to 3, 4, 5 before.
    ALint relative = -1;
    alGetSourcei(Source(Channel()), AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, AL_TRUE);
    EXPECT_FLOAT_EQ(SourceNumber(Channel(), AL_ROLLOFF_FACTOR), 0.0f);
    // The sound loops and would go on by itself. It has to be stopped, because play on a playing
    // sound is ignored and the new settings are taken up when a sound starts.
    RunOne("sound.stop ( h, 0 )");

    EXPECT_EQ(
        RunOne("sound.enableSpatialization ( h, true ) sound.setSpatializationRolloffFactor ( h, 2.5 ) "
               "sound.setSpatializationReferenceDistance ( h, 7 ) sound.play ( h, 0, 1, true, 1 ) "
               "trace ( sound.isSpatializationEnabled ( h ), sound.getSpatializationRolloffFactor ( h ), "
               "sound.getSpatializationReferenceDistance ( h ) )"),
        "true 2.5 7");
    const s32 channel = Channel();
    ASSERT_GE(channel, 0);
    alGetSourcei(Source(channel), AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, AL_FALSE);
    EXPECT_FLOAT_EQ(SourceNumber(channel, AL_ROLLOFF_FACTOR), 2.5f);
    EXPECT_FLOAT_EQ(SourceNumber(channel, AL_REFERENCE_DISTANCE), 7.0f);
    const Vector3 at = SourcePosition(channel);
    // The position is right as soon as the sound starts, before the controller has been updated.
    EXPECT_EQ(at, (Vector3{3, 4, 5}));
    // Each frame the playing sound follows the object.
    MoveObject({-1, 0, 2});
    // Moving the object alone does not move the source; the controller's update carries the
    // position over.
    object->GetSoundController()->Update();
    EXPECT_EQ(SourcePosition(channel), (Vector3{-1, 0, 2}));
    // A new factor or distance leaves the playing sound alone.
    RunOne("sound.setSpatializationRolloffFactor ( h, 9 ) sound.setSpatializationReferenceDistance ( h, 9 )");
    EXPECT_FLOAT_EQ(SourceNumber(channel, AL_ROLLOFF_FACTOR), 2.5f);
    EXPECT_FLOAT_EQ(SourceNumber(channel, AL_REFERENCE_DISTANCE), 7.0f);
}

TEST_F(AIScriptAPI_SoundTest, NamesAndTheNeutralResultsOfOtherHandles)
{
    sound->SetName(String("Beep"));
    // The brackets make an empty name visible in the joined text.
    EXPECT_EQ(RunOne("trace ( sound.getName ( h, 0 ), '[' .. sound.getName ( h, 3 ) .. ']' )"), "Beep []");
    // Every getter, for a handle of another kind, a user handle and an object without a
    // controller; no setter starts or changes anything.
    const std::string getters =
        "'[' .. sound.getName ( x, 0 ) .. ']', sound.isPlaying ( x, 0 ), sound.isPaused ( x, 0 ), "
        "sound.getPlaybackProgress ( x, 0 ), sound.isSpatializationEnabled ( x ), "
        "sound.getSpatializationRolloffFactor ( x ), sound.getSpatializationReferenceDistance ( x )";
    // These run before the getters in the same script, so a setter that took effect on a wrong
    // handle would change the line that follows.
    const std::string setters = "sound.play ( x, 0, 1, true, 1 ) sound.playSound ( x, 0 ) "
                                "sound.enableSpatialization ( x, true ) "
                                "sound.setSpatializationRolloffFactor ( x, 5 ) ";
    // Rolloff and distance read 0 where there is no controller, while an untouched controller
    // gives 1 for both. A script can tell the two cases apart by this.
    const std::string neutral = "[] false false 0 false 0 0";
    EXPECT_EQ(RunOne("local x = this.getUser ( ) " + setters + "trace ( " + getters + " )"), neutral);
    EXPECT_EQ(RunOne("local x = 77 " + setters + "trace ( " + getters + " )"), neutral);
    // The wrong handles must not fall back to the object that runs the script: its controller
    // started nothing and kept its settings.
    EXPECT_EQ(Channel(), -1);
    EXPECT_FALSE(object->GetSoundController()->IsSpatialized());
    EXPECT_FLOAT_EQ(object->GetSoundController()->GetSpatializationRolloffFactor(), 1.0f);
    object->GetSoundController()->StopAll();
    object->DestroySoundController();
    // The object handle itself is good here and just the controller is gone. The result is the
    // same neutral line, and the setters do not bring a controller back.
    EXPECT_EQ(RunOne("local x = h " + setters + "trace ( " + getters + " )"), neutral);
    EXPECT_EQ(object->GetSoundController(), nullptr);
}
