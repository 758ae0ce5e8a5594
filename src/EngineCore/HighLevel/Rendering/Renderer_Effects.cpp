// Renderer: the particle and trail lists of a view and their passes.
#include <cstdlib>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace
{
constexpr u16 kTrailPriority = 127;
// The scene's ocean flag: the frame buffer serves as its refraction map.
constexpr u16 kOceanFramebufferRefraction = 0x2;

void SortList(Array<RendererDrawEntry> &list, int (*compare)(const void *, const void *))
{
    if (list.count > 1)
        std::qsort(list.items, list.count, sizeof(RendererDrawEntry), compare);
}
} // namespace

void Renderer::BuildEffectLists(Object *camera)
{
    particleList1.Clear(false);
    particleList2.Clear(false);
    trailList1.Clear(false);
    trailList2.Clear(false);
    if (!camera)
        return;
    const Vector3 cameraPosition = camera->transform.GetGlobalTranslation();
    // With an ocean drawn over the frame buffer, what lies on the other side of its surface
    // from the camera is drawn before it.
    const bool split = scene && scene->HasOcean() && (scene->oceanFlags & kOceanFramebufferRefraction);
    const f32 surface = scene ? scene->oceanPosition.y : 0.0f;
    for (u32 i = 0; i < visibleEffectObjects.count; ++i)
    {
        Object *object = visibleEffectObjects.items[i];
        ObjectSfxAttributes *sfx = static_cast<ObjectSfxAttributes *>(object->GetAttribute(Object::kKindSfx));
        if (!sfx)
            continue;
        RendererDrawEntry entry = {};
        entry.object = object;
        const Vector3 d = object->worldSphere.center - cameraPosition;
        entry.distance = d.x * d.x + d.y * d.y + d.z * d.z;
        entry.opacity = GetChainOpacity(object);
        const f32 centre = object->worldSphere.center.y;
        const bool farSide = split && ((cameraPosition.y >= surface && centre < surface) ||
                                       (cameraPosition.y < surface && centre >= surface));
        for (u32 e = 0; e < sfx->GetParticleSystemCount(); ++e)
        {
            GFXParticleSystemInstance *emitter = sfx->GetParticleSystemAt(e);
            GFXParticleSystem *system = emitter ? emitter->GetSystem() : nullptr;
            if (!system || emitter->GetLiveCount() == 0)
                continue;
            RendererDrawEntry particle = entry;
            particle.instance = emitter;
            // The system's spare byte A is its sort priority (127 by default).
            particle.priority = system->spareA;
            (farSide ? particleList1 : particleList2).Add(particle);
        }
        for (u32 t = 0; t < sfx->GetPolygonTrailCount(); ++t)
        {
            GFXPolygonTrailInstance *trail = sfx->GetPolygonTrailAt(t);
            if (!trail || trail->GetCount() == 0)
                continue;
            RendererDrawEntry ribbon = entry;
            ribbon.instance = trail;
            ribbon.priority = kTrailPriority;
            (farSide ? trailList1 : trailList2).Add(ribbon);
        }
    }
    SortList(particleList1, CompareEffectEntries);
    SortList(particleList2, CompareEffectEntries);
    SortList(trailList1, CompareEntriesByPriority);
    SortList(trailList2, CompareEntriesByPriority);
}

void Renderer::DrawEffectsFirst(Object *camera, bool mainView)
{
    DrawTrailList(trailList1, camera);
    DrawParticleList(particleList1, camera, mainView);
}

void Renderer::DrawEffectsLast(Object *camera, bool mainView)
{
    DrawTrailList(trailList2, camera);
    DrawParticleList(particleList2, camera, mainView);
}

void Renderer::SetEffectPassState()
{
    Matrix44 identity;
    identity.SetIdentity();
    device->SetModelMatrix(identity, &identity);
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, false);
    device->fogEnabled = 0;
    device->SetMaterial(nullptr);
    device->ClearLights();
    device->projectors.Clear(false);
}

void Renderer::DrawParticleList(Array<RendererDrawEntry> &list, Object *camera, bool mainView)
{
    if (list.count == 0)
        return;
    SetEffectPassState();
    ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    const f32 nearClip = attributes ? attributes->minViewDistance : 0.1f;
    const f32 farClip = attributes ? attributes->maxViewDistance : 1000.0f;
    // Soft particles fade where they meet the scene: a main view hands the billboards the
    // target's depth copy, refreshed. That copy holds this view's depth only while the view
    // is drawn into the post-effect framebuffer it is the depth of (the target cannot copy
    // depth otherwise); faded against a copy that holds nothing, every particle would
    // vanish, so without the capture they draw hard. Secondary views (render maps,
    // reflections) and devices without depth textures draw them hard too.
    GFXTexture *sceneDepth = nullptr;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    if (mainView && softParticles && target && (target->effectFlags & kEffectSceneCaptured))
        sceneDepth = target->GetDepthCopy(true);
    if (!device->BeginBillboards(sceneDepth, nearClip, farClip))
        return;
    Matrix44 identity;
    identity.SetIdentity();
    for (u32 i = 0; i < list.count; ++i)
    {
        const RendererDrawEntry &entry = list.items[i];
        GFXParticleSystemInstance *emitter = static_cast<GFXParticleSystemInstance *>(entry.instance);
        GFXParticleSystem *system = emitter ? emitter->GetSystem() : nullptr;
        if (!system)
            continue;
        emitter->Restart();
        const u32 flags = system->systemFlags;
        if (flags & GFXParticleSystem::kFlagLocalSpace)
            device->SetModelMatrix(entry.object->transform.globalMatrix,
                                   &entry.object->transform.inverseGlobalMatrix);
        else
            device->SetModelMatrix(identity, &identity);
        device->DrawBillboards(emitter->GetParticles(), emitter->GetLiveCount(), system->GetTexture(),
                               (flags & GFXParticleSystem::kFlagAdditive) != 0,
                               (flags & GFXParticleSystem::kFlagLocalSpace) != 0, entry.opacity,
                               (flags & GFXParticleSystem::kFlagWorldAxes) != 0, system->rotationSpeed != 0,
                               (flags & GFXParticleSystem::kFlagStretched) != 0, system->billboardParameter);
    }
    device->EndBillboards();
}

void Renderer::DrawTrailList(Array<RendererDrawEntry> &list, Object *)
{
    if (list.count == 0)
        return;
    SetEffectPassState();
    if (!device->BeginTrails())
        return;
    Matrix44 identity;
    identity.SetIdentity();
    device->SetModelMatrix(identity, &identity);
    for (u32 i = 0; i < list.count; ++i)
    {
        const RendererDrawEntry &entry = list.items[i];
        GFXPolygonTrailInstance *trail = static_cast<GFXPolygonTrailInstance *>(entry.instance);
        if (!trail)
            continue;
        trail->Restart();
        device->DrawTrail(trail, entry.opacity);
    }
    device->EndTrails();
}
