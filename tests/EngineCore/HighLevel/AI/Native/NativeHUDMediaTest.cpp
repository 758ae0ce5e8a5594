// The native callbacks of the hud package for sliders, progress bars, movies, pixel maps and
// render maps: the slider's limits, the type byte the two kinds share, the kind tests, the
// movie's flags and readings, the maps' names and handles, and each getter beside its script
// twin from Lua.
#include <string>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "NativeHUDFixture.h"

// Calls native slider, progress, movie and map callbacks on freshly made components and compares
// either the results, written as short text such as "n255" or "nil", or the component's own
// fields. Handles made by On carry a component into a call, and Bad stands for one that resolves
// to nothing. The first three tests hold fixed expectations, several of them in tables whose rows
// run in order on shared objects, so state passes from row to row. The last test holds few numbers
// of its own: it runs each native callback beside the script function of the same name and asks
// only that both agree.
class NativeHUDMediaTest : public NativeHUDFixture
{
};

// Numbers are cut to whole ones and reduced to their low 16 bits before the value is limited to
// the range. The expected texts follow from that order, so moving the limiting step first would
// change them.
TEST_F(NativeHUDMediaTest, SliderValueStaysInItsRange)
{
    HUDElement *slider = New(kHUDComponentSlider);
    const QelX::AIVariable h = On(slider);
    EXPECT_EQ(Call(kNativeAPI_hud_getSliderRange, {h}), "n0 n255");
    EXPECT_EQ(Call(kNativeAPI_hud_getSliderValue, {h}), "n0");
    // In the wrapping rows 70000 becomes 70000 - 65536 = 4464, and -65536 becomes 0. The value
    // -65535 wraps to 1, which lies inside 0 to 255 and is kept; limiting it before the wrap would
    // have given 0.
    const struct
    {
        f32 minimum, maximum, value;
        const char *range, *stored;
    } cases[] = {
        {0, 255, 300, "n0 n255", "n255"},
        {0, 255, -4, "n0 n255", "n0"},
        {0, 255, 77.9f, "n0 n255", "n77"},
        {-100, 100, -50, "n-100 n100", "n-50"},
        {10, 5, 7, "n10 n5", "n10"},            // a minimum above the maximum wins
        {0, 70000, 70000, "n0 n4464", "n4464"}, // the low 16 bits
        {-65536, 255, -65535, "n0 n255", "n1"},
    };
    for (const auto &c : cases)
    {
        // The range goes in before the value because the value setter limits against the range
        // stored at that moment. The same slider serves every row, so each row must set both.
        Call(kNativeAPI_hud_setSliderRange, {h, NativeNumber(c.minimum), NativeNumber(c.maximum)});
        EXPECT_EQ(Call(kNativeAPI_hud_getSliderRange, {h}), c.range) << c.minimum << " " << c.maximum;
        Call(kNativeAPI_hud_setSliderValue, {h, NativeNumber(c.value)});
        EXPECT_EQ(Call(kNativeAPI_hud_getSliderValue, {h}), c.stored) << c.value;
    }
    // Changing the range does not move the value.
    Call(kNativeAPI_hud_setSliderRange, {h, NativeNumber(0), NativeNumber(100)});
    // 90 fits 0 to 100 but not the 0 to 50 set next, so a range setter that also limited the value
    // would show up here as n50.
    Call(kNativeAPI_hud_setSliderValue, {h, NativeNumber(90)});
    Call(kNativeAPI_hud_setSliderRange, {h, NativeNumber(0), NativeNumber(50)});
    EXPECT_EQ(Call(kNativeAPI_hud_getSliderValue, {h}), "n90");
}

TEST_F(NativeHUDMediaTest, KindTestsAndTheSharedTypeByte)
{
    HUDElement *slider = New(kHUDComponentSlider), *progress = New(kHUDComponentProgress);
    HUDElement *label = New(kHUDComponentLabel);
    // Written straight to the field, so that the getter below has something other than zero to
    // return from a component that is no progress bar.
    label->progressValue = 9;
    // The range getter does test the kind, and a wrong kind gives the same two nils as a bad
    // handle.
    EXPECT_EQ(Call(kNativeAPI_hud_getSliderRange, {On(label)}), "nil nil");
    EXPECT_EQ(Call(kNativeAPI_hud_getSliderRange, {Bad()}), "nil nil");
    EXPECT_EQ(Call(kNativeAPI_hud_getProgressValue, {On(label)}), "n9") << "the getter makes no kind test";
    // The three setters get values that differ from the label's zeros, so a write that slipped
    // past the kind test would be seen in the fields.
    Call(kNativeAPI_hud_setSliderValue, {On(label), NativeNumber(5)});
    Call(kNativeAPI_hud_setSliderRange, {On(label), NativeNumber(1), NativeNumber(2)});
    Call(kNativeAPI_hud_setSliderType, {On(label), NativeNumber(2)});
    EXPECT_EQ(label->sliderValue, 0);
    EXPECT_EQ(label->sliderMinimum, 0);
    EXPECT_EQ(label->progressType, 0u);

    Call(kNativeAPI_hud_setProgressValue, {On(slider), NativeNumber(100)});
    EXPECT_EQ(slider->progressValue, 0u) << "a Slider is no Progress bar";
    // The value is kept in one byte: 300 - 256 = 44. It is not limited to 255.
    Call(kNativeAPI_hud_setProgressValue, {On(progress), NativeNumber(300)});
    EXPECT_EQ(Call(kNativeAPI_hud_getProgressValue, {On(progress)}), "n44");
    Call(kNativeAPI_hud_setProgressType, {On(slider), NativeNumber(1)});
    EXPECT_EQ(slider->progressType, 0u);
    // The type setters test the kind but the type getters do not, so a type stored by the slider's
    // setter can be read through the progress bar's getter.
    Call(kNativeAPI_hud_setSliderType, {On(slider), NativeNumber(3)});
    EXPECT_EQ(Call(kNativeAPI_hud_getProgressType, {On(slider)}), "n3") << "one byte for both kinds";
    EXPECT_EQ(Call(kNativeAPI_hud_getSliderType, {On(progress)}), "n0");
    // The type wraps like the value: 258 - 256 = 2. This comes after the slider type reading
    // above, which needs the byte still at zero.
    Call(kNativeAPI_hud_setProgressType, {On(progress), NativeNumber(258)});
    EXPECT_EQ(Call(kNativeAPI_hud_getProgressType, {On(progress)}), "n2");

    // The on-changed action: any kind, and a bad action clears it.
    HUDAction *action = tree->CreateAction("changed");
    // The action lands in secondKindAction, a field that a label has too, and the setter accepts
    // the label.
    Call(kNativeAPI_hud_setSliderOnChangedAction, {On(label), OnAction(action)});
    EXPECT_EQ(tree->ResolveAction(label->secondKindAction), action);
    Call(kNativeAPI_hud_setSliderOnChangedAction, {On(label), Bad()});
    EXPECT_EQ(tree->ResolveAction(label->secondKindAction), nullptr);
}

TEST_F(NativeHUDMediaTest, MoviesAndMaps)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    auto *movie = static_cast<MOVMovie *>(factory->CreateResource(kResourceMovie, String("Movies/Intro")));
    auto *renderMap =
        static_cast<GFXRenderMap *>(factory->CreateResource(kResourceRenderMap, String("Maps/Mirror")));
    auto *pixelMap =
        static_cast<GFXPixelMap *>(factory->CreateResource(kResourcePixelMap, String("Maps/Paint")));
    ASSERT_TRUE(movie && renderMap && pixelMap);

    // One player is left without a movie: its readings must be zero, and later a play call on it
    // must leave the other player's movie alone.
    HUDElement *empty = New(kHUDComponentMovie), *player = New(kHUDComponentMovie);
    HUDElement *label = New(kHUDComponentLabel);
    EXPECT_EQ(Call(kNativeAPI_hud_getMoviePlaybackCursor, {On(empty)}), "n0");
    EXPECT_EQ(Call(kNativeAPI_hud_getMoviePlaybackProgress, {On(empty)}), "n0");
    // The label shares the movie with the player, so a stop call that wrongly worked through the
    // label would show in the flags read below.
    player->SetMovie(movie);
    label->SetMovie(movie);
    // Rows run in order on one movie, and each row's flags are the state after its call. The
    // label's stop must leave false, false from the play before it; the player's stop then both
    // pauses and asks for a rewind; playing the empty component must leave that true, true as it
    // was.
    const struct
    {
        NativeAPIIdentifier identifier;
        HUDElement *component;
        bool paused, rewind;
    } controls[] = {
        {kNativeAPI_hud_pauseMovie, player, true, false}, {kNativeAPI_hud_playMovie, player, false, false},
        {kNativeAPI_hud_stopMovie, label, false, false}, // Movie components only
        {kNativeAPI_hud_stopMovie, player, true, true},   {kNativeAPI_hud_playMovie, empty, true, true},
    };
    for (const auto &c : controls)
    {
        Call(c.identifier, {On(c.component)});
        EXPECT_EQ(movie->IsPaused(), c.paused) << Slot(c.identifier);
        EXPECT_EQ(movie->HasFlag(MOVMovie::kFlagRewind), c.rewind) << Slot(c.identifier);
    }
    // The cursor is given in milliseconds with the fraction cut off, so the expected text is built
    // with the same conversion from the movie's seconds.
    EXPECT_EQ(Call(kNativeAPI_hud_getMoviePlaybackCursor, {On(player)}),
              "n" + std::to_string(int(movie->GetPlaybackCursor() * 1000.0f)));

    HUDElement *picture = New(kHUDComponentPicture);
    EXPECT_EQ(Call(kNativeAPI_hud_getPixelMap, {On(picture)}), "nil");
    picture->SetPixelMap(pixelMap);
    picture->SetRenderMap(renderMap);
    // Call gives only the text form of a result, so here the callback is fetched from its slot and
    // called directly, to get the handle itself and resolve it back to the map.
    QelX::AIVariable results[1];
    const QelX::AIVariable arguments[] = {On(picture)};
    const NativeAPICallback getPixelMap =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_hud_getPixelMap));
    ASSERT_EQ(getPixelMap(1, arguments, results), 1);
    EXPECT_EQ(engine->ResolveHandle(results[0], kAIHandlePixelMap), pixelMap) << "a kind 15 handle";
    EXPECT_EQ(Call(kNativeAPI_hud_getPixelMapName, {On(picture)}), "sMaps/Paint");
    EXPECT_EQ(Call(kNativeAPI_hud_getRenderMapName, {On(picture)}), "sMaps/Mirror");
    // A component without a render map gives an empty name, not nil, unlike the pixel map getter,
    // which gives nil when there is no map.
    EXPECT_EQ(Call(kNativeAPI_hud_getRenderMapName, {On(label)}), "s");

    // Components are cleared away first, and only then does the test give up the references it got
    // from CreateResource.
    tree->Clear();
    movie->Release();
    renderMap->Release();
    pixelMap->Release();
}

TEST_F(NativeHUDMediaTest, TwinsGiveTheSameResults)
{
    HUDElement *slider = New(kHUDComponentSlider, "S"), *progress = New(kHUDComponentProgress, "P");
    New(kHUDComponentLabel, "L");
    New(kHUDComponentMovie, "M");
    // Fields are set directly and to values other than the defaults, so that two getters that both
    // returned zero by mistake would not pass as equal.
    slider->sliderMinimum = -7;
    slider->sliderValue = 12;
    slider->progressType = 2;
    progress->progressValue = 200;
    progress->progressType = 1;
    // The third entry of each row is the argument text for both calls. Rows with a label, a
    // progress bar or nil cover the kind tests and the bad handle as well as the plain reading.
    ExpectTwinResults(
        {
            {"getSliderType", kNativeAPI_hud_getSliderType, "S"},
            {"getSliderType", kNativeAPI_hud_getSliderType, "P"},
            {"getSliderRange", kNativeAPI_hud_getSliderRange, "S"},
            {"getSliderRange", kNativeAPI_hud_getSliderRange, "L"},
            {"getSliderValue", kNativeAPI_hud_getSliderValue, "S"},
            {"getProgressType", kNativeAPI_hud_getProgressType, "S"},
            {"getProgressValue", kNativeAPI_hud_getProgressValue, "P"},
            {"getProgressValue", kNativeAPI_hud_getProgressValue, "nil"},
            {"getPixelMap", kNativeAPI_hud_getPixelMap, "L"},
            {"getPixelMapName", kNativeAPI_hud_getPixelMapName, "L"},
            {"getRenderMapName", kNativeAPI_hud_getRenderMapName, "M"},
            {"getMovieBufferingProgress", kNativeAPI_hud_getMovieBufferingProgress, "M"},
            {"getMoviePlaybackProgress", kNativeAPI_hud_getMoviePlaybackProgress, "M"},
            {"getMoviePlaybackCursor", kNativeAPI_hud_getMoviePlaybackCursor, "L"},
        },
        {"S", "P", "L", "M"});
    // The arguments lie outside the stored sizes on purpose: 259 is 3 in one byte, and -32769 is
    // 32767 in 16 bits. No results are listed, as only agreement between the two forms is checked.
    const TwinCase setters[] = {
        {"setSliderType", kNativeAPI_hud_setSliderType, "259"},
        {"setSliderRange", kNativeAPI_hud_setSliderRange, "40, -3"},
        {"setSliderValue", kNativeAPI_hud_setSliderValue, "-32769"},
        {"setSliderValue", kNativeAPI_hud_setSliderValue, "1e12"},
        {"setProgressType", kNativeAPI_hud_setProgressType, "3"},
        {"setProgressValue", kNativeAPI_hud_setProgressValue, "-1"},
    };
    // Running every setter on both kinds also compares the refusals, such as a progress value
    // given to a slider.
    for (const u8 kind : {kHUDComponentSlider, kHUDComponentProgress})
    {
        for (const TwinCase &s : setters)
        {
            // A new pair for each setter means both start from the same defaults, with nothing
            // left over from the row before.
            HUDElement *native = New(kind, "N"), *script = New(kind, "T");
            Lua("qeltest.call ( " + Slot(s.identifier) + ", N, " + s.arguments + " )\nhud." + s.function +
                    " ( T, " + s.arguments + " )",
                {"N", "T"});
            // All five fields are compared whatever the setter, so a write to the wrong field is
            // caught too.
            EXPECT_EQ(native->sliderMinimum, script->sliderMinimum) << s.function;
            EXPECT_EQ(native->sliderMaximum, script->sliderMaximum) << s.function;
            EXPECT_EQ(native->sliderValue, script->sliderValue) << s.function << " ( " << s.arguments << " )";
            EXPECT_EQ(native->progressType, script->progressType) << s.function;
            EXPECT_EQ(native->progressValue, script->progressValue) << s.function;
            // Both go before the next round, which makes new components under the same names N and
            // T.
            tree->DestroyComponent(native);
            tree->DestroyComponent(script);
        }
    }
}
