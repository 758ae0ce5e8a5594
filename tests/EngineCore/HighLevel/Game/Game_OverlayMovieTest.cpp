// Game overlay movies, the pack path and the identifier text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"

namespace
{
// Checks how a Game plays, replaces and stops overlay movies, how it splits its pack path and how
// it turns its identifier into text. The fixture gives each of its tests a new game and registers
// a stop callback that counts into host, so a test can tell when the game reported a stop. A test
// that wants the host to play movies calls InstallHostPlayer first; otherwise the game opens them
// itself. The texture movie test uses another fixture, so it creates and releases its own game and
// has no stop counter.
class GameOverlayMovieTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        game->SetOverlayMovieStopCallback([](Game *, void *user) { ++static_cast<Host *>(user)->stops; },
                                          &host);
    }
    void TearDown() override
    {
        // The game was given a pointer to host, which dies with the fixture, so both callbacks are
        // cleared before the reference is given up.
        game->SetOverlayMovieStopCallback(nullptr, nullptr);
        game->SetExternalMovieCallback(nullptr, nullptr);
        game->Release();
        KernelFixture::TearDown();
    }
    // A host that plays movies when it is told to accept them.
    struct Host
    {
        // Handed back to the game as the player's answer; false makes PlayOverlayExternalMovie
        // fail.
        bool accept = true;
        std::vector<std::string> played;
        int stops = 0;
    };
    void InstallHostPlayer()
    {
        game->SetExternalMovieCallback(
            [](Game *, const String &path, void *user)
            {
                Host *h = static_cast<Host *>(user);
                // The path is recorded before the answer is given, so refused movies appear in
                // played too.
                h->played.push_back(path.GetBuffer());
                return h->accept;
            },
            &host);
    }

    Game *game = nullptr;
    Host host;
};
} // namespace

TEST_F(GameOverlayMovieTest, HostPlayedMoviesAreSetOnceAndStoppedBeforeTheNext)
{
    InstallHostPlayer();
    EXPECT_TRUE(game->PlayOverlayExternalMovie(String("intro.ogv")));
    EXPECT_STREQ(game->overlayMovieName.GetBuffer(), "intro.ogv");
    EXPECT_EQ(host.stops, 1) << "whatever played before is stopped first";
    EXPECT_TRUE(game->PlayOverlayExternalMovie(String("intro.ogv")));
    EXPECT_EQ(host.played.size(), 1u) << "the movie that is set does not restart";
    EXPECT_EQ(host.stops, 1);

    // A refusal still stops the movie that played.
    host.accept = false;
    EXPECT_FALSE(game->PlayOverlayExternalMovie(String("other.ogv")));
    EXPECT_TRUE(game->overlayMovieName.IsEmpty());
    EXPECT_EQ(host.stops, 2);
    EXPECT_EQ(host.played, (std::vector<std::string>{"intro.ogv", "other.ogv"}));

    // The refusal already left the name empty, yet an explicit stop still reaches the callback:
    // the count goes from 2 to 3.
    game->StopOverlayMovie();
    EXPECT_EQ(host.stops, 3);
    EXPECT_TRUE(game->overlayMovieName.IsEmpty());
}

TEST_F(GameOverlayMovieTest, WithoutAHostMoviesThatCannotOpenRefuse)
{
    EXPECT_FALSE(game->PlayOverlayMovie(String())) << "an empty name with none set";
    EXPECT_EQ(host.stops, 0) << "and nothing was stopped";

    // No movie service on this platform: a path opens as a texture movie, which plays
    // only Ogg Theora files.
    EXPECT_FALSE(game->PlayOverlayExternalMovie(String("file:///movies/intro.ogv")));
    EXPECT_TRUE(log.Logged(
        kLogLoadSave, "Error while opening movie 'file:///movies/intro.ogv' : unsupported file extension."));
    EXPECT_FALSE(game->PlayOverlayMovie(String("intro")));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Error while opening movie 'intro'"));
    EXPECT_TRUE(game->overlayMovieName.IsEmpty());
    EXPECT_EQ(game->overlayMovie, nullptr);
    // Each of the two failed opens reported one stop before it failed, while the empty name
    // returned earlier and added none: 0 + 1 + 1 = 2.
    EXPECT_EQ(host.stops, 2);
    // overlayMovie is null here, so these calls pass simply by returning.
    game->SetOverlayMoviePaused(true);
    game->SetOverlayMoviePaused(false);
}

// Texture movies need the graphics device: the headless one.
using GameOverlayTextureMovieTest = TextureFixture;

TEST_F(GameOverlayTextureMovieTest, OverlayMoviesFromAPathPlayAsTextureMovies)
{
    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    MOVDevice *movies = DeviceContext::Get().movieDevice;
    ASSERT_NE(movies, nullptr);
    EXPECT_FALSE(movies->HasPlatformPlayer()) << "no movie service on this platform";
    MovieTest::MovieSettings settings;
    // Five frames keep the movie short, so the wait for its end is brief.
    settings.frames = 5;
    settings.channels = 0;
    ASSERT_TRUE(WriteData("overlay.ogg", MovieTest::WriteMovie(settings)));
    ASSERT_TRUE(game->PlayOverlayExternalMovie(String("overlay.ogg")));
    ASSERT_NE(game->overlayMovie, nullptr);
    EXPECT_STREQ(game->overlayMovieName.GetBuffer(), "overlay.ogg");
    EXPECT_EQ(game->overlayMovie->GetFrameWidth(), 320);
    // Not being at the end yet is what gives the wait below its meaning.
    EXPECT_LT(game->overlayMovie->GetPlaybackProgress(), 1.0f);
    // The movie plays to its end (its draws fetch the texture each frame).
    EXPECT_TRUE(testwait::Until([&] { return game->overlayMovie->GetPlaybackProgress() >= 1.0f; },
                                [&] { game->overlayMovie->GetTexture(); }));
    // Stopping sets overlayMovie to null, and the wait's lambdas dereference it, so the stop has
    // to follow the wait.
    game->StopOverlayMovie();
    EXPECT_EQ(game->overlayMovie, nullptr);
    game->Release();
}

// A pack's path is a host path: only '/' parts its folders, a '\\' is a character of a name.
TEST_F(GameOverlayMovieTest, PackPathsAndTheirDirectory)
{
    // The path is stored unchanged. The directory is everything up to and including the last '/',
    // or "./" when there is none: "Main.qmk" gives "./", while "dir/" gives itself.
    const struct
    {
        const char *path;
        const char *stored;
        const char *directory;
    } cases[] = {
        {"C:\\Games\\Demo\\Main.qmk", "C:\\Games\\Demo\\Main.qmk", "./"},
        {"/home/h\\o\\..\\x/Cache/pack", "/home/h\\o\\..\\x/Cache/pack", "/home/h\\o\\..\\x/Cache/"},
        {"/home/a\\/Main.qmk", "/home/a\\/Main.qmk", "/home/a\\/"},
        {"/app/native/QelMain.qmk", "/app/native/QelMain.qmk", "/app/native/"},
        {"Main.qmk", "Main.qmk", "./"},
        {"dir/", "dir/", "dir/"},
        {"", "", "./"},
    };
    for (const auto &c : cases)
    {
        // One game takes all the paths in turn, so each call must replace the former directory:
        // the empty path gives "./" and not the "dir/" of the case before it.
        game->SetPackPath(String(c.path));
        EXPECT_STREQ(game->GetPackPath().GetBuffer(), c.stored) << c.path;
        EXPECT_STREQ(game->GetPackDirectory().GetBuffer(), c.directory) << c.path;
    }
}

TEST_F(GameOverlayMovieTest, UniqueIdentifierIsTheMD5OfTheSaltedIdentifier)
{
    // Zero is written as eight digits without a prefix; other values get "0x" and are padded to
    // eight digits, so 7 becomes 0x00000007.
    const struct
    {
        u32 identifier;
        const char *text;
    } cases[] = {{0, "@Wn4#00000000"}, {0x1234abcd, "@Wn4#0x1234abcd"}, {7, "@Wn4#0x00000007"}};
    for (const auto &c : cases)
    {
        game->SetIdentifier(c.identifier);
        const std::string mine = game->GetUniqueIdentifier().GetBuffer();
        EXPECT_EQ(mine.size(), 32u);
        // md5sum of the salted text, without a newline.
        const std::vector<u8> out =
            ImageTestData::Run(std::string("printf '%s' '") + c.text + "' | md5sum | cut -c1-32");
        // Taking 32 characters drops the newline that cut writes after the digest.
        EXPECT_EQ(mine, std::string(out.begin(), out.end()).substr(0, 32)) << c.text;

        // A second game with the same identifier must give the same text, so the text depends on
        // the identifier and not on the instance.
        Game *twin = Game::Create();
        ASSERT_NE(twin, nullptr);
        twin->SetIdentifier(c.identifier);
        EXPECT_STREQ(twin->GetUniqueIdentifier().GetBuffer(), mine.c_str());
        twin->Release();
    }
}
