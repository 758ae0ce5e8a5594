// The native callbacks of the debug and navigation packages: the last frame's statistics
// after a headless frame, the memory in use, the dumps, the display filter before and after
// the device, the callback that holds no slot; an object placed on a scene's navigation graph,
// its settings, the nodes switched and read (whether a node is in use answered the other way
// round from the script function), and each callback beside its script twin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Calls the native debug and navigation callbacks through the plugin table and compares their
// answers with the engine state read directly: the device's frame statistics, the occlusion
// manager, the scene's navigation graph and an object's controller. Call turns the results into
// text, such as "n2" for a number, "b1" for a boolean or "nil", which the tests match. The twin
// tests instead run a small Lua script that traces the native callback and the script function on
// the same arguments, then compare the two lines. Handles last until a script runs, because a run
// empties the handle table, so a test that goes on afterwards makes new ones.
class NativeDebugTest : public HeadlessDevice<QelTestPluginFixture>
{
  protected:
    // One frame of one indexed draw of 6 indices over 4 vertices, presented.
    void DrawAFrame()
    {
        // The device slot holds its own reference, so the local one is released at once. Clearing
        // the slots after the draw then lets both buffers go, and the frame leaves nothing bound
        // for later code.
        GFXVertexBuffer *vertices = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 4, &vertices));
        ReplaceReference(device->vertexBuffer, vertices);
        vertices->Release();
        device->primitiveType = kGFXPrimitiveTriangles;
        GFXIndexBuffer *indices = nullptr;
        ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 6, &indices));
        ReplaceReference(device->indexBuffer, indices);
        indices->Release();
        EXPECT_TRUE(device->DrawPrimitives());
        ReplaceReference<GFXIndexBuffer>(device->indexBuffer, nullptr);
        ReplaceReference<GFXVertexBuffer>(device->vertexBuffer, nullptr);
        // The tests read the counters of the last finished frame, so the draw has to be closed by
        // a present before they are asked for.
        EXPECT_TRUE(device->Present());
    }
    // Fetches the callback from its slot and calls it with no arguments, keeping the f32 as it is.
    // Call would give text such as "n3.40282e+38", in which digits are lost, while the statistics
    // are compared exactly. The callback must report one result, and that result must be a number.
    f32 Number(NativeAPIIdentifier identifier)
    {
        QelX::AIVariable result;
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        EXPECT_EQ(callback(0, nullptr, &result), 1);
        EXPECT_EQ(result.type, QelX::AIVariable::kTypeNumber);
        return result.numberValue;
    }
};

TEST_F(NativeDebugTest, LastFrameStatisticsAndMemory)
{
    DrawAFrame();
    // A reference, not a copy: the expected values below are the device's current ones, so no
    // further frame may be presented between here and the loop.
    const GFXFrameStatistics &last = device->lastFrameStatistics;
    // Without this, a frame that counted nothing would still pass, with 0 equal to 0.
    ASSERT_GT(last.drawCalls, 0u);
    // Counters are cast to f32 because a callback can answer only in that type, so both sides
    // round alike.
    const struct
    {
        NativeAPIIdentifier identifier;
        f32 expected;
    } cases[] = {
        {kNativeAPI_debug_getLastFrameTotalDrawCalls, f32(last.drawCalls)},
        {kNativeAPI_debug_getLastFrameTotalTriangles, f32(last.triangles)},
        {kNativeAPI_debug_getLastFrameTotalVertices, f32(last.vertices)},
        {kNativeAPI_debug_getLastFrameTotalCompiledShaders, f32(last.compiledShaders)},
        {kNativeAPI_debug_getLastFrameTotalLinkedShaders, f32(last.linkedShaders)},
        {kNativeAPI_debug_getLastFrameTotalShaderCompileTime, last.shaderCompileTime},
        {kNativeAPI_debug_getLastFrameTotalShaderLinkTime, last.shaderLinkTime},
    };
    for (const auto &t : cases)
        EXPECT_EQ(Number(t.identifier), t.expected) << PluginEngineAPITable::FindSlot(t.identifier);
    // A literal beside the comparison with the device's own counter: 6 indices as a triangle list
    // are 6 / 3 = 2 triangles.
    EXPECT_EQ(Number(kNativeAPI_debug_getLastFrameTotalTriangles), 2.0f);

    // The callback's answer and the direct reading must see the same heap, so nothing that keeps
    // memory may come between these two lines.
    const f32 before = Number(kNativeAPI_debug_getTotalMemoryUsed);
    EXPECT_EQ(before, f32(Memory::GetAllocatedBytes()));
    // A resource made and held must show in the next answer. The answer is an f32, which cannot
    // tell neighbouring whole numbers apart above 16777216, so the growth has to be larger than
    // that rounding to be seen.
    Resource *loaded = kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh);
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(Number(kNativeAPI_debug_getTotalMemoryUsed), before);
    loaded->Release();
}

TEST_F(NativeDebugTest, DumpsDisplayFilterAndShaders)
{
    // The log is emptied before each dump so that line numbers count from the dump's own first
    // line. The heading checked is the second line, index 1, hence the demand for at least two
    // lines.
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_debug_dumpLoadedResources, {}), "");
    const std::vector<std::string> resources = Lines(kLogDebug);
    ASSERT_GE(resources.size(), 2u);
    EXPECT_EQ(resources[1], "Dumping Resource Factory :");
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_debug_dumpLoadedModels, {}), "");
    // The model dump is looked for at another log level than the resource dump: kLogNone here,
    // kLogDebug above.
    const std::vector<std::string> models = Lines(kLogNone);
    ASSERT_GE(models.size(), 2u);
    EXPECT_EQ(models[1], "Dumping Object Model Factory :");

    Renderer *renderer = RenderingContext::Get().GetRenderer();
    ASSERT_NE(renderer, nullptr);
    // Fetched once and read after every call below, so the flag seen is the live state the
    // callback changed.
    const RendererOcclusionManager *occlusion = renderer->GetOcclusionManager();
    // The rows run in order on one flag, and some results are just the state left by the row
    // before. Filter 2 leaves it off, filter 1 turns it on, filter 0 with false leaves it on. Then
    // 1.7 is cut to 1 and nil counts as false, so it goes off. The text "1" is read as 1 and the
    // number 0 counts as true, so it is on again, and -1 leaves it so.
    const struct
    {
        std::vector<QelX::AIVariable> arguments;
        bool shown;
    } cases[] = {
        {{NativeNumber(2), NativeBoolean(true)}, false}, {{NativeNumber(1), NativeBoolean(true)}, true},
        {{NativeNumber(0), NativeBoolean(false)}, true}, {{NativeNumber(1.7f), NativeNil()}, false},
        {{NativeText("1"), NativeNumber(0)}, true},      {{NativeNumber(-1), NativeBoolean(false)}, true},
    };
    for (const auto &t : cases)
    {
        Call(kNativeAPI_debug_setDisplayFilter, t.arguments);
        EXPECT_EQ(occlusion->IsDisplayVolumes(), t.shown) << NativeDescribe(t.arguments[0]);
    }

    // destroyAllShaders holds no slot: a direct call empties the compiled list.
    Call(kNativeAPI_debug_compileShaderList, {NativeText("G0000000000000408.vps G0000000000000101.fps")});
    // Shows that the list holds something first. Otherwise the check after the destruction would
    // pass on a list that had been empty throughout.
    EXPECT_NE(Call(kNativeAPI_debug_getCompiledShaderList, {}), "s");
    // Describe is given the function itself, where Call would look for a slot by identifier.
    EXPECT_EQ(Describe(NativeCallback::DebugDestroyAllShaders, {}), "");
    EXPECT_EQ(Call(kNativeAPI_debug_getCompiledShaderList, {}), "s");
}

TEST_F(NativeDebugTest, TwinsGiveTheSameResults)
{
    // The script side of the comparison needs the debug table in Lua, which the native calls do
    // without.
    RegisterPackages({AIScriptAPI::GetDebugPackage()});
    // One frame and one compiled list give the getters something to answer, so that the twins are
    // not merely compared on zeros.
    DrawAFrame();
    Call(kNativeAPI_debug_compileShaderList, {NativeText("G0000000000000408.vps G0000000000000101.fps")});
    // The arguments are Lua source, pasted unchanged into both calls; an empty text means a call
    // without arguments.
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    const Case cases[] = {
        {"getLastFrameTotalDrawCalls", kNativeAPI_debug_getLastFrameTotalDrawCalls, ""},
        {"getLastFrameTotalTriangles", kNativeAPI_debug_getLastFrameTotalTriangles, ""},
        {"getLastFrameTotalVertices", kNativeAPI_debug_getLastFrameTotalVertices, ""},
        {"getLastFrameTotalCompiledShaders", kNativeAPI_debug_getLastFrameTotalCompiledShaders, ""},
        {"getLastFrameTotalLinkedShaders", kNativeAPI_debug_getLastFrameTotalLinkedShaders, ""},
        {"getCompiledShaderList", kNativeAPI_debug_getCompiledShaderList, ""},
        {"getFailedToCompileShaderList", kNativeAPI_debug_getFailedToCompileShaderList, ""},
        {"getEstimatedShaderVariations", kNativeAPI_debug_getEstimatedShaderVariations,
         "'G0000000900000001.fps'"},
        {"getEstimatedShaderVariations", kNativeAPI_debug_getEstimatedShaderVariations, "nil"},
    };
    for (const Case &t : cases)
    {
        // The slot number is the first argument of qeltest.call, so further arguments need a
        // leading comma there but not in the debug call. With the argument nil the two lines
        // become "qeltest.call ( slot, nil )" and "debug.getEstimatedShaderVariations ( nil )".
        const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(t.identifier));
        const std::string more = *t.arguments ? std::string(", ") + t.arguments : "";
        const std::vector<std::string> traced =
            Run(objectInstance, "trace ( qeltest.call ( " + slot + more + " ) )\ntrace ( debug." +
                                    t.function + " ( " + t.arguments + " ) )");
        // One line per trace. The count is asserted before indexing, since a script that stopped
        // early would leave fewer lines.
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
}

// The device's window without the device initialised: no renderer can be made, and the
// filter does nothing until one can.
class NativeDebugBeforeTheDeviceTest : public HeadlessWindow<QelTestPluginFixture>
{
};

TEST_F(NativeDebugBeforeTheDeviceTest, TheDisplayFilterWaitsForTheDevice)
{
    // The call has no renderer to work on and must simply return. The next line shows that it did
    // not bring one into being either.
    Call(kNativeAPI_debug_setDisplayFilter, {NativeNumber(1), NativeBoolean(true)});
    EXPECT_EQ(RenderingContext::Get().GetRenderer(), nullptr);
    // From here on the context can make its renderer, so the same call with the same arguments now
    // takes effect.
    ASSERT_TRUE(device->Init(0, 0, kWidth, kHeight, 0, 1, 0, 0, nullptr, 0, 0));
    Call(kNativeAPI_debug_setDisplayFilter, {NativeNumber(1), NativeBoolean(true)});
    Renderer *renderer = RenderingContext::Get().GetRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->GetOcclusionManager()->IsDisplayVolumes());
}

// A scene whose graph has two clusters: the 5 x 5 grid from (-2, 0, -2) to (2, 0, 2) and the
// 3 x 3 grid from (10, 1, 0) to (12, 1, 2); the fixture's object and a marker in it.
class NativeNavigationTest : public QelTestPluginFixture
{
  protected:
    // The base fixture comes first because it provides the Lua state, the engine and the object
    // used here. The spacing is set before the first node, and the graph is built after the last
    // one and before the objects enter the scene. A failed assertion ends the set-up early, which
    // leaves the later pointers null for TearDown.
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetNavigationPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);
        graph = scene->GetNavigationManager();
        ASSERT_TRUE(graph->SetSpacing(1.0f));
        for (int x = -2; x <= 2; ++x)
            for (int z = -2; z <= 2; ++z)
                ASSERT_TRUE(graph->AddNode({f32(x), 0.0f, f32(z)}));
        for (int x = 10; x <= 12; ++x)
            for (int z = 0; z <= 2; ++z)
                ASSERT_TRUE(graph->AddNode({f32(x), 1.0f, f32(z)}));
        ASSERT_TRUE(graph->Build());
        // 5 x 5 = 25 nodes and 3 x 3 = 9 nodes make 34, so valid indexes run from 0 to 33. The
        // tests use 34 as the first index that names no node.
        ASSERT_EQ(graph->GetNodeCount(), 34u);
        ASSERT_TRUE(scene->AddObject(object));
        marker = NewObject();
        ASSERT_TRUE(scene->AddObject(marker));
        // Scripts reach the two objects as tagged ( 'O' ) and tagged ( 'M' ), which goes on
        // working after the handle table has been emptied.
        tags->Tag("O", object);
        tags->Tag("M", marker);
    }
    // The scene is null when the set-up stopped before it was found. The tags were made on the Lua
    // state, so they go before the base fixture's own tear-down.
    void TearDown() override
    {
        if (scene)
        {
            scene->Clear();
            scene->Release();
        }
        tags.reset();
        QelTestPluginFixture::TearDown();
    }
    // Each call makes a new handle. One made before a script run must not be used after it, as the
    // run empties the table.
    QelX::AIVariable HandleOn(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    QelX::AIVariable SceneHandle()
    {
        return NativeHandle(engine->CreateHandle(kAIHandleScene, scene, false));
    }
    // Looks a node up by position, so the tests do not depend on the order in which the graph
    // numbers its nodes. Exact comparison works because the coordinates are small whole numbers,
    // which an f32 holds exactly. The result is -1 when no node stands there, and NodeAt passes
    // that on as a number.
    s32 At(f32 x, f32 y, f32 z) const
    {
        for (u32 i = 0; i < graph->GetNodeCount(); ++i)
            if (graph->GetNode(s32(i))->position == Vector3{x, y, z})
                return s32(i);
        return -1;
    }
    QelX::AIVariable NodeAt(f32 x, f32 y, f32 z) const { return NativeNumber(f32(At(x, y, z))); }
    // The update is needed after the move: the translation is set in the transform, and the
    // callbacks that measure distances work from the object's updated placement.
    void MarkerAt(const Vector3 &position)
    {
        marker->transform.SetTranslation(position, Transform::kParentSpace);
        marker->UpdateTransforms(true);
    }
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
    // Released in TearDown. The graph is obtained from the scene and is not released on its own.
    Scene *scene = nullptr;
    SceneNavigationManager *graph = nullptr;
    Object *marker = nullptr;
};

TEST_F(NativeNavigationTest, ControllerPlacementAndSettings)
{
    // No script runs in this test, so these handles hold to its end.
    const QelX::AIVariable h = HandleOn(object), m = HandleOn(marker);
    // Without a controller: the neutral results, and none is made.
    EXPECT_EQ(Call(kNativeAPI_navigation_getPathMaxLength, {h}), "n3.40282e+38");
    EXPECT_EQ(Call(kNativeAPI_navigation_getNode, {h}), "nil");
    // The two calls differ without a controller: a target cannot be set, so the answer is false,
    // while leaving the graph by passing nil succeeds even though the object was never on it.
    EXPECT_EQ(Call(kNativeAPI_navigation_setNearestTargetNode, {h, m}), "b0");
    EXPECT_EQ(Call(kNativeAPI_navigation_setNearestNode, {h, NativeNil()}), "b1");
    EXPECT_EQ(object->flags & Object::kFlagHasNAVController, 0u);

    // An object in no scene is never placed, nor given a random target.
    Object *outside = NewObject();
    // The first refusal comes while the object has no controller. One is then created, so that the
    // second refusal can only be due to the missing scene.
    const QelX::AIVariable o = HandleOn(outside);
    EXPECT_EQ(Call(kNativeAPI_navigation_setNearestNode, {o, m}), "b0");
    ASSERT_TRUE(outside->CreateNAVController());
    EXPECT_EQ(Call(kNativeAPI_navigation_setRandomTargetNode, {o}), "b0");

    // With another object of the scene the controller is made and the object placed.
    MarkerAt({0.8f, 0.0f, 1.3f});
    EXPECT_EQ(Call(kNativeAPI_navigation_setNearestNode, {h, m}), "b1");
    ASSERT_NE(object->flags & Object::kFlagHasNAVController, 0u);
    // The marker at (0.8, 0, 1.3) is sqrt(0.04 + 0.09), about 0.36, from node (1, 0, 1), nearer
    // than any other. The object is moved onto that node exactly, not to the marker's place.
    EXPECT_EQ(Call(kNativeAPI_navigation_getNode, {h}), "n" + std::to_string(At(1, 0, 1)));
    EXPECT_EQ(object->transform.GetTranslation(Transform::kGlobalSpace), (Vector3{1.0f, 0.0f, 1.0f}));

    // The same value goes to both setters to show the difference: a negative speed limit is raised
    // to 0, a negative acceleration is stored as given.
    Call(kNativeAPI_navigation_setSpeedLimit, {h, NativeNumber(-3)});
    Call(kNativeAPI_navigation_setAcceleration, {h, NativeNumber(-3)});
    EXPECT_EQ(Call(kNativeAPI_navigation_getSpeedLimit, {h}), "n0");
    EXPECT_EQ(Call(kNativeAPI_navigation_getAcceleration, {h}), "n-3");
    Call(kNativeAPI_navigation_setWaitTimeout, {h, NativeNumber(2.5f)});
    EXPECT_EQ(Call(kNativeAPI_navigation_getWaitTimeout, {h}), "n2.5");

    // The nearest target is in the object's own cluster, however near the other is.
    MarkerAt({9.0f, 1.0f, 0.0f});
    EXPECT_EQ(Call(kNativeAPI_navigation_setNearestTargetNode, {h, m}), "b1");
    // The marker at (9, 1, 0) is 1 away from node (10, 1, 0) and about 7.07 from (2, 0, 0), yet
    // the latter is chosen because the object stands in the first grid.
    EXPECT_EQ(Call(kNativeAPI_navigation_getTargetNode, {h}), "n" + std::to_string(At(2, 0, 0)));
    // Two refusals: a node that exists but lies in the other cluster, and the index 34, one past
    // the last node.
    EXPECT_EQ(Call(kNativeAPI_navigation_setTargetNode, {h, NodeAt(10, 1, 0)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_navigation_setTargetNode, {h, NativeNumber(34)}), "b0");
    // The node picked here varies, so only the success is checked. The next line replaces it with
    // a known target, on which the path checks depend.
    EXPECT_EQ(Call(kNativeAPI_navigation_setRandomTargetNode, {h}), "b1");
    ASSERT_TRUE(Call(kNativeAPI_navigation_setTargetNode, {h, NodeAt(2, 0, 2)}) == "b1");
    // Setting a target does not itself give the path that is read below; the object's update does.
    object->Update(0.05f, nullptr);
    const NAVController &controller = *object->GetNAVController();
    ASSERT_GT(controller.path.count, 0u);
    EXPECT_EQ(Call(kNativeAPI_navigation_getPathNodeCount, {h}), "n" + std::to_string(controller.path.count));
    // Index 0 of the path is the target node itself, so the list starts at the far end and not at
    // the object.
    EXPECT_EQ(Call(kNativeAPI_navigation_getPathNodeAt, {h, NativeNumber(0)}),
              "n" + std::to_string(At(2, 0, 2)));
    // The count is the first index past the path, and it answers nil.
    EXPECT_EQ(Call(kNativeAPI_navigation_getPathNodeAt, {h, NativeNumber(f32(controller.path.count))}),
              "nil");

    // Leaving the graph: without another object the object stands on no node.
    EXPECT_EQ(Call(kNativeAPI_navigation_setNearestNode, {h, NativeNil()}), "b1");
    EXPECT_EQ(Call(kNativeAPI_navigation_getNode, {h}), "nil");
}

TEST_F(NativeNavigationTest, NodesOfTheSceneGraph)
{
    const QelX::AIVariable s = SceneHandle();
    // The corners in reverse order affect the same nodes as in order.
    std::vector<u16> inOrder;
    // The box from (-1, 0, -1) to (1, 2, 1) holds the nodes with x and z from -1 to 1, 3 x 3 = 9
    // of the first grid. The second grid starts at x = 10 and is untouched.
    Call(kNativeAPI_navigation_enableNodesInBox,
         {s, NativeNumber(-1), NativeNumber(0), NativeNumber(-1), NativeNumber(1), NativeNumber(2),
          NativeNumber(1), NativeBoolean(false)});
    for (u32 i = 0; i < graph->GetNodeCount(); ++i)
        inOrder.push_back(graph->GetNode(s32(i))->flags);
    // Enabled again, so that the reversed box has to disable the nodes itself and does not find
    // them already disabled.
    Call(kNativeAPI_navigation_enableNodesInBox,
         {s, NativeNumber(-1), NativeNumber(0), NativeNumber(-1), NativeNumber(1), NativeNumber(2),
          NativeNumber(1), NativeBoolean(true)});
    Call(kNativeAPI_navigation_enableNodesInBox,
         {s, NativeNumber(1), NativeNumber(2), NativeNumber(1), NativeNumber(-1), NativeNumber(0),
          NativeNumber(-1), NativeBoolean(false)});
    u32 disabled = 0;
    for (u32 i = 0; i < graph->GetNodeCount(); ++i)
    {
        EXPECT_EQ(graph->GetNode(s32(i))->flags, inOrder[i]) << i;
        disabled += (inOrder[i] & SceneNavigationNode::kFlagDisabled) != 0;
    }
    // Guards the comparison above, which would also hold if neither box had changed a node.
    EXPECT_EQ(disabled, 9u);

    // The rows run in order and share the graph: node (0, 0, 0) starts disabled by the box, is
    // enabled by the fourth row and is then read as enabled.
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::string results;
    };
    // One past the last index. The questions answer false for it, and the translation gives three
    // nils, so the number of results stays the same.
    const QelX::AIVariable count = NativeNumber(34);
    const Case cases[] = {
        {kNativeAPI_navigation_isNodeEnabled, {s, NodeAt(0, 0, 0)}, "b0"},
        {kNativeAPI_navigation_isNodeEnabled, {s, NodeAt(2, 0, 2)}, "b1"},
        {kNativeAPI_navigation_isNodeEnabled, {s, count}, "b0"},
        {kNativeAPI_navigation_enableNode, {s, NodeAt(0, 0, 0), NativeBoolean(true)}, ""},
        {kNativeAPI_navigation_isNodeEnabled, {s, NodeAt(0, 0, 0)}, "b1"},
        {kNativeAPI_navigation_getNodeTranslation, {s, NodeAt(12, 1, 2)}, "n12 n1 n2"},
        {kNativeAPI_navigation_getNodeTranslation, {s, count}, "nil nil nil"},
        {kNativeAPI_navigation_isNodeOnBorder, {s, NodeAt(-2, 0, -2)}, "b1"},
        {kNativeAPI_navigation_isNodeOnBorder, {s, NodeAt(0, 0, 0)}, "b0"},
        {kNativeAPI_navigation_isNodeInUse, {s, NodeAt(-2, 0, 2)}, "b0"},
        {kNativeAPI_navigation_isNodeInUse, {s, count}, "b0"},
    };
    for (const Case &t : cases)
        EXPECT_EQ(Call(t.identifier, t.arguments), t.results) << Slot(t.identifier);

    // An index at or past the node count changes nothing.
    std::vector<u16> flags;
    for (u32 i = 0; i < graph->GetNodeCount(); ++i)
        flags.push_back(graph->GetNode(s32(i))->flags);
    // The indexes are the count itself, a value beyond the 32-bit integer range and a negative
    // one. The first two try to disable and -1 tries to enable; the graph holds both enabled and
    // disabled nodes here, so a stray write of either sort could show.
    for (const f32 index : {34.0f, 1e10f, -1.0f})
        Call(kNativeAPI_navigation_enableNode, {s, NativeNumber(index), NativeBoolean(index < 0)});
    for (u32 i = 0; i < graph->GetNodeCount(); ++i)
        EXPECT_EQ(graph->GetNode(s32(i))->flags, flags[i]) << i;
}

// A node a navigating object stands on is in use until the object moves on. The native
// callback answers true while the in-use flag is set; its script twin answers the other way
// round, true while the node is free, and both answers are kept.
TEST_F(NativeNavigationTest, NodesInUseWhileAnObjectStandsOnThem)
{
    const QelX::AIVariable h = HandleOn(object), m = HandleOn(marker);
    MarkerAt({-2.0f, 0.0f, 2.0f});
    ASSERT_EQ(Call(kNativeAPI_navigation_setNearestNode, {h, m}), "b1");
    // As text, since both indexes go into the script. Nothing stands on the second node.
    const std::string node = std::to_string(At(-2, 0, 2)), free = std::to_string(At(2, 0, 2));
    // Read from the graph itself, so that both answers below are measured against the flag and not
    // just against each other.
    ASSERT_NE(graph->GetNode(At(-2, 0, 2))->flags & SceneNavigationNode::kFlagInUse, 0u);
    // The scene handle is fetched inside the script, where it is used. Each trace asks about the
    // occupied node and then the free one, native callback first, so the expected lines are exact
    // opposites.
    const std::string question = "local s = qeltest.call ( " + Slot(kNativeAPI_object_getScene) +
                                 ", tagged ( 'O' ) ) trace ( qeltest.call ( " +
                                 Slot(kNativeAPI_navigation_isNodeInUse) + ", s, " + node +
                                 " ), qeltest.call ( " + Slot(kNativeAPI_navigation_isNodeInUse) + ", s, " +
                                 free + " ) ) trace ( navigation.isNodeInUse ( s, " + node +
                                 " ), navigation.isNodeInUse ( s, " + free + " ) )";
    EXPECT_EQ(Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + question),
              (std::vector<std::string>{"true false", "false true"}));

    // Moved on to another node: the first is free again. (The script call emptied the handle
    // table: new handles.)
    const QelX::AIVariable s2 = SceneHandle(), h2 = HandleOn(object), m2 = HandleOn(marker);
    EXPECT_EQ(Call(kNativeAPI_navigation_isNodeInUse, {s2, NodeAt(-2, 0, 2)}), "b1");
    MarkerAt({2.0f, 0.0f, -2.0f});
    // A single placement does both halves: it clears the flag of the node left behind and sets
    // that of the new one, with no update of the object in between.
    ASSERT_EQ(Call(kNativeAPI_navigation_setNearestNode, {h2, m2}), "b1");
    EXPECT_EQ(Call(kNativeAPI_navigation_isNodeInUse, {s2, NodeAt(-2, 0, 2)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_navigation_isNodeInUse, {s2, NodeAt(2, 0, -2)}), "b1");
}

TEST_F(NativeNavigationTest, TwinsGiveTheSameResults)
{
    MarkerAt({0.8f, 0.0f, 1.3f});
    // Gives the object a node, a height offset other than zero and a target, and the update after
    // it lets the controller act on them, so the getters have values to agree on.
    Run(objectInstance, "navigation.setNearestNode ( tagged ( 'O' ), tagged ( 'M' ) ) "
                        "navigation.setHeightOffset ( tagged ( 'O' ), 0.25 ) "
                        "navigation.setTargetNode ( tagged ( 'O' ), 0 )");
    object->Update(0.05f, nullptr);
    // Lua source, not a handle: the expression is evaluated anew in every call it is pasted into,
    // so the script gets a handle that is valid during that run. The name hides the fixture's
    // scene pointer within this test.
    const std::string scene = "qeltest.call ( " + Slot(kNativeAPI_object_getScene) + ", tagged ( 'O' ) )";
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        std::string arguments;
    };
    // The native callback and its twin run one after the other on the same objects. The setter
    // rows at the end pass an index past the last node, or nil for an object, to compare how both
    // sides answer such arguments.
    const Case getters[] = {
        {"getNode", kNativeAPI_navigation_getNode, "tagged ( 'O' )"},
        {"getNode", kNativeAPI_navigation_getNode, "tagged ( 'M' )"},
        {"getTargetNode", kNativeAPI_navigation_getTargetNode, "tagged ( 'O' )"},
        {"getTargetNodeDistance", kNativeAPI_navigation_getTargetNodeDistance, "tagged ( 'O' )"},
        {"getHeightOffset", kNativeAPI_navigation_getHeightOffset, "tagged ( 'O' )"},
        {"getSpeed", kNativeAPI_navigation_getSpeed, "tagged ( 'O' )"},
        {"getVelocity", kNativeAPI_navigation_getVelocity, "tagged ( 'O' )"},
        {"getPathMaxLength", kNativeAPI_navigation_getPathMaxLength, "tagged ( 'M' )"},
        {"getPathNodeCount", kNativeAPI_navigation_getPathNodeCount, "tagged ( 'O' )"},
        {"getPathNodeAt", kNativeAPI_navigation_getPathNodeAt, "tagged ( 'O' ), 0"},
        {"getPathNodeAt", kNativeAPI_navigation_getPathNodeAt, "tagged ( 'O' ), 100"},
        {"getNodeTranslation", kNativeAPI_navigation_getNodeTranslation, scene + ", 3"},
        {"getNodeTranslation", kNativeAPI_navigation_getNodeTranslation, scene + ", 34"},
        {"isNodeOnBorder", kNativeAPI_navigation_isNodeOnBorder, scene + ", 0"},
        {"isNodeEnabled", kNativeAPI_navigation_isNodeEnabled, scene + ", 6"},
        {"setTargetNode", kNativeAPI_navigation_setTargetNode, "tagged ( 'O' ), 40"},
        {"setNearestTargetNode", kNativeAPI_navigation_setNearestTargetNode, "tagged ( 'O' ), nil"},
        {"setNearestNode", kNativeAPI_navigation_setNearestNode, "nil, tagged ( 'M' )"},
    };
    for (const Case &t : getters)
    {
        // The prefix makes traced values readable as text, so numbers, booleans and nil can be
        // compared as strings, several results to a line.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(t.identifier) + ", " + t.arguments + " ) )\ntrace ( navigation." +
                                    t.function + " ( " + t.arguments + " ) )");
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
}
