// Collider geometry: the collider attribute's record block, the geoms the scene's dynamics
// manager keeps for it, their pose and switching, and the rays cast against them.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

// Checks how collider triangles become ODE geoms, how those geoms follow their owner's pose and
// activation, and what rays and falling bodies find when they meet them. Geometry comes in two
// ways: AddFloor hands raw triangles to the dynamics manager, while Mesh and ColliderObject build
// a mesh, put it in an object's shape and let entry into the scene make the geoms. The scene owns
// the objects made by ColliderObject; the fixture keeps its own reference to each mesh in
// `resources` and releases it in TearDown, before the base fixture shuts down.
class SceneDynamicsCollidersTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        dynamics = scene->GetDynamicsManager();
        ASSERT_NE(dynamics, nullptr);
    }
    static ObjectColliderAttributes *Collider(Object *object)
    {
        return static_cast<ObjectColliderAttributes *>(object->GetAttribute(Object::kKindCollider));
    }
    // A flat 2 x 2 square facing up, centred on the owner.
    ColliderGeomRecord *AddFloor(Object *owner)
    {
        static const Vector3 corners[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        // The winding makes the normal point up: for 0, 2, 1 the edges (2, 0, 2) and (2, 0, 0)
        // have a cross product along +y.
        static const u32 triangles[] = {0, 2, 1, 0, 3, 2};
        // The lock covers just the call that adds the geom; the result may be null, which callers
        // check.
        dynamics->GetColliderLock().Lock();
        ColliderGeomRecord *record = dynamics->AddColliderGeom(owner, 0, corners, 4, triangles, 6);
        dynamics->GetColliderLock().Unlock();
        return record;
    }
    bool HitsDown(f32 x, f32 fromY, f32 length, Vector3 &normal)
    {
        // The direction has length 1, so `length` is in world units: from height 1 a length of 2
        // ends at -1. The ray stays in the plane z = 0.
        return dynamics->RayCastAnyCollider({x, fromY, 0.0f}, {0.0f, -1.0f, 0.0f}, length, normal);
    }
    void TearDown() override
    {
        // These are the references Mesh stored; they are dropped while the base fixture is still
        // up.
        for (Resource *r : resources)
            r->Release();
        resources.clear();
        SceneFixture::TearDown();
    }

    struct SubsetDesc
    {
        std::vector<Vector3> positions;
        std::vector<u32> indices; // empty: none
        // Types other than kTriangleList are used to see a subset skipped.
        u32 primitiveType;
    };
    GFXMesh *Mesh(const std::string &name, const std::vector<SubsetDesc> &subsets)
    {
        GFXMesh *mesh = static_cast<GFXMesh *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMesh, String(name.c_str())));
        EXPECT_NE(mesh, nullptr);
        for (const SubsetDesc &desc : subsets)
        {
            GFXMeshSubset *subset = mesh->AddSubset();
            GFXVertexBuffer *vertices = MakeVertices(desc.positions);
            subset->SetVertexBuffer(vertices);
            // The subset goes on using the buffer through its own reference, so the local one is
            // given up.
            vertices->Release();
            // Without an index buffer the vertices are taken in order, three to a triangle.
            if (!desc.indices.empty())
            {
                GFXIndexBuffer *indices = MakeIndices(desc.indices);
                subset->SetIndexBuffer(indices);
                indices->Release();
            }
            subset->SetPrimitiveType(desc.primitiveType);
        }
        // The bounds depend on the vertices, so this waits until the subsets are filled.
        mesh->UpdateBoundingVolumes();
        resources.push_back(mesh);
        return mesh;
    }
    // The box [-h, h] on every axis, twelve triangles facing out.
    static SubsetDesc Box(f32 h)
    {
        SubsetDesc box;
        box.primitiveType = GFXMeshSubset::kTriangleList;
        // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (h,
        // -h, h).
        for (int i = 0; i < 8; ++i)
            box.positions.push_back({(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
        // Two triangles per side, in the order -z, +z, -y, +y, -x, +x; turning the order of a
        // triangle's corners would make it face inward.
        box.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return box;
    }
    // A square of side 2 facing up at height y, two triangles.
    static SubsetDesc Floor(f32 y)
    {
        return {{{-1, y, -1}, {1, y, -1}, {1, y, 1}, {-1, y, 1}},
                {0, 2, 1, 0, 3, 2},
                GFXMeshSubset::kTriangleList};
    }
    static ObjectShapeAttributes *Shape(Object *object)
    {
        return static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    }
    // An object with the shape and collider attributes showing the mesh, at `position`,
    // entered into the scene, which holds its only reference.
    Object *ColliderObject(GFXMesh *mesh, const Vector3 &position, u32 id = 0)
    {
        Object *object = MakeAt(Object::kAttributeShape | Object::kAttributeCollider, position, id);
        // The mesh has to be set before the object enters the scene, because entry is when the
        // geoms are built.
        EXPECT_TRUE(Shape(object)->SetMesh(mesh));
        EXPECT_TRUE(scene->AddObject(object));
        object->Release();
        return object;
    }
    // A material with the surface ID on the subset of the object's shape.
    void SetSurface(Object *object, u32 subset, u8 surfaceID)
    {
        GFXMaterial *material = static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
        ASSERT_NE(material, nullptr);
        // The surface ID that ray casts report is carried in this byte of the material.
        material->spareByte = surfaceID;
        // The material goes on this object's mesh instance, so another object showing the same
        // mesh keeps its own surface. It may be set after the geoms exist, as the ray cast test
        // does.
        Shape(object)->GetMeshInstance()->SetSubsetMaterial(subset, material);
        material->Release();
    }
    // Takes the heights of both ends, not a length: Down(0, 5, -10) is 15 long.
    static Segment Down(f32 x, f32 fromY, f32 toY, f32 z = 0.0f) { return {{x, fromY, z}, {x, toY, z}}; }

    SceneDynamicsManager *dynamics = nullptr;
    std::vector<Resource *> resources;
};

TEST_F(SceneDynamicsCollidersTest, RecordBlockKeepsTheFlagFromVersion43On)
{
    Object *object = Make(Object::kAttributeCollider, 1);
    Collider(object)->flags = ObjectColliderAttributes::kFlagFollowsActivation;
    File file;
    ASSERT_TRUE(file.OpenForWrite(Data("collider").c_str(), true, 32));
    ASSERT_TRUE(Collider(object)->Save(file));
    // A length word and a flags word, four bytes each.
    EXPECT_EQ(file.GetSize(), 8u);
    // Bytes beyond the record, so a load that reads too far would leave the cursor past 8.
    file.WriteUInt32(0xDEADBEEF);
    struct
    {
        // The expected flags: from version 43 on the stored value is taken, below that it is
        // dropped and stays 0.
        u32 version, flags;
    } rows[] = {{43, 1}, {Object::kRecordVersion, 1}, {42, 0}, {30, 0}};
    for (const auto &row : rows)
    {
        Object *copy = Make(Object::kAttributeCollider, 2);
        file.SetCursor(0);
        EXPECT_TRUE(Collider(copy)->Load(file, row.version));
        EXPECT_EQ(Collider(copy)->flags, row.flags) << row.version;
        // Older versions drop the flag but still step over the whole block, so whatever follows is
        // read from the right place.
        EXPECT_EQ(file.GetCursor(), 8u) << row.version;
        copy->Release();
    }
    // A chunk whose length runs past the bytes present is refused.
    File cut;
    ASSERT_TRUE(cut.OpenForWrite(Data("cut").c_str(), true, 32));
    // The length claims 40 bytes while only the four of the next word follow.
    cut.WriteUInt32(40);
    cut.WriteUInt32(1);
    cut.SetCursor(0);
    Object *other = Make(Object::kAttributeCollider, 3);
    EXPECT_FALSE(Collider(other)->Load(cut, Object::kRecordVersion));
    // A refused load leaves the attribute as it was made.
    EXPECT_EQ(Collider(other)->flags, 0u);
    other->Release();
    object->Release();
}

TEST_F(SceneDynamicsCollidersTest, ACollidedObjectWithoutShapeGetsNoGeom)
{
    Object *object = Place(Object::kAttributeCollider, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Collider(object)->records.count, 0u);
    Object *shaped = Place(Object::kAttributeCollider | Object::kAttributeShape, {0.0f, 0.0f, 0.0f});
    // No mesh in the shape: still nothing.
    EXPECT_EQ(Collider(shaped)->records.count, 0u);
    EXPECT_EQ(dynamics->GetColliderGeomCount(), 0u);
    Vector3 normal;
    // The ray runs from 5 down to -5 through both objects' origin and finds nothing to hit.
    EXPECT_FALSE(HitsDown(0.0f, 5.0f, 10.0f, normal));
}

TEST_F(SceneDynamicsCollidersTest, GeomsFollowTheObjectAndLeaveWithIt)
{
    Object *object = Place(Object::kAttributeCollider, {0.0f, 0.0f, 0.0f});
    // Taken before the geom exists, to show that its record holds one reference to the owner.
    const u32 references = object->GetRefCount();
    ColliderGeomRecord *record = AddFloor(object);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(object->GetRefCount(), references + 1);
    Collider(object)->AddGeomRecord(record);
    EXPECT_EQ(Collider(object)->records.count, 1u);
    // The geom's user data leads back from a collision to the object it belongs to.
    EXPECT_EQ(dGeomGetData(record->geom), object);

    Vector3 normal = {};
    ASSERT_TRUE(HitsDown(0.0f, 1.0f, 2.0f, normal));
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
    // Too short to reach, and no length at all.
    EXPECT_FALSE(HitsDown(0.0f, 1.0f, 0.99f, normal));
    EXPECT_FALSE(HitsDown(0.0f, 1.0f, 0.0f, normal));
    // The particles' ray lies in no space and goes back to no length.
    EXPECT_EQ(dGeomGetSpace(dynamics->GetColliderRay()), nullptr);
    // Left at a length, the ray could still touch things in later collision work.
    EXPECT_EQ(dGeomRayGetLength(dynamics->GetColliderRay()), 0.0);

    // A transform change carries the geom along.
    MoveTo(object, {5.0f, 0.0f, 0.0f});
    Collider(object)->OnTransformChanged();
    // The floor now spans x from 4 to 6, so the old place is empty.
    EXPECT_FALSE(HitsDown(0.0f, 1.0f, 2.0f, normal));
    EXPECT_TRUE(HitsDown(5.0f, 1.0f, 2.0f, normal));

    EXPECT_TRUE(scene->RemoveObject(object, false));
    // Leaving the scene takes the geoms away; they must not outlive their place in it.
    EXPECT_EQ(dynamics->GetColliderGeomCount(), 0u);
}

TEST_F(SceneDynamicsCollidersTest, ActivationSwitchesGeomsOnlyWhileTheFlagIsSet)
{
    Object *object = Place(Object::kAttributeCollider, {0.0f, 0.0f, 0.0f});
    ColliderGeomRecord *record = AddFloor(object);
    ASSERT_NE(record, nullptr);
    ObjectColliderAttributes *collider = Collider(object);

    // The flag is not set yet, so the call leaves the geom enabled.
    collider->OnDeactivate();
    EXPECT_TRUE(dGeomIsEnabled(record->geom));

    object->state &= ~u32(Object::kStateActive);
    // Setting the flag applies the object's present state at once, without waiting for the next
    // activation change.
    collider->SetFollowsActivation(true);
    EXPECT_FALSE(dGeomIsEnabled(record->geom));
    // The attribute mirrors the switch in a state bit of its own, which has to agree with the
    // geom.
    EXPECT_EQ(collider->state & ObjectColliderAttributes::kStateGeomsEnabled, 0u);

    // Clearing the flag while inactive switches them back on.
    collider->SetFollowsActivation(false);
    EXPECT_TRUE(dGeomIsEnabled(record->geom));
    EXPECT_NE(collider->state & ObjectColliderAttributes::kStateGeomsEnabled, 0u);

    collider->SetFollowsActivation(true);
    // The object's active bit is still clear here; the call itself switches the geoms back on.
    collider->OnActivate();
    EXPECT_TRUE(dGeomIsEnabled(record->geom));
}

TEST_F(SceneDynamicsCollidersTest, HostileTrianglesAreRefused)
{
    Object *object = Place(Object::kAttributeCollider, {0.0f, 0.0f, 0.0f});
    const Vector3 corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // With three corners the valid indices are 0 to 2, so 3 is one past the end.
    const u32 outOfRange[] = {0, 1, 3};
    // Two indices do not make a whole triangle.
    const u32 partial[] = {0, 1};
    EXPECT_EQ(dynamics->AddColliderGeom(object, 0, corners, 3, outOfRange, 3), nullptr);
    EXPECT_EQ(dynamics->AddColliderGeom(object, 0, corners, 3, partial, 2), nullptr);
    // No vertices and no indices: empty geometry is refused too, rather than kept as an empty
    // geom.
    EXPECT_EQ(dynamics->AddColliderGeom(object, 0, corners, 0, partial, 0), nullptr);
    Object *plain = Place(0, {0.0f, 0.0f, 0.0f});
    // The triangle is sound, so the refusal comes from the owner, which has no collider attribute.
    const u32 fine[] = {0, 1, 2};
    EXPECT_EQ(dynamics->AddColliderGeom(plain, 0, corners, 3, fine, 3), nullptr);
    // A refused call leaves no half-made geom behind.
    EXPECT_EQ(dynamics->GetColliderGeomCount(), 0u);
}

TEST_F(SceneDynamicsCollidersTest, EachTriangleListSubsetOfTheShapeBecomesAGeom)
{
    LogCapture log;
    GFXMesh *mesh =
        Mesh("@@ImPOrT@@Mixed", {Floor(0.0f),
                                 {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {}, 5},
                                 Floor(3.0f),
                                 // Unindexed: the vertices in order.
                                 {{{-1, 6, -1}, {1, 6, 1}, {1, 6, -1}}, {}, GFXMeshSubset::kTriangleList}});
    Object *object = ColliderObject(mesh, {0.0f, 0.0f, 0.0f});
    ObjectColliderAttributes *collider = Collider(object);
    // Subset 1 has primitive type 5 and is skipped, leaving one geom for each of the other three.
    ASSERT_EQ(collider->records.count, 3u);
    EXPECT_EQ(dynamics->GetColliderGeomCount(), 3u);
    const u32 subsets[] = {0, 2, 3};
    // A record keeps the subset's number in the mesh, not its place in the list: the second record
    // says 2. Ray casts need that to find the right material.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(collider->records.items[i]->index, subsets[i]);
    EXPECT_EQ(
        LogCapture::Count(log.warnings, "Cannot build collision mesh from non triangle mesh primitives"), 1u);
    EXPECT_TRUE(log.Logged(kLogDebug, "Cannot build collision mesh from non triangle mesh primitives"));

    // Entering again rebuilds: still three.
    collider->OnEnterScene();
    // The old geoms are replaced; adding to them would give six.
    EXPECT_EQ(dynamics->GetColliderGeomCount(), 3u);

    // A mesh of strips only builds nothing and warns once per subset.
    log.Clear();
    GFXMesh *strips = Mesh(
        "Strips", {{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {}, 5}, {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {}, 6}});
    Object *stripped = ColliderObject(strips, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Collider(stripped)->records.count, 0u);
    EXPECT_EQ(log.warnings.size(), 2u);
}

TEST_F(SceneDynamicsCollidersTest, NullAreaTrianglesAreDroppedUnlessTheSubsetSaysItHasNone)
{
    LogCapture log;
    // Two collapsed triangles and a good one in the middle.
    const SubsetDesc mixed = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}}, {0, 1, 2, 0, 1, 3, 1, 1, 3}, 0};
    const SubsetDesc flat = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2, 2, 1, 0}, 0};
    GFXMesh *mesh = Mesh("@@ImPOrT@@Ground", {mixed, flat});
    Object *object = ColliderObject(mesh, {0.0f, 0.0f, 0.0f});
    ObjectColliderAttributes *collider = Collider(object);
    // Nothing is left of the flat subset, so it gets no geom at all instead of an empty one.
    ASSERT_EQ(collider->records.count, 1u);
    EXPECT_EQ(collider->records.items[0]->indices.count, 3u);
    // The survivor is 0, 1, 3: its indices move up, but the vertices keep their numbers.
    EXPECT_EQ(collider->records.items[0]->indices.items[2], 3u);
    // The message names the mesh without its leading marker.
    EXPECT_TRUE(
        log.Logged(kLogNone, "2 null area polygon(s) detected in collision mesh 'Ground' : ignored."));
    // Each subset lost two triangles and warns for itself, hence the same text twice.
    EXPECT_EQ(LogCapture::Count(log.warnings,
                                "2 null area polygon(s) detected in collision mesh 'Ground' : ignored."),
              2u);
    EXPECT_EQ(log.warnings.size(), 2u);

    // A subset that says it has no null-area triangle keeps them all: the flag is set on a
    // sound triangle, which is then flattened.
    log.Clear();
    GFXMesh *kept = Mesh("Kept", {{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, 0}});
    GFXMeshSubset *subset = kept->GetSubset(0);
    // The flag is worked out from the triangles as they are now, so this has to come before the
    // vertex is moved.
    subset->UpdateDegenerateFlag();
    ASSERT_NE(subset->GetFlags() & GFXMeshSubset::kFlagNoDegenerate, 0u);
    const Vector3 onLine = {2, 0, 0};
    GFXVertexBuffer *vertices = subset->GetVertexBuffer();
    // Writes straight into the buffer: two whole vertices on, then to the position within the
    // third. The flag is not worked out again, so the builder still goes by it.
    std::memcpy(vertices->GetData() + 2 * vertices->GetStride() +
                    vertices->GetComponentOffset(kGFXVertexPosition),
                &onLine, sizeof(onLine));
    Object *keeper = ColliderObject(kept, {0.0f, 0.0f, 0.0f});
    ASSERT_EQ(Collider(keeper)->records.count, 1u);
    EXPECT_EQ(Collider(keeper)->records.items[0]->indices.count, 3u);
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(SceneDynamicsCollidersTest, TheGeomHoldsTheScaledLocalShapeAndFollowsTheObject)
{
    GFXMesh *mesh = Mesh("Floor", {Floor(0.5f)});
    Object *object = MakeAt(Object::kAttributeShape | Object::kAttributeCollider, {5.0f, 1.0f, 0.0f});
    ASSERT_TRUE(Shape(object)->SetMesh(mesh));
    object->transform.scale = {2.0f, 2.0f, 2.0f};
    // The scale field is written directly, so the flag that says there is one has to be set along
    // with it.
    object->transform.flags |= Transform::kHasScale;
    Quaternion turn;
    turn.SetFromAxisAngle({0.0f, 0.0f, 1.0f}, 0.5f);
    object->transform.SetRotation(turn, Transform::kParentSpace);
    // The cached global transform is stale after these direct changes; it is refreshed before
    // entry, when the geom takes its scale and pose.
    object->transform.InvalidateHierarchy();
    object->UpdateTransforms(true);
    ASSERT_TRUE(scene->AddObject(object));
    object->Release();
    ColliderGeomRecord *record = Collider(object)->records.items[0];
    // Scaled, not turned and not moved.
    EXPECT_FLOAT_EQ(record->vertices.items[0].x, -2.0f);
    EXPECT_FLOAT_EQ(record->vertices.items[0].y, 1.0f);
    const dReal *at = dGeomGetPosition(record->geom);
    EXPECT_NEAR(at[0], 5.0, 1e-6);
    EXPECT_NEAR(at[1], 1.0, 1e-6);
    dQuaternion q;
    dGeomGetQuaternion(record->geom, q);
    // The library's (-w, x, y, z), up to the sign of the whole.
    EXPECT_NEAR(q[3] / -q[0], turn.z / turn.w, 1e-6);
    EXPECT_NEAR(q[1], 0.0, 1e-6);

    // Unturned again and moved: the geom follows.
    object->transform.SetRotation({0.0f, 0.0f, 0.0f, 1.0f}, Transform::kParentSpace);
    MoveTo(object, {-5.0f, 0.0f, 0.0f});
    Vector3 normal;
    // The floor now lies at 0.5 * 2 = 1, and the ray runs from 3 down to 0.
    EXPECT_TRUE(HitsDown(-5.0f, 3.0f, 3.0f, normal));
    EXPECT_FALSE(HitsDown(5.0f, 3.0f, 3.0f, normal));
}

TEST_F(SceneDynamicsCollidersTest, RayCastsFindTheNearestColliderAndItsSurface)
{
    GFXMesh *twoFloors = Mesh("TwoFloors", {Floor(0.0f), Floor(2.0f)});
    Object *near = ColliderObject(twoFloors, {0.0f, 0.0f, 0.0f}, 1);
    // The lower floor gets 7 and the upper one 9, so the surface tells which subset was hit.
    SetSurface(near, 0, 7);
    SetSurface(near, 1, 9);
    GFXMesh *single = Mesh("Single", {Floor(0.0f)});
    Object *far = ColliderObject(single, {0.0f, -3.0f, 0.0f}, 2);

    Object *hit = nullptr;
    Vector3 point, normal;
    f32 distance = 0.0f;
    u8 surface = 0;
    ASSERT_TRUE(
        dynamics->RayCastFirstCollider(Down(0.2f, 5.0f, -10.0f), &hit, point, normal, distance, surface));
    EXPECT_EQ(hit, near);
    EXPECT_NEAR(point.y, 2.0f, 1e-5f);
    EXPECT_NEAR(point.x, 0.2f, 1e-5f);
    // A plain length, not squared: from 5 down to the upper floor at 2.
    EXPECT_NEAR(distance, 3.0f, 1e-5f);
    // The sign is left open; only the direction of the line is checked.
    EXPECT_NEAR(std::fabs(normal.y), 1.0f, 1e-5f);
    EXPECT_EQ(surface, 9);

    struct
    {
        const char *what;
        u8 surface;
        Object *expected;
        f32 distance;
    } filtered[] = {
        {"lower floor", 7, near, 5.0f}, {"upper floor", 9, near, 3.0f}, {"none", 3, nullptr, 15.0f}};
    // Asking for 7 passes through the upper floor and stops at 0, a distance of 5. When nothing
    // matches, the distance is the whole segment, 5 + 10 = 15.
    for (const auto &row : filtered)
    {
        hit = nullptr;
        const bool found = dynamics->RayCastFirstColliderWithSurfaceID(Down(0.2f, 5.0f, -10.0f), &hit, point,
                                                                       normal, distance, row.surface);
        EXPECT_EQ(found, row.expected != nullptr) << row.what;
        EXPECT_EQ(hit, row.expected) << row.what;
        EXPECT_NEAR(distance, row.distance, 1e-5f) << row.what;
    }

    // Below the first floors only the far one, whose shape has no material: surface 0.
    surface = 99;
    ASSERT_TRUE(
        dynamics->RayCastFirstCollider(Down(0.0f, -1.0f, -10.0f), &hit, point, normal, distance, surface));
    EXPECT_EQ(hit, far);
    EXPECT_EQ(surface, 0);

    // Misses: a segment of no length, one that ends just before the surface, one aside.
    const Segment misses[] = {Down(0.2f, 5.0f, 5.0f), Down(0.2f, 5.0f, 2.001f), Down(3.0f, 5.0f, -10.0f)};
    for (const Segment &segment : misses)
    {
        hit = nullptr;
        EXPECT_FALSE(dynamics->RayCastFirstCollider(segment, &hit, point, normal, distance, surface));
        // A miss leaves the pointer null, so callers can test either it or the return value.
        EXPECT_EQ(hit, nullptr);
    }
    // The ray went back to nothing: it makes no contact with the world's bodies.
    EXPECT_EQ(dGeomRayGetLength(dynamics->GetQueryRay()), 0.0);
}

TEST_F(SceneDynamicsCollidersTest, ABodyFallsLandsAndRestsOnABoxCollider)
{
    GFXMesh *box = Mesh("Crate", {Box(1.0f)});
    Object *crate = ColliderObject(box, {0.0f, 0.0f, 0.0f});
    // Clear of the top face's diagonal, whose inner edge would kick the ball aside.
    Object *ball = Place(0, {0.5f, 3.5f, 0.4f}, 2);
    ASSERT_TRUE(ball->CreateDYNController());
    DYNController *c = ball->GetDYNController();
    // The crate's top is at 1, so the ball rests at 1.5. Its centre is (0.5 + 0.4) / 1.414, about
    // 0.64, from the diagonal x = -z, more than the radius.
    c->CreateSphereBody(0.5f);
    c->SetMass(2.0f);
    c->EnableDynamics(true);
    c->EnableCollisions(true);
    // Starts above the drop height, so the first frame replaces it.
    f32 lowest = 10.0f;
    // 240 steps of 1/60 make four seconds, time to fall, land and come to rest.
    for (int frame = 0; frame < 240; ++frame)
    {
        scene->Update(1.0f / 60.0f, Scene::kAlwaysUpdate);
        const f32 y = ball->transform.GetGlobalTranslation().y;
        lowest = y < lowest ? y : lowest;
        // An early look shows that the ball really falls: it must be half a unit below its start.
        if (frame == 20)
        {
            EXPECT_LT(y, 3.0f);
        }
    }
    const Vector3 at = ball->transform.GetGlobalTranslation();
    EXPECT_NEAR(at.y, 1.5f, 0.02f);
    // The ball may sink into the crate by no more than 0.1, even at the moment it lands.
    EXPECT_GT(lowest, 1.4f);
    EXPECT_NEAR(at.x, 0.5f, 0.01f);
    EXPECT_NEAR(at.z, 0.4f, 0.01f);
    EXPECT_LT(c->linearVelocity.GetLength(), 0.05f);
    // Stops the test before the first contact is read from an empty list.
    ASSERT_GT(c->lastContacts.count, 0u);
    EXPECT_NEAR(std::fabs(c->lastContacts.items[0].normal.y), 1.0f, 1e-3f);
    EXPECT_EQ(c->lastContacts.items[0].other, crate);
    // A resting body renews its contact, so the time stays within three frames instead of growing.
    EXPECT_LT(c->timeSinceLastCollision, 0.05f);

    // Carried away by a script, it falls again from there.
    MoveTo(ball, {10.0f, 3.0f, 0.0f});
    for (int frame = 0; frame < 30; ++frame)
        scene->Update(1.0f / 60.0f, Scene::kAlwaysUpdate);
    // The body takes over the position set on the object; if it kept its own, the next update
    // would pull the ball back to the crate.
    EXPECT_NEAR(ball->transform.GetGlobalTranslation().x, 10.0f, 1e-3f);
    // At x = 10 the crate, which ends at 1, is no longer below, so half a second of falling takes
    // it down by more than one unit.
    EXPECT_LT(ball->transform.GetGlobalTranslation().y, 2.0f);
}
