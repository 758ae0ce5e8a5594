// The script package "scene": rays cast from a start, a direction and a length against the
// scene's colliders, sensors and terrain chunks, the nearest hit pushed; and the casts on
// plain values that the native callbacks of the same names share.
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
// The segment of a ray: the direction made a unit vector first (a zero one for a direction
// too short to normalise) when `normalise`, and taken as it comes otherwise.
Segment RaySegment(const SceneRay &ray, bool normalise)
{
    Vector3 direction = ray.direction;
    if (normalise)
    {
        const f32 squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
        direction = squared > 1e-10f ? direction * (1.0f / std::sqrt(squared)) : Vector3{0.0f, 0.0f, 0.0f};
    }
    return {ray.start, ray.start + direction * ray.length};
}
} // namespace

bool AIScriptAPI::ScenePackage::CastSceneColliderRay(Scene *scene, const SceneRay &ray, const u8 *surfaceID,
                                                     SceneColliderHit &hit)
{
    hit = SceneColliderHit();
    SceneDynamicsManager *dynamics = scene ? scene->GetDynamicsManager() : nullptr;
    if (!dynamics)
        return false;
    const Segment segment = RaySegment(ray, true);
    const bool found = surfaceID ? dynamics->RayCastFirstColliderWithSurfaceID(
                                       segment, &hit.object, hit.point, hit.normal, hit.distance, *surfaceID)
                                 : dynamics->RayCastFirstCollider(segment, &hit.object, hit.point, hit.normal,
                                                                  hit.distance, hit.surfaceID);
    if (!found || !hit.object)
    {
        hit = SceneColliderHit();
        return false;
    }
    return true;
}

bool AIScriptAPI::ScenePackage::CastSceneSensorRay(Scene *scene, const SceneRay &ray,
                                                   SceneSensorFilter filter, u8 first, u8 last,
                                                   SceneSensorHit &hit)
{
    hit = SceneSensorHit();
    if (!scene)
        return false;
    const Segment segment = RaySegment(ray, false);
    f32 squared = 0.0f;
    bool found;
    switch (filter)
    {
    case kSceneSensorWithID:
        found = scene->GetFirstHitSensorWithID(segment, hit.object, squared, first);
        hit.id = first;
        break;
    case kSceneSensorInRange:
        found = scene->GetFirstHitSensorWithIDInRange(segment, hit.object, squared, hit.id, first, last);
        break;
    default:
        found = scene->GetFirstHitSensor(segment, hit.object, squared, hit.id);
        break;
    }
    hit.distance = std::sqrt(squared);
    if (!found || !hit.object || !(ray.length >= hit.distance))
    {
        hit = SceneSensorHit();
        return false;
    }
    return true;
}

bool AIScriptAPI::ScenePackage::CastSceneTerrainRay(Scene *scene, const SceneRay &ray, SceneTerrainHit &hit)
{
    hit = SceneTerrainHit();
    SceneDynamicsManager *dynamics = scene ? scene->GetDynamicsManager() : nullptr;
    Vector3 point, normal;
    if (!dynamics ||
        !dynamics->RayCastFirstTerrainChunk(RaySegment(ray, true), hit.chunk, point, normal, hit.distance,
                                            hit.surfaceID) ||
        !(ray.length >= hit.distance))
    {
        hit = SceneTerrainHit();
        return false;
    }
    return true;
}

namespace
{
// The ray arguments: start at 2 to 4, direction at 5 to 7, length at 8.
SceneRay RayArguments(lua_State *L)
{
    return {GetVectorArgument(L, 2), GetVectorArgument(L, 5), GetNumberArgument(L, 8)};
}

// The nearest collider on the ray of the arguments; with `filtered`, only those whose
// surface ID is the low byte of argument 9.
bool CastColliderRay(lua_State *L, bool filtered, SceneColliderHit &hit)
{
    const u8 surfaceID = filtered ? GetUnsigned8Argument(L, 9) : 0;
    return CastSceneColliderRay(SceneArgument(L), RayArguments(L), filtered ? &surfaceID : nullptr, hit);
}

// The point and normal of a collider hit (zeros for a miss); returns 6.
int PushPointAndNormal(lua_State *L, const SceneColliderHit &hit)
{
    PushVector(L, hit.point);
    return PushVector(L, hit.normal) + 3;
}

bool CastSensorRay(lua_State *L, SceneSensorFilter filter, SceneSensorHit &hit)
{
    return CastSceneSensorRay(SceneArgument(L), RayArguments(L), filter, GetUnsigned8Argument(L, 9),
                              GetUnsigned8Argument(L, 10), hit);
}

int PushSensorHit(lua_State *L, const SceneSensorHit &hit, bool withID)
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
    SceneColliderHit hit;
    CastColliderRay(L, false, hit);
    PushObject(L, hit.object);
    PushNumber(L, hit.distance);
    return PushNumber(L, hit.surfaceID) + 2;
}

// scene.getFirstHitColliderEx (hScene, ray) -> hObject, nDistance, nSurfaceID, x, y, z, i,
// j, k
int AIScriptAPI::ScenePackage::GetFirstHitColliderEx(lua_State *L)
{
    SceneColliderHit hit;
    CastColliderRay(L, false, hit);
    PushObject(L, hit.object);
    PushNumber(L, hit.distance);
    PushNumber(L, hit.surfaceID);
    return PushPointAndNormal(L, hit) + 3;
}

// scene.getFirstHitColliderWithID (hScene, ray, nSurfaceID) -> hObject, nDistance
int AIScriptAPI::ScenePackage::GetFirstHitColliderWithID(lua_State *L)
{
    SceneColliderHit hit;
    CastColliderRay(L, true, hit);
    PushObject(L, hit.object);
    return PushNumber(L, hit.distance) + 1;
}

// scene.getFirstHitColliderWithIDEx (hScene, ray, nSurfaceID) -> hObject, nDistance, x, y,
// z, i, j, k
int AIScriptAPI::ScenePackage::GetFirstHitColliderWithIDEx(lua_State *L)
{
    SceneColliderHit hit;
    CastColliderRay(L, true, hit);
    PushObject(L, hit.object);
    PushNumber(L, hit.distance);
    return PushPointAndNormal(L, hit) + 2;
}

// scene.launchRay (hScene, ray) -> bHit, x, y, z, i, j, k, d
int AIScriptAPI::ScenePackage::LaunchRay(lua_State *L)
{
    SceneColliderHit hit;
    PushBoolean(L, CastColliderRay(L, false, hit));
    PushPointAndNormal(L, hit);
    return PushNumber(L, hit.distance) + 7;
}

// scene.getFirstHitSensor (hScene, ray) -> hObject, nDistance, nSensorID
int AIScriptAPI::ScenePackage::GetFirstHitSensor(lua_State *L)
{
    SceneSensorHit hit;
    CastSensorRay(L, kSceneAnySensor, hit);
    return PushSensorHit(L, hit, true);
}

// scene.getFirstHitSensorWithID (hScene, ray, nSensorID) -> hObject, nDistance
int AIScriptAPI::ScenePackage::GetFirstHitSensorWithID(lua_State *L)
{
    SceneSensorHit hit;
    CastSensorRay(L, kSceneSensorWithID, hit);
    return PushSensorHit(L, hit, false);
}

// scene.getFirstHitSensorWithIDInRange (hScene, ray, nMinSensorID, nMaxSensorID) ->
// hObject, nDistance, nSensorID
int AIScriptAPI::ScenePackage::GetFirstHitSensorWithIDInRange(lua_State *L)
{
    SceneSensorHit hit;
    CastSensorRay(L, kSceneSensorInRange, hit);
    return PushSensorHit(L, hit, true);
}

// scene.getFirstHitTerrainChunk (hScene, ray) -> nChunk, nDistance, nSurfaceID; nil, 0, 0
// for a miss or a hit beyond the length.
int AIScriptAPI::ScenePackage::GetFirstHitTerrainChunk(lua_State *L)
{
    SceneTerrainHit hit;
    if (!CastSceneTerrainRay(SceneArgument(L), RayArguments(L), hit))
        PushNil(L);
    else
        PushNumber(L, f32(hit.chunk));
    PushNumber(L, hit.distance);
    return PushNumber(L, hit.surfaceID) + 2;
}
