// The script package "sensor": scripts reach its functions and constants as sensor.name.
// They add, remove, switch and shape the sensors of an object's sensor attribute; the scene
// tests those sensors against the sensors of other objects each frame.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cmath>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

using namespace AIScriptAPI;

namespace
{
// The sensor attribute of the object argument 1 names; null for a bad handle or an object
// without one.
ObjectSensorAttributes *GetSensorsArgument(lua_State *L)
{
    Object *object = GetObjectWithAttribute(L, 1, Object::kKindSensor);
    return object ? static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor))
                  : nullptr;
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

// The object loses its sensor attribute once no sensor is left.
void DropSensorsWhenEmpty(ObjectSensorAttributes *sensors)
{
    if (!sensors->GetSensorCount() && sensors->GetOwner())
        sensors->GetOwner()->DestroyAttributes(Object::kAttributeSensor, true);
}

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
        DropSensorsWhenEmpty(sensors);
    }
    return 0;
}

// sensor.removeAt (hObject, nIndex)
int SensorRemoveAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
    {
        s.sensors->RemoveSensorAt(s.index);
        DropSensorsWhenEmpty(s.sensors);
    }
    return 0;
}

// sensor.add (hObject, kShapeType) -> bOK: the shape type is stored as given, low 8 bits.
int SensorAdd(lua_State *L)
{
    Object *object = static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject));
    if (!object)
        return PushBoolean(L, false);
    if (!GetSensorsArgument(L))
        object->CreateAttributes(Object::kAttributeSensor, true);
    ObjectSensorAttributes *sensors = GetSensorsArgument(L);
    s32 index = -1;
    if (!sensors || !sensors->AddSensor(index))
        return PushBoolean(L, false);
    sensors->SetSensorShapeType(u32(index), GetUnsigned8Argument(L, 2));
    return PushBoolean(L, true);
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
    {
        Vector3 center = GetVectorArgument(L, 3);
        PointToLocalSpace(*s.sensors->GetOwner(), center, GetUnsignedArgument(L, 6));
        s.sensors->SetSensorSphere(s.index, {center, s.Get().radius});
    }
    return 0;
}

// sensor.setSphereRadiusAt (hObject, nIndex, nRadius): stored as given; the centre stays.
int SensorSetSphereRadiusAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
        s.sensors->SetSensorSphere(s.index, {s.Get().minimum, GetNumberArgument(L, 3)});
    return 0;
}

// sensor.getSphereCenterAt (hObject, nIndex, kSpace) -> x, y, z; nil, nil, nil for a bad
// sensor.
int SensorGetSphereCenterAt(lua_State *L)
{
    const SensorArgument s(L);
    if (!s.sensors)
        return PushNils(L, 3);
    Vector3 center = s.Get().minimum;
    PointFromLocalSpace(*s.sensors->GetOwner(), center, GetUnsignedArgument(L, 3));
    return PushVector(L, center);
}

// sensor.getSphereRadiusAt (hObject, nIndex) -> nRadius; nil for a bad sensor.
int SensorGetSphereRadiusAt(lua_State *L)
{
    const SensorArgument s(L);
    return s.sensors ? PushNumber(L, s.Get().radius) : PushNil(L);
}

Vector3 BoxCenter(const ObjectSensor &sensor)
{
    return (sensor.minimum + sensor.maximum) * 0.5f;
}

// sensor.setBoxCenterAt (hObject, nIndex, x, y, z, kSpace): both corners move, so the size
// stays.
int SensorSetBoxCenterAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
    {
        Vector3 center = GetVectorArgument(L, 3);
        PointToLocalSpace(*s.sensors->GetOwner(), center, GetUnsignedArgument(L, 6));
        const Vector3 move = center - BoxCenter(s.Get());
        s.sensors->SetSensorBox(s.index, {s.Get().minimum + move, s.Get().maximum + move});
    }
    return 0;
}

// sensor.setBoxSizeAt (hObject, nIndex, sx, sy, sz): around the current centre; a negative
// size is stored as given.
int SensorSetBoxSizeAt(lua_State *L)
{
    const SensorArgument s(L);
    if (s.sensors)
    {
        const Vector3 center = BoxCenter(s.Get());
        const Vector3 half = GetVectorArgument(L, 3) * 0.5f;
        s.sensors->SetSensorBox(s.index, {center - half, center + half});
    }
    return 0;
}

// sensor.getBoxCenterAt (hObject, nIndex, kSpace) -> x, y, z; nil, nil, nil for a bad
// sensor.
int SensorGetBoxCenterAt(lua_State *L)
{
    const SensorArgument s(L);
    if (!s.sensors)
        return PushNils(L, 3);
    Vector3 center = BoxCenter(s.Get());
    PointFromLocalSpace(*s.sensors->GetOwner(), center, GetUnsignedArgument(L, 3));
    return PushVector(L, center);
}

// sensor.getBoxSizeAt (hObject, nIndex) -> sx, sy, sz; nil, nil, nil for a bad sensor.
int SensorGetBoxSizeAt(lua_State *L)
{
    const SensorArgument s(L);
    if (!s.sensors)
        return PushNils(L, 3);
    const Vector3 size = s.Get().maximum - s.Get().minimum;
    return PushVector(L, {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)});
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

AIScriptPackage *AIScriptAPI::GetSensorPackage()
{
    return &package;
}
