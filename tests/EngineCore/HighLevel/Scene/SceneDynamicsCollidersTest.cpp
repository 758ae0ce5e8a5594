// Collider geometry: the collider attribute's record block, the geoms the scene's dynamics
// manager keeps for it, their pose and switching, and the rays cast against them.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/LowLevel/Core/File.h"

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
        static const u32 triangles[] = {0, 2, 1, 0, 3, 2};
        dynamics->GetColliderLock().Lock();
        ColliderGeomRecord *record = dynamics->AddColliderGeom(owner, 0, corners, 4, triangles, 6);
        dynamics->GetColliderLock().Unlock();
        return record;
    }
    bool HitsDown(f32 x, f32 fromY, f32 length, Vector3 &normal)
    {
        return dynamics->RayCastAnyCollider({x, fromY, 0.0f}, {0.0f, -1.0f, 0.0f}, length, normal);
    }
    SceneDynamicsManager *dynamics = nullptr;
};

TEST_F(SceneDynamicsCollidersTest, RecordBlockKeepsTheFlagFromVersion43On)
{
    Object *object = Make(Object::kAttributeCollider, 1);
    Collider(object)->flags = ObjectColliderAttributes::kFlagFollowsActivation;
    File file;
    ASSERT_TRUE(file.OpenForWrite(Data("collider").c_str(), true, 32));
    ASSERT_TRUE(Collider(object)->Save(file));
    EXPECT_EQ(file.GetSize(), 8u);
    file.WriteUInt32(0xDEADBEEF);
    struct
    {
        u32 version, flags;
    } rows[] = {{43, 1}, {Object::kRecordVersion, 1}, {42, 0}, {30, 0}};
    for (const auto &row : rows)
    {
        Object *copy = Make(Object::kAttributeCollider, 2);
        file.SetCursor(0);
        EXPECT_TRUE(Collider(copy)->Load(file, row.version));
        EXPECT_EQ(Collider(copy)->flags, row.flags) << row.version;
        EXPECT_EQ(file.GetCursor(), 8u) << row.version;
        copy->Release();
    }
    // A chunk whose length runs past the bytes present is refused.
    File cut;
    ASSERT_TRUE(cut.OpenForWrite(Data("cut").c_str(), true, 32));
    cut.WriteUInt32(40);
    cut.WriteUInt32(1);
    cut.SetCursor(0);
    Object *other = Make(Object::kAttributeCollider, 3);
    EXPECT_FALSE(Collider(other)->Load(cut, Object::kRecordVersion));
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
    EXPECT_FALSE(HitsDown(0.0f, 5.0f, 10.0f, normal));
}

TEST_F(SceneDynamicsCollidersTest, GeomsFollowTheObjectAndLeaveWithIt)
{
    Object *object = Place(Object::kAttributeCollider, {0.0f, 0.0f, 0.0f});
    const u32 references = object->GetRefCount();
    ColliderGeomRecord *record = AddFloor(object);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(object->GetRefCount(), references + 1);
    Collider(object)->AddGeomRecord(record);
    EXPECT_EQ(Collider(object)->records.count, 1u);
    EXPECT_EQ(dGeomGetData(record->geom), object);

    Vector3 normal = {};
    ASSERT_TRUE(HitsDown(0.0f, 1.0f, 2.0f, normal));
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
    // Too short to reach, and no length at all.
    EXPECT_FALSE(HitsDown(0.0f, 1.0f, 0.99f, normal));
    EXPECT_FALSE(HitsDown(0.0f, 1.0f, 0.0f, normal));

    // A transform change carries the geom along.
    MoveTo(object, {5.0f, 0.0f, 0.0f});
    Collider(object)->OnTransformChanged();
    EXPECT_FALSE(HitsDown(0.0f, 1.0f, 2.0f, normal));
    EXPECT_TRUE(HitsDown(5.0f, 1.0f, 2.0f, normal));

    EXPECT_TRUE(scene->RemoveObject(object, false));
    EXPECT_EQ(dynamics->GetColliderGeomCount(), 0u);
}

TEST_F(SceneDynamicsCollidersTest, ActivationSwitchesGeomsOnlyWhileTheFlagIsSet)
{
    Object *object = Place(Object::kAttributeCollider, {0.0f, 0.0f, 0.0f});
    ColliderGeomRecord *record = AddFloor(object);
    ASSERT_NE(record, nullptr);
    ObjectColliderAttributes *collider = Collider(object);

    collider->OnDeactivate();
    EXPECT_TRUE(dGeomIsEnabled(record->geom));

    object->state &= ~u32(Object::kStateActive);
    collider->SetFollowsActivation(true);
    EXPECT_FALSE(dGeomIsEnabled(record->geom));
    EXPECT_EQ(collider->state & ObjectColliderAttributes::kStateGeomsEnabled, 0u);

    // Clearing the flag while inactive switches them back on.
    collider->SetFollowsActivation(false);
    EXPECT_TRUE(dGeomIsEnabled(record->geom));
    EXPECT_NE(collider->state & ObjectColliderAttributes::kStateGeomsEnabled, 0u);

    collider->SetFollowsActivation(true);
    collider->OnActivate();
    EXPECT_TRUE(dGeomIsEnabled(record->geom));
}

TEST_F(SceneDynamicsCollidersTest, HostileTrianglesAreRefused)
{
    Object *object = Place(Object::kAttributeCollider, {0.0f, 0.0f, 0.0f});
    const Vector3 corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const u32 outOfRange[] = {0, 1, 3};
    const u32 partial[] = {0, 1};
    EXPECT_EQ(dynamics->AddColliderGeom(object, 0, corners, 3, outOfRange, 3), nullptr);
    EXPECT_EQ(dynamics->AddColliderGeom(object, 0, corners, 3, partial, 2), nullptr);
    EXPECT_EQ(dynamics->AddColliderGeom(object, 0, corners, 0, partial, 0), nullptr);
    Object *plain = Place(0, {0.0f, 0.0f, 0.0f});
    const u32 fine[] = {0, 1, 2};
    EXPECT_EQ(dynamics->AddColliderGeom(plain, 0, corners, 3, fine, 3), nullptr);
    EXPECT_EQ(dynamics->GetColliderGeomCount(), 0u);
}
