// The script package "animation": an object's blend layers (clip, key frame range, cursor,
// modes, speed, level, skeleton scale), its switches and object channel, the clips of its
// bank, and the answers for layers the controller does not have, objects without a
// controller and bad handles.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace
{
// Each test drives one actor whose controller has a two-clip bank, next to a plain object without
// a controller. Scripts reach both by tag, and the results are checked twice: as traced text and
// in the controller's own fields. The controller lives for the whole test, so a later script
// starts from the layer state an earlier one left.
class AIScriptAPI_AnimationTest : public ScriptAPIFixture
{
  protected:
    // The order matters: the script state and packages must stand before the tagged objects take
    // L. A failed ASSERT ends this method early; gtest then skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetAnimationPackage()});
        InstallTestPackage();
        InstallApiModel();
        tags = std::make_unique<ScriptTaggedObjects>(L);

        // The bank holds "Walk" (key frames 5 to 40) under index 0 and "Run" (2 to 8) under 1.
        Resource *made = nullptr;
        // Create hands its result out as a Resource, so `made` serves for the bank and then for
        // each clip, cast to the type whose Create filled it.
        ASSERT_TRUE(AnimBank::Create(&made));
        bank = static_cast<AnimBank *>(made);
        const struct
        {
            const char *name;
            u32 first, last;
        } clips[] = {{"Walk", 5, 40}, {"Run", 2, 8}};
        for (u32 i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(AnimClip::Create(&made));
            AnimClip *clip = static_cast<AnimClip *>(made);
            clip->SetName(String(clips[i].name));
            // The channel is added by its text but looked up by the CRC32 of that text, so both
            // strings must match to the letter.
            ASSERT_TRUE(clip->AddChannelByName(String("Hips")));
            AnimChannel *channel = clip->FindChannel(CRC32::ComputeString("Hips"));
            channel->AddTrack(kAnimTrackTranslation);
            AnimKeyTrack *track = channel->GetTrack(kAnimTrackTranslation);
            // The key type is set before the first key goes in, as the inserted values are
            // vectors.
            track->SetKeyType(kAnimKeyVector3);
            track->InsertKey(clips[i].first, Vector3{0, 0, 0});
            track->InsertKey(clips[i].last, Vector3{1, 0, 0});
            // The range comes from the keys, so it is computed once both are in: keys at 5 and 40
            // give "Walk" the range 5 to 40.
            clip->ComputeKeyRange();
            ASSERT_TRUE(bank->SetClip(i, clip));
            // Drops the creating reference; the bank keeps the clip alive for the tests.
            clip->Release();
        }
        actor = NewObject();
        ASSERT_TRUE(actor->CreateAnimController());
        controller = actor->GetAnimController();
        // The bank is handed over already filled, because this is the moment layer 0 takes the
        // range of clip 0. With an empty bank there would be no 5 to 40 to take.
        controller->SetAnimBank(bank);
        tags->Tag("Actor", actor);
        plain = NewObject();
        tags->Tag("Plain", plain);
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the bank was made.
        if (bank)
            bank->Release();
        ScriptAPIFixture::TearDown();
    }
    // Runs the text with `a` naming the actor; the one line it traced.
    std::string RunOne(const std::string &code)
    {
        // The prelude makes the values of one trace come out as a single line parted by spaces,
        // such as "0 5 40 5". `a` is resolved anew for each script.
        const std::vector<std::string> lines =
            Run(objectInstance,
                std::string(ScriptTaggedObjects::kTraceAsText) + "local a = tagged ( 'Actor' )\n" + code);
        // Any other count gives a marker such as "<0 lines>", which equals no expected text, so
        // the mismatch shows in the failure message. Calls that just set something ignore the
        // result.
        return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " lines>";
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
    // The fixture's own reference, released in TearDown; a test may take the bank off the
    // controller without ending its life.
    AnimBank *bank = nullptr;
    Object *actor = nullptr;
    Object *plain = nullptr;
    // Borrowed from the actor, so the fixture does not release it.
    AnimController *controller = nullptr;
};
} // namespace

// The steps build on each other: each expected line depends on the clip, range and cursor the step
// before left in layer 0.
TEST_F(AIScriptAPI_AnimationTest, ClipChangesTakeTheClipsRange)
{
    // The bank gave layer 0 the range of its first clip.
    EXPECT_EQ(
        RunOne("trace ( animation.getCurrentClip ( a, 0 ), animation.getPlaybackKeyFrameBegin ( a, 0 ), "
               "animation.getPlaybackKeyFrameEnd ( a, 0 ), animation.getPlaybackCursor ( a, 0 ) )"),
        "0 5 40 5");
    // The clip the layer plays already keeps the cursor.
    EXPECT_EQ(RunOne("animation.setPlaybackCursor ( a, 0, 20 ) animation.setCurrentClip ( a, 0, 0 )\n"
                     "trace ( animation.getPlaybackCursor ( a, 0 ) )"),
              "20");
    // Begins with a space so that it can follow a setter in the same chunk; Lua needs no other
    // separator between two calls.
    const char *const readBack =
        " trace ( animation.getCurrentClip ( a, 0 ), "
        "animation.getPlaybackKeyFrameBegin ( a, 0 ), "
        "animation.getPlaybackKeyFrameEnd ( a, 0 ), animation.getPlaybackCursor ( a, 0 ) )";
    // A real change of clip moves the cursor to the new begin: it stood at 20 and is now 2.
    EXPECT_EQ(RunOne(std::string("animation.setCurrentClip ( a, 0, 1 )") + readBack), "1 2 8 2");
    // The hidden alias is the same function.
    EXPECT_EQ(RunOne(std::string("animation.changeClip ( a, 0, 0 )") + readBack), "0 5 40 5");
    // A clip index the bank does not hold is stored; the range stays.
    EXPECT_EQ(RunOne(std::string("animation.setCurrentClip ( a, 0, 300 )") + readBack), "300 5 40 5");

    // A begin above the cursor raises it; an end below it lowers it.
    EXPECT_EQ(
        RunOne(
            "animation.setPlaybackKeyFrameBegin ( a, 0, 30 ) trace ( animation.getPlaybackCursor ( a, 0 ) )"),
        "30");
    // The layer holds 30 to 40 with its cursor at 30. The new end pulls the cursor down to 10 but
    // leaves the begin at 30, so a begin above the end is a state the layer can be in.
    EXPECT_EQ(
        RunOne("animation.setPlaybackKeyFrameEnd ( a, 0, 10 ) trace ( animation.getPlaybackCursor ( a, 0 ), "
               "animation.getPlaybackKeyFrameBegin ( a, 0 ), animation.getPlaybackKeyFrameEnd ( a, 0 ) )"),
        "10 30 10");
}

// Each row writes through one setter and reads back through the getter, which shows the clamping
// and narrowing on the way in. Levels are held to 0 to 1, and a mode keeps its low 8 bits: 258 is
// 256 + 2, so 2 is stored.
TEST_F(AIScriptAPI_AnimationTest, LayerSettingsAreStoredByTheControllersRules)
{
    const struct
    {
        const char *set;
        const char *get;
        const char *traced;
    } cases[] = {
        {"animation.setPlaybackLevel ( a, 1, 2 )", "animation.getPlaybackLevel ( a, 1 )", "1"},
        {"animation.setPlaybackLevel ( a, 1, -1 )", "animation.getPlaybackLevel ( a, 1 )", "0"},
        {"animation.setPlaybackLevel ( a, 1, 0.25 )", "animation.getPlaybackLevel ( a, 1 )", "0.25"},
        {"animation.setPlaybackMode ( a, 1, 258 )", "animation.getPlaybackMode ( a, 1 )", "2"},
        {"animation.setPlaybackMode ( a, 1, animation.kPlaybackModeLoopMirrored )",
         "animation.getPlaybackMode ( a, 1 )", "4"},
        {"animation.setPlaybackBlendMode ( a, 1, animation.kPlaybackBlendModeAdditive )",
         "animation.getPlaybackBlendMode ( a, 1 )", "1"},
        {"animation.setPlaybackSpeed ( a, 1, -12.5 )", "animation.getPlaybackSpeed ( a, 1 )", "-12.5"},
        {"animation.setSkeletonScale ( a, 1, 3 )", "animation.getSkeletonScale ( a, 1 )", "3"},
        // Layers 256 and -1 are layer 0.
        {"animation.setPlaybackSpeed ( a, 256, 7 )", "animation.getPlaybackSpeed ( a, 0 )", "7"},
        {"animation.setPlaybackSpeed ( a, -1, 9 )", "animation.getPlaybackSpeed ( a, 256 )", "9"},
    };
    // Rows run in order on the same layers, so the last write to a field is the one the checks
    // after the loop see.
    for (const auto &c : cases)
        EXPECT_EQ(RunOne(std::string(c.set) + " trace ( " + c.get + " )"), c.traced) << c.set;
    // The mirrored loop row came after the 258 row, hence 4 and not 2.
    EXPECT_EQ(controller->layers[1].playbackMode, 4u);
    // The write to layer -1 landed here, over the 7 written through layer 256. A negative layer
    // becomes 0 first; wrapping it to 8 bits would have given 255.
    EXPECT_EQ(controller->layers[0].speed, 9.0f);
    EXPECT_EQ(RunOne("trace ( animation.kPlaybackModeOnce, animation.kPlaybackModeOnceReversed, "
                     "animation.kPlaybackModeLoop, animation.kPlaybackModeLoopReversed, "
                     "animation.kPlaybackModeLoopMirrored, animation.kPlaybackBlendModeDefault, "
                     "animation.kPlaybackBlendModeAdditive )"),
              "0 1 2 3 4 0 1");
}

TEST_F(AIScriptAPI_AnimationTest, CursorWritesBringALayerBackAndStayInsideTheEightLayers)
{
    // The flag is raised by hand so that its clearing by the two cursor calls can be seen.
    controller->layers[1].flags |= AnimLayer::kFlagOutOfRange;
    controller->layers[2].flags |= AnimLayer::kFlagOutOfRange;
    // The first layer of matchPlaybackCursor receives and the second gives: layer 2 takes the 7.5
    // just written to layer 1.
    EXPECT_EQ(RunOne("animation.setPlaybackCursor ( a, 1, 7.5 ) animation.matchPlaybackCursor ( a, 2, 1 )\n"
                     "trace ( animation.getPlaybackCursor ( a, 1 ), animation.getPlaybackCursor ( a, 2 ) )"),
              "7.5 7.5");
    EXPECT_EQ(controller->layers[1].flags & AnimLayer::kFlagOutOfRange, 0);
    EXPECT_EQ(controller->layers[2].flags & AnimLayer::kFlagOutOfRange, 0);

    // Layers 8 to 255 are none of the controller's: writes change nothing, reads are neutral.
    AnimLayer before[AnimController::kLayerCount];
    // Taken after the script above, so layer 1 is expected to keep its 7.5.
    for (u32 i = 0; i < AnimController::kLayerCount; ++i)
        before[i] = controller->layers[i];
    // The layer is out of range as receiver (8, 255) and as giver (9); in the last case layer 1
    // must keep its cursor and not take a neutral 0. The neutral skeleton scale is 1, unlike the
    // other numbers.
    EXPECT_EQ(RunOne("animation.setPlaybackCursor ( a, 8, 3 ) animation.matchPlaybackCursor ( a, 255, 1 )\n"
                     "animation.matchPlaybackCursor ( a, 1, 9 ) animation.setPlaybackLevel ( a, 8, 1 )\n"
                     "animation.setCurrentClip ( a, 200, 1 )\n"
                     "trace ( animation.getPlaybackCursor ( a, 8 ), animation.getCurrentClip ( a, 9 ), "
                     "animation.getSkeletonScale ( a, 10 ), "
                     "tostring ( animation.getPlaybackIgnoreNotAnimatedChannels ( a, 255 ) ) )"),
              "0 0 1 false");
    for (u32 i = 0; i < AnimController::kLayerCount; ++i)
    {
        EXPECT_EQ(controller->layers[i].cursor, before[i].cursor) << i;
        EXPECT_EQ(controller->layers[i].level, before[i].level) << i;
        EXPECT_EQ(controller->layers[i].clipIndex, before[i].clipIndex) << i;
        EXPECT_EQ(controller->layers[i].flags, before[i].flags) << i;
    }
}

TEST_F(AIScriptAPI_AnimationTest, ClipsOfTheBankByIndex)
{
    // The index is narrowed like a layer: 256 and -3 both reach clip 0. Index 7 is an empty slot,
    // and its empty name leaves the expected text with a trailing space.
    const struct
    {
        const char *index;
        const char *traced;
    } cases[] = {
        {"0", "5 40 Walk"}, {"1", "2 8 Run"}, {"256", "5 40 Walk"}, {"7", "0 0 "}, {"-3", "5 40 Walk"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunOne(std::string("local i = ") + c.index +
                         "\ntrace ( animation.getClipKeyFrameRangeMin ( a, i ), "
                         "animation.getClipKeyFrameRangeMax ( a, i ), animation.getClipName ( a, i ) )"),
                  c.traced)
            << c.index;
    // Without a bank nothing is found.
    controller->SetAnimBank(nullptr);
    // The name is compared inside Lua, so that an empty one shows as "true" and not as nothing at
    // the end of the line.
    EXPECT_EQ(
        RunOne("trace ( animation.getClipKeyFrameRangeMax ( a, 0 ), animation.getClipName ( a, 0 ) == '' )"),
        "0 true");
}

TEST_F(AIScriptAPI_AnimationTest, ObjectChannelAndSwitches)
{
    RunOne("animation.setObjectChannel ( a, 'Hips' )");
    EXPECT_STREQ(controller->objectChannelName.GetBuffer(), "Hips");
    // Name and key change together. Key 0 stands for no channel, as the nil case below shows, so a
    // real name has to give another value.
    EXPECT_EQ(controller->objectChannelKey, CRC32::ComputeString("Hips"));
    EXPECT_NE(controller->objectChannelKey, 0u);
    RunOne("animation.setObjectChannel ( a, nil )");
    EXPECT_EQ(controller->objectChannelName.GetCharCount(), 0u);
    EXPECT_EQ(controller->objectChannelKey, 0u);

    // Layer flags 0x4 and 0x8 and controller flags 0x2 and 0x4, off then on.
    const struct
    {
        const char *set;
        const char *get;
        // Points at the live flag word, so each check reads what the script has just written.
        u32 *word;
        u32 flag;
    } switches[] = {
        {"animation.setPlaybackIgnoreJointsScaleTracks ( a, %s )",
         "animation.getPlaybackIgnoreJointsScaleTracks ( a )", &controller->flags,
         AnimController::kFlagIgnoreJointsScaleTracks},
        {"animation.enablePlayback ( a, %s )", nullptr, &controller->flags,
         AnimController::kFlagPlaybackEnabled},
    };
    for (const auto &s : switches)
    {
        // Lua's truth decides, not the number: 0 counts as true, and nil as false.
        for (const char *value : {"true", "false", "0", "nil"})
        {
            char set[128];
            std::snprintf(set, sizeof(set), s.set, value);
            const bool on = std::string(value) == "true" || std::string(value) == "0";
            // A row without a getter traces '-' so that the script still gives its one line; the
            // flag word alone then decides.
            const std::string traced =
                RunOne(std::string(set) + " trace ( " +
                       (s.get ? std::string("tostring ( ") + s.get + " )" : "'-'") + " )");
            EXPECT_EQ((*s.word & s.flag) != 0, on) << set;
            if (s.get)
            {
                EXPECT_EQ(traced, on ? "true" : "false") << set;
            }
        }
    }
    const struct
    {
        const char *name;
        u8 flag;
    } layerSwitches[] = {
        {"PlaybackIgnoreNotAnimatedChannels", AnimLayer::kFlagIgnoreNotAnimatedChannels},
        {"PlaybackIgnoreIfCursorOutOfRange", AnimLayer::kFlagIgnoreIfCursorOutOfRange},
    };
    for (const auto &s : layerSwitches)
    {
        // The values double as the expected text, since tostring gives the same words.
        for (const char *value : {"false", "true"})
        {
            const std::string name = s.name;
            EXPECT_EQ(RunOne("animation.set" + name + " ( a, 3, " + value +
                             " ) trace ( tostring ( animation.get" + name + " ( a, 3 ) ) )"),
                      value)
                << name;
            EXPECT_EQ((controller->layers[3].flags & s.flag) != 0, std::string(value) == "true") << name;
        }
    }
}

TEST_F(AIScriptAPI_AnimationTest, ObjectsWithoutAControllerAndBadHandlesGiveNeutralResults)
{
    // The clip name is put in brackets so that an empty one is still visible as "[]" among the
    // values.
    const char *const getters =
        "trace ( animation.getCurrentClip ( h, 0 ), animation.getPlaybackSpeed ( h, 0 ), "
        "animation.getPlaybackLevel ( h, 0 ), animation.getPlaybackKeyFrameBegin ( h, 0 ), "
        "animation.getPlaybackKeyFrameEnd ( h, 0 ), animation.getPlaybackMode ( h, 0 ), "
        "animation.getPlaybackBlendMode ( h, 0 ), animation.getPlaybackCursor ( h, 0 ), "
        "animation.getSkeletonScale ( h, 0 ), animation.getClipKeyFrameRangeMin ( h, 0 ), "
        "animation.getClipKeyFrameRangeMax ( h, 0 ), '[' .. animation.getClipName ( h, 0 ) .. ']', "
        "tostring ( animation.getPlaybackIgnoreNotAnimatedChannels ( h, 0 ) ), "
        "tostring ( animation.getPlaybackIgnoreIfCursorOutOfRange ( h, 0 ) ), "
        "tostring ( animation.getPlaybackIgnoreJointsScaleTracks ( h ) ) )";
    // Run before the getters and with values other than the neutral ones, so a write that took
    // effect would show in the traced line.
    const char *const setters =
        "animation.setCurrentClip ( h, 0, 1 ) animation.setPlaybackSpeed ( h, 0, 1 ) "
        "animation.setPlaybackCursor ( h, 0, 1 ) animation.matchPlaybackCursor ( h, 0, 1 ) "
        "animation.setObjectChannel ( h, 'x' ) animation.enablePlayback ( h, false )\n";
    // A real object without a controller, no value, a plain number, handles from the test package
    // and a Lua table must all end in the same line.
    for (const char *handle : {"tagged ( 'Plain' )", "nil", "12345", "testPackage.handle ( 3 )",
                               "testPackage.handle ( 5 )", "testPackage.handle ( 11 )", "{ }"})
        EXPECT_EQ(RunOne(std::string("local h = ") + handle + "\n" + setters + getters),
                  "0 0 0 0 0 0 0 0 1 0 0 [] false false false")
            << handle;
    // The setters must not make a controller for an object that has none.
    EXPECT_EQ(plain->GetAnimController(), nullptr);
    EXPECT_STREQ(controller->objectChannelName.GetBuffer(), "") << "the actor was never named";
}
