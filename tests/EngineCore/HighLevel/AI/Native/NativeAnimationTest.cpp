// The native callbacks of the animation package: the cursor writes that bring an ended layer
// back, the layer number cut to 8 bits and the layers past the eight, the clip lookups,
// playback switched off and on across controller updates, and each callback beside its
// script twin from Lua on the same controllers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Builds one animated object over a bank of three small clips, then drives the animation callbacks
// two ways: through the plug-in table with Call, and from Lua, where qeltest.call runs the
// callback beside the script function of the same name. The controller pointer reaches the actor's
// own layers, so a test can set a layer by hand, make a call and read the outcome straight from
// the fields. Every controller made here shares the one bank, which the fixture holds until
// TearDown. SetUp has to run the base fixture first, because the tagged objects are built on its
// Lua state.
class NativeAnimationTest : public QelTestPluginFixture
{
  protected:
    // The order matters: the base fixture comes first, then the package and the tags on its Lua
    // state, then the bank, and last the actor, since NewAnimated hands the bank to each
    // controller it makes.
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetAnimationPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        // The bank holds "Walk" (key frames 5 to 40), "Run" (2 to 8) and "Jump" (3 to 9) under
        // the indices 0 to 2.
        Resource *made = nullptr;
        // Create hands back a plain Resource through the out parameter, hence the cast. The same
        // pointer is used again for each clip below, so the bank is copied to its own field first.
        ASSERT_TRUE(AnimBank::Create(&made));
        bank = static_cast<AnimBank *>(made);
        // Each row is a name with the first and last key frame; the row's position is the index of
        // the clip in the bank. The three ranges differ at both ends, so a lookup that lands on
        // the wrong clip gives a wrong number.
        const struct
        {
            const char *name;
            u32 first, last;
        } clips[] = {{"Walk", 5, 40}, {"Run", 2, 8}, {"Jump", 3, 9}};
        for (u32 i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(AnimClip::Create(&made));
            AnimClip *clip = static_cast<AnimClip *>(made);
            clip->SetName(String(clips[i].name));
            // A clip needs a channel with a track before it can have a key range. The channel is
            // added by name but found by the CRC32 of that name.
            ASSERT_TRUE(clip->AddChannelByName(String("Hips")));
            AnimChannel *channel = clip->FindChannel(CRC32::ComputeString("Hips"));
            channel->AddTrack(kAnimTrackTranslation);
            AnimKeyTrack *track = channel->GetTrack(kAnimTrackTranslation);
            track->SetKeyType(kAnimKeyVector3);
            // Two keys are enough: the range runs from the lower to the higher, 5 to 40 for
            // "Walk". ComputeKeyRange must come after both inserts, as it works from the keys
            // already there.
            track->InsertKey(clips[i].first, Vector3{0, 0, 0});
            track->InsertKey(clips[i].last, Vector3{1, 0, 0});
            clip->ComputeKeyRange();
            ASSERT_TRUE(bank->SetClip(i, clip));
            // Gives back the reference from Create. The lookups in the tests still find the clips,
            // which now live by the bank's hold on them.
            clip->Release();
        }
        actor = NewAnimated();
        controller = actor->GetAnimController();
    }
    void TearDown() override
    {
        // The bank is null when SetUp stopped at an assertion before making it.
        if (bank)
            bank->Release();
        // The tags were built on the Lua state of the base fixture, so they go before the base
        // tears down.
        tags.reset();
        QelTestPluginFixture::TearDown();
    }
    // Gives a fresh object with its own controller on the shared bank. A plain NewObject has no
    // controller, which the tests use for the neutral results.
    Object *NewAnimated()
    {
        Object *made = NewObject();
        EXPECT_TRUE(made->CreateAnimController());
        made->GetAnimController()->SetAnimBank(bank);
        return made;
    }
    QelX::AIVariable HandleOn(Object *object)
    {
        // Wraps the engine's handle for the object as a callback argument, the form in which a
        // plug-in names an object.
        return NativeHandle(engine->CreateHandle(kAIHandleObject, object, false));
    }
    // The slot number as text, to be spliced into Lua source for qeltest.call and to name the
    // callback in a failure message.
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
    AnimBank *bank = nullptr;
    // The actor and its controller are kept side by side: calls go through a handle on the actor,
    // checks read the controller.
    Object *actor = nullptr;
    AnimController *controller = nullptr;
};

// A layer played once to its end: a new cursor clears the end flag and the layer plays on
// from it; matching a layer with itself keeps the cursor and clears the flag too.
TEST_F(NativeAnimationTest, CursorWritesBringAnEndedLayerBack)
{
    const QelX::AIVariable a = HandleOn(actor), layer = NativeNumber(0);
    // Mode 0 is the one that plays once and stops, which the loop below relies on to see the end
    // flag.
    Call(kNativeAPI_animation_setPlaybackMode, {a, layer, NativeNumber(0)});
    Call(kNativeAPI_animation_setPlaybackSpeed, {a, layer, NativeNumber(30)});
    // A reference, not a copy, so each later read of the flags or the cursor sees what the last
    // call or update left.
    AnimLayer &played = controller->layers[0];
    // At speed 30 a step of 0.1 s moves the cursor by 3 key frames, so 120 steps could cover 360,
    // far more than the 35 of "Walk". The bound only keeps the test from hanging if the flag never
    // comes; the assertion after it tells the two ways out apart.
    for (int i = 0; i < 120 && !(played.flags & AnimLayer::kFlagOutOfRange); ++i)
        controller->Update(0.1f, nullptr, true);
    ASSERT_NE(played.flags & AnimLayer::kFlagOutOfRange, 0) << "the layer never reached its end";
    // Compared exactly: an update of an ended layer must leave the cursor alone, not move it and
    // bring it back.
    const f32 end = played.cursor;
    controller->Update(0.1f, nullptr, true);
    EXPECT_EQ(played.cursor, end) << "an ended layer stays";

    // 10 lies inside the range of "Walk", 5 to 40, so the layer has frames left to play once the
    // flag is gone. Had the flag stayed, the update below would leave the cursor at 10.
    Call(kNativeAPI_animation_setPlaybackCursor, {a, layer, NativeNumber(10)});
    EXPECT_EQ(played.flags & AnimLayer::kFlagOutOfRange, 0);
    EXPECT_EQ(Call(kNativeAPI_animation_getPlaybackCursor, {a, layer}), "n10");
    controller->Update(0.1f, nullptr, true);
    EXPECT_GT(played.cursor, 10.0f) << "the layer plays on from the new cursor";

    // The flag is set by hand here, as the layer is in the middle of its clip. With the same layer
    // on both sides the cursor has nothing to change to, so the cleared flag is the one visible
    // effect.
    played.flags |= AnimLayer::kFlagOutOfRange;
    const f32 kept = played.cursor;
    Call(kNativeAPI_animation_matchPlaybackCursor, {a, layer, layer});
    EXPECT_EQ(played.cursor, kept);
    EXPECT_EQ(played.flags & AnimLayer::kFlagOutOfRange, 0);
}

TEST_F(NativeAnimationTest, LayersClipsAndNeutralResults)
{
    // The second object has no controller at all, so its rows test the answer for a missing
    // controller and not for a missing layer.
    const QelX::AIVariable a = HandleOn(actor), plain = HandleOn(NewObject());
    // Layers 1 and 7 get values unlike the neutral 0 and 1, so a row that reaches the right layer
    // cannot be mistaken for one that reaches none. Layer 7 is the last of the eight.
    controller->layers[1].clipIndex = 2;
    controller->layers[1].cursor = 4.0f;
    controller->layers[7].skeletonScale = 3.0f;
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        // Results are compared as text: a letter for the kind, then the value, as in "n2" for the
        // number 2, "b0" for false, or "s" alone for an empty string.
        std::string results;
    };
    // Worked through: layer 1.9 becomes 1, whose clip is 2; layer 257 is 256 + 1, so layer 1 with
    // cursor 4; clip 257 is "Run", which starts at 2; clip 258 is "Jump", which ends at 9. Clip 3
    // is past the bank's three, so its range reads 0.
    const Case cases[] = {
        {kNativeAPI_animation_getSkeletonScale, {plain, NativeNumber(0)}, "n1"},
        {kNativeAPI_animation_getPlaybackLevel, {plain, NativeNumber(0)}, "n0"},
        // The layer number is truncated, then cut to its low 8 bits.
        {kNativeAPI_animation_getCurrentClip, {a, NativeNumber(1.9f)}, "n2"},
        {kNativeAPI_animation_getPlaybackCursor, {a, NativeNumber(257)}, "n4"},
        {kNativeAPI_animation_getSkeletonScale, {a, NativeNumber(7)}, "n3"},
        // Layers 8 to 255 are none: neutral results.
        {kNativeAPI_animation_getSkeletonScale, {a, NativeNumber(8)}, "n1"},
        {kNativeAPI_animation_getPlaybackCursor, {a, NativeNumber(200)}, "n0"},
        {kNativeAPI_animation_getPlaybackIgnoreNotAnimatedChannels, {a, NativeNumber(8)}, "b0"},
        {kNativeAPI_animation_getPlaybackIgnoreNotAnimatedChannels, {a, NativeNumber(0)}, "b1"},
        // Clip indices keep their low 8 bits.
        {kNativeAPI_animation_getClipKeyFrameRangeMin, {a, NativeNumber(257)}, "n2"},
        {kNativeAPI_animation_getClipKeyFrameRangeMax, {a, NativeNumber(258)}, "n9"},
        {kNativeAPI_animation_getClipKeyFrameRangeMin, {a, NativeNumber(0)}, "n5"},
        {kNativeAPI_animation_getClipKeyFrameRangeMax, {a, NativeNumber(3)}, "n0"},
        {kNativeAPI_animation_getClipName, {a, NativeNumber(1)}, "sRun"},
        {kNativeAPI_animation_getClipName, {a, NativeNumber(9)}, "s"},
        {kNativeAPI_animation_getClipName, {plain, NativeNumber(1)}, "s"},
        {kNativeAPI_animation_getPlaybackIgnoreJointsScaleTracks, {a}, "b0"},
    };
    for (const Case &t : cases)
        EXPECT_EQ(Call(t.identifier, t.arguments), t.results) << Slot(t.identifier);

    // Writes to a layer past the eight change nothing.
    AnimLayer before[AnimController::kLayerCount];
    // Copies the layers by value; the comparison afterwards would prove nothing against the live
    // ones.
    for (u32 i = 0; i < AnimController::kLayerCount; ++i)
        before[i] = controller->layers[i];
    Call(kNativeAPI_animation_setPlaybackCursor, {a, NativeNumber(8), NativeNumber(30)});
    // The two matches put the missing layer in either place, 8 as the second argument and 255 as
    // the first, since a check on one side alone would let the other through.
    Call(kNativeAPI_animation_matchPlaybackCursor, {a, NativeNumber(0), NativeNumber(8)});
    Call(kNativeAPI_animation_matchPlaybackCursor, {a, NativeNumber(255), NativeNumber(1)});
    Call(kNativeAPI_animation_setSkeletonScale, {a, NativeNumber(9), NativeNumber(5)});
    for (u32 i = 0; i < AnimController::kLayerCount; ++i)
    {
        // The cursor, the flags and the skeleton scale are what these four calls write on a layer
        // that exists, so these fields are compared, on each of the eight layers.
        EXPECT_EQ(controller->layers[i].cursor, before[i].cursor) << i;
        EXPECT_EQ(controller->layers[i].flags, before[i].flags) << i;
        EXPECT_EQ(controller->layers[i].skeletonScale, before[i].skeletonScale) << i;
    }
}

// Playback switched off stops the controller's updates; on again, they go on from the cursors
// as they were.
TEST_F(NativeAnimationTest, PlaybackOffStopsUpdatesAndOnResumes)
{
    const QelX::AIVariable a = HandleOn(actor);
    // Speed counts key frames per second, so at 10 a step of 0.1 s is worth one frame.
    Call(kNativeAPI_animation_setPlaybackSpeed, {a, NativeNumber(0), NativeNumber(10)});
    controller->Update(0.1f, nullptr, true);
    const f32 cursor = controller->layers[0].cursor;
    Call(kNativeAPI_animation_enablePlayback, {a, NativeBoolean(false)});
    EXPECT_EQ(controller->flags & AnimController::kFlagPlaybackEnabled, 0u);
    // Half a second would move the cursor by 5 frames if the update still ran.
    controller->Update(0.5f, nullptr, true);
    EXPECT_EQ(controller->layers[0].cursor, cursor);
    Call(kNativeAPI_animation_enablePlayback, {a, NativeBoolean(true)});
    controller->Update(0.1f, nullptr, true);
    // One frame further and not six: the half second spent switched off is not made up for. The
    // tolerance is there because 0.1 has no exact float form.
    EXPECT_NEAR(controller->layers[0].cursor, cursor + 1.0f, 1e-4f);
}

TEST_F(NativeAnimationTest, TwinsGiveTheSameResults)
{
    // Lua code cannot hold the C++ pointers, so it reaches each object by its tag. "A" has a
    // controller, "P" has none.
    tags->Tag("A", actor);
    tags->Tag("P", NewObject());
    // Values other than the defaults, so that the rows which read layers 2 and 3 do not agree
    // merely because both sides gave a neutral result.
    controller->layers[3].cursor = 6.5f;
    controller->layers[2].level = 0.25f;
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        // Lua source text, pasted unchanged into both calls, so the two sides get the same
        // arguments.
        const char *arguments;
    };
    // Some rows go past the limits on purpose: layer 256 wraps to 0 and clip 258 to 2, while layer
    // 12 and clip 5 do not exist. No expected values are listed, since the test asks only that
    // both sides agree.
    const Case getters[] = {
        {"getCurrentClip", kNativeAPI_animation_getCurrentClip, "tagged ( 'A' ), 0"},
        {"getPlaybackSpeed", kNativeAPI_animation_getPlaybackSpeed, "tagged ( 'A' ), 0"},
        {"getPlaybackLevel", kNativeAPI_animation_getPlaybackLevel, "tagged ( 'A' ), 2"},
        {"getPlaybackKeyFrameBegin", kNativeAPI_animation_getPlaybackKeyFrameBegin, "tagged ( 'A' ), 0"},
        {"getPlaybackKeyFrameEnd", kNativeAPI_animation_getPlaybackKeyFrameEnd, "tagged ( 'A' ), 256"},
        {"getPlaybackMode", kNativeAPI_animation_getPlaybackMode, "tagged ( 'A' ), 0"},
        {"getPlaybackBlendMode", kNativeAPI_animation_getPlaybackBlendMode, "tagged ( 'A' ), 0"},
        {"getPlaybackCursor", kNativeAPI_animation_getPlaybackCursor, "tagged ( 'A' ), 3"},
        {"getSkeletonScale", kNativeAPI_animation_getSkeletonScale, "tagged ( 'P' ), 0"},
        {"getSkeletonScale", kNativeAPI_animation_getSkeletonScale, "tagged ( 'A' ), 12"},
        {"getPlaybackIgnoreIfCursorOutOfRange", kNativeAPI_animation_getPlaybackIgnoreIfCursorOutOfRange,
         "tagged ( 'A' ), 0"},
        {"getPlaybackIgnoreJointsScaleTracks", kNativeAPI_animation_getPlaybackIgnoreJointsScaleTracks,
         "tagged ( 'A' )"},
        {"getClipKeyFrameRangeMin", kNativeAPI_animation_getClipKeyFrameRangeMin, "tagged ( 'A' ), 258"},
        {"getClipKeyFrameRangeMax", kNativeAPI_animation_getClipKeyFrameRangeMax, "tagged ( 'A' ), 1"},
        {"getClipName", kNativeAPI_animation_getClipName, "tagged ( 'A' ), 2"},
        {"getClipName", kNativeAPI_animation_getClipName, "tagged ( 'A' ), 5"},
    };
    for (const Case &t : getters)
    {
        // One script makes both calls and traces each result, the callback's first. The prelude
        // stands before both, so the two values are turned into text in the same way.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(t.identifier) + ", " + t.arguments + " ) )\ntrace ( animation." +
                                    t.function + " ( " + t.arguments + " ) )");
        // An assertion, since a script that fails halfway traces fewer lines and the next line
        // reads both entries.
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
    // These arguments leave out the object, because each side is given a different one. Odd values
    // are among them, such as a negative speed, a mode too large for 8 bits, a nil in place of a
    // boolean and a first key frame of 20 before a last one of 10.
    const Case setters[] = {
        {"setCurrentClip", kNativeAPI_animation_setCurrentClip, "0, 1"},
        {"setPlaybackSpeed", kNativeAPI_animation_setPlaybackSpeed, "1, -3"},
        {"setPlaybackLevel", kNativeAPI_animation_setPlaybackLevel, "2, 7"},
        {"setPlaybackKeyFrameBegin", kNativeAPI_animation_setPlaybackKeyFrameBegin, "0, 20"},
        {"setPlaybackKeyFrameEnd", kNativeAPI_animation_setPlaybackKeyFrameEnd, "0, 10"},
        {"setPlaybackMode", kNativeAPI_animation_setPlaybackMode, "0, 259"},
        {"setPlaybackBlendMode", kNativeAPI_animation_setPlaybackBlendMode, "4, 1"},
        {"setPlaybackCursor", kNativeAPI_animation_setPlaybackCursor, "0, 12.5"},
        {"matchPlaybackCursor", kNativeAPI_animation_matchPlaybackCursor, "5, 0"},
        {"setSkeletonScale", kNativeAPI_animation_setSkeletonScale, "6, 2"},
        {"setPlaybackIgnoreNotAnimatedChannels", kNativeAPI_animation_setPlaybackIgnoreNotAnimatedChannels,
         "0, false"},
        {"setPlaybackIgnoreIfCursorOutOfRange", kNativeAPI_animation_setPlaybackIgnoreIfCursorOutOfRange,
         "1, nil"},
        {"setPlaybackIgnoreJointsScaleTracks", kNativeAPI_animation_setPlaybackIgnoreJointsScaleTracks, "1"},
        {"enablePlayback", kNativeAPI_animation_enablePlayback, "false"},
    };
    for (const Case &s : setters)
    {
        // A new pair for each setter, so both sides start from the same state and nothing an
        // earlier setter wrote can hide a difference.
        Object *native = NewAnimated(), *script = NewAnimated();
        // The names are tagged again in each round, which lets the same script text reach the new
        // pair.
        tags->Tag("N", native);
        tags->Tag("S", script);
        Run(objectInstance, "qeltest.call ( " + Slot(s.identifier) + ", tagged ( 'N' ), " + s.arguments +
                                " )\nanimation." + s.function + " ( tagged ( 'S' ), " + s.arguments + " )");
        const AnimController &n = *native->GetAnimController(), &c = *script->GetAnimController();
        // The controller's own flags are compared as well as the layers, since enablePlayback
        // changes a flag there and touches no layer number.
        EXPECT_EQ(n.flags, c.flags) << s.function;
        // All the layers are compared, not just the one named in the arguments, so a write that
        // lands on the wrong layer shows too.
        for (u32 i = 0; i < AnimController::kLayerCount; ++i)
        {
            EXPECT_EQ(n.layers[i].flags, c.layers[i].flags) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].clipIndex, c.layers[i].clipIndex) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].playbackMode, c.layers[i].playbackMode) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].blendMode, c.layers[i].blendMode) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].cursor, c.layers[i].cursor) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].speed, c.layers[i].speed) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].level, c.layers[i].level) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].keyFrameBegin, c.layers[i].keyFrameBegin) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].keyFrameEnd, c.layers[i].keyFrameEnd) << s.function << " " << i;
            EXPECT_EQ(n.layers[i].skeletonScale, c.layers[i].skeletonScale) << s.function << " " << i;
        }
    }
}
