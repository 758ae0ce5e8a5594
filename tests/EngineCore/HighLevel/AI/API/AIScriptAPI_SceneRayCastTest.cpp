// The script package "scene": rays cast from Lua against box colliders with known surface
// IDs and against sphere sensors: how each function builds its segment, which hit it keeps,
// what it pushes on a hit and on a miss, and hits that agree with ODE's own ray test on the
// same boxes; and a group of boxes combined into a new runtime object.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/SceneScriptFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

namespace
{
// A box collider of the test: its centre, half size and surface ID.
struct SceneRayBox
{
    // Boxes stay aligned with the axes because AddBox sets only a translation, so a box covers
    // centre - half to centre + half: centre z 8 with half 1 spans z 7 to 9, and a ray along +z
    // from the origin meets it at 7.
    Vector3 centre;
    f32 half;
    u8 surfaceID;
};

// sceneRecord ( ... ) keeps each argument as the float the VM holds (nil as NaN).
std::vector<float> &SceneRayRecorded()
{
    // One list is shared by the C function below and the test that reads it, and it outlives a
    // script run, so it has to be cleared before a call whose values are to be looked at.
    static std::vector<float> values;
    return values;
}
int SceneRayRecord(lua_State *L)
{
    // A nil still takes up a slot, so the positions of the later values hold. Its NaN also fails a
    // later EXPECT_NEAR, where a 0 could pass unnoticed.
    for (int i = 1; i <= lua_gettop(L); ++i)
        SceneRayRecorded().push_back(lua_isnil(L, i) ? __builtin_nanf("") : lua_tonumber(L, i));
    return 0;
}

// Adds boxes and sensors to the fixture's scene and turns one script call into a line of text. It
// owns a reference to the meshes it makes, while added objects are handed to the scene and found
// again by their tags.
class AIScriptAPI_SceneRayCastTest : public SceneScriptFixture
{
  protected:
    void SetUp() override
    {
        SceneScriptFixture::SetUp();
        // Registered after the base SetUp, which provides the Lua state L.
        lua_register(L, "sceneRecord", SceneRayRecord);
    }
    void TearDown() override
    {
        // BoxMesh keeps the reference it got from the factory in this list. It is given back
        // before the base fixture is torn down, while the resource system still stands.
        for (GFXMesh *mesh : meshes)
            mesh->Release();
        SceneScriptFixture::TearDown();
    }
    // The mesh of the box [-half, half] on every axis, twelve triangles facing out.
    GFXMesh *BoxMesh(f32 half)
    {
        // The count of meshes made so far gives a new name each time (Box0, Box1), so two boxes of
        // different sizes do not ask the factory for the same resource.
        const std::string name = "Box" + std::to_string(meshes.size());
        GFXMesh *mesh = static_cast<GFXMesh *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMesh, String(name.c_str())));
        EXPECT_NE(mesh, nullptr);
        meshes.push_back(mesh);
        std::vector<Vector3> positions;
        // The three low bits of i choose the sign on x, y and z. Corner 5 is binary 101, which
        // gives (half, -half, half); the index list below relies on this numbering.
        for (int i = 0; i < 8; ++i)
            positions.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
        GFXMeshSubset *subset = mesh->AddSubset();
        GFXVertexBuffer *vertices = MakeVertices(positions);
        subset->SetVertexBuffer(vertices);
        // The subset goes on using the buffer after this release, so only the local reference is
        // given up here.
        vertices->Release();
        // Two triangles per face, in the order -z, +z, -y, +y, -x, +x. For 0, 2, 1 the cross
        // product of the edges 0-2 and 0-1 points to -z, away from the box; a swapped pair would
        // turn that triangle inwards.
        GFXIndexBuffer *indices = MakeIndices({0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
        subset->SetIndexBuffer(indices);
        indices->Release();
        subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
        // Comes after the vertex buffer is set, so that the volumes are computed for the finished
        // box.
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    // A box collider in the scene, tagged, its shape's subset carrying the surface ID.
    Object *AddBox(const char *tag, const SceneRayBox &box)
    {
        Object *added = game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag);
        EXPECT_NE(added, nullptr);
        EXPECT_TRUE(added->CreateAttributes(Object::kAttributeShape | Object::kAttributeCollider, false));
        auto *shape = static_cast<ObjectShapeAttributes *>(added->GetAttribute(Object::kKindShape));
        // The mesh has to be set first: the material below is assigned through the mesh instance,
        // to subset 0, the one subset BoxMesh makes.
        EXPECT_TRUE(shape->SetMesh(BoxMesh(box.half)));
        GFXMaterial *material = static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
        // The surface ID travels in this byte of the material, and it is the number the collider
        // functions are expected to return for a hit on the box.
        material->spareByte = box.surfaceID;
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        material->Release();
        added->transform.SetTranslation(box.centre, Transform::kParentSpace);
        // The world transform is brought up to date before the scene takes the object, so the
        // collider is already at its centre when it is added.
        added->UpdateTransforms(true);
        EXPECT_TRUE(scene->AddObject(added));
        EXPECT_TRUE(scene->SetObjectTag(String(tag), added->GetID()));
        return added;
    }
    // A sphere sensor of radius 1 with the ID at the centre, in the scene and tagged.
    Object *AddSensor(const char *tag, const Vector3 &centre, u8 id)
    {
        Object *added = game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag);
        EXPECT_TRUE(added->CreateAttributes(Object::kAttributeSensor, false));
        auto *sensors = static_cast<ObjectSensorAttributes *>(added->GetAttribute(Object::kKindSensor));
        // AddSensor writes the index of the new sensor here, and the ID and the sphere are then
        // set through that index.
        s32 index = -1;
        EXPECT_TRUE(sensors->AddSensor(index));
        sensors->SetSensorID(u32(index), id);
        // The sphere is centred on the object's own origin, so the translation set below is what
        // places it in the scene.
        sensors->SetSensorSphere(u32(index), {{0.0f, 0.0f, 0.0f}, 1.0f});
        added->transform.SetTranslation(centre, Transform::kParentSpace);
        added->UpdateTransforms(true);
        EXPECT_TRUE(scene->AddObject(added));
        EXPECT_TRUE(scene->SetObjectTag(String(tag), added->GetID()));
        return added;
    }
    // The script's results of one call, with the hit object given by its tag.
    std::string Cast(const std::string &call)
    {
        // In this Lua version a vararg function finds its arguments in arg, whose field n also
        // counts nil results. The text thus begins with the number of results pushed, and nils in
        // the middle or at the end are not lost: a hit reads "3 near 4 2", a miss "3 nil 0 0".
        return RunScene(
            "local function pack ( ... ) return arg end local r = pack ( " + call +
            " ) if type ( r[1] ) == 'userdata' then r[1] = scene.getObjectTag ( s, r[1] ) end "
            "local t = { } for i = 1, r.n do t[i] = tostring ( r[i] ) end trace ( r.n, unpack ( t ) )");
    }

    std::vector<GFXMesh *> meshes;
};
} // namespace

// Boxes stand in a row along +z so that the distances can be worked out by hand, and the
// comparison covers the number of results as well as their values.
TEST_F(AIScriptAPI_SceneRayCastTest, CollidersNearestFirstWithTheirSurfaceIDs)
{
    // The farther box is registered first.
    AddBox("far", {{0.0f, 0.0f, 8.0f}, 1.0f, 1});
    // Its front face is at z = 5 - 1 = 4, ahead of the far box's face at 7. An answer that kept
    // the first box registered would say 7.
    AddBox("near", {{0.0f, 0.0f, 5.0f}, 1.0f, 2});
    // The front faces of these two are at 9.5 and 10.5, on either side of the ray length of 10.
    // Their x offsets keep them clear of the rays cast at x = 0.
    AddBox("reach", {{3.0f, 0.0f, 10.5f}, 1.0f, 3});
    AddBox("beyond", {{6.0f, 0.0f, 11.5f}, 1.0f, 4});

    // The plain function pushes object, distance and surface ID, and the Ex form adds the hit
    // point and the normal. The WithID forms leave out the ID, which the caller already gave.
    // launchRay pushes a hit flag, point, normal and then the distance. The -0 is the sign of a
    // zero normal component and is part of the compared text.
    const struct
    {
        const char *call;
        const char *results;
    } cases[] = {
        {"scene.getFirstHitCollider ( s, 0, 0, 0, 0, 0, 2, 10 )", "3 near 4 2"},
        {"scene.getFirstHitColliderEx ( s, 0, 0, 0, 0, 0, 2, 10 )", "9 near 4 2 0 0 4 -0 0 -1"},
        // 257 is surface 1: the far box, behind the near one.
        {"scene.getFirstHitColliderWithID ( s, 0, 0, 0, 0, 0, 1, 10, 257 )", "2 far 7"},
        {"scene.getFirstHitColliderWithIDEx ( s, 0, 0, 0, 0, 0, 1, 10, 1 )", "8 far 7 0 0 7 -0 0 -1"},
        {"scene.getFirstHitColliderWithID ( s, 0, 0, 0, 0, 0, 1, 10, 9 )", "2 nil 0"},
        {"scene.launchRay ( s, 0, 0, 0, 0, 0, 5, 10 )", "8 true 0 0 4 -0 0 -1 4"},
        // The direction is made a unit vector: the ray reaches exactly its length.
        {"scene.getFirstHitCollider ( s, 3, 0, 0, 0, 0, 2, 10 )", "3 reach 9.5 3"},
        {"scene.getFirstHitCollider ( s, 6, 0, 0, 0, 0, 2, 10 )", "3 nil 0 0"},
        {"scene.getFirstHitCollider ( s, 0, 0, 0, 0, 0, 1, 3.5 )", "3 nil 0 0"},
        // Misses push exactly the neutral results.
        {"scene.getFirstHitColliderEx ( s, 0, 5, 0, 0, 0, 1, 10 )", "9 nil 0 0 0 0 0 0 0 0"},
        {"scene.getFirstHitColliderWithIDEx ( s, 0, 5, 0, 0, 0, 1, 10, 1 )", "8 nil 0 0 0 0 0 0 0"},
        {"scene.launchRay ( s, 0, 5, 0, 0, 0, 1, 10 )", "8 false 0 0 0 0 0 0 0"},
        {"scene.launchRay ( s, 0, 0, 0, 0, 0, 0, 10 )", "8 false 0 0 0 0 0 0 0"},
        {"scene.getFirstHitTerrainChunk ( s, 0, 10, 0, 0, -1, 0, 20 )", "3 nil 0 0"},
        {"scene.getFirstHitColliderEx ( h, 0, 0, 0, 0, 0, 1, 10 )", "9 nil 0 0 0 0 0 0 0 0"},
        {"scene.launchRay ( nil, 0, 0, 0, 0, 0, 1, 10 )", "8 false 0 0 0 0 0 0 0"},
        {"scene.getFirstHitTerrainChunk ( testPackage.handle ( 3 ), 0, 10, 0, 0, -1, 0, 20 )", "3 nil 0 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Cast(c.call), c.results) << c.call;

    // The scene handle of an object in no scene names no scene: every ray misses, with all
    // its results (the collider rays hit in the scene itself).
    const std::string nowhere = SceneOfAnObjectInNoScene();
    // The field extra holds the arguments that follow the ray length, such as a surface ID or a
    // range of sensor IDs, so one ray serves the whole table.
    const struct
    {
        const char *function;
        const char *extra;
        const char *results;
    } misses[] = {
        {"getFirstHitCollider", "", "3 nil 0 0"},
        {"getFirstHitColliderEx", "", "9 nil 0 0 0 0 0 0 0 0"},
        {"getFirstHitColliderWithID", ", 2", "2 nil 0"},
        {"getFirstHitColliderWithIDEx", ", 2", "8 nil 0 0 0 0 0 0 0"},
        {"getFirstHitSensor", "", "3 nil 0 0"},
        {"getFirstHitSensorWithID", ", 0", "2 nil 0"},
        {"getFirstHitSensorWithIDInRange", ", 0, 255", "3 nil 0 0"},
        {"getFirstHitTerrainChunk", "", "3 nil 0 0"},
        {"launchRay", "", "8 false 0 0 0 0 0 0 0"},
    };
    for (const auto &c : misses)
    {
        // The same ray in the scene s would meet the near box at 4, so a collider function that
        // fell back to that scene would fail here.
        EXPECT_EQ(Cast(std::string("scene.") + c.function + " ( " + nowhere + ", 0, 0, 0, 0, 0, 1, 10" +
                       c.extra + " )"),
                  c.results)
            << c.function;
    }
}

TEST_F(AIScriptAPI_SceneRayCastTest, SensorRaysAreNotNormalisedButKeepHitsWithinTheirLength)
{
    // A ray along +z from (0, 20, 0) enters this sphere at 15 - 1 = 14. The marble sits 10 units
    // higher, out of reach of those rays.
    AddSensor("ball", {0.0f, 20.0f, 15.0f}, 7);
    AddSensor("marble", {0.0f, 30.0f, 0.0f}, 9);
    // The segment ends at start + direction * length, and a hit is then kept only if its distance
    // is within the length. Direction 2 with length 10 spans 20 units but drops the hit at 14;
    // with length 15 it is kept. The ID 263 is cut to a byte, 263 - 256 = 7, and so finds the
    // ball.
    const struct
    {
        const char *call;
        const char *results;
    } cases[] = {
        // A 20-unit segment reaches the sphere 14 units away, past the length of 10.
        {"scene.getFirstHitSensor ( s, 0, 20, 0, 0, 0, 2, 10 )", "3 nil 0 0"},
        {"scene.getFirstHitSensor ( s, 0, 20, 0, 0, 0, 2, 15 )", "3 ball 14 7"},
        {"scene.getFirstHitSensor ( s, 0, 20, 0, 0, 0, 1, 13.5 )", "3 nil 0 0"},
        // From inside the sphere, at distance 0, even without a length.
        {"scene.getFirstHitSensor ( s, 0, 30.5, 0, 0, 0, 0, 0 )", "3 marble 0 9"},
        {"scene.getFirstHitSensorWithID ( s, 0, 20, 0, 0, 0, 1, 20, 263 )", "2 ball 14"},
        {"scene.getFirstHitSensorWithID ( s, 0, 20, 0, 0, 0, 1, 20, 9 )", "2 nil 0"},
        {"scene.getFirstHitSensorWithIDInRange ( s, 0, 20, 0, 0, 0, 1, 20, 5, 8 )", "3 ball 14 7"},
        {"scene.getFirstHitSensorWithIDInRange ( s, 0, 20, 0, 0, 0, 1, 20, 8, 9 )", "3 nil 0 0"},
        {"scene.getFirstHitSensor ( h, 0, 30.5, 0, 0, 0, 0, 0 )", "3 nil 0 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Cast(c.call), c.results) << c.call;
}

// The same boxes built in ODE and the same rays collided with dCollide give the same hits.
TEST_F(AIScriptAPI_SceneRayCastTest, HitsAgreeWithODEOnTheSameBoxes)
{
    // The first two boxes overlap in x and y, so a ray along z can cross both and the choice of
    // the nearest hit matters. The first ray starts at z -1 and meets b1 at 5 - 1.5 = 3.5, a
    // distance of 4.5, before b0 at 8.
    const SceneRayBox boxes[] = {
        {{0.0f, 0.0f, 8.0f}, 1.0f, 1},
        {{0.3f, -0.2f, 5.0f}, 1.5f, 2},
        {{-4.0f, 2.0f, 3.0f}, 0.75f, 3},
        {{2.0f, 6.0f, -3.0f}, 2.0f, 4},
    };
    const char *const tags[] = {"b0", "b1", "b2", "b3"};
    for (u32 i = 0; i < 4; ++i)
        AddBox(tags[i], boxes[i]);
    const struct
    {
        Vector3 start, direction;
        f32 length;
    } rays[] = {
        {{0.1f, 0.2f, -1.0f}, {0.0f, 0.0f, 1.0f}, 20.0f},
        {{-4.0f, 2.2f, -5.0f}, {0.05f, -0.02f, 1.0f}, 20.0f},
        {{2.5f, 20.0f, -3.4f}, {0.0f, -1.0f, 0.1f}, 30.0f},
        {{10.0f, 0.1f, 5.2f}, {-1.0f, 0.0f, 0.0f}, 20.0f},
        {{0.0f, 0.0f, 20.0f}, {0.0f, 0.01f, -1.0f}, 30.0f},
        {{5.0f, 5.0f, 5.0f}, {-1.0f, -1.0f, 0.2f}, 3.0f},
    };
    dGeomID geoms[4];
    for (u32 i = 0; i < 4; ++i)
    {
        // dCreateBox takes full side lengths, while the test boxes store half of them.
        const f32 side = 2.0f * boxes[i].half;
        // Without a space nothing else owns these geoms, so the test destroys them itself at the
        // end.
        geoms[i] = dCreateBox(nullptr, side, side, side);
        dGeomSetPosition(geoms[i], boxes[i].centre.x, boxes[i].centre.y, boxes[i].centre.z);
    }
    for (const auto &ray : rays)
    {
        const f32 norm = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                                   ray.direction.z * ray.direction.z);
        // ODE is given the unit vector while the script gets the raw direction. The two rays match
        // only if the script function normalises the direction itself.
        const Vector3 unit = ray.direction * (1.0f / norm);
        dGeomID odeRay = dCreateRay(nullptr, ray.length);
        dGeomRaySet(odeRay, ray.start.x, ray.start.y, ray.start.z, unit.x, unit.y, unit.z);
        dContactGeom nearest = {};
        // -1 stands for no hit, and the script below records the same number when the handle is
        // nil.
        int nearestBox = -1;
        for (int i = 0; i < 4; ++i)
        {
            dContactGeom contact;
            // For a ray, ODE reports the distance from its start to the hit in depth, so the
            // smallest depth is the nearest box. One contact per box is enough.
            if (dCollide(odeRay, geoms[i], 1, &contact, sizeof(contact)) > 0 &&
                (nearestBox < 0 || contact.depth < nearest.depth))
            {
                nearest = contact;
                nearestBox = i;
            }
        }
        dGeomDestroy(odeRay);

        SceneRayRecorded().clear();
        // The script turns the handle into a tag and the tag into the box index. In Lua 0 counts
        // as true, so box 0 survives the "and ... or -1" and is not mistaken for a miss.
        RunScene("local h, d, id, x, y, z, i, j, k = scene.getFirstHitColliderEx ( s, " +
                 std::to_string(ray.start.x) + ", " + std::to_string(ray.start.y) + ", " +
                 std::to_string(ray.start.z) + ", " + std::to_string(ray.direction.x) + ", " +
                 std::to_string(ray.direction.y) + ", " + std::to_string(ray.direction.z) + ", " +
                 std::to_string(ray.length) +
                 " ) local index = { b0 = 0, b1 = 1, b2 = 2, b3 = 3 } "
                 "sceneRecord ( h and index[scene.getObjectTag ( s, h )] or -1, d, id, x, y, z, i, j, k )");
        const std::vector<float> &got = SceneRayRecorded();
        // Stops the test here if a value is absent, since the code below indexes up to got[8].
        ASSERT_EQ(got.size(), 9u);
        EXPECT_EQ(int(got[0]), nearestBox) << ray.start.x << " " << ray.start.y << " " << ray.start.z;
        // A miss has no contact to compare with. The last ray is such a case: 3 units along its
        // direction end near (2.9, 2.9, 5.4), short of the boxes.
        if (nearestBox < 0)
            continue;
        EXPECT_NEAR(got[1], nearest.depth, 1e-4f);
        EXPECT_EQ(int(got[2]), boxes[nearestBox].surfaceID);
        for (int axis = 0; axis < 3; ++axis)
        {
            // Values 3 to 5 are the hit point and 6 to 8 the normal, after box index, distance and
            // surface ID.
            EXPECT_NEAR(got[3 + axis], nearest.pos[axis], 1e-4f) << axis;
            EXPECT_NEAR(got[6 + axis], nearest.normal[axis], 1e-4f) << axis;
        }
    }
    for (dGeomID geom : geoms)
        dGeomDestroy(geom);
}

// Combining sits here for the box meshes: a group of two shapes gives a new runtime object in
// the scene whose own mesh holds both boxes.
TEST_F(AIScriptAPI_SceneRayCastTest, ACombinedGroupIsANewRuntimeObjectHoldingTheMergedMesh)
{
    Object *group = game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->CreateAttributes(Object::kAttributeGroup, false));
    ASSERT_TRUE(scene->AddObject(group));
    ASSERT_TRUE(scene->SetObjectTag(String("group"), group->GetID()));
    auto *children = static_cast<ObjectGroupAttributes *>(group->GetAttribute(Object::kKindGroup));
    // The two unit boxes end up at x -4 to -2 and 2 to 4.
    for (f32 x : {-3.0f, 3.0f})
    {
        Object *child = game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag);
        ASSERT_TRUE(child->CreateAttributes(Object::kAttributeShape, false));
        ASSERT_TRUE(static_cast<ObjectShapeAttributes *>(child->GetAttribute(Object::kKindShape))
                        ->SetMesh(BoxMesh(1.0f)));
        child->transform.SetTranslation({x, 0.0f, 0.0f}, Transform::kParentSpace);
        ASSERT_TRUE(scene->AddObject(child));
        // The current child count as the position appends the child at the end.
        ASSERT_TRUE(children->AddChild(child, true, children->GetChildCount()));
    }
    const u32 objects = scene->GetObjectCount();
    // Has to be read before the script runs: the combined object is expected to take this ID,
    // which is how it is found afterwards.
    const u32 next = game->GetNextRuntimeObjectID();
    // The count grows by exactly one, so the group and its two children stay in the scene beside
    // the combined object.
    EXPECT_EQ(
        RunScene("local c = scene.combineRuntimeObjectsGroup ( s, scene.getTaggedObject ( s, 'group' ) ) "
                 "trace ( c ~= nil, scene.getObjectCount ( s ) )"),
        "true " + std::to_string(objects + 1));
    Object *combined = scene->GetObjectByID(next);
    ASSERT_NE(combined, nullptr);
    EXPECT_TRUE(combined->IsRuntimeObject());
    const auto *shape = static_cast<ObjectShapeAttributes *>(combined->GetAttribute(Object::kKindShape));
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->GetMeshInstance(), nullptr);
    const GFXMesh *merged = shape->GetMeshInstance()->GetMesh();
    ASSERT_NE(merged, nullptr);
    // Summed over the subsets, so the check does not depend on how the merge divides them: two
    // boxes of 8 corners give 16.
    u32 vertices = 0;
    for (u32 i = 0; i < merged->GetSubsetCount(); ++i)
        vertices += merged->GetSubset(i)->GetVertexBuffer()->GetVertexCount();
    EXPECT_EQ(vertices, 16u);
}
