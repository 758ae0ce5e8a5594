// SceneEditorState: rectangle selection of objects, navigation nodes, terrain chunks and
// curve points as the scene's camera sees them.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"

namespace
{
// Checks which items a screen rectangle selects, toggles or deselects through the scene's active
// camera. SetUp places the camera and refreshes its matrices, because items are judged by where
// they project; a test then adds items in and out of view, chooses an edit mode and acts on the
// rectangle. The edit mode decides whether objects, navigation nodes, terrain chunks or curve
// points are affected, and each of these has its own selection list in the state. Most tests
// assign the mode straight to the state's field.
class SceneEditorStateRectangleTest : public SceneEditorStateFixture
{
  protected:
    void SetUp() override
    {
        SceneEditorStateFixture::SetUp();
        // A camera at z = 10 looking down -z, its matrices and frustum up to date.
        camera = Visible(Object::kAttributeCamera, {0.0f, 0.0f, 10.0f});
        scene->SetActiveCamera(camera);
        attributes = static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
        // The matrices are read directly afterwards, by Projected and by the selection, so both
        // updates have to follow the placing of the camera.
        attributes->UpdateProjection(1.0f, 0);
        attributes->UpdateView();
        // The default rectangle is centred on the view; a point straight ahead of the camera
        // projects to (0, 0), well inside it.
        Rectangle({-0.5f, -0.5f}, {0.5f, 0.5f});
    }
    void Rectangle(const Vector2 &start, const Vector2 &end)
    {
        state->SetRectangleStart(start);
        state->SetRectangleEnd(end);
    }
    // Gives x and y in the same coordinates as the rectangle's corners, so a test can put an edge
    // exactly on a projected point.
    Vector3 Projected(const Vector3 &p) const { return attributes->viewProjectionMatrix.TransformCoord(p); }
    SceneNavigationManager *Navigation() const { return scene->GetNavigationManager(); }
    // Nodes at the origin (in view) and far to the side (out of it).
    void AddNodes()
    {
        ASSERT_TRUE(Navigation()->AddNode({0.0f, 0.0f, 0.0f}));
        ASSERT_TRUE(Navigation()->AddNode({30.0f, 0.0f, 0.0f}));
    }
    // A terrain with a chunk around the origin and one far to the side, and a curve of one
    // point in view and one out of it.
    Terrain *AddTerrain()
    {
        // EXPECT is used because the helper returns a value, which ASSERT does not allow.
        EXPECT_TRUE(scene->CreateTerrain());
        Terrain *terrain = scene->GetTerrain();
        u32 chunk, layer, curve;
        EXPECT_TRUE(terrain->AddChunk(chunk));
        terrain->SetChunkBoundingBox(chunk, {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}});
        EXPECT_TRUE(terrain->AddChunk(chunk));
        terrain->SetChunkBoundingBox(chunk, {{29.0f, -1.0f, -1.0f}, {31.0f, 1.0f, 1.0f}});
        EXPECT_TRUE(terrain->AddCurveLayer(layer));
        EXPECT_TRUE(terrain->AddCurve(layer, curve));
        // The point out of view comes first, so the one in view has index 1 and a selected key
        // shows that the right index was packed.
        EXPECT_TRUE(terrain->AddCurvePoint(layer, curve, {30.0f, 0.0f, 0.0f}));
        EXPECT_TRUE(terrain->AddCurvePoint(layer, curve, {0.0f, 0.5f, 0.0f}));
        return terrain;
    }

    // A terrain with one curve layer and no curve yet.
    Terrain *CurveLayerTerrain(u32 &layer)
    {
        EXPECT_TRUE(scene->CreateTerrain());
        Terrain *terrain = scene->GetTerrain();
        EXPECT_TRUE(terrain->AddCurveLayer(layer));
        return terrain;
    }

    Object *camera = nullptr;
    ObjectCameraAttributes *attributes = nullptr;
};
} // namespace

// The rectangle is the same whichever corner is the start. Of the three objects one is in view,
// one is far to the side and one, at z = 20, is behind the camera at z = 10. Deselecting with the
// same rectangle empties the list again.
TEST_F(SceneEditorStateRectangleTest, CornersMayComeInEitherOrder)
{
    Object *inside = Visible(0);
    Visible(0, {30.0f, 0.0f, 0.0f});
    Visible(0, {0.0f, 0.0f, 20.0f});
    state->SelectInRectangle(true);
    ASSERT_EQ(state->GetSelectionCount(), 1u);
    EXPECT_EQ(state->GetSelectedObject(0), inside);
    state->ClearSelection(true);
    Rectangle({0.5f, 0.5f}, {-0.5f, -0.5f});
    state->SelectInRectangle(true);
    ASSERT_EQ(state->GetSelectionCount(), 1u);
    EXPECT_EQ(state->GetSelectedObject(0), inside);
    state->SelectInRectangle(false);
    EXPECT_EQ(state->GetSelectionCount(), 0u);
}

TEST_F(SceneEditorStateRectangleTest, EdgesAndPointsBehindTheCameraAreOutside)
{
    ASSERT_TRUE(Navigation()->AddNode({1.0f, 0.0f, 0.0f}));
    const Vector3 q = Projected({1.0f, 0.0f, 0.0f});
    state->SetEditMode(10);
    // The left edge lies exactly on the node's projected x, which counts as outside; moving the
    // edge by 0.01 brings the node in.
    Rectangle({q.x, -0.5f}, {0.9f, 0.5f});
    state->SelectInRectangle(true);
    EXPECT_EQ(state->GetSelectedNavigationNodeCount(), 0u);
    Rectangle({q.x - 0.01f, -0.5f}, {0.9f, 0.5f});
    state->SelectInRectangle(true);
    EXPECT_EQ(state->GetSelectedNavigationNodeCount(), 1u);
    state->ClearSelectedNavigationNodes();
    // Clearing the list also resets the selection mark on the node itself.
    EXPECT_EQ(Navigation()->GetNode(0)->selection, 0);

    // Behind the camera: its projection's x and y land in the rectangle, yet it is out.
    ASSERT_TRUE(Navigation()->AddNode({0.0f, 0.0f, 30.0f}));
    const Vector3 behind = Projected({0.0f, 0.0f, 30.0f});
    Rectangle({-0.5f, -0.5f}, {0.5f, 0.5f});
    // Makes sure that x and y alone would let the node in, so that its absence from the list is
    // due to its lying behind the camera.
    ASSERT_TRUE(behind.x > -0.5f && behind.x < 0.5f && behind.y > -0.5f && behind.y < 0.5f);
    state->SelectInRectangle(true);
    ASSERT_EQ(state->GetSelectedNavigationNodeCount(), 1u);
    EXPECT_EQ(state->GetSelectedNavigationNode(0), 0u);
    EXPECT_EQ(Navigation()->GetNode(1)->selection, 0);
}

// An object counts as inside if its origin or the centre of its box is in the rectangle, and it is
// acted on once. If each point acted by itself, the object with both points inside would be
// toggled twice and end up unselected.
TEST_F(SceneEditorStateRectangleTest, AnObjectIsActedOnOnceWhicheverPointIsIn)
{
    // The box of this shape lies far off its origin: its centre is out of view.
    Object *offset = ShapeWith(NewMesh(6));
    offset->transform.SetTranslation({0.0f, 0.0f, -10.0f}, Transform::kParentSpace);
    offset->UpdateTransforms(true);
    // The case needs a centre out of view: the origin at (0, 0, -10) is straight ahead of the
    // camera, so it alone must bring the object in.
    ASSERT_FALSE(std::fabs(Projected(offset->worldBox.GetCenter()).y) < 0.5f);
    Object *both = Visible(0);
    state->ToggleInRectangle();
    EXPECT_EQ(Flags(offset), ObjectEditorFlags::kObjectEditorSelected);
    EXPECT_EQ(Flags(both), ObjectEditorFlags::kObjectEditorSelected);
    EXPECT_EQ(state->GetSelectionCount(), 2u);
    // The camera the scene is viewed through is not toggled.
    EXPECT_EQ(Flags(camera), 0u);
}

// The layer lock is about objects only, so nodes, chunks and curve points are still selected while
// layer 0 is locked.
TEST_F(SceneEditorStateRectangleTest, ALockedLayerKeepsObjectsButNotElements)
{
    Visible(0);
    AddNodes();
    AddTerrain();
    state->SetLayerLocked(0, true);
    const struct
    {
        u32 mode;
        u32 (SceneEditorState::*count)() const;
    } modes[] = {{0, &SceneEditorState::GetSelectionCount},
                 {10, &SceneEditorState::GetSelectedNavigationNodeCount},
                 {12, &SceneEditorState::GetSelectedTerrainChunkCount},
                 {13, &SceneEditorState::GetSelectedCurvePointCount}};
    for (const auto &m : modes)
    {
        state->editMode = m.mode;
        state->SelectInRectangle(true);
        // Each mode is checked through the getter of its own list. The lists keep their contents
        // when the mode changes, which is why they can all be read after the loop.
        EXPECT_EQ((state->*m.count)(), m.mode == 0 ? 0u : 1u) << "mode " << m.mode;
    }
    EXPECT_EQ(state->GetSelectedNavigationNode(0), 0u);
    EXPECT_EQ(state->GetSelectedTerrainChunk(0), 0u);
    EXPECT_EQ(state->GetSelectedCurvePoint(0), SceneEditorState::PackCurvePointKey(0, 0, 1));
    EXPECT_EQ(Navigation()->GetNode(0)->selection, 1);
    EXPECT_EQ(Navigation()->GetNode(1)->selection, 0);
}

// The chunk and point lists may hold duplicates: selecting appends without looking, while
// deselecting and toggling remove the first match. For chunks the count goes 1, 2, then 1 after
// deselecting and 0 after toggling.
TEST_F(SceneEditorStateRectangleTest, ListsGrowOnEverySelectionAndShrinkByFirstOccurrence)
{
    AddNodes();
    AddTerrain();
    state->editMode = 12;
    state->SelectInRectangle(true);
    state->SelectInRectangle(true);
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 2u);
    state->SelectInRectangle(false);
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 1u);
    state->ToggleInRectangle();
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 0u);

    const u32 key = SceneEditorState::PackCurvePointKey(0, 0, 1);
    state->editMode = 13;
    state->selectedCurvePoints.Add(key);
    state->selectedCurvePoints.Add(7);
    state->selectedCurvePoints.Add(key);
    // The list key, 7, key becomes 7, key: the toggle finds the point listed, removes its first
    // entry and keeps the order of the rest.
    state->ToggleInRectangle();
    ASSERT_EQ(state->GetSelectedCurvePointCount(), 2u);
    EXPECT_EQ(state->GetSelectedCurvePoint(0), 7u);
    EXPECT_EQ(state->GetSelectedCurvePoint(1), key);

    // Nodes: every action lists the node; the bit follows the action.
    state->editMode = 10;
    const struct
    {
        void (*act)(SceneEditorState &);
        u8 bit;
    } actions[] = {{[](SceneEditorState &s) { s.SelectInRectangle(true); }, 1},
                   {[](SceneEditorState &s) { s.ToggleInRectangle(); }, 0},
                   {[](SceneEditorState &s) { s.ToggleInRectangle(); }, 1},
                   {[](SceneEditorState &s) { s.SelectInRectangle(false); }, 0}};
    u32 listed = 0;
    for (const auto &a : actions)
    {
        a.act(*state);
        // The node list grows with each action, even with a deselection, so it cannot tell whether
        // a node is selected; the node's own mark can, and it goes 1, 0, 1, 0.
        EXPECT_EQ(state->GetSelectedNavigationNodeCount(), ++listed);
        EXPECT_EQ(Navigation()->GetNode(0)->selection, a.bit);
    }
}

// A curve point key keeps 8 bits for the point and 12 for the curve: a point or a curve
// beyond them is left out with a warning, never taken for another one.
TEST_F(SceneEditorStateRectangleTest, CurvePointsBeyondTheKeysAreLeftOut)
{
    u32 layer = 0, curve = 0;
    Terrain *terrain = CurveLayerTerrain(layer);
    // Curve 0: 300 points out of view but points 255 and 256; curve 1: one point out of view;
    // curve 4096: one point in view.
    ASSERT_TRUE(terrain->AddCurve(layer, curve));
    // Point 255 is the last that fits in 8 bits and 256 the first that does not, so both sides of
    // the limit are in view.
    for (u32 p = 0; p < 300; ++p)
    {
        const Vector3 at = p == 255   ? Vector3{0.0f, 0.3f, 0.0f}
                           : p == 256 ? Vector3{0.0f, 0.0f, 0.0f}
                                      : Vector3{30.0f, 0.0f, 0.0f};
        ASSERT_TRUE(terrain->AddCurvePoint(layer, curve, at));
    }
    ASSERT_TRUE(terrain->AddCurve(layer, curve));
    ASSERT_TRUE(terrain->AddCurvePoint(layer, curve, {30.0f, 0.0f, 0.0f}));
    // AddCurve writes the new curve's index to curve, so the loop ends with index 4096, the first
    // beyond 12 bits, and 4097 curves in the layer.
    while (curve < 4096)
        ASSERT_TRUE(terrain->AddCurve(layer, curve));
    ASSERT_TRUE(terrain->AddCurvePoint(layer, curve, {0.0f, -0.3f, 0.0f}));

    state->editMode = SceneEditorState::kEditCurvePoints;
    for (const char *action : {"select", "toggle"})
    {
        SCOPED_TRACE(action);
        log.Clear();
        // The toggle pass has to begin with an empty list, or it would remove the point that the
        // select pass added.
        state->ClearSelectedCurvePoints();
        if (action[0] == 's')
            state->SelectInRectangle(true);
        else
            state->ToggleInRectangle();
        ASSERT_EQ(state->GetSelectedCurvePointCount(), 1u);
        EXPECT_EQ(state->GetSelectedCurvePoint(0), SceneEditorState::PackCurvePointKey(0, 0, 255));
        // The two points left out are point 256 of curve 0 and the single point of curve 4096.
        EXPECT_TRUE(log.Logged(kLogRendering,
                               "Rectangle selection : 2 curve points left out, beyond what a "
                               "curve point key names (point 255 of curve 4095 of layer 4095)"));
    }
    // Works on the one key left by the toggle pass. Curve 0 goes from 300 to 299 points and the
    // former point 256 moves down to index 255, while curve 1 keeps its only point.
    state->DeleteSelectedCurvePoints();
    const TerrainCurveLayer *curves = terrain->GetCurveLayer(layer);
    ASSERT_EQ(curves->curves.count, 4097u);
    ASSERT_EQ(curves->curves.items[0].GetPointCount(), 299u);
    EXPECT_EQ(curves->curves.items[0].GetPoint(255).position, (Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(curves->curves.items[1].GetPointCount(), 1u);
}

// Selecting lists a point once per selection; the deletion removes each selected point once.
TEST_F(SceneEditorStateRectangleTest, APointSelectedTwiceIsDeletedOnce)
{
    u32 layer = 0, curve = 0;
    Terrain *terrain = CurveLayerTerrain(layer);
    ASSERT_TRUE(terrain->AddCurve(layer, curve));
    for (f32 x : {0.0f, 30.0f, 31.0f})
        ASSERT_TRUE(terrain->AddCurvePoint(layer, curve, {x, 0.0f, 0.0f}));
    state->editMode = SceneEditorState::kEditCurvePoints;
    state->SelectInRectangle(true);
    state->SelectInRectangle(true);
    ASSERT_EQ(state->GetSelectedCurvePointCount(), 2u);
    state->DeleteSelectedCurvePoints();
    const Curve &left = terrain->GetCurveLayer(layer)->curves.items[curve];
    ASSERT_EQ(left.GetPointCount(), 2u);
    EXPECT_EQ(left.GetPoint(0).position.x, 30.0f);
    EXPECT_EQ(left.GetPoint(1).position.x, 31.0f);
    EXPECT_EQ(state->GetSelectedCurvePointCount(), 0u);
}

// In these modes neither selecting nor toggling touches a list, although an object, a node, a
// chunk and a curve point are all in view.
TEST_F(SceneEditorStateRectangleTest, ModesWithoutItemsSelectNothing)
{
    Visible(Object::kAttributeShape);
    AddNodes();
    AddTerrain();
    for (u32 mode : {8u, 9u, 11u, 14u, 15u})
    {
        state->editMode = mode;
        state->SelectInRectangle(true);
        state->ToggleInRectangle();
    }
    EXPECT_EQ(state->GetSelectionCount(), 0u);
    EXPECT_EQ(state->GetSelectedNavigationNodeCount(), 0u);
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 0u);
    EXPECT_EQ(state->GetSelectedCurvePointCount(), 0u);
    // Modes 1 to 7 walk their own kind only.
    Object *light = Visible(Object::kAttributeLight);
    state->editMode = 3;
    state->SelectInRectangle(true);
    ASSERT_EQ(state->GetSelectionCount(), 1u);
    EXPECT_EQ(state->GetSelectedObject(0), light);

    // Without a scene the node list only empties.
    SceneEditorState detached;
    detached.selectedNavigationNodes.Add(0);
    // The mark is set by hand on the scene's node. A state without a scene cannot reach that node,
    // so the mark has to survive the clearing of the list.
    Navigation()->GetNode(0)->selection = 1;
    detached.ClearSelectedNavigationNodes();
    detached.SelectInRectangle(true);
    EXPECT_EQ(detached.GetSelectedNavigationNodeCount(), 0u);
    EXPECT_EQ(Navigation()->GetNode(0)->selection, 1);
    state->ClearSelectedTerrainChunks();
    state->ClearExtraIndexSetB();
}
