// The native callbacks of the music package on OpenAL Soft's null driver: the initial
// progress taken only from exactly four arguments, stop as a fade out, pause and volume, a
// music played by name, the neutral results of handles that name no scene, the spectrum
// switch that no slot holds, and each callback beside its script twin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// Lua calls the function below without a C++ object, so the scene reaches it through this global.
// SetUp sets it together with the fixture's scene and TearDown clears it. It holds no reference of
// its own.
Scene *nativeMusicScene = nullptr;

// nativeMusicScene ( ): a new handle on the test's scene.
int PushNativeMusicScene(lua_State *L)
{
    // The handle is made anew on each call, and the returned 1 tells Lua that one value lies on
    // its stack.
    AIScriptAPI::PushHandle(L, kAIHandleScene, nativeMusicScene);
    return 1;
}
} // namespace

// Each test gets a new scene whose manager lists "First" at index 0 and "Second" at index 1.
// "Extra" exists only as a file, so it can be reached by name but not by index.
class NativeMusicTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        // The base comes first, because the device, the kernel and the Lua state used below are
        // taken from what it builds.
        QelTestPluginFixture::SetUp();
        QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
        device = DeviceContext::Get().soundDevice;
        ASSERT_TRUE(device->Init());
        RegisterPackages({AIScriptAPI::GetMusicPackage()});
        lua_register(L, "nativeMusicScene", PushNativeMusicScene);
        // The files must be written before the factory is asked for them. Each tone is given a
        // length of 2.0, so the windows of 0.25 in the progress test leave room for the time that
        // passes while it plays.
        for (const char *name : {"First", "Second", "Extra"})
            ASSERT_TRUE(WriteData(std::string("Resources/Musics/") + name + ".mus",
                                  SoundTest::EncodeOgg(SoundTest::Tone(440.0f, 2.0f, 22050), 22050)));
        nativeMusicScene = scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
        ASSERT_NE(scene, nullptr);
        music = scene->GetMusicManager();
        ResourceFactory *factory = kernel->GetResourceFactory();
        for (const char *name : {"First", "Second"})
        {
            Resource *resource = factory->GetResource(kResourceMusic, String(name));
            ASSERT_NE(resource, nullptr) << name;
            EXPECT_TRUE(music->AddMusic(static_cast<SNDMusic *>(resource)));
            // Gives back the reference taken by GetResource. From here on the tests reach the
            // music through the manager.
            resource->Release();
        }
        s = NativeHandle(engine->CreateHandle(kAIHandleScene, scene, false));
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion ended SetUp early, so each pointer is tested before
        // use. Channels stop before the scene and its musics go.
        if (device)
            device->StopAllChannels();
        if (scene)
        {
            scene->Clear();
            scene->Release();
        }
        nativeMusicScene = nullptr;
        ResourceFactory *factory = kernel ? kernel->GetResourceFactory() : nullptr;
        // Repeats until nothing is left pending, with a short sleep between tries, and does so
        // before the base takes the kernel down.
        while (factory && factory->ReleasePendingResources() != 0)
            SoundTest::Sleep(0.001);
        QelTestPluginFixture::TearDown();
    }
    // The music at the index plays alone: started natively with the arguments after the
    // scene, then two updates.
    void PlayWith(const std::vector<QelX::AIVariable> &after)
    {
        // The scene handle is always the first argument, so the callback sees one argument more
        // than the caller passes: {0, 0} becomes three.
        std::vector<QelX::AIVariable> arguments = {s};
        arguments.insert(arguments.end(), after.begin(), after.end());
        EXPECT_EQ(Call(kNativeAPI_music_play, arguments), "");
        music->Update(0.1f);
        music->Update(0.1f);
    }

    SNDDevice *device = nullptr;
    // Holds a reference that TearDown releases.
    Scene *scene = nullptr;
    // Borrowed from the scene, so it must not be used after the scene is released.
    SceneMusicManager *music = nullptr;
    QelX::AIVariable s = {};
};

// Three and five arguments start at progress 0; exactly four start at nInitialProgress.
TEST_F(NativeMusicTest, InitialProgressOnlyFromExactlyFourArguments)
{
    struct Case
    {
        std::vector<QelX::AIVariable> after;
        // The progress must lie in the range from low, included, to high, excluded.
        f32 low, high;
    };
    const QelX::AIVariable zero = NativeNumber(0), half = NativeNumber(0.5f);
    // The second row passes four arguments with the scene and starts at 0.5. The third has the
    // same 0.5 in the same place, but its fifth argument makes the callback ignore it, so playback
    // starts at 0.
    const Case cases[] = {
        {{NativeNumber(0), zero}, 0.0f, 0.25f},
        {{NativeNumber(1), zero, half}, 0.5f, 0.75f},
        {{NativeNumber(0), zero, half, NativeNumber(9)}, 0.0f, 0.25f},
    };
    for (const Case &c : cases)
    {
        // A stop without a fade clears the music of the previous row, so its progress can't carry
        // over.
        Call(kNativeAPI_music_stop, {s, zero});
        music->Update(0.1f);
        PlayWith(c.after);
        // The index -1 means no channel, and the device calls below need a real one.
        ASSERT_NE(music->GetCurrentChannel(), -1) << c.after.size();
        const f32 progress = device->GetChannelPlaybackProgress(music->GetCurrentChannel());
        EXPECT_GE(progress, c.low) << c.after.size() + 1 << " arguments";
        EXPECT_LT(progress, c.high) << c.after.size() + 1 << " arguments";
        // The result is text with a type letter in front, such as "n0.5", so the first character
        // is cut before parsing. The tolerance covers playback moving on between the two readings.
        EXPECT_NEAR(std::stof(Call(kNativeAPI_music_getPlaybackProgress, {s}).substr(1)), progress, 0.02f);
    }
    // Stop fades out through index -1; pause and resume; the volume as given.
    Call(kNativeAPI_music_setVolume, {s, NativeNumber(0.5f), zero});
    music->Update(0.1f);
    EXPECT_EQ(music->GetVolume(), 0.5f);
    Call(kNativeAPI_music_pause, {s, zero});
    EXPECT_TRUE(device->IsChannelPaused(music->GetCurrentChannel()));
    Call(kNativeAPI_music_resume, {s, zero});
    EXPECT_FALSE(device->IsChannelPaused(music->GetCurrentChannel()));
    Call(kNativeAPI_music_stop, {s, NativeNumber(0.5f)});
    // The current music is null at once, with no update in between, although a fade of 0.5 was
    // asked for.
    EXPECT_EQ(music->GetCurrentMusic(), nullptr);
}

// By name: "" fades out and succeeds, a missing music fails and the music plays on, another
// music of the game plays; handles that name no scene give false and 0.
TEST_F(NativeMusicTest, PlayAdditionalAndNeutralResults)
{
    PlayWith({NativeNumber(0), NativeNumber(0)});
    // Kept so that the failed call can be shown to leave this very channel playing.
    const s32 first = music->GetCurrentChannel();
    EXPECT_EQ(Call(kNativeAPI_music_playAdditional, {s, NativeText("Missing"), NativeNumber(1)}), "b0");
    EXPECT_EQ(music->GetCurrentMusic(), music->GetMusicAt(0));
    EXPECT_TRUE(device->IsChannelPlaying(first));
    // "Extra" was never added to the manager, so success here means it was found by name alone.
    EXPECT_EQ(Call(kNativeAPI_music_playAdditional, {s, NativeText("Extra"), NativeNumber(1)}), "b1");
    ASSERT_NE(music->GetCurrentMusic(), nullptr);
    EXPECT_STREQ(music->GetCurrentMusic()->GetName().GetBuffer(), "Extra");
    EXPECT_EQ(Call(kNativeAPI_music_playAdditional, {s, NativeText(""), NativeNumber(1)}), "b1");
    EXPECT_EQ(music->GetCurrentMusic(), nullptr);
    // Nil counts as the empty name and succeeds even with nothing playing.
    EXPECT_EQ(Call(kNativeAPI_music_playAdditional, {s, NativeNil(), NativeNumber(1)}), "b1");

    PlayWith({NativeNumber(0), NativeNumber(0)});
    // Three ways to name no scene: a number past the end of the handle table, a valid handle of
    // another kind, and no handle at all.
    const QelX::AIVariable objectHandle = NativeHandle(engine->CreateHandle(kAIHandleObject, object, false));
    for (const QelX::AIVariable &x :
         {NativeHandle(engine->GetHandles().count + 5), objectHandle, NativeNil()})
    {
        EXPECT_EQ(Call(kNativeAPI_music_getPlaybackProgress, {x}), "n0");
        EXPECT_EQ(Call(kNativeAPI_music_playAdditional, {x, NativeText("Extra"), NativeNumber(0)}), "b0");
        // With a real scene the empty name gave "b1"; here the scene is what fails.
        EXPECT_EQ(Call(kNativeAPI_music_playAdditional, {x, NativeText(""), NativeNumber(0)}), "b0");
        // If one of these calls reached the scene, stop would leave no music and play would switch
        // to index 1. The check at the end of the loop would show either.
        Call(kNativeAPI_music_stop, {x, NativeNumber(0)});
        Call(kNativeAPI_music_play, {x, NativeNumber(1), NativeNumber(0)});
        Call(kNativeAPI_music_pause, {x, NativeNumber(0)});
        // Describe takes the callback itself, since without a slot there is no identifier to give
        // to Call.
        EXPECT_EQ(Describe(NativeCallback::MusicEnableSpectrumAnalyzer, {x, NativeBoolean(true)}), "");
        EXPECT_EQ(music->GetCurrentMusic(), music->GetMusicAt(0)) << NativeDescribe(x);
    }
    EXPECT_TRUE(device->IsChannelPlaying(music->GetCurrentChannel()));
    // The hidden spectrum switch, in no slot, reaches the manager without effect.
    EXPECT_EQ(Describe(NativeCallback::MusicEnableSpectrumAnalyzer, {s, NativeBoolean(true)}), "");
}

// First compares returned values, then the state that actions leave behind, since actions have no
// result to compare.
TEST_F(NativeMusicTest, TwinsGiveTheSameResults)
{
    PlayWith({NativeNumber(0), NativeNumber(0)});
    const NativeTwinCase cases[] = {
        {"music.playAdditional", kNativeAPI_music_playAdditional, "nativeMusicScene ( ), 'Missing', 0"},
        {"music.playAdditional", kNativeAPI_music_playAdditional, "nil, '', 0"},
        {"music.playAdditional", kNativeAPI_music_playAdditional, "nativeMusicScene ( ), 7, 0"},
        {"music.getPlaybackProgress", kNativeAPI_music_getPlaybackProgress, "nil"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(userInstance, NativeTwinCode(c));
        // The generated code traces once for each side, so two entries must exist before they are
        // indexed.
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
    // The actions natively and from Lua from the same state: the same music and volume.
    struct ActionCase
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // Index 5 lies past the two listed musics, and '0.25' is a volume given as text: both sides
    // must treat these alike.
    const ActionCase actions[] = {
        {"play", kNativeAPI_music_play, "1, 0"},
        {"play", kNativeAPI_music_play, "5, 0"},
        {"stop", kNativeAPI_music_stop, "0"},
        {"setVolume", kNativeAPI_music_setVolume, "'0.25', 0"},
        {"playAdditional", kNativeAPI_music_playAdditional, "'Extra', 0"},
    };
    for (const ActionCase &a : actions)
    {
        std::string states[2];
        for (int side = 0; side < 2; ++side)
        {
            // Index -1 stops the music and the volume goes back to 1, so the second side doesn't
            // inherit what the first one changed. PlayWith then starts "First" again.
            music->Play(u32(-1), 0.0f, 0.0f);
            music->SetVolume(1.0f, 0.0f);
            music->Update(0.1f);
            PlayWith({NativeNumber(0), NativeNumber(0)});
            // Side 0 calls the slot through the test plug-in, side 1 the script function. For the
            // first row side 1 runs "music.play ( nativeMusicScene ( ), 1, 0 )".
            Run(userInstance,
                (side == 0
                     ? "qeltest.call ( " + std::to_string(PluginEngineAPITable::FindSlot(a.identifier)) + ", "
                     : std::string("music.") + a.function + " ( ") +
                    "nativeMusicScene ( ), " + a.arguments + " )");
            music->Update(0.1f);
            music->Update(0.1f);
            const SNDMusic *current = music->GetCurrentMusic();
            // A null music is written as "none", so a stop gives "none 1.000000" on both sides.
            states[side] = (current ? std::string(current->GetName().GetBuffer()) : std::string("none")) +
                           " " + std::to_string(music->GetVolume());
        }
        EXPECT_EQ(states[0], states[1]) << a.function << " ( " << a.arguments << " )";
    }
}
