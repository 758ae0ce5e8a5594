// View set-up and visibility: the aspect and failures of SetupView, query candidates, the
// lights collected and their records, opacity along the parent chain, and the filing of
// lights for an object or a box.
#include <cmath>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
using RendererVisibilityTest = RendererFixture;

// Compares pointers, not contents, so an equal copy of an object does not count; an empty list
// gives false.
bool Holds(const Array<Object *> &list, const Object *object)
{
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i] == object)
            return true;
    }
    return false;
}

// Calls SetupView directly and changes one input at a time, so each false result has a single
// cause.
TEST_F(RendererVisibilityTest, SetupViewAspectAndFailures)
{
    // SetupView is called here without Collect, so the test gives the renderer its scene by hand.
    renderer->scene = scene;
    // A reference to the render target's own viewport: each assignment below changes what the next
    // SetupView call reads.
    GFXViewport &viewport = device->GetMainRenderTarget()->viewport;
    viewport = {0.0f, 0.0f, 0.5f, 1.0f};
    ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
    // Aspect value (64 x 1) / (64 x 0.5) = 2: x is scaled twice as much as y.
    const Matrix44 &projection = device->projectionMatrix;
    // m[0] scales x and m[5] scales y, so their ratio shows the aspect whatever the field of view
    // is.
    EXPECT_NEAR(projection.m[0] / projection.m[5], 2.0f, 1e-5f);
    // The width is small but not zero: 64 x 0.0005 = 0.032 of a pixel. A test for exactly 0 would
    // let it through.
    viewport.width = 0.0005f;
    EXPECT_FALSE(renderer->SetupView(camera, nullptr, nullptr)) << "a viewport of no width";
    // Restores the full viewport, so that the next two failures can come only from the object
    // passed as camera.
    viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    Object *plain = Place(0, {0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(renderer->SetupView(plain, nullptr, nullptr)) << "no camera attributes";
    EXPECT_FALSE(renderer->SetupView(nullptr, nullptr, nullptr));
    // A far plane replaces the frustum's.
    const Plane far = {0.0f, 0.0f, 1.0f, 3.0f};
    ASSERT_TRUE(renderer->SetupView(camera, nullptr, &far));
    // Compared exactly, because the d of the plane passed in has to arrive unchanged.
    EXPECT_EQ(renderer->viewFrustum.planes[Frustum::kFar].d, 3.0f);
}

// Three visible shapes differ in one respect each, so the candidate list shows which property
// keeps a shape out of the occlusion queries.
TEST_F(RendererVisibilityTest, QueryCandidatesSkipAlwaysDrawnObjectsAndThoseAroundTheCamera)
{
    Object *plain = PlaceShape({0.0f, 0.0f, 0.0f});
    Object *always = PlaceShape({2.0f, 0.0f, 0.0f});
    always->flags |= Object::kFlagCannotBeOccluded;
    // The camera stands inside this one's box.
    Object *around = PlaceShape({0.0f, 0.0f, 10.0f}, nullptr, NewBox(6.0f));
    Collect();
    // A reference to the camera's live list, so the checks see what Collect left there.
    const Array<Object *> &candidates = cameraAttributes->occlusionCandidates;
    // The occlusion manager drops the candidates when it issues; look before that.
    EXPECT_TRUE(Holds(candidates, plain) || renderer->visibleShapes.count == 3);
    EXPECT_FALSE(Holds(candidates, always));
    EXPECT_FALSE(Holds(candidates, around));
    EXPECT_TRUE(Holds(candidates, plain));
    // Being left out of the queries must not remove the object from drawing: it is still in the
    // visible list.
    EXPECT_TRUE(Holds(renderer->visibleShapes, always));
    // A secondary view makes no candidate.
    cameraAttributes->occlusionCandidates.Clear(false);
    // The list was emptied just before, so a count of 0 afterwards shows that this pass added
    // nothing, not that old entries were dropped.
    Collect(false);
    EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 0u);
}

// Follows lights through three stages: Collect picks the objects, builds one record for each, and
// AddLightsForObject files the records in the device's lists.
TEST_F(RendererVisibilityTest, LightsCollectedAndTheirRecords)
{
    // Camera at z = 10 looking down -Z: a point light behind it is outside the frustum.
    Object *directional = PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 50.0f});
    // Stands at the same place as the directional light above, so only the type can explain why
    // one is collected and the other is not.
    Object *pointOut = PlaceLight(ObjectLightAttributes::kTypePoint, {0.0f, 0.0f, 50.0f});
    Object *pointIn =
        PlaceLight(ObjectLightAttributes::kTypePoint, {1.0f, 2.0f, 0.0f}, 0x80FF40FFu, 0x1 | 0x4 | 0x300);
    // Only the lowest byte, the alpha, is set; the three colour bytes are 0.
    Object *black = PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 0.0f}, 0x000000FFu);
    // Has 0x1 but lacks 0x4, which the collected point light above carries.
    Object *disabled =
        PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 0.0f}, 0xFFFFFFFFu, 0x1);
    // A plain reciprocal of this range would be ten million; the record is expected to hold 0
    // instead.
    LightOf(directional)->range = 1e-7f;
    // Half faded: the colour is scaled by the opacity.
    pointIn->flags |= Object::kFlagDistanceClipping;
    pointIn->clippingFadeFactor = 0.5f;
    Collect();
    EXPECT_TRUE(Holds(renderer->lightObjects, directional)) << "directional lights need no frustum";
    EXPECT_FALSE(Holds(renderer->lightObjects, pointOut));
    EXPECT_TRUE(Holds(renderer->lightObjects, black)) << "collected, though black";
    EXPECT_FALSE(Holds(renderer->lightObjects, disabled)) << "not dynamic";
    // The two lists run in parallel: record i describes light object i. The loop below depends on
    // that to pair them.
    ASSERT_EQ(renderer->lights.count, renderer->lightObjects.count);
    for (u32 i = 0; i < renderer->lights.count; ++i)
    {
        const GFXLight &record = renderer->lights.items[i];
        const Object *object = renderer->lightObjects.items[i];
        if (object == directional)
        {
            EXPECT_EQ(record.type, ObjectLightAttributes::kTypeDirectional);
            EXPECT_EQ(record.range, 0.0f) << "inverse range 0 for a vanishing range";
            const Vector3 z = directional->transform.GetGlobalZAxis();
            // A directional record stores the light's negated z axis in the vector, where a point
            // light stores its position.
            EXPECT_FLOAT_EQ(record.vector.z, -z.z);
        }
        else if (object == pointIn)
        {
            EXPECT_EQ(record.type, ObjectLightAttributes::kTypePoint);
            // The light was made with 0x1, 0x4 and 0x300; only the 0x300 part is carried into the
            // record.
            EXPECT_EQ(record.flags, 0x300);
            EXPECT_FLOAT_EQ(record.vector.x, 1.0f);
            EXPECT_FLOAT_EQ(record.vector.y, 2.0f);
            // The record holds the inverse of the world range, so a range of 5 is stored as 0.2.
            EXPECT_NEAR(record.range, 1.0f / LightOf(pointIn)->GetWorldRange(), 1e-6f);
            // Byte by byte from 0x80FF40FF at opacity 0.5: 0x80 gives 0x40, 0xFF gives 0x7F (127.5
            // cut down), 0x40 gives 0x20, 0xFF gives 0x7F.
            EXPECT_EQ(record.color, 0x407F207Fu) << "every channel halved, alpha too";
        }
    }
    // The black light never reaches the device.
    Object *shape = PlaceShape({0.0f, 0.0f, 0.0f});
    device->ClearLights();
    // Works from the records of the last Collect, so the shape can be placed after it. The mask
    // 0xFFFF leaves the choice to the other rules.
    renderer->AddLightsForObject(shape, {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}}, 0xFFFF);
    // With alpha in the lowest byte, a value of 0x100 or more means that at least one colour byte
    // is not 0.
    for (u32 i = 0; i < device->directionalLights.count; ++i)
        EXPECT_GE(device->directionalLights.items[i]->color, 0x100u);
    // Two directional lights were collected, but the black one is dropped at this stage, which
    // leaves one.
    EXPECT_EQ(device->directionalLights.count, 1u);
    EXPECT_EQ(device->secondPointLights.count, 1u) << "flag 0x100 files it in the second list";
    device->ClearLights();
}

// The children keep their own flags and opacity throughout; only the parent changes between the
// passes, so each result comes from the chain.
TEST_F(RendererVisibilityTest, ZeroOpacityInTheChainHidesObjectsAndLights)
{
    Object *parent = Place(Object::kAttributeGroup, {0.0f, 0.0f, 0.0f});
    // The parent is made visible so that in the first pass only its opacity of 0 can hide the
    // children.
    parent->flags |= Object::kFlagVisible | Object::kFlagDistanceClipping;
    parent->clippingFadeFactor = 0.0f;
    Object *shape = PlaceShape({0.0f, 0.0f, 0.0f});
    Object *light = PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(shape, true, ObjectGroupAttributes::kAppend));
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(light, true, ObjectGroupAttributes::kAppend));
    Collect();
    EXPECT_FALSE(Holds(renderer->visibleShapes, shape));
    EXPECT_FALSE(Holds(renderer->lightObjects, light));
    // Full opacity brings both children back, which shows that the first result did not come from
    // being in a group.
    parent->clippingFadeFactor = 1.0f;
    Collect();
    EXPECT_TRUE(Holds(renderer->visibleShapes, shape));
    EXPECT_TRUE(Holds(renderer->lightObjects, light));
    // An invisible ancestor hides them too.
    parent->flags &= ~Object::kFlagVisible;
    Collect();
    EXPECT_FALSE(Holds(renderer->visibleShapes, shape));
}

// One Collect supplies the lights for all rows; each row then places a shape and files lights for
// it by distance and by mask.
TEST_F(RendererVisibilityTest, PointLightsReachObjectsAndBoxesWithinRange)
{
    // Range 5 (world range of a unit-scale light).
    Object *light = PlaceLight(ObjectLightAttributes::kTypePoint, {0.0f, 0.0f, 0.0f});
    Object *mask = PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 0.0f});
    // Answers to mask bit 0x2 only, so the rows can select this light and the point light
    // separately.
    LightOf(mask)->clipMaskBits = 0x2;
    Collect();
    ASSERT_TRUE(Holds(renderer->lightObjects, light));
    // The box is in the object's own space: it stays the same in each row while the shape's
    // position moves it.
    const BoundingBox unit = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    // For z = 8 the sphere around the unit box has radius 1.73, so its nearest point is 6.27 away,
    // beyond 5. For z = 5.5 it comes as near as 3.77.
    const struct
    {
        Vector3 position;
        u32 mask;
        u32 points;
        u32 directional;
    } rows[] = {
        {{0.0f, 0.0f, 3.0f}, 0x1, 1, 0}, // centre within range
        {{0.0f, 0.0f, 5.5f}, 0x1, 1, 0}, // centre beyond, near face within range
        {{0.0f, 0.0f, 8.0f}, 0x1, 0, 0}, // sphere out of reach
        {{0.0f, 0.0f, 3.0f}, 0x2, 0, 1}, // the mask selects only the directional light
        {{0.0f, 0.0f, 3.0f}, 0x3, 1, 1},
    };
    for (const auto &row : rows)
    {
        Object *shape = PlaceShape(row.position);
        // Filing adds to the device's lists, so without this the counts would include lights from
        // earlier rows.
        device->ClearLights();
        renderer->AddLightsForObject(shape, unit, row.mask);
        EXPECT_EQ(device->pointLights.count, row.points) << row.position.z << " mask " << row.mask;
        EXPECT_EQ(device->directionalLights.count, row.directional) << row.position.z;
    }
    // A box by its squared distance: within 5 of (0, 0, 0), then just beyond.
    device->ClearLights();
    // The corner nearest the light is (3, 3, 0): 9 + 9 = 18, under the squared range of 25.
    renderer->AddLightsForBox({{3.0f, 3.0f, 0.0f}, {6.0f, 6.0f, 1.0f}});
    EXPECT_EQ(device->pointLights.count, 1u);
    device->ClearLights();
    // Here the nearest corner is (4, 4, 0): 16 + 16 = 32, over 25, although each axis alone is
    // within 5.
    renderer->AddLightsForBox({{4.0f, 4.0f, 0.0f}, {6.0f, 6.0f, 1.0f}});
    EXPECT_EQ(device->pointLights.count, 0u);
    device->ClearLights();
}

TEST_F(RendererVisibilityTest, FrustumTestsAndPlaneFromNormalAndPoint)
{
    // Sets up the view frustum that the object and box tests below read; shapes placed later are
    // tested against it.
    Collect();
    EXPECT_TRUE(Renderer::IsPointInBox({{0, 0, 0}, {1, 1, 1}}, {1.0f, 0.0f, 0.5f})) << "bounds inclusive";
    EXPECT_FALSE(Renderer::IsPointInBox({{0, 0, 0}, {1, 1, 1}}, {1.01f, 0.0f, 0.5f}));
    Object *front = PlaceShape({0.0f, 0.0f, 0.0f});
    // The camera is at z = 10 looking down -Z, so z = 30 is behind it.
    Object *behind = PlaceShape({0.0f, 0.0f, 30.0f});
    EXPECT_TRUE(renderer->IsObjectInFrustum(front));
    EXPECT_FALSE(renderer->IsObjectInFrustum(behind));
    // The box is given in local space and the transform places it, so one box passes or fails by
    // the transform alone.
    EXPECT_TRUE(renderer->IsBoxInFrustum({{-1, -1, -1}, {1, 1, 1}}, front->transform));
    EXPECT_FALSE(renderer->IsBoxInFrustum({{-1, -1, -1}, {1, 1, 1}}, behind->transform));
    Plane plane;
    // The normal (0, 2, 0) is brought to unit length, (0, 1, 0); then d = -(1 x 3) = -3.
    Plane::FromNormalAndPoint(plane, {0.0f, 2.0f, 0.0f}, {0.0f, 3.0f, 0.0f});
    EXPECT_FLOAT_EQ(plane.b, 1.0f);
    EXPECT_FLOAT_EQ(plane.d, -3.0f);
    Plane::FromNormalAndPoint(plane, {0.0f, 1e-6f, 0.0f}, {0.0f, 3.0f, 0.0f});
    EXPECT_EQ(plane.b, 0.0f) << "a vanishing normal becomes zero";
}

// Builds a sector tree with a potentially visible set, then compares two shapes on the far side of
// a wall that differ mainly in the flag.
TEST_F(RendererVisibilityTest, AlwaysDrawnObjectsIgnoreTheVisibleSetOfTheCameraSector)
{
    // Small boxes at both ends of z so the tree splits along z first, and a wall at z = 0 whose
    // colour stream makes it an occluder that hides one half from the other.
    for (f32 x : {-50.0f, 50.0f})
        for (f32 z : {-150.0f, -100.0f, 100.0f, 150.0f})
            PlaceShape({x, 0.0f, z});
    GFXMesh *wallMesh =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    ASSERT_NE(wallMesh, nullptr);
    owned.push_back(wallMesh);
    ASSERT_TRUE(MeshGenerator::Get()->BuildBox(wallMesh->AddSubset(), {120.0f, 120.0f, 1.0f}, {0, 0, 0}));
    // The mesh was filled by hand, so its bounds have to be brought up to date before an object
    // uses it.
    wallMesh->UpdateBoundingVolumes();
    Object *wall = PlaceShape({0.0f, 0.0f, 0.0f}, nullptr, wallMesh);
    GFXVertexBuffer *colours = nullptr;
    // Sized from the wall's own vertex buffer, so that there is one colour for each vertex.
    ASSERT_TRUE(GFXVertexBuffer::Create(3, 0, 0, wallMesh->GetSubset(0)->GetVertexBuffer()->GetVertexCount(),
                                        &colours));
    ShapeOf(wall)->GetMeshInstance()->SetVertexColors(0, colours);
    // Gives up the test's own reference once the stream is attached to the mesh instance.
    colours->Release();
    Object *hidden = PlaceShape({0.0f, 0.0f, -120.0f});
    Object *always = PlaceShape({1.0f, 0.0f, -120.0f});
    always->flags |= Object::kFlagCannotBeOccluded;
    SceneSectorManager *sectors = scene->GetSectorManager();
    ASSERT_NE(sectors, nullptr);
    // Depth and sample count are set first because the sectorizing call below builds with them.
    sectors->SetMaxDepth(5);
    sectors->SetPVSSampleCount(4);
    ASSERT_TRUE(sectors->SectorizeWithPVS());
    // Files both shapes in the finished tree; the check of hidden->sector below needs a valid
    // index.
    for (Object *object : {hidden, always})
        sectors->UpdateObjectSector(object, &object->worldBox);

    // Puts the camera on the opposite side of the wall from the two shapes at z = -120.
    MoveTo(camera, {0.0f, 0.0f, 120.0f});
    Collect();
    const s32 from = sectors->FindSector(camera->transform.GetGlobalTranslation());
    // A negative index means no sector, so it is ruled out before the cast to unsigned below.
    ASSERT_GE(from, 0);
    const SceneSectorPVS *pvs = sectors->GetSector(u32(from)).pvs;
    ASSERT_NE(pvs, nullptr);
    ASSERT_GE(hidden->sector, 0);
    // Confirms the premise first: without it, the shape could be missing from the list for some
    // other reason.
    ASSERT_FALSE(pvs->IsVisible(u32(hidden->sector))) << "the wall hides that side";
    EXPECT_FALSE(Holds(renderer->visibleShapes, hidden));
    EXPECT_TRUE(Holds(renderer->visibleShapes, always));
    EXPECT_FALSE(Holds(cameraAttributes->occlusionCandidates, always));
}

// Checks both effects of the near plane, on the stored frustum and on the device's projection, and
// that a later call without a plane undoes the second.
TEST_F(RendererVisibilityTest, ANearPlaneBecomesTheObliqueClipPlane)
{
    renderer->scene = scene;
    // A mirror plane through z = -2, facing the camera.
    const Plane mirror = {0.0f, 0.0f, 1.0f, 2.0f};
    ASSERT_TRUE(renderer->SetupView(camera, &mirror, nullptr));
    const Plane &near = renderer->viewFrustum.planes[Frustum::kNear];
    // The plane is z + 2 = 0, with the camera at z = 10 on its positive side (10 + 2 = 12). Its
    // four values must be stored unchanged.
    EXPECT_TRUE(near.a == 0.0f && near.b == 0.0f && near.c == 1.0f && near.d == 2.0f);
    // The projection is the correction times the camera's; without the plane it is the
    // camera's own.
    Matrix44 correction, expected;
    // The correction is derived from the view-projection matrix and then multiplied in front of
    // the projection; the test repeats that order.
    correction.SetObliqueNearPlane(cameraAttributes->viewProjectionMatrix, Vector4{0.0f, 0.0f, 1.0f, 2.0f},
                                   false);
    expected.Multiply(correction, cameraAttributes->projectionMatrix);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(device->projectionMatrix.m[i], expected.m[i], 1e-5f) << i;
    // Guards the loop above: if the correction changed nothing, the comparison would pass without
    // proving anything.
    EXPECT_NE(device->projectionMatrix.m[10], cameraAttributes->projectionMatrix.m[10]);
    // Same camera, no plane: the projection has to match exactly, with no trace of the oblique one
    // left.
    ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(device->projectionMatrix.m[i], cameraAttributes->projectionMatrix.m[i]) << i;
}

// Each row adds one light with its scope flags, files it for a shape in the group, for a shape
// outside it and for a box, then removes it.
TEST_F(RendererVisibilityTest, LightsKeepToTheirScope)
{
    Object *group = Place(Object::kAttributeGroup, {0.0f, 0.0f, 0.0f});
    group->flags |= Object::kFlagVisible;
    Object *shape = PlaceShape({0.0f, 0.0f, 0.0f});
    Object *stranger = PlaceShape({1.0f, 0.0f, 0.0f});
    // Only this shape joins the group; the other stays outside to show where a parent-bound light
    // stops.
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(shape, true, ObjectGroupAttributes::kAppend));
    const BoundingBox unit = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    const struct
    {
        const char *what;
        u32 flags;
        bool underGroup;
        bool reachesShape, reachesStranger;
    } rows[] = {
        {"everywhere", 0, false, true, true},
        {"affects no object", 0x40, false, false, false},
        {"only its parent, none", 0x8, false, false, false},
        {"only its parent's descendants, none", 0x10, false, false, false},
        {"only its parent's descendants", 0x10, true, true, false},
        {"affects no box: objects still", 0x80, false, true, true},
    };
    for (const auto &row : rows)
    {
        // 0x1 and 0x4 are set in every row so that the light is collected; the row's flags then
        // decide only whom it reaches.
        Object *light = PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 0.0f}, 0xFFFFFFFFu,
                                   0x1 | 0x4 | row.flags);
        if (row.underGroup)
        {
            // Light and shape now share a parent, so flag 0x10 lets the light reach the shape but
            // not the stranger.
            ASSERT_TRUE(group->GetGroupAttributes()->AddChild(light, true, ObjectGroupAttributes::kAppend));
        }
        // Run again for each row, since the light and its place in the hierarchy have changed.
        Collect();
        for (Object *target : {shape, stranger})
        {
            device->ClearLights();
            renderer->AddLightsForObject(target, unit, 0xFFFF);
            EXPECT_EQ(device->directionalLights.count,
                      (target == shape ? row.reachesShape : row.reachesStranger) ? 1u : 0u)
                << row.what << (target == shape ? " shape" : " stranger");
        }
        device->ClearLights();
        renderer->AddLightsForBox(unit);
        // Only 0x80 keeps a light from a box. The 0x40 light, which reaches neither shape, is
        // still filed here, and so are the parent-bound ones.
        EXPECT_EQ(device->directionalLights.count, row.flags == 0x80 ? 0u : 1u) << row.what << " box";
        // Takes the light out of the scene so that the next row counts its own light alone.
        scene->RemoveObject(light, false);
    }
    device->ClearLights();
}
} // namespace
