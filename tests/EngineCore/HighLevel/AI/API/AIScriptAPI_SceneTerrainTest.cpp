// The script package "scene": the terrain's heights, normals and settings through a scene
// handle, the physics stepping limits, and pausing a scene that holds its object messages.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/API/SceneScriptFixture.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

namespace
{
// Supplies a terrain whose heights follow one formula, so the expected values in the tests can be
// worked out by hand.
class AIScriptAPI_SceneTerrainTest : public SceneScriptFixture
{
  protected:
    // A terrain of 2 x 2 chunks of 16 units from the origin, each 5 x 5 samples of the plane
    // y = 0.25 x - 0.5 z + 3, with its chunk tree built, and two vegetation layers.
    Terrain *BuildTerrain()
    {
        EXPECT_TRUE(scene->CreateTerrain());
        Terrain *terrain = scene->GetTerrain();
        const f32 size = 16.0f;
        const u8 n = 5;
        // r counts chunks along z and c along x, so the chunks are added in the order (0, 0), (16,
        // 0), (0, 16), (16, 16) of their x and z origins.
        for (u32 r = 0; r < 2; ++r)
        {
            for (u32 c = 0; c < 2; ++c)
            {
                u32 index = 0;
                EXPECT_TRUE(terrain->AddChunk(index));
                // The plane runs from -13 at (0, 32) to 11 at (32, 0), so a vertical range of -20
                // to 20 encloses the samples of all four chunks.
                terrain->SetChunkBoundingBox(
                    index, {{c * size, -20.0f, r * size}, {(c + 1) * size, 20.0f, (r + 1) * size}});
                terrain->SetChunkPosition(index, {(c + 0.5f) * size, 0.0f, (r + 0.5f) * size});
                TerrainChunkHeights &block = terrain->GetChunk(index)->heights;
                // The resolution is set before the heights, which are addressed by sample. Five
                // samples span four intervals, so they lie 16 / 4 = 4 units apart.
                EXPECT_TRUE(block.SetResolution(n));
                // SetHeight takes the z index before the x index. Heights come from world
                // coordinates, so the edge samples of neighbouring chunks agree: x = 4 in the
                // first column and x = 0 in the second are both at world x 16.
                for (u32 x = 0; x < n; ++x)
                    for (u32 z = 0; z < n; ++z)
                        block.SetHeight(z, x,
                                        Plane(c * size + x * size / (n - 1), r * size + z * size / (n - 1)));
                // Normals depend on the heights, so they are computed once the whole block is
                // filled.
                block.ComputeNormals(false);
            }
        }
        // The bounds and the chunk tree are built from the chunks, so both steps wait until the
        // four have been added.
        terrain->ComputeBounds();
        EXPECT_TRUE(terrain->GetChunkTree().Build(terrain));
        // The index is not needed, so both calls write to the same variable; the tests address the
        // layers as 0 and 1.
        u32 layer = 0;
        EXPECT_TRUE(terrain->AddVegetationLayer(layer));
        EXPECT_TRUE(terrain->AddVegetationLayer(layer));
        return terrain;
    }
    // At (8, 8) this gives 2 - 4 + 3 = 1, at (32, 8) 8 - 4 + 3 = 7 and at (0, 32) 0 - 16 + 3 =
    // -13, the heights expected below.
    static f32 Plane(f32 x, f32 z) { return 0.25f * x - 0.5f * z + 3.0f; }
};
} // namespace

// With no terrain created, the height is nil, the status -1, the layer count 0 and the normal
// straight up, and the script still runs to its end through the five setters.
TEST_F(AIScriptAPI_SceneTerrainTest, WithoutTerrainTheQueriesAreNeutral)
{
    EXPECT_EQ(
        RunScene("trace ( scene.getTerrainHeight ( s, 1, 1 ), scene.getTerrainStatus ( s ), "
                 "scene.getTerrainVegetationLayerCount ( s ) ) trace ( scene.getTerrainNormal ( s, 1, 1 ) ) "
                 "scene.setTerrainTextureFilteringMode ( s, 0 ) scene.setTerrainLODSwitchThreshold ( s, 2 ) "
                 "scene.setTerrainVegetationLayerVisible ( s, 0, false ) "
                 "scene.setTerrainVegetationLayerMaxVisibleInstances ( s, 0, 3 ) "
                 "scene.setTerrainVegetationLayerTextureFilteringMode ( s, 0, 2 )"),
        "nil -1 0 | 0 1 0");
}

TEST_F(AIScriptAPI_SceneTerrainTest, TheSceneOfAnObjectInNoSceneReadsNeutralAndChangesNothing)
{
    const std::string nowhere = SceneOfAnObjectInNoScene();
    // The script declares its own s. Time step and iterations read as the defaults, 1/120 and 10,
    // but gravity reads as zero and not as the default of -9.81 on y.
    EXPECT_EQ(
        RunOne("local s = " + nowhere +
               " trace ( scene.getTerrainHeight ( s, 1, 1 ), scene.getTerrainStatus ( s ), "
               "scene.getTerrainVegetationLayerCount ( s ), scene.getDynamicsTimeStep ( s ), "
               "scene.getDynamicsIterationsPerStep ( s ) ) trace ( scene.getTerrainNormal ( s, 1, 1 ) ) "
               "trace ( scene.getDynamicsGravity ( s ) ) scene.setDynamicsTimeStep ( s, 0.5 ) "
               "scene.setDynamicsIterationsPerStep ( s, 3 ) scene.setDynamicsGravity ( s, 1, 2, 3 ) "
               "scene.setPaused ( s, true ) scene.setTerrainLODSwitchThreshold ( s, 2 )"),
        "nil -1 0 0.00833333 10 | 0 1 0 | 0 0 0");
    // The setters above asked for 0.5, 3, (1, 2, 3) and a pause. The fixture's scene must still
    // have its defaults, and neither it nor the other scene may be paused.
    const SceneDynamicsManager *dynamics = scene->GetDynamicsManager();
    EXPECT_NEAR(dynamics->GetTimeStep(), 1.0f / 120.0f, 1e-7f);
    EXPECT_EQ(dynamics->GetIterationsPerStep(), 10u);
    EXPECT_EQ(dynamics->GetGravity(), (Vector3{0.0f, -9.81f, 0.0f}));
    EXPECT_FALSE(scene->IsPaused());
    EXPECT_FALSE(other->IsPaused());
}

TEST_F(AIScriptAPI_SceneTerrainTest, HeightsHoldOnTheBoundsAndNotPastThem)
{
    Terrain *terrain = BuildTerrain();
    // Two chunks of 16 units reach 32, the edge that the cases below probe from both sides.
    ASSERT_EQ(terrain->GetBounds().max.x, 32.0f);
    // A point exactly on the bounds counts as inside, and one 0.001 past them does not. In Lua 0/0
    // is NaN, which must be treated as outside too. A null normal marks a point on the terrain,
    // where the slope has to tilt the normal away from straight up.
    const struct
    {
        const char *point;
        const char *height;
        const char *normal;
    } cases[] = {
        {"8, 8", "1", nullptr},        {"32, 8", "7", nullptr},       {"0, 32", "-13", nullptr},
        {"32.001, 8", "nil", "0 1 0"}, {"8, -0.001", "nil", "0 1 0"}, {"0/0, 8", "nil", "0 1 0"},
    };
    for (const auto &c : cases)
    {
        // Two traces are joined by " | ", so the text before it is the height and the text 3
        // characters further on is the normal.
        const std::string traced = RunScene(std::string("trace ( scene.getTerrainHeight ( s, ") + c.point +
                                            " ) ) trace ( scene.getTerrainNormal ( s, " + c.point + " ) )");
        EXPECT_EQ(traced.substr(0, traced.find(" | ")), c.height) << c.point;
        if (c.normal)
            EXPECT_EQ(traced.substr(traced.find(" | ") + 3), c.normal) << c.point;
        else
            EXPECT_NE(traced.substr(traced.find(" | ") + 3), "0 1 0") << c.point;
    }
    // Before any update nothing is loaded; with nothing left to load (no viewpoint sees
    // anything) the status is 1.
    EXPECT_EQ(RunScene("trace ( scene.getTerrainStatus ( s ) )"), "0");
    Array<Object *> viewpoints;
    viewpoints.Add(object);
    terrain->GetChunkTree().Update(viewpoints);
    EXPECT_EQ(RunScene("trace ( scene.getTerrainStatus ( s ) )"), "1");
}

// Values are chosen to show the conversions: the mode 258 is kept in a byte and becomes 258 - 256
// = 2, and 25.9 instances are cut down to 25. Layer 1 is changed while layer 0 is watched.
TEST_F(AIScriptAPI_SceneTerrainTest, SettingsReachTheTerrainAndItsVegetationLayersOnly)
{
    Terrain *terrain = BuildTerrain();
    EXPECT_EQ(
        RunScene(
            "trace ( scene.getTerrainVegetationLayerCount ( s ) ) "
            "scene.setTerrainTextureFilteringMode ( s, 258 ) "
            "scene.setTerrainLODSwitchThreshold ( s, 7.5 ) "
            "scene.setTerrainVegetationLayerVisible ( s, 1, false ) "
            "scene.setTerrainVegetationLayerMaxVisibleInstances ( s, 1, 25.9 ) "
            "scene.setTerrainVegetationLayerTextureFilteringMode ( s, 1, scene.kFilteringModeTrilinear )"),
        "2");
    EXPECT_EQ(terrain->GetTextureFilteringMode(), 2);
    const TerrainVegetationLayer *first = terrain->GetVegetationLayer(0);
    const TerrainVegetationLayer *second = terrain->GetVegetationLayer(1);
    // The script speaks of visible and the layer stores hidden, so false sets the flag and true
    // clears it.
    EXPECT_NE(second->flags & TerrainVegetationLayer::kFlagHidden, 0);
    EXPECT_EQ(second->maxVisibleInstances, 25u);
    EXPECT_EQ(second->filteringMode, 2);
    EXPECT_EQ(first->flags & TerrainVegetationLayer::kFlagHidden, 0);
    RunScene("scene.setTerrainVegetationLayerVisible ( s, 1, true )");
    EXPECT_EQ(second->flags & TerrainVegetationLayer::kFlagHidden, 0);

    // A layer index equal to the count changes nothing.
    const u8 firstFlags = first->flags, secondFlags = second->flags;
    // With two layers n is 2, the first index past the end, so a bounds check that let the count
    // through would be caught here.
    RunScene("local n = scene.getTerrainVegetationLayerCount ( s ) "
             "scene.setTerrainVegetationLayerVisible ( s, n, false ) "
             "scene.setTerrainVegetationLayerMaxVisibleInstances ( s, n, 1 ) "
             "scene.setTerrainVegetationLayerTextureFilteringMode ( s, n, 0 )");
    EXPECT_EQ(first->flags, firstFlags);
    EXPECT_EQ(second->flags, secondFlags);
    // No call in this test addressed layer 0 with a limit, so it still has the value it was
    // created with, while layer 1 keeps the 25 from before.
    EXPECT_EQ(first->maxVisibleInstances, 1000000u);
    EXPECT_EQ(second->maxVisibleInstances, 25u);
}

TEST_F(AIScriptAPI_SceneTerrainTest, PhysicsSettingsAreLimitedByTheWorld)
{
    // The cases share one scene and run in order, so a later one sees what an earlier one set: the
    // 0.02 must survive the steps 0 and -1. Iterations are held between 1 and 100 and fractions
    // are cut off, so 250 gives 100, 20.7 gives 20, and -5 gives 1 instead of wrapping to a huge
    // unsigned number.
    const struct
    {
        const char *code;
        const char *traced;
    } cases[] = {
        {"trace ( scene.getDynamicsTimeStep ( s ), scene.getDynamicsIterationsPerStep ( s ) )",
         "0.00833333 10"},
        {"scene.setDynamicsIterationsPerStep ( s, 0 ) trace ( scene.getDynamicsIterationsPerStep ( s ) )",
         "1"},
        {"scene.setDynamicsIterationsPerStep ( s, 250 ) trace ( scene.getDynamicsIterationsPerStep ( s ) )",
         "100"},
        {"scene.setDynamicsIterationsPerStep ( s, -5 ) trace ( scene.getDynamicsIterationsPerStep ( s ) )",
         "1"},
        {"scene.setDynamicsIterationsPerStep ( s, 20.7 ) trace ( scene.getDynamicsIterationsPerStep ( s ) )",
         "20"},
        {"scene.setDynamicsTimeStep ( s, 0.02 ) trace ( scene.getDynamicsTimeStep ( s ) )", "0.02"},
        // A step that is not a positive finite number is refused: the previous one stays.
        {"scene.setDynamicsTimeStep ( s, 0 ) trace ( scene.getDynamicsTimeStep ( s ) )", "0.02"},
        {"scene.setDynamicsTimeStep ( s, -1 ) trace ( scene.getDynamicsTimeStep ( s ) )", "0.02"},
        {"scene.setDynamicsGravity ( s, 1, -2.5, 3 ) trace ( scene.getDynamicsGravity ( s ) )", "1 -2.5 3"},
        // A bad handle.
        {"trace ( scene.getDynamicsTimeStep ( h ), scene.getDynamicsIterationsPerStep ( h ), "
         "scene.getDynamicsGravity ( h ) ) scene.setDynamicsGravity ( h, 0, 0, 0 ) "
         "scene.setDynamicsTimeStep ( h, 1 ) scene.setDynamicsIterationsPerStep ( nil, 5 )",
         "0.00833333 10 0 0 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunScene(c.code), c.traced) << c.code;
    // The last case wrote through bad handles, so these values also show that none of its setters
    // reached the scene.
    const SceneDynamicsManager *dynamics = scene->GetDynamicsManager();
    EXPECT_EQ(dynamics->GetTimeStep(), 0.02f);
    EXPECT_EQ(dynamics->GetIterationsPerStep(), 20u);
    EXPECT_EQ(dynamics->GetGravity(), (Vector3{1.0f, -2.5f, 3.0f}));
}

TEST_F(AIScriptAPI_SceneTerrainTest, APausedSceneHoldsItsObjectMessagesUntilResumed)
{
    AIModel *receiver = NewModel("Receiver");
    AddHandler(receiver, "onTick", "trace ( 'tick', a )", 0, "a");
    Object *target = AddObject();
    ASSERT_TRUE(target->CreateAIController());
    ASSERT_NE(AIController::Of(target)->AddInstance(receiver), nullptr);
    // The instance on the target keeps the model in use, so the test can give up its own
    // reference.
    receiver->Release();

    // Pausing twice must leave the same state as pausing once. The event is sent after the pause,
    // so it has to wait in the scene and not reach the handler.
    RunScene("scene.setPaused ( s, true ) scene.setPaused ( s, true ) "
             "scene.sendEventToAllObjects ( s, 'Receiver', 'onTick', 1 )");
    EXPECT_TRUE(scene->IsPaused());
    scene->Update(0.01f, Scene::kAlwaysUpdate);
    // Cleared right before the flush, so that anything found afterwards was delivered by the flush
    // itself.
    Traced().clear();
    game->GetMessageQueue()->Flush();
    EXPECT_TRUE(Traced().empty());
    // The message has left the queue without being delivered, and it must be parked in the scene,
    // not lost.
    EXPECT_GT(scene->GetParkedMessages().GetSize(), 0u);

    RunScene("scene.setPaused ( s, false ) scene.setPaused ( s, false )");
    EXPECT_FALSE(scene->IsPaused());
    MessageQueue *queue = game->GetMessageQueue();
    // Time on the delayed messages is advanced before the flush, and the held event then arrives
    // exactly once with its argument intact.
    queue->AdvanceDelayed(0.01f);
    Traced().clear();
    queue->Flush();
    EXPECT_EQ(Traced(), std::vector<std::string>{"tick 1"});
}
