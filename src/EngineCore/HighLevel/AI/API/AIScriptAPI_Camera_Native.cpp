// The native callbacks of the camera package: the projection and post-effect settings of a
// camera object, its distortion mesh, and the point and frustum queries through the
// projection of the current view. Each does what its script function of the same name does,
// through the operations both share. The first argument is an object handle; an object that
// is not a camera makes a getter write its neutral result and a setter change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::Camera;
// A short alias for the member pointers in the registration table.
typedef ObjectCameraAttributes C;

namespace
{
// Native arguments count from 0, so the object handle is argument 0 here where the script
// functions use 1, and every later index is one lower as well. A handle that gives no object
// becomes null in CameraOf, which leaves the callers a single null test.
ObjectCameraAttributes *CameraAt(const Arguments &a)
{
    return CameraOf(a.Handle<Object>(0, kAIHandleObject));
}

// A number setting stored by its rule.
template <f32 ObjectCameraAttributes::*field, StoreRule rule>
int CameraSetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Uses the same Store as the script setter, so both routes apply the same limits: a value of
    // 1.5 for a kStoreUnit field is stored as 1, a negative one as 0.
    if (ObjectCameraAttributes *camera = CameraAt(a))
        camera->*field = Store(a.Number(1), rule);
    return 0;
}

// A number setting; `neutral` for an object that is not a camera.
template <f32 ObjectCameraAttributes::*field, int neutral = 0>
int CameraGetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectCameraAttributes *camera = CameraAt(Arguments(count, arguments));
    // The neutral value is an int template argument, converted here, and defaults to 0. In the
    // table only the aspect ratio scale passes another one, 1, which is the value that leaves a
    // scaled quantity unchanged.
    return NativeCallback::Number(results[0], camera ? camera->*field : f32(neutral));
}

int CameraSetFieldOfView(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Native callers pass degrees too, and the field holds radians: 60 is stored as about 1.0472.
    // No limit is applied.
    if (ObjectCameraAttributes *camera = CameraAt(a))
        camera->fieldOfView = a.Number(1) * kDegreesToRadians;
    return 0;
}

int CameraGetFieldOfView(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectCameraAttributes *camera = CameraAt(Arguments(count, arguments));
    // Converts back to degrees, so a value set and read again may differ in its last digits
    // through rounding.
    return NativeCallback::Number(results[0], camera ? camera->fieldOfView * kRadiansToDegrees : 0.0f);
}

// A pair of numbers, each clamped to low..high.
template <Vector2 ObjectCameraAttributes::*field, int low, int high>
int CameraSetPair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Both components are limited separately with the table's bounds. With -64 to 64 the pair
    // (100, -3) is stored as (64, -3); with 0 to 64 it becomes (64, 0).
    if (ObjectCameraAttributes *camera = CameraAt(a))
        camera->*field = {Clamp(a.Number(1), f32(low), f32(high)), Clamp(a.Number(2), f32(low), f32(high))};
    return 0;
}

// Writes the first two result slots, so the caller must provide room for both, and returns how
// many were written. The script side pushes onto a stack; here each result has a fixed place.
int Pair(QelX::AIVariable *results, f32 u, f32 v)
{
    NativeCallback::Number(results[0], u);
    return 1 + NativeCallback::Number(results[1], v);
}

template <Vector2 ObjectCameraAttributes::*field>
int CameraGetPair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectCameraAttributes *camera = CameraAt(Arguments(count, arguments));
    // Both branches write two results, so the count does not depend on whether the object is a
    // camera.
    return camera ? Pair(results, (camera->*field).x, (camera->*field).y) : Pair(results, 0.0f, 0.0f);
}

int CameraSetDistortionMapAddressingMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (ObjectCameraAttributes *camera = CameraAt(a))
    {
        // The cast keeps only the low eight bits of the number, so 257 would be stored as 1.
        camera->distortionMapAddressingModeU = u8(a.Unsigned(1));
        camera->distortionMapAddressingModeV = u8(a.Unsigned(2));
    }
    return 0;
}

int CameraGetDistortionMapAddressingMode(int count, const QelX::AIVariable *arguments,
                                         QelX::AIVariable *results)
{
    const ObjectCameraAttributes *camera = CameraAt(Arguments(count, arguments));
    // Two zeros are also what a camera in repeat mode on both axes gives, so this result alone
    // does not show that the object was no camera.
    if (!camera)
        return Pair(results, 0.0f, 0.0f);
    return Pair(results, f32(camera->distortionMapAddressingModeU),
                f32(camera->distortionMapAddressingModeV));
}

// A mesh handle (kind 16, not owned) on the new distortion mesh; nil when none was made.
int CameraCreateDistortionMesh(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    ObjectCameraAttributes *camera = CameraAt(Arguments(count, arguments));
    // Without a camera nothing is created. With one, each call makes a new mesh and replaces the
    // previous one, even when the creation fails. The pointer is borrowed from the camera, so it
    // must not be released here.
    return NativeCallback::Handle(results[0], kAIHandleMesh,
                                  camera ? CreateDistortionMesh(*camera) : nullptr);
}

int CameraGetDistortionMesh(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectCameraAttributes *camera = CameraAt(Arguments(count, arguments));
    // Only looks up the mesh the camera already has and never creates one; no camera and no mesh
    // both pass null on to the same helper.
    return NativeCallback::Handle(results[0], kAIHandleMesh, camera ? camera->GetDistortionMesh() : nullptr);
}

// A byte switch of the distortion mesh.
template <u8 ObjectCameraAttributes::*field>
int CameraSetSwitch(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Any true value is stored as exactly 1. The field is a template argument, so one body serves
    // both the enable switch and the clear flag.
    if (ObjectCameraAttributes *camera = CameraAt(a))
        camera->*field = a.Boolean(1) ? 1 : 0;
    return 0;
}

int CameraSetDistortionMeshClearColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (ObjectCameraAttributes *camera = CameraAt(a))
    {
        // Arguments 1 to 3 go to bytes 0 to 2. ColorByte limits each one, so 0.5 is stored as 127
        // and anything above 1 as 255.
        for (u32 i = 0; i < 3; ++i)
            camera->distortionMeshClearColor[i] = ColorByte(a.Number(1 + i));
    }
    return 0;
}

int CameraProjectPoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // Not const, because the projection is refreshed in the camera before the point goes through
    // it.
    ObjectCameraAttributes *camera = CameraAt(a);
    // The point is taken from argument 1 onwards. Both branches fill three result slots, so the
    // caller must provide three.
    return camera ? NativeCallback::Vector(results, ProjectPoint(*camera, a.Vector(1)))
                  : NativeCallback::Zeros(results, 3);
}

int CameraUnprojectPoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    ObjectCameraAttributes *camera = CameraAt(a);
    // Takes a point as cameraProjectPoint returns it, including the turn for the screen rotation,
    // and gives zeros for an object that is not a camera.
    return camera ? NativeCallback::Vector(results, UnprojectPoint(*camera, a.Vector(1)))
                  : NativeCallback::Zeros(results, 3);
}

int CameraIsPointInFrustum(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    ObjectCameraAttributes *camera = CameraAt(a);
    // The && keeps InsideFrustum from being reached with a null camera and makes the answer false
    // then. The radius is ignored for a point.
    return NativeCallback::Boolean(results[0], camera && InsideFrustum(*camera, a.Vector(1), false, 0.0f));
}

int CameraIsSphereInFrustum(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    ObjectCameraAttributes *camera = CameraAt(a);
    // The radius is argument 4, behind the handle at 0 and the point at 1 to 3.
    return NativeCallback::Boolean(results[0],
                                   camera && InsideFrustum(*camera, a.Vector(1), true, a.Number(4)));
}

// Ties each API identifier to its callback. The identifier and the field are matched only by hand:
// a row naming the wrong field of the same type would still compile. The callbacks stand here
// without the InGame wrapper that the cache table uses, so each one deals itself with an object
// that gives no camera.
const NativeCallback::Registration kCameraRegistrations[] = {
    {kNativeAPI_camera_setFieldOfView, CameraSetFieldOfView},
    {kNativeAPI_camera_getFieldOfView, CameraGetFieldOfView},
    {kNativeAPI_camera_setMinViewDistance, CameraSetNumber<&C::minViewDistance, kStoreUnchanged>},
    {kNativeAPI_camera_getMinViewDistance, CameraGetNumber<&C::minViewDistance>},
    {kNativeAPI_camera_setMaxViewDistance, CameraSetNumber<&C::maxViewDistance, kStoreUnchanged>},
    {kNativeAPI_camera_getMaxViewDistance, CameraGetNumber<&C::maxViewDistance>},
    {kNativeAPI_camera_projectPoint, CameraProjectPoint},
    {kNativeAPI_camera_unprojectPoint, CameraUnprojectPoint},
    {kNativeAPI_camera_isPointInFrustum, CameraIsPointInFrustum},
    {kNativeAPI_camera_isSphereInFrustum, CameraIsSphereInFrustum},
    {kNativeAPI_camera_setAspectRatioScale, CameraSetNumber<&C::aspectRatioScale, kStoreUnchanged>},
    {kNativeAPI_camera_getAspectRatioScale, CameraGetNumber<&C::aspectRatioScale, 1>},
    {kNativeAPI_camera_setMotionBlurFactor, CameraSetNumber<&C::motionBlurFactor, kStoreUnit>},
    {kNativeAPI_camera_getMotionBlurFactor, CameraGetNumber<&C::motionBlurFactor>},
    {kNativeAPI_camera_setVelocityBlurFactor, CameraSetNumber<&C::velocityBlurFactor, kStoreUnit>},
    {kNativeAPI_camera_getVelocityBlurFactor, CameraGetNumber<&C::velocityBlurFactor>},
    {kNativeAPI_camera_setDepthBlurFactor, CameraSetNumber<&C::depthBlurFactor, kStoreUnit>},
    {kNativeAPI_camera_getDepthBlurFactor, CameraGetNumber<&C::depthBlurFactor>},
    {kNativeAPI_camera_setDepthBlurFocusRangeMin,
     CameraSetNumber<&C::depthBlurFocusRangeMin, kStoreNonNegative>},
    {kNativeAPI_camera_getDepthBlurFocusRangeMin, CameraGetNumber<&C::depthBlurFocusRangeMin>},
    {kNativeAPI_camera_setDepthBlurFocusRangeMax,
     CameraSetNumber<&C::depthBlurFocusRangeMax, kStoreNonNegative>},
    {kNativeAPI_camera_getDepthBlurFocusRangeMax, CameraGetNumber<&C::depthBlurFocusRangeMax>},
    {kNativeAPI_camera_setDistortionFactor, CameraSetNumber<&C::distortionFactor, kStoreUnit>},
    {kNativeAPI_camera_getDistortionFactor, CameraGetNumber<&C::distortionFactor>},
    {kNativeAPI_camera_setDistortionAmplitude, CameraSetNumber<&C::distortionAmplitude, kStoreUnit>},
    {kNativeAPI_camera_getDistortionAmplitude, CameraGetNumber<&C::distortionAmplitude>},
    {kNativeAPI_camera_setDistortionFrequency, CameraSetNumber<&C::distortionFrequency, kStoreUnchanged>},
    {kNativeAPI_camera_getDistortionFrequency, CameraGetNumber<&C::distortionFrequency>},
    {kNativeAPI_camera_setDistortionTiling, CameraSetNumber<&C::distortionTiling, kStoreUnchanged>},
    {kNativeAPI_camera_getDistortionTiling, CameraGetNumber<&C::distortionTiling>},
    {kNativeAPI_camera_setDistortionMapFactor, CameraSetNumber<&C::distortionMapFactor, kStoreUnit>},
    {kNativeAPI_camera_getDistortionMapFactor, CameraGetNumber<&C::distortionMapFactor>},
    {kNativeAPI_camera_setDistortionMapAmplitude, CameraSetNumber<&C::distortionMapAmplitude, kStoreUnit>},
    {kNativeAPI_camera_getDistortionMapAmplitude, CameraGetNumber<&C::distortionMapAmplitude>},
    {kNativeAPI_camera_setDistortionMapUVOffset, CameraSetPair<&C::distortionMapUVOffset, -64, 64>},
    {kNativeAPI_camera_getDistortionMapUVOffset, CameraGetPair<&C::distortionMapUVOffset>},
    {kNativeAPI_camera_setDistortionMapUVScale, CameraSetPair<&C::distortionMapUVScale, 0, 64>},
    {kNativeAPI_camera_getDistortionMapUVScale, CameraGetPair<&C::distortionMapUVScale>},
    {kNativeAPI_camera_setDistortionMapAddressingMode, CameraSetDistortionMapAddressingMode},
    {kNativeAPI_camera_getDistortionMapAddressingMode, CameraGetDistortionMapAddressingMode},
    {kNativeAPI_camera_createDistortionMesh, CameraCreateDistortionMesh},
    {kNativeAPI_camera_getDistortionMesh, CameraGetDistortionMesh},
    {kNativeAPI_camera_enableDistortionMesh, CameraSetSwitch<&C::distortionMeshEnabled>},
    {kNativeAPI_camera_setDistortionMeshClearFlag, CameraSetSwitch<&C::distortionMeshClearFlag>},
    {kNativeAPI_camera_setDistortionMeshClearColor, CameraSetDistortionMeshClearColor},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetCameraRegistrations()
{
    // The count is taken from the array, so new rows are included by themselves. The table has
    // static storage, so it stays valid after this returns.
    return {kCameraRegistrations, sizeof(kCameraRegistrations) / sizeof(kCameraRegistrations[0])};
}
