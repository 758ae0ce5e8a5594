// The native callbacks of the sensor package that add, remove, switch, name and shape one
// sensor of an object: each does what its script function of the same name does, through
// the operations both share. The first argument is an object handle; a handle that names no
// object, an object without sensors (for all but sensor.add) or an index at or past the
// sensor count makes a getter write its neutral results and a setter change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

using NativeCallback::Arguments;
namespace SensorPackage = AIScriptAPI::SensorPackage;

namespace
{
// The sensor that the object (argument 1) and the index (argument 2) name; `sensors` null
// for a bad handle, an object without sensors or an index at or past their count.
struct SensorIndexAt
{
    explicit SensorIndexAt(const Arguments &a)
        : sensors(SensorPackage::GetSensors(a.Handle<Object>(0, kAIHandleObject))), index(a.Unsigned(1))
    {
        if (sensors && index >= sensors->GetSensorCount())
            sensors = nullptr;
    }
    ObjectSensorAttributes *sensors;
    u32 index;
};

int SensorNil3(QelX::AIVariable *results)
{
    for (int i = 0; i < 3; ++i)
        NativeCallback::Nil(results[i]);
    return 3;
}

int SensorAdd(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Object *object = a.Handle<Object>(0, kAIHandleObject);
    return NativeCallback::Boolean(results[0],
                                   object && SensorPackage::AddSensor(*object, u8(a.Unsigned(1))));
}

int SensorRemoveAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const SensorIndexAt s(Arguments(count, arguments));
    if (s.sensors)
        SensorPackage::RemoveSensorAt(*s.sensors, s.index);
    return 0;
}

int SensorSetActiveAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const SensorIndexAt s(a);
    if (s.sensors)
        s.sensors->SetSensorActive(s.index, a.Boolean(2));
    return 0;
}

int SensorSetIDAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const SensorIndexAt s(a);
    if (s.sensors)
        s.sensors->SetSensorID(s.index, u8(a.Unsigned(2)));
    return 0;
}

// A point setter: x, y and z after the index, then the space.
template <void (*set)(ObjectSensorAttributes &, u32, Vector3, u32)>
int SensorSetPointAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const SensorIndexAt s(a);
    if (s.sensors)
        set(*s.sensors, s.index, a.Vector(2), a.Unsigned(5));
    return 0;
}

// A point getter: the space after the index.
template <Vector3 (*get)(const ObjectSensorAttributes &, u32, u32)>
int SensorGetPointAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const SensorIndexAt s(a);
    return s.sensors ? NativeCallback::Vector(results, get(*s.sensors, s.index, a.Unsigned(2)))
                     : SensorNil3(results);
}

int SensorSetSphereRadiusAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const SensorIndexAt s(a);
    if (s.sensors)
        SensorPackage::SetSphereRadius(*s.sensors, s.index, a.Number(2));
    return 0;
}

int SensorGetSphereRadiusAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SensorIndexAt s(Arguments(count, arguments));
    return s.sensors ? NativeCallback::Number(results[0], s.sensors->GetSensor(s.index).radius)
                     : NativeCallback::Nil(results[0]);
}

int SensorSetBoxSizeAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const SensorIndexAt s(a);
    if (s.sensors)
        SensorPackage::SetBoxSize(*s.sensors, s.index, a.Vector(2));
    return 0;
}

int SensorGetBoxSizeAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SensorIndexAt s(Arguments(count, arguments));
    return s.sensors ? NativeCallback::Vector(results, SensorPackage::GetBoxSize(*s.sensors, s.index))
                     : SensorNil3(results);
}

const NativeCallback::Registration kSensorEditRegistrations[] = {
    {kNativeAPI_sensor_add, SensorAdd},
    {kNativeAPI_sensor_removeAt, SensorRemoveAt},
    {kNativeAPI_sensor_setActiveAt, SensorSetActiveAt},
    {kNativeAPI_sensor_setIDAt, SensorSetIDAt},
    {kNativeAPI_sensor_setSphereCenterAt, SensorSetPointAt<SensorPackage::SetSphereCenter>},
    {kNativeAPI_sensor_setSphereRadiusAt, SensorSetSphereRadiusAt},
    {kNativeAPI_sensor_getSphereCenterAt, SensorGetPointAt<SensorPackage::GetSphereCenter>},
    {kNativeAPI_sensor_getSphereRadiusAt, SensorGetSphereRadiusAt},
    {kNativeAPI_sensor_setBoxCenterAt, SensorSetPointAt<SensorPackage::SetBoxCenter>},
    {kNativeAPI_sensor_setBoxSizeAt, SensorSetBoxSizeAt},
    {kNativeAPI_sensor_getBoxCenterAt, SensorGetPointAt<SensorPackage::GetBoxCenter>},
    {kNativeAPI_sensor_getBoxSizeAt, SensorGetBoxSizeAt},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetSensorEditRegistrations()
{
    return {kSensorEditRegistrations, sizeof(kSensorEditRegistrations) / sizeof(kSensorEditRegistrations[0])};
}
