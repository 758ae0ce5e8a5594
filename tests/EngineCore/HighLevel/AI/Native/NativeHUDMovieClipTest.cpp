// The movie readings of the hud package's native callbacks on a real Ogg Theora clip, written
// in the test with libtheora's encoder and given to a Movie component by path: the playback
// cursor in milliseconds and the two progress readings times 255, beside the movie's own.
#include <string>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"
#include "NativeHUDFixture.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

// Movies make their textures on the graphics device: the headless one.
class NativeHUDMovieClipTest : public NativeHUDFixture
{
  protected:
    void SetUp() override
    {
        NativeHUDFixture::SetUp();
        PlatformSettings::Get().headless = true;
        ASSERT_TRUE(PlatformEvents::Init());
        ASSERT_TRUE(DeviceContext::Get().graphicsDevice->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false,
                                                              false));
    }
    void TearDown() override
    {
        tree->Clear();
        NativeHUDFixture::TearDown();
        PlatformEvents::Shutdown();
    }
};

TEST_F(NativeHUDMovieClipTest, ReadingsOfATheoraClipInTheirUnits)
{
    MovieTest::MovieSettings settings;
    settings.frames = 25;
    settings.channels = 0;
    ASSERT_TRUE(WriteData("clip.ogg", MovieTest::WriteMovie(settings)));
    HUDElement *player = New(kHUDComponentMovie);
    const QelX::AIVariable h = On(player);
    ASSERT_EQ(Call(kNativeAPI_hud_setMovieExternalClip, {h, NativeText("clip.ogg")}), "b1");
    MOVMovie *movie = player->GetMovie();
    ASSERT_NE(movie, nullptr);

    // Taken from the player thread and rewound, then one pass of its steps: the first frame,
    // 40 ms of the one-second clip.
    MOVDevice *movies = DeviceContext::Get().movieDevice;
    movies->UnregisterMovie(movie);
    Call(kNativeAPI_hud_stopMovie, {h});
    movie->GetTexture();
    movies->UnregisterMovie(movie);
    Call(kNativeAPI_hud_playMovie, {h});
    EXPECT_FALSE(movie->IsPaused());
    movie->LockDecoder();
    movie->AdvanceClock(5.0);
    movie->DecodeAudio();
    movie->DecodeVideo();
    movie->ConvertFrame();
    movie->UnlockDecoder();
    ASSERT_FLOAT_EQ(movie->GetPlaybackCursor(), 0.04f);

    EXPECT_EQ(Call(kNativeAPI_hud_getMoviePlaybackCursor, {h}), "n40");
    const f32 playback = movie->GetPlaybackProgress();
    EXPECT_GT(playback, 0.0f);
    EXPECT_EQ(Call(kNativeAPI_hud_getMoviePlaybackProgress, {h}),
              NativeDescribe(NativeNumber(playback * 255.0f)));
    EXPECT_EQ(Call(kNativeAPI_hud_getMovieBufferingProgress, {h}),
              NativeDescribe(NativeNumber(movie->GetBufferingProgress() * 255.0f)));
    // The script twins read the same.
    New(kHUDComponentMovie, "M")->SetMovie(movie);
    ExpectTwinResults({{"getMoviePlaybackCursor", kNativeAPI_hud_getMoviePlaybackCursor, "M"},
                       {"getMoviePlaybackProgress", kNativeAPI_hud_getMoviePlaybackProgress, "M"}},
                      {"M"});
    // The Lua run emptied the handle table: a new handle.
    Call(kNativeAPI_hud_pauseMovie, {On(player)});
    EXPECT_TRUE(movie->IsPaused());
}
