// The script package "music": a scene of two musics played, cross-faded, faded out, paused
// and resumed from Lua on OpenAL Soft's null driver, read back from the music manager and
// the device's music channels; a music played by name beside the list, and the neutral
// results of handles that name no scene.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/API/SoundScriptFixture.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"

namespace
{
Scene *musicTestScene = nullptr;

// musicScene ( ): a new handle on the test's scene.
int MusicSceneHandle(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleScene, musicTestScene);
    return 1;
}

class AIScriptAPI_MusicTest : public SoundScriptFixture
{
  protected:
    void SetUp() override
    {
        SoundScriptFixture::SetUp();
        ASSERT_GE(device->GetCapabilities().simultaneousMusicChannels, 2u);
        InstallTestPackage();
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetMusicPackage()});
        lua_register(L, "musicScene", MusicSceneHandle);

        // Two seconds of a tone each: the scene lists "First" and "Second"; "Extra" is a
        // music of the game that the scene does not list.
        for (const char *name : {"First", "Second", "Extra"})
            ASSERT_TRUE(WriteData(std::string("Resources/Musics/") + name + ".mus",
                                  SoundTest::EncodeOgg(SoundTest::Tone(440.0f, 2.0f, 22050), 22050)));
        musicTestScene = scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
        ASSERT_NE(scene, nullptr);
        music = scene->GetMusicManager();
        ResourceFactory *factory = kernel->GetResourceFactory();
        for (const char *name : {"First", "Second"})
        {
            Resource *resource = factory->GetResource(kResourceMusic, String(name));
            ASSERT_NE(resource, nullptr) << name;
            EXPECT_TRUE(music->AddMusic(static_cast<SNDMusic *>(resource)));
            resource->Release();
        }
    }
    void TearDown() override
    {
        if (device)
            device->StopAllChannels();
        if (scene)
        {
            scene->Clear();
            scene->Release();
        }
        musicTestScene = nullptr;
        SoundScriptFixture::TearDown();
    }
    // Runs the code with s naming the scene; its traced lines joined by " | ".
    std::string RunOne(const std::string &code)
    {
        return RunJoined(userInstance, "local s = musicScene ( ) " + code);
    }
    // Music n plays alone at full volume.
    void PlayAlone(u32 n)
    {
        RunOne("music.setVolume ( s, 1, 0 ) music.play ( s, " + std::to_string(n) + ", 0 )");
        music->Update(0.1f);
        music->Update(0.1f);
        ASSERT_EQ(music->GetCurrentMusic(), music->GetMusicAt(n));
        ASSERT_NE(music->GetCurrentChannel(), -1);
        ASSERT_EQ(music->GetNextChannel(), -1);
    }
    static f32 Gain(s32 channel)
    {
        ALfloat value = -1.0f;
        alGetSourcef(SNDDeviceOpenAL::GetSource((u32)channel), AL_GAIN, &value);
        return value;
    }

    Scene *scene = nullptr;
    SceneMusicManager *music = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_MusicTest, PlayCrossFadesStartsAtTheProgressOfFourArgumentsAndFadesOutPastTheList)
{
    PlayAlone(0);
    const s32 first = music->GetCurrentChannel();
    // Four arguments: music 1 comes in half way through (the device reports the position
    // of what it has queued, a little ahead); playing it again while it comes in changes
    // nothing.
    RunOne("music.play ( s, 1, 2, 0.5 )");
    EXPECT_EQ(music->GetCurrentMusic(), music->GetMusicAt(1));
    const s32 incoming = music->GetNextChannel();
    ASSERT_NE(incoming, -1);
    EXPECT_GE(device->GetChannelPlaybackProgress(incoming), 0.5f);
    EXPECT_LT(device->GetChannelPlaybackProgress(incoming), 0.75f);
    RunOne("music.play ( s, 1, 2 )");
    EXPECT_EQ(music->GetNextChannel(), incoming) << "already coming in";
    const f32 progress = std::stof(RunOne("trace ( music.getPlaybackProgress ( s ) )"));
    EXPECT_NEAR(progress, device->GetChannelPlaybackProgress(incoming), 0.01f) << "the incoming music's";
    // Each update applies the fade reached before it: half way after the second second.
    music->Update(1.0f);
    music->Update(1.0f);
    EXPECT_NEAR(Gain(first), 0.5f, 1e-4f);
    EXPECT_NEAR(Gain(incoming), 0.5f, 1e-4f);
    music->Update(0.1f);
    EXPECT_EQ(music->GetCurrentChannel(), incoming);
    EXPECT_FALSE(device->IsChannelPlaying(first));

    // Five arguments: the progress is not used, music 0 starts at its beginning.
    RunOne("music.play ( s, 0, 2, 0.5, 1 )");
    ASSERT_NE(music->GetNextChannel(), -1);
    EXPECT_LT(device->GetChannelPlaybackProgress(music->GetNextChannel()), 0.25f);
    music->Update(2.0f);
    music->Update(0.1f);

    // An index past the list fades the music out over the fade time.
    const s32 playing = music->GetCurrentChannel();
    ASSERT_NE(playing, -1);
    RunOne("music.play ( s, 99, 1 )");
    EXPECT_EQ(music->GetCurrentMusic(), nullptr);
    music->Update(0.5f);
    music->Update(0.5f);
    EXPECT_NEAR(Gain(playing), 0.5f, 1e-4f);
    music->Update(0.1f);
    EXPECT_FALSE(device->IsChannelPlaying(playing));
    EXPECT_EQ(RunOne("trace ( music.getPlaybackProgress ( s ) )"), "0");
}

TEST_F(AIScriptAPI_MusicTest, PlayAdditionalPauseResumeStopAndVolume)
{
    PlayAlone(0);
    const s32 first = music->GetCurrentChannel();
    // A name of no music is false and the music plays on; a music outside the list plays.
    EXPECT_EQ(RunOne("trace ( music.playAdditional ( s, 'Missing', 1 ) )"), "false");
    EXPECT_EQ(music->GetCurrentMusic(), music->GetMusicAt(0));
    EXPECT_EQ(music->GetNextChannel(), -1);
    EXPECT_TRUE(device->IsChannelPlaying(first));
    EXPECT_EQ(RunOne("trace ( music.playAdditional ( s, 'Extra', 1 ) )"), "true");
    ASSERT_NE(music->GetCurrentMusic(), nullptr);
    EXPECT_STREQ(music->GetCurrentMusic()->GetName().GetBuffer(), "Extra");
    EXPECT_EQ(music->GetMusicCount(), 2u) << "the list is unchanged";
    music->Update(1.0f);
    music->Update(0.1f);
    const s32 extra = music->GetCurrentChannel();
    ASSERT_NE(extra, -1);

    // Pause and resume act at once whatever the fade time.
    RunOne("music.pause ( s, 5 )");
    EXPECT_TRUE(device->IsChannelPaused(extra));
    RunOne("music.resume ( s, 5 )");
    EXPECT_FALSE(device->IsChannelPaused(extra));
    // The volume moves over its fade time, unclamped here.
    RunOne("music.setVolume ( s, 0.5, 1 )");
    music->Update(0.5f);
    EXPECT_NEAR(music->GetVolume(), 0.75f, 1e-4f);
    EXPECT_EQ(RunOne("music.enableSpectrumAnalyzer ( s, true ) trace ( music.getSpectrumLevel ( s, 100 ) )"),
              "0");

    // An empty name fades out and is true, as stop does.
    EXPECT_EQ(RunOne("trace ( music.playAdditional ( s, '', 1 ) )"), "true");
    EXPECT_EQ(music->GetCurrentMusic(), nullptr);
    PlayAlone(1);
    RunOne("music.stop ( s, 0.5 )");
    EXPECT_EQ(music->GetCurrentMusic(), nullptr);
}

TEST_F(AIScriptAPI_MusicTest, HandlesThatNameNoSceneGiveTheNeutralResults)
{
    PlayAlone(0);
    const s32 channel = music->GetCurrentChannel();
    // An object, a user and a number where the scene is expected.
    for (const char *handle : {"this.getUser ( )", "testPackage.handle ( 2 )", "12"})
    {
        const std::string x = std::string("local x = ") + handle + " ";
        EXPECT_EQ(RunOne(x +
                         "music.play ( x, 1, 0 ) music.pause ( x, 0 ) music.stop ( x, 0 ) "
                         "music.setVolume ( x, 0, 0 ) music.enableSpectrumAnalyzer ( x, true ) "
                         "trace ( music.getPlaybackProgress ( x ), music.playAdditional ( x, 'Extra', 0 ), "
                         "music.playAdditional ( x, '', 0 ), music.getSpectrumLevel ( x, 1 ) )"),
                  "0 false false 0")
            << handle;
        EXPECT_EQ(music->GetCurrentMusic(), music->GetMusicAt(0)) << handle;
        EXPECT_EQ(music->GetNextChannel(), -1) << handle;
        EXPECT_FALSE(device->IsChannelPaused(channel)) << handle;
        music->Update(1.0f);
        EXPECT_NEAR(music->GetVolume(), 1.0f, 1e-6f) << handle;
    }
}
