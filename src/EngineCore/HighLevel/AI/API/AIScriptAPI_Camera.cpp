// The script package "camera": scripts read and set a camera object's view and post-effect
// settings, its distortion map and mesh, and project points and test them against its view
// frustum as camera.name.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Camera;

// The flag is tested before the cast because static_cast checks nothing: the attribute fetched for
// the camera kind may be treated as ObjectCameraAttributes only once the object says it carries
// one. Both this package's script functions and the native callbacks come through here, so neither
// needs its own null test on the object.
ObjectCameraAttributes *AIScriptAPI::Camera::CameraOf(const Object *object)
{
    if (!object || !object->HasAttributes(Object::kAttributeCamera))
        return nullptr;
    return static_cast<ObjectCameraAttributes *>(object->GetAttribute(Object::kKindCamera));
}

f32 AIScriptAPI::Camera::Clamp(f32 value, f32 low, f32 high)
{
    // The test is written as a negated "greater than" because every comparison with NaN is false.
    // With "value <= low" a NaN would fall through to the next line, fail "value < high" too, and
    // come out as the upper bound; here Clamp(NaN, 0, 1) gives 0.
    if (!(value > low))
        return low;
    return value < high ? value : high;
}

f32 AIScriptAPI::Camera::Store(f32 value, StoreRule rule)
{
    switch (rule)
    {
    case kStoreUnit:
        return Clamp(value, 0.0f, 1.0f);
    case kStoreNonNegative:
        // NaN fails the comparison and becomes 0 like a negative number. There is no upper limit,
        // so even infinity is kept.
        return value >= 0.0f ? value : 0.0f;
    // kStoreUnchanged lands here and passes the number through untouched, negative values and NaN
    // included.
    default:
        return value;
    }
}

u8 AIScriptAPI::Camera::ColorByte(f32 component)
{
    // The clamp has to come before the cast, since converting a float outside the byte's range is
    // undefined in C++. For example 0.5 gives 127.5 and is cut to 127, while 2.0 gives 510, is
    // clamped and becomes 255.
    return u8(Clamp(component * 255.0f, 0.0f, 255.0f));
}

GFXMesh *AIScriptAPI::Camera::CreateDistortionMesh(ObjectCameraAttributes &camera)
{
    // Without a factory the mesh stays null but the code still goes on to the setter, so a failed
    // call also takes away the mesh the camera had before.
    ResourceFactory *factory = ResourceContext::Get().factory;
    GFXMesh *mesh =
        factory ? static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh)) : nullptr;
    // A mesh this replaces may go now: its handles are cleared as it is freed.
    camera.SetDistortionMesh(mesh);
    // Drops the reference that came with the creation, leaving the camera's own hold to keep the
    // mesh alive. This must follow SetDistortionMesh: released earlier, the mesh could be freed
    // before the camera took it. The pointer returned is therefore borrowed, and callers must not
    // release it.
    if (mesh)
        mesh->Release();
    return mesh;
}

// The projection for the current viewport: aspect 1 for a camera drawing into a render map,
// else the output's height over its width within the viewport and over the pixel aspect.
// Nothing without an output or with a vanishing viewport, so the last projection stays.
s32 AIScriptAPI::Camera::UpdateProjectionForView(ObjectCameraAttributes &camera)
{
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    // A rotation of 0 takes the default branch in ProjectPoint and UnprojectPoint, so without a
    // device points are not turned and go through the matrices the camera already has.
    if (!device)
        return 0;
    const s32 rotation = device->screenRotation;
    if (camera.GetRenderMap())
    {
        // A render map does not use the main target's size, so this branch comes before the target
        // is looked at and works even when there is none. The screen rotation is still passed on
        // and returned.
        camera.UpdateProjection(1.0f, rotation);
        return rotation;
    }
    const GFXRenderTarget *target = device->GetMainRenderTarget();
    // Width and viewport width are divisors below, so zero or nearly zero values must leave here.
    // The rotation is still returned, and callers then combine it with the projection from the
    // last successful update.
    if (!target || target->GetWidth() == 0 || target->GetHeight() == 0 || target->viewport.width < 0.001f)
        return rotation;
    // A pixel aspect of 0 would make the aspect infinite: the renderer takes 1 then, and so
    // does this, so that scripts see the view as drawn.
    const f32 pixelAspect = device->pixelAspectRatio > 0.0f ? device->pixelAspectRatio : 1.0f;
    // The viewport's size is a fraction of the target's. A 1920 by 1080 target with a full
    // viewport (1 by 1) and square pixels gives 1080 / 1920 = 0.5625; a viewport of half the width
    // gives 1.125, and a pixel aspect of 2 would halve either result.
    const f32 aspect = (f32(target->GetHeight()) * target->viewport.height) /
                       (target->viewport.width * f32(target->GetWidth())) / pixelAspect;
    camera.UpdateProjection(aspect, rotation);
    return rotation;
}

Vector3 AIScriptAPI::Camera::ProjectPoint(ObjectCameraAttributes &camera, const Vector3 &point)
{
    // The update comes before the matrix is read, so that the point is projected for the present
    // viewport and not for whichever one was used last.
    const s32 rotation = UpdateProjectionForView(camera);
    const Vector3 p = camera.viewProjectionMatrix.TransformCoord(point);
    // Turns x and y by quarter turns and leaves the depth alone. A projected (0.5, 0.25) becomes
    // (-0.25, 0.5) at 90, (-0.5, -0.25) at 180 and (0.25, -0.5) at -90. Only these exact values
    // are recognised; another angle, such as 270, leaves the point as it is.
    switch (rotation)
    {
    case 90:
        return {-p.y, p.x, p.z};
    case 180:
        return {-p.x, -p.y, p.z};
    case -90:
        return {p.y, -p.x, p.z};
    default:
        return p;
    }
}

Vector3 AIScriptAPI::Camera::UnprojectPoint(ObjectCameraAttributes &camera, const Vector3 &point)
{
    const s32 rotation = UpdateProjectionForView(camera);
    // The copy carries z, and x and y when there is no turn. The cases below read from point and
    // write to p, so that assigning x does not spoil the value needed for y.
    Vector3 p = point;
    // Each case is the exact inverse of the one in ProjectPoint, and the two switches must change
    // together. At 90, (-0.25, 0.5) goes back to (0.5, 0.25).
    switch (rotation)
    {
    case 90:
        p.x = point.y;
        p.y = -point.x;
        break;
    case 180:
        p.x = -point.x;
        p.y = -point.y;
        break;
    case -90:
        p.x = -point.y;
        p.y = point.x;
        break;
    default:
        break;
    }
    // ProjectPoint turns after its matrix, so here the turn is undone first and the inverse matrix
    // is applied last.
    return camera.inverseViewProjectionMatrix.TransformCoord(p);
}

// A point is rejected by a plane it lies behind (one on the plane is inside), a sphere by a
// plane its centre lies its radius or more behind (one touching or crossing a plane is
// inside).
bool AIScriptAPI::Camera::InsideFrustum(ObjectCameraAttributes &camera, const Vector3 &p, bool sphere,
                                        f32 radius)
{
    // Called for its effect on the camera; the rotation it returns is not needed, because the
    // point is tested in world space and turning the screen does not change what the planes
    // enclose.
    UpdateProjectionForView(camera);
    for (const Plane &plane : camera.frustum.planes)
    {
        // Positive on the inner side of the plane. It is a true distance only when (a, b, c) has
        // unit length, and the comparison with the radius relies on that.
        const f32 distance = plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
        // With a radius of 2, a centre at -1.5 passes this plane and one at -2 is rejected. The
        // two tests differ at zero: a point exactly on a plane stays, while a sphere of radius 0
        // centred there is rejected.
        if (sphere ? distance <= -radius : distance < 0.0f)
            return false;
    }
    // Passing every plane is certain for a point but generous for a sphere: a large one near an
    // edge or corner can cross each plane's limit without touching the frustum itself.
    return true;
}

namespace
{
// The camera attribute of the object the first argument names; null for a bad handle or an
// object that is not a camera.
ObjectCameraAttributes *GetCameraArgument(lua_State *L)
{
    // Asking for the object kind is what makes the cast from the untyped result valid. A handle
    // that resolves to null needs no test here, as CameraOf accepts null.
    return CameraOf(static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)));
}

int PushNumbers(lua_State *L, f32 a, f32 b)
{
    // Lua returns values in the order they were pushed, so a must go first. The pushes are
    // separate statements because the two sides of one addition may be evaluated in either order.
    // The sum is the number of results the script function reports.
    PushNumber(L, a);
    return 1 + PushNumber(L, b);
}

int PushNumbers(lua_State *L, f32 a, f32 b, f32 c)
{
    PushNumbers(L, a, b);
    return 2 + PushNumber(L, c);
}

// The field and the rule are template arguments, so each instantiation is an ordinary function
// with the signature Lua calls and can stand directly in kFunctions. The number is read from
// argument 2, after the handle.
template <f32 ObjectCameraAttributes::*field, StoreRule rule> int SetParameter(lua_State *L)
{
    if (ObjectCameraAttributes *camera = GetCameraArgument(L))
        camera->*field = Store(GetNumberArgument(L, 2), rule);
    return 0;
}

template <f32 ObjectCameraAttributes::*field> int GetParameter(lua_State *L)
{
    const ObjectCameraAttributes *camera = GetCameraArgument(L);
    // Pushes a number in both cases, so a script always receives one result and cannot tell a
    // missing camera from a field that holds 0.
    return PushNumber(L, camera ? camera->*field : 0.0f);
}

// A pair of numbers, each clamped to low..high.
template <Vector2 ObjectCameraAttributes::*field, int low, int high> int SetPair(lua_State *L)
{
    // The bounds are ints because older C++ standards allow no floating-point template arguments.
    // NaN takes the lower bound, which is -64 for the offset but 0 for the scale.
    if (ObjectCameraAttributes *camera = GetCameraArgument(L))
        camera->*field = {Clamp(GetNumberArgument(L, 2), f32(low), f32(high)),
                          Clamp(GetNumberArgument(L, 3), f32(low), f32(high))};
    return 0;
}

template <Vector2 ObjectCameraAttributes::*field> int GetPair(lua_State *L)
{
    const ObjectCameraAttributes *camera = GetCameraArgument(L);
    return camera ? PushNumbers(L, (camera->*field).x, (camera->*field).y) : PushNumbers(L, 0.0f, 0.0f);
}

// camera.setFieldOfView (hObject, nAngle): degrees, stored as radians.
int CameraSetFieldOfView(lua_State *L)
{
    // The angle is converted without any limit: 90 is stored as about 1.5708, and zero or negative
    // angles are stored as well.
    if (ObjectCameraAttributes *camera = GetCameraArgument(L))
        camera->fieldOfView = GetNumberArgument(L, 2) * kDegreesToRadians;
    return 0;
}

// camera.getFieldOfView (hObject) -> nAngle, in degrees.
int CameraGetFieldOfView(lua_State *L)
{
    const ObjectCameraAttributes *camera = GetCameraArgument(L);
    return PushNumber(L, camera ? camera->fieldOfView * kRadiansToDegrees : 0.0f);
}

// camera.setDistortionMapAddressingMode (hObject, kAddressingModeU, kAddressingModeV)
int CameraSetDistortionMapAddressingMode(lua_State *L)
{
    if (ObjectCameraAttributes *camera = GetCameraArgument(L))
    {
        camera->distortionMapAddressingModeU = GetUnsigned8Argument(L, 2);
        camera->distortionMapAddressingModeV = GetUnsigned8Argument(L, 3);
    }
    return 0;
}

// camera.getDistortionMapAddressingMode (hObject) -> kAddressingModeU, kAddressingModeV
int CameraGetDistortionMapAddressingMode(lua_State *L)
{
    const ObjectCameraAttributes *camera = GetCameraArgument(L);
    // The neutral pair 0, 0 equals kAddressingModeRepeat for both axes, so it reads like a valid
    // answer.
    if (!camera)
        return PushNumbers(L, 0.0f, 0.0f);
    return PushNumbers(L, f32(camera->distortionMapAddressingModeU),
                       f32(camera->distortionMapAddressingModeV));
}

// The callback SetDistortionMap hands to UseAIModelResource along with the camera's address as an
// untyped pointer. Both casts rest on that call: it must ask for kResourceTexture and pass an
// ObjectCameraAttributes pointer, not one to another type.
bool TakeDistortionTexture(Resource *resource, void *camera)
{
    static_cast<ObjectCameraAttributes *>(camera)->SetDistortionMapTexture(
        static_cast<GFXTexture *>(resource));
    return true;
}

// The counterpart for pixel maps, valid only when paired with kResourcePixelMap. Swapping the two
// callbacks would compile and cast the resource to the wrong class.
bool TakeDistortionPixelMap(Resource *resource, void *camera)
{
    static_cast<ObjectCameraAttributes *>(camera)->SetDistortionMapPixelMap(
        static_cast<GFXPixelMap *>(resource));
    return true;
}

// camera.setDistortionMap (hObject, sMapName, kMapType)
int CameraSetDistortionMap(lua_State *L)
{
    if (ObjectCameraAttributes *camera = GetCameraArgument(L))
        SetDistortionMap(*camera, GetStringArgument(L, 2), GetUnsigned8Argument(L, 3));
    return 0;
}

// camera.createDistortionMesh (hObject) -> hMesh: a new temporary mesh that becomes the
// camera's distortion mesh; nil, leaving the camera without one, when none can be made.
int CameraCreateDistortionMesh(lua_State *L)
{
    ObjectCameraAttributes *camera = GetCameraArgument(L);
    if (!camera)
        return PushNil(L);
    GFXMesh *mesh = CreateDistortionMesh(*camera);
    if (!mesh)
        return PushNil(L);
    // The handle does not take over the camera's hold on the mesh. Calling the function again
    // replaces the mesh, and handles to the old one are cleared when it is freed.
    PushHandle(L, kAIHandleMesh, mesh);
    return 1;
}

// camera.getDistortionMesh (hObject) -> hMesh; nil when the camera has none.
int CameraGetDistortionMesh(lua_State *L)
{
    const ObjectCameraAttributes *camera = GetCameraArgument(L);
    // A missing camera and a camera without a mesh both end as a null pointer, so one test serves
    // for both.
    GFXMesh *mesh = camera ? camera->GetDistortionMesh() : nullptr;
    if (!mesh)
        return PushNil(L);
    PushHandle(L, kAIHandleMesh, mesh);
    return 1;
}

// camera.enableDistortionMesh (hObject, bEnable)
int CameraEnableDistortionMesh(lua_State *L)
{
    if (ObjectCameraAttributes *camera = GetCameraArgument(L))
        camera->distortionMeshEnabled = GetBooleanArgument(L, 2) ? 1 : 0;
    return 0;
}

// camera.setDistortionMeshClearFlag (hObject, bClear)
int CameraSetDistortionMeshClearFlag(lua_State *L)
{
    if (ObjectCameraAttributes *camera = GetCameraArgument(L))
        camera->distortionMeshClearFlag = GetBooleanArgument(L, 2) ? 1 : 0;
    return 0;
}

// camera.setDistortionMeshClearColor (hObject, r, g, b): components 0..1 stored as bytes;
// NaN gives 0.
int CameraSetDistortionMeshClearColor(lua_State *L)
{
    if (ObjectCameraAttributes *camera = GetCameraArgument(L))
    {
        // Arguments 2 to 4 fill bytes 0 to 2 in the order red, green, blue; (1, 0.5, 0) is stored
        // as 255, 127, 0.
        for (int i = 0; i < 3; ++i)
            camera->distortionMeshClearColor[i] = ColorByte(GetNumberArgument(L, 2 + i));
    }
    return 0;
}

// Reads the point from arguments 2 to 4, since 1 is the object handle. The four projection and
// frustum functions share it, so their coordinates must stay in these places.
Vector3 GetPointArgument(lua_State *L)
{
    return {GetNumberArgument(L, 2), GetNumberArgument(L, 3), GetNumberArgument(L, 4)};
}

// camera.projectPoint (hObject, x, y, z) -> x, y, z: the point in the view's normalised
// coordinates, turned with the viewport.
int CameraProjectPoint(lua_State *L)
{
    // The pointer is not const, unlike in the getters, because projecting first refreshes the
    // camera's projection.
    ObjectCameraAttributes *camera = GetCameraArgument(L);
    if (!camera)
        return PushNumbers(L, 0.0f, 0.0f, 0.0f);
    const Vector3 p = ProjectPoint(*camera, GetPointArgument(L));
    return PushNumbers(L, p.x, p.y, p.z);
}

// camera.unprojectPoint (hObject, x, y, z) -> x, y, z: the world position of a projected
// point.
int CameraUnprojectPoint(lua_State *L)
{
    ObjectCameraAttributes *camera = GetCameraArgument(L);
    if (!camera)
        return PushNumbers(L, 0.0f, 0.0f, 0.0f);
    // Undoes camera.projectPoint, up to rounding, as long as the camera and the viewport have not
    // changed between the two calls.
    const Vector3 world = UnprojectPoint(*camera, GetPointArgument(L));
    return PushNumbers(L, world.x, world.y, world.z);
}

// camera.isPointInFrustum (hObject, x, y, z) -> bInFrustum
int CameraIsPointInFrustum(lua_State *L)
{
    ObjectCameraAttributes *camera = GetCameraArgument(L);
    // Without a camera the && stops before the point is read and the answer is false. The radius
    // of 0 is only a filler, as it is ignored when sphere is false.
    return PushBoolean(L, camera && InsideFrustum(*camera, GetPointArgument(L), false, 0.0f));
}

// camera.isSphereInFrustum (hObject, x, y, z, nRadius) -> bInFrustum
int CameraIsSphereInFrustum(lua_State *L)
{
    ObjectCameraAttributes *camera = GetCameraArgument(L);
    return PushBoolean(L,
                       camera && InsideFrustum(*camera, GetPointArgument(L), true, GetNumberArgument(L, 5)));
}

// A short alias that keeps the member pointers in the table readable.
typedef ObjectCameraAttributes C;

// Each row gives the script name, the function, and the texts for its results and arguments. A
// setter and its getter must name the same field, and the store rule appears only on the setter,
// so a getter returns the value after limiting: setting a motion blur factor of 3 reads back as 1.
const AIFunctionRecord kFunctions[] = {
    {"setFieldOfView", CameraSetFieldOfView, "", "hObject, nAngle", "", 0},
    {"getFieldOfView", CameraGetFieldOfView, "nAngle", "hObject", "", 0},
    {"setMinViewDistance", SetParameter<&C::minViewDistance, kStoreUnchanged>, "", "hObject, nDistance", "",
     0},
    {"getMinViewDistance", GetParameter<&C::minViewDistance>, "nDistance", "hObject", "", 0},
    {"setMaxViewDistance", SetParameter<&C::maxViewDistance, kStoreUnchanged>, "", "hObject, nDistance", "",
     0},
    {"getMaxViewDistance", GetParameter<&C::maxViewDistance>, "nDistance", "hObject", "", 0},
    {"setAspectRatioScale", SetParameter<&C::aspectRatioScale, kStoreUnchanged>, "", "hObject, nValue", "",
     0},
    {"getAspectRatioScale", GetParameter<&C::aspectRatioScale>, "nValue", "hObject", "", 0},
    {"setMotionBlurFactor", SetParameter<&C::motionBlurFactor, kStoreUnit>, "", "hObject, nValue", "", 0},
    {"getMotionBlurFactor", GetParameter<&C::motionBlurFactor>, "nValue", "hObject", "", 0},
    {"setVelocityBlurFactor", SetParameter<&C::velocityBlurFactor, kStoreUnit>, "", "hObject, nValue", "", 0},
    {"getVelocityBlurFactor", GetParameter<&C::velocityBlurFactor>, "nValue", "hObject", "", 0},
    {"setDepthBlurFactor", SetParameter<&C::depthBlurFactor, kStoreUnit>, "", "hObject, nValue", "", 0},
    {"getDepthBlurFactor", GetParameter<&C::depthBlurFactor>, "nValue", "hObject", "", 0},
    {"setDepthBlurFocusRangeMin", SetParameter<&C::depthBlurFocusRangeMin, kStoreNonNegative>, "",
     "hObject, nValue", "", 0},
    {"getDepthBlurFocusRangeMin", GetParameter<&C::depthBlurFocusRangeMin>, "nValue", "hObject", "", 0},
    {"setDepthBlurFocusRangeMax", SetParameter<&C::depthBlurFocusRangeMax, kStoreNonNegative>, "",
     "hObject, nValue", "", 0},
    {"getDepthBlurFocusRangeMax", GetParameter<&C::depthBlurFocusRangeMax>, "nValue", "hObject", "", 0},
    {"setDistortionFactor", SetParameter<&C::distortionFactor, kStoreUnit>, "", "hObject, nValue", "", 0},
    {"getDistortionFactor", GetParameter<&C::distortionFactor>, "nValue", "hObject", "", 0},
    {"setDistortionAmplitude", SetParameter<&C::distortionAmplitude, kStoreUnit>, "", "hObject, nValue", "",
     0},
    {"getDistortionAmplitude", GetParameter<&C::distortionAmplitude>, "nValue", "hObject", "", 0},
    {"setDistortionFrequency", SetParameter<&C::distortionFrequency, kStoreUnchanged>, "", "hObject, nValue",
     "", 0},
    {"getDistortionFrequency", GetParameter<&C::distortionFrequency>, "nValue", "hObject", "", 0},
    {"setDistortionTiling", SetParameter<&C::distortionTiling, kStoreUnchanged>, "", "hObject, nValue", "",
     0},
    {"getDistortionTiling", GetParameter<&C::distortionTiling>, "nValue", "hObject", "", 0},
    {"setDistortionMapFactor", SetParameter<&C::distortionMapFactor, kStoreUnit>, "", "hObject, nValue", "",
     0},
    {"getDistortionMapFactor", GetParameter<&C::distortionMapFactor>, "nValue", "hObject", "", 0},
    {"setDistortionMapAmplitude", SetParameter<&C::distortionMapAmplitude, kStoreUnit>, "", "hObject, nValue",
     "", 0},
    {"getDistortionMapAmplitude", GetParameter<&C::distortionMapAmplitude>, "nValue", "hObject", "", 0},
    {"setDistortionMapUVOffset", SetPair<&C::distortionMapUVOffset, -64, 64>, "", "hObject, u, v", "", 0},
    {"getDistortionMapUVOffset", GetPair<&C::distortionMapUVOffset>, "u, v", "hObject", "", 0},
    {"setDistortionMapUVScale", SetPair<&C::distortionMapUVScale, 0, 64>, "", "hObject, u, v", "", 0},
    {"getDistortionMapUVScale", GetPair<&C::distortionMapUVScale>, "u, v", "hObject", "", 0},
    {"setDistortionMapAddressingMode", CameraSetDistortionMapAddressingMode, "",
     "hObject, kAddressingModeU, kAddressingModeV", "", 0},
    {"getDistortionMapAddressingMode", CameraGetDistortionMapAddressingMode,
     "kAddressingModeU, kAddressingModeV", "hObject", "", 0},
    {"setDistortionMap", CameraSetDistortionMap, "", "hObject, sMapName, kMapType", "", 0},
    {"createDistortionMesh", CameraCreateDistortionMesh, "hMesh", "hObject", "", 0},
    {"getDistortionMesh", CameraGetDistortionMesh, "hMesh", "hObject", "", 0},
    {"enableDistortionMesh", CameraEnableDistortionMesh, "", "hObject, bEnable", "", 0},
    {"setDistortionMeshClearFlag", CameraSetDistortionMeshClearFlag, "", "hObject, bClear", "", 0},
    {"setDistortionMeshClearColor", CameraSetDistortionMeshClearColor, "", "hObject, r, g, b", "", 0},
    {"projectPoint", CameraProjectPoint, "x, y, z", "hObject, x, y, z", "", 0},
    {"unprojectPoint", CameraUnprojectPoint, "x, y, z", "hObject, x, y, z", "", 0},
    {"isPointInFrustum", CameraIsPointInFrustum, "bInFrustum", "hObject, x, y, z", "", 0},
    {"isSphereInFrustum", CameraIsSphereInFrustum, "bInFrustum", "hObject, x, y, z, nRadius", "", 0},
};

// The map type numbers reach SetDistortionMap unchanged and must equal the kMapType values of
// ObjectCameraAttributes that it switches on. kMapTypeUnknown matches neither case, so with a name
// given it leaves the current map in place.
const AIConstantRecord kConstants[] = {
    {"kMapTypeUnknown", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kMapTypeTexture", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kMapTypePixelMap", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kAddressingModeClamp", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kAddressingModeRepeat", AIConstantRecord::kTypeNumber, 0.0f, 0},
};

// Exposes the two tables by index and holds no state of its own. The counts come from the array
// sizes, so a new row is picked up without further changes.
class AIScriptAPI_Camera final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "camera"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    // The index is not checked; it must be below GetFunctionCount, and likewise below
    // GetConstantCount for the constants.
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Camera package;
} // namespace

void AIScriptAPI::Camera::SetDistortionMap(ObjectCameraAttributes &camera, const char *name, u8 type)
{
    // The null test must come first, as the second test reads through the pointer.
    if (!name || !*name)
    {
        // Either kind of map goes, and the type becomes 0.
        camera.SetDistortionMapTexture(nullptr);
        return;
    }
    // The resource kind, the callback and its cast form a set in each case. The camera travels as
    // an untyped pointer and is turned back into ObjectCameraAttributes by the callback.
    switch (type)
    {
    case ObjectCameraAttributes::kMapTypeTexture:
        UseAIModelResource(kResourceTexture, name, TakeDistortionTexture, &camera);
        break;
    case ObjectCameraAttributes::kMapTypePixelMap:
        UseAIModelResource(kResourcePixelMap, name, TakeDistortionPixelMap, &camera);
        break;
    default:
        break;
    }
}

AIScriptPackage *AIScriptAPI::GetCameraPackage()
{
    // The one static instance, which lasts as long as the program; callers must not delete it.
    return &package;
}
