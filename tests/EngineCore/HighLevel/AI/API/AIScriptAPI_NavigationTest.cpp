// The script package "navigation": an object placed on a scene's mesh of two clusters from
// Lua, its settings, targets in and out of its cluster, its path and its walk to the target,
// the nodes of the mesh switched and read through a scene handle, and the neutral results
// of handles of the wrong kind, objects without a controller and nodes past the mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

namespace
{
Scene *testScene = nullptr;
Object *testMarker = nullptr;

// sceneHandle ( ) and markerHandle ( ): new handles on the test's scene and marker object.
int SceneHandle(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleScene, testScene);
    return 1;
}
int MarkerHandle(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, testMarker);
    return 1;
}

class AIScriptAPI_NavigationTest : public ObjectScriptFixture
{
  protected:
    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        SetUpPackages({AIScriptAPI::GetNavigationPackage()});
        lua_register(L, "sceneHandle", SceneHandle);
        lua_register(L, "markerHandle", MarkerHandle);

        testScene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(testScene, nullptr);
        mesh = testScene->GetNavigationManager();
        ASSERT_TRUE(mesh->SetSpacing(1.0f));
        // Cluster A: the 5 x 5 grid from (-2, 0, -2) to (2, 0, 2); cluster B: the 3 x 3 grid
        // from (10, 1, 0) to (12, 1, 2), too far to link.
        for (int x = -2; x <= 2; ++x)
            for (int z = -2; z <= 2; ++z)
                ASSERT_TRUE(mesh->AddNode({f32(x), 0.0f, f32(z)}));
        for (int x = 10; x <= 12; ++x)
            for (int z = 0; z <= 2; ++z)
                ASSERT_TRUE(mesh->AddNode({f32(x), 1.0f, f32(z)}));
        ASSERT_TRUE(mesh->Build());
        ASSERT_EQ(mesh->GetNodeCount(), 34u);
        ASSERT_EQ(mesh->GetClusterCount(), 2u);

        ASSERT_TRUE(testScene->AddObject(object));
        marker = testMarker = NewObject();
        ASSERT_TRUE(testScene->AddObject(marker));
    }
    void TearDown() override
    {
        if (testScene)
        {
            testScene->Clear();
            testScene->Release();
            testScene = nullptr;
        }
        ObjectScriptFixture::TearDown();
    }
    // Runs the code with h naming the fixture's object, m the marker object and s the
    // scene; its traced lines joined by " | ".
    std::string RunOne(const std::string &code)
    {
        return ObjectScriptFixture::RunOne("local s, m = sceneHandle ( ), markerHandle ( ) " + code);
    }
    s32 At(f32 x, f32 y, f32 z) const
    {
        for (u32 i = 0; i < mesh->GetNodeCount(); ++i)
            if (mesh->GetNode(s32(i))->position == Vector3{x, y, z})
                return s32(i);
        return -1;
    }
    std::string Node(f32 x, f32 y, f32 z) const { return std::to_string(At(x, y, z)); }
    void MarkerAt(const Vector3 &position)
    {
        marker->transform.SetTranslation(position, Transform::kParentSpace);
        marker->UpdateTransforms(true);
    }
    NAVController *Controller() const { return object->GetNAVController(); }

    SceneNavigationManager *mesh = nullptr;
    Object *marker = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_NavigationTest, PlacingOnTheNearestNodeMakesTheControllerAndSettingsRead)
{
    // Without a controller: the neutral results, and leaving the mesh is still true.
    EXPECT_EQ(RunOne("trace ( navigation.getNode ( h ), navigation.getPathMaxLength ( h ), "
                     "navigation.getSpeedLimit ( h ), navigation.getPathNodeCount ( h ), "
                     "navigation.setTargetNode ( h, 0 ), navigation.setNearestNode ( h, nil ) ) "
                     "trace ( navigation.getVelocity ( h ) )"),
              "nil 3.40282e+38 0 0 false true | 0 0 0");
    EXPECT_EQ(Controller(), nullptr);

    MarkerAt({0.8f, 0.0f, 1.3f});
    EXPECT_EQ(RunOne("trace ( navigation.setNearestNode ( h, m ), navigation.getNode ( h ) )"),
              "true " + Node(1, 0, 1));
    ASSERT_NE(Controller(), nullptr);
    EXPECT_NE(object->flags & Object::kFlagHasNAVController, 0u);
    EXPECT_EQ(object->transform.GetTranslation(Transform::kGlobalSpace), (Vector3{1.0f, 0.0f, 1.0f}));
    EXPECT_NE(mesh->GetNode(At(1, 0, 1))->flags & SceneNavigationNode::kFlagInUse, 0u);

    // The height offset moves the object by the change and raises later placements; a
    // disabled nearest node gives way to the nearest enabled one.
    Run(objectInstance, "navigation.setHeightOffset ( this.getObject ( ), 0.5 )");
    EXPECT_EQ(object->transform.GetTranslation(Transform::kGlobalSpace), (Vector3{1.0f, 0.5f, 1.0f}));
    mesh->GetNode(At(11, 1, 1))->flags |= SceneNavigationNode::kFlagDisabled;
    MarkerAt({11.0f, 1.0f, 1.0f});
    EXPECT_EQ(RunOne("trace ( navigation.setNearestNode ( h, m ), navigation.getHeightOffset ( h ) )"),
              "true 0.5");
    const Vector3 placed = object->transform.GetTranslation(Transform::kGlobalSpace);
    EXPECT_EQ(placed.y, 1.5f);
    EXPECT_NE(Controller()->currentNode, At(11, 1, 1));
    EXPECT_EQ(mesh->GetNode(At(1, 0, 1))->flags & SceneNavigationNode::kFlagInUse, 0u);

    const struct
    {
        const char *code;
        const char *traced;
    } settings[] = {
        {"navigation.setSpeedLimit ( h, -5 ) trace ( navigation.getSpeedLimit ( h ) )", "0"},
        {"navigation.setSpeedLimit ( h, 0/0 ) trace ( navigation.getSpeedLimit ( h ) )", "0"},
        {"navigation.setSpeedLimit ( h, 3 ) trace ( navigation.getSpeedLimit ( h ) )", "3"},
        {"navigation.setAcceleration ( h, -2 ) trace ( navigation.getAcceleration ( h ) )", "-2"},
        {"navigation.setWaitTimeout ( h, 4 ) trace ( navigation.getWaitTimeout ( h ) )", "4"},
        {"navigation.setPathMaxLength ( h, 1.5 ) trace ( navigation.getPathMaxLength ( h ) )", "1.5"},
        {"trace ( navigation.getSpeed ( h ), navigation.getTargetNodeDistance ( h ), "
         "navigation.getTargetNode ( h ) )",
         "0 0 nil"},
    };
    for (const auto &c : settings)
        EXPECT_EQ(RunOne(c.code), c.traced) << c.code;

    // Without another object the object leaves the mesh, giving its node back.
    const s32 node = Controller()->currentNode;
    EXPECT_EQ(RunOne("trace ( navigation.setNearestNode ( h, 'x' ), navigation.getNode ( h ) )"), "true nil");
    EXPECT_EQ(mesh->GetNode(node)->flags & SceneNavigationNode::kFlagInUse, 0u);
}

TEST_F(AIScriptAPI_NavigationTest, TargetsPathsAndTheWalk)
{
    MarkerAt({-2.0f, 0.0f, -2.0f});
    ASSERT_EQ(RunOne("trace ( navigation.setNearestNode ( h, m ) )"), "true");
    const s32 clusterA = Controller()->cluster;
    ASSERT_EQ(mesh->GetNode(0)->cluster, clusterA);

    // -1 asks for node 0; an index past the mesh changes nothing; a node of the other
    // cluster leaves the object without a target.
    EXPECT_EQ(RunOne("trace ( navigation.setTargetNode ( h, -1 ), navigation.getTargetNode ( h ) )"),
              "true 0");
    EXPECT_EQ(RunOne("trace ( navigation.setTargetNode ( h, 34 ), navigation.setTargetNode ( h, 1e10 ), "
                     "navigation.getTargetNode ( h ) )"),
              "false false 0");
    EXPECT_EQ(RunOne("trace ( navigation.setTargetNode ( h, " + Node(10, 1, 0) +
                     " ), navigation.getTargetNode ( h ) )"),
              "false nil");
    EXPECT_EQ(RunOne("trace ( navigation.setRandomTargetNode ( h ), navigation.getTargetNode ( h ) ~= nil )"),
              "true true");
    EXPECT_EQ(mesh->GetNode(Controller()->targetNode)->cluster, clusterA);
    // The nearest node of the object's own cluster, however near the other cluster is.
    MarkerAt({9.0f, 1.0f, 0.0f});
    EXPECT_EQ(RunOne("trace ( navigation.setNearestTargetNode ( h, m ), navigation.getTargetNode ( h ) )"),
              "true " + Node(2, 0, 0));
    EXPECT_EQ(RunOne("trace ( navigation.setNearestTargetNode ( h, nil ), navigation.getTargetNode ( h ) )"),
              "false " + Node(2, 0, 0));

    // The path, searched on the next frame: index 0 the target end, the last index the next
    // node to reach.
    ASSERT_EQ(RunOne("trace ( navigation.setTargetNode ( h, " + Node(2, 0, 2) + " ) )"), "true");
    object->Update(0.05f, nullptr);
    const NAVController *controller = Controller();
    ASSERT_GT(controller->path.count, 0u);
    const u32 last = controller->path.count - 1;
    EXPECT_EQ(RunOne("local n = navigation.getPathNodeCount ( h ) "
                     "trace ( n, navigation.getPathNodeAt ( h, 0 ), navigation.getPathNodeAt ( h, n - 1 ), "
                     "navigation.getPathNodeAt ( h, n ), navigation.getPathNodeAt ( h, -1 ) )"),
              std::to_string(controller->path.count) + " " + Node(2, 0, 2) + " " +
                  std::to_string(controller->path.items[last]) + " nil " + Node(2, 0, 2));
    EXPECT_EQ(controller->path.items[0], u32(At(2, 0, 2)));

    // The object walks to the target over the following frames.
    Run(objectInstance, "navigation.setAcceleration ( this.getObject ( ), 20 )");
    std::string node;
    for (int frame = 0; frame < 2000 && node != Node(2, 0, 2); ++frame)
    {
        object->Update(0.05f, nullptr);
        node = RunOne("trace ( navigation.getNode ( h ) )");
    }
    EXPECT_EQ(node, Node(2, 0, 2));
    EXPECT_EQ(RunOne("trace ( navigation.getTargetNode ( h ), navigation.getPathNodeCount ( h ) )"),
              Node(2, 0, 2) + " 0");
}

TEST_F(AIScriptAPI_NavigationTest, NodesOfTheSceneMesh)
{
    // The corners in any order give the box from (-1, 0, -1) to (1, 2, 1).
    Run(objectInstance, "navigation.enableNodesInBox ( sceneHandle ( ), 1, 0, 1, -1, 2, -1, false )");
    u32 disabled = 0;
    for (u32 i = 0; i < mesh->GetNodeCount(); ++i)
    {
        const SceneNavigationNode *n = mesh->GetNode(s32(i));
        const bool inBox = n->position.x >= -1.0f && n->position.x <= 1.0f && n->position.z >= -1.0f &&
                           n->position.z <= 1.0f && n->position.y == 0.0f;
        EXPECT_EQ((n->flags & SceneNavigationNode::kFlagDisabled) != 0, inBox) << i;
        disabled += inBox;
    }
    EXPECT_EQ(disabled, 9u);
    EXPECT_EQ(RunOne("trace ( navigation.isNodeEnabled ( s, " + Node(0, 0, 0) +
                     " ), navigation.isNodeEnabled ( s, " + Node(2, 0, 2) + " ) )"),
              "false true");
    EXPECT_EQ(RunOne("navigation.enableNode ( s, " + Node(0, 0, 0) + ", true ) navigation.enableNode ( s, " +
                     Node(12, 1, 2) + ", false ) trace ( navigation.isNodeEnabled ( s, " + Node(0, 0, 0) +
                     " ), navigation.isNodeEnabled ( s, " + Node(12, 1, 2) + " ) )"),
              "true false");
    EXPECT_EQ(RunOne("trace ( navigation.getNodeTranslation ( s, " + Node(12, 1, 2) +
                     " ) ) "
                     "trace ( navigation.isNodeOnBorder ( s, " +
                     Node(-2, 0, -2) + " ), navigation.isNodeOnBorder ( s, " + Node(0, 0, 0) + " ) )"),
              "12 1 2 | true false");

    // In use: the node the object stands on reads false, a free node true.
    MarkerAt({-2.0f, 0.0f, 2.0f});
    ASSERT_EQ(RunOne("trace ( navigation.setNearestNode ( h, m ) )"), "true");
    EXPECT_EQ(RunOne("trace ( navigation.isNodeInUse ( s, " + Node(-2, 0, 2) +
                     " ), navigation.isNodeInUse ( s, " + Node(2, 0, 2) + " ) )"),
              "false true");

    // Indices past the mesh read neutral results and change nothing.
    std::vector<u16> flags;
    for (u32 i = 0; i < mesh->GetNodeCount(); ++i)
        flags.push_back(mesh->GetNode(s32(i))->flags);
    for (const char *index : {"34", "1e10", "4294967295"})
    {
        const std::string n = index;
        EXPECT_EQ(RunOne("navigation.enableNode ( s, " + n +
                         ", false ) trace ( navigation.getNodeTranslation ( s, " + n +
                         " ) ) trace ( navigation.isNodeOnBorder ( s, " + n +
                         " ), navigation.isNodeEnabled ( s, " + n + " ), navigation.isNodeInUse ( s, " + n +
                         " ) )"),
                  "nil nil nil | false false false")
            << index;
    }
    for (u32 i = 0; i < mesh->GetNodeCount(); ++i)
        EXPECT_EQ(mesh->GetNode(s32(i))->flags, flags[i]) << i;
}

TEST_F(AIScriptAPI_NavigationTest, HandlesOfTheWrongKindGiveNeutralResults)
{
    MarkerAt({0.0f, 0.0f, 0.0f});
    ASSERT_EQ(RunOne("trace ( navigation.setNearestNode ( h, m ) )"), "true");
    const s32 node = Controller()->currentNode;
    const std::string objectCalls =
        "trace ( navigation.setTargetNode ( o, 1 ), navigation.getAcceleration ( o ), "
        "navigation.getSpeedLimit ( o ), "
        "navigation.getHeightOffset ( o ), navigation.getWaitTimeout ( o ), navigation.getNode ( o ), "
        "navigation.getTargetNode ( o ), navigation.getTargetNodeDistance ( o ), navigation.getSpeed ( o ), "
        "navigation.setRandomTargetNode ( o ), navigation.setNearestTargetNode ( o, m ), "
        "navigation.setNearestNode ( o, m ), navigation.getPathMaxLength ( o ), navigation.getPathNodeCount "
        "( o ), "
        "navigation.getPathNodeAt ( o, 0 ) ) trace ( navigation.getVelocity ( o ) ) "
        "navigation.setAcceleration ( o, 9 ) navigation.setSpeedLimit ( o, 9 ) navigation.setHeightOffset ( "
        "o, 9 ) "
        "navigation.setWaitTimeout ( o, 9 ) navigation.setPathMaxLength ( o, 9 ) "
        "trace ( navigation.setNearestTargetNode ( h, o ) )";
    const std::string sceneCalls =
        "navigation.enableNodesInBox ( c, -9, -9, -9, 9, 9, 9, false ) navigation.enableNode ( c, 1, false ) "
        "trace ( navigation.getNodeTranslation ( c, 1 ) ) trace ( navigation.isNodeOnBorder ( c, 0 ), "
        "navigation.isNodeEnabled ( c, 1 ), navigation.isNodeInUse ( c, 1 ) )";
    const char *const handles[] = {"nil", "12345", "this.getUser ( )", "testPackage.handle ( 11 )"};
    for (const char *handle : handles)
    {
        EXPECT_EQ(RunOne(std::string("local o = ") + handle + " " + objectCalls),
                  "false 0 0 0 0 nil nil 0 0 false false false 3.40282e+38 0 nil | 0 0 0 | false")
            << handle;
        EXPECT_EQ(RunOne(std::string("local c = ") + handle + " " + sceneCalls),
                  "nil nil nil | false false false")
            << handle;
    }
    // A scene handle where an object is expected, and an object handle where a scene is.
    EXPECT_EQ(RunOne("local o = s " + objectCalls),
              "false 0 0 0 0 nil nil 0 0 false false false 3.40282e+38 0 nil | 0 0 0 | false");
    EXPECT_EQ(RunOne("local c = h " + sceneCalls), "nil nil nil | false false false");
    EXPECT_EQ(RunOne("local c = m " + sceneCalls), "nil nil nil | false false false");
    EXPECT_EQ(Controller()->currentNode, node);
    EXPECT_EQ(Controller()->acceleration, 1.0f);
    for (u32 i = 0; i < mesh->GetNodeCount(); ++i)
        EXPECT_EQ(mesh->GetNode(s32(i))->flags & SceneNavigationNode::kFlagDisabled, 0u) << i;

    // The object outside any scene: targets and placements fail.
    testScene->RemoveObject(object, false);
    EXPECT_EQ(RunOne("trace ( navigation.setTargetNode ( h, 0 ), navigation.setRandomTargetNode ( h ), "
                     "navigation.setNearestTargetNode ( h, m ), navigation.setNearestNode ( h, m ) )"),
              "false false false false");
}
