// The native callbacks of the sensor package that add, remove, switch, name and shape one
// sensor, as a plug-in calls them through its table: the attribute made and dropped with the
// sensors, the box and sphere arithmetic, the spaces, the bounds left out of date, the
// neutral results, and each callback beside its script twin from Lua.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

class NativeSensorTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetSensorPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        tags->Tag("S", object);
    }
    QelX::AIVariable HandleOn(Object *target, u8 kind = kAIHandleObject)
    {
        return NativeHandle(engine->CreateHandle(kind, target, false));
    }
    // Moved and scaled, with a sphere sensor and a box sensor (corners reversed on Y).
    void PlaceWithTwoSensors(Object *target)
    {
        target->transform.SetTranslation({3.0f, -1.0f, 2.0f}, Transform::kParentSpace);
        target->transform.scale = {2.0f, 2.0f, 4.0f};
        target->transform.flags |= Transform::kHasScale;
        target->UpdateTransforms(true);
        Add(target, 1);
        Add(target, 2);
        SensorsOf(target)->SetSensorSphere(0, {{1.0f, 2.0f, 3.0f}, 2.5f});
        SensorsOf(target)->SetSensorBox(1, {{-1.0f, 4.0f, 2.0f}, {3.0f, 2.0f, 6.0f}});
    }
    static ObjectSensorAttributes *SensorsOf(const Object *target)
    {
        return target->HasAttributes(Object::kAttributeSensor)
                   ? static_cast<ObjectSensorAttributes *>(target->GetAttribute(Object::kKindSensor))
                   : nullptr;
    }
    // Adds a sensor of the shape through the table.
    void Add(Object *target, f32 shape)
    {
        ASSERT_EQ(Call(kNativeAPI_sensor_add, {HandleOn(target), NativeNumber(shape)}), "b1");
    }
    static std::string Sensor(const ObjectSensor &s)
    {
        char text[192];
        std::snprintf(text, sizeof text, "f%u id%u k%u s%u c%u m%u (%g %g %g) (%g %g %g) r%g", s.flags, s.id,
                      s.kind, s.shape, s.categoryBits, s.maskBits, s.minimum.x, s.minimum.y, s.minimum.z,
                      s.maximum.x, s.maximum.y, s.maximum.z, s.radius);
        return text;
    }
    static std::string AllSensors(const Object *target)
    {
        const ObjectSensorAttributes *sensors = SensorsOf(target);
        if (!sensors)
            return "none";
        std::string all;
        for (u32 i = 0; i < sensors->GetSensorCount(); ++i)
            all += Sensor(sensors->GetSensor(i)) + "; ";
        return all;
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
};

// sensor.add makes the attribute and a new sensor (an active sphere of radius 1 at the origin,
// ID 0); the shape type keeps its low 8 bits, unchecked; removing the last sensor drops the
// attribute, after which the getters are neutral and sensor.add makes it again.
TEST_F(NativeSensorTest, AddAndRemoveMakeAndDropTheAttribute)
{
    const QelX::AIVariable h = HandleOn(object), zero = NativeNumber(0), one = NativeNumber(1);
    ASSERT_EQ(SensorsOf(object), nullptr);
    EXPECT_EQ(Call(kNativeAPI_sensor_add, {h, NativeNumber(1)}), "b1");
    ASSERT_NE(SensorsOf(object), nullptr);
    EXPECT_EQ(Sensor(SensorsOf(object)->GetSensor(0)), "f1 id0 k2 s1 c1 m1 (0 0 0) (0 0 0) r1");
    EXPECT_EQ(Call(kNativeAPI_sensor_getSphereRadiusAt, {h, zero}), "n1");
    EXPECT_EQ(Call(kNativeAPI_sensor_getSphereCenterAt, {h, zero, NativeNumber(2)}), "n0 n0 n0");

    EXPECT_EQ(Call(kNativeAPI_sensor_add, {h, NativeNumber(2)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_sensor_add, {h, NativeNumber(258)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_sensor_add, {h, NativeText("7")}), "b1");
    EXPECT_EQ(AllSensors(object),
              "f1 id0 k2 s1 c1 m1 (0 0 0) (0 0 0) r1; f1 id0 k2 s2 c1 m1 (0 0 0) (0 0 0) r1; "
              "f1 id0 k2 s2 c1 m1 (0 0 0) (0 0 0) r1; f1 id0 k2 s7 c1 m1 (0 0 0) (0 0 0) r1; ");
    EXPECT_EQ(Call(kNativeAPI_sensor_getBoxSizeAt, {h, one}), "n0 n0 n0");

    // Removal closes the gap; the last one takes the attribute with it.
    Call(kNativeAPI_sensor_setIDAt, {h, NativeNumber(2), NativeNumber(9)});
    Call(kNativeAPI_sensor_removeAt, {h, one});
    EXPECT_EQ(SensorsOf(object)->GetSensorCount(), 3u);
    EXPECT_EQ(SensorsOf(object)->GetSensor(1).id, 9u);
    for (int i = 0; i < 3; ++i)
        Call(kNativeAPI_sensor_removeAt, {h, zero});
    EXPECT_EQ(SensorsOf(object), nullptr);
    EXPECT_FALSE(object->HasAttributes(Object::kAttributeSensor));
    EXPECT_EQ(Call(kNativeAPI_sensor_getSphereRadiusAt, {h, zero}), "nil");
    EXPECT_EQ(Call(kNativeAPI_sensor_getBoxSizeAt, {h, zero}), "nil nil nil");
    EXPECT_EQ(Call(kNativeAPI_sensor_add, {h, one}), "b1");
    EXPECT_EQ(SensorsOf(object)->GetSensorCount(), 1u);

    // A handle that names nothing, or the object under another kind, adds nothing.
    Object *plain = NewObject();
    for (const QelX::AIVariable &bad : {NativeHandle(0), NativeHandle(engine->GetHandles().count + 5),
                                        HandleOn(plain, kAIHandleUser), NativeNumber(1), NativeNil()})
        EXPECT_EQ(Call(kNativeAPI_sensor_add, {bad, one}), "b0") << NativeDescribe(bad);
    EXPECT_EQ(SensorsOf(plain), nullptr);
}

// The box arithmetic, the ID's low 8 bits, the boolean rule of setActiveAt, and the sphere
// callbacks on a box sensor, which use its minimum corner.
TEST_F(NativeSensorTest, BoxesSpheresIdentifiersAndFlags)
{
    Add(object, 2);
    const QelX::AIVariable h = HandleOn(object), zero = NativeNumber(0);
    ObjectSensorAttributes *sensors = SensorsOf(object);
    Call(kNativeAPI_sensor_setBoxSizeAt, {h, zero, NativeNumber(2), NativeNumber(2), NativeNumber(2)});
    Call(kNativeAPI_sensor_setBoxCenterAt,
         {h, zero, NativeNumber(1), NativeNumber(1), NativeNumber(1), NativeNumber(2)});
    EXPECT_EQ(Sensor(sensors->GetSensor(0)), "f1 id0 k2 s2 c1 m1 (0 0 0) (2 2 2) r1");
    Call(kNativeAPI_sensor_setBoxSizeAt, {h, zero, NativeNumber(2), NativeNumber(-4), NativeNumber(6)});
    EXPECT_EQ(Sensor(sensors->GetSensor(0)), "f1 id0 k2 s2 c1 m1 (0 3 -2) (2 -1 4) r1");
    EXPECT_EQ(Call(kNativeAPI_sensor_getBoxSizeAt, {h, zero}), "n2 n4 n6");
    EXPECT_EQ(Call(kNativeAPI_sensor_getBoxCenterAt, {h, zero, NativeNumber(2)}), "n1 n1 n1");

    // The sphere's centre is the box's minimum corner; the maximum stays.
    Call(kNativeAPI_sensor_setSphereCenterAt,
         {h, zero, NativeNumber(-5), NativeNumber(6), NativeNumber(7), NativeNumber(2)});
    Call(kNativeAPI_sensor_setSphereRadiusAt, {h, zero, NativeNumber(-3)});
    EXPECT_EQ(Sensor(sensors->GetSensor(0)), "f1 id0 k2 s2 c1 m1 (-5 6 7) (2 -1 4) r-3");
    EXPECT_EQ(Call(kNativeAPI_sensor_getSphereRadiusAt, {h, zero}), "n-3");

    struct IDCase
    {
        QelX::AIVariable value;
        u8 stored;
    };
    for (const IDCase &c : {IDCase{NativeNumber(300), 44}, IDCase{NativeNumber(-4), 0},
                            IDCase{NativeNumber(255.9f), 255}, IDCase{NativeText(" 12 "), 12}})
    {
        Call(kNativeAPI_sensor_setIDAt, {h, zero, c.value});
        EXPECT_EQ(sensors->GetSensor(0).id, c.stored) << NativeDescribe(c.value);
    }
    struct ActiveCase
    {
        QelX::AIVariable value;
        bool active;
    };
    for (const ActiveCase &c : {ActiveCase{NativeBoolean(false), false}, ActiveCase{NativeNumber(0), true},
                                ActiveCase{NativeNil(), false}, ActiveCase{NativeText(""), true}})
    {
        Call(kNativeAPI_sensor_setActiveAt, {h, zero, c.value});
        EXPECT_EQ(sensors->GetSensor(0).IsActive(), c.active) << NativeDescribe(c.value);
        EXPECT_EQ((sensors->flags & ObjectSensorAttributes::kFlagAnyActive) != 0, c.active);
    }
}

// Centres cross spaces through the object's transform: the local space (2, and any value
// but 0 and 1) as stored, the parent space through the object's own placement, the global
// space through its parent's too, with rotation and scale.
TEST_F(NativeSensorTest, CentresCrossSpaces)
{
    Object *parent = NewObject();
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    Quaternion turnY, turnX;
    turnY.SetFromEulerAngles(0.0f, 1.5707964f, 0.0f);
    turnX.SetFromEulerAngles(0.7853982f, 0.0f, 0.0f);
    parent->transform.SetTranslation({0.0f, 5.0f, 0.0f}, Transform::kParentSpace);
    parent->transform.SetRotation(turnY, Transform::kParentSpace);
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(object, false, ~0u));
    object->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    object->transform.SetRotation(turnX, Transform::kParentSpace);
    object->transform.scale = {2.0f, 3.0f, 0.5f};
    object->transform.flags |= Transform::kHasScale;
    parent->UpdateTransforms(true);
    object->UpdateTransforms(true);
    Add(object, 1);
    Add(object, 2);
    ObjectSensorAttributes *sensors = SensorsOf(object);
    sensors->SetSensorSphere(0, {{1.0f, -2.0f, 4.0f}, 1.0f});
    sensors->SetSensorBox(1, {{-1.0f, 0.0f, 2.0f}, {3.0f, 2.0f, 6.0f}});
    const QelX::AIVariable h = HandleOn(object);
    for (const f32 local : {2.0f, 7.0f, 1e9f})
    {
        EXPECT_EQ(Call(kNativeAPI_sensor_getSphereCenterAt, {h, NativeNumber(0), NativeNumber(local)}),
                  "n1 n-2 n4");
        EXPECT_EQ(Call(kNativeAPI_sensor_getBoxCenterAt, {h, NativeNumber(1), NativeNumber(local)}),
                  "n1 n1 n4");
    }
    // World and parent points of the stored centres, and back again through the setters.
    const Vector3 centers[2] = {{1.0f, -2.0f, 4.0f}, {1.0f, 1.0f, 4.0f}};
    const NativeAPIIdentifier getters[2] = {kNativeAPI_sensor_getSphereCenterAt,
                                            kNativeAPI_sensor_getBoxCenterAt};
    const NativeAPIIdentifier setters[2] = {kNativeAPI_sensor_setSphereCenterAt,
                                            kNativeAPI_sensor_setBoxCenterAt};
    for (u32 space = 0; space < 2; ++space)
    {
        for (u32 which = 0; which < 2; ++which)
        {
            const QelX::AIVariable index = NativeNumber(f32(which));
            Vector3 expected = centers[which];
            if (space == 0)
                object->transform.LocalToGlobal(expected, true, true, true, true);
            else
                object->transform.LocalToParent(expected, true, true, true, true);
            QelX::AIVariable results[3];
            const std::vector<QelX::AIVariable> arguments = {h, index, NativeNumber(f32(space))};
            ASSERT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(getters[which]))(
                          3, arguments.data(), results),
                      3);
            const Vector3 got = {results[0].numberValue, results[1].numberValue, results[2].numberValue};
            EXPECT_NEAR(got.x, expected.x, 1e-4f) << space << which;
            EXPECT_NEAR(got.y, expected.y, 1e-4f) << space << which;
            EXPECT_NEAR(got.z, expected.z, 1e-4f) << space << which;
            // Given back in the same space, the point lands where it was stored.
            Call(setters[which], {h, index, NativeNumber(got.x), NativeNumber(got.y), NativeNumber(got.z),
                                  NativeNumber(f32(space))});
            const ObjectSensor &s = sensors->GetSensor(which);
            const Vector3 stored = which ? (s.minimum + s.maximum) * 0.5f : s.minimum;
            EXPECT_NEAR(stored.x, centers[which].x, 1e-4f) << space << which;
            EXPECT_NEAR(stored.y, centers[which].y, 1e-4f) << space << which;
            EXPECT_NEAR(stored.z, centers[which].z, 1e-4f) << space << which;
        }
    }
    // The box moved whole: its size is the same.
    EXPECT_EQ(Call(kNativeAPI_sensor_getBoxSizeAt, {h, NativeNumber(1)}), "n4 n2 n4");
    EXPECT_TRUE(parent->GetGroupAttributes()->RemoveChild(object));
}

// Every geometry write, shape change and removal leaves the bounds of the object and of its
// ancestors out of date.
TEST_F(NativeSensorTest, WritesLeaveTheBoundsOutOfDate)
{
    Object *parent = NewObject();
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(object, false, ~0u));
    Add(object, 1);
    Add(object, 2);
    const QelX::AIVariable h = HandleOn(object), zero = NativeNumber(0), one = NativeNumber(1);
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
    };
    const Case cases[] = {
        {kNativeAPI_sensor_setSphereCenterAt, {h, zero, one, one, one, zero}},
        {kNativeAPI_sensor_setSphereRadiusAt, {h, zero, NativeNumber(4)}},
        {kNativeAPI_sensor_setBoxCenterAt, {h, one, one, one, one, one}},
        {kNativeAPI_sensor_setBoxSizeAt, {h, one, one, one, one}},
        {kNativeAPI_sensor_add, {h, NativeNumber(2)}},
        {kNativeAPI_sensor_removeAt, {h, NativeNumber(2)}},
        {kNativeAPI_sensor_removeAt, {h, one}},
    };
    for (const Case &c : cases)
    {
        object->UpdateBoundingVolumes();
        parent->UpdateBoundingVolumes();
        ASSERT_EQ(object->state & Object::kStateBoundsDirty, 0u);
        ASSERT_EQ(parent->state & Object::kStateBoundsDirty, 0u);
        Call(c.identifier, c.arguments);
        EXPECT_NE(object->state & Object::kStateBoundsDirty, 0u)
            << PluginEngineAPITable::FindSlot(c.identifier);
        EXPECT_NE(parent->state & Object::kStateBoundsDirty, 0u)
            << PluginEngineAPITable::FindSlot(c.identifier);
    }
    EXPECT_TRUE(parent->GetGroupAttributes()->RemoveChild(object));
}

// An index equal to the count, an object without sensors, a handle that names nothing and a
// handle of another kind give the neutral results and change nothing.
TEST_F(NativeSensorTest, NeutralResults)
{
    Add(object, 1);
    Add(object, 2);
    Object *plain = NewObject();
    const std::string before = AllSensors(object);
    const QelX::AIVariable two = NativeNumber(2), zero = NativeNumber(0);
    struct Case
    {
        QelX::AIVariable handle, index;
    };
    for (const Case &c : {Case{HandleOn(object), two}, Case{HandleOn(plain), zero},
                          Case{HandleOn(object, kAIHandleUser), zero}, Case{NativeHandle(0), zero}})
    {
        const QelX::AIVariable &handle = c.handle, &index = c.index;
        const std::vector<QelX::AIVariable> point = {handle, index, zero, zero, zero, zero};
        EXPECT_EQ(Call(kNativeAPI_sensor_getSphereCenterAt, {handle, index, zero}), "nil nil nil");
        EXPECT_EQ(Call(kNativeAPI_sensor_getBoxCenterAt, {handle, index, zero}), "nil nil nil");
        EXPECT_EQ(Call(kNativeAPI_sensor_getBoxSizeAt, {handle, index}), "nil nil nil");
        EXPECT_EQ(Call(kNativeAPI_sensor_getSphereRadiusAt, {handle, index}), "nil");
        EXPECT_EQ(Call(kNativeAPI_sensor_setSphereCenterAt, point), "");
        EXPECT_EQ(Call(kNativeAPI_sensor_setBoxCenterAt, point), "");
        EXPECT_EQ(Call(kNativeAPI_sensor_setBoxSizeAt, {handle, index, two, two, two}), "");
        EXPECT_EQ(Call(kNativeAPI_sensor_setSphereRadiusAt, {handle, index, two}), "");
        EXPECT_EQ(Call(kNativeAPI_sensor_setIDAt, {handle, index, two}), "");
        EXPECT_EQ(Call(kNativeAPI_sensor_setActiveAt, {handle, index, NativeBoolean(false)}), "");
        EXPECT_EQ(Call(kNativeAPI_sensor_removeAt, {handle, index}), "");
    }
    // The index equal to the count, spelled out on the object that has two sensors.
    const QelX::AIVariable h = HandleOn(object);
    EXPECT_EQ(Call(kNativeAPI_sensor_getSphereRadiusAt, {h, two}), "nil");
    EXPECT_EQ(Call(kNativeAPI_sensor_removeAt, {h, two}), "");
    Call(kNativeAPI_sensor_setIDAt, {h, two, two});
    EXPECT_EQ(AllSensors(object), before);
    EXPECT_EQ(SensorsOf(plain), nullptr);
}

// Each callback beside its script twin: the getters traced side by side, and each setter
// natively on one object and from Lua on another, leaving both alike.
TEST_F(NativeSensorTest, TwinsGiveTheSameResults)
{
    PlaceWithTwoSensors(object);
    const NativeTwinCase getters[] = {
        {"sensor.getSphereCenterAt", kNativeAPI_sensor_getSphereCenterAt, "tagged ( 'S' ), 0, 0"},
        {"sensor.getSphereCenterAt", kNativeAPI_sensor_getSphereCenterAt, "tagged ( 'S' ), 0, 1"},
        {"sensor.getSphereCenterAt", kNativeAPI_sensor_getSphereCenterAt, "tagged ( 'S' ), 0, 7"},
        {"sensor.getSphereCenterAt", kNativeAPI_sensor_getSphereCenterAt, "tagged ( 'S' ), 2, 0"},
        {"sensor.getSphereRadiusAt", kNativeAPI_sensor_getSphereRadiusAt, "tagged ( 'S' ), 0"},
        {"sensor.getSphereRadiusAt", kNativeAPI_sensor_getSphereRadiusAt, "nil, 0"},
        {"sensor.getBoxCenterAt", kNativeAPI_sensor_getBoxCenterAt, "tagged ( 'S' ), 1, 0"},
        {"sensor.getBoxCenterAt", kNativeAPI_sensor_getBoxCenterAt, "tagged ( 'S' ), '1', 2"},
        {"sensor.getBoxSizeAt", kNativeAPI_sensor_getBoxSizeAt, "tagged ( 'S' ), 1"},
        {"sensor.getBoxSizeAt", kNativeAPI_sensor_getBoxSizeAt, "tagged ( 'S' ), 5"},
    };
    for (const NativeTwinCase &c : getters)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }

    // The same sensors on a second object placed alike.
    Object *twin = NewObject();
    PlaceWithTwoSensors(twin);
    tags->Tag("T", twin);
    struct SetterCase
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    const SetterCase setters[] = {
        {"add", kNativeAPI_sensor_add, "2"},
        {"add", kNativeAPI_sensor_add, "'513'"},
        {"setActiveAt", kNativeAPI_sensor_setActiveAt, "0, 0"},
        {"setActiveAt", kNativeAPI_sensor_setActiveAt, "1, nil"},
        {"setIDAt", kNativeAPI_sensor_setIDAt, "1, 300"},
        {"setSphereCenterAt", kNativeAPI_sensor_setSphereCenterAt, "0, 1, 2, 3, 0"},
        {"setSphereCenterAt", kNativeAPI_sensor_setSphereCenterAt, "1, 1, 2, 3, 1"},
        {"setSphereRadiusAt", kNativeAPI_sensor_setSphereRadiusAt, "0, -7"},
        {"setBoxCenterAt", kNativeAPI_sensor_setBoxCenterAt, "1, 5, 5, 5, 0"},
        {"setBoxCenterAt", kNativeAPI_sensor_setBoxCenterAt, "0, 5, 5, 5, 2"},
        {"setBoxSizeAt", kNativeAPI_sensor_setBoxSizeAt, "1, 2, -4, 6"},
        {"setIDAt", kNativeAPI_sensor_setIDAt, "9, 1"},
        {"removeAt", kNativeAPI_sensor_removeAt, "0"},
        {"removeAt", kNativeAPI_sensor_removeAt, "3"},
    };
    for (const SetterCase &s : setters)
    {
        const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(s.identifier));
        Run(objectInstance, std::string("qeltest.call ( ") + slot + ", tagged ( 'S' ), " + s.arguments +
                                " )\nsensor." + s.function + " ( tagged ( 'T' ), " + s.arguments + " )");
        EXPECT_EQ(AllSensors(object), AllSensors(twin)) << s.function << " ( " << s.arguments << " )";
    }
    // Down to none on both, and both objects without the attribute.
    const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_sensor_removeAt));
    Run(objectInstance, "for i = 1, 3 do qeltest.call ( " + slot +
                            ", tagged ( 'S' ), 0 ) sensor.removeAt ( tagged ( 'T' ), 0 ) end");
    EXPECT_EQ(AllSensors(object), "none");
    EXPECT_EQ(AllSensors(twin), "none");
}
