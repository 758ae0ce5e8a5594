// The native callbacks of the sound package on OpenAL Soft's null driver: play with its loop
// rule, the states and progress following the channel, spatialised sounds placed at the
// object, names, neutral results of objects without a controller, the deprecated playSound
// that no slot holds, and each callback beside its script twin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Plays a generated tone through the plug-in's sound callbacks and checks both what they return
// and what the OpenAL sources then hold. SetUp opens the device, wraps one buffer in a sound and a
// bank, and gives two speakers a controller on that bank. A test usually reaches a callback
// through its table slot with a handle on a speaker, then follows the speaker's channel to its
// OpenAL source to read loop, gain, pitch or position. Device, bank and sound outlive the playback
// that uses them, so TearDown stops the speakers before it releases anything.
class NativeSoundTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        // The driver has to be picked before Init opens the device. With the null driver nothing
        // reaches real audio hardware, yet the sources still keep their state and advance.
        QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
        device = DeviceContext::Get().soundDevice;
        ASSERT_TRUE(device->Init());
        RegisterPackages({AIScriptAPI::GetSoundPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);

        // One second at 22050 Hz in 16-bit mono: 22050 samples, so the byte size passed on is
        // pcm.size() * 2 = 44100. The rate given to CreateBuffer has to be the one the tone was
        // made with, or it would play at another speed.
        const std::vector<s16> pcm = SoundTest::Tone(440.0f, 1.0f, 22050);
        u32 buffer = 0;
        ASSERT_TRUE(device->CreateBuffer(buffer, pcm.data(), (u32)pcm.size() * 2, true, 1, 22050));
        ResourceFactory *factory = kernel->GetResourceFactory();
        sound = static_cast<SNDSound *>(factory->CreateTemporaryResource(kResourceSound));
        bank = static_cast<SoundBank *>(factory->CreateTemporaryResource(kResourceSoundBank));
        ASSERT_TRUE(sound && bank);
        sound->AttachBuffer(buffer, 1.0f);
        bank->SetSound(0, sound);
        // The reference to the pointer lets the loop fill the array itself. A failed assertion
        // leaves SetUp at once and the later entries null, which TearDown allows for.
        for (Object *&speaker : speakers)
        {
            speaker = NewObject();
            ASSERT_TRUE(speaker->CreateSoundController());
            speaker->GetSoundController()->SetSoundBank(bank);
        }
        tags->Tag("N", speakers[0]);
        tags->Tag("S", speakers[1]);
    }
    void TearDown() override
    {
        // Playback stops before the bank and the sound are released, because a channel may still
        // be playing their buffer. The null checks matter when SetUp ended early, since TearDown
        // runs even then.
        for (Object *speaker : speakers)
            if (speaker && speaker->GetSoundController())
                speaker->GetSoundController()->StopAll();
        if (bank)
            bank->Release();
        if (sound)
            sound->Release();
        if (device)
            device->StopAllChannels();
        ResourceFactory *factory = kernel ? kernel->GetResourceFactory() : nullptr;
        // Repeats until the factory reports nothing pending, with a short sleep between tries, so
        // the released sound and bank are dealt with before the base fixture's own tear-down.
        while (factory && factory->ReleasePendingResources() != 0)
            SoundTest::Sleep(0.001);
        QelTestPluginFixture::TearDown();
    }
    QelX::AIVariable HandleOn(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    // The channel playing bank index 0, or -1 before anything has played there. The controller is
    // used unchecked, so the object must have one.
    static s32 ChannelOf(Object *speaker) { return speaker->GetSoundController()->GetChannel(0); }
    static ALint Looping(s32 channel)
    {
        // -1 is neither AL_TRUE nor AL_FALSE, so a query that fails and writes nothing can't pass
        // for a real answer.
        ALint looping = -1;
        // The cast would turn a channel of -1 into a huge index, so callers assert a channel of at
        // least 0 first.
        alGetSourcei(SNDDeviceOpenAL::GetSource((u32)channel), AL_LOOPING, &looping);
        return looping;
    }

    SNDDevice *device = nullptr;
    SNDSound *sound = nullptr;
    SoundBank *bank = nullptr;
    Object *speakers[2] = {};
    std::unique_ptr<ScriptTaggedObjects> tags;
};

// An object without a controller and a bad handle give false, 0 or "" and play nothing; a new
// controller's spatial settings read 1; a sound the bank lacks has no name.
TEST_F(NativeSoundTest, NeutralResultsAndDefaults)
{
    Object *mute = NewObject();
    // An index 100 past the handle count names no live handle, whereas mute is a valid object that
    // merely lacks a controller.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100), zero = NativeNumber(0);
    const QelX::AIVariable h = HandleOn(speakers[0]);
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        // Results as text, a type letter and then the value: b0 is false, n1 the number 1 and a
        // bare s an empty string. An empty text means that nothing was returned.
        std::string results;
    };
    const Case cases[] = {
        {kNativeAPI_sound_isPlaying, {HandleOn(mute), zero}, "b0"},
        {kNativeAPI_sound_isPaused, {HandleOn(mute), zero}, "b0"},
        {kNativeAPI_sound_getPlaybackProgress, {HandleOn(mute), zero}, "n0"},
        {kNativeAPI_sound_getName, {HandleOn(mute), zero}, "s"},
        {kNativeAPI_sound_isSpatializationEnabled, {HandleOn(mute)}, "b0"},
        {kNativeAPI_sound_getSpatializationReferenceDistance, {bad}, "n0"},
        {kNativeAPI_sound_getSpatializationRolloffFactor, {bad}, "n0"},
        {kNativeAPI_sound_getSpatializationReferenceDistance, {h}, "n1"},
        {kNativeAPI_sound_getSpatializationRolloffFactor, {h}, "n1"},
        {kNativeAPI_sound_getName, {h, NativeNumber(5)}, "s"},
        {kNativeAPI_sound_isPlaying, {h, NativeNumber(5)}, "b0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results) << PluginEngineAPITable::FindSlot(c.identifier);
    EXPECT_EQ(
        Call(kNativeAPI_sound_play, {HandleOn(mute), zero, NativeNumber(1), NativeNil(), NativeNumber(1)}),
        "");
    EXPECT_EQ(Call(kNativeAPI_sound_play, {bad, zero, NativeNumber(1), NativeNil(), NativeNumber(1)}), "");
    // The rejected calls must not start a sound on another speaker, nor create a controller on the
    // mute object as a side effect.
    EXPECT_EQ(ChannelOf(speakers[0]), -1);
    EXPECT_EQ(mute->GetSoundController(), nullptr);
}

// bLoop reads the frame's boolean rule: the number 0 loops, nil does not. The states and the
// progress follow the channel; playSound plays once at full volume.
TEST_F(NativeSoundTest, PlayLoopRuleAndStatesFollowTheChannel)
{
    const QelX::AIVariable h = HandleOn(speakers[0]), zero = NativeNumber(0);
    struct LoopCase
    {
        QelX::AIVariable loop;
        ALint looping;
    };
    // Only nil and false count as false here, as in Lua, so 0 and an empty string both loop. Each
    // round stops the sound, so the next case has to start it anew with its own loop flag.
    for (const LoopCase &c : {LoopCase{NativeNumber(0), AL_TRUE}, LoopCase{NativeNil(), AL_FALSE},
                              LoopCase{NativeBoolean(false), AL_FALSE}, LoopCase{NativeText(""), AL_TRUE}})
    {
        Call(kNativeAPI_sound_play, {h, zero, NativeNumber(0.5f), c.loop, NativeNumber(1)});
        const s32 channel = ChannelOf(speakers[0]);
        ASSERT_GE(channel, 0) << NativeDescribe(c.loop);
        EXPECT_EQ(Looping(channel), c.looping) << NativeDescribe(c.loop);
        EXPECT_EQ(Call(kNativeAPI_sound_isPlaying, {h, zero}), "b1");
        Call(kNativeAPI_sound_stop, {h, zero});
        EXPECT_EQ(Call(kNativeAPI_sound_isPlaying, {h, zero}), "b0");
    }

    Call(kNativeAPI_sound_play, {h, zero, NativeNumber(1), NativeNil(), NativeNumber(1)});
    // Seek to the middle and then pause: a paused channel stands still, so the callback and the
    // device can be compared digit for digit.
    Call(kNativeAPI_sound_setPlaybackProgress, {h, zero, NativeNumber(0.5f)});
    Call(kNativeAPI_sound_pause, {h, zero});
    const s32 channel = ChannelOf(speakers[0]);
    EXPECT_EQ(Call(kNativeAPI_sound_isPaused, {h, zero}), "b1");
    char progress[32];
    std::snprintf(progress, sizeof progress, "n%g", double(device->GetChannelPlaybackProgress(channel)));
    EXPECT_EQ(Call(kNativeAPI_sound_getPlaybackProgress, {h, zero}), progress);
    // The tone runs between the seek and the pause; 0.05 of a one-second sound leaves 50 ms for
    // that.
    EXPECT_NEAR(device->GetChannelPlaybackProgress(channel), 0.5f, 0.05f);
    Call(kNativeAPI_sound_resume, {h, zero});
    EXPECT_EQ(Call(kNativeAPI_sound_isPaused, {h, zero}), "b0");
    Call(kNativeAPI_sound_setVolume, {h, zero, NativeNumber(0.75f)});
    Call(kNativeAPI_sound_setPitch, {h, zero, NativeNumber(2)});
    ALfloat gain = 0.0f, pitch = 0.0f;
    alGetSourcef(SNDDeviceOpenAL::GetSource((u32)channel), AL_GAIN, &gain);
    alGetSourcef(SNDDeviceOpenAL::GetSource((u32)channel), AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(gain, 0.75f);
    EXPECT_FLOAT_EQ(pitch, 2.0f);
    Call(kNativeAPI_sound_stop, {h, zero});

    // The deprecated playSound, in no slot: once, at full volume.
    EXPECT_EQ(Describe(NativeCallback::SoundPlaySound, {h, zero}), "");
    ASSERT_GE(ChannelOf(speakers[0]), 0);
    // gain still holds 0.75 from above, so reading 1 shows that playSound set its own volume and
    // did not inherit the earlier one.
    alGetSourcef(SNDDeviceOpenAL::GetSource((u32)ChannelOf(speakers[0])), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    EXPECT_EQ(Looping(ChannelOf(speakers[0])), AL_FALSE);
}

// A spatialised sound starts at its owner's place, with the controller's settings.
TEST_F(NativeSoundTest, SpatialisedSoundStartsAtTheOwner)
{
    Object *speaker = speakers[0];
    speaker->transform.SetTranslation({3.0f, 4.0f, 5.0f}, Transform::kParentSpace);
    // Brings the transform up to date before play, which places the source at the object.
    speaker->UpdateTransforms(true);
    const QelX::AIVariable h = HandleOn(speaker), zero = NativeNumber(0);
    Call(kNativeAPI_sound_enableSpatialization, {h, NativeNumber(0)});
    Call(kNativeAPI_sound_setSpatializationReferenceDistance, {h, NativeNumber(7)});
    Call(kNativeAPI_sound_setSpatializationRolloffFactor, {h, NativeNumber(-2.5f)});
    EXPECT_EQ(Call(kNativeAPI_sound_isSpatializationEnabled, {h}), "b1");
    EXPECT_EQ(Call(kNativeAPI_sound_getSpatializationReferenceDistance, {h}), "n7");
    EXPECT_EQ(Call(kNativeAPI_sound_getSpatializationRolloffFactor, {h}), "n-2.5") << "stored unclamped";
    // OpenAL accepts only a rolloff factor of 0 or more, so a valid value replaces -2.5 before the
    // sound starts.
    Call(kNativeAPI_sound_setSpatializationRolloffFactor, {h, NativeNumber(2.5f)});
    Call(kNativeAPI_sound_play, {h, zero, NativeNumber(1), NativeBoolean(true), NativeNumber(1)});
    const s32 channel = ChannelOf(speaker);
    ASSERT_GE(channel, 0);
    Vector3 p{-1, -1, -1};
    alGetSource3f(SNDDeviceOpenAL::GetSource((u32)channel), AL_POSITION, &p.x, &p.y, &p.z);
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 4.0f);
    EXPECT_FLOAT_EQ(p.z, 5.0f);
    // AL_FALSE means that the position is in world space and not relative to the listener.
    ALint relative = -1;
    alGetSourcei(SNDDeviceOpenAL::GetSource((u32)channel), AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, AL_FALSE);
    ALfloat reference = 0.0f;
    alGetSourcef(SNDDeviceOpenAL::GetSource((u32)channel), AL_REFERENCE_DISTANCE, &reference);
    EXPECT_FLOAT_EQ(reference, 7.0f);
}

// Each callback beside its script twin: the getters on the same speaker, and the actions run
// natively on one speaker and from Lua on the other, leaving both alike.
TEST_F(NativeSoundTest, TwinsGiveTheSameResults)
{
    sound->SetName(String("Tone"));
    struct ActionCase
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // The order counts, since each action works on the state left by the earlier ones: play comes
    // before volume, pitch, seek and pause, and the last row plays again after stop. 'yes' and '4'
    // test how a text is read as a boolean and as a number.
    const ActionCase actions[] = {
        {"play", kNativeAPI_sound_play, "0, 0.5, 0, 1"},
        {"setVolume", kNativeAPI_sound_setVolume, "0, 0.25"},
        {"setPitch", kNativeAPI_sound_setPitch, "0, 0"},
        {"setPlaybackProgress", kNativeAPI_sound_setPlaybackProgress, "0, 0.5"},
        {"pause", kNativeAPI_sound_pause, "0"},
        {"resume", kNativeAPI_sound_resume, "0"},
        {"enableSpatialization", kNativeAPI_sound_enableSpatialization, "'yes'"},
        {"setSpatializationRolloffFactor", kNativeAPI_sound_setSpatializationRolloffFactor, "3"},
        {"setSpatializationReferenceDistance", kNativeAPI_sound_setSpatializationReferenceDistance, "'4'"},
        {"stop", kNativeAPI_sound_stop, "0"},
        {"play", kNativeAPI_sound_play, "0, 1, nil, 1"},
    };
    const char *const getters[] = {"isPlaying", "isPaused", "getPlaybackProgress", "getName"};
    const NativeAPIIdentifier getterSlots[] = {kNativeAPI_sound_isPlaying, kNativeAPI_sound_isPaused,
                                               kNativeAPI_sound_getPlaybackProgress,
                                               kNativeAPI_sound_getName};
    const char *const spatial[] = {"isSpatializationEnabled", "getSpatializationRolloffFactor",
                                   "getSpatializationReferenceDistance"};
    const NativeAPIIdentifier spatialSlots[] = {kNativeAPI_sound_isSpatializationEnabled,
                                                kNativeAPI_sound_getSpatializationRolloffFactor,
                                                kNativeAPI_sound_getSpatializationReferenceDistance};
    for (const ActionCase &a : actions)
    {
        const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(a.identifier));
        // One script does both halves, such as qeltest.call ( slot, tagged ( 'N' ), 0, 0.25 )
        // followed by sound.setVolume ( tagged ( 'S' ), 0, 0.25 ), so both speakers are changed
        // close together in time.
        Run(objectInstance, "qeltest.call ( " + slot + ", tagged ( 'N' ), " + a.arguments + " ) sound." +
                                a.function + " ( tagged ( 'S' ), " + a.arguments + " )");
        // Each getter natively on the native speaker and from Lua on the script speaker.
        for (size_t g = 0; g < 7; ++g)
        {
            // The first four getters take a sound index, the other three only the object; g = 5
            // reads spatial[1], the rolloff factor.
            const bool indexed = g < 4;
            const std::string function = std::string("sound.") + (indexed ? getters[g] : spatial[g - 4]);
            const NativeAPIIdentifier identifier = indexed ? getterSlots[g] : spatialSlots[g - 4];
            const std::vector<std::string> traced = Run(
                objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    std::to_string(PluginEngineAPITable::FindSlot(identifier)) +
                                    ", tagged ( 'N' )" + (indexed ? ", 0" : "") + " ) )\ntrace ( " +
                                    function + " ( tagged ( 'S' )" + (indexed ? ", 0" : "") + " ) )");
            ASSERT_EQ(traced.size(), 2u) << function;
            // The two sounds start a moment apart and may move on between the two reads, so
            // progress only has to be close.
            if (function == "sound.getPlaybackProgress")
                EXPECT_NEAR(std::stof(traced[0]), std::stof(traced[1]), 0.05f) << a.function;
            else
                EXPECT_EQ(traced[0], traced[1]) << function << " after " << a.function;
        }
    }
    // Bad handles and indices the bank lacks, through the same text.
    for (const char *arguments : {"nil, 0", "tagged ( 'N' ), 3", "this.getObject ( ), 0"})
    {
        const NativeTwinCase c = {"sound.getName", kNativeAPI_sound_getName, arguments};
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u);
        EXPECT_EQ(traced[0], traced[1]) << arguments;
    }
}
