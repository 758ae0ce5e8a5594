// The script package "sensor": scripts reach its functions and constants as sensor.name.
// They add, remove, switch and shape the sensors of an object's sensor attribute; the scene
// tests those sensors against the sensors of other objects each frame.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cmath>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::SensorPackage;

namespace
{
// The sensor attribute of the object argument 1 names; null for a bad handle or an object
// without one.
ObjectSensorAttributes *GetSensorsArgument(lua_State *L)
{
    return GetSensors(static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)));
}

// The sensor that arguments 1 (the object) and 2 (the index) name; `sensors` null when the
// handle is bad, the object has no sensors or the index is not below their count.
struct SensorArgument
{
    explicit SensorArgument(lua_State *L) : sensors(GetSensorsArgument(L)), index(GetUnsignedArgument(L, 2))
    {
        if (sensors && index >= sensors->GetSensorCount())
            sensors = nullptr;
    }
    const ObjectSensor &Get() const { return sensors->GetSensor(index); }

    ObjectSensorAttributes *sensors;
    u32 index;
};

// sensor.getCount (hObject) -> nCount
int SensorGetCount(lua_State *L)
{
    const ObjectSensorAttributes *sensors = GetSensorsArgument(L);
    return PushNumber(L, f32(sensors ? sensors->GetSensorCount() : 0));
}

// sensor.setActiveAt (hObject, nIndex, bActive)
int SensorSetActiveAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        s.sensors->SetSensorActive(s.index, GetBooleanArgument(L, 3));
    return 0;
}

// sensor.isActiveAt (hObject, nIndex) -> bActive
int SensorIsActiveAt(lua_State *L)
{
    const SensorArgument s(L);
    return PushBoolean(L, s.sensors && s.Get().IsActive());
}

// sensor.setAllActive (hObject, bActive)
int SensorSetAllActive(lua_State *L)
{
    if (ObjectSensorAttributes *sensors = GetSensorsArgument(L))
    {
        const bool active = GetBooleanArgument(L, 2);
        for (u32 i = 0; i < sensors->GetSensorCount(); ++i)
            sensors->SetSensorActive(i, active);
    }
    return 0;
}

// sensor.removeAll (hObject)
int SensorRemoveAll(lua_State *L)
{
    if (ObjectSensorAttributes *sensors = GetSensorsArgument(L))
    {
        sensors->RemoveAllSensors();
        sensors->GetOwner()->DestroyAttributes(Object::kAttributeSensor, true);
    }
    return 0;
}

// sensor.removeAt (hObject, nIndex)
int SensorRemoveAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        RemoveSensorAt(*s.sensors, s.index);
    return 0;
}

// sensor.add (hObject, kShapeType) -> bOK: the shape type is stored as given, low 8 bits.
int SensorAdd(lua_State *L)
{
    Object *object = static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject));
    return PushBoolean(L, object && AddSensor(*object, GetUnsigned8Argument(L, 2)));
}

// sensor.getIDAt (hObject, nIndex) -> nID; nil for a bad sensor.
int SensorGetIDAt(lua_State *L)
{
    const SensorArgument s(L);
    return s.sensors ? PushNumber(L, s.Get().id) : PushNil(L);
}

// sensor.setIDAt (hObject, nIndex, nID): the low 8 bits.
int SensorSetIDAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        s.sensors->SetSensorID(s.index, GetUnsigned8Argument(L, 3));
    return 0;
}

// sensor.getShapeTypeAt (hObject, nIndex) -> kShapeType; nil for a bad sensor.
int SensorGetShapeTypeAt(lua_State *L)
{
    const SensorArgument s(L);
    return s.sensors ? PushNumber(L, s.Get().shape) : PushNil(L);
}

// sensor.setSphereCenterAt (hObject, nIndex, x, y, z, kSpace): the radius stays.
int SensorSetSphereCenterAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        SetSphereCenter(*s.sensors, s.index, GetVectorArgument(L, 3), GetUnsignedArgument(L, 6));
    return 0;
}

// sensor.setSphereRadiusAt (hObject, nIndex, nRadius): stored as given; the centre stays.
int SensorSetSphereRadiusAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        SetSphereRadius(*s.sensors, s.index, GetNumberArgument(L, 3));
    return 0;
}

// sensor.getSphereCenterAt (hObject, nIndex, kSpace) -> x, y, z; nil, nil, nil for a bad
// sensor.
int SensorGetSphereCenterAt(lua_State *L)
{
    const SensorArgument s(L);
    return s.sensors ? PushVector(L, GetSphereCenter(*s.sensors, s.index, GetUnsignedArgument(L, 3)))
                     : PushNils(L, 3);
}

// sensor.getSphereRadiusAt (hObject, nIndex) -> nRadius; nil for a bad sensor.
int SensorGetSphereRadiusAt(lua_State *L)
{
    const SensorArgument s(L);
    return s.sensors ? PushNumber(L, s.Get().radius) : PushNil(L);
}

// sensor.setBoxCenterAt (hObject, nIndex, x, y, z, kSpace): both corners move, so the size
// stays.
int SensorSetBoxCenterAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        SetBoxCenter(*s.sensors, s.index, GetVectorArgument(L, 3), GetUnsignedArgument(L, 6));
    return 0;
}

// sensor.setBoxSizeAt (hObject, nIndex, sx, sy, sz): around the current centre; a negative
// size is stored as given.
int SensorSetBoxSizeAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        SetBoxSize(*s.sensors, s.index, GetVectorArgument(L, 3));
    return 0;
}

// sensor.getBoxCenterAt (hObject, nIndex, kSpace) -> x, y, z; nil, nil, nil for a bad
// sensor.
int SensorGetBoxCenterAt(lua_State *L)
{
    const SensorArgument s(L);
    return s.sensors ? PushVector(L, GetBoxCenter(*s.sensors, s.index, GetUnsignedArgument(L, 3)))
                     : PushNils(L, 3);
}

// sensor.getBoxSizeAt (hObject, nIndex) -> sx, sy, sz; nil, nil, nil for a bad sensor.
int SensorGetBoxSizeAt(lua_State *L)
{
    const SensorArgument s(L);
    return s.sensors ? PushVector(L, GetBoxSize(*s.sensors, s.index)) : PushNils(L, 3);
}

// sensor.setCategoryBitAt (hObject, nIndex, nBit, bValue)
int SensorSetCategoryBitAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        s.sensors->SetSensorCategoryBits(s.index, WithBitArgument(s.Get().categoryBits, L, 3, 4));
    return 0;
}

// sensor.getCategoryBitAt (hObject, nIndex, nBit) -> bValue
int SensorGetCategoryBitAt(lua_State *L)
{
    const SensorArgument s(L);
    return PushBoolean(L, s.sensors && (s.Get().categoryBits & GetBitMaskArgument(L, 3)));
}

// sensor.setMaskBitAt (hObject, nIndex, nBit, bValue)
int SensorSetMaskBitAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        s.sensors->SetSensorMaskBits(s.index, WithBitArgument(s.Get().maskBits, L, 3, 4));
    return 0;
}

// sensor.getMaskBitAt (hObject, nIndex, nBit) -> bValue
int SensorGetMaskBitAt(lua_State *L)
{
    const SensorArgument s(L);
    return PushBoolean(L, s.sensors && (s.Get().maskBits & GetBitMaskArgument(L, 3)));
}

const AIFunctionRecord kFunctions[] = {
    {"getCount", SensorGetCount, "nCount", "hObject", "", 0},
    {"setActiveAt", SensorSetActiveAt, "", "hObject, nIndex, bActive", "", 0},
    {"isActiveAt", SensorIsActiveAt, "bActive", "hObject, nIndex", "", 0},
    {"setAllActive", SensorSetAllActive, "", "hObject, bActive", "", 0},
    {"removeAll", SensorRemoveAll, "", "hObject", "", 0},
    {"removeAt", SensorRemoveAt, "", "hObject, nIndex", "", 0},
    {"add", SensorAdd, "bOK", "hObject, kShapeType", "", 0},
    {"getIDAt", SensorGetIDAt, "nID", "hObject, nIndex", "", 0},
    {"setIDAt", SensorSetIDAt, "", "hObject, nIndex, nID", "", 0},
    {"getShapeTypeAt", SensorGetShapeTypeAt, "kShapeType", "hObject, nIndex", "", 0},
    {"setSphereCenterAt", SensorSetSphereCenterAt, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setSphereRadiusAt", SensorSetSphereRadiusAt, "", "hObject, nIndex, nRadius", "", 0},
    {"getSphereCenterAt", SensorGetSphereCenterAt, "x, y, z", "hObject, nIndex, kSpace", "", 0},
    {"getSphereRadiusAt", SensorGetSphereRadiusAt, "nRadius", "hObject, nIndex", "", 0},
    {"setBoxCenterAt", SensorSetBoxCenterAt, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setBoxSizeAt", SensorSetBoxSizeAt, "", "hObject, nIndex, sx, sy, sz", "", 0},
    {"getBoxCenterAt", SensorGetBoxCenterAt, "x, y, z", "hObject, nIndex, kSpace", "", 0},
    {"getBoxSizeAt", SensorGetBoxSizeAt, "sx, sy, sz", "hObject, nIndex", "", 0},
    {"setCategoryBitAt", SensorSetCategoryBitAt, "", "hObject, nIndex, nBit, bValue", "", 0},
    {"getCategoryBitAt", SensorGetCategoryBitAt, "bValue", "hObject, nIndex, nBit", "", 0},
    {"setMaskBitAt", SensorSetMaskBitAt, "", "hObject, nIndex, nBit, bValue", "", 0},
    {"getMaskBitAt", SensorGetMaskBitAt, "bValue", "hObject, nIndex, nBit", "", 0},
};

const AIConstantRecord kConstants[] = {
    {"kShapeTypeBox", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kShapeTypeSphere", AIConstantRecord::kTypeNumber, 1.0f, 0},
};

class AIScriptAPI_Sensor final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "sensor"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Sensor package;
} // namespace

ObjectSensorAttributes *AIScriptAPI::SensorPackage::GetSensors(const Object *object)
{
    if (!object || !object->HasAttributes(Object::kAttributeSensor))
        return nullptr;
    return static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
}

bool AIScriptAPI::SensorPackage::AddSensor(Object &object, u8 shape)
{
    if (!GetSensors(&object))
        object.CreateAttributes(Object::kAttributeSensor, true);
    ObjectSensorAttributes *sensors = GetSensors(&object);
    s32 index = -1;
    if (!sensors || !sensors->AddSensor(index))
        return false;
    sensors->SetSensorShapeType(u32(index), shape);
    return true;
}

void AIScriptAPI::SensorPackage::RemoveSensorAt(ObjectSensorAttributes &sensors, u32 index)
{
    sensors.RemoveSensorAt(index);
    if (!sensors.GetSensorCount() && sensors.GetOwner())
        sensors.GetOwner()->DestroyAttributes(Object::kAttributeSensor, true);
}

void AIScriptAPI::SensorPackage::SetSphereCenter(ObjectSensorAttributes &sensors, u32 index, Vector3 point,
                                                 u32 space)
{
    PointToLocalSpace(*sensors.GetOwner(), point, space);
    sensors.SetSensorSphere(index, {point, sensors.GetSensor(index).radius});
}

void AIScriptAPI::SensorPackage::SetSphereRadius(ObjectSensorAttributes &sensors, u32 index, f32 radius)
{
    sensors.SetSensorSphere(index, {sensors.GetSensor(index).minimum, radius});
}

Vector3 AIScriptAPI::SensorPackage::GetSphereCenter(const ObjectSensorAttributes &sensors, u32 index,
                                                    u32 space)
{
    Vector3 center = sensors.GetSensor(index).minimum;
    PointFromLocalSpace(*sensors.GetOwner(), center, space);
    return center;
}

namespace
{
Vector3 SensorBoxCenter(const ObjectSensor &sensor)
{
    return (sensor.minimum + sensor.maximum) * 0.5f;
}
} // namespace

void AIScriptAPI::SensorPackage::SetBoxCenter(ObjectSensorAttributes &sensors, u32 index, Vector3 point,
                                              u32 space)
{
    PointToLocalSpace(*sensors.GetOwner(), point, space);
    const ObjectSensor &sensor = sensors.GetSensor(index);
    const Vector3 move = point - SensorBoxCenter(sensor);
    sensors.SetSensorBox(index, {sensor.minimum + move, sensor.maximum + move});
}

void AIScriptAPI::SensorPackage::SetBoxSize(ObjectSensorAttributes &sensors, u32 index, const Vector3 &size)
{
    const Vector3 center = SensorBoxCenter(sensors.GetSensor(index));
    const Vector3 half = size * 0.5f;
    sensors.SetSensorBox(index, {center - half, center + half});
}

Vector3 AIScriptAPI::SensorPackage::GetBoxCenter(const ObjectSensorAttributes &sensors, u32 index, u32 space)
{
    Vector3 center = SensorBoxCenter(sensors.GetSensor(index));
    PointFromLocalSpace(*sensors.GetOwner(), center, space);
    return center;
}

Vector3 AIScriptAPI::SensorPackage::GetBoxSize(const ObjectSensorAttributes &sensors, u32 index)
{
    const Vector3 size = sensors.GetSensor(index).maximum - sensors.GetSensor(index).minimum;
    return {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
}

AIScriptPackage *AIScriptAPI::GetSensorPackage()
{
    return &package;
}
