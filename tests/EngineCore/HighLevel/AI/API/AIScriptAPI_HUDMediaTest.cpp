// The script package "hud": a component's movie (set by name, dropped when the new one does
// not load, controlled and keyed on Movie components only), its render map and pixel map
// (whose setters give no result) and a Slider's thumb image, run from Lua.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{
// Runs the media functions from Lua and checks them twice, by the lines the script shows and by
// the state left on the C++ component. SetUp creates one movie under the name the scripts use, and
// On gives a component to the script as h before running a snippet. The tests share that one movie
// object, so flags set through one component are visible through another. Reference counts are
// compared with the single reference the fixture keeps, which is why TearDown empties the tree
// before releasing it.
class AIScriptAPI_HUDMediaTest : public AIScriptAPI_HUDTest
{
  protected:
    void SetUp() override
    {
        AIScriptAPI_HUDTest::SetUp();
        movie = static_cast<MOVMovie *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMovie, String("Movies/Intro")));
        // A fatal failure here skips the test body but not TearDown, which therefore tests movie
        // for null.
        ASSERT_NE(movie, nullptr);
    }
    void TearDown() override
    {
        // A test may end with the movie still set on its components; emptying the tree first means
        // the fixture's reference is the last one given up.
        tree->Clear();
        if (movie)
            movie->Release();
        AIScriptAPI_HUDTest::TearDown();
    }
    // Hands the component over anew on each call and puts the local h in front of the code. The
    // newline keeps the snippet's own first line apart from that declaration.
    Lines On(HUDElement *component, const std::string &code)
    {
        return Show("local h = " + ObjectArg(Hand(kAIHandleHUDComponent, component)) + "\n" + code);
    }

    // Holds the one reference from CreateResource. A count of 1 in a test therefore means that no
    // component holds the movie any more.
    MOVMovie *movie = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_HUDMediaTest, AMovieThatDoesNotLoadLeavesTheComponentWithout)
{
    HUDElement *c = Component(kHUDComponentMovie);
    // Starts with a movie in place, so that the failed load has something to drop.
    c->SetMovie(movie);
    EXPECT_EQ(On(c, "show ( hud.setMovieClip ( h, 'Movies/Missing' ) )"), Lines{"false"});
    EXPECT_EQ(c->GetMovie(), nullptr) << "the previous movie is gone too";
    EXPECT_EQ(On(c, "show ( hud.setMovieClip ( h, 'Movies/Intro' ) )"), Lines{"true"});
    EXPECT_EQ(c->GetMovie(), movie);
    // An empty name clears the movie and still counts as success. Lua evaluates arguments from
    // left to right, so the three getters already run without a movie and give 0.
    EXPECT_EQ(On(c, "show ( hud.setMovieClip ( h, '' ), hud.getMoviePlaybackProgress ( h ), "
                    "hud.getMovieBufferingProgress ( h ), hud.getMoviePlaybackCursor ( h ) )"),
              Lines{"true 0 0 0"});
    EXPECT_EQ(c->GetMovie(), nullptr);
    c->SetMovie(movie);
    // Three different refusals: an empty path, a nil component, and a user where a component is
    // expected.
    EXPECT_EQ(On(c, "show ( hud.setMovieExternalClip ( h, '' ), hud.setMovieExternalClip ( nil, 'x' ), "
                    "hud.setMovieClip ( u, 'Movies/Intro' ) )"),
              Lines{"false false false"});
    EXPECT_EQ(c->GetMovie(), nullptr) << "an empty path opens nothing";
    EXPECT_EQ(movie->GetRefCount(), 1u);
    // Counting with arg.n tells a call that returns nothing from one that returns nil; printing
    // the result alone could hide the difference.
    EXPECT_EQ(On(c, "local function count ( ... ) return arg.n end\n"
                    "show ( count ( hud.setMovieOnStopAction ( h, hud.newAction ( u ) ) ) )"),
              Lines{"0"});
}

TEST_F(AIScriptAPI_HUDMediaTest, ControlsAndKeyingActOnMovieComponentsOnly)
{
    HUDElement *label = Component(kHUDComponentLabel);
    EXPECT_EQ(On(label, "show ( hud.setMovieClip ( h, 'Movies/Intro' ) ) hud.playMovie ( h ) "
                        "hud.setMovieTransparentColor ( h, 0, 255, 0, 10 )"),
              Lines{"true"});
    ASSERT_EQ(label->GetMovie(), movie) << "setting does not test the kind";
    // Taken after the first play and keying calls, so the comparison below covers the stop, pause
    // and play that follow. The keying call is covered by the separate flag test.
    const u32 flags = movie->GetMovieFlags();
    EXPECT_EQ(On(label, "hud.stopMovie ( h ) hud.pauseMovie ( h ) hud.playMovie ( h )"), Lines{});
    EXPECT_EQ(movie->GetMovieFlags(), flags);
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kFlagTransparentColor));

    HUDElement *c = Component(kHUDComponentMovie);
    // The same movie on a component of the right kind: only the kind differs from the label above.
    c->SetMovie(movie);
    // The state expected after the call. The cases run in order on one movie, so each starts from
    // what the previous one left.
    struct Case
    {
        const char *call;
        bool paused, rewind, keyed;
    };
    // The keying rows fit a last number cut to 8 bits, where 255 removes the key: -1 and 65535
    // both give 255, while 300 gives 300 - 256 = 44 and keys. Stopping pauses and also asks for a
    // rewind; the last row has only bad handles and so keeps that state.
    const Case cases[] = {
        {"hud.pauseMovie ( h )", true, false, false},
        {"hud.playMovie ( h )", false, false, false},
        {"hud.setMovieTransparentColor ( h, 0, 255, 0, 10 )", false, false, true},
        {"hud.setMovieTransparentColor ( h, 0, 255, 0, -1 )", false, false, false},
        {"hud.setMovieTransparentColor ( h, 0, 255, 0, 300 )", false, false, true},
        {"hud.setMovieTransparentColor ( h, 0, 255, 0, 65535 )", false, false, false},
        {"hud.stopMovie ( h )", true, true, false},
        {"hud.playMovie ( nil ) hud.setMovieTransparentColor ( u, 1, 2, 3, 4 )", true, true, false},
    };
    for (const Case &k : cases)
    {
        EXPECT_EQ(On(c, k.call), Lines{}) << k.call;
        EXPECT_EQ(movie->IsPaused(), k.paused) << k.call;
        EXPECT_EQ(movie->HasFlag(MOVMovie::kFlagRewind), k.rewind) << k.call;
        EXPECT_EQ(movie->HasFlag(MOVMovie::kFlagTransparentColor), k.keyed) << k.call;
    }
}

TEST_F(AIScriptAPI_HUDMediaTest, MapsAreSetWithoutAResultAndTheThumbOnSlidersOnly)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    auto *renderMap =
        static_cast<GFXRenderMap *>(factory->CreateResource(kResourceRenderMap, String("Maps/Mirror")));
    auto *pixelMap =
        static_cast<GFXPixelMap *>(factory->CreateResource(kResourcePixelMap, String("Maps/Paint")));
    auto *thumb = static_cast<GFXTexture *>(factory->CreateResource(kResourceTexture, String("Icons/Thumb")));
    ASSERT_TRUE(renderMap && pixelMap && thumb);
    HUDElement *c = Component(kHUDComponentPicture);
    // Missing maps leave the old ones in place, unlike a missing movie. The last expected line is
    // two empty names joined by one space.
    EXPECT_EQ(
        On(c,
           "local a = hud.setRenderMap ( h, 'Maps/Mirror' ) local b = hud.setPixelMap ( h, 'Maps/Paint' )\n"
           "show ( a, b, hud.getRenderMapName ( h ), hud.getPixelMapName ( h ) )\n"
           "a = hud.setRenderMap ( h, 'Maps/Missing' ) b = hud.setPixelMap ( h, 'Maps/Missing' )\n"
           "show ( a, b, hud.getRenderMapName ( h ), hud.getPixelMapName ( h ) )\n"
           "hud.setRenderMap ( u, '' ) hud.setPixelMap ( nil, '' )\n"
           "show ( hud.getRenderMapName ( nil ), hud.getPixelMapName ( u ) )"),
        (Lines{"nil nil Maps/Mirror Maps/Paint", "nil nil Maps/Mirror Maps/Paint", " "}));
    EXPECT_EQ(c->GetRenderMap(), renderMap);
    EXPECT_EQ(c->GetPixelMap(), pixelMap);
    // An empty string and nil both clear a map.
    EXPECT_EQ(On(c, "hud.setRenderMap ( h, '' ) hud.setPixelMap ( h, nil )"), Lines{});
    EXPECT_EQ(c->GetRenderMap(), nullptr);
    EXPECT_EQ(c->GetPixelMap(), nullptr);

    HUDElement *button = Component(kHUDComponentButton);
    EXPECT_EQ(On(button, "show ( hud.setSliderThumbImage ( h, 'Icons/Thumb' ) )"), Lines{"false"});
    EXPECT_EQ(button->GetIconImage(), nullptr);
    HUDElement *slider = Component(kHUDComponentSlider);
    // The failed second call gives false but keeps the thumb set by the first, as the pointer
    // check below shows.
    EXPECT_EQ(On(slider, "show ( hud.setSliderThumbImage ( h, 'Icons/Thumb' ), "
                         "hud.setSliderThumbImage ( h, 'Icons/Missing' ) )"),
              Lines{"true false"});
    EXPECT_EQ(slider->GetIconImage(), thumb);
    EXPECT_EQ(On(slider, "show ( hud.setSliderThumbImage ( h, '' ) )"), Lines{"true"});
    EXPECT_EQ(slider->GetIconImage(), nullptr);
    // With the components cleared, only the references from CreateResource are left, and the
    // fixture does not track these three. The casts give the list one element type.
    for (Resource *r : {static_cast<Resource *>(renderMap), static_cast<Resource *>(pixelMap),
                        static_cast<Resource *>(thumb)})
    {
        EXPECT_EQ(r->GetRefCount(), 1u);
        r->Release();
    }
}
