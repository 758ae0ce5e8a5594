// SNDMusic from the pack: the file image kept for the device stream, the retry from the data
// path and the eight streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
class SNDMusicTest : public KernelSoundFixture
{
};
} // namespace

TEST_F(SNDMusicTest, AMusicPlaysFromItsStreamAndLoops)
{
    const std::string ogg = OggTone(0.3f);
    ASSERT_TRUE(WriteResource("Musics", "m", "mus", ogg));
    SNDMusic *music = Get<SNDMusic>(kResourceMusic, "m");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetStream(), 1u);
    EXPECT_NEAR(music->GetDuration(), 0.3f, 1e-3f);
    EXPECT_EQ(music->GetMemorySize(), sizeof(SNDMusic) + ogg.size());
    const s32 channel = device->PlayMusic(music, 1.0f, true, 1.0f, 0.0f);
    EXPECT_EQ(channel, 0);
    // Played well past its length, the stream keeps playing from its loop.
    const Vector3 zero = {0, 0, 0}, forward = {0, 0, -1}, up = {0, 1, 0};
    for (int i = 0; i < 60; ++i)
    {
        device->Update(zero, forward, up);
        SoundTest::Sleep(0.01);
    }
    EXPECT_TRUE(device->IsChannelPlaying(channel));
    device->StopChannel(channel);
    music->Release();
}

TEST_F(SNDMusicTest, DataThatIsNotOggVorbisIsTriedOnceMoreFromTheDataPath)
{
    ASSERT_TRUE(WriteResource("Musics", "m", "mus", OggTone(0.3f)));
    ASSERT_TRUE(WriteResource("Musics", "bad", "mus", "RIFF and more bytes"));
    // The extra search path holds a file of the same name that is not a music.
    TestTempDir extra;
    ASSERT_EQ(system(("mkdir -p '" + (extra / "Resources/Musics") + "'").c_str()), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(extra / "Resources/Musics/m.mus", "not a music"));
    SNDMusic *bad = Get<SNDMusic>(kResourceMusic, "bad");
    EXPECT_EQ(bad, nullptr);
    kernel->SetExtraSearchPath(String((extra.Path() + "/").c_str()));
    SNDMusic *music = Get<SNDMusic>(kResourceMusic, "m");
    kernel->SetExtraSearchPath(String());
    ASSERT_NE(music, nullptr);
    EXPECT_NE(music->GetStream(), 0u);
    music->Release();
}

TEST_F(SNDMusicTest, ANinthMusicFailsWhileEightAreLoaded)
{
    const std::string ogg = OggTone(0.2f);
    std::vector<SNDMusic *> musics;
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(WriteResource("Musics", "m" + std::to_string(i), "mus", ogg));
    for (int i = 0; i < 8; ++i)
    {
        musics.push_back(Get<SNDMusic>(kResourceMusic, ("m" + std::to_string(i)).c_str()));
        ASSERT_NE(musics.back(), nullptr);
    }
    EXPECT_EQ(Get<SNDMusic>(kResourceMusic, "m8"), nullptr);
    // Reloading keeps the slot: the stream is destroyed before the new one is made.
    EXPECT_TRUE(musics[3]->Reload());
    EXPECT_TRUE(musics[3]->Save());
    musics[0]->Release();
    SNDMusic *ninth = Get<SNDMusic>(kResourceMusic, "m8");
    EXPECT_NE(ninth, nullptr);
    if (ninth)
        ninth->Release();
    for (size_t i = 1; i < musics.size(); ++i)
        musics[i]->Release();
}

// A stream slot plays mono or stereo: a music of more channels would be decoded into it as
// stereo, garbled and too long. It is refused at the load, with its name; and the device
// refuses such a stream whoever asks.
TEST_F(SNDMusicTest, MusicsOfMoreChannelsThanTheDevicePlaysAreRefused)
{
    const struct
    {
        u32 channels;
        bool loads;
    } cases[] = {{1, true}, {2, true}, {3, false}, {6, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.channels);
        const std::string name = "tone" + std::to_string(c.channels);
        const std::string ogg = SoundTest::EncodeVorbis(c.channels, 22050, 0.25f);
        ASSERT_FALSE(ogg.empty());
        ASSERT_TRUE(WriteResource("Musics", name, "mus", ogg));
        log.Clear();
        SNDMusic *music = Get<SNDMusic>(kResourceMusic, name.c_str());
        const std::string warning = "Music '" + name + "': it has " + std::to_string(c.channels) +
                                    " channels, more than sound devices play: it is not loaded";
        EXPECT_EQ(log.Logged(kLogLoadSave, warning), !c.loads);
        u32 stream = 0;
        EXPECT_EQ(device->CreateMusicStream(stream, ogg.data(), (u32)ogg.size()), c.loads);
        if (stream)
            device->DestroyMusicStream(stream);
        if (!c.loads)
        {
            EXPECT_EQ(music, nullptr);
            EXPECT_EQ(stream, 0u);
            continue;
        }
        ASSERT_NE(music, nullptr);
        EXPECT_NE(music->GetStream(), 0u);
        EXPECT_NEAR(music->GetDuration(), 0.25f, 1e-3f);
        music->Release();
    }
}
