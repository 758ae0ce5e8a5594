// The native callbacks of the scene package that cast a ray into a scene: against the
// colliders, the sensors or the terrain chunks, the nearest hit written. They build the ray
// and accept hits through the same casts as their script twins. Every callback writes as
// many results on a miss (nil, then zeros) as on a hit, and a handle that names no scene
// gives the miss.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::ScenePackage;

namespace
{
// The scene at 0, the start at 1 to 3, the direction at 4 to 6 and the length at 7.
Scene *RaySceneAt(const Arguments &a)
{
    return a.Handle<Scene>(0, kAIHandleScene);
}

SceneRay RayAt(const Arguments &a)
{
    return {a.Vector(1), a.Vector(4), a.Number(7)};
}

// An identifier argument keeps its low byte: 258 is 2.
u8 IdentifierAt(const Arguments &a, u32 index)
{
    return u8(a.Unsigned(index));
}

// The object handle, the distance and, `withID`, the surface ID; with `withContact` the
// contact point and normal after them. Zeros and nil for a miss, whose record is zeroed.
int WriteColliderHit(QelX::AIVariable *results, const SceneColliderHit &hit, bool withID, bool withContact)
{
    int written = NativeCallback::Handle(results[0], kAIHandleObject, hit.object);
    written += NativeCallback::Number(results[written], hit.distance);
    if (withID)
        written += NativeCallback::Number(results[written], hit.surfaceID);
    if (withContact)
    {
        written += NativeCallback::Vector(results + written, hit.point);
        written += NativeCallback::Vector(results + written, hit.normal);
    }
    return written;
}

template <bool withID, bool withContact>
int SceneGetFirstHitColliderAny(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    SceneColliderHit hit;
    CastSceneColliderRay(RaySceneAt(a), RayAt(a), nullptr, hit);
    return WriteColliderHit(results, hit, withID, withContact);
}

// The surface ID is the caller's, so it is not written back.
template <bool withContact>
int SceneGetFirstHitColliderWithID(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const u8 surfaceID = IdentifierAt(a, 8);
    SceneColliderHit hit;
    CastSceneColliderRay(RaySceneAt(a), RayAt(a), &surfaceID, hit);
    return WriteColliderHit(results, hit, false, withContact);
}

template <SceneSensorFilter filter, bool withID>
int SceneGetFirstHitSensor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    SceneSensorHit hit;
    CastSceneSensorRay(RaySceneAt(a), RayAt(a), filter, IdentifierAt(a, 8), IdentifierAt(a, 9), hit);
    int written = NativeCallback::Handle(results[0], kAIHandleObject, hit.object);
    written += NativeCallback::Number(results[written], hit.distance);
    if (withID)
        written += NativeCallback::Number(results[written], hit.id);
    return written;
}

// The chunk's index, nil for a miss.
int SceneGetFirstHitTerrainChunk(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    SceneTerrainHit hit;
    if (CastSceneTerrainRay(RaySceneAt(a), RayAt(a), hit))
        NativeCallback::Number(results[0], f32(hit.chunk));
    else
        NativeCallback::Nil(results[0]);
    NativeCallback::Number(results[1], hit.distance);
    return NativeCallback::Number(results[2], hit.surfaceID) + 2;
}

const NativeCallback::Registration kSceneRayRegistrations[] = {
    {kNativeAPI_scene_getFirstHitCollider, SceneGetFirstHitColliderAny<true, false>},
    {kNativeAPI_scene_getFirstHitColliderEx, SceneGetFirstHitColliderAny<true, true>},
    {kNativeAPI_scene_getFirstHitColliderWithID, SceneGetFirstHitColliderWithID<false>},
    {kNativeAPI_scene_getFirstHitColliderWithIDEx, SceneGetFirstHitColliderWithID<true>},
    {kNativeAPI_scene_getFirstHitSensor, SceneGetFirstHitSensor<kSceneAnySensor, true>},
    {kNativeAPI_scene_getFirstHitSensorWithID, SceneGetFirstHitSensor<kSceneSensorWithID, false>},
    {kNativeAPI_scene_getFirstHitSensorWithIDInRange, SceneGetFirstHitSensor<kSceneSensorInRange, true>},
    {kNativeAPI_scene_getFirstHitTerrainChunk, SceneGetFirstHitTerrainChunk},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetSceneRayRegistrations()
{
    return {kSceneRayRegistrations, sizeof(kSceneRayRegistrations) / sizeof(kSceneRayRegistrations[0])};
}
