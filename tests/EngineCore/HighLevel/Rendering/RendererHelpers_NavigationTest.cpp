// The navigation graph pass: the point batches its nodes reach the device in, their colours
// and styles by node state, the device state around them, and the object paths after them.
#include <vector>

#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

namespace
{
class RendererHelpersNavigationTest : public RendererHelpersStateFixture
{
  public:
    void SetUp() override
    {
        RendererHelpersStateFixture::SetUp();
        state->AddDisplayFlags(kEditorShowNavigation);
        navigation = scene->GetNavigationManager();
        ASSERT_NE(navigation, nullptr);
    }

    // A node at (i, 0, 0) with the flags word and selection byte given; i is its index.
    void AddNode(u16 flags, u8 selection = 0)
    {
        const u32 i = navigation->GetNodeCount();
        ASSERT_TRUE(navigation->AddNode({f32(i), 0.0f, 0.0f}));
        navigation->GetNode(s32(i))->flags = flags;
        navigation->GetNode(s32(i))->selection = selection;
    }
    std::vector<RecordedCall> Draw()
    {
        recorder->Clear();
        EXPECT_TRUE(helpers->DrawNavigation(scene));
        return recorder->Of(kGFXCallDrawPointBatch);
    }
    // The x of each point of a batch: the indices of the nodes it holds.
    static std::vector<u32> Indices(const RecordedCall &batch)
    {
        std::vector<u32> out;
        for (const Vector3 &point : batch.points)
            out.push_back(u32(point.x));
        return out;
    }
    static std::vector<u32> Range(u32 first, u32 end)
    {
        std::vector<u32> out;
        for (u32 i = first; i < end; ++i)
            out.push_back(i);
        return out;
    }

    SceneNavigationManager *navigation = nullptr;
};

// Colour and style of the classes, in the order they are sent.
const u32 kClassColors[5] = {0xFF0000FFu, 0xFF00FFFFu, 0x404040FFu, 0xFFFF00FFu, 0x00FF00FFu};
const u32 kClassStyles[5] = {5, 7, 3, 3, 5};
} // namespace

TEST_F(RendererHelpersNavigationTest, NodesGoOutInBatchesOfAtMost64AndEachClassEndsAtTheLastNode)
{
    for (u32 i = 0; i < 130; ++i)
        AddNode(0);
    const std::vector<RecordedCall> batches = Draw();
    // Classes 1 to 3 send their empty batch at the last node, class 4 its three batches,
    // class 5 an empty one.
    ASSERT_EQ(batches.size(), 7u);
    const u32 classes[7] = {0, 1, 2, 3, 3, 3, 4};
    const std::vector<std::vector<u32>> held = {{}, {}, {}, Range(0, 64), Range(64, 128), {128, 129}, {}};
    for (u32 i = 0; i < 7; ++i)
    {
        EXPECT_EQ(batches[i].colors[0], kClassColors[classes[i]]) << i;
        EXPECT_EQ(batches[i].values[1], f32(kClassStyles[classes[i]])) << i;
        EXPECT_EQ(batches[i].values[0], 12.0f) << "stride of one Vector3";
        EXPECT_EQ(Indices(batches[i]), held[i]) << i;
    }
}

TEST_F(RendererHelpersNavigationTest, ANodeSendsAtMostOnceWhenItsBatchFillsAtTheLastNode)
{
    const struct
    {
        u32 nodes;
        std::vector<size_t> sizes;
    } cases[] = {
        {1, {1}}, {63, {63}}, {64, {64}}, {65, {64, 1}}, {128, {64, 64}}, {129, {64, 64, 1}},
    };
    for (const auto &c : cases)
    {
        navigation->Clear();
        for (u32 i = 0; i < c.nodes; ++i)
            AddNode(SceneNavigationNode::kFlagBorder);
        std::vector<size_t> sizes;
        for (const RecordedCall &batch : Draw())
        {
            if (batch.colors[0] == kClassColors[4])
                sizes.push_back(batch.points.size());
        }
        EXPECT_EQ(sizes, c.sizes) << c.nodes << " nodes";
        EXPECT_EQ(Draw().size(), 4 + c.sizes.size()) << c.nodes << " nodes: one empty batch per other class";
    }
}

TEST_F(RendererHelpersNavigationTest, EachNodeCountsInOneClassOnly)
{
    const struct
    {
        u16 flags;
        u8 selection;
        u32 nodeClass;
    } nodes[] = {
        {0x0000, 1, 0}, {0x0301, 1, 0}, // marked for removal, whatever the flags
        {0x0300, 0, 1}, {0x0100, 0, 1}, // occupied, also when disabled
        {0x0200, 0, 2}, {0x0201, 0, 2}, // disabled
        {0x0000, 0, 3}, {0x0000, 2, 3}, // only bit 0x1 of the selection byte marks removal
        {0x0001, 0, 4}, {0x0001, 4, 4}, // on the border
    };
    std::vector<std::vector<u32>> expected(5);
    for (u32 i = 0; i < sizeof(nodes) / sizeof(nodes[0]); ++i)
    {
        AddNode(nodes[i].flags, nodes[i].selection);
        expected[nodes[i].nodeClass].push_back(i);
    }
    const std::vector<RecordedCall> batches = Draw();
    ASSERT_EQ(batches.size(), 5u);
    for (u32 c = 0; c < 5; ++c)
    {
        EXPECT_EQ(batches[c].colors[0], kClassColors[c]) << c;
        EXPECT_EQ(batches[c].values[1], f32(kClassStyles[c])) << c;
        EXPECT_EQ(Indices(batches[c]), expected[c]) << c;
    }
}

TEST_F(RendererHelpersNavigationTest, TheBatchesDrawWithTheFlatGreenMaterialOverTheCube)
{
    AddNode(0);
    GFXDevice *device = helpers->renderer->GetDevice();
    device->primitiveType = kGFXPrimitiveLineStrip;
    device->fogEnabled = 1;
    Matrix44 moved;
    moved.SetIdentity();
    moved.m[12] = 5.0f;
    device->SetModelMatrix(moved, nullptr);
    const std::vector<RecordedCall> batches = Draw();
    ASSERT_EQ(batches.size(), 5u);
    GFXMeshSubset *cube = helpers->meshes[kHelperMeshCube3]->GetSubset(0);
    Matrix44 identity;
    identity.SetIdentity();
    for (const RecordedCall &batch : batches)
    {
        EXPECT_EQ(batch.material, helpers->materials[kHelperMaterialGreenFlat]);
        EXPECT_EQ(batch.vertexBuffer, cube->GetVertexBuffer());
        EXPECT_EQ(batch.indexBuffer, cube->GetIndexBuffer());
        EXPECT_EQ(batch.primitiveType, u8(kGFXPrimitiveLineStrip)) << "the primitive kind is left alone";
        EXPECT_TRUE(batch.depthTest);
        EXPECT_FALSE(batch.depthWrite);
        for (u32 i = 0; i < 16; ++i)
            EXPECT_EQ(batch.model.m[i], identity.m[i]) << i;
    }
    EXPECT_EQ(device->fogEnabled, 0);
    EXPECT_EQ(device->colorStream, nullptr);
    EXPECT_EQ(device->skinMatrices.count, 0u);
    EXPECT_EQ(recorder->Count(kGFXCallClearLights), 1u);
    EXPECT_EQ(recorder->DrawCount(), 0u) << "the nodes are only handed to the point batches";
}

TEST_F(RendererHelpersNavigationTest, NothingIsSentWithoutNodesTheFlagOrAnEditorState)
{
    EXPECT_TRUE(Draw().empty()) << "no nodes";
    AddNode(0);
    EXPECT_EQ(Draw().size(), 5u);
    state->RemoveDisplayFlags(kEditorShowNavigation);
    EXPECT_TRUE(Draw().empty()) << "flag clear";
    EXPECT_TRUE(recorder->calls.empty()) << "not even the device state is touched";
    state->AddDisplayFlags(kEditorShowNavigation);
    scene->SetEditorState(nullptr);
    EXPECT_TRUE(Draw().empty()) << "no editor state";
    scene->SetEditorState(state);
    recorder->Clear();
    EXPECT_TRUE(helpers->DrawNavigation(nullptr));
    EXPECT_TRUE(recorder->calls.empty()) << "no scene";
}

// The objects' paths come after the nodes, also without any node, and only with the flag.
// Enabled once the path pass of the selection helpers is in the block.
TEST_F(RendererHelpersNavigationTest, TheNavigatingObjectsDrawTheirPathsAfterTheNodes)
{
    ASSERT_TRUE(navigation->AddNode({0.0f, 0.0f, 0.0f}));
    ASSERT_TRUE(navigation->AddNode({4.0f, 0.0f, 0.0f}));
    Object *walker = Place(0, {0.0f, 0.0f, 0.0f});
    walker->flags |= Object::kFlagVisible;
    ASSERT_TRUE(walker->CreateNAVController());
    walker->GetNAVController()->path.Add(1);
    walker->GetNAVController()->path.Add(0);
    helpers->primitives.Clear(false);
    Draw();
    EXPECT_EQ(helpers->primitives.count, 5u) << "a two-node path is five segments";
    helpers->primitives.Clear(false);
    state->RemoveDisplayFlags(kEditorShowNavigation);
    Draw();
    EXPECT_EQ(helpers->primitives.count, 0u);
}

// The navigation passes and the point batch under their names and with their arguments, checked
// when the tests are built.
namespace RendererHelpersNavigationOperations
{
QEL_EXPECT_OPERATION(&RendererHelpers::DrawNavigation, bool (RendererHelpers::*)(Scene *));
QEL_EXPECT_OPERATION(&RendererHelpers::DrawNavigationPath, void (RendererHelpers::*)(Object *, Scene *));
QEL_EXPECT_OPERATION(&GFXDevice::DrawPointBatch, bool (GFXDevice::*)(const Vector3 *, u32, u32, u32, u32));
} // namespace RendererHelpersNavigationOperations

TEST_F(RendererHelpersNavigationTest, ThePointBatchDrawsNothingHere)
{
    // The point batch draws nothing on this platform.
    const Vector3 points[2] = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    recorder->Clear();
    EXPECT_FALSE(device->DrawPointBatch(points, 2, sizeof(Vector3), 0x11223344u, 9));
    ASSERT_EQ(recorder->Count(kGFXCallDrawPointBatch), 1u);
    const RecordedCall &call = recorder->calls.back();
    ASSERT_EQ(call.points.size(), 2u);
    EXPECT_EQ(call.points[1].z, 6.0f);
    EXPECT_EQ(call.colors[0], 0x11223344u);
    EXPECT_EQ(call.values[1], 9.0f);
    EXPECT_EQ(recorder->DrawCount(), 0u);
}
