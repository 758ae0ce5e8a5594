// Renderer: view set-up, frustum tests, visibility collection and the filing of lights and
// projectors for each drawn object or box.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneObjectSet.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Vector4.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace
{
// Light attribute flags the renderer reads.
constexpr u32 kLightEnabled = 0x1;
constexpr u32 kLightCastsShadows = 0x2;
// A light is collected only when both this bit and kLightEnabled are set.
constexpr u32 kLightDynamic = 0x4;
// The light reaches its direct parent object and nothing else; the next flag widens this to
// objects below the parent.
constexpr u32 kLightOnlyParent = 0x8;
constexpr u32 kLightOnlyParentDescendants = 0x10;
// Makes AddLightsForObject skip the light, while kLightNoBox makes AddLightsForBox skip it. The
// box path is the one that terrain nodes and vegetation instances use.
constexpr u32 kLightNoObject = 0x40;
constexpr u32 kLightNoBox = 0x80;
// These bits are copied unchanged into the device's light record.
constexpr u32 kLightDeviceFlags = 0x100 | 0x200;
// Projector attribute flags the renderer reads (0x1, orthographic, is the attribute's own).
constexpr u32 kProjectorOnlyParent = 0x2;
constexpr u32 kProjectorOnlyParentDescendants = 0x4;
// Tested when projectors are collected and once more when they are filed for an object or box.
constexpr u32 kProjectorDisabled = 0x8;
// Keeps a projector off everything that is lit by box, such as terrain nodes and vegetation
// instances.
constexpr u32 kProjectorNoBox = 0x10;

ObjectCameraAttributes *CameraOf(Object *object)
{
    return object ? static_cast<ObjectCameraAttributes *>(object->GetAttribute(Object::kKindCamera))
                  : nullptr;
}

// Unlike CameraOf, this and ProjectorOf need a non-null object. The result can be null, and
// callers test it.
ObjectLightAttributes *LightOf(Object *object)
{
    return static_cast<ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight));
}

ObjectProjectorAttributes *ProjectorOf(Object *object)
{
    return static_cast<ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector));
}

// No object of the chain that has an opacity has one below 1e-6.
bool ChainIsOpaqueEnough(const Object *object)
{
    for (; object; object = object->GetParent())
    {
        // Only objects with distance clipping have a say; the others are passed over. A parent
        // faded to 0 therefore hides a child that is itself opaque.
        if ((object->flags & Object::kFlagDistanceClipping) && object->clippingFadeFactor < 1e-6f)
            return false;
    }
    return true;
}

u8 ScaleChannel(u32 value, f32 factor)
{
    // Clamped before the cast, because converting a float outside the range of u8 is undefined in
    // C++. The fraction is dropped: 3 at 0.5 gives 1, while 200 at 2 gives 255.
    const f32 scaled = f32(value) * factor;
    return scaled <= 0.0f ? 0 : (scaled >= 255.0f ? 255 : u8(scaled));
}

// Every channel of an RGBA word, alpha too, scaled by the factor.
u32 ScaleColor(u32 color, f32 factor)
{
    u32 scaled = 0;
    // Works on one byte at a time, so no channel can carry into its neighbour: 0x80402010 at 0.5
    // becomes 0x40201008.
    for (u32 shift = 0; shift < 32; shift += 8)
        scaled |= u32(ScaleChannel((color >> shift) & 0xFF, factor)) << shift;
    return scaled;
}

// Squared distance from a point to a box: the squared excess beyond min or max per axis.
f32 SquaredDistanceToBox(const BoundingBox &box, const Vector3 &p)
{
    const f32 point[3] = {p.x, p.y, p.z};
    const f32 low[3] = {box.min.x, box.min.y, box.min.z};
    const f32 high[3] = {box.max.x, box.max.y, box.max.z};
    f32 sum = 0.0f;
    for (u32 i = 0; i < 3; ++i)
    {
        // At most one side can be exceeded per axis, and between the two the excess is 0, so a
        // point in the box has distance 0. For x from -1 to 1 and a point at x 5, this axis adds
        // 16.
        const f32 excess =
            point[i] < low[i] ? low[i] - point[i] : (point[i] > high[i] ? point[i] - high[i] : 0.0f);
        sum += excess * excess;
    }
    return sum;
}

f32 Dot(const Vector3 &a, const Vector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

// Prepares device and viewFrustum for one view. It has to succeed before visibility is collected,
// since the frustum tests read viewFrustum. False means that the camera has no attributes or the
// target has no usable size, and matrices and frustum are then left as they were.
bool Renderer::SetupView(Object *camera, const Plane *nearPlane, const Plane *farPlane)
{
    ObjectCameraAttributes *attributes = CameraOf(camera);
    if (!attributes)
        return false;
    if (scene && scene->GetSectorManager())
        scene->GetSectorManager()->UpdateObjectSector(camera, nullptr);
    GFXRenderTarget *target = device->GetMainRenderTarget();
    // Target width, target height and viewport width must not be near zero: an empty target has
    // nothing to draw, and both widths are divisors in the aspect below.
    if (!target || target->GetWidth() == 0 || target->GetHeight() == 0 || target->viewport.width < 0.001f)
        return false;
    const bool offscreen = device->GetFramebuffers().boundFramebuffer != 0;
    s32 rotation = 0;
    // Mirrored and refraction views take the screen's rotation in any case. Another view takes it
    // only when it goes to the screen, that is, with no render map on the camera and no
    // framebuffer bound.
    if (mirroredView || refractionView || (!attributes->GetRenderMap() && !offscreen))
        rotation = device->screenRotation;
    // Mirroring reverses the sense of a quarter turn, so 90 becomes -90. Rotations of 0 and 180
    // are the same either way and stay.
    if (mirroredView && offscreen && (rotation == 90 || rotation == -90))
        rotation = -rotation;
    // Height over width, with the viewport as a fraction of the target: 1920 by 1080 with a full
    // viewport and square pixels gives 0.5625. A pixel ratio that is not positive counts as 1.
    const f32 aspect = (f32(target->GetHeight()) * target->viewport.height) /
                       (f32(target->GetWidth()) * target->viewport.width) /
                       (device->pixelAspectRatio > 0.0f ? device->pixelAspectRatio : 1.0f);
    // Has to come before the lines below, which take matrices and frustum from the attributes.
    attributes->UpdateProjection(aspect, rotation);
    device->SetViewProjection(attributes->viewMatrix, &attributes->inverseViewMatrix);
    // The renderer works on its own copy, so replacing the near or far plane below does not change
    // the camera's frustum.
    viewFrustum = attributes->frustum;
    // On this driver a given near plane is ignored altogether, for the projection and for culling
    // alike.
    if (!nearPlane || device->GetDriverType() == kGFXDriverReserved5)
    {
        device->projectionMatrix = attributes->projectionMatrix;
    }
    else
    {
        // The near plane becomes the clip plane of the reflection or refraction view.
        Matrix44 correction;
        correction.SetObliqueNearPlane(attributes->viewProjectionMatrix,
                                       Vector4{nearPlane->a, nearPlane->b, nearPlane->c, nearPlane->d},
                                       device->GetDriverType() == kGFXDriverReserved4);
        // Element 6 is the share of y in the corrected depth; when rendering to a texture it is
        // needed with the opposite sign.
        if (device->renderToTexture)
            correction.m[6] = -correction.m[6];
        device->projectionMatrix.Multiply(correction, attributes->projectionMatrix);
        // Culling has to use the same plane as the projection, so that objects wholly behind the
        // clip plane are dropped before they are drawn.
        viewFrustum.planes[Frustum::kNear] = *nearPlane;
    }
    if (farPlane)
        viewFrustum.planes[Frustum::kFar] = *farPlane;
    return true;
}

// Runs from cheap to exact: the sector's stamp, the bounding sphere against each plane, then the
// world box. Relies on the frustum that SetupView stored for the current view.
bool Renderer::IsObjectInFrustum(Object *object) const
{
    SceneSectorManager *sectors = scene ? scene->GetSectorManager() : nullptr;
    // An object in a known sector is rejected when that sector does not carry the current
    // visibility stamp. Objects with a negative or out-of-range sector skip this test and are
    // judged by the frustum alone.
    if (sectors && object->sector >= 0 && u32(object->sector) < sectors->GetSectorCount() &&
        sectors->GetSector(u32(object->sector)).visibleStamp != sectors->GetVisibleStamp())
        return false;
    const BoundingSphere &sphere = object->worldSphere;
    for (u32 i = 0; i < Frustum::kPlaneCount; ++i)
    {
        // The sphere is out when it lies wholly behind one plane; just touching counts as out.
        // With radius 5, a distance of -5 fails and -4.9 goes on.
        if (-sphere.radius >= viewFrustum.planes[i].GetDistance(sphere.center))
            return false;
    }
    return viewFrustum.IntersectsBox(object->worldBox);
}

bool Renderer::IsBoxInFrustum(const BoundingBox &localBox, const Transform &transform) const
{
    Vector3 centre = localBox.GetCenter();
    transform.LocalToGlobal(centre, true, true, true, true);
    bool inside = true;
    // A quick way to accept: if the centre is on the inner side of all planes, or on them, the box
    // must be visible and the corners need not be transformed.
    for (u32 i = 0; i < Frustum::kPlaneCount && inside; ++i)
        inside = viewFrustum.planes[i].GetDistance(centre) >= 0.0f;
    if (inside)
        return true;
    BoundingBox world = {centre, centre};
    for (u32 corner = 0; corner < 8; ++corner)
    {
        // The three bits of the corner number choose max or min for x, y and z: corner 5, binary
        // 101, is max x, min y, max z.
        Vector3 p = {(corner & 1) ? localBox.max.x : localBox.min.x,
                     (corner & 2) ? localBox.max.y : localBox.min.y,
                     (corner & 4) ? localBox.max.z : localBox.min.z};
        transform.LocalToGlobal(p, true, true, true, true);
        // The first corner starts the box and the other seven widen it. All eight are needed
        // because a rotation can make any of them the outermost.
        if (corner == 0)
            world = {p, p};
        else
            world.AddPoint(p);
    }
    // The axis-aligned box around a rotated one is larger than it, so the test may keep a box that
    // is just outside but does not lose one that is inside.
    return viewFrustum.IntersectsBox(world);
}

bool Renderer::IsPointInBox(const BoundingBox &box, const Vector3 &p)
{
    // The faces belong to the box, so a point lying exactly on one counts as inside.
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
           p.z <= box.max.z;
}

bool Renderer::IsPotentiallyOccluded(const RendererOcclusionManager *manager,
                                     const ObjectCameraAttributes *camera, const Object *object)
{
    // Without a manager, a camera, enabled queries or stored results, nothing counts as occluded:
    // an object is drawn until a query has spoken against it.
    if (!manager || !camera || !manager->IsQueriesEnabled() || camera->occlusionResults.keys.count == 0)
        return false;
    u32 index = 0;
    // The index is meaningful only when the object was found. One that has no result yet counts as
    // visible.
    if (!camera->occlusionResults.Find(object, index))
        return false;
    // Keys and values are parallel, so the key's index picks the result. A value equal to the
    // threshold still counts as visible; only one above it hides the object.
    return camera->occlusionResults.values.items[index] > manager->GetThreshold();
}

namespace
{
// What one view's collection needs to test an object.
struct VisibilityContext
{
    Renderer *renderer;
    ObjectCameraAttributes *camera;
    Vector3 cameraPosition;
    // Stays -1 when the camera's sector is unknown, which switches off the sector test for the
    // whole view.
    s32 cameraSector;
    // May be null, and PassesSectorTest then lets every object through.
    const SceneSectorPVS *cameraPVS;
    bool mainView;
};

// Visible, not excluded from mirrored or refraction views, and not faded out.
bool PassesCommonTest(const Renderer &renderer, const Object *object, bool exclusions, bool opacity)
{
    if (!object->IsVisible())
        return false;
    // The caller can switch off the two view filters with exclusions, and the fade test below with
    // opacity. Reflectors are tested without the first and projectors without the second.
    if (exclusions && renderer.mirroredView && !object->CanBeReflected())
        return false;
    if (exclusions && renderer.refractionView && !object->CanBeRefracted())
        return false;
    return !opacity || ChainIsOpaqueEnough(object);
}

// The object's sector must be potentially visible from the camera's.
bool PassesSectorTest(const VisibilityContext &context, const Object *object)
{
    // The sector can only rule an object out when all is known: its own sector, the camera's, and
    // a set to look it up in. Anything missing lets the object pass, as does the flag that exempts
    // it from occlusion.
    if ((object->flags & Object::kFlagCannotBeOccluded) || object->sector == -1 ||
        context.cameraSector == -1 || !context.cameraPVS)
        return true;
    return context.cameraPVS->IsVisible(u32(object->sector));
}

// In a main view an object that the camera is not inside becomes a query candidate. Without
// an occlusion manager nobody would take the candidates, so none is made.
void AddQueryCandidate(const VisibilityContext &context, Object *object)
{
    if (!context.mainView || !context.renderer->GetOcclusionManager() ||
        (object->flags & Object::kFlagCannotBeOccluded) ||
        Renderer::IsPointInBox(object->worldBox, context.cameraPosition) ||
        context.camera->occlusionResultsPending)
        return;
    // Reached only while no earlier results are pending, so a new batch of queries is not gathered
    // before the last one is answered.
    context.camera->occlusionCandidates.Add(object);
}

// The context of a view from the camera: its position, and its sector with that sector's
// potentially-visible set when the scene has sectors whose visibility bounds hold it.
VisibilityContext MakeContext(Renderer *renderer, Scene *scene, Object *camera,
                              ObjectCameraAttributes *attributes, bool mainView)
{
    VisibilityContext context = {renderer, attributes, camera->transform.GetGlobalTranslation(),
                                 -1,       nullptr,    mainView};
    SceneSectorManager *sectors = scene->GetSectorManager();
    // Outside these bounds the sector stays -1 even if FindSector could name one, and no object is
    // then culled by sector.
    if (sectors && sectors->GetSectorCount() && sectors->PVSBoundsContain(context.cameraPosition))
        context.cameraSector = sectors->FindSector(context.cameraPosition);
    if (sectors && context.cameraSector >= 0 && u32(context.cameraSector) < sectors->GetSectorCount())
        context.cameraPVS = sectors->GetSector(u32(context.cameraSector)).pvs;
    return context;
}

bool IsOccluded(const VisibilityContext &context, const Object *object)
{
    // The flag wins over a stored result, so an exempt object is not hidden by an old entry in the
    // camera's results.
    return !(object->flags & Object::kFlagCannotBeOccluded) &&
           Renderer::IsPotentiallyOccluded(context.renderer->GetOcclusionManager(), context.camera, object);
}
} // namespace

// Fills the lists for one view: shapes, effect objects, lights and projectors, and in a main view
// also query and shadow candidates. SetupView must have set the frustum first. AddLightsForObject,
// AddLightsForBox and the projector methods then read these lists while drawing, and the draw
// lists are built once collecting is done.
void Renderer::CollectVisibleObjects(Object *camera, bool mainView)
{
    // Emptied before the early return, so a view without a scene or camera does not keep what the
    // previous view collected.
    visibleShapes.Clear(false);
    visibleEffectObjects.Clear(false);
    lightObjects.Clear(false);
    lights.Clear(false);
    projectors.Clear(false);
    projectorIntensities.Clear(false);
    ObjectCameraAttributes *attributes = CameraOf(camera);
    if (!scene || !attributes)
        return;
    // Read before anything is tested, because IsOccluded looks up each object in this camera's
    // results.
    if (mainView && occlusionManager)
        occlusionManager->ReadQueryResults(attributes);

    const VisibilityContext context = MakeContext(this, scene, camera, attributes, mainView);
    // Views other than the main one gather no casters or receivers, which also lets the shape loop
    // drop everything outside the frustum.
    const bool shadows = mainView && shadowManager && shadowManager->IsEnabled();

    if (mainView)
    {
        // Reflectors are only offered for occlusion queries here; this loop puts them on no
        // visible list.
        const SceneObjectSet &reflectors = scene->GetKindSet(Object::kKindReflector);
        for (u32 i = 0; i < reflectors.GetCount(); ++i)
        {
            Object *object = reflectors.GetAt(i);
            if ((object->flags & Object::kFlagCannotBeOccluded) ||
                !PassesCommonTest(*this, object, false, true) || !IsObjectInFrustum(object))
                continue;
            AddQueryCandidate(context, object);
        }
    }

    const SceneObjectSet &shapes = scene->GetKindSet(Object::kKindShape);
    for (u32 i = 0; i < shapes.GetCount(); ++i)
    {
        Object *object = shapes.GetAt(i);
        if (!PassesCommonTest(*this, object, true, true) || !PassesSectorTest(context, object))
            continue;
        // Outside the frustum a shape only matters as a shadow caster: most of them end here,
        // before their attribute, instance and mesh are read.
        const bool inFrustum = IsObjectInFrustum(object);
        if (!inFrustum && !shadows)
            continue;
        ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
        GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
        const bool hasMesh = instance && instance->GetMesh();
        bool appended = false, occluded = false;
        if (inFrustum)
        {
            // A dynamic occluder hides others, so it is not queried itself but raises the camera's
            // flag, and only while no results are pending.
            if (mainView && hasMesh && (instance->options & GFXMeshInstance::kOptionDynamicOccluder))
            {
                if (!attributes->occlusionResultsPending)
                    attributes->occlusionOccluderFlag = 1;
            }
            else
            {
                AddQueryCandidate(context, object);
            }
            occluded = IsOccluded(context, object);
            // A failed Add leaves the shape undrawn, and appended then also keeps it from becoming
            // a shadow receiver.
            if (!occluded)
                appended = visibleShapes.Add(object) != kNoIndex;
        }
        // The opacity is a byte: 0 ends the shadow work for this shape, while 1, about 0.004 of
        // full, still passes.
        if (!shadows || !hasMesh || f32(instance->opacity) / 255.0f <= 1e-6f)
            continue;
        // Only shapes that are drawn in this view need to receive shadows.
        if (instance->GetReceiveShadowCount() && appended)
            shadowManager->receiverCandidates.Add(object);
        // A shape that is out of the frustum or occluded can still throw its shadow into view, so
        // it stays a caster unless the instance opts out for that very case.
        if (instance->GetCastShadowCount() &&
            !(!inFrustum && (instance->options & GFXMeshInstance::kOptionIgnoreShadowsWhenOutOfFrustum)) &&
            !(occluded && (instance->options & GFXMeshInstance::kOptionIgnoreShadowsWhenOccluded)))
            shadowManager->casterCandidates.Add(object);
    }

    // Effect objects: those whose sfx attributes hold at least one emitter or trail.
    const SceneObjectSet &effects = scene->GetKindSet(Object::kKindSfx);
    for (u32 i = 0; i < effects.GetCount(); ++i)
    {
        Object *object = effects.GetAt(i);
        ObjectSfxAttributes *sfx = static_cast<ObjectSfxAttributes *>(object->GetAttribute(Object::kKindSfx));
        if (!sfx || (sfx->GetParticleSystemCount() == 0 && sfx->GetPolygonTrailCount() == 0) ||
            !PassesCommonTest(*this, object, true, true) || !PassesSectorTest(context, object) ||
            !IsObjectInFrustum(object))
            continue;
        // The object is offered before its occlusion is tested. In the other order, a hidden
        // object would not be queried again and could not come back once it is uncovered.
        AddQueryCandidate(context, object);
        if (!IsOccluded(context, object))
            visibleEffectObjects.Add(object);
    }

    const SceneObjectSet &lightSet = scene->GetKindSet(Object::kKindLight);
    for (u32 i = 0; i < lightSet.GetCount(); ++i)
    {
        Object *object = lightSet.GetAt(i);
        ObjectLightAttributes *light = LightOf(object);
        if (!light || !PassesCommonTest(*this, object, true, true))
            continue;
        // The mask must match in full: a light with only one of the two bits set is left out.
        if ((light->flags & (kLightEnabled | kLightDynamic)) != (kLightEnabled | kLightDynamic))
            continue;
        // Only a point light has a place and a reach that can be culled. Other types skip the
        // frustum and occlusion tests, since their light does not depend on where the object
        // stands.
        const bool point = light->type == ObjectLightAttributes::kTypePoint;
        if (point && !IsObjectInFrustum(object))
            continue;
        const f32 factor = Renderer::GetChainOpacity(object);
        if (factor <= 0.0f)
            continue;
        AddQueryCandidate(context, object);
        if (point && IsOccluded(context, object))
            continue;
        GFXLight record;
        record.type = light->type;
        record.flags = u16(light->flags & kLightDeviceFlags);
        // The vector has two meanings: the position of a point light, and for other types the
        // direction of the light, which is the object's negated Z axis.
        if (point)
        {
            record.vector = object->transform.GetGlobalTranslation();
        }
        else
        {
            const Vector3 z = object->transform.GetGlobalZAxis();
            record.vector = {-z.x, -z.y, -z.z};
        }
        const f32 range = light->GetWorldRange();
        // Stored as a reciprocal, so a range of 4 becomes 0.25. A range of almost zero becomes 0
        // instead of a division by zero, and the AddLights methods turn 0 back into a range of 0.
        record.range = std::fabs(range) < 1e-6f ? 0.0f : 1.0f / range;
        record.color = ScaleColor(light->color, factor);
        if (lightObjects.Add(object) == kNoIndex)
            continue;
        // The two lists are parallel: entry i of lights belongs to entry i of lightObjects. If the
        // second Add fails, the first is taken back; otherwise every later light would be paired
        // with the wrong object.
        if (lights.Add(record) == kNoIndex)
        {
            lightObjects.RemoveAt(lightObjects.count - 1);
            continue;
        }
        if ((light->flags & kLightCastsShadows) && shadowManager && shadowManager->IsEnabled())
            shadowManager->shadowLights.Add(object);
    }

    // Projectors, only where the device can draw projected textures. Their opacity is the
    // nearest one of the chain, not every one of it.
    const SceneObjectSet &projectorSet = scene->GetKindSet(Object::kKindProjector);
    for (u32 i = 0; device->caps.hasProjectorPasses && i < projectorSet.GetCount(); ++i)
    {
        Object *object = projectorSet.GetAt(i);
        ObjectProjectorAttributes *projector = ProjectorOf(object);
        if (!projector || !PassesCommonTest(*this, object, true, false))
            continue;
        const f32 factor = Renderer::GetChainOpacity(object);
        if (factor <= 0.0f || (projector->projectorFlags & kProjectorDisabled) || !projector->GetMap() ||
            !IsObjectInFrustum(object))
            continue;
        AddQueryCandidate(context, object);
        if (IsOccluded(context, object) || projectors.Add(object) == kNoIndex)
            continue;
        // Intensities run parallel to projectors, so a projector whose intensity could not be
        // stored is removed again.
        if (projectorIntensities.Add(factor) == kNoIndex)
            projectors.RemoveAt(projectors.count - 1);
    }

    BuildDrawLists(camera);
    BuildEffectLists(camera);
}

void Renderer::SetupShadowCasters(Object *camera)
{
    if (!shadowManager || !shadowManager->IsEnabled())
        return;
    shadowManager->BeginFrame();
    if (scene)
    {
        // Copied from the scene on each call, so a change in the scene's shadow settings takes
        // effect the next time.
        shadowManager->casterSizeThreshold = scene->shadowCasterMinScreenSize;
        shadowManager->maxDistance = scene->dynamicShadowsMaxDistance;
        shadowManager->fadeDistance = scene->dynamicShadowsFadeDistance;
    }
    // The drawn nodes of the terrain: all of them cast, those the camera may see receive.
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    // No terrain gives flags of 0, so neither receive nor cast is set and the test below returns
    // before the terrain is used.
    const u32 terrainFlags = terrain ? terrain->GetFlags() : 0;
    const bool receive = (terrainFlags & Terrain::kFlagReceivesShadows) != 0;
    const bool cast = (terrainFlags & Terrain::kFlagCastsShadows) != 0;
    ObjectCameraAttributes *attributes = CameraOf(camera);
    if (!(receive || cast) || !attributes)
        return;
    const VisibilityContext context = MakeContext(this, scene, camera, attributes, true);
    const TerrainChunkTree &tree = terrain->GetChunkTree();
    for (u32 i = 0; i < tree.GetDrawEntryCount(); ++i)
    {
        const TerrainChunkTreeNode *node = tree.GetNode(tree.GetDrawEntry(i).node);
        Object *object = node ? node->object : nullptr;
        const ObjectShapeAttributes *shape =
            object ? static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))
                   : nullptr;
        if (!shape || !shape->GetMesh())
            continue;
        // Only nodes that can be seen need to receive. Casting has no such test, because a hill
        // outside the view can still throw its shadow into it.
        if (receive && PassesSectorTest(context, object) && IsObjectInFrustum(object))
            shadowManager->receiverCandidates.Add(object);
        if (cast)
            shadowManager->casterCandidates.Add(object);
    }
}

// Hands the device those collected lights that reach one subset of an object. Flags, parent and
// sector rule lights out first; a point light is then tested against the object's sphere, and only
// a doubtful one against the subset's box. The mask must share a bit with the light's own, so a
// mask of 0 takes no light.
void Renderer::AddLightsForObject(Object *object, const BoundingBox &subsetBox, u32 lightMask)
{
    SceneSectorManager *sectors = scene ? scene->GetSectorManager() : nullptr;
    for (u32 i = 0; i < lights.count && i < lightObjects.count; ++i)
    {
        const GFXLight &record = lights.items[i];
        Object *lightObject = lightObjects.items[i];
        ObjectLightAttributes *light = LightOf(lightObject);
        // The low byte is alpha, so a value below 0x100 has no red, green or blue and the light
        // would add nothing: 0x000000FF is skipped and 0x00000100 is kept.
        if (record.color < 0x100u || !light || (light->flags & kLightNoObject) ||
            !(light->clipMaskBits & lightMask))
            continue;
        if ((light->flags & kLightOnlyParent) && lightObject->GetParent() != object)
            continue;
        if (light->flags & kLightOnlyParentDescendants)
        {
            // A light with this flag but without a parent lights nothing.
            Object *parent = lightObject->GetParent();
            if (!parent || !parent->IsAncestorOf(object))
                continue;
        }
        if (record.type == ObjectLightAttributes::kTypeDirectional)
        {
            device->AddLight(&record);
            continue;
        }
        if (record.type != ObjectLightAttributes::kTypePoint)
            continue;
        // Applies to point lights only; directional ones were already added above, whatever the
        // sectors.
        if (sectors && !sectors->AreSectorsRelated(lightObject->sector, object->sector))
            continue;
        const f32 range = record.range == 0.0f ? 0.0f : 1.0f / record.range;
        const Vector3 d = object->worldSphere.center - record.vector;
        const f32 distanceSquared = Dot(d, d);
        const f32 reach = range + object->worldSphere.radius;
        // Works on squares to avoid a root. With range 10 and radius 3 the reach is 13: distance
        // 14 is rejected (196 over 169), distance 9 is accepted below (81 within 100), and
        // distance 12 goes on to the box.
        if (distanceSquared > reach * reach)
            continue;
        if (distanceSquared <= range * range)
        {
            device->AddLight(&record);
            continue;
        }
        // Beyond the range from the centre: the light must lie within range of each of the
        // subset box's six faces, taken along the object's axes.
        Vector3 low = subsetBox.min, high = subsetBox.max;
        // Two opposite corners are enough, since each lies on three of the six faces and a plane
        // needs only one point and its normal.
        object->transform.LocalToGlobal(low, true, true, true, true);
        object->transform.LocalToGlobal(high, true, true, true, true);
        const Vector3 axes[3] = {object->transform.GetGlobalXAxis(), object->transform.GetGlobalYAxis(),
                                 object->transform.GetGlobalZAxis()};
        bool reached = true;
        for (u32 axis = 0; axis < 3 && reached; ++axis)
        {
            Plane face;
            Plane::FromNormalAndPoint(face, axes[axis], high);
            // The distance is positive outside the face and negative behind it, so a light inside
            // the box passes all six. The test leans towards accepting: with range 10, a light 9
            // beyond two faces passes although the edge is about 12.7 away.
            reached = face.GetDistance(record.vector) <= range;
            const Vector3 negated = {-axes[axis].x, -axes[axis].y, -axes[axis].z};
            Plane::FromNormalAndPoint(face, negated, low);
            reached = reached && face.GetDistance(record.vector) <= range;
        }
        if (reached)
            device->AddLight(&record);
    }
}

// The counterpart for things known only by their world box. With no object at hand, the parent
// flags, clip mask and sector relation play no part; kLightNoBox is what keeps a light out.
void Renderer::AddLightsForBox(const BoundingBox &worldBox)
{
    for (u32 i = 0; i < lights.count && i < lightObjects.count; ++i)
    {
        const GFXLight &record = lights.items[i];
        ObjectLightAttributes *light = LightOf(lightObjects.items[i]);
        if (record.color < 0x100u || !light || (light->flags & kLightNoBox))
            continue;
        if (record.type == ObjectLightAttributes::kTypeDirectional)
        {
            device->AddLight(&record);
            continue;
        }
        const f32 range = record.range == 0.0f ? 0.0f : 1.0f / record.range;
        // Compares with the nearest point of the box: range 5 reaches a box 4 away, as 16 is
        // within 25. A range of 0 reaches only a box that holds the light.
        if (record.type == ObjectLightAttributes::kTypePoint &&
            SquaredDistanceToBox(worldBox, record.vector) <= range * range)
            device->AddLight(&record);
    }
}

namespace
{
bool BoxesOverlap(const BoundingBox &a, const BoundingBox &b)
{
    // The boxes must overlap on all three axes; merely touching counts as overlap.
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}
} // namespace

// Files one collected projector into the device when its volume reaches the world box: the
// volume's box and frustum must both touch it. The alpha byte takes the projector's intensity.
bool Renderer::FileProjector(u32 index, const BoundingBox &worldBox)
{
    Object *object = projectors.items[index];
    ObjectProjectorAttributes *projector = ProjectorOf(object);
    // The cheap comparison of two boxes comes first and spares the frustum test for most of what
    // is far away.
    if (!projector || !BoxesOverlap(object->worldBox, worldBox) ||
        !projector->frustum.IntersectsBox(worldBox))
        return false;
    const f32 intensity = index < projectorIntensities.count ? projectorIntensities.items[index] : 1.0f;
    // Only the alpha byte is scaled, the colour stays: 0xFF8040FF at intensity 0.5 becomes
    // 0xFF80407F.
    const u32 color = (projector->color & 0xFFFFFF00u) | ScaleChannel(projector->color & 0xFF, intensity);
    device->AddProjector(object->worldBox, object->transform.inverseGlobalMatrix, projector->projectionMatrix,
                         projector->minClipDistance, projector->maxClipDistance, projector->mapType,
                         projector->GetMap(), color, projector->projectorOption);
    return true;
}

// Files the projectors that reach an object and returns whether there was one. The mask must share
// a bit with the projector's own, and the parent flags work as they do for lights. A null object
// gets none.
bool Renderer::ApplyProjectors(Object *object, u32 projectorMask)
{
    bool filed = false;
    for (u32 i = 0; object && i < projectors.count; ++i)
    {
        Object *owner = projectors.items[i];
        ObjectProjectorAttributes *projector = ProjectorOf(owner);
        if (!projector || (projector->projectorFlags & kProjectorDisabled) ||
            !(projector->clipMask & projectorMask))
            continue;
        Object *parent = owner->GetParent();
        if ((projector->projectorFlags & kProjectorOnlyParent) && parent != object)
            continue;
        if ((projector->projectorFlags & kProjectorOnlyParentDescendants) &&
            (!parent || !parent->IsAncestorOf(object)))
            continue;
        // FileProjector must stand on the left of the ||. On the right it would be skipped as soon
        // as one projector had been filed, and the others would be missing.
        filed = FileProjector(i, object->worldBox) || filed;
    }
    return filed;
}

// Used for terrain nodes and vegetation instances, which pass only a box, so clip mask and parent
// flags are not looked at. Callers use the result to turn projectors on or off for the draw.
bool Renderer::ApplyProjectorsToBox(const BoundingBox &worldBox)
{
    bool filed = false;
    for (u32 i = 0; i < projectors.count; ++i)
    {
        ObjectProjectorAttributes *projector = ProjectorOf(projectors.items[i]);
        if (!projector || (projector->projectorFlags & (kProjectorDisabled | kProjectorNoBox)))
            continue;
        filed = FileProjector(i, worldBox) || filed;
    }
    return filed;
}
