// The light and occluder attributes: their record blocks by version, their copies and the
// world bounds they give their objects.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/LowLevel/Core/File.h"

// The tests write a block to a scratch file, rewind it and load it into a second object, or build
// the block by hand in an older form. The bounds are checked on objects placed in the world.
class ObjectLightOccluderTest : public ObjectFixture
{
  protected:
    void Open(File &file)
    {
        // The running number gives every file in a test its own name, so two open files never
        // share one. The tests also read through the same handle after moving the cursor back to
        // 0.
        ASSERT_TRUE(file.OpenForWrite(Data("block" + std::to_string(++serial)).c_str(), true, 64));
    }
    static ObjectLightAttributes *Light(Object *object)
    {
        // The cast relies on the kind passed to GetAttribute naming this type, and the object must
        // have been made with the attribute, since callers use the pointer unchecked.
        return static_cast<ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight));
    }
    static ObjectOccluderAttributes *Occluder(Object *object)
    {
        return static_cast<ObjectOccluderAttributes *>(object->GetAttribute(Object::kKindOccluder));
    }
    int serial = 0;
};

TEST_F(ObjectLightOccluderTest, PointLightRangeFollowsTheScalesOfItsChain)
{
    Object *parent = Make(Object::kAttributeGroup, 1);
    parent->transform.scale = {3.0f, 3.0f, 3.0f};
    Object *lamp = Child(parent, Object::kAttributeLight, 2);
    lamp->transform.scale = {1.0f, 2.0f, 3.0f};
    lamp->transform.SetTranslation({1.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    // The range and the centre are read from the world transform, so the scales and the
    // translation set above must be passed down first.
    lamp->UpdateTransforms(true);
    ObjectLightAttributes *light = Light(lamp);
    light->type = ObjectLightAttributes::kTypePoint;
    // The parent's scale of 3 counts along with the lamp's own uneven 1, 2, 3, and the result is a
    // single range for all axes, as the box below confirms.
    EXPECT_FLOAT_EQ(light->GetWorldRange(), 6.0f);
    BoundingBox box;
    ASSERT_TRUE(light->GetBoundingBox(box));
    const Vector3 centre = lamp->transform.GetGlobalTranslation();
    EXPECT_FLOAT_EQ(box.min.x, centre.x - 6.0f);
    EXPECT_FLOAT_EQ(box.max.y, centre.y + 6.0f);
    EXPECT_FLOAT_EQ(box.max.z, centre.z + 6.0f);

    light->type = ObjectLightAttributes::kTypeDirectional;
    EXPECT_FALSE(light->GetBoundingBox(box));
    // The box still held the point light's volume from above, so a zero box shows that the failing
    // call clears its output.
    EXPECT_TRUE(box.IsZero());
    parent->Release();
}

TEST_F(ObjectLightOccluderTest, SavingTidiesTheFlagsAndWritesStaticParametersOnlyForStaticLights)
{
    Object *object = Make(Object::kAttributeLight, 1);
    ObjectLightAttributes *light = Light(object);
    light->type = ObjectLightAttributes::kTypePoint;
    light->clipMaskBits = 0x00F0;
    light->color = 0x10203040u;
    light->staticParameter1 = 7.0f;
    // Flags before saving, flags expected afterwards in both the light and the file, and the
    // chunk's length in bytes.
    struct Case
    {
        u32 flags;
        u32 savedFlags;
        u32 length;
    };
    // With 0x1 set, 0x2 stays and 0x20 is dropped. Without 0x1 it is the other way round. A
    // remaining 0x20 adds the two static parameters, two floats of 4 bytes, which takes the length
    // from 12 to 20.
    const Case cases[] = {
        {0x1 | 0x2 | 0x20 | 0x4, 0x1 | 0x2 | 0x4, 12},
        {0x2 | 0x20 | 0x8, 0x20 | 0x8, 20},
    };
    for (const Case &c : cases)
    {
        // Set anew for each case, because Save changes the flags of the light itself and not just
        // what it writes.
        light->flags = c.flags;
        File file;
        Open(file);
        ASSERT_TRUE(light->Save(file));
        EXPECT_EQ(light->flags, c.savedFlags);
        // The file is rewound twice: here to look at the chunk's length, and again below because
        // Load opens the chunk by itself.
        file.SetCursor(0);
        ASSERT_TRUE(file.BeginReadChunk());
        EXPECT_EQ(file.GetChunkSize(), c.length);
        file.EndReadChunk();

        Object *copy = Make(Object::kAttributeLight, 2);
        file.SetCursor(0);
        ASSERT_TRUE(Light(copy)->Load(file, Object::kRecordVersion));
        EXPECT_EQ(Light(copy)->flags, c.savedFlags);
        EXPECT_EQ(Light(copy)->clipMaskBits, 0x00F0);
        EXPECT_EQ(Light(copy)->color, 0x10203040u);
        EXPECT_EQ(Light(copy)->type, ObjectLightAttributes::kTypePoint);
        // When the parameters were not stored, the new light keeps its default of 1 and does not
        // take the source's 7.
        EXPECT_FLOAT_EQ(Light(copy)->staticParameter1, (c.savedFlags & 0x20) ? 7.0f : 1.0f);
        copy->Release();
    }
    object->Release();
}

TEST_F(ObjectLightOccluderTest, OlderLightBlocks)
{
    struct Case
    {
        u32 version;
        u32 storedFlags;
        u32 flags;
        // Whether the stored block carries the two floats after the flags.
        bool staticParameters;
    };
    // Up to version 44 the type is a 4-byte word and no clip mask is stored.
    const Case cases[] = {
        {17, 0x20, 0x4, false}, {18, 0x20, 0x0, false}, {23, 0x21, 0x1, false},
        {24, 0x20, 0x20, true}, {44, 0x20, 0x20, true},
    };
    // The versions sit on both sides of each change. At 17 the stored 0x20 turns into 0x4, at 18
    // and 23 it is dropped, and from 24 it is kept and the two floats follow.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.version);
        File file;
        Open(file);
        file.BeginWriteChunk();
        // The type word; 2 loads as the directional type.
        file.WriteUInt32(2);
        file.WriteUInt32(0xAABBCCDDu);
        file.WriteUInt32(c.storedFlags);
        if (c.staticParameters)
        {
            file.WriteFloat(5.0f);
            file.WriteFloat(6.0f);
        }
        file.EndWriteChunk();
        file.SetCursor(0);
        Object *object = Make(Object::kAttributeLight, 1);
        ASSERT_TRUE(Light(object)->Load(file, c.version));
        // The cursor at the file's end shows that the whole chunk was passed, with or without the
        // floats.
        EXPECT_EQ(file.GetCursor(), file.GetSize());
        EXPECT_EQ(Light(object)->type, ObjectLightAttributes::kTypeDirectional);
        // These versions store no clip mask, so the light keeps its default of 1.
        EXPECT_EQ(Light(object)->clipMaskBits, 0x0001);
        EXPECT_EQ(Light(object)->color, 0xAABBCCDDu);
        EXPECT_EQ(Light(object)->flags, c.flags);
        EXPECT_FLOAT_EQ(Light(object)->staticParameter2, c.staticParameters ? 6.0f : 0.3f);
        object->Release();
    }
}

TEST_F(ObjectLightOccluderTest, OccluderBoundsAndWorldBox)
{
    Object *object = Make(Object::kAttributeOccluder, 1);
    ObjectOccluderAttributes *occluder = Occluder(object);
    BoundingBox box;
    EXPECT_FALSE(occluder->GetBoundingBox(box)) << "no triangle";
    // A triangle of zero size at the origin leaves zero bounds, and those count as having no box
    // although a triangle exists.
    occluder->AddTriangle({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    occluder->UpdateBounds();
    EXPECT_FALSE(occluder->GetBoundingBox(box)) << "every corner at the origin";

    occluder->AddTriangle({-1, 0, -2}, {1, 3, 2}, {0, 1, 0});
    // Adding a triangle is followed by an explicit bounds update. The local bounds become -1 to 1
    // in x, 0 to 3 in y and -2 to 2 in z.
    occluder->UpdateBounds();
    EXPECT_FLOAT_EQ(occluder->GetBounds().max.y, 3.0f);
    Quaternion turn;
    turn.SetFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    object->transform.SetRotation(turn, Transform::kParentSpace);
    object->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    object->UpdateTransforms(true);
    // The local z extent of 2 now lies along x around the new position: 10 - 2 = 8 and 10 + 2 =
    // 12. The x extent of 1 lies along z, and y is untouched by the turn.
    ASSERT_TRUE(occluder->GetBoundingBox(box));
    // A quarter turn about y swaps the x and z extents.
    EXPECT_NEAR(box.min.x, 8.0f, 1e-4f);
    EXPECT_NEAR(box.max.x, 12.0f, 1e-4f);
    EXPECT_NEAR(box.min.z, -1.0f, 1e-4f);
    EXPECT_NEAR(box.max.z, 1.0f, 1e-4f);
    EXPECT_NEAR(box.max.y, 3.0f, 1e-4f);
    object->Release();
}

TEST_F(ObjectLightOccluderTest, OccluderBlockRoundTripsAndRefusesCountsItCannotHold)
{
    Object *object = Make(Object::kAttributeOccluder, 1);
    Occluder(object)->AddTriangle({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    Occluder(object)->AddTriangle({-1, -2, -3}, {0, 0, 0}, {1, 1, 1});
    File file;
    Open(file);
    ASSERT_TRUE(Occluder(object)->Save(file));
    // The chunk's length, the triangle count, and 2 triangles of 3 corners with 3 floats of 4
    // bytes each, 72 bytes. There is no room for bounds, so the loader has to work them out.
    EXPECT_EQ(file.GetSize(), 4u + 4u + 72u);
    Object *copy = Make(Object::kAttributeOccluder, 2);
    file.SetCursor(0);
    ASSERT_TRUE(Occluder(copy)->Load(file, Object::kRecordVersion));
    ASSERT_EQ(Occluder(copy)->GetTriangleCount(), 2u);
    EXPECT_FLOAT_EQ(Occluder(copy)->GetTriangle(1).corners[0].z, -3.0f);
    // The lowest z comes from the second triangle and the highest from the first, so the bounds
    // cover both.
    EXPECT_FLOAT_EQ(Occluder(copy)->GetBounds().min.z, -3.0f);
    EXPECT_FLOAT_EQ(Occluder(copy)->GetBounds().max.z, 9.0f);

    // A count of a billion triangles in a chunk of one: nothing is reserved or read, and the
    // reader leaves at the chunk's end.
    File damaged;
    Open(damaged);
    damaged.BeginWriteChunk();
    damaged.WriteUInt32(1000000000u);
    // Nine floats make exactly one triangle, far short of the count written before them.
    for (int i = 0; i < 9; ++i)
        damaged.WriteFloat(1.0f);
    damaged.EndWriteChunk();
    // A word after the chunk, as the next part of a larger file would be. The cursor must stop in
    // front of it, 4 bytes before the end.
    damaged.WriteUInt32(0xDEADBEEF);
    damaged.SetCursor(0);
    Object *other = Make(Object::kAttributeOccluder, 3);
    // Load still reports success for the damaged count; the occluder just stays empty.
    ASSERT_TRUE(Occluder(other)->Load(damaged, Object::kRecordVersion));
    EXPECT_EQ(Occluder(other)->GetTriangleCount(), 0u);
    EXPECT_EQ(damaged.GetCursor(), damaged.GetSize() - 4);
    other->Release();
    copy->Release();
    object->Release();
}

TEST_F(ObjectLightOccluderTest, OccluderCopy)
{
    Object *source = Make(Object::kAttributeOccluder, 1);
    Occluder(source)->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Occluder(source)->UpdateBounds();
    Object *target = Make(Object::kAttributeOccluder, 2);
    // Gives the target content of its own, so the copy has to replace it and not add to it.
    Occluder(target)->AddTriangle({5, 5, 5}, {6, 6, 6}, {7, 7, 7});
    Occluder(target)->UpdateBounds();
    ASSERT_TRUE(Occluder(target)->CopyFrom(*source));
    ASSERT_EQ(Occluder(target)->GetTriangleCount(), 1u);
    EXPECT_FLOAT_EQ(Occluder(target)->GetBounds().max.x, 1.0f);

    Occluder(target)->AddTriangle({5, 5, 5}, {6, 6, 6}, {7, 7, 7});
    Occluder(target)->UpdateBounds();
    Object *plain = Make(0, 3);
    // The source has no occluder attribute. That counts as a successful copy of nothing: the
    // triangles go, but the bounds are not recomputed.
    ASSERT_TRUE(Occluder(target)->CopyFrom(*plain));
    EXPECT_EQ(Occluder(target)->GetTriangleCount(), 0u);
    EXPECT_FLOAT_EQ(Occluder(target)->GetBounds().max.x, 7.0f) << "the old bounds stay";
    plain->Release();
    target->Release();
    source->Release();
}
