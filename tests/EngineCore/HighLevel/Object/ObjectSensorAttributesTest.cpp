// ObjectSensorAttributes: new sensors, the any-active flag, world volumes on scaled
// hierarchies, the box, copies, and the record block of every version.
#include <cmath>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

namespace
{
// Checks the sensor list of an object: adding, switching and removing sensors, their volumes in
// the world, copying between objects and the stored block. Objects made through Sensing are kept
// in a list and released after the test, so a test works on the attribute reference and leaves the
// object alone. Stored blocks are built byte by byte and pass through LoadBlock, which also
// verifies where the reader stops.
class ObjectSensorTest : public ObjectFixture
{
  protected:
    void TearDown() override
    {
        for (Object *object : held)
            object->Release();
        ObjectFixture::TearDown();
    }
    Object *Sensing()
    {
        Object *object = Make(Object::kAttributeSensor, 0);
        held.push_back(object);
        return object;
    }
    // Dereferenced without a check: the object must have been made with kAttributeSensor.
    static ObjectSensorAttributes &Sensors(Object *object)
    {
        return *static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
    }
    // The index starts at -1, so a failed add would come back as the largest u32, which lies past
    // the end of any list here, and not as sensor 0.
    static u32 Add(ObjectSensorAttributes &sensors)
    {
        s32 index = -1;
        EXPECT_TRUE(sensors.AddSensor(index));
        return u32(index);
    }
    // A marker follows the chunk in the file. Whatever Load consumes, the next read must return
    // that marker, so a block that is too long, damaged or of an old version cannot shift what
    // comes after it in a record.
    bool LoadBlock(ObjectSensorAttributes &sensors, const std::string &bytes, u32 version)
    {
        EXPECT_TRUE(WriteData("sensors.bin", bytes + FileBytes().U32(0xD0D0).bytes));
        File in;
        EXPECT_TRUE(in.OpenForRead(Data("sensors.bin").c_str(), true, " ", true, 0, false));
        const bool loaded = sensors.Load(in, version);
        // Starts at zero so that a read that delivers nothing fails the comparison.
        u32 after = 0;
        in.ReadUInt32(&after);
        EXPECT_EQ(after, 0xD0D0u) << "the chunk's end";
        return loaded;
    }
    std::vector<Object *> held;
};
} // namespace

TEST_F(ObjectSensorTest, NewSensorsAndTheAnyActiveFlag)
{
    ObjectSensorAttributes &sensors = Sensors(Sensing());
    EXPECT_EQ(sensors.flags, 0u);
    const u32 a = Add(sensors);
    const ObjectSensor &sensor = sensors.GetSensor(a);
    EXPECT_TRUE(sensor.IsActive());
    EXPECT_EQ(sensor.id, 0);
    EXPECT_EQ(sensor.kind, 2);
    EXPECT_EQ(sensor.shape, ObjectSensor::kShapeSphere);
    EXPECT_EQ(sensor.categoryBits, 1);
    EXPECT_EQ(sensor.maskBits, 1);
    EXPECT_EQ(sensor.radius, 1.0f);
    EXPECT_EQ(sensors.flags, ObjectSensorAttributes::kFlagAnyActive);

    const u32 b = Add(sensors);
    // The flag stands for the whole list, so switching one sensor off has to look at the others
    // before clearing it.
    sensors.SetSensorActive(a, false);
    EXPECT_EQ(sensors.flags, ObjectSensorAttributes::kFlagAnyActive) << "b is still active";
    sensors.SetSensorActive(b, false);
    EXPECT_EQ(sensors.flags, 0u) << "the last active one went";
    sensors.SetSensorActive(b, true);
    EXPECT_EQ(sensors.flags, ObjectSensorAttributes::kFlagAnyActive);
    // Unlike SetSensorActive, removal leaves the flag alone, so an empty list can still carry it.
    // Code that reads the flag must not take it as proof that a sensor exists.
    sensors.RemoveAllSensors();
    EXPECT_EQ(sensors.GetSensorCount(), 0u);
    EXPECT_EQ(sensors.flags, ObjectSensorAttributes::kFlagAnyActive) << "removing never clears it";

    // Indices past the end change nothing and read as a new sensor.
    sensors.SetSensorID(5, 9);
    sensors.SetSensorActive(5, false);
    sensors.SetSensorSphere(5, {{1, 1, 1}, 7});
    sensors.RemoveSensorAt(5);
    EXPECT_EQ(sensors.GetSensor(5).radius, 1.0f);
    EXPECT_EQ(sensors.GetSensorSphere(5).radius, 1.0f);
}

TEST_F(ObjectSensorTest, VolumesTakeOnlyTheOwnScale)
{
    Object *parent = Make(Object::kAttributeGroup, 0);
    // Only the parent is put in the held list; the child is left to its parent.
    held.push_back(parent);
    // A large scale on the parent, so that any leak of it into the child's volumes is plain to
    // see.
    parent->transform.scale = {10, 10, 10};
    Object *child = Child(parent, Object::kAttributeSensor, 0);
    child->transform.SetTranslation({1, 0, 0}, Transform::kParentSpace);
    // Sine and cosine of an eighth of a turn make a quaternion for a quarter turn about Z.
    child->transform.SetRotation({0, 0, std::sin(0.7853982f), std::cos(0.7853982f)}, Transform::kParentSpace);
    child->transform.scale = {1, 2, 3};
    parent->UpdateTransforms(true);
    ObjectSensorAttributes &sensors = Sensors(child);
    const u32 sphere = Add(sensors);
    sensors.SetSensorSphere(sphere, {{1, 0, 0}, 2});
    const BoundingSphere world = sensors.GetSensorWorldSphere(sphere);
    const Vector3 t = child->transform.GetGlobalTranslation();
    // The sphere's offset is turned with the child but not stretched by the parent: it stays one
    // unit long, where the parent's scale would make it ten.
    const Vector3 turned = child->transform.GetGlobalRotation().ApplyRotation({1, 0, 0});
    EXPECT_NEAR(world.center.x, t.x + turned.x, 1e-5f);
    EXPECT_NEAR(world.center.y, t.y + turned.y, 1e-5f);
    // A sphere cannot follow an uneven scale, so the mean of the three factors is used: 2 * 2 = 4.
    // With the parent's scale it would be 40.
    EXPECT_NEAR(world.radius, 4.0f, 1e-6f) << "radius x (1 + 2 + 3) / 3";

    const u32 box = Add(sensors);
    sensors.SetSensorShapeType(box, ObjectSensor::kShapeBox);
    sensors.SetSensorBox(box, {{-1, -1, -1}, {1, 1, 1}});
    // A box takes the factors axis by axis: 1 * 2 in y and -1 * 3 in z, again without the parent's
    // 10.
    const BoundingBox scaled = sensors.GetSensorScaledBox(box);
    EXPECT_EQ(scaled.max.y, 2.0f);
    EXPECT_EQ(scaled.min.z, -3.0f);
}

TEST_F(ObjectSensorTest, TheBoxHoldsSpheresAndBoxesActiveOrNotButNoCapsules)
{
    Object *object = Sensing();
    object->transform.SetTranslation({10, 0, 0}, Transform::kParentSpace);
    object->UpdateTransforms(true);
    ObjectSensorAttributes &sensors = Sensors(object);
    // Seeded with values no sensor would give, so that a failed call can be seen to leave the box
    // untouched.
    BoundingBox box{{7, 7, 7}, {7, 7, 7}};
    const u32 capsule = Add(sensors);
    sensors.SetSensorShapeType(capsule, ObjectSensor::kShapeCapsule);
    EXPECT_FALSE(sensors.GetBoundingBox(box));
    EXPECT_EQ(box.min.x, 7.0f) << "left as it was";

    // Keeps the default radius of 1 around the object's origin, so it spans 9 to 11 in x.
    const u32 sphere = Add(sensors);
    sensors.SetSensorActive(sphere, false);
    const u32 cube = Add(sensors);
    sensors.SetSensorShapeType(cube, ObjectSensor::kShapeBox);
    sensors.SetSensorBox(cube, {{0, 0, 0}, {4, 1, 1}});
    // The cube spans 10 to 14 in x and 0 to 1 in y. Joined with the sphere that gives 9 to 14 and
    // -1 to 1, so each of the two sets at least one side.
    ASSERT_TRUE(sensors.GetBoundingBox(box));
    EXPECT_EQ(box.min.x, 9.0f) << "the inactive sphere counts";
    EXPECT_EQ(box.max.x, 14.0f);
    EXPECT_EQ(box.min.y, -1.0f);
    EXPECT_EQ(box.max.y, 1.0f);
}

TEST_F(ObjectSensorTest, CopiesCarryEveryFieldAndMovedBoxesKeepBothCorners)
{
    Object *source = Sensing();
    ObjectSensorAttributes &from = Sensors(source);
    const u32 box = Add(from);
    from.SetSensorShapeType(box, ObjectSensor::kShapeBox);
    from.SetSensorBox(box, {{0, 0, 0}, {1, 2, 3}});
    from.SetSensorID(box, 7);
    from.SetSensorActive(box, false);
    const u32 sphere = Add(from);
    from.SetSensorSphere(sphere, {{1, 0, 0}, 0.5f});

    Object *target = Sensing();
    ObjectSensorAttributes &to = Sensors(target);
    ASSERT_TRUE(to.CopyFrom(*source));
    ASSERT_EQ(to.GetSensorCount(), 2u);
    EXPECT_EQ(to.GetSensor(0).id, 7);
    EXPECT_FALSE(to.GetSensor(0).IsActive());
    // The box was copied inactive, but the sphere is active, so the flag is set on the target as
    // well.
    EXPECT_EQ(to.flags, ObjectSensorAttributes::kFlagAnyActive);

    // A quarter turn about Z and a shift by 10 along x.
    Matrix44 m;
    m.SetFromTranslationRotation({10, 0, 0}, {0, 0, std::sin(0.7853982f), std::cos(0.7853982f)});
    s32 index = -1;
    // The second argument is the place in the source; the place of the new sensor in the target
    // comes back through the index.
    ASSERT_TRUE(to.CopySensorFrom(*source, box, &m, index));
    const ObjectSensor &moved = to.GetSensor(u32(index));
    const Vector3 corner = m.TransformPoint({1, 2, 3});
    const Vector3 origin = m.TransformPoint({0, 0, 0});
    // The turn exchanges x and y and flips a sign, so the corner that was the maximum may now have
    // the smaller x. The moved corners must be sorted again for each axis, or the box would be
    // inside out.
    EXPECT_NEAR(moved.minimum.x, std::fmin(corner.x, origin.x), 1e-5f);
    EXPECT_NEAR(moved.maximum.x, std::fmax(corner.x, origin.x), 1e-5f);
    EXPECT_NEAR(moved.maximum.z, 3.0f, 1e-5f);
    ASSERT_TRUE(to.CopySensorFrom(*source, sphere, &m, index));
    // A sphere keeps its centre in the minimum field, so that is the point the matrix moves; the
    // radius stays as it was.
    EXPECT_NEAR(to.GetSensor(u32(index)).minimum.x, m.TransformPoint({1, 0, 0}).x, 1e-5f);
    EXPECT_EQ(to.GetSensor(u32(index)).radius, 0.5f);
    // The source has two sensors, so 9 is out of range: the copy fails and the index is reset to
    // -1 instead of keeping the last good place.
    EXPECT_FALSE(to.CopySensorFrom(*source, 9, nullptr, index));
    EXPECT_EQ(index, -1);
    // An object without the sensor attribute is refused in the same way. It was not made by
    // Sensing, so the test releases it itself.
    Object *bare = Make(0, 0);
    EXPECT_FALSE(to.CopySensorFrom(*bare, 0, nullptr, index));
    bare->Release();
}

TEST_F(ObjectSensorTest, RecordBlocksOfEveryVersion)
{
    Object *object = Sensing();
    ObjectSensorAttributes &sensors = Sensors(object);
    const u32 a = Add(sensors);
    sensors.SetSensorID(a, 4);
    sensors.SetSensorShapeType(a, ObjectSensor::kShapeBox);
    sensors.SetSensorBox(a, {{1, 2, 3}, {4, 5, 6}});
    sensors.SetSensorActive(a, false);
    File out;
    ASSERT_TRUE(out.OpenForWrite(Data("saved.bin").c_str(), true, 0));
    ASSERT_TRUE(sensors.Save(out));
    ASSERT_TRUE(out.Close());
    const std::string saved = ReadData("saved.bin");
    EXPECT_EQ(saved, FileBytes()
                         .BeginChunk()
                         .U32(1)
                         .Byte(0)
                         .Byte(4)
                         .Byte(2)
                         .Byte(2)
                         .F32(1)
                         .F32(2)
                         .F32(3)
                         .F32(4)
                         .F32(5)
                         .F32(6)
                         .F32(1)
                         .Raw(std::string("\x01\x00\x01\x00", 4))
                         .EndChunk()
                         .bytes);
    // Four bytes of chunk header and four of count, then one sensor: 4 single bytes, 7 floats and
    // two 16-bit masks, 36 bytes.
    EXPECT_EQ(saved.size(), 8u + ObjectSensorAttributes::kStoredSensorSize);

    struct Case
    {
        u32 version;
        // How many strings follow each sensor in that version; the reader has to step over them to
        // reach the next sensor.
        u32 names;
        bool bits;
    };
    // The versions sit in pairs on either side of a change: a second name comes at 12, the last
    // name goes at 16, and the masks arrive at 50.
    const Case cases[] = {{11, 1, false}, {12, 2, false}, {15, 1, false},
                          {16, 0, false}, {49, 0, false}, {50, 0, true}};
    for (const Case &c : cases)
    {
        FileBytes block;
        block.BeginChunk().U32(2);
        for (u8 id : {3, 8})
        {
            block.Byte(0).Byte(id).Byte(2).Byte(1).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(2.5f);
            for (u32 n = 0; n < c.names; ++n)
                block.Text("old");
            // Two little-endian 16-bit values, 6 and 12. The length is given because the zero
            // bytes would otherwise end the string early.
            if (c.bits)
                block.Raw(std::string("\x06\x00\x0C\x00", 4));
        }
        // Extra bytes inside the chunk that belong to no sensor. The reader must skip them to land
        // on the marker.
        block.Raw("tail").EndChunk();
        Object *loaded = Sensing();
        ObjectSensorAttributes &in = Sensors(loaded);
        ASSERT_TRUE(LoadBlock(in, block.bytes, c.version)) << c.version;
        ASSERT_EQ(in.GetSensorCount(), 2u) << c.version;
        // The second sensor is the one to check: its fields are right only if the first was read
        // at exactly its stored length.
        EXPECT_EQ(in.GetSensor(1).id, 8) << c.version;
        EXPECT_TRUE(in.GetSensor(1).IsActive()) << "saved inactive, loaded active";
        EXPECT_EQ(in.GetSensor(1).radius, 2.5f) << c.version;
        // Before version 50 the block has no masks, so both keep the 1 of a new sensor.
        EXPECT_EQ(in.GetSensor(1).categoryBits, c.bits ? 6 : 1) << c.version;
        EXPECT_EQ(in.GetSensor(1).maskBits, c.bits ? 12 : 1) << c.version;
        EXPECT_EQ(in.flags, ObjectSensorAttributes::kFlagAnyActive);
    }

    // A count past the bytes present reads the whole sensors and stops.
    Object *damaged = Sensing();
    // The count claims a million sensors, but 40 bytes hold one of 36 and a remainder of 4. The
    // load still succeeds.
    ASSERT_TRUE(LoadBlock(Sensors(damaged),
                          FileBytes().BeginChunk().U32(1000000).Raw(std::string(40, '\0')).EndChunk().bytes,
                          50));
    EXPECT_EQ(Sensors(damaged).GetSensorCount(), 1u);
}
