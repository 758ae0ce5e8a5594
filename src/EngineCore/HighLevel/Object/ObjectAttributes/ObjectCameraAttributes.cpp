// ObjectCameraAttributes: the record block, the copy, the resources held, and the projection,
// view and frustum.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Load cuts a stored depthBlurFocusRangeMax down to this, so 20000 in a record becomes 9999.
const f32 kMaxFocusRange = 9999.0f;
} // namespace

ObjectCameraAttributes::ObjectCameraAttributes()
{
    // The planes and matrices hold defined values from the start, but they describe no real view
    // until UpdateProjection has run on a camera with an owner.
    for (Plane &plane : frustum.planes)
        plane = {0.0f, 1.0f, 0.0f, 0.0f};
    projectionMatrix.SetIdentity();
    viewMatrix.SetIdentity();
    inverseViewMatrix.SetIdentity();
    viewProjectionMatrix.SetIdentity();
    inverseViewProjectionMatrix.SetIdentity();
}

ObjectCameraAttributes::~ObjectCameraAttributes()
{
    SetRenderMap(nullptr);
    ReplaceReference(distortionMap, (Resource *)nullptr);
    SetDistortionMesh(nullptr);
    EmptyOcclusionQueries(true);
}

// The query handles go back to the device before the lists that hold them are cleared; the other
// way round they would be lost. Without a graphics device the loop is skipped and the bookkeeping
// is emptied all the same. freeMemory is handed on to each Clear.
void ObjectCameraAttributes::EmptyOcclusionQueries(bool freeMemory)
{
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    const Array<u32> &queries = occlusionQueryLists[1];
    for (u32 i = 0; device && i < queries.count; ++i)
        device->DestroyOcclusionQuery(queries.items[i]);
    for (u32 i = 0; i < 2; ++i)
    {
        occlusionQueryLists[i].Clear(freeMemory);
        occlusionQueryTables[i].Clear(freeMemory);
        occlusionQueryState[i] = 0;
    }
    occlusionQueryCount = 0;
    occlusionCandidates.Clear(freeMemory);
    occlusionPending.Clear(freeMemory);
    occlusionResults.Clear(freeMemory);
    occlusionResultsPending = 0;
    occlusionOccluderFlag = 0;
}

void ObjectCameraAttributes::OnEnterScene()
{
    // This also runs when the owner has just left its scene and has no new one, so no occlusion
    // state from the old scene is carried over.
    EmptyOcclusionQueries(true);
}

void ObjectCameraAttributes::SetRenderMap(GFXRenderMap *map)
{
    ReplaceReference(renderMap, map);
}

void ObjectCameraAttributes::SetDistortionMesh(GFXMesh *mesh)
{
    ReplaceReference(distortionMesh, mesh);
}

// The pointer and distortionMapType change together, since the type is what tells which class the
// Resource pointer stands for. Setting a pixel map while a texture is held first drops the texture
// and marks the slot unknown, then stores the pixel map. Null empties the slot whichever kind it
// held.
void ObjectCameraAttributes::SetDistortionMap(Resource *map, u8 type)
{
    // The slot holds one kind at a time: a map of the other kind goes first.
    const u8 otherType = type == kMapTypeTexture ? kMapTypePixelMap : kMapTypeTexture;
    if (distortionMapType == otherType)
    {
        ReplaceReference(distortionMap, (Resource *)nullptr);
        distortionMapType = kMapTypeUnknown;
    }
    // Setting the map that is already held leaves its reference alone.
    if (map && distortionMap == map)
        return;
    ReplaceReference(distortionMap, map);
    distortionMapType = map ? type : (u8)kMapTypeUnknown;
}

void ObjectCameraAttributes::SetDistortionMapTexture(GFXTexture *texture)
{
    SetDistortionMap(texture, kMapTypeTexture);
}

void ObjectCameraAttributes::SetDistortionMapPixelMap(GFXPixelMap *pixelMap)
{
    SetDistortionMap(pixelMap, kMapTypePixelMap);
}

// The order of the writes is the record format: Load reads the same sequence, so a new value
// belongs at the end, with a higher record version and a matching test in Load.
bool ObjectCameraAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteFloat(fieldOfView);
    file.WriteFloat(minViewDistance);
    file.WriteFloat(maxViewDistance);
    // The render map's name is written whole, import prefix included.
    file.WriteString(renderMap ? renderMap->GetName() : String());
    file.WriteFloat(motionBlurFactor);
    file.WriteFloat(depthBlurFactor);
    file.WriteFloat(depthBlurFocusRangeMin);
    file.WriteFloat(depthBlurFocusRangeMax);
    file.WriteFloat(distortionFactor);
    file.WriteFloat(distortionAmplitude);
    file.WriteFloat(distortionFrequency);
    file.WriteFloat(distortionTiling);
    file.WriteFloat(velocityBlurFactor);
    file.EndWriteChunk();
    return true;
}

// Each version test guards values that were appended to the block, so the tests must stay in
// ascending order. A version 30 record supplies the view distances and the render map, while the
// blur and distortion values keep what the camera had. False means that the chunk could not be
// entered and nothing was changed.
bool ObjectCameraAttributes::Load(File &file, u32 recordVersion)
{
    if (!file.EnterReadChunk())
        return false;
    if (recordVersion >= 19)
    {
        file.ReadKept(fieldOfView);
        file.ReadKept(minViewDistance);
        file.ReadKept(maxViewDistance);
    }
    if (recordVersion >= 27)
    {
        String mapName;
        file.ReadString(mapName);
        // An empty name leaves a render map that is already set in place.
        if (!mapName.IsEmpty())
        {
            if (Resource *found = ResourceFactory::GetStoredResource(kResourceRenderMap, mapName))
            {
                SetRenderMap(static_cast<GFXRenderMap *>(found));
                // The lookup handed over a reference of its own and SetRenderMap took another for
                // the camera, so the first is given back here.
                found->Release();
            }
            else
                Log::WarningF(kLogLoadSave, "Could not load render map : '%s'", mapName.GetBuffer());
        }
    }
    if (recordVersion >= 36)
    {
        file.ReadKept(motionBlurFactor);
        file.ReadKept(depthBlurFactor);
        file.ReadKept(depthBlurFocusRangeMin);
        file.ReadKept(depthBlurFocusRangeMax);
        if (depthBlurFocusRangeMax > kMaxFocusRange)
            depthBlurFocusRangeMax = kMaxFocusRange;
        file.ReadKept(distortionFactor);
        file.ReadKept(distortionAmplitude);
        file.ReadKept(distortionFrequency);
        file.ReadKept(distortionTiling);
    }
    if (recordVersion >= 39)
        file.ReadKept(velocityBlurFactor);
    file.EndReadChunk();
    return true;
}

bool ObjectCameraAttributes::CopyFrom(const Object &source)
{
    // The cast relies on the camera slot holding nothing but camera attributes.
    const ObjectCameraAttributes *camera =
        static_cast<const ObjectCameraAttributes *>(source.GetAttribute(Object::kKindCamera));
    // A source without a camera is no failure; the settings here stay as they are.
    if (!camera)
        return true;
    fieldOfView = camera->fieldOfView;
    minViewDistance = camera->minViewDistance;
    maxViewDistance = camera->maxViewDistance;
    // Both cameras share the one render map, each with its own reference. The built matrices are
    // not copied: settings that differ no longer match builtProjection, so the next
    // UpdateProjection rebuilds them.
    SetRenderMap(camera->renderMap);
    velocityBlurFactor = camera->velocityBlurFactor;
    motionBlurFactor = camera->motionBlurFactor;
    depthBlurFactor = camera->depthBlurFactor;
    depthBlurFocusRangeMin = camera->depthBlurFocusRangeMin;
    depthBlurFocusRangeMax = camera->depthBlurFocusRangeMax;
    distortionFactor = camera->distortionFactor;
    distortionAmplitude = camera->distortionAmplitude;
    distortionFrequency = camera->distortionFrequency;
    distortionTiling = camera->distortionTiling;
    distortionMapFactor = camera->distortionMapFactor;
    distortionMapAmplitude = camera->distortionMapAmplitude;
    distortionMapUVOffset = camera->distortionMapUVOffset;
    distortionMapUVScale = camera->distortionMapUVScale;
    distortionMapAddressingModeU = camera->distortionMapAddressingModeU;
    distortionMapAddressingModeV = camera->distortionMapAddressingModeV;
    return true;
}

bool ObjectCameraAttributes::ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                                     bool)
{
    // The render map is the one resource reported here, so a request for another single type ends
    // at once.
    if (!renderMap || (type != kResourceRenderMap && type != Resource::kAllTypes))
        return false;
    if (onlyModified && !renderMap->IsModified())
        return false;
    ResourceReference reference;
    reference.type = kResourceRenderMap;
    reference.name = renderMap->GetName();
    return list.AddUnique(reference);
}

bool ObjectCameraAttributes::GetBoundingBox(BoundingBox &out)
{
    // The camera reports a default-constructed box and true, so it counts as an attribute that has
    // a box.
    out = BoundingBox{};
    return true;
}

bool ObjectCameraAttributes::ProjectionInputs::operator==(const ProjectionInputs &other) const
{
    // The comparison is by bits: 0.0 and -0.0 differ, which costs one needless rebuild, while a
    // NaN with unchanged bits still matches itself.
    return std::memcmp(values, other.values, sizeof(values)) == 0;
}

bool ObjectCameraAttributes::ViewPose::operator==(const ViewPose &other) const
{
    // Here the comparison is by value, so 0.0 equals -0.0, and a NaN in the pose never matches and
    // forces a rebuild on each call.
    return rotation.x == other.rotation.x && rotation.y == other.rotation.y &&
           rotation.z == other.rotation.z && rotation.w == other.rotation.w &&
           position.x == other.position.x && position.y == other.position.y &&
           position.z == other.position.z && scale.x == other.scale.x && scale.y == other.scale.y &&
           scale.z == other.scale.z;
}

// Whatever UpdateProjection takes into the projection must be in this list. A setting left out
// could change without the matrices following it.
ObjectCameraAttributes::ProjectionInputs ObjectCameraAttributes::GetProjectionInputs(f32 inverseAspect,
                                                                                     s32 viewRotation) const
{
    return {{inverseAspect, f32(viewRotation), fieldOfView, aspectRatioScale, minViewDistance,
             maxViewDistance, subViewWindow[0], subViewWindow[1], subViewWindow[2], subViewWindow[3],
             stereoEyeOffset, stereoConvergence}};
}

// Without a parent the local rotation and translation are already the global ones. With a parent
// they come from the global data, which is refreshed first when flagged dirty, so this call can
// write to the owner's transform. False, with pose untouched, when there is no owner.
bool ObjectCameraAttributes::GetViewPose(ViewPose &pose)
{
    if (!owner)
        return false;
    Transform &transform = owner->transform;
    if (!(transform.flags & Transform::kHasParent) || !transform.parent)
    {
        pose.rotation = transform.rotation;
        pose.position = transform.translation;
    }
    else
    {
        if (transform.flags & Transform::kDirty)
            transform.UpdateGlobalMatrix();
        pose.rotation = transform.globalRotation;
        // The translation is divided by the matrix's last element: m[12] of 6 with m[15] of 2
        // gives an x of 3.
        const f32 w = Math::SafeInverse(transform.globalMatrix.m[15]);
        pose.position = {transform.globalMatrix.m[12] * w, transform.globalMatrix.m[13] * w,
                         transform.globalMatrix.m[14] * w};
    }
    pose.scale = transform.scale;
    return true;
}

void ObjectCameraAttributes::UpdateProjection(f32 inverseAspect, s32 viewRotation)
{
    // Scripts project points many times a frame: the matrices and the frustum are rebuilt
    // only when something they come from changed.
    const ProjectionInputs inputs = GetProjectionInputs(inverseAspect, viewRotation);
    ViewPose pose;
    // The pose is fetched only once the cheaper tests have passed, and it is compared only when
    // GetViewPose has filled it.
    if (builtValid && inputs == builtProjection && GetViewPose(pose) && pose == builtPose)
        return;

    f32 x = inverseAspect;
    // A quarter turn swaps the width and height of the picture, so the ratio is inverted: 0.5625
    // becomes about 1.78.
    if (viewRotation == 90 || viewRotation == -90)
        x = Math::SafeInverse(x);
    const f32 v = fieldOfView;
    const f32 h = v * aspectRatioScale * x;
    const f32 n = minViewDistance;
    const f32 f = maxViewDistance;
    bool fullWindow = true;
    const f32 fullView[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (u32 i = 0; i < 4; ++i)
        fullWindow = fullWindow && std::fabs(subViewWindow[i] - fullView[i]) < 1e-6f;
    // The sub-view window is tested first, so the stereo shift applies only to a full window. The
    // small tolerance lets a window that is full except for rounding take the plain path.
    if (!fullWindow)
        projectionMatrix.SetPerspectiveWindow(h, v, n, f, subViewWindow[0], subViewWindow[1],
                                              subViewWindow[2], subViewWindow[3]);
    else if (std::fabs(stereoEyeOffset) < 1e-6f)
        projectionMatrix.SetPerspective(h, v, n, f, false);
    else
        projectionMatrix.SetPerspectiveShifted(h, v, n, f, n * stereoEyeOffset, stereoConvergence);

    // These three angles, in degrees, turn the picture; with other values the projection stays as
    // built.
    if (viewRotation == 90 || viewRotation == 180 || viewRotation == -90)
    {
        Quaternion turn;
        turn.SetFromEulerAngles(0.0f, 0.0f, (f32)viewRotation * Math::kPi / 180.0f);
        Matrix44 rotation;
        rotation.SetFromTranslationRotation({0.0f, 0.0f, 0.0f}, turn);
        // The turn stands on the left, so it acts after the projection. The result overwrites one
        // of its own operands, hence MultiplySafe.
        projectionMatrix.MultiplySafe(rotation, projectionMatrix);
    }
    builtProjection = inputs;
    // Without an owner UpdateView returns before building anything, so the cache stays invalid and
    // the next call tries again.
    builtValid = owner != nullptr;
    UpdateView();
}

// The combined matrices and the frustum use projectionMatrix as it stands, so the projection must
// be built before this runs. Recording the pose here lets a later UpdateProjection with unchanged
// inputs return early.
void ObjectCameraAttributes::UpdateView()
{
    ViewPose pose;
    if (!GetViewPose(pose))
        return;
    builtPose = pose;
    const Quaternion &q = pose.rotation;
    const Vector3 &p = pose.position;
    // The conjugate is the inverse only for a rotation of unit length.
    const Quaternion inverse = q.GetConjugate();
    const Vector3 rotated = inverse.ApplyRotation(p);
    // The view undoes the camera's placement: without rotation, a camera at (0, 2, 5) gets the
    // translation (0, -2, -5).
    viewMatrix.SetFromTranslationRotation({-rotated.x, -rotated.y, -rotated.z}, inverse);
    const Vector3 &scale = pose.scale;
    const f32 columnScale[3] = {scale.x, scale.y, scale.z};
    for (u32 column = 0; column < 3; ++column)
    {
        // Elements are stored column by column, so an x scale of 2 doubles m[0] to m[3]. The
        // translation column, m[12] to m[15], is not scaled.
        for (u32 row = 0; row < 4; ++row)
            viewMatrix.m[4 * column + row] *= columnScale[column];
    }
    // The scaled matrix is no longer a pure rotation and translation, so a general inverse is
    // taken.
    inverseViewMatrix.SetInverse(viewMatrix);
    // With this operand order a point passes through the view first and the projection second.
    viewProjectionMatrix.Multiply(projectionMatrix, viewMatrix);
    inverseViewProjectionMatrix.SetInverse(viewProjectionMatrix);
    // The tangent is taken of the whole fieldOfView, which therefore acts as a half angle in
    // radians: 0.5 gives about 1.09, the extent of the view at distance 1.
    viewPlaneScale = 2.0f * std::tan(fieldOfView);
    inverseViewPlaneScale = Math::SafeInverse(viewPlaneScale);
    frustum.Build(viewMatrix, projectionMatrix);
}
