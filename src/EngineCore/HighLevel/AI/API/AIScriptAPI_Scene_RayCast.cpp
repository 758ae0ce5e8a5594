// The script package "scene": rays cast from a start, a direction and a length against the
// scene's colliders, sensors and terrain chunks, the nearest hit pushed.
#include <cmath>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Segment.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::ScenePackage;

namespace
{
// The ray arguments (start at 2 to 4, direction at 5 to 7, length at 8) as a segment; the
// direction made a unit vector first (a zero one for a direction too short to normalise)
// when `normalise`, and taken as it comes otherwise.
Segment RayArguments(lua_State *L, bool normalise)
{
    const f32 length = GetNumberArgument(L, 8);
    const Vector3 start = GetVectorArgument(L, 2);
    Vector3 direction = GetVectorArgument(L, 5);
    if (normalise)
    {
        const f32 squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
        direction = squared > 1e-10f ? direction * (1.0f / std::sqrt(squared)) : Vector3{0.0f, 0.0f, 0.0f};
    }
    return {start, start + direction * length};
}

// What a collider ray found.
struct ColliderHit
{
    Object *object = nullptr;
    Vector3 point = {0.0f, 0.0f, 0.0f};
    Vector3 normal = {0.0f, 0.0f, 0.0f};
    f32 distance = 0.0f;
    u8 surfaceID = 0;
};

// The nearest collider on the ray of the arguments; with `filtered`, only those whose
// surface ID is the low byte of argument 9.
bool CastColliderRay(lua_State *L, bool filtered, ColliderHit &hit)
{
    Scene *scene = SceneArgument(L);
    SceneDynamicsManager *dynamics = scene ? scene->GetDynamicsManager() : nullptr;
    if (!dynamics)
        return false;
    const Segment segment = RayArguments(L, true);
    const bool found =
        filtered ? dynamics->RayCastFirstColliderWithSurfaceID(segment, &hit.object, hit.point, hit.normal,
                                                               hit.distance, GetUnsigned8Argument(L, 9))
                 : dynamics->RayCastFirstCollider(segment, &hit.object, hit.point, hit.normal, hit.distance,
                                                  hit.surfaceID);
    if (!found || !hit.object)
    {
        hit = ColliderHit();
        return false;
    }
    return true;
}

// The point and normal of a collider hit (zeros for a miss); returns 6.
int PushPointAndNormal(lua_State *L, const ColliderHit &hit)
{
    PushVector(L, hit.point);
    return PushVector(L, hit.normal) + 3;
}

// What a sensor ray found: the ray is not normalised, so its segment is the direction times
// the length long; a hit counts only within the length itself.
struct SensorHit
{
    Object *object = nullptr;
    f32 distance = 0.0f;
    u8 id = 0;
};

enum SensorFilter
{
    kAnySensor,
    kSensorWithID,
    kSensorInRange,
};

bool CastSensorRay(lua_State *L, SensorFilter filter, SensorHit &hit)
{
    Scene *scene = SceneArgument(L);
    if (!scene)
        return false;
    const f32 length = GetNumberArgument(L, 8);
    const u8 first = GetUnsigned8Argument(L, 9);
    const u8 last = GetUnsigned8Argument(L, 10);
    const Segment segment = RayArguments(L, false);
    f32 squared = 0.0f;
    bool found;
    switch (filter)
    {
    case kSensorWithID:
        found = scene->GetFirstHitSensorWithID(segment, hit.object, squared, first);
        hit.id = first;
        break;
    case kSensorInRange:
        found = scene->GetFirstHitSensorWithIDInRange(segment, hit.object, squared, hit.id, first, last);
        break;
    default:
        found = scene->GetFirstHitSensor(segment, hit.object, squared, hit.id);
        break;
    }
    hit.distance = std::sqrt(squared);
    if (!found || !hit.object || !(length >= hit.distance))
    {
        hit = SensorHit();
        return false;
    }
    return true;
}

int PushSensorHit(lua_State *L, const SensorHit &hit, bool withID)
{
    PushObject(L, hit.object);
    PushNumber(L, hit.distance);
    if (!withID)
        return 2;
    PushNumber(L, hit.id);
    return 3;
}
} // namespace

// scene.getFirstHitCollider (hScene, ray) -> hObject, nDistance, nSurfaceID
int AIScriptAPI::ScenePackage::GetFirstHitCollider(lua_State *L)
{
    ColliderHit hit;
    CastColliderRay(L, false, hit);
    PushObject(L, hit.object);
    PushNumber(L, hit.distance);
    return PushNumber(L, hit.surfaceID) + 2;
}

// scene.getFirstHitColliderEx (hScene, ray) -> hObject, nDistance, nSurfaceID, x, y, z, i,
// j, k
int AIScriptAPI::ScenePackage::GetFirstHitColliderEx(lua_State *L)
{
    ColliderHit hit;
    CastColliderRay(L, false, hit);
    PushObject(L, hit.object);
    PushNumber(L, hit.distance);
    PushNumber(L, hit.surfaceID);
    return PushPointAndNormal(L, hit) + 3;
}

// scene.getFirstHitColliderWithID (hScene, ray, nSurfaceID) -> hObject, nDistance
int AIScriptAPI::ScenePackage::GetFirstHitColliderWithID(lua_State *L)
{
    ColliderHit hit;
    CastColliderRay(L, true, hit);
    PushObject(L, hit.object);
    return PushNumber(L, hit.distance) + 1;
}

// scene.getFirstHitColliderWithIDEx (hScene, ray, nSurfaceID) -> hObject, nDistance, x, y,
// z, i, j, k
int AIScriptAPI::ScenePackage::GetFirstHitColliderWithIDEx(lua_State *L)
{
    ColliderHit hit;
    CastColliderRay(L, true, hit);
    PushObject(L, hit.object);
    PushNumber(L, hit.distance);
    return PushPointAndNormal(L, hit) + 2;
}

// scene.launchRay (hScene, ray) -> bHit, x, y, z, i, j, k, d
int AIScriptAPI::ScenePackage::LaunchRay(lua_State *L)
{
    ColliderHit hit;
    PushBoolean(L, CastColliderRay(L, false, hit));
    PushPointAndNormal(L, hit);
    return PushNumber(L, hit.distance) + 7;
}

// scene.getFirstHitSensor (hScene, ray) -> hObject, nDistance, nSensorID
int AIScriptAPI::ScenePackage::GetFirstHitSensor(lua_State *L)
{
    SensorHit hit;
    CastSensorRay(L, kAnySensor, hit);
    return PushSensorHit(L, hit, true);
}

// scene.getFirstHitSensorWithID (hScene, ray, nSensorID) -> hObject, nDistance
int AIScriptAPI::ScenePackage::GetFirstHitSensorWithID(lua_State *L)
{
    SensorHit hit;
    CastSensorRay(L, kSensorWithID, hit);
    return PushSensorHit(L, hit, false);
}

// scene.getFirstHitSensorWithIDInRange (hScene, ray, nMinSensorID, nMaxSensorID) ->
// hObject, nDistance, nSensorID
int AIScriptAPI::ScenePackage::GetFirstHitSensorWithIDInRange(lua_State *L)
{
    SensorHit hit;
    CastSensorRay(L, kSensorInRange, hit);
    return PushSensorHit(L, hit, true);
}

// scene.getFirstHitTerrainChunk (hScene, ray) -> nChunk, nDistance, nSurfaceID; nil, 0, 0
// for a miss or a hit beyond the length.
int AIScriptAPI::ScenePackage::GetFirstHitTerrainChunk(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    SceneDynamicsManager *dynamics = scene ? scene->GetDynamicsManager() : nullptr;
    const f32 length = GetNumberArgument(L, 8);
    u32 chunk = 0;
    Vector3 point, normal;
    f32 distance = 0.0f;
    u8 surfaceID = 0;
    if (!dynamics ||
        !dynamics->RayCastFirstTerrainChunk(RayArguments(L, true), chunk, point, normal, distance,
                                            surfaceID) ||
        !(length >= distance))
    {
        PushNil(L);
        PushNumber(L, 0.0f);
        return PushNumber(L, 0.0f) + 2;
    }
    PushNumber(L, f32(chunk));
    PushNumber(L, distance);
    return PushNumber(L, surfaceID) + 2;
}
