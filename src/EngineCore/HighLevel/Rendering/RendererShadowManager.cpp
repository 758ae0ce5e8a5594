// RendererShadowManager: life cycle, one view's shadows, the records of the shadow lights, the
// shadow-map and receiver passes and the cascade textures.
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The saved device matrices and main-target viewport of a pass.
struct SavedView
{
    Matrix44 view;
    Matrix44 projection;
    Matrix44 lightSpace;
    GFXViewport viewport;
};

// Taken by value, so saves can nest: RenderShadowMap saves again inside the save made by Render.
// Without a main target the viewport recorded is the full one.
SavedView Save(GFXDevice *device)
{
    GFXRenderTarget *target = device->GetMainRenderTarget();
    return {device->viewMatrix, device->projectionMatrix, device->lightSpaceMatrix,
            target ? target->viewport : GFXViewport{0.0f, 0.0f, 1.0f, 1.0f}};
}

// Pass false for the viewport when the caller has already put it back. The projection is assigned
// after SetViewProjection, which is given no projection of its own. The viewport change reaches
// the device only with a later UpdateViewport.
void Restore(GFXDevice *device, const SavedView &saved, bool viewport)
{
    device->SetViewProjection(saved.view, nullptr);
    device->projectionMatrix = saved.projection;
    device->lightSpaceMatrix = saved.lightSpace;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    if (viewport && target)
        target->viewport = saved.viewport;
}

void SetViewport(GFXDevice *device, f32 x, f32 y, f32 width, f32 height)
{
    // The viewport is stored as fractions of the target, not pixels; UpdateViewport then makes the
    // device follow it.
    if (GFXRenderTarget *target = device->GetMainRenderTarget())
        target->viewport = {x, y, width, height};
    device->UpdateViewport(1.0f);
}

f32 Clamp01(f32 v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void InitRecord(ShadowLightRecord &record)
{
    // A new record gets defined planes in each of its nine frusta, so that none is read
    // uninitialised before a light is prepared in it.
    Frustum *frusta[] = {&record.rangeFrustum,    &record.lightFrustum[0], &record.lightFrustum[1],
                         &record.lightFrustum[2], &record.lightFrustum[3], &record.sliceFrustum[0],
                         &record.sliceFrustum[1], &record.sliceFrustum[2], &record.sliceFrustum[3]};
    for (Frustum *frustum : frusta)
        for (Plane &plane : frustum->planes)
            plane = {0.0f, 1.0f, 0.0f, 0.0f};
}
} // namespace

// The material's opacity byte is scaled to 0..1, then blended towards the instance's override by
// its factor. Opacity 255 with override 0.4 at factor 0.25 gives 1.0 * 0.75 + 0.4 * 0.25 = 0.85. A
// subset beyond the override count keeps the material's value.
f32 RendererShadowManager::ComputeSubsetOpacity(const GFXMeshInstance *instance, const GFXMaterial *material,
                                                u32 subset)
{
    f32 opacity = f32(material->opacity) / 255.0f;
    if ((instance->GetState() & GFXMeshInstance::kStateOverrides) &&
        subset < instance->GetMaterialOverrideCount())
    {
        const GFXMaterialOverride &record = instance->GetMaterialOverride(subset);
        opacity = opacity * (1.0f - record.opacityFactor) + record.opacity * record.opacityFactor;
    }
    return opacity;
}

// No texture is created here. The cascade count in use starts at 0, apart from the requested count
// of 3, and CreateAllCascadeTextures makes nothing until it is raised.
RendererShadowManager::RendererShadowManager()
    : owner(nullptr), casterMaterial(nullptr), cascadeColor{}, cascadeDepth{}, cascadeFramebuffer{},
      softTextureA(nullptr), softTextureB(nullptr), softDepth(nullptr), softFramebufferA(0),
      softFramebufferB(0),
      camera(nullptr), cameraPosition{0.0f, 0.0f, 0.0f}, cameraDirection{0.0f, 0.0f, -1.0f}, recordCount(0),
      maxDistance(1000.0f), fadeDistance(700.0f), depthBias(0.0f), casterSizeThreshold(0.03f), enabled(1),
      softShadowsSupported(0), screenSpaceBlurRequested(1), renderedToFramebuffer(0), softShadowsActive(1),
      constantSampling(0), receiverMode(0), maxCascades(4), maxPCF(8), cascadeCount(0), pcfSampleCount(0),
      bufferSize(512), requestedCascadeCount(3), requestedPCF(4), requestedBufferSize(512),
      requestedDownScaleU(1), requestedDownScaleV(1), downScaleU(0), downScaleV(0), blurPassCount(1),
      debugDraw(0)
{
    for (Plane &plane : cameraFrustum.planes)
        plane = {0.0f, 1.0f, 0.0f, 0.0f};
    biasMatrix.SetIdentity();
    casterBounds = receiverBounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    clipPolygonB.SetCapacity(32);
    clipPolygonC.SetCapacity(32);
}

RendererShadowManager::~RendererShadowManager()
{
    // The caster material, the textures and the records belong to this object. Framebuffers are
    // destroyed through the owner's device, so the renderer and device must still exist at this
    // point. Lights and candidates are only listed, not released.
    if (casterMaterial)
        casterMaterial->Release();
    DestroyAllCascadeTextures();
    DestroySoftShadowTextures();
    clipPolygonA.Clear(true);
    clipPolygonB.Clear(true);
    clipPolygonC.Clear(true);
    for (u32 i = 0; i < records.count; ++i)
        QEL_DELETE(records.items[i]);
    records.Clear(true);
    shadowLights.Clear(true);
    receiverTable.Clear(true);
    casterCandidates.Clear(true);
    receiverCandidates.Clear(true);
}

void RendererShadowManager::SetRenderer(Renderer *renderer)
{
    // Setting the same renderer again does nothing, and null merely detaches: the caster material
    // and bias matrix stay as they were.
    if (renderer == owner)
        return;
    owner = renderer;
    if (!renderer)
        return;
    // Created once and kept when the renderer changes. If creation fails the pointer stays null,
    // and DrawCaster then draws nothing.
    if (!casterMaterial)
    {
        ResourceFactory *factory = ResourceContext::Get().factory;
        casterMaterial = factory
                             ? static_cast<GFXMaterial *>(factory->CreateTemporaryResource(kResourceMaterial))
                             : nullptr;
        if (casterMaterial)
        {
            // Plain white, opaque and without fog, so a caster drawn into a colour map does not
            // depend on the object's own shading. DrawCaster changes the remaining settings per
            // subset.
            casterMaterial->emissive = casterMaterial->ambient = casterMaterial->diffuse =
                casterMaterial->specular = 255;
            casterMaterial->SetDepthWrite(true);
            casterMaterial->opacity = 255;
            casterMaterial->SetMaterialFlag(GFXMaterial::kFlagFog, false);
        }
    }
    // Scale 0.5 and offset 0.5 turn clip coordinates from -1..1 into texture coordinates 0..1: -1
    // becomes 0, 0 becomes 0.5 and 1 becomes 1.
    biasMatrix.SetIdentity();
    biasMatrix.m[0] = biasMatrix.m[5] = 0.5f;
    biasMatrix.m[12] = biasMatrix.m[13] = 0.5f;
    if (GetDriverType() == kGFXDriverReserved4)
    {
        // For this driver type depth passes unchanged; for the others it is halved and shifted
        // like x and y.
        biasMatrix.m[10] = 1.0f;
        biasMatrix.m[14] = 0.0f;
    }
    else
    {
        biasMatrix.m[10] = 0.5f;
        biasMatrix.m[14] = 0.5f;
    }
    depthBias = renderer->device ? renderer->device->caps.depthOffsetBias : 0.0f;
}

u32 RendererShadowManager::GetDriverType() const
{
    if (!owner)
        return kGFXDriverNone;
    // A type set on the renderer takes precedence over the device's own; without an owner or
    // device the answer is kGFXDriverNone.
    if (owner->rendererType != kGFXDriverNone)
        return owner->rendererType;
    return owner->device ? owner->device->GetDriverType() : u32(kGFXDriverNone);
}

// Must run before the frame's lights and candidates are gathered, since it empties their lists.
// The records stay allocated for reuse; a recordCount of 0 is what makes them inactive.
void RendererShadowManager::BeginFrame()
{
    shadowLights.Clear(false);
    casterCandidates.Clear(false);
    receiverCandidates.Clear(false);
    receiverTable.Clear(false);
    recordCount = 0;
}

// The pool only grows. On failure the records already added stay in it, owned and usable, and the
// caller gives up the view.
bool RendererShadowManager::EnsureRecords(u32 count)
{
    while (records.count < count)
    {
        ShadowLightRecord *record = QEL_NEW(ShadowLightRecord, kMemMisc);
        if (!record)
            return false;
        InitRecord(*record);
        if (records.Add(record) == kNoIndex)
        {
            // A record that did not get into the array has no owner, so it is deleted on the spot.
            QEL_DELETE(record);
            return false;
        }
    }
    return true;
}

bool RendererShadowManager::Render(Object *cameraObject)
{
    GFXDevice *device = owner ? owner->device : nullptr;
    // Shadows need a caster, a receiver and a light as well as device support. False here means
    // that nothing was drawn and no device state was touched.
    if (!enabled || !device || !device->caps.hasOffscreenRendering || !device->caps.hasDepthTextures ||
        !casterCandidates.count || !receiverCandidates.count || !shadowLights.count || !cameraObject)
        return false;
    ObjectCameraAttributes *attributes =
        static_cast<ObjectCameraAttributes *>(cameraObject->GetAttribute(Object::kKindCamera));
    if (!attributes)
        return false;
    // Kept in members because the later steps take no camera: PrepareLights and DrawCaster read
    // its attributes from here.
    camera = cameraObject;
    cameraFrustum = attributes->frustum;
    cameraPosition = cameraObject->transform.GetGlobalTranslation();
    const Vector3 z = cameraObject->transform.GetGlobalZAxis();
    // The camera looks along its negative Z axis, as the lights do in PrepareLights.
    cameraDirection = {-z.x, -z.y, -z.z};

    if (!ApplySettings())
        return false;

    // Saved after the last early return, so each path from here on reaches the Restore at the end,
    // whether the preparation succeeds or not.
    const SavedView saved = Save(device);
    bool result = ComputeReceiverBounds() && PrepareLights();
    if (result)
    {
        Scene *scene = owner->scene;
        const f32 nearClip = attributes->minViewDistance, farClip = attributes->maxViewDistance;
        const bool sceneFog = scene && (scene->fogFlags & 1) && scene->fogDensity > 0.001f;
        // The pass runs with fog on, and the density has a floor of 0.001: a scene without fog, or
        // with density 0.0005, gets 0.001, while 0.02 is used as it is.
        device->fogDensity = sceneFog ? scene->fogDensity : 0.001f;
        device->fogStart = nearClip;
        device->fogEnd = farClip;
        device->fogColor = 0xFFFFFFFFu;
        device->fogEnabled = 1;
        device->distanceFog = 1;
        device->heightFog = 0;
        device->ClearLights();
        device->shadowColor = scene ? scene->shadowAmbientColor : 0x000000FFu;

        // Soft shadows bracket the whole loop: they begin before the first record and are applied
        // once after the last, not per light.
        BeginSoftShadows();
        for (u32 i = 0; i < recordCount; ++i)
        {
            const ShadowLightRecord &record = *records.items[i];
            // The render call stands before "&& result" on purpose: reversed, one failed record
            // would keep the later ones from being drawn. Each record's receivers are drawn before
            // the next record's maps, because records share the same cascade textures.
            if (record.kind == ShadowLightRecord::kKindPointFace)
                result = RenderPointLightFace(i) && result;
            else if (record.kind == ShadowLightRecord::kKindDirectional)
                result = RenderDirectionalLight(i) && result;
        }
        result = ApplySoftShadows(nearClip, farClip) && result;
        if (scene)
        {
            device->fogDensity = scene->fogDensity;
            device->fogColor = scene->fogColor;
        }
    }
    // Matrices and viewport go back on failure too; UpdateViewport is what passes the viewport on
    // to the device.
    Restore(device, saved, true);
    device->UpdateViewport(1.0f);
    return result;
}

bool RendererShadowManager::PrepareLights()
{
    GFXDevice *device = owner ? owner->device : nullptr;
    // A point light can take six records, so 3 lights reserve 18. Reserving up front lets the loop
    // index records without a bounds check and keep references into them. The product is formed in
    // 64 bits so that a huge count is refused, not wrapped to a small one.
    if (!device || u64(shadowLights.count) * 6 > 0xFFFFFFFFull || !EnsureRecords(shadowLights.count * 6))
        return false;
    recordCount = 0;
    if (!shadowLights.count)
        return false;
    ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    // Without camera attributes the view-space position and direction below fall back to their
    // world-space values.
    const Matrix44 *cameraView = attributes ? &attributes->viewMatrix : nullptr;
    const u32 type = GetDriverType();
    for (u32 l = 0; l < shadowLights.count; ++l)
    {
        Object *lightObject = shadowLights.items[l];
        ObjectLightAttributes *light =
            lightObject ? static_cast<ObjectLightAttributes *>(lightObject->GetAttribute(Object::kKindLight))
                        : nullptr;
        if (!light)
            continue;
        const Vector3 z = lightObject->transform.GetGlobalZAxis();
        if (light->type == ObjectLightAttributes::kTypePoint)
        {
            // Point lights get records on these two driver types only; elsewhere they are skipped
            // and cast no shadow.
            if (type != kGFXDriverReserved1 && type != kGFXDriverReserved7)
                continue;
            Quaternion faces[6];
            faces[0] = {0.0f, 0.0f, 0.0f, 1.0f};
            faces[1].SetFromEulerAngles(0.0f, Math::kHalfPi, 0.0f);
            faces[2] = faces[3] = faces[1];
            faces[4].SetFromEulerAngles(Math::kHalfPi, 0.0f, 0.0f);
            faces[5].SetFromEulerAngles(Math::kPi, 0.0f, 0.0f);
            Vector3 direction = {-z.x, -z.y, -z.z};
            Quaternion rotation = lightObject->transform.GetGlobalRotation();
            for (u32 j = 0; j < 6; ++j)
            {
                direction = faces[j].RotateVector(direction);
                rotation = faces[j] * rotation;
                ShadowLightRecord &record = *records.items[recordCount];
                record.kind = ShadowLightRecord::kKindPointFace;
                record.range = light->GetWorldRange();
                record.position = lightObject->transform.GetGlobalTranslation();
                // DrawReceiverEntry hands this view-space position to the device, so it must come
                // from the same camera the receivers are drawn with.
                record.viewPosition =
                    cameraView ? cameraView->TransformCoord(record.position) : record.position;
                record.direction = direction;
                record.rotation = rotation;
                record.cascadeCount = 1;
                // The count moves on only when the face was prepared. A face that fails leaves its
                // record to be overwritten by the next one, so the first recordCount records are
                // the valid ones.
                if (PreparePointLightFace(recordCount))
                    ++recordCount;
            }
        }
        else if (light->type == ObjectLightAttributes::kTypeDirectional)
        {
            ShadowLightRecord &record = *records.items[recordCount];
            record.kind = ShadowLightRecord::kKindDirectional;
            record.range = light->GetWorldRange();
            record.direction = {-z.x, -z.y, -z.z};
            const Vector3 d = cameraView ? cameraView->TransformNormal(record.direction) : record.direction;
            const f32 squared = d.x * d.x + d.y * d.y + d.z * d.z;
            // The view transform may scale, so the direction is normalised again; a length too
            // small to divide by gives the zero vector.
            record.viewDirection =
                squared > 1e-10f ? d * (1.0f / std::sqrt(squared)) : Vector3{0.0f, 0.0f, 0.0f};
            record.position = lightObject->transform.GetGlobalTranslation();
            record.rotation = lightObject->transform.GetGlobalRotation();
            // Records are reused from earlier frames, so the count is reset before the light is
            // prepared.
            record.cascadeCount = 1;
            if (PrepareDirectionalLight(recordCount))
                ++recordCount;
        }
    }
    if (!recordCount)
        return false;
    // Receivers are gathered last, when the set of valid records is final. A view whose lights all
    // failed has returned false before this.
    return CollectReceivers();
}

bool RendererShadowManager::RenderDirectionalLight(u32 r)
{
    GFXDevice *device = owner->device;
    ShadowLightRecord &record = *records.items[r];
    GFXRenderTarget *target = device->GetMainRenderTarget();
    // On such devices drawing offscreen damages what the back buffer already shows. The screen is
    // therefore copied before the maps and drawn back before the receivers, which need the picture
    // in place.
    if (device->caps.offscreenDisturbsBackBuffer && target)
    {
        const SavedView saved = Save(device);
        // A full viewport, so that the copy and its restoration cover the whole target and not
        // just the view's part.
        SetViewport(device, 0.0f, 0.0f, 1.0f, 1.0f);
        GFXTexture *copy = target->GetColorCopy(true);
        // All cascades are filled before any receiver is drawn, because RenderReceivers binds them
        // together. A cascade that fails does not stop the others, and its result is not passed
        // on.
        for (u32 c = 0; c < record.cascadeCount; ++c)
            RenderShadowMap(r, c);
        if (copy)
            RestoreScreen(target);
        Restore(device, saved, true);
        device->UpdateViewport(1.0f);
    }
    else
    {
        for (u32 c = 0; c < record.cascadeCount; ++c)
            RenderShadowMap(r, c);
    }
    return RenderReceivers(r);
}

bool RendererShadowManager::RenderPointLightFace(u32 r)
{
    // A face uses one map, slot 0, so a failed map leaves nothing to sample and the receivers are
    // skipped.
    if (!RenderShadowMap(r, 0))
        return false;
    return RenderReceivers(r);
}

bool RendererShadowManager::RenderShadowMap(u32 r, u32 c)
{
    GFXDevice *device = owner->device;
    ShadowLightRecord &record = *records.items[r];
    // After a failed rebuild a slot may have no map or no framebuffer: nothing is drawn into
    // or copied to a missing texture, and the next settings change rebuilds it.
    if (c >= 4 || (!cascadeDepth[c] && !cascadeColor[c]) ||
        (device->caps.hasFramebuffers && !cascadeFramebuffer[c]))
        return false;
    const SavedView saved = Save(device);
    // A framebuffer that cannot be bound is no failure: the map is then drawn into a corner of the
    // main target and copied out.
    if (device->caps.hasFramebuffers)
        renderedToFramebuffer = device->BindFramebuffer(cascadeFramebuffer[c]) ? 1 : 0;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    if (renderedToFramebuffer)
    {
        SetViewport(device, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    else
    {
        // The corner has the size of the map where it fits: 512 on a 1024 by 768 target gives 0.5
        // by about 0.667. A map larger than the target is limited to the full viewport, and a
        // missing target gives 0.
        const f32 width = target ? f32(target->GetWidth()) : 0.0f;
        const f32 height = target ? f32(target->GetHeight()) : 0.0f;
        SetViewport(device, 0.0f, 0.0f, Clamp01(width > 0.0f ? f32(bufferSize) / width : 0.0f),
                    Clamp01(height > 0.0f ? f32(bufferSize) / height : 0.0f));
    }
    // With a depth texture only depth is tested and written and colour writes are off. With just a
    // colour texture it is the reverse, so the map's content comes from colour and is cleared to
    // white.
    const bool hasDepth = cascadeDepth[c] != nullptr;
    device->Clear(!hasDepth, hasDepth, hasDepth, true, 0xFFFFFFFFu, true, true, true, true);
    device->SetColorWriteEnable(!hasDepth);
    device->SetDepthState(hasDepth, hasDepth);
    device->SetViewProjection(record.view[c], nullptr);
    device->projectionMatrix = record.projection[c];
    device->lightSpaceMatrix = record.projection[c];
    device->SetMaterial(casterMaterial);
    Renderer::ClearEntryOverrides(device);
    // The shadow pass value and the slope bias must cover the caster draws and nothing else, so
    // both are put back right after the loop.
    device->shadowPass = device->caps.shadowPassValue;
    const u8 slope = device->slopeScaleDepthBias;
    device->slopeScaleDepthBias = 1;
    for (u32 i = 0; i < record.casters.count; ++i)
        DrawCaster(r, c, record.casters.items[i]);
    device->slopeScaleDepthBias = slope;
    device->shadowPass = 0;
    // The copy has to come before the viewport is restored and the main target cleared, since
    // until then the map exists only in that target.
    if (renderedToFramebuffer)
        device->UnbindFramebuffer();
    else if (target)
        target->CopyToTexture(hasDepth ? cascadeDepth[c] : cascadeColor[c]);
    if (target)
        target->viewport = saved.viewport;
    device->UpdateViewport(1.0f);
    // The map was drawn over the main target, so the target is cleared again with the device's
    // usual colour. The viewport is restored first, so the clear works with the view's area and
    // not the map's.
    if (!renderedToFramebuffer)
        device->Clear(true, true, true, true, device->clearColour, true, true, true, true);
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, true);
    // False, because the viewport was already restored above and applied with UpdateViewport.
    Restore(device, saved, false);
    return true;
}

// Binds a subset as the scene passes do: skinning, primitive, vertices and the index
// buffer of the level of detail; the other streams let go.
static void BindShadowSubset(Renderer *renderer, GFXMesh *mesh, GFXMeshInstance *instance,
                             GFXMeshSubset *subset, f32 lod)
{
    GFXDevice *device = renderer->device;
    renderer->SetupSkinning(mesh, instance, subset);
    device->primitiveType = u8(subset->GetPrimitiveType());
    device->SetVertexBuffer(subset->GetVertexBuffer());
    device->SetIndexBuffer(subset->GetLODIndexBuffer(lod));
    // A stream left from an earlier draw would stay paired with the vertices of a different mesh;
    // replacing it with null also drops the device's reference.
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapCoordStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));
}

// Culled objects and ones without a mesh return true as well: having nothing to draw is not a
// failure, and RenderShadowMap ignores the result.
bool RendererShadowManager::DrawCaster(u32 r, u32 c, Object *object)
{
    GFXDevice *device = owner->device;
    ShadowLightRecord &record = *records.items[r];
    const Frustum &frustum = record.lightFrustum[c];
    for (const Plane &plane : frustum.planes)
    {
        const Vector3 &centre = object->worldSphere.center;
        // The sphere is outside once its centre lies a full radius or more behind one plane: with
        // radius 2 a distance of -2 is culled, while -1.9 goes on to the box test.
        if (plane.a * centre.x + plane.b * centre.y + plane.c * centre.z + plane.d <=
            -object->worldSphere.radius)
            return true;
    }
    // The box test runs only for objects that pass the cheaper sphere test.
    if (!frustum.IntersectsBox(object->worldBox) || !casterMaterial)
        return true;
    ObjectShapeAttributes *shape =
        static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    if (!mesh)
        return true;
    device->SetModelMatrix(object->transform.globalMatrix, &object->transform.inverseGlobalMatrix);
    ObjectCameraAttributes *attributes =
        static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    // The level of detail follows the viewing camera, not the light, so the object casts the
    // shadow of the detail chosen for its size in the view.
    const f32 lod = attributes ? ComputeSizeFactor(*attributes, *object) : 1.0f;
    const f32 time = device->elapsedTime;
    for (u32 j = 0; j < mesh->GetSubsetCount(); ++j)
    {
        GFXMaterial *m = j < instance->GetSubsetMaterialCount() ? instance->GetSubsetMaterial(j) : nullptr;
        // The opacity includes the instance's override, so a subset faded out on this instance
        // alone also stops casting a shadow.
        if (!m || !(m->GetFlags1() & GFXMeshInstance::kMaterialCastsShadows) ||
            ComputeSubsetOpacity(instance, m, j) <= 1e-6f)
            continue;
        GFXMeshSubset *subset = mesh->GetSubset(j);
        if (!subset || !subset->GetVertexBuffer() || !subset->IndicesWithinVertices())
            continue;
        // Alpha testing: a material with a non-zero reference whose effect map (the
        // instance's override first) has alpha.
        GFXTexture *texture = nullptr;
        if (m->opacityThreshold)
        {
            texture = instance->GetOverrideEffectMap(j, time);
            if (!texture && ((m->GetFlags1() & RendererPrivate::kEffectMap0Flags) ||
                             (m->GetFlags2() & RendererPrivate::kEffectMap0Flags2)))
                texture = m->GetEffectMap0(time);
        }
        const u32 alphaField =
            (m->GetFlags1() & GFXMaterial::kFlagAlphaFieldMask) >> GFXMaterial::kFlagAlphaFieldShift;
        // Cut-out shadows need a texture with alpha and an alpha field of 0 or 1; otherwise the
        // subset casts its full geometry.
        const bool alphaTested = texture && GFXTexture::HasAlpha(texture) && alphaField <= 1;
        f32 reference = f32(m->opacityThreshold) / 255.0f;
        if ((instance->GetState() & GFXMeshInstance::kStateOverrides) &&
            j < instance->GetMaterialOverrideCount())
        {
            // The override is blended in by its factor. Threshold 51 is 0.2; with override 0.9 at
            // factor 0.5 the reference is 0.45 + 0.1 = 0.55, stored below as 140 after truncating
            // 140.25.
            const GFXMaterialOverride &o = instance->GetMaterialOverride(j);
            if (o.opacityThresholdFactor > 0.0f)
                reference = o.opacityThresholdFactor * o.opacityThreshold +
                            (1.0f - o.opacityThresholdFactor) * reference;
        }
        // One caster material serves all subsets, so each setting that varies has to be written
        // for each subset, in both branches below.
        casterMaterial->opacityThreshold = u8(Clamp01(reference) * 255.0f);
        casterMaterial->SetTwoSided((m->GetFlags1() & GFXMaterial::kFlagTwoSided) != 0);
        casterMaterial->SetFilteringMode(m->filteringMode);
        if (alphaTested)
        {
            casterMaterial->SetEffectMap0Texture(texture);
            casterMaterial->SetBlendingMode(1);
            // The generated texture coordinates are copied too, so that the holes in the shadow
            // line up with those on the visible surface.
            const bool texGen = (m->GetFlags1() & GFXMaterial::kFlagEffectMap0TexGen) && m->GetTexGen(0);
            if (texGen && casterMaterial->GetOrCreateTexGen())
                *casterMaterial->GetTexGen(0) = *m->GetTexGen(0);
            casterMaterial->SetMaterialFlag(GFXMaterial::kFlagEffectMap0TexGen, texGen);
        }
        else
        {
            // Resets what an alpha-tested subset before this one may have set; otherwise a solid
            // subset would inherit its blending and coordinates.
            casterMaterial->SetEffectMap0Texture(nullptr);
            casterMaterial->SetBlendingMode(0);
            casterMaterial->SetMaterialFlag(GFXMaterial::kFlagEffectMap0TexGen, false);
        }
        BindShadowSubset(owner, mesh, instance, subset, lod);
        device->DrawGeometry(false, false, 15, f32(instance->opacity) / 255.0f,
                             record.kind == ShadowLightRecord::kKindPointFace ? -1.0f : -2.0f, 1.0f);
        // The shared material lets the texture go after the draw, so it does not carry it past
        // this subset.
        casterMaterial->SetEffectMap0Texture(nullptr);
    }
    return true;
}

bool RendererShadowManager::RenderReceivers(u32 r)
{
    GFXDevice *device = owner->device;
    ShadowLightRecord &record = *records.items[r];
    // A light that reaches no receiver counts as success.
    if (!record.receiverKeys.count)
        return true;
    // All four device slots are written, not just the used ones: a directional record with more
    // cascades would otherwise leave its maps bound for the next record. The colour map is set
    // only where no depth map exists.
    for (u32 c = 0; c < 4; ++c)
    {
        if (c < record.cascadeCount)
        {
            GFXDevice::SetShadowMap(device->shadowDepthMaps[c], cascadeDepth[c]);
            GFXDevice::SetShadowMap(device->shadowColorMaps[c], cascadeDepth[c] ? nullptr : cascadeColor[c]);
            device->shadowSplitDistances[c] = record.split[c];
        }
        else
        {
            GFXDevice::SetShadowMap(device->shadowDepthMaps[c], nullptr);
            GFXDevice::SetShadowMap(device->shadowColorMaps[c], nullptr);
        }
    }
    device->shadowFadeDistance = fadeDistance;
    device->shadowMaxDistance = maxDistance;
    device->shadowPCFSampleCount = pcfSampleCount;
    device->shadowLightFacing = receiverMode;
    // Material, streams and lightmap of earlier draws are let go, because receivers are drawn with
    // the shadow state alone.
    device->SetMaterial(nullptr);
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapCoordStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));
    if (device->BeginShadowReceivers(softShadowsActive != 0))
    {
        // With soft shadows active only alpha is written, leaving the colour channels alone;
        // otherwise all four channels are.
        device->SetColorWriteMask(!softShadowsActive, !softShadowsActive, !softShadowsActive, true);
        // Receivers are tested against the depth already present but do not write it, so the
        // scene's depth stays intact.
        device->SetDepthState(true, false);
        // An entry that cannot be drawn is skipped, and its result does not affect the rest.
        for (u32 i = 0; i < record.receiverKeys.count; ++i)
            DrawReceiverEntry(r, record.receiverKeys.items[i]);
        device->EndShadowReceivers();
        device->SetColorWriteEnable(true);
        device->SetDepthState(true, true);
    }
    // The maps must be released before the next record, which draws into the same textures; they
    // should not be bound for reading by then.
    device->ReleaseShadowMaps();
    ReplaceReference(device->vertexBuffer, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->indexBuffer, static_cast<GFXIndexBuffer *>(nullptr));
    return true;
}

bool RendererShadowManager::DrawReceiverEntry(u32 r, u32 key)
{
    u32 index;
    // Records hold keys, not entries, so the data of a receiver is kept once in the table however
    // many lights reach it. An unknown key draws nothing.
    if (!receiverTable.Find(key, index))
        return false;
    GFXDevice *device = owner->device;
    const ShadowLightRecord &record = *records.items[r];
    const ShadowReceiverEntry &entry = receiverTable.values.items[index];
    Object *object = entry.object;
    GFXMesh *mesh = entry.instance ? entry.instance->GetMesh() : nullptr;
    // The subset index was stored when the receiver was gathered, so it is checked against the
    // mesh the instance has now.
    GFXMeshSubset *subset =
        mesh && entry.subset < mesh->GetSubsetCount() ? mesh->GetSubset(entry.subset) : nullptr;
    if (!subset || !subset->GetVertexBuffer())
        return false;
    device->SetModelMatrix(object->transform.globalMatrix, &object->transform.inverseGlobalMatrix);
    for (u32 b = 0; b < record.cascadeCount && b < 4; ++b)
    {
        Matrix44 product;
        // Putting the object's matrix first in the chain takes a vertex from model space straight
        // to shadow-map coordinates in one step. The product is transposed for the device, which
        // stores these matrices that way round.
        product.Multiply(record.textureMatrix[b], object->transform.globalMatrix);
        product.Transpose();
        device->shadowTextureMatrices[b] = product;
    }
    // The size factor stored with the entry selects the index buffer, so no camera lookup is
    // needed here.
    BindShadowSubset(owner, mesh, entry.instance, subset, entry.sizeFactor);
    // A point face passes a view-space position and a range, a directional light a view-space
    // direction. The argument that does not apply is null, and -1 stands in for the range.
    if (record.kind == ShadowLightRecord::kKindPointFace)
        device->DrawShadowReceiver(false, nullptr, &record.viewPosition, record.range, depthBias);
    else
        device->DrawShadowReceiver(false, &record.viewDirection, nullptr, -1.0f, depthBias);
    return true;
}

bool RendererShadowManager::CreateCascadeTextures(u32 slot)
{
    GFXDevice *device = owner ? owner->device : nullptr;
    ResourceFactory *factory = ResourceContext::Get().factory;
    // These refusals come before the slot is touched, so the textures it holds survive them. Any
    // later failure leaves the slot empty.
    if (slot >= 4 || !device || !factory || !device->caps.hasFramebuffers || !device->caps.hasDepthTextures)
        return false;
    DestroyCascadeTextures(slot);
    GFXTexture *depth = static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture));
    if (!depth || !depth->CreateDepth16(bufferSize, bufferSize, 2, 2, 0xFFFFFFFFu))
    {
        // Not yet stored in the slot, so the texture has to be released here; once stored,
        // DestroyCascadeTextures does the cleaning up.
        if (depth)
            depth->Release();
        return false;
    }
    cascadeDepth[slot] = depth;
    GFXTexture *color = nullptr;
    // The colour texture exists only for devices that cannot complete a framebuffer from depth
    // alone; elsewhere null is passed to CreateFramebuffer.
    if (!device->caps.hasDepthOnlyFramebuffers)
    {
        color = static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture));
        if (!color || !color->CreateColor(bufferSize, bufferSize, 2, 0, 0, nullptr, 0, 1))
        {
            if (color)
                color->Release();
            DestroyCascadeTextures(slot);
            return false;
        }
        cascadeColor[slot] = color;
    }
    // An id of 0 counts as failure even when the call succeeds, because RenderShadowMap takes 0 to
    // mean that there is no framebuffer.
    if (!device->CreateFramebuffer(color, depth, &cascadeFramebuffer[slot]) || !cascadeFramebuffer[slot])
    {
        DestroyCascadeTextures(slot);
        return false;
    }
    Log::MessageF(kLogRendering, "Created Depth Shadow Texture : %dx%d", int(bufferSize), int(bufferSize));
    return true;
}

bool RendererShadowManager::CreateAllCascadeTextures()
{
    for (u32 slot = 0; slot < cascadeCount && slot < 4; ++slot)
    {
        if (!CreateCascadeTextures(slot))
        {
            // All or nothing: if slot 2 fails, slots 0 and 1 are destroyed too. A cascade count of
            // 0 creates nothing and returns true.
            DestroyAllCascadeTextures();
            return false;
        }
    }
    return true;
}

void RendererShadowManager::DestroyCascadeTextures(u32 slot)
{
    if (slot >= 4)
        return;
    GFXDevice *device = owner ? owner->device : nullptr;
    // The framebuffer goes before the textures attached to it are released.
    if (cascadeFramebuffer[slot] && device)
        device->DestroyFramebuffer(&cascadeFramebuffer[slot]);
    cascadeFramebuffer[slot] = 0;
    if (cascadeColor[slot])
        cascadeColor[slot]->Release();
    if (cascadeDepth[slot])
        cascadeDepth[slot]->Release();
    // Clearing the pointers makes a second call harmless, which CreateCascadeTextures and the
    // destructor rely on for slots that may already be empty.
    cascadeColor[slot] = cascadeDepth[slot] = nullptr;
}

void RendererShadowManager::DestroyAllCascadeTextures()
{
    // Goes through all four slots and not just cascadeCount, which may have changed since the
    // textures were made.
    for (u32 slot = 0; slot < 4; ++slot)
        DestroyCascadeTextures(slot);
}

bool RendererShadowManager::RecreateCascadeTextures()
{
    // Destroying first also frees slots no longer wanted: after a change from 4 cascades to 2,
    // slots 2 and 3 stay empty. If creation then fails, no slot holds a texture.
    DestroyAllCascadeTextures();
    return CreateAllCascadeTextures();
}
