// The native callbacks of the scene package that sample the terrain and the ocean and tune
// the physics stepping and two terrain settings, as a plug-in calls them through its table,
// and each beside its script twin from Lua on the same scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeSceneFixture.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"

// Exercises scene callbacks in two ways: by calling a callback directly and comparing the text of
// what it wrote, and by running the callback and its script function from Lua and comparing the
// two traces. Expected values come from the scene, terrain, dynamics manager or game themselves,
// or from a sloped plane whose heights can be worked out by hand. Results that are handles differ
// from call to call, so they are first turned into the kind and address of what they name. Terrain
// tests must build the terrain before they sample it, and tests that have none rely on the scene
// starting without one.
class NativeSceneWorldTest : public NativeSceneFixture
{
  protected:
    // One chunk of 16 x 16 units from the origin, 5 x 5 samples of y = 0.25 x - 0.5 z + 3,
    // and two vegetation layers.
    Terrain *BuildWorldTerrain()
    {
        // The expectations here report a failure but do not stop, because a fatal gtest assertion
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(scene->CreateTerrain());
        Terrain *terrain = scene->GetTerrain();
        u32 index = 0;
        EXPECT_TRUE(terrain->AddChunk(index));
        // The plane runs from -5 at (0, 16) to 7 at (16, 0), so the box's vertical range of -20 to
        // 20 holds all of it.
        terrain->SetChunkBoundingBox(index, {{0.0f, -20.0f, 0.0f}, {16.0f, 20.0f, 16.0f}});
        terrain->SetChunkPosition(index, {8.0f, 0.0f, 8.0f});
        TerrainChunkHeights &block = terrain->GetChunk(index)->heights;
        // Five samples along a side of 16 units stand 4 units apart, which is where the factor 4
        // in the height formula below comes from.
        EXPECT_TRUE(block.SetResolution(5));
        // SetHeight takes z before x. Swapping them would mirror the slope: the corner (16, 0)
        // would then hold -5 instead of 7.
        for (u32 x = 0; x < 5; ++x)
            for (u32 z = 0; z < 5; ++z)
                block.SetHeight(z, x, 0.25f * (4.0f * x) - 0.5f * (4.0f * z) + 3.0f);
        // The normals come from the heights, so this has to follow the loop that fills them, and
        // the tree is built last, from the finished chunk.
        block.ComputeNormals(false);
        terrain->ComputeBounds();
        EXPECT_TRUE(terrain->GetChunkTree().Build(terrain));
        // Two layers give the tests a valid index 0 and 1, with 2 as the first index past the
        // count.
        for (u32 layer = 0; layer < 2; ++layer)
            EXPECT_TRUE(terrain->AddVegetationLayer(index));
        return terrain;
    }
    // What qeltest.call and the script function trace for the same arguments.
    void ExpectTwins(const char *function, NativeAPIIdentifier identifier, const std::string &arguments)
    {
        // The joined text needs a name of its own: the twin case holds only a pointer to its
        // characters, which must stay valid until the code has been generated.
        const std::string all = "worldScene ( ), " + arguments;
        // The generated code traces twice, once for each way of calling, so both results come from
        // a single run on the same scene state.
        const std::vector<std::string> traced =
            Run(objectInstance, NativeTwinCode({function, identifier, all.c_str()}));
        // Without exactly two traces the comparison below would index past the vector. The
        // assertion leaves only this helper, and the calling test goes on.
        ASSERT_EQ(traced.size(), 2u) << function;
        EXPECT_EQ(traced[0], traced[1]) << function << " " << arguments;
    }
    // What the handle a callback wrote names, with its kind; "nil" for a nil result.
    std::string Named(const std::string &written) const
    {
        // Numbers, strings and empty results pass through unchanged, so a callback that wrongly
        // writes a number shows up in the comparison as that number.
        if (written == "nil" || written.substr(0, 1) != "h")
            return written;
        // Handles count from 1: "h3" names items[2]. Zero and numbers above the count are caught
        // before the table is indexed and come back as a "(bad ...)" text that matches no expected
        // value.
        const u32 handle = u32(std::stoul(written.substr(1)));
        if (handle == 0 || handle > engine->GetHandles().count)
            return "(bad " + written + ")";
        // Only the low byte of the entry's kind is compared, since that is the part On can express
        // with its u8.
        const AIHandleEntry &entry = engine->GetHandles().items[handle - 1];
        char text[64];
        std::snprintf(text, sizeof(text), "%u:%p", entry.kind & 0xFFu, entry.object);
        return text;
    }
    // Builds the expected side for Named, so both must keep the same format of kind, colon and
    // address. A handle to the right object but of the wrong kind therefore still fails.
    static std::string On(u8 kind, const void *target)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%u:%p", unsigned(kind), target);
        return text;
    }
};

// Without a terrain or ocean, outside the terrain and for a handle of another kind the
// getters give their neutral results: nil for the terrain height, 0 for the ocean's.
TEST_F(NativeSceneWorldTest, SamplesWithoutTerrainOrOceanAreNeutral)
{
    // A valid handle, but to an object. It must give the same results as a scene that has neither
    // terrain nor ocean.
    const QelX::AIVariable notAScene = NativeHandle(engine->CreateHandle(kAIHandleObject, object, false));
    for (const QelX::AIVariable &handle : {s, notAScene})
    {
        EXPECT_EQ(Call(kNativeAPI_scene_getTerrainHeight, {handle, NativeNumber(1), NativeNumber(1)}), "nil");
        EXPECT_EQ(Call(kNativeAPI_scene_getTerrainNormal, {handle, NativeNumber(1), NativeNumber(1)}),
                  "n0 n1 n0");
        EXPECT_EQ(Call(kNativeAPI_scene_getOceanHeight, {handle, NativeNumber(1), NativeNumber(1)}), "n0");
        EXPECT_EQ(Call(kNativeAPI_scene_getOceanNormal, {handle, NativeNumber(1), NativeNumber(1)}),
                  "n0 n1 n0");
    }
    // From here on a terrain exists, so a neutral result can only come from the position.
    BuildWorldTerrain();
    const struct
    {
        // The first two points miss the chunk by a thousandth of a unit, past x = 16 and below z =
        // 0. NAN compares false with everything, so a range check written the wrong way round
        // would let it in.
        f32 x, z;
    } outside[] = {{16.001f, 8.0f}, {8.0f, -0.001f}, {NAN, 8.0f}};
    for (const auto &o : outside)
    {
        EXPECT_EQ(Call(kNativeAPI_scene_getTerrainHeight, {s, NativeNumber(o.x), NativeNumber(o.z)}), "nil")
            << o.x << " " << o.z;
        // The plane is tilted everywhere, so a straight-up normal here is the fallback and cannot
        // be a sample.
        EXPECT_EQ(Call(kNativeAPI_scene_getTerrainNormal, {s, NativeNumber(o.x), NativeNumber(o.z)}),
                  "n0 n1 n0")
            << o.x << " " << o.z;
    }
}

// On the terrain the callbacks give what the terrain samples; with an ocean, the waves' mean
// height outside the ocean's square. Each agrees with its script twin.
TEST_F(NativeSceneWorldTest, SamplesOnTheTerrainAndTheOcean)
{
    Terrain *terrain = BuildWorldTerrain();
    const struct
    {
        f32 x, z;
        // Worked out from the plane: at (8, 8) it is 2 - 4 + 3 = 1, at (16, 0) it is 4 + 3 = 7, at
        // (0, 16) it is -8 + 3 = -5. The last two are corners, so the chunk's edges count as
        // inside.
        const char *height;
    } points[] = {{8.0f, 8.0f, "n1"}, {16.0f, 0.0f, "n7"}, {0.0f, 16.0f, "n-5"}};
    for (const auto &p : points)
    {
        f32 sampled = 0.0f;
        ASSERT_TRUE(terrain->GetHeight(p.x, p.z, sampled));
        EXPECT_EQ(Call(kNativeAPI_scene_getTerrainHeight, {s, NativeNumber(p.x), NativeNumber(p.z)}),
                  NativeDescribe(NativeNumber(sampled)));
        // The check above only shows that callback and terrain agree; this one ties both to the
        // value computed by hand.
        EXPECT_EQ(Call(kNativeAPI_scene_getTerrainHeight, {s, NativeNumber(p.x), NativeNumber(p.z)}),
                  p.height);
        Vector3 normal;
        ASSERT_TRUE(terrain->GetNormal(p.x, p.z, normal));
        // Rules out the neutral normal, which would otherwise let a callback that never reached
        // the terrain pass.
        EXPECT_NE(normal, (Vector3{0.0f, 1.0f, 0.0f}));
        EXPECT_EQ(Call(kNativeAPI_scene_getTerrainNormal, {s, NativeNumber(p.x), NativeNumber(p.z)}),
                  NativeDescribe(NativeNumber(normal.x)) + " " + NativeDescribe(NativeNumber(normal.y)) +
                      " " + NativeDescribe(NativeNumber(normal.z)));
    }
    ASSERT_TRUE(scene->CreateOcean(64, 1.0f, 4.0f));
    ASSERT_TRUE(scene->HasOcean());
    scene->oceanPosition.y = -2.5f;
    // A point this far out lies beyond the ocean's square, where no wave adds to the result, so
    // the height is exactly the ocean's y position.
    EXPECT_EQ(Call(kNativeAPI_scene_getOceanHeight, {s, NativeNumber(1e5f), NativeNumber(1e5f)}), "n-2.5");
    const Vector3 normal = scene->GetOceanNormal(3.0f, 4.0f);
    EXPECT_EQ(Call(kNativeAPI_scene_getOceanNormal, {s, NativeNumber(3), NativeNumber(4)}),
              NativeDescribe(NativeNumber(normal.x)) + " " + NativeDescribe(NativeNumber(normal.y)) + " " +
                  NativeDescribe(NativeNumber(normal.z)));

    // The points cover the inside and a corner of the chunk, a spot half a unit past its edge, one
    // far from both terrain and ocean, and one off the sample grid. Twins must also agree where
    // the result is nil.
    for (const char *point : {"8, 8", "16, 0", "16.5, 3", "1e5, 1e5", "3, 4"})
    {
        ExpectTwins("scene.getTerrainHeight", kNativeAPI_scene_getTerrainHeight, point);
        ExpectTwins("scene.getTerrainNormal", kNativeAPI_scene_getTerrainNormal, point);
        ExpectTwins("scene.getOceanHeight", kNativeAPI_scene_getOceanHeight, point);
        ExpectTwins("scene.getOceanNormal", kNativeAPI_scene_getOceanNormal, point);
    }
}

// The stepping goes to the dynamics manager, which limits the iterations to 1..100 and
// refuses a step that is not a positive finite number, keeping the one it has.
TEST_F(NativeSceneWorldTest, PhysicsSteppingIsLimitedByTheManager)
{
    SceneDynamicsManager *dynamics = scene->GetDynamicsManager();
    const struct
    {
        f32 value;
        // Fractions are cut off, not rounded: 37.9 is stored as 37. Zero and -4 are raised to 1,
        // and 250 is lowered to 100.
        u32 stored;
    } iterations[] = {{0.0f, 1}, {250.0f, 100}, {37.9f, 37}, {-4.0f, 1}};
    for (const auto &i : iterations)
    {
        // The empty text means that the setter writes no result at all, not even nil.
        EXPECT_EQ(Call(kNativeAPI_scene_setDynamicsIterationsPerStep, {s, NativeNumber(i.value)}), "");
        EXPECT_EQ(dynamics->GetIterationsPerStep(), i.stored) << i.value;
    }
    Call(kNativeAPI_scene_setDynamicsTimeStep, {s, NativeNumber(1.0f / 60.0f)});
    // Exact equality is intended: the step has to arrive without any arithmetic on the way.
    EXPECT_EQ(dynamics->GetTimeStep(), 1.0f / 60.0f);
    // The valid step set above is the one that has to survive each of these.
    for (const f32 refused : {0.0f, -1.0f, NAN, INFINITY})
    {
        Call(kNativeAPI_scene_setDynamicsTimeStep, {s, NativeNumber(refused)});
        EXPECT_EQ(dynamics->GetTimeStep(), 1.0f / 60.0f) << refused;
    }
    // A handle of another kind changes nothing.
    const QelX::AIVariable notAScene = NativeHandle(engine->CreateHandle(kAIHandleObject, object, false));
    // Both 0.5 and 3 would be accepted for a scene, so only the kind of the handle can keep them
    // out.
    Call(kNativeAPI_scene_setDynamicsTimeStep, {notAScene, NativeNumber(0.5f)});
    Call(kNativeAPI_scene_setDynamicsIterationsPerStep, {notAScene, NativeNumber(3)});
    EXPECT_EQ(dynamics->GetTimeStep(), 1.0f / 60.0f);
    // The 1 is left over from the last row of the table above, where -4 was raised to it.
    EXPECT_EQ(dynamics->GetIterationsPerStep(), 1u);
}

// The terrain settings need a terrain; the filtering mode needs a layer below the count and
// keeps the low byte of the mode.
TEST_F(NativeSceneWorldTest, TerrainSettingsReachTheTerrainAndItsLayersOnly)
{
    // With no terrain yet there is nothing to read back; these two calls only have to return.
    Call(kNativeAPI_scene_setTerrainLODSwitchThreshold, {s, NativeNumber(2)});
    Call(kNativeAPI_scene_setTerrainVegetationLayerTextureFilteringMode,
         {s, NativeNumber(0), NativeNumber(2)});
    Terrain *terrain = BuildWorldTerrain();
    Call(kNativeAPI_scene_setTerrainLODSwitchThreshold, {s, NativeNumber(-3.5f)});
    // The threshold is stored as given, negative values included, unlike the iterations, which are
    // limited.
    EXPECT_EQ(terrain->GetLODSwitchThreshold(), -3.5f);
    // The modes that new layers start with are read rather than assumed, so the test does not
    // depend on the default.
    const u8 before[2] = {terrain->GetVegetationLayer(0)->filteringMode,
                          terrain->GetVegetationLayer(1)->filteringMode};
    // Index 2 is the first past the count. The mode is chosen to differ from that of layer 0, so a
    // write that landed there would be seen.
    Call(kNativeAPI_scene_setTerrainVegetationLayerTextureFilteringMode,
         {s, NativeNumber(2), NativeNumber(before[0] == 1 ? 0 : 1)});
    EXPECT_EQ(terrain->GetVegetationLayer(0)->filteringMode, before[0]);
    EXPECT_EQ(terrain->GetVegetationLayer(1)->filteringMode, before[1]);
    Call(kNativeAPI_scene_setTerrainVegetationLayerTextureFilteringMode,
         {s, NativeNumber(1), NativeNumber(258)});
    // 258 is 256 + 2, so its low byte is 2.
    EXPECT_EQ(terrain->GetVegetationLayer(1)->filteringMode, 2);
    EXPECT_EQ(terrain->GetVegetationLayer(0)->filteringMode, before[0]);
}

// The walks by position: objects in ascending ID order, tags in the table's order, users of
// the scene looked up in the game, children of a group, and the game's users; an index at
// the count, a user ID the game no longer has, an object without the group attribute and a
// handle of another kind give nil ("" for a tag).
TEST_F(NativeSceneWorldTest, WalksYieldEachElementAndNilPastTheCount)
{
    Object *objects[3] = {NewObject(), NewObject(), NewObject()};
    // Added in the order 0x30, 0x10, 0x20 of their low bytes, so a walk in insertion order would
    // fail; by ID the order is objects 1, 2, 0.
    const u32 ids[3] = {0x80000030u, 0x80000010u, 0x80000020u};
    for (u32 i = 0; i < 3; ++i)
    {
        objects[i]->SetID(ids[i]);
        ASSERT_TRUE(scene->AddObject(objects[i]));
    }
    ASSERT_EQ(scene->GetObjectCount(), 3u);
    const Object *ascending[3] = {objects[1], objects[2], objects[0]};
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(Named(Call(kNativeAPI_scene_getObjectAt, {s, NativeNumber(f32(i))})),
                  On(kAIHandleObject, ascending[i]))
            << i;
    const std::string first = Call(kNativeAPI_scene_getObjectAt, {s, NativeNumber(0)});
    const std::string again = Call(kNativeAPI_scene_getObjectAt, {s, NativeNumber(0)});
    // Each call hands out a new handle even for the same object, which is why results are compared
    // through Named and not as raw text.
    EXPECT_NE(first, again);
    EXPECT_EQ(Named(first), Named(again));

    ASSERT_TRUE(scene->SetObjectTag(String("hero"), objects[0]->GetID()));
    ASSERT_TRUE(scene->SetObjectTag(String("door"), objects[2]->GetID()));
    // The test does not fix the order of the tags. It asks the scene for the entry at the same
    // index, so object and tag only have to match the table.
    for (u32 i = 0; i < scene->GetTagCount(); ++i)
    {
        EXPECT_EQ(Named(Call(kNativeAPI_scene_getTaggedObjectAt, {s, NativeNumber(f32(i))})),
                  On(kAIHandleObject, scene->GetTaggedObjectAt(i)));
        EXPECT_EQ(Call(kNativeAPI_scene_getTaggedObjectTagAt, {s, NativeNumber(f32(i))}),
                  "s" + std::string(scene->GetTagAt(i).GetBuffer()));
    }

    GamePlayer *second = game->CreatePlayer(GamePlayer::kNoUser, 0x80000000u, 0x80000000u);
    ASSERT_NE(second, nullptr);
    scene->AddUser(second->GetUserID());
    scene->AddUser(user->GetUserID());
    // The scene stores user IDs, not players, so the expected player is found by looking the ID up
    // in the game.
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(Named(Call(kNativeAPI_scene_getUserAt, {s, NativeNumber(f32(i))})),
                  On(kAIHandleUser, game->GetPlayer(scene->GetUserAt(i))));
    for (u32 i = 0; i < game->GetUserCount(); ++i)
        EXPECT_EQ(Named(Call(kNativeAPI_application_getUserAt, {NativeNumber(f32(i))})),
                  On(kAIHandleUser, game->GetUserAt(i)));
    // The ID travels as an f32, which holds every whole number exactly only up to 16777216, so
    // this relies on user IDs being small.
    EXPECT_EQ(Named(Call(kNativeAPI_application_getUser, {NativeNumber(f32(second->GetUserID()))})),
              On(kAIHandleUser, second));

    Object *group = objects[0], *children[2] = {objects[1], objects[2]};
    // The group attribute must exist before GetGroupAttributes is used to add the children below.
    ASSERT_TRUE(group->CreateAttributes(Object::kAttributeGroup, false));
    for (Object *child : children)
        group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend);
    const QelX::AIVariable g = NativeHandle(engine->CreateHandle(kAIHandleObject, group, false));
    // Both callbacks walk the same children and must give the same answers, so they share the
    // checks.
    for (const NativeAPIIdentifier walk : {kNativeAPI_object_getChildAt, kNativeAPI_group_getSubObjectAt})
    {
        for (u32 i = 0; i < 2; ++i)
            EXPECT_EQ(Named(Call(walk, {g, NativeNumber(f32(i))})), On(kAIHandleObject, children[i]));
        EXPECT_EQ(Call(walk, {g, NativeNumber(2)}), "nil");
        // A child is an object of the right kind but carries no group attribute, so even index 0
        // finds nothing.
        EXPECT_EQ(Call(walk, {NativeHandle(engine->CreateHandle(kAIHandleObject, children[0], false)),
                              NativeNumber(0)}),
                  "nil");
        EXPECT_EQ(Call(walk, {s, NativeNumber(0)}), "nil");
    }

    // Past the count, an ID that no user has, and handles of another kind.
    EXPECT_EQ(Call(kNativeAPI_scene_getObjectAt, {s, NativeNumber(3)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_scene_getTaggedObjectAt, {s, NativeNumber(2)}), "nil");
    // For a tag the miss is an empty string, described as "s" with nothing after it, not nil.
    EXPECT_EQ(Call(kNativeAPI_scene_getTaggedObjectTagAt, {s, NativeNumber(2)}), "s");
    EXPECT_EQ(Call(kNativeAPI_scene_getUserAt, {s, NativeNumber(2)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_application_getUserAt, {NativeNumber(f32(game->GetUserCount()))}), "nil");
    EXPECT_EQ(Call(kNativeAPI_application_getUser, {NativeNumber(12345)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_scene_getObjectAt, {g, NativeNumber(0)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_scene_getTaggedObjectTagAt, {g, NativeNumber(0)}), "s");
    // The ID is copied first because the player must not be touched once it is destroyed.
    const u32 gone = second->GetUserID();
    game->DestroyPlayer(gone);
    ASSERT_EQ(game->GetPlayer(gone), nullptr);
    // This makes sure that the scene lists the ID whatever destroying the player did to its users.
    // The loop then looks for its position instead of assuming one.
    scene->AddUser(gone);
    for (u32 i = 0; i < scene->GetUserCount(); ++i)
    {
        if (scene->GetUserAt(i) != gone)
            continue;
        EXPECT_EQ(Call(kNativeAPI_scene_getUserAt, {s, NativeNumber(f32(i))}), "nil");
    }

    // Without a current game the game's users are out of reach.
    GameContext::Get().SetCurrentGame(nullptr);
    // Index 0 and this ID both name a user while the game is set. The checks are not fatal ones,
    // so a failure cannot leave the test before the game is put back.
    EXPECT_EQ(Call(kNativeAPI_application_getUserAt, {NativeNumber(0)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_application_getUser, {NativeNumber(f32(user->GetUserID()))}), "nil");
    // The scripts below need the game again, since application.getUserAt ( 0 ) looks for its user
    // there.
    GameContext::Get().SetCurrentGame(game);

    // The script twins write the same element.
    const std::vector<std::string> traced =
        Run(objectInstance,
            std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( object.isEqualTo ( qeltest.call ( " +
                std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_scene_getObjectAt)) +
                ", worldScene ( ), 1 ), scene.getObjectAt ( worldScene ( ), 1 ) ) )\n"
                "trace ( qeltest.call ( " +
                std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_scene_getTaggedObjectTagAt)) +
                ", worldScene ( ), 0 ) == scene.getTaggedObjectTagAt ( worldScene ( ), 0 ) )\n"
                "trace ( user.getID ( qeltest.call ( " +
                std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_application_getUserAt)) +
                ", 0 ) ) == user.getID ( application.getUserAt ( 0 ) ) )");
    // Objects are compared with object.isEqualTo and users by their ID, because the two calls
    // return separate handles; the tags are plain strings and compare directly.
    EXPECT_EQ(traced, (std::vector<std::string>{"true", "true", "true"}));
}

// Each setter called through qeltest.call and as its script function, with the same
// argument text from the same state, leaves the same settings behind.
TEST_F(NativeSceneWorldTest, SetterTwinsLeaveTheSameSettings)
{
    Terrain *terrain = BuildWorldTerrain();
    SceneDynamicsManager *dynamics = scene->GetDynamicsManager();
    // Puts all the settings under test into one text, so a setter that also disturbs another
    // setting is noticed. std::to_string keeps six decimals, so a step of 1 / 60 reads 0.016667.
    const auto settings = [&]()
    {
        return std::to_string(dynamics->GetTimeStep()) + " " +
               std::to_string(dynamics->GetIterationsPerStep()) + " " +
               std::to_string(terrain->GetLODSwitchThreshold()) + " " +
               std::to_string(terrain->GetVegetationLayer(0)->filteringMode) + " " +
               std::to_string(terrain->GetVegetationLayer(1)->filteringMode);
    };
    // Goes straight to the manager and the terrain, not through the callbacks under test. The
    // values differ from what each accepted case below stores, so an accepted call always shows as
    // a change.
    const auto reset = [&]()
    {
        dynamics->SetTimeStep(0.02f);
        dynamics->SetIterationsPerStep(8);
        terrain->SetLODSwitchThreshold(1.0f);
        terrain->SetVegetationLayerTextureFilteringMode(0, 0);
        terrain->SetVegetationLayerTextureFilteringMode(1, 0);
    };
    const NativeTwinCase twins[] = {
        {"scene.setDynamicsTimeStep", kNativeAPI_scene_setDynamicsTimeStep, "1 / 60"},
        {"scene.setDynamicsTimeStep", kNativeAPI_scene_setDynamicsTimeStep, "0"},
        {"scene.setDynamicsTimeStep", kNativeAPI_scene_setDynamicsTimeStep, "-1"},
        {"scene.setDynamicsIterationsPerStep", kNativeAPI_scene_setDynamicsIterationsPerStep, "0"},
        {"scene.setDynamicsIterationsPerStep", kNativeAPI_scene_setDynamicsIterationsPerStep, "250"},
        {"scene.setDynamicsIterationsPerStep", kNativeAPI_scene_setDynamicsIterationsPerStep, "37.9"},
        {"scene.setTerrainLODSwitchThreshold", kNativeAPI_scene_setTerrainLODSwitchThreshold, "-3.5"},
        {"scene.setTerrainVegetationLayerTextureFilteringMode",
         kNativeAPI_scene_setTerrainVegetationLayerTextureFilteringMode, "1, 258"},
        {"scene.setTerrainVegetationLayerTextureFilteringMode",
         kNativeAPI_scene_setTerrainVegetationLayerTextureFilteringMode, "2, 1"},
        {"scene.setTerrainVegetationLayerTextureFilteringMode",
         kNativeAPI_scene_setTerrainVegetationLayerTextureFilteringMode, "0, 1"},
    };
    reset();
    const std::string start = settings();
    u32 changing = 0;
    for (const NativeTwinCase &c : twins)
    {
        std::string after[2];
        // Pass 0 calls through the plug-in table and pass 1 the script function. Each starts from
        // a reset, otherwise the second would hide a failure behind the first one's result.
        for (int script = 0; script < 2; ++script)
        {
            reset();
            const std::string call =
                script ? std::string(c.function) + " ( worldScene ( ), " + c.arguments + " )"
                       : "qeltest.call ( " + std::to_string(PluginEngineAPITable::FindSlot(c.identifier)) +
                             ", worldScene ( ), " + c.arguments + " )";
            Run(objectInstance, call);
            after[script] = settings();
        }
        EXPECT_EQ(after[0], after[1]) << c.function << " ( " << c.arguments << " )";
        // Guards against both twins doing nothing, which would also compare as equal.
        changing += after[0] != start;
    }
    // The refused steps and the layer past the count change nothing.
    EXPECT_EQ(changing, 7u);
}

// The walks of groups, tags and users through qeltest.call name what their script functions
// name for the same arguments, past the count too.
TEST_F(NativeSceneWorldTest, WalkTwinsNameTheSameElements)
{
    // Makes group.getSubObjectAt available to the script side of the first rows.
    RegisterPackages({AIScriptAPI::GetGroupPackage()});
    ScriptTaggedObjects tagged(L);
    Object *group = NewObject(), *first = NewObject(), *second = NewObject();
    for (Object *o : {group, first, second})
        ASSERT_TRUE(scene->AddObject(o));
    ASSERT_TRUE(group->CreateAttributes(Object::kAttributeGroup, false));
    for (Object *child : {first, second})
        group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend);
    // The only tag in the scene, so index 0 yields the second object and index 1 is already past
    // the count.
    ASSERT_TRUE(scene->SetObjectTag(String("lead"), second->GetID()));
    scene->AddUser(user->GetUserID());
    tagged.Tag("group", group);
    tagged.Tag("first", first);
    tagged.Tag("second", second);
    // Only the opening text of the call; the slot number is appended for each row.
    const std::string slot = "qeltest.call ( ";
    u32 named = 0;
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
        // Turns a result into text that is the same for two handles to one element: the tag of an
        // object or the ID of a user. Rows that look for a missing user use tostring, which gives
        // "nil".
        const char *show; // the Lua function applied to both results
    } twins[] = {
        {"group.getSubObjectAt", kNativeAPI_group_getSubObjectAt, "tagged ( 'group' ), 1", "tagOf"},
        {"group.getSubObjectAt", kNativeAPI_group_getSubObjectAt, "tagged ( 'group' ), 2", "tagOf"},
        {"group.getSubObjectAt", kNativeAPI_group_getSubObjectAt, "tagged ( 'first' ), 0", "tagOf"},
        {"object.getChildAt", kNativeAPI_object_getChildAt, "tagged ( 'group' ), 0", "tagOf"},
        {"scene.getTaggedObjectAt", kNativeAPI_scene_getTaggedObjectAt, "worldScene ( ), 0", "tagOf"},
        {"scene.getTaggedObjectAt", kNativeAPI_scene_getTaggedObjectAt, "worldScene ( ), 1", "tostring"},
        {"scene.getUserAt", kNativeAPI_scene_getUserAt, "worldScene ( ), 0", "user.getID"},
        {"scene.getUserAt", kNativeAPI_scene_getUserAt, "worldScene ( ), 1", "tostring"},
        {"application.getUser", kNativeAPI_application_getUser, "7", "user.getID"},
        {"application.getUser", kNativeAPI_application_getUser, "12345", "tostring"},
    };
    for (const auto &t : twins)
    {
        const std::string code =
            std::string(ScriptTaggedObjects::kTraceAsText) + "local show = " + t.show + "\ntrace ( show ( " +
            slot + std::to_string(PluginEngineAPITable::FindSlot(t.identifier)) + ", " + t.arguments +
            " ) ) )\n" + "trace ( show ( " + t.function + " ( " + t.arguments + " ) ) )";
        const std::vector<std::string> traced = Run(objectInstance, code);
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
        // Counts the rows that found something, so that a pair of twins that both wrongly return
        // nil does not go unnoticed.
        named += traced[0] != "nil";
    }
    // Five rows name an element: child 1 and child 0 of the group, the tagged object, the scene's
    // user and user 7. The other five ask past a count, on an object that is no group, or for an
    // unknown ID.
    EXPECT_EQ(named, 5u);
}
