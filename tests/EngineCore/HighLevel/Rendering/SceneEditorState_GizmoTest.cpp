// SceneEditorState: the gizmo's scale, the drop placement of a dragged object, the hover test
// of the gizmo's handles and the values of move, scale and rotate drags, with the pick
// segment set as a tool sets it from the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

namespace
{
class SceneEditorStateGizmoTest : public SceneEditorStateFixture
{
  protected:
    void TearDown() override
    {
        for (Object *camera : terrainCameras)
            camera->Release();
        SceneEditorStateFixture::TearDown();
    }

    // The scene's active camera with that view factor.
    Object *Camera(f32 viewFactor)
    {
        Object *camera = Visible(Object::kAttributeCamera, {0.0f, 50.0f, 50.0f});
        scene->SetActiveCamera(camera);
        static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))->viewPlaneScale =
            viewFactor;
        return camera;
    }
    // The pointer's ray, as a tool sets it.
    void Pointer(const Vector3 &start, const Vector3 &end) { state->SetPickSegment({start, end}); }
    // A pointer ray through the point along the direction, reaching 5 units to each side.
    void PointerThrough(const Vector3 &point, const Vector3 &direction)
    {
        Pointer(point - direction * 5.0f, point + direction * 5.0f);
    }
    // A mesh of one subset: a square of half side `half` around the y axis at each height,
    // facing up.
    GFXMesh *Squares(const std::vector<f32> &heights, f32 half)
    {
        GFXMesh *mesh =
            static_cast<GFXMesh *>(ResourceContext::Get().factory->CreateTemporaryResource(kResourceMesh));
        EXPECT_NE(mesh, nullptr);
        std::vector<Vector3> positions;
        std::vector<u32> indices;
        for (f32 y : heights)
        {
            const u32 first = (u32)positions.size();
            positions.insert(positions.end(),
                             {{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}});
            indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
        GFXMeshSubset *subset = mesh->AddSubset();
        GFXVertexBuffer *vertices = MakeVertices(positions);
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        GFXIndexBuffer *buffer = MakeIndices(indices);
        subset->SetIndexBuffer(buffer);
        buffer->Release();
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    // A visible shape at the position showing a square floor of half side 100 at its height.
    Object *Floor(f32 y)
    {
        Object *floor = ShapeWith(Squares({0.0f}, 100.0f));
        MoveTo(floor, {0.0f, y, 0.0f});
        return floor;
    }
    void Select(Object *object) { state->SetObjectSelected(object, true); }
    // The height change of a drop along the Y handle (no horizontal move), the pointer
    // still on a ray at that height.
    f32 DropHeight(f32 rayHeight)
    {
        state->gizmoAxis = 2;
        const Segment ray = {{0.0f, rayHeight, 20.0f}, {0.0f, rayHeight, -20.0f}};
        Vector3 out = {9.0f, 9.0f, 9.0f};
        state->ComputeDropOffset(out, ray, ray);
        EXPECT_EQ(out.x, 0.0f);
        EXPECT_EQ(out.z, 0.0f);
        return out.y;
    }
    // A terrain of one flat chunk 64 units wide around the origin at that height, its node
    // drawn, so that segments hit it.
    void FlatTerrain(f32 height)
    {
        ASSERT_TRUE(scene->CreateTerrain());
        Terrain *terrain = scene->GetTerrain();
        u32 chunk = 0;
        ASSERT_TRUE(terrain->AddChunk(chunk));
        terrain->SetChunkBoundingBox(chunk, {{-32.0f, -64.0f, -32.0f}, {32.0f, 64.0f, 32.0f}});
        terrain->SetChunkPosition(chunk, {0.0f, 0.0f, 0.0f});
        TerrainChunkHeights &block = terrain->GetChunk(chunk)->heights;
        ASSERT_TRUE(block.SetResolution(5));
        for (u32 x = 0; x < 5; ++x)
        {
            for (u32 z = 0; z < 5; ++z)
                block.SetHeight(z, x, height);
        }
        block.ComputeNormals(false);
        terrain->ComputeBounds();
        ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
        // A camera that sees everything.
        Object *camera = Make(Object::kAttributeCamera, 0);
        terrainCameras.push_back(camera);
        ObjectCameraAttributes *attributes =
            static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
        for (Plane &plane : attributes->frustum.planes)
            plane = {0.0f, 0.0f, 0.0f, 1.0f};
        attributes->inverseViewPlaneScale = 1000.0f;
        Array<Object *> cameras;
        cameras.Add(camera);
        terrain->UpdateVisibleChunks(cameras);
        ASSERT_GT(terrain->GetChunkTree().GetDrawEntryCount(), 0u);
    }
    // A curve point of the scene's terrain (made when missing) at the position, selected.
    void SelectCurvePoint(const Vector3 &position)
    {
        if (!scene->GetTerrain())
        {
            ASSERT_TRUE(scene->CreateTerrain());
        }
        Terrain *terrain = scene->GetTerrain();
        u32 layer, curve;
        ASSERT_TRUE(terrain->AddCurveLayer(layer));
        ASSERT_TRUE(terrain->AddCurve(layer, curve));
        ASSERT_TRUE(terrain->AddCurvePoint(layer, curve, position));
        state->SetCurvePointSelected(SceneEditorState::PackCurvePointKey(layer, curve, 0), true);
        ASSERT_EQ(state->GetLastSelectedCurvePointPosition(), position);
    }
    // The object turned a quarter about Z: its X axis along -Y and its Y axis along +X.
    static void TurnAboutZ(Object *object)
    {
        Quaternion q;
        q.SetFromAxisAngle({0.0f, 0.0f, 1.0f}, Math::kPi * 0.5f);
        object->transform.SetRotation(q, Transform::kParentSpace);
        object->UpdateTransforms(true);
        const Vector3 x = object->transform.GetXAxis(Transform::kGlobalSpace);
        const Vector3 y = object->transform.GetYAxis(Transform::kGlobalSpace);
        ASSERT_NEAR(x.y, -1.0f, 1e-6f);
        ASSERT_NEAR(y.x, 1.0f, 1e-6f);
    }

    std::vector<Object *> terrainCameras;
};

void GizmoExpectVector(const Vector3 &actual, const Vector3 &expected, const char *what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
} // namespace

// ---- Gizmo scale ----

TEST_F(SceneEditorStateGizmoTest, ScaleFollowsTheDistanceAndTheViewFactor)
{
    // No gizmo mode: 1.5 times the view factor, or 1 without a camera.
    Object *camera = Camera(1.0f);
    state->UpdateGizmoScale();
    EXPECT_FLOAT_EQ(state->GetGizmoScale(), 1.5f);
    scene->SetActiveCamera(nullptr);
    state->UpdateGizmoScale();
    EXPECT_FLOAT_EQ(state->GetGizmoScale(), 1.0f);

    // An object 16 units from the ray's start: 16 x 0.125 x 1.5 x 0.5.
    scene->SetActiveCamera(camera);
    static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))->viewPlaneScale = 0.5f;
    state->gizmoMode = 1;
    Object *object = Visible(0, {0.0f, 0.0f, -16.0f});
    Pointer({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -100.0f});
    state->UpdateGizmoScale();
    EXPECT_FLOAT_EQ(state->GetGizmoScale(), 0.75f) << "nothing selected: the mode's distance is not taken";
    Select(object);
    state->UpdateGizmoScale();
    EXPECT_FLOAT_EQ(state->GetGizmoScale(), 1.5f);
}

TEST_F(SceneEditorStateGizmoTest, ScaleFollowsTheLastCurvePointWhenNoObjectIsSelected)
{
    Camera(1.0f / 1.5f);
    state->gizmoMode = 2;
    Pointer({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -100.0f});
    SelectCurvePoint({0.0f, 0.0f, -8.0f});
    SelectCurvePoint({0.0f, 0.0f, -32.0f});
    state->UpdateGizmoScale();
    EXPECT_NEAR(state->GetGizmoScale(), 4.0f, 1e-5f) << "32 x 0.125";
    // A last key that names no point leaves the distance out.
    state->SetCurvePointSelected(SceneEditorState::kNoCurvePoint, true);
    state->UpdateGizmoScale();
    EXPECT_NEAR(state->GetGizmoScale(), 1.0f, 1e-5f);
}

// ---- Drop placement ----

TEST_F(SceneEditorStateGizmoTest, DropMovesAlongTheHandleAndTakesTheHeightFromTheSurface)
{
    Floor(0.0f);
    Object *object = Visible(0, {0.0f, 10.0f, 0.0f});
    Select(object);
    // The object is halfway along the start ray: the far end's move of (4, 0, 6) counts half.
    const Segment from = {{0.0f, 10.0f, 20.0f}, {0.0f, 10.0f, -20.0f}};
    const Segment to = {{0.0f, 10.0f, 20.0f}, {4.0f, 10.0f, -14.0f}};
    const struct
    {
        u8 axis;
        Vector3 expected;
    } cases[] = {
        {0, {0.0f, 0.0f, 0.0f}},   {1, {2.0f, -10.0f, 0.0f}}, {2, {0.0f, -10.0f, 0.0f}},
        {3, {0.0f, -10.0f, 3.0f}}, {4, {2.0f, -10.0f, 3.0f}},
    };
    for (const auto &c : cases)
    {
        state->gizmoAxis = c.axis;
        Vector3 out = {9.0f, 9.0f, 9.0f};
        state->ComputeDropOffset(out, from, to);
        GizmoExpectVector(out, c.expected, ("axis " + std::to_string(c.axis)).c_str());
    }
    // A start ray of no length gives no move.
    state->gizmoAxis = 4;
    Vector3 out = {9.0f, 9.0f, 9.0f};
    state->ComputeDropOffset(out, {from.start, from.start}, to);
    GizmoExpectVector(out, {0.0f, 0.0f, 0.0f}, "zero-length start ray");
    // Nothing selected: no move.
    state->ClearSelection(true);
    out = {9.0f, 9.0f, 9.0f};
    state->ComputeDropOffset(out, from, to);
    GizmoExpectVector(out, {0.0f, 0.0f, 0.0f}, "nothing selected");
}

TEST_F(SceneEditorStateGizmoTest, DropLandsOnTheHigherOfShapeAndTerrain)
{
    FlatTerrain(2.0f);
    Object *floor = Floor(5.0f);
    Object *object = Visible(0, {0.0f, 20.0f, 0.0f});
    Select(object);
    EXPECT_NEAR(DropHeight(20.0f), 5.0f - 20.0f, 1e-3f) << "the shape is higher";
    MoveTo(floor, {0.0f, -3.0f, 0.0f});
    EXPECT_NEAR(DropHeight(20.0f), 2.0f - 20.0f, 1e-3f) << "the terrain is higher";
}

TEST_F(SceneEditorStateGizmoTest, DropRestsTheMeshBoxBottomOrTheOriginOnTheSurface)
{
    Floor(0.0f);
    // Its own mesh, a box from y 1 to 3 scaled by 2 in y, lies on the drop's path and is
    // not what it lands on.
    Object *object = ShapeWith(Squares({1.0f, 3.0f}, 1.0f));
    object->transform.scale = {1.0f, 2.0f, 1.0f};
    MoveTo(object, {0.0f, 10.0f, 0.0f});
    ASSERT_NEAR(object->worldBox.min.y, 12.0f, 1e-5f);
    ASSERT_NEAR(object->worldBox.max.y, 16.0f, 1e-5f);
    Select(object);
    EXPECT_NEAR(object->worldBox.min.y + DropHeight(10.0f), 0.0f, 1e-3f)
        << "the box bottom rests on the floor";

    // Without a mesh the origin rests on it.
    Object *dummy = Visible(0, {0.0f, 10.0f, 0.0f});
    Select(dummy);
    EXPECT_NEAR(DropHeight(10.0f), -10.0f, 1e-3f);
}

TEST_F(SceneEditorStateGizmoTest, DropWithoutSectorsReachesFrom250DownTo50Below)
{
    Object *object = Visible(0, {0.0f, 10.0f, 0.0f});
    Select(object);
    state->gizmoAxis = 1;
    const Segment from = {{0.0f, 10.0f, 20.0f}, {0.0f, 10.0f, -20.0f}};
    const Segment to = {{0.0f, 10.0f, 20.0f}, {2.0f, 10.0f, -20.0f}};
    const struct
    {
        f32 floor;
        bool found;
    } cases[] = {{249.5f, true}, {250.5f, false}, {-49.5f, true}, {-50.5f, false}};
    Object *floor = Floor(0.0f);
    for (const auto &c : cases)
    {
        MoveTo(floor, {0.0f, c.floor, 0.0f});
        Vector3 out;
        state->ComputeDropOffset(out, from, to);
        EXPECT_NEAR(out.x, 1.0f, 1e-5f) << c.floor;
        EXPECT_NEAR(out.y, c.found ? c.floor - 10.0f : 0.0f, 1e-3f) << c.floor;
    }
}

TEST_F(SceneEditorStateGizmoTest, DropWithSectorsRunsThroughTheObjectsSector)
{
    // Floors at 0, 5, 20 and 270: the object at 10 sits in a sector that ends below 20.
    for (f32 y : {0.0f, 5.0f, 20.0f, 270.0f})
        Floor(y);
    Object *object = Visible(0, {0.0f, 10.0f, 0.0f});
    Select(object);
    EXPECT_NEAR(DropHeight(10.0f), 10.0f, 1e-3f) << "without sectors: the first floor below 250";

    SceneSectorManager *sectors = scene->GetSectorManager();
    ASSERT_TRUE(sectors->Sectorize());
    const s32 sector = sectors->FindSector(object->transform.GetGlobalTranslation());
    ASSERT_GE(sector, 0);
    const BoundingBox &box = sectors->GetSector((u32)sector).box;
    ASSERT_LT(box.max.y, 20.0f);
    ASSERT_LT(box.min.y, 5.0f);
    EXPECT_NEAR(DropHeight(10.0f), -5.0f, 1e-3f) << "from the sector's top: the floor at 5";
}

TEST_F(SceneEditorStateGizmoTest, DropNeverLandsOnSelectedObjectsOrTheObjectsChildren)
{
    Floor(0.0f);
    // A selected shape and a child of the moved group, both on the drop's path.
    Object *other = Floor(7.0f);
    Object *group = Visible(Object::kAttributeGroup, {0.0f, 10.0f, 0.0f});
    Object *child = Member(group, Object::kAttributeShape);
    GFXMesh *mesh = Squares({0.0f}, 100.0f);
    ASSERT_TRUE(static_cast<ObjectShapeAttributes *>(child->GetAttribute(Object::kKindShape))->SetMesh(mesh));
    mesh->Release();
    MoveTo(child, {0.0f, -5.0f, 0.0f});
    ASSERT_NEAR(child->transform.GetGlobalTranslation().y, 5.0f, 1e-5f);
    Select(other);
    // Members are not selected with the group, so only the ancestry keeps the child out.
    state->SetPickSubObjects(1);
    Select(group);
    ASSERT_EQ(Flags(child), 0u);
    EXPECT_NEAR(DropHeight(10.0f), -10.0f, 1e-3f) << "onto the floor at 0";

    // Once deselected the other shape is the surface.
    state->SetObjectSelected(other, false);
    EXPECT_NEAR(DropHeight(10.0f), -3.0f, 1e-3f);
}

// ---- Handles ----

TEST_F(SceneEditorStateGizmoTest, HandlesLieAlongTheAxesOfTheModeAndSpace)
{
    Object *object = Visible(0);
    TurnAboutZ(object);
    Select(object);
    state->gizmoScale = 1.0f;
    state->SetAllGizmoAxesEnabled(true);
    const Vector3 worldX = {0.5f, 0.0f, 0.0f}, worldY = {0.0f, 0.5f, 0.0f};
    const Vector3 along = {0.0f, 0.0f, 1.0f};
    // World X is the object's Y axis; world Y is the object's -X axis (no handle there).
    const struct
    {
        u32 mode, space, localAxes;
        Vector3 point;
        u8 axis;
        bool result;
        const char *what;
    } cases[] = {
        {1, 0, 0, worldX, 1, true, "move: world axes without local axes, even turned"},
        {1, 0, 1, worldX, 2, true, "move with local axes: the object's Y"},
        {1, 1, 1, worldX, 1, true, "move in world space"},
        {1, 1, 0, worldY, 0, true, "move in world space: the Y handle is never active"},
        {1, 0, 0, worldY, 2, true, "move: world Y in the object's space"},
        {2, 0, 0, worldX, 2, true, "rotate: the object's axes"},
        {2, 0, 0, worldY, 0, false, "rotate: no handle there"},
        {2, 1, 0, worldY, 2, true, "rotate in world space"},
        {3, 0, 0, worldX, 2, true, "scale: the object's axes"},
        {3, 1, 0, worldX, 1, true, "scale in world space"},
        {0, 0, 0, worldX, 0, true, "no mode: the sphere alone"},
        {1, 0, 0, {0.5f, 0.5f, 0.0f}, 0, false, "move: in the sphere, off the handles"},
        {1, 0, 0, {0.0f, 3.0f, 0.0f}, 0, false, "off the sphere"},
    };
    for (const auto &c : cases)
    {
        state->gizmoMode = c.mode;
        state->gizmoSpace = c.space;
        state->SetGizmoLocalAxes(c.localAxes);
        PointerThrough(c.point, along);
        state->gizmoAxis = 9;
        EXPECT_EQ(state->UpdateGizmoAxis(), c.result) << c.what;
        EXPECT_EQ(state->GetGizmoAxis(), c.axis) << c.what;
    }
}

TEST_F(SceneEditorStateGizmoTest, TheUniformHandleComesBeforeTheAxisHandles)
{
    Select(Visible(0));
    state->gizmoScale = 1.0f;
    state->SetAllGizmoAxesEnabled(true);
    // Along the X handle, through the centre.
    Pointer({5.0f, 0.0f, 0.0f}, {-5.0f, 0.0f, 0.0f});
    state->gizmoMode = 3;
    EXPECT_TRUE(state->UpdateGizmoAxis());
    EXPECT_EQ(state->GetGizmoAxis(), 4);
    state->gizmoMode = 1;
    EXPECT_TRUE(state->UpdateGizmoAxis());
    EXPECT_EQ(state->GetGizmoAxis(), 1);
    // Past the uniform sphere, on the X handle.
    PointerThrough({0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    state->gizmoMode = 3;
    EXPECT_TRUE(state->UpdateGizmoAxis());
    EXPECT_EQ(state->GetGizmoAxis(), 1);
    // The uniform handle needs all three scale entries.
    state->gizmoAxisEnabled[8] = 0;
    Pointer({5.0f, 0.0f, 0.0f}, {-5.0f, 0.0f, 0.0f});
    EXPECT_TRUE(state->UpdateGizmoAxis());
    EXPECT_EQ(state->GetGizmoAxis(), 0);
}

TEST_F(SceneEditorStateGizmoTest, ACurvePointHasHandlesOnlyInMoveMode)
{
    const Vector3 point = {3.0f, 1.0f, -2.0f};
    SelectCurvePoint(point);
    state->gizmoScale = 1.0f;
    state->SetAllGizmoAxesEnabled(true);
    state->gizmoLocalAxes = 1;
    PointerThrough(point + Vector3{0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f});
    const struct
    {
        u32 mode;
        u8 axis;
        bool result;
    } cases[] = {{1, 3, true}, {2, 0, true}, {3, 0, true}};
    for (const auto &c : cases)
    {
        state->gizmoMode = c.mode;
        EXPECT_EQ(state->UpdateGizmoAxis(), c.result) << c.mode;
        EXPECT_EQ(state->GetGizmoAxis(), c.axis) << c.mode;
    }
    // Off the sphere: false; nothing selected at all: false.
    PointerThrough(point + Vector3{0.0f, 0.0f, 3.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(state->UpdateGizmoAxis());
    PointerThrough(point + Vector3{0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f});
    state->ClearSelectedCurvePoints();
    EXPECT_FALSE(state->UpdateGizmoAxis());
    EXPECT_EQ(state->GetGizmoAxis(), 0);
}

TEST_F(SceneEditorStateGizmoTest, ADisabledEntryClearsTheAxisButNotTheResult)
{
    Select(Visible(0));
    state->gizmoScale = 1.0f;
    state->SetAllGizmoAxesEnabled(true);
    state->gizmoMode = 2;
    PointerThrough({0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(state->UpdateGizmoAxis());
    EXPECT_EQ(state->GetGizmoAxis(), 2);
    state->gizmoAxisEnabled[4] = 0;
    EXPECT_TRUE(state->UpdateGizmoAxis());
    EXPECT_EQ(state->GetGizmoAxis(), 0);
    // The move-Y entry does not govern the rotate mode.
    state->SetAllGizmoAxesEnabled(true);
    state->gizmoAxisEnabled[1] = 0;
    EXPECT_TRUE(state->UpdateGizmoAxis());
    EXPECT_EQ(state->GetGizmoAxis(), 2);
}

TEST_F(SceneEditorStateGizmoTest, ModeAndSpaceChangesEnableEveryAxisAndHoverAgain)
{
    Select(Visible(0));
    state->gizmoScale = 1.0f;
    PointerThrough({0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f});
    const auto allEnabled = [this]()
    {
        for (u8 entry : state->gizmoAxisEnabled)
        {
            if (!entry)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(state->SetGizmoMode(1));
    EXPECT_EQ(state->GetGizmoMode(), 1u);
    EXPECT_TRUE(allEnabled());
    EXPECT_EQ(state->GetGizmoAxis(), 2);

    state->SetAllGizmoAxesEnabled(false);
    EXPECT_TRUE(state->SetGizmoSpace(1));
    EXPECT_EQ(state->GetGizmoSpace(), 1u);
    EXPECT_TRUE(allEnabled());
    EXPECT_EQ(state->GetGizmoAxis(), 0) << "no Y move in world space";
    state->SetAllGizmoAxesEnabled(false);
    EXPECT_TRUE(state->SetGizmoMode(2));
    EXPECT_TRUE(allEnabled());
    EXPECT_EQ(state->GetGizmoAxis(), 2);
    EXPECT_EQ(state->GetGizmoSpace(), 1u);
}

TEST_F(SceneEditorStateGizmoTest, RefreshSizesTheGizmoBeforeTheHoverTest)
{
    Camera(1.0f / 1.5f);
    Select(Visible(0, {0.0f, 0.0f, -8.0f}));
    state->gizmoScale = 0.01f;
    state->SetAllGizmoAxesEnabled(true);
    state->gizmoMode = 1;
    // 8 units from the pointer's start the gizmo is 1 unit big; the ray passes its X handle.
    Pointer({0.8f, 0.0f, 0.0f}, {0.8f, 0.0f, -16.0f});
    EXPECT_FALSE(state->UpdateGizmoAxis()) << "the tiny gizmo is missed";
    EXPECT_TRUE(state->RefreshGizmo());
    EXPECT_NEAR(state->GetGizmoScale(), 1.0f, 0.01f);
    EXPECT_EQ(state->GetGizmoAxis(), 1);
}

// ---- Drags ----

TEST_F(SceneEditorStateGizmoTest, ANullDragGivesNoChange)
{
    Object *object = Visible(0, {0.0f, 0.0f, -10.0f});
    TurnAboutZ(object);
    Select(object);
    const Segment ray = {{1.0f, 2.0f, 10.0f}, {0.5f, -1.0f, -30.0f}};
    for (u8 axis = 1; axis <= 4; ++axis)
    {
        state->gizmoAxis = axis;
        for (u32 local = 0; local <= 1; ++local)
        {
            state->gizmoLocalAxes = local;
            const Vector3 move = state->ComputeGizmoTranslation(ray, ray);
            EXPECT_EQ(move.GetLength(), 0.0f) << (int)axis;
        }
        const Vector3 factors = state->ComputeGizmoScale(ray, ray, {0.0f, 0.0f, 1.0f});
        EXPECT_EQ(factors, (Vector3{1.0f, 1.0f, 1.0f})) << (int)axis;
        const Quaternion turn = state->ComputeGizmoRotation(ray, ray);
        EXPECT_TRUE(turn.x == 0.0f && turn.y == 0.0f && turn.z == 0.0f && turn.w == 1.0f) << (int)axis;
    }
}

TEST_F(SceneEditorStateGizmoTest, TranslationCarriesTheWholeDisplacementToTheGizmoDepth)
{
    Object *object = Visible(0);
    Select(object);
    // The gizmo is halfway along the start ray: the far end's move of length 5 gives 2.5,
    // with the sign of its part along the axis.
    const Segment from = {{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -10.0f}};
    const struct
    {
        u8 axis;
        Vector3 end;
        Vector3 expected;
    } cases[] = {
        {1, {3.0f, 4.0f, -10.0f}, {2.5f, 0.0f, 0.0f}}, {1, {-3.0f, 4.0f, -10.0f}, {-2.5f, 0.0f, 0.0f}},
        {2, {3.0f, 4.0f, -10.0f}, {0.0f, 2.5f, 0.0f}}, {2, {3.0f, -4.0f, -10.0f}, {0.0f, -2.5f, 0.0f}},
        {3, {3.0f, 4.0f, -10.0f}, {0.0f, 0.0f, 2.5f}}, {0, {3.0f, 4.0f, -10.0f}, {0.0f, 0.0f, 0.0f}},
        {4, {3.0f, 4.0f, -10.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto &c : cases)
    {
        state->gizmoAxis = c.axis;
        GizmoExpectVector(state->ComputeGizmoTranslation(from, {from.start, c.end}), c.expected,
                          ("axis " + std::to_string(c.axis)).c_str());
    }

    // With local axes a turned object moves along its own X axis, here -Y.
    TurnAboutZ(object);
    state->gizmoAxis = 1;
    state->gizmoLocalAxes = 1;
    GizmoExpectVector(state->ComputeGizmoTranslation(from, {from.start, {3.0f, 4.0f, -10.0f}}),
                      {0.0f, 2.5f, 0.0f}, "local X");
    state->gizmoLocalAxes = 0;
    GizmoExpectVector(state->ComputeGizmoTranslation(from, {from.start, {3.0f, 4.0f, -10.0f}}),
                      {2.5f, 0.0f, 0.0f}, "world X");
    // A start ray of no length gives no move.
    GizmoExpectVector(
        state->ComputeGizmoTranslation({from.start, from.start}, {from.start, {3.0f, 4.0f, -10.0f}}),
        {0.0f, 0.0f, 0.0f}, "zero-length start ray");

    // A curve point moves along the world axes whatever the local axes say.
    state->ClearSelection(true);
    SelectCurvePoint({0.0f, 0.0f, 0.0f});
    state->gizmoLocalAxes = 1;
    GizmoExpectVector(state->ComputeGizmoTranslation(from, {from.start, {3.0f, 4.0f, -10.0f}}),
                      {2.5f, 0.0f, 0.0f}, "curve point");
}

TEST_F(SceneEditorStateGizmoTest, UniformScaleShrinksBy0Point9AtMostAndAxisScalesAreFree)
{
    Object *object = Visible(0);
    Select(object);
    // The pointer swings round: 5 units along the rays, from (0, 0, -5) to (0, 0, 5).
    const Segment from = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -10.0f}};
    const Segment to = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f}};
    state->gizmoAxis = 4;
    const f32 shrunk = 1.0f + -0.9f;
    EXPECT_EQ(state->ComputeGizmoScale(from, to, {0.0f, 0.0f, -1.0f}), (Vector3{shrunk, shrunk, shrunk}));
    EXPECT_EQ(state->ComputeGizmoScale(from, to, {0.0f, 0.0f, 1.0f}), (Vector3{11.0f, 11.0f, 11.0f}));
    // Across: the rays' points 5 units out are sqrt(50) apart; the drag runs against X, across
    // Y (which counts as along it) and along Z.
    const Segment across = {{0.0f, 0.0f, 0.0f}, {-10.0f, 0.0f, 0.0f}};
    const f32 amount = std::sqrt(50.0f);
    const struct
    {
        u8 axis;
        Vector3 expected;
    } cases[] = {
        {1, {1.0f - amount, 1.0f, 1.0f}}, {2, {1.0f, 1.0f + amount, 1.0f}}, {3, {1.0f, 1.0f, 1.0f + amount}},
        {0, {1.0f, 1.0f, 1.0f}},          {5, {1.0f, 1.0f, 1.0f}},
    };
    for (const auto &c : cases)
    {
        state->gizmoAxis = c.axis;
        GizmoExpectVector(state->ComputeGizmoScale(from, across, {0.0f, 0.0f, 1.0f}), c.expected,
                          ("axis " + std::to_string(c.axis)).c_str());
    }
    // A curve point is not scaled.
    state->ClearSelection(true);
    SelectCurvePoint({0.0f, 0.0f, 0.0f});
    state->gizmoAxis = 1;
    EXPECT_EQ(state->ComputeGizmoScale(from, across, {0.0f, 0.0f, 1.0f}), (Vector3{1.0f, 1.0f, 1.0f}));
}

TEST_F(SceneEditorStateGizmoTest, RotationAngleIsTheDisplacementFiveUnitsOut)
{
    Object *object = Visible(0);
    Select(object);
    const Segment from = {{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -10.0f}};
    // The pointer turns by 0.3 radians about the start: its points 5 units out are a chord
    // of 10 sin(0.15) apart.
    const f32 turn = 0.3f;
    const f32 angle = 10.0f * std::sin(turn * 0.5f);
    const auto dragTo = [&from, turn](f32 side) {
        return Segment{from.start,
                       from.start + Vector3{side * std::sin(turn), 0.0f, -std::cos(turn)} * 20.0f};
    };
    // About Y: (Y x -Z) . (+x) is negative, so a drag to +x turns by -angle.
    state->gizmoAxis = 2;
    Quaternion q = state->ComputeGizmoRotation(from, dragTo(1.0f));
    EXPECT_NEAR(q.y, std::sin(-angle * 0.5f), 1e-5f);
    EXPECT_NEAR(q.w, std::cos(angle * 0.5f), 1e-5f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    q = state->ComputeGizmoRotation(from, dragTo(-1.0f));
    EXPECT_NEAR(q.y, std::sin(angle * 0.5f), 1e-5f);

    // The sign comes from the object's own axis, the turn is about the world axis: turned,
    // the object's X is -Y, (-Y x -Z) . (-x) is negative.
    TurnAboutZ(object);
    state->gizmoAxis = 1;
    q = state->ComputeGizmoRotation(from, dragTo(-1.0f));
    EXPECT_NEAR(q.x, std::sin(-angle * 0.5f), 1e-5f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);

    // Other handles, no handle or no selected object: the identity.
    for (u8 axis : {0, 4})
    {
        state->gizmoAxis = axis;
        q = state->ComputeGizmoRotation(from, dragTo(1.0f));
        EXPECT_TRUE(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f) << (int)axis;
    }
    state->ClearSelection(true);
    state->gizmoAxis = 1;
    q = state->ComputeGizmoRotation(from, dragTo(1.0f));
    EXPECT_EQ(q.w, 1.0f);
}

// ---- Completeness ----

// Every gizmo operation under its name and with its arguments, checked when the tests are
// built: a missing, renamed or re-typed operation fails the build.
namespace SceneEditorStateGizmoOperations
{
using G = SceneEditorState;
QEL_EXPECT_OPERATION(&G::UpdateGizmoScale, void (G::*)());
QEL_EXPECT_OPERATION(&G::ComputeDropOffset, void (G::*)(Vector3 &, const Segment &, const Segment &));
QEL_EXPECT_OPERATION(&G::UpdateGizmoAxis, bool (G::*)());
QEL_EXPECT_OPERATION(&G::SetGizmoSpace, bool (G::*)(u32));
QEL_EXPECT_OPERATION(&G::SetGizmoMode, bool (G::*)(u32));
QEL_EXPECT_OPERATION(&G::RefreshGizmo, bool (G::*)());
QEL_EXPECT_OPERATION(&G::ComputeGizmoTranslation, Vector3 (G::*)(const Segment &, const Segment &));
QEL_EXPECT_OPERATION(&G::ComputeGizmoScale,
                     Vector3 (G::*)(const Segment &, const Segment &, const Vector3 &));
QEL_EXPECT_OPERATION(&G::ComputeGizmoRotation, Quaternion (G::*)(const Segment &, const Segment &));
} // namespace SceneEditorStateGizmoOperations
