// The editor's ray pick: which object, terrain chunk or ground point a pick segment finds, by
// edit mode, layer lock and volume, with the tests playing the editing tool that aims the
// segment from its camera.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
// Checks what one ray pick finds. A test builds a small scene of boxes, lights, sensors,
// projectors or terrain, sends a segment through it, and compares the picked object with the
// point, terrain chunk, subset, triangle or material the state keeps from that pick. The helpers
// refresh an object's bounds after shaping it, since a pick passes over an object whose bounds the
// ray misses. The fixture's camera is the scene's active one and is moved to the start of the
// segment before a pick, so distances from the eye and from the segment's start agree. Edit mode,
// current layer and grid stay as set, so tables of cases set what they vary before each pick.
class SceneEditorStatePickingTest : public SceneEditorStateFixture
{
  protected:
    void SetUp() override
    {
        SceneEditorStateFixture::SetUp();
        // This camera is an object of the scene like the others, yet it does not get in the way of
        // the picks, because the active camera is left out of them.
        camera = Visible(Object::kAttributeCamera, {0.0f, 0.0f, 0.0f});
        scene->SetActiveCamera(camera);
    }
    void TearDown() override
    {
        // The test owns the materials it asked the factory for, so it gives them back here, before
        // the base fixture takes its own set-up down.
        for (GFXMaterial *material : materials)
            material->Release();
        SceneEditorStateFixture::TearDown();
    }

    // The tool's pick: its camera moved to the segment's start, the segment set, the pick run.
    Object *PickAlong(const Vector3 &from, const Vector3 &to)
    {
        // The camera has to stand where the segment starts: a pick without an active camera finds
        // nothing, and the 20 unit fallback point of a miss is measured from the eye.
        MoveTo(camera, from);
        state->SetPickSegment({from, to});
        state->Pick();
        return state->GetPickedObject();
    }
    // A shape showing a box of the generator, `size` on each side, centred on the object.
    Object *Box(const Vector3 &position, f32 size = 2.0f)
    {
        GFXMesh *mesh =
            static_cast<GFXMesh *>(ResourceContext::Get().factory->CreateTemporaryResource(kResourceMesh));
        // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
        // functions returning void.
        EXPECT_NE(mesh, nullptr);
        EXPECT_TRUE(
            MeshGenerator::Get()->BuildBox(mesh->AddSubset(), {size, size, size}, {0.0f, 0.0f, 0.0f}));
        // The mesh bounds come from the subset just built, so they are updated before the mesh
        // goes into an object. With size 2 the box reaches 1 unit from the object's position on
        // each axis.
        mesh->UpdateBoundingVolumes();
        Object *object = ShapeWith(mesh);
        MoveTo(object, position);
        return object;
    }
    Object *Light(u16 type, const Vector3 &position)
    {
        Object *object = Visible(Object::kAttributeLight, position);
        static_cast<ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight))->type = type;
        // The bounds are recomputed once the type is set, because the pick looks at them before it
        // tries the light's own volume.
        object->UpdateBoundingVolumes();
        return object;
    }
    // An object with one sensor of the shape.
    Object *Sensor(u8 shape, const Vector3 &position)
    {
        Object *object = Visible(Object::kAttributeSensor, position);
        ObjectSensorAttributes *sensors = SensorsOf(object);
        s32 index = -1;
        // AddSensor hands back the slot of the new sensor through index, and the shape is then set
        // on that slot.
        EXPECT_TRUE(sensors->AddSensor(index));
        sensors->SetSensorShapeType(u32(index), shape);
        object->UpdateBoundingVolumes();
        return object;
    }
    static ObjectSensorAttributes *SensorsOf(Object *object)
    {
        return static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
    }
    // A projector at the position, its frustum 2 units deep.
    Object *Projector(const Vector3 &position)
    {
        Object *object = Visible(Object::kAttributeProjector, position);
        // The order matters: the clip distance shapes the frustum, and the bounds are refreshed
        // last. The object already has its position by then, as the tests use the corners of these
        // planes as points in the world.
        ProjectorOf(object)->SetMaxClipDistance(2.0f);
        ProjectorOf(object)->UpdateFrustum();
        object->UpdateBoundingVolumes();
        return object;
    }
    static ObjectProjectorAttributes *ProjectorOf(Object *object)
    {
        return static_cast<ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector));
    }
    // The projector's frustum corner on the near or far plane, at the left or right and the
    // bottom or top plane.
    static Vector3 Corner(Object *projector, bool far, bool right, bool top)
    {
        const Plane *planes = ProjectorOf(projector)->frustum.planes;
        Vector3 corner = {0.0f, 0.0f, 0.0f};
        // A corner is the one point shared by three planes, so far = true, right = false, top =
        // false gives the far left bottom corner. If the planes share no single point, the check
        // fails.
        EXPECT_TRUE(Plane::IntersectThreePlanes(planes[far ? Frustum::kFar : Frustum::kNear],
                                                planes[top ? Frustum::kTop : Frustum::kBottom],
                                                planes[right ? Frustum::kRight : Frustum::kLeft], corner));
        return corner;
    }
    GFXMaterial *NewMaterial()
    {
        GFXMaterial *material = static_cast<GFXMaterial *>(
            ResourceContext::Get().factory->CreateTemporaryResource(kResourceMaterial));
        EXPECT_NE(material, nullptr);
        // Recorded so that TearDown releases it; a test must not release the material itself.
        materials.push_back(material);
        return material;
    }
    static void ExpectPoint(const Vector3 &actual, const Vector3 &expected, const std::string &what)
    {
        // Each axis is compared on its own within 0.0001, and the text names the table row that
        // failed.
        EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
    }

    Object *camera = nullptr;
    // Holds one reference for each material made by NewMaterial until TearDown.
    std::vector<GFXMaterial *> materials;
};

const Vector3 kDown = {0.0f, -1.0f, 0.0f};
} // namespace

// Hits closer to the start than about 0.05 units are skipped, which shows as a limit on the
// squared distance between 0.0025 and 0.0036. For example, a start at z = 1.045 is 0.045 from A's
// front face, and 0.045 squared is 0.002.
TEST_F(SceneEditorStatePickingTest, AHitRightAtTheStartIsIgnoredAndTheOneBehindTaken)
{
    // Box A's front face at z = 1, box B's at z = -4.
    Object *a = Box({0.0f, 0.0f, 0.0f});
    Object *b = Box({0.0f, 0.0f, -5.0f});
    const struct
    {
        f32 startZ;
        Object *picked;
        f32 pointZ;
    } cases[] = {
        {1.045f, b, -4.0f}, // A at squared distance 0.002: ignored
        {1.05f, b, -4.0f},  // about 0.0025: still ignored
        {1.06f, a, 1.0f},   // 0.0036: taken
        {11.0f, a, 1.0f},
    };
    for (const auto &c : cases)
    {
        // When A is skipped its rear face at z = -1 is not taken in its place; the pick goes on to
        // B at z = -4.
        EXPECT_EQ(PickAlong({0.0f, 0.0f, c.startZ}, {0.0f, 0.0f, -20.0f}), c.picked) << c.startZ;
        ExpectPoint(state->GetPickedPoint(), {0.0f, 0.0f, c.pointZ}, std::to_string(c.startZ));
    }
}

// A later hit replaces the current one only if it is strictly nearer. Both boxes have their top at
// y = 1, so the ray meets them at the same distance of 9 and the first one is kept.
TEST_F(SceneEditorStatePickingTest, OfTwoHitsAtOneDistanceTheEarlierObjectStays)
{
    Object *first = Box({0.0f, 0.0f, 0.0f});
    Object *second = Box({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(PickAlong({0.0f, 10.0f, 0.0f}, {0.0f, -10.0f, 0.0f}), first);
    // Hiding the first box proves that the second was there to be hit all along, and that an
    // object without the visible flag is not picked.
    first->flags &= ~Object::kFlagVisible;
    EXPECT_EQ(PickAlong({0.0f, 10.0f, 0.0f}, {0.0f, -10.0f, 0.0f}), second);
}

// Runs each kind of volume through modes 0 to 40. Mode 0 admits all the rows, modes 7, 8, 9 and 11
// admit none of them, and from 15 on only the projector's edges are left.
TEST_F(SceneEditorStatePickingTest, EachVolumeTakesPartExactlyInItsEditModes)
{
    // One object per volume, 20 units apart on X, each met by a ray of its own straight down.
    struct Row
    {
        const char *name;
        Object *object;
        Vector3 aim;
        std::vector<u32> modes;
        // Also every mode from 15 on.
        bool fromFifteen;
    };
    // With 20 units between neighbours a ray aimed at one object cannot meet the next, so a
    // refused object shows up as no pick and not as another object.
    const auto at = [](u32 i) { return Vector3{20.0f * i, 0.0f, 0.0f}; };
    // A second camera is needed for this row, because the fixture's own is the active one and
    // cannot be picked.
    Object *camera2 = Visible(Object::kAttributeCamera, at(7));
    Object *group = Visible(Object::kAttributeGroup, at(4));
    Object *dummy = Visible(0, at(5));
    Object *sfx = Visible(Object::kAttributeSfx, at(6));
    Object *projector = Projector(at(8));
    // The middle of the projector's left-bottom edge along its depth.
    const Vector3 edge =
        (Corner(projector, false, false, false) + Corner(projector, true, false, false)) * 0.5f;
    const std::vector<Row> rows = {
        {"shape", Box(at(0)), at(0), {0, 5, 10, 12, 13, 14}, false},
        {"point light", Light(ObjectLightAttributes::kTypePoint, at(1)), at(1), {0, 3}, false},
        {"directional light",
         Light(ObjectLightAttributes::kTypeDirectional, at(2)),
         at(2) + Vector3{0.0f, 0.0f, -0.5f},
         {0, 3},
         false},
        {"sphere sensor", Sensor(ObjectSensor::kShapeSphere, at(3)), at(3), {0, 6}, false},
        {"group", group, at(4), {0, 2}, false},
        {"attribute-less", dummy, at(5), {0}, false},
        {"sfx", sfx, at(6), {0, 4}, false},
        {"camera", camera2, at(7), {0, 1}, false},
        {"projector edge", projector, edge, {0}, true},
    };
    for (const Row &row : rows)
    {
        // The range runs well past 15 so that the open-ended rule for the projector is seen to
        // hold beyond its first mode.
        for (u32 mode = 0; mode <= 40; ++mode)
        {
            state->SetEditMode(mode);
            // The expected answer comes from the row alone: the mode is in its list, or the row is
            // open from 15 on and the mode has reached that.
            const bool admitted = std::find(row.modes.begin(), row.modes.end(), mode) != row.modes.end() ||
                                  (row.fromFifteen && mode >= 15);
            // The ray is 10 units long and centred on the aim, from 5 above it to 5 below. The
            // light's aim lies half a unit along -Z, inside its cylinder, and the projector's lies
            // on an edge.
            Object *picked = PickAlong(row.aim + Vector3{0.0f, 5.0f, 0.0f}, row.aim + kDown * 5.0f);
            EXPECT_EQ(picked, admitted ? row.object : nullptr) << row.name << " in mode " << mode;
        }
    }
}

// The mode filters objects before distances are compared. In modes 0 and 3 the light wins at 1.5 +
// 0.2 = 1.7; modes 12 and 5 do not admit it, so the box's top at 1 is found behind it. Mode 7
// admits neither, and the point drops to the ground at y = 0.
TEST_F(SceneEditorStatePickingTest, EditModesChooseBetweenALightAndAShape)
{
    // A point light just above a box: its ball (radius 0.2) is met before the box's top.
    Object *box = Box({0.0f, 0.0f, 0.0f});
    Object *light = Light(ObjectLightAttributes::kTypePoint, {0.0f, 1.5f, 0.0f});
    const struct
    {
        u32 mode;
        Object *picked;
        f32 pointY;
    } cases[] = {{0, light, 1.7f}, {3, light, 1.7f}, {12, box, 1.0f}, {5, box, 1.0f}, {7, nullptr, 0.0f}};
    for (const auto &c : cases)
    {
        state->SetEditMode(c.mode);
        EXPECT_EQ(PickAlong({0.0f, 10.0f, 0.0f}, {0.0f, -10.0f, 0.0f}), c.picked) << c.mode;
        ExpectPoint(state->GetPickedPoint(), {0.0f, c.pointY, 0.0f}, std::to_string(c.mode));
    }
}

// The lock is looked up for the current layer and not for the layer of the object under the ray:
// the box stays as it is through the three cases, and only the current layer changes.
TEST_F(SceneEditorStatePickingTest, ALockedCurrentLayerPicksNoObjectButStillAPoint)
{
    Object *box = Box({3.0f, 0.0f, 0.0f});
    u16 second = 0;
    ASSERT_TRUE(state->AddLayer(second));
    ASSERT_TRUE(state->SetLayerLocked(second, true));
    const struct
    {
        u16 current;
        Object *picked;
        f32 pointY;
    } cases[] = {
        {0, box, 1.0f},
        {second, nullptr, 0.0f}, // the ground below the box
        {7, box, 1.0f},          // no such layer: nothing is locked
    };
    for (const auto &c : cases)
    {
        state->SetCurrentLayer(c.current);
        EXPECT_EQ(PickAlong({3.0f, 10.0f, 0.0f}, {3.0f, -10.0f, 0.0f}), c.picked) << c.current;
        ExpectPoint(state->GetPickedPoint(), {3.0f, c.pointY, 0.0f}, std::to_string(c.current));
        EXPECT_EQ(state->GetPickedTerrainChunk(), -1);
    }
}

// Terrain and objects compete by distance along the ray, and the result is either an object or a
// chunk index, with -1 for no chunk. A locked layer holds back objects only, so the ground under
// the locked box is still found.
TEST_F(SceneEditorStatePickingTest, TheTerrainTakesThePickWhenNearerThanEveryObject)
{
    // Two chunks of 16 side by side along X, flat at height 2, their objects at their centres.
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *terrain = scene->GetTerrain();
    for (u32 c = 0; c < 2; ++c)
    {
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        terrain->SetChunkBoundingBox(index, {{16.0f * c, 1.0f, 0.0f}, {16.0f * (c + 1), 3.0f, 16.0f}});
        terrain->SetChunkPosition(index, {16.0f * c + 8.0f, 0.0f, 8.0f});
        TerrainChunkHeights &heights = terrain->GetChunk(index)->heights;
        // A chunk 16 units wide needs 17 samples a side, one at each end of its 16 cells.
        ASSERT_TRUE(heights.SetResolution(17));
        for (u32 x = 0; x < 17; ++x)
            for (u32 z = 0; z < 17; ++z)
                heights.SetHeight(z, x, 2.0f);
        heights.ComputeNormals(false);
    }
    // The tree is built from the finished terrain, so chunks, heights and bounds have to be
    // complete before Build, and the tree has to be built before Update chooses what is drawn.
    terrain->ComputeBounds();
    terrain->SetNodeMeshResolution(16);
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
    // A near viewer that sees everything has both leaves drawn.
    Object *viewer = Make(Object::kAttributeCamera, 0);
    viewer->transform.SetTranslation({16.0f, 8.0f, 8.0f}, Transform::kGlobalSpace);
    ObjectCameraAttributes *view =
        static_cast<ObjectCameraAttributes *>(viewer->GetAttribute(Object::kKindCamera));
    // With a zero normal and a distance of 1 the plane equation gives 1 at any point, so each
    // point counts as in front of each plane and nothing is culled.
    for (Plane &plane : view->frustum.planes)
        plane = {0.0f, 0.0f, 0.0f, 1.0f};
    view->inverseViewPlaneScale = 1000.0f;
    Array<Object *> viewers;
    viewers.Add(viewer);
    terrain->GetChunkTree().Update(viewers);
    // The viewer serves only the one Update, so the list is emptied before the viewer is released.
    viewers.Clear(true);
    viewer->Release();
    // The picks below expect a hit in both chunks, so the test stops here unless both are drawn.
    ASSERT_EQ(terrain->GetChunkTree().GetDrawEntryCount(), 2u);

    // Its top is at y = -2 and the ground at y = 2, so a ray from y = 10 reaches the ground after
    // 8 units and the box only after 12.
    Box({20.0f, -3.0f, 8.0f}); // under the ground
    Object *above = Box({4.0f, 6.0f, 8.0f});
    u16 locked = 0;
    ASSERT_TRUE(state->AddLayer(locked));
    ASSERT_TRUE(state->SetLayerLocked(locked, true));
    const struct
    {
        const char *name;
        f32 x;
        u16 layer;
        Object *picked;
        s32 chunk;
        f32 pointY;
    } cases[] = {
        {"the second chunk over a buried box", 20.0f, 0, nullptr, 1, 2.0f},
        {"a box above the first chunk", 4.0f, 0, above, -1, 7.0f},
        {"the first chunk under a locked box", 4.0f, locked, nullptr, 0, 2.0f},
        {"off the terrain and the grid", 40.0f, 0, nullptr, -1, -10.0f},
    };
    for (const auto &c : cases)
    {
        state->SetCurrentLayer(c.layer);
        // In the last case no chunk lies under x = 40 and the ground point is off the grid, so the
        // result is the point 20 units ahead: 10 - 20 = -10.
        EXPECT_EQ(PickAlong({c.x, 10.0f, 8.0f}, {c.x, -10.0f, 8.0f}), c.picked) << c.name;
        EXPECT_EQ(state->GetPickedTerrainChunk(), c.chunk) << c.name;
        ExpectPoint(state->GetPickedPoint(), {c.x, c.pointY, 8.0f}, c.name);
    }
}

// Which camera is left out depends on the scene's active camera at the time of the pick and not on
// where the segment starts.
TEST_F(SceneEditorStatePickingTest, TheCurrentCameraIsNeverPicked)
{
    // The tool looks from a second camera through the first.
    Object *first = camera;
    Object *second = Visible(Object::kAttributeCamera, {0.0f, 0.0f, 10.0f});
    MoveTo(first, {0.0f, 0.0f, 0.0f});
    const Segment through = {{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -10.0f}};
    // The segment is set by hand because PickAlong would move the fixture's camera, which is the
    // target here.
    state->SetPickSegment(through);
    scene->SetActiveCamera(first);
    state->Pick();
    // The segment runs right through the first camera, but that one is active. The second is not
    // picked either, although its centre is where the segment starts.
    EXPECT_EQ(state->GetPickedObject(), nullptr);
    scene->SetActiveCamera(second);
    state->Pick();
    EXPECT_EQ(state->GetPickedObject(), first);
    ExpectPoint(state->GetPickedPoint(), {0.0f, 0.0f, 0.5f}, "on the camera's ball");
}

// The bounds act as a gate in front of the exact volume, so a volume reaching outside them cannot
// be picked there. At z = -0.95 the ray is inside the cylinder's length of 1 but outside the
// sphere's radius of 0.866; at z = -0.5 it passes both tests.
TEST_F(SceneEditorStatePickingTest, AnObjectWhoseBoundsTheRayMissesIsNotTested)
{
    // The directional light's cylinder reaches 1 unit along -Z; its bounds are the unit box
    // around it, whose sphere (radius 0.87) ends before the cylinder does.
    Object *light = Light(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 0.0f});
    ASSERT_NEAR(light->worldSphere.radius, 0.866f, 1e-3f);
    EXPECT_EQ(PickAlong({0.0f, 5.0f, -0.95f}, {0.0f, -5.0f, -0.95f}), nullptr)
        << "cylinder met, bounds missed";
    EXPECT_EQ(PickAlong({0.0f, 5.0f, -0.5f}, {0.0f, -5.0f, -0.5f}), light);
}

// When nothing is hit, the point is where the segment crosses y = 0, provided that |x| and |z| are
// at most grid size times spacing. Otherwise it lies 20 units from the eye along the segment,
// whatever the segment's length.
TEST_F(SceneEditorStatePickingTest, MissesFallOnTheGroundWithinTheGridOrAheadOfTheCamera)
{
    const Vector3 eye = {1.0f, 10.0f, 2.0f};
    // Computes the fallback point. For the segment that stops at y = 5 it gives y = 10 - 20 = -10,
    // which is past the segment's end.
    const auto ahead = [&eye](const Vector3 &to) { return eye + (to - eye).GetNormalized() * 20.0f; };
    const struct
    {
        const char *name;
        Vector3 to;
        u32 gridSize;
        f32 gridSpacing;
        Vector3 point;
    } cases[] = {
        {"up", {1.0f, 30.0f, 2.0f}, 20, 1.0f, {1.0f, 30.0f, 2.0f}},
        {"inside the grid", {9.0f, -10.0f, -2.0f}, 20, 1.0f, {5.0f, 0.0f, 0.0f}},
        {"on its edge", {39.0f, -10.0f, 2.0f}, 20, 1.0f, {20.0f, 0.0f, 2.0f}},
        {"x = 25", {49.0f, -10.0f, 2.0f}, 20, 1.0f, ahead({49.0f, -10.0f, 2.0f})},
        {"z = -25", {1.0f, -10.0f, -52.0f}, 20, 1.0f, ahead({1.0f, -10.0f, -52.0f})},
        {"wider spacing", {49.0f, -10.0f, 2.0f}, 20, 2.0f, {25.0f, 0.0f, 2.0f}},
        {"stops short", {1.0f, 5.0f, 2.0f}, 20, 1.0f, ahead({1.0f, 5.0f, 2.0f})},
        {"no length, no direction", eye, 20, 1.0f, eye},
    };
    for (const auto &c : cases)
    {
        state->SetGridSize(c.gridSize);
        state->SetGridSpacing(c.gridSpacing);
        EXPECT_EQ(PickAlong(eye, c.to), nullptr) << c.name;
        ExpectPoint(state->GetPickedPoint(), c.point, c.name);
        EXPECT_EQ(state->GetPickedTerrainChunk(), -1) << c.name;
        EXPECT_EQ(state->GetPickedSubset(), -1) << c.name;
        EXPECT_EQ(state->GetPickedMaterial(), nullptr) << c.name;
    }
}

// Without an active camera a pick clears the object but leaves the point of the last pick
// untouched.
TEST_F(SceneEditorStatePickingTest, WithoutACameraTheSizedVolumesAndTheGroundRuleRest)
{
    Object *dummy = Visible(0, {0.0f, 0.0f, -20.0f});
    Object *sfx = Visible(Object::kAttributeSfx, {0.0f, 0.0f, -40.0f});
    MoveTo(camera, {0.0f, 0.0f, 0.0f});
    const Segment ray = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -100.0f}};
    state->SetPickSegment(ray);
    state->Pick();
    EXPECT_EQ(state->GetPickedObject(), dummy);
    // With the nearer object hidden the same ray reaches the one at z = -40, so both are known to
    // be pickable while there is a camera.
    dummy->flags &= ~Object::kFlagVisible;
    state->Pick();
    EXPECT_EQ(state->GetPickedObject(), sfx);

    scene->SetActiveCamera(nullptr);
    // A value no pick along this ray would produce, so that finding it again proves the point was
    // not written.
    state->pickedPoint = {7.0f, 8.0f, 9.0f};
    // Made visible again, so that the empty result can only come from the missing camera.
    dummy->flags |= Object::kFlagVisible;
    state->Pick();
    EXPECT_EQ(state->GetPickedObject(), nullptr);
    EXPECT_EQ(state->GetPickedPoint(), (Vector3{7.0f, 8.0f, 9.0f})) << "kept";
}

// A picked shape also tells which part was hit: the triangle index counts within its subset, and
// the material is the instance's entry for that subset, or null where its table has none.
TEST_F(SceneEditorStatePickingTest, APickedShapeGivesItsSubsetTriangleAndMaterial)
{
    // Two unit quads facing +Z, subset 0 at z = 0 on the left, subset 1 at z = -1 on the
    // right; each quad is the triangle below its diagonal, then the one above.
    GFXMesh *mesh =
        static_cast<GFXMesh *>(ResourceContext::Get().factory->CreateTemporaryResource(kResourceMesh));
    ASSERT_NE(mesh, nullptr);
    for (u32 s = 0; s < 2; ++s)
    {
        const f32 x0 = s == 0 ? -2.0f : 0.0f, z = -f32(s);
        const f32 corners[6][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 0}, {2, 2}, {0, 2}};
        GFXVertexBuffer *vertices = nullptr;
        ASSERT_TRUE(
            GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, kGFXBufferStatic, 0, 6, &vertices));
        ASSERT_TRUE(vertices->Lock(kGFXLockWrite, 0, 0, 0));
        for (u32 i = 0; i < 6; ++i)
        {
            // The vertex is found by the buffer's stride and each component by its offset, so the
            // test does not depend on how the format lays them out.
            u8 *vertex = vertices->GetLockPointer() + i * vertices->GetStride();
            const f32 position[3] = {x0 + corners[i][0], corners[i][1] - 1.0f, z};
            const f32 normal[3] = {0.0f, 0.0f, 1.0f};
            std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexPosition), position,
                        sizeof(position));
            std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexNormal), normal, sizeof(normal));
        }
        vertices->Unlock();
        mesh->AddSubset()->SetVertexBuffer(vertices);
        // The test gives up the reference it got from Create once the subset has the buffer.
        vertices->Release();
    }
    mesh->UpdateBoundingVolumes();
    Object *shape = ShapeWith(mesh);
    GFXMaterial *material = NewMaterial();
    GFXMeshInstance *instance =
        static_cast<ObjectShapeAttributes *>(shape->GetAttribute(Object::kKindShape))->GetMeshInstance();
    // Setting entry 0 makes the table one entry long, which leaves subset 1 without an entry and
    // gives the null materials below.
    instance->SetSubsetMaterial(0, material);
    ASSERT_EQ(instance->GetSubsetMaterialCount(), 1u);

    const struct
    {
        f32 x, y;
        s32 subset, triangle;
        GFXMaterial *material;
    } cases[] = {
        {-0.5f, -0.5f, 0, 0, material}, {-1.5f, 0.5f, 0, 1, material},
        {1.5f, -0.5f, 1, 0, nullptr}, // beyond the instance's material table
        {1.5f, 0.5f, 1, 0, nullptr},  // on the diagonal: the first triangle
        {0.5f, 0.5f, 1, 1, nullptr},
    };
    for (const auto &c : cases)
    {
        // Taking x from the quad's left side and y from its bottom tells the triangle. For example
        // (-0.5, -0.5) is (1.5, 0.5) in the left quad, below the diagonal, so triangle 0; (0.5,
        // 0.5) is (0.5, 1.5) in the right quad, above it, so triangle 1.
        EXPECT_EQ(PickAlong({c.x, c.y, 5.0f}, {c.x, c.y, -5.0f}), shape) << c.x << ", " << c.y;
        EXPECT_EQ(state->GetPickedSubset(), c.subset) << c.x << ", " << c.y;
        EXPECT_EQ(state->GetPickedTriangle(), c.triangle) << c.x << ", " << c.y;
        EXPECT_EQ(state->GetPickedMaterial(), c.material) << c.x << ", " << c.y;
    }
    // A miss clears the subset and the material.
    EXPECT_EQ(PickAlong({9.0f, 9.0f, 5.0f}, {9.0f, 9.0f, -5.0f}), nullptr);
    EXPECT_EQ(state->GetPickedSubset(), -1);
    EXPECT_EQ(state->GetPickedMaterial(), nullptr);
}

// Here the reported point shows which volume answered and how its distance is measured. The ray
// along the light's cylinder gives the middle at z = -0.5 and not the end it enters by.
TEST_F(SceneEditorStatePickingTest, LightsAndSensorsArePickedThroughTheirOwnVolumes)
{
    // Cylinders measure to their middle, spheres and boxes to where the ray enters.
    Object *directional = Light(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 0.0f});
    Object *capsule = Sensor(ObjectSensor::kShapeCapsule, {20.0f, 0.0f, 0.0f});
    // A box sensor 6 long on its own Z, turned a quarter about Y so that it lies along X.
    Object *box = Sensor(ObjectSensor::kShapeBox, {40.0f, 0.0f, 0.0f});
    SensorsOf(box)->SetSensorBox(0, {{-0.5f, -0.5f, -3.0f}, {0.5f, 0.5f, 3.0f}});
    Quaternion quarter;
    quarter.SetFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    box->transform.SetRotation(quarter, Transform::kParentSpace);
    // The turn has to reach the world transform before the bounds are computed from it.
    box->UpdateTransforms(true);
    box->UpdateBoundingVolumes();
    // A sensor of a shape picking does not know (as large as a sphere of radius 2), then a
    // sphere sensor of radius 1.
    Object *mixed = Sensor(7, {60.0f, 0.0f, 0.0f});
    SensorsOf(mixed)->SetSensorSphere(0, {{0.0f, 0.0f, 0.0f}, 2.0f});
    s32 sphere = -1;
    ASSERT_TRUE(SensorsOf(mixed)->AddSensor(sphere));
    // Updated last, so that the bounds cover both sensors.
    mixed->UpdateBoundingVolumes();

    const struct
    {
        const char *name;
        Vector3 from, to;
        Object *picked;
        Vector3 point;
    } cases[] = {
        {"across the cylinder", {5.0f, 0.0f, -0.5f}, {-5.0f, 0.0f, -0.5f}, directional, {0.0f, 0.0f, -0.5f}},
        {"along it, in front", {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -5.0f}, directional, {0.0f, 0.0f, -0.5f}},
        {"behind the light", {0.0f, 5.0f, 0.5f}, {0.0f, -5.0f, 0.5f}, nullptr, {0.0f, 0.0f, 0.5f}},
        {"capsule", {20.0f, 5.0f, 0.0f}, {20.0f, -5.0f, 0.0f}, capsule, {20.0f, 0.0f, 0.0f}},
        {"box along its length", {42.5f, 5.0f, 0.0f}, {42.5f, -5.0f, 0.0f}, box, {42.5f, 0.5f, 0.0f}},
        {"box off its width", {40.0f, 5.0f, 2.5f}, {40.0f, -5.0f, 2.5f}, nullptr, {40.0f, -15.0f, 2.5f}},
        {"unknown shape, then a sphere",
         {60.0f, 5.0f, 0.0f},
         {60.0f, -5.0f, 0.0f},
         mixed,
         {60.0f, 1.0f, 0.0f}},
    };
    for (const auto &c : cases)
    {
        // The box cases tell whether the turn is used: x = 42.5 is inside only along the turned
        // length of 3, and z = 2.5 would be inside only without the turn. For the last object y =
        // 1 is the sphere sensor's surface; the larger unknown shape would have given 2.
        EXPECT_EQ(PickAlong(c.from, c.to), c.picked) << c.name;
        ExpectPoint(state->GetPickedPoint(), c.point, c.name);
    }
}

// Only the lines between the frustum's corners can be hit, so a ray through its interior that
// touches none of them finds nothing.
TEST_F(SceneEditorStatePickingTest, AProjectorIsPickedOnTheEdgesOfItsFrustum)
{
    Object *projector = Projector({0.0f, 0.0f, 0.0f});
    const Vector3 nearLeftBottom = Corner(projector, false, false, false);
    const Vector3 farLeftBottom = Corner(projector, true, false, false);
    const Vector3 farRightTop = Corner(projector, true, true, true);
    const Vector3 farLeftTop = Corner(projector, true, false, true);
    // The mean of four corners, two near and two far on opposite sides, lies in the middle of the
    // frustum.
    const Vector3 inside = (nearLeftBottom + Corner(projector, false, true, true) +
                            Corner(projector, true, false, false) + farRightTop) *
                           0.25f;
    const Vector3 sideMiddle = (nearLeftBottom + farLeftBottom) * 0.5f;
    const Vector3 farMiddle = (farLeftBottom + farLeftTop) * 0.5f;
    // Perpendicular rays through the middle of an edge pick the projector at that middle.
    const struct
    {
        const char *name;
        Vector3 through;
        Object *picked;
    } cases[] = {
        {"a long edge", sideMiddle, projector},
        {"a far edge", farMiddle, projector},
        {"the inside, away from the edges", inside, nullptr},
    };
    for (const auto &c : cases)
    {
        const Vector3 start = {c.through.x - 5.0f, c.through.y, c.through.z};
        const Vector3 end = {c.through.x + 5.0f, c.through.y, c.through.z};
        EXPECT_EQ(PickAlong(start, end), c.picked) << c.name;
        // The point is compared only for a hit, since after a miss it follows the ground and
        // fallback rule.
        if (c.picked)
            ExpectPoint(state->GetPickedPoint(), c.through, c.name);
    }

    // A side plane without a normal meets the others in no corner: no edges to pick.
    ProjectorOf(projector)->frustum.planes[Frustum::kRight] = {0.0f, 0.0f, 0.0f, 0.0f};
    // This is the ray that picked the left bottom edge before. That edge does not touch the right
    // plane, so one corner that cannot be found takes all the edges away.
    EXPECT_EQ(PickAlong({sideMiddle.x - 5.0f, sideMiddle.y, sideMiddle.z},
                        {sideMiddle.x + 5.0f, sideMiddle.y, sideMiddle.z}),
              nullptr);
}

// The collection filters by kind as well as by place: the light at z = -5 is on the segment but is
// no shape, and the box at x = 9 is a shape but off the segment. The return value tells whether
// something was found.
TEST_F(SceneEditorStatePickingTest, CollectingOnTheSegmentAsksTheScene)
{
    Object *near = Box({0.0f, 0.0f, 0.0f});
    Visible(Object::kAttributeLight, {0.0f, 0.0f, -5.0f});
    Box({9.0f, 0.0f, 0.0f});
    Array<Object *, kMemObjects> out;
    EXPECT_TRUE(state->CollectObjectsOnSegment(Object::kAttributeShape, {{0, 0, 5}, {0, 0, -9}}, out));
    ASSERT_EQ(out.count, 1u);
    EXPECT_EQ(out.items[0], near);
    out.Clear(true);
    EXPECT_FALSE(state->CollectObjectsOnSegment(Object::kAttributeShape, {{0, 9, 5}, {0, 9, -9}}, out));
    // A state without a scene collects nothing and picks nothing.
    SceneEditorState detached;
    EXPECT_FALSE(detached.CollectObjectsOnSegment(SceneEditorState::kAllKinds, {{0, 0, 5}, {0, 0, -9}}, out));
    EXPECT_EQ(out.count, 0u);
    // The array is emptied between uses, so that each count belongs to the calls after it.
    out.Clear(true);
    detached.SetPickSegment({{0, 0, 5}, {0, 0, -9}});
    // As with a scene that has no camera, the pick has to leave this marker value alone.
    detached.pickedPoint = {1.0f, 2.0f, 3.0f};
    detached.Pick();
    EXPECT_EQ(detached.GetPickedObject(), nullptr);
    EXPECT_EQ(detached.GetPickedTerrainChunk(), -1);
    EXPECT_EQ(detached.GetPickedPoint(), (Vector3{1.0f, 2.0f, 3.0f}));
}
