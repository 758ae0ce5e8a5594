// Renderer: drawing the opaque and transparent mesh entries through the lit-geometry path.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Material flags the entries read.
constexpr u32 kMaterialDynamicLights = 0x1000;
// Two bits in one mask. It is tested with a plain AND, so either bit alone makes an entry need
// tangents.
constexpr u32 kMaterialTangents = 0x100004;
constexpr u32 kMaterialOutline = 0x400000;
constexpr u32 kMaterial2DepthPrePass = 0x1;
// Compared with the material's blending mode, not masked like the flags above.
constexpr u8 kBlendingNormalMapped = 10;
// These two bits are read from the mesh instance's options, not from the material. When both are
// set, SetupObjectMatrix takes the camera branch.
constexpr u32 kBillboardCamera = 0x2;
constexpr u32 kBillboardAxis = 0x10;
// Transparent meshes below this many vertices never get the depth pre-pass.
constexpr u32 kDepthPrePassMinimumVertices = 8;

// A vector of length 1e-6 or less gives the zero vector instead of a division by almost zero, so
// callers get finite axes even when the camera sits at the object's position.
Vector3 Normalised(const Vector3 &v)
{
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-6f ? Vector3{v.x / length, v.y / length, v.z / length} : Vector3{0.0f, 0.0f, 0.0f};
}

Vector3 Cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The matrix of axes X, Y, Z scaled per axis, placed at the translation.
void SetAxes(Matrix44 &m, const Vector3 &x, const Vector3 &y, const Vector3 &z, const Vector3 &scale,
             const Vector3 &translation)
{
    // Each axis fills one group of four floats and the translation fills the last group, elements
    // 12 to 14. RenderOcean writes its translation to the same elements.
    const Vector3 axes[3] = {x, y, z};
    const f32 scales[3] = {scale.x, scale.y, scale.z};
    for (u32 c = 0; c < 3; ++c)
    {
        m.m[4 * c + 0] = axes[c].x * scales[c];
        m.m[4 * c + 1] = axes[c].y * scales[c];
        m.m[4 * c + 2] = axes[c].z * scales[c];
        m.m[4 * c + 3] = 0.0f;
    }
    m.m[12] = translation.x;
    m.m[13] = translation.y;
    m.m[14] = translation.z;
    m.m[15] = 1.0f;
}

// Drops the fraction and holds the result in 0 to 255, so 127.5 gives 127 and 300 gives 255.
u32 ClampByte(f32 value)
{
    return value <= 0.0f ? 0u : (value >= 255.0f ? 255u : u32(value));
}
} // namespace

f32 Renderer::ComputeNormalMapFade(f32 screenSize, f32 minimum, f32 fade)
{
    if (screenSize < minimum)
        return 1.0f;
    if (screenSize >= fade)
        return 0.0f;
    // Here the size is at least the minimum and below the fade size, so the span is positive. A
    // span under 1e-6 uses a multiplier of 0 instead of a huge reciprocal, which leaves the fade
    // at 1.
    const f32 span = fade - minimum;
    return 1.0f - (screenSize - minimum) * (std::fabs(span) < 1e-6f ? 0.0f : 1.0f / span);
}

// Works on packed colours with the three channels in the upper bytes and the override factor in
// the lowest byte. Large objects get the override unchanged; smaller ones get an override that
// pulls the specular colour towards black. The result is an override, not a final colour, so a
// result with factor 0 leaves the material's own specular in force.
u32 Renderer::ComputeSpecularFade(u32 materialSpecular, u32 overrideSpecular, f32 screenSize, f32 minimum,
                                  f32 fade)
{
    if (screenSize > fade)
        return overrideSpecular;
    // Stays 0 below the minimum size, which is the full fade to black. It reaches 1 at the fade
    // size, where the override is returned as it is.
    f32 f = 0.0f;
    if (screenSize >= minimum)
    {
        const f32 span = fade - minimum;
        f = (screenSize - minimum) * (std::fabs(span) < 1e-6f ? 0.0f : 1.0f / span);
    }
    if (f >= 0.999999f)
        return overrideSpecular;
    const u32 z = ClampByte(std::trunc((1.0f - f) * 255.0f));
    // With no override colour in play, the fade can be expressed as black with a factor of z. At f
    // = 0.5, z is 127 and the result is 0x0000007F; below the minimum size it is 0x000000FF, fully
    // black.
    const u32 factorByte = overrideSpecular & 0xFF;
    if (factorByte == 0)
        return z;
    // Blend the material colour towards the override by the factor, then fade it to black.
    const f32 t = f32(factorByte) / 255.0f;
    // The blend runs in whole steps of 1/255, so the channel arithmetic below stays in integers.
    // It is signed because the override channel may be darker than the material's.
    const s32 steps = s32(std::trunc(t * 255.0f));
    // The factor byte is full here because the material colour is already blended into the
    // channels; a smaller factor would mix it in a second time.
    u32 result = 0xFF;
    for (u32 shift = 8; shift <= 24; shift += 8)
    {
        // Shifts 8, 16 and 24 visit the three colour channels and leave the factor byte alone. For
        // an override channel of 200 with factor 255 at f = 0.5, c starts at 200, z is 127, and
        // 200 - 200 * 127 / 255 = 200 - 99 = 101.
        const s32 m = s32((materialSpecular >> shift) & 0xFF), o = s32((overrideSpecular >> shift) & 0xFF);
        s32 c = t < 1e-6f ? m : (t > 0.999999f ? o : m + (o - m) * steps / 255);
        // The ends are handled apart from the integer formula: a full fade sets the channel to
        // exactly 0, and a negligible one leaves it untouched.
        const f32 keep = 1.0f - f;
        if (keep > 0.999999f)
            c = 0;
        else if (keep >= 1e-6f)
            c -= c * s32(z) / 255;
        result |= u32(c < 0 ? 0 : (c > 255 ? 255 : c)) << shift;
    }
    return result;
}

// DrawMeshList calls this after its last entry, so that entry's overrides do not carry over into
// whatever is drawn next.
void Renderer::ClearEntryOverrides(GFXDevice *target)
{
    ResetMaterialOverrides(target);
}

// Loads one entry's overrides into the device. A null record means the instance overrides nothing
// for this subset, and the device is reset so the previous entry's values do not linger. The fade
// values are written in both cases, after the reset.
void Renderer::SetEntryOverrides(const GFXMaterialOverride *record, f32 normalMapFade, u32 specular)
{
    GFXMaterialOverrides &overrides = device->overrides;
    if (!record)
    {
        ResetMaterialOverrides(device);
    }
    else
    {
        overrides.emissive = record->emissive;
        overrides.ambient = record->ambient;
        overrides.diffuse = record->diffuse;
        // Shininess and its factor are divided by 255, so a stored 255 becomes 1.0.
        overrides.shininess = f32(record->shininess) / 255.0f;
        overrides.shininessFactor = f32(record->shininessFactor) / 255.0f;
        device->SetEffectMap0Override(record->maps[GFXMaterialOverride::kEffectMap0],
                                      record->mapKinds[GFXMaterialOverride::kEffectMap0]);
        device->SetEffectMap1Override(record->maps[GFXMaterialOverride::kEffectMap1],
                                      record->mapKinds[GFXMaterialOverride::kEffectMap1]);
        // The two effect maps go through their own setters above; the remaining slots, from the
        // normal map on, are written directly. An empty slot also gets kind 0, so a kind left by
        // an earlier entry never stands beside a null map.
        for (u32 slot = GFXMaterialOverride::kNormalMap; slot < GFXMaterialOverride::kSlotCount; ++slot)
        {
            GFXMapSlot &target = device->effectMaps[slot];
            ReplaceReference(target.object, static_cast<RefCounted *>(record->maps[slot]));
            target.kind = record->maps[slot] ? record->mapKinds[slot] : 0;
        }
        overrides.effectWeight = record->effectIntensity;
        overrides.effectWeightFactor = record->effectIntensityFactor;
        overrides.opacity = record->opacity;
        overrides.opacityFactor = record->opacityFactor;
        overrides.alphaRef = record->opacityThreshold;
        overrides.alphaRefFactor = record->opacityThresholdFactor;
        // Gathers the separately named fields of the two effect maps into arrays, so one loop can
        // fill both. Offset and scale have two components, rotation has three.
        const f32 *offsets[2] = {record->effectMap0UVOffset, record->effectMap1UVOffset};
        const f32 *scales[2] = {record->effectMap0UVScale, record->effectMap1UVScale};
        const f32 *rotations[2] = {record->effectMap0UVRotation, record->effectMap1UVRotation};
        for (u32 map = 0; map < 2; ++map)
        {
            overrides.uvOffset[map] = {offsets[map][0], offsets[map][1]};
            overrides.uvScale[map] = {scales[map][0], scales[map][1]};
            overrides.uvRotation[map] = {rotations[map][0], rotations[map][1], rotations[map][2]};
        }
    }
    // The fade takes the normal map away as the object shrinks; the strength it fades to is 0.
    overrides.normalMapStrength = 0.0f;
    // The record's own specular is not copied above, because it has already gone into this
    // argument through ComputeSpecularFade.
    overrides.normalMapFactor = normalMapFade;
    overrides.specular = specular;
}

// Chooses the model matrix for one entry. Ordinary objects use their stored global matrix together
// with its stored inverse. Billboards get a matrix built here from the camera's position, so it
// depends on the view and has to be set again for each camera. Without a camera, a billboard falls
// back to the ordinary path.
void Renderer::SetupObjectMatrix(Object *camera, Object *object, GFXMeshInstance *instance)
{
    const u32 options = instance ? instance->options : 0;
    if (!(options & (kBillboardCamera | kBillboardAxis)) || !camera)
    {
        device->SetModelMatrix(object->transform.globalMatrix, &object->transform.inverseGlobalMatrix);
        return;
    }
    const Vector3 position = object->transform.GetGlobalTranslation();
    const Vector3 toCamera = camera->transform.GetGlobalTranslation() - position;
    // The axes built below have unit length and carry no scale, so it is gathered separately. The
    // parent's uniform scale counts only when the object inherits it: a scale of (2, 1, 1) under a
    // parent scale of 3 becomes (6, 3, 3).
    Vector3 scale = object->transform.scale;
    Object *parent = object->GetParent();
    if (parent && (object->transform.flags & Transform::kInheritsParentScale))
    {
        const f32 parentScale = parent->transform.GetGlobalUniformScale();
        scale = {scale.x * parentScale, scale.y * parentScale, scale.z * parentScale};
    }
    Vector3 x, y, z;
    if (options & kBillboardCamera)
    {
        // Facing the camera, kept upright along the camera's Y axis.
        z = Normalised(toCamera);
        // Crossing the camera's Y axis with the facing direction gives the sideways axis. The last
        // cross product needs no normalising, since z and x are perpendicular unit vectors.
        x = Normalised(Cross(camera->transform.GetGlobalYAxis(), z));
        y = Cross(z, x);
    }
    else
    {
        // Turning about the object's own Y axis towards the camera.
        y = Normalised(object->transform.GetGlobalYAxis());
        // Removing the part of the direction that lies along y keeps the turn strictly about that
        // axis. With y = (0, 1, 0) and toCamera = (3, 4, 0), along is 4, z becomes (1, 0, 0) and x
        // becomes (0, 0, -1).
        const f32 along = toCamera.x * y.x + toCamera.y * y.y + toCamera.z * y.z;
        z = Normalised({toCamera.x - y.x * along, toCamera.y - y.y * along, toCamera.z - y.z * along});
        x = Cross(y, z);
    }
    Matrix44 model;
    SetAxes(model, x, y, z, scale, position);
    // The stored inverse belongs to the object's global matrix and would not match this one, so
    // none is passed.
    device->SetModelMatrix(model, nullptr);
}

// Fills the device's joint matrices for one subset from the instance's skeleton. The list is
// cleared before any test, so an unskinned subset drawn after a skinned one does not inherit its
// joints.
void Renderer::SetupSkinning(GFXMesh *mesh, GFXMeshInstance *instance, GFXMeshSubset *subset)
{
    device->skinMatrices.Clear(false);
    GFXSkeletonInstance *skeleton = instance ? instance->GetSkeletonInstance() : nullptr;
    // BeginJointEdit stands last because it opens an edit that must be closed: once it succeeds
    // nothing returns before EndJointEdit, and no earlier failing test leaves an edit open.
    if (!mesh || !(mesh->GetMeshFlags() & GFXMesh::kFlagSkinned) ||
        !(instance->GetState() & GFXMeshInstance::kStateSkinned) || !subset ||
        subset->GetJointReferenceCount() == 0 || !skeleton ||
        !skeleton->BeginJointEdit(GFXSkeletonInstance::kEditRead))
        return;
    // The subset lists the joints it refers to, so matrices are added in the order of that list,
    // not in skeleton order.
    for (u32 i = 0; i < subset->GetJointReferenceCount(); ++i)
    {
        const u8 joint = subset->GetJointReference(i).jointIndex;
        // GetJoint is reached only with an index below the joint count; other references add no
        // matrix.
        if (joint == GFXMeshSubset::kUnresolvedJoint || joint >= skeleton->GetJointCount())
            continue;
        device->skinMatrices.Add(&skeleton->GetJoint(joint).skinMatrix);
    }
    skeleton->EndJointEdit();
}

// Passing opaque as true turns depth writing on and, in the main view, lets the occlusion queries
// run partway through the list.
void Renderer::DrawOpaqueList(Object *camera, bool mainView)
{
    DrawMeshList(opaqueList, camera, mainView, true);
}

// Here depth writing starts off and DrawEntryPasses decides it per material. The entry's own
// opacity counts too, and no occlusion queries are issued.
void Renderer::DrawTransparentList(Object *camera, bool mainView)
{
    DrawMeshList(transparentList, camera, mainView, false);
}

// Draws the occlusion volumes against the depth laid down so far. The camera must not be null,
// since its attributes are fetched before any test. The pass is announced even when there is no
// occlusion manager or no camera attributes.
void Renderer::IssueOcclusionQueries(Object *camera)
{
    NotifyPass(kPassOcclusionQueries);
    ObjectCameraAttributes *attributes =
        static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    if (!occlusionManager || !attributes)
        return;
    // Unless the volumes are to be displayed, colour and depth writes are both off, so they are
    // tested against the scene's depth but leave no mark on the image.
    const bool show = occlusionManager->IsDisplayVolumes();
    device->SetColorWriteEnable(show);
    device->SetDepthState(true, show);
    occlusionManager->SetMaximumSize(scene ? scene->potentiallyOccludedObjectMaxSize : 9999.0f);
    occlusionManager->IssueQueries(attributes);
    // DrawMeshList calls this in the middle of the opaque list, so the opaque state has to be back
    // before the next entry is drawn.
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, true);
}

// Draws a list in order, setting the full device state for each entry from its instance, subset
// and material. An entry is then either taken into the open batch or drawn at once by
// DrawEntryPasses. After the loop the shared device state is put back to neutral.
void Renderer::DrawMeshList(Array<RendererDrawEntry> &list, Object *camera, bool mainView, bool opaque)
{
    if (!DrawsObjectPasses())
        return;
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, opaque);
    // Starts as done for all but the opaque list of the main view, which switches both query
    // points below off.
    bool queried = !(opaque && mainView);
    const f32 perPixelMinimum = scene ? scene->perPixelLightingMinScreenSize : 0.0f;
    for (u32 i = 0; i < list.count; ++i)
    {
        const RendererDrawEntry &entry = list.items[i];
        GFXMeshInstance *instance = static_cast<GFXMeshInstance *>(entry.instance);
        GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
        GFXMeshSubset *subset =
            mesh && entry.subset < mesh->GetSubsetCount() ? mesh->GetSubset(entry.subset) : nullptr;
        // Entries without a mesh, with a subset index past the end or without a material are
        // skipped before they touch any device state.
        if (!subset || !entry.material)
            continue;
        GFXVertexBuffer *vertices = subset->GetVertexBuffer();
        GFXIndexBuffer *indices = nullptr;
        // The instance's culled index buffer is used only at a screen size of 1 or more. Smaller
        // entries, or a missing culled buffer, take the level of detail chosen by screen size.
        if (entry.screenSize >= 1.0f && (instance->GetState() & GFXMeshInstance::kStateCulled))
            indices = instance->GetCulledIndexBuffer(entry.subset);
        if (!indices)
            indices = subset->GetLODIndexBuffer(entry.screenSize);
        // An open batch that cannot take this subset is drawn first, still in the state of
        // the run's last entry.
        if (batchOpen && !BatchHasRoomFor(vertices, indices))
            DrawBatch(list.items[i - 1], opaque);
        // Queries go out just before the first entry that is not a dynamic occluder, so dynamic
        // occluders at the head of the list come before them and later entries after.
        if (!queried && !(instance->options & GFXMeshInstance::kOptionDynamicOccluder))
        {
            IssueOcclusionQueries(camera);
            queried = true;
        }
        Object *object = entry.object;
        GFXMaterial *material = entry.material;
        const u32 materialFlags = material->GetFlags1();
        // The index is checked as well as the state flag, because the instance may hold fewer
        // override records than the mesh has subsets.
        const bool overrides = (instance->GetState() & GFXMeshInstance::kStateOverrides) &&
                               entry.subset < instance->GetMaterialOverrideCount();
        const GFXMaterialOverride *record =
            overrides ? &instance->GetMaterialOverride(entry.subset) : nullptr;

        if (record)
            device->SetTextureCoordinateTransform(
                {record->effectMap0UVOffset[0], record->effectMap0UVOffset[1]},
                {record->effectMap0UVScale[0], record->effectMap0UVScale[1]});
        else
            device->SetTextureCoordinateTransform({0.0f, 0.0f}, {1.0f, 1.0f});
        instance->Restart();
        SetupObjectMatrix(camera, object, instance);
        SetupSkinning(mesh, instance, subset);

        // Lights and projectors are gathered afresh for each entry, since both depend on the
        // object and on the instance's masks.
        device->ClearLights();
        if (materialFlags & kMaterialDynamicLights)
            AddLightsForObject(object, subset->GetBoundingBox(), instance->lightMask);
        device->projectors.Clear(false);
        device->projectorsEnabled = ApplyProjectors(object, instance->projectorMask) ? 1 : 0;

        // Fog: only for a fogged material; with only height fog on, only a subset that reaches
        // below the fog level.
        SetDrawFog((materialFlags & GFXMaterial::kFlagFog) != 0, subset->GetBoundingBox().min.y);

        // Tangents are computed on first need: for a material flag, for the normal-mapped blending
        // mode, or for a normal map supplied by the override record alone. Once the subset has a
        // tangent buffer, this is not repeated.
        const bool normalMapOverride = record && record->maps[GFXMaterialOverride::kNormalMap];
        if (((materialFlags & kMaterialTangents) || material->blendingMode == kBlendingNormalMapped ||
             normalMapOverride) &&
            !subset->GetTangentBuffer())
            subset->ComputeTangents();

        // Screen-size fades: normal mapping, specular lighting, per-pixel lighting.
        const f32 normalMapFade =
            subset->GetTangentBuffer() && scene
                ? ComputeNormalMapFade(entry.screenSize, scene->normalMappingMinScreenSize,
                                       scene->normalMappingFadeScreenSize)
                : 0.0f;
        const u32 specular = scene
                                 ? ComputeSpecularFade(material->specular, record ? record->specular : 0,
                                                       entry.screenSize, scene->specularLightingMinScreenSize,
                                                       scene->specularLightingFadeScreenSize)
                                 : (record ? record->specular : 0);
        // The comparison is strict, so an entry exactly at the minimum size loses per-pixel
        // lighting. Without a scene the minimum is 0.
        device->perPixelLightingAllowed =
            entry.screenSize > perPixelMinimum ? device->perPixelLightingSupported : 0;

        device->primitiveType = u8(subset->GetPrimitiveType());
        device->SetVertexBuffer(vertices);
        device->SetIndexBuffer(indices);
        ReplaceReference(device->colorStream, instance->GetVertexColors(entry.subset));
        // Tangents computed before a script gave the subset more vertices would be read past
        // their end.
        GFXVertexBuffer *tangents = subset->GetTangentBuffer();
        ReplaceReference(device->tangentStream,
                         tangents && tangents->GetVertexCount() >= vertices->GetVertexCount() ? tangents
                                                                                              : nullptr);
        ReplaceReference(device->lightmapCoordStream, instance->GetLightmapUVs(entry.subset));
        ReplaceReference(device->lightmapTexture, (instance->GetState() & GFXMeshInstance::kStateLightmap)
                                                      ? instance->GetLightmap()
                                                      : static_cast<GFXTexture *>(nullptr));
        device->SetMaterial(material);
        SetEntryOverrides(record, normalMapFade, specular);

        const f32 instanceOpacity = f32(instance->opacity) / 255.0f;
        const f32 bias = f32(material->spareByte);
        // Opaque entries ignore the entry's opacity. For transparent ones the two multiply: an
        // entry opacity of 0.5 and an instance byte of 128 give about 0.25.
        const f32 opacity = opaque ? instanceOpacity : entry.opacity * instanceOpacity;
        // True means the batch has taken this entry and it must not be drawn here as well.
        if (automaticBatching && BatchEntry(list, i, opaque, vertices, indices, record))
            continue;
        DrawEntryPasses(material, opaque, opacity, bias);
    }
    // Covers an empty list and one made up of dynamic occluders only, where the loop never reached
    // its query point.
    if (!queried)
        IssueOcclusionQueries(camera);
    // A run always ends on an entry of the list; nothing may stay in the batch buffers.
    ResetBatch();
    batchOpen = 0;

    // From here the device is detached from the last entry: its buffers, textures and material are
    // released, and the per-entry switches return to their defaults, so later passes do not draw
    // with leftovers.
    device->ClearLights();
    device->projectors.Clear(false);
    ClearEntryOverrides(device);
    device->perPixelLightingAllowed = device->perPixelLightingSupported;
    device->projectorsEnabled = 1;
    device->SetVertexBuffer(nullptr);
    device->SetIndexBuffer(nullptr);
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapCoordStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));
    device->SetMaterial(nullptr);
}

// Switches all fog off first, then turns on what applies. The bottom height matters only when
// height fog is on alone: with a level of 10, a bottom of 12 gets no fog and a bottom of 8 does.
// With distance fog on, a fogged material takes it at any height.
void Renderer::SetDrawFog(bool fogged, f32 bottom)
{
    device->fogEnabled = 0;
    device->heightFog = 0;
    device->distanceFog = 0;
    device->fogCombineMin = 0;
    if (!fogged)
        return;
    if (!heightFogOn || distanceFogOn)
    {
        device->fogEnabled = heightFogOn || distanceFogOn;
        device->heightFog = heightFogOn;
        device->distanceFog = distanceFogOn;
        // Takes effect only when the flag, height fog and distance fog are all on, as there are
        // otherwise no two fogs to combine.
        device->fogCombineMin = fogFlag3 && heightFogOn ? distanceFogOn : 0;
    }
    else if (bottom < heightFogLevel)
    {
        device->fogEnabled = 1;
        device->heightFog = 1;
    }
}

// Draws the entry already set up on the device: one pass for opaque entries, one or two for
// transparent ones, then an outline pass if the material asks for it.
void Renderer::DrawEntryPasses(GFXMaterial *material, bool opaque, f32 opacity, f32 bias)
{
    const u32 materialFlags = material->GetFlags1();
    if (opaque)
    {
        device->DrawGeometry(false, false, 15, opacity, bias, 1.0f);
    }
    else
    {
        const bool writesDepth = (materialFlags & GFXMaterial::kFlagDepthWrite) != 0;
        // The pre-pass needs a material that writes depth and asks for it, enough used vertices,
        // and a driver other than the excluded one.
        if (writesDepth && (material->GetFlags2() & kMaterial2DepthPrePass) && device->vertexBuffer &&
            device->vertexBuffer->GetUsedCount() >= kDepthPrePassMinimumVertices &&
            device->GetDriverType() != kGFXDriverReserved7)
        {
            // The first draw writes depth only, with projectors off. The second then blends colour
            // with depth writes off, so hidden layers of the same mesh do not show through its
            // front. The projector switch is saved because the colour draw needs the entry's own
            // value.
            const u8 projected = device->projectorsEnabled;
            device->SetColorWriteEnable(false);
            device->SetDepthState(true, true);
            device->projectorsEnabled = 0;
            device->DrawGeometry(false, false, 1, opacity, bias, 1.0f);
            device->projectorsEnabled = projected;
            device->SetColorWriteEnable(true);
            device->SetDepthState(true, false);
        }
        else
        {
            // Set for each transparent entry, because the previous one may have left depth writing
            // in either state.
            device->SetDepthState(true, writesDepth);
        }
        device->DrawGeometry(false, false, 15, opacity, bias, 1.0f);
    }
    if (materialFlags & kMaterialOutline)
    {
        // The outline uses its own material, so the entry's overrides are reset to keep them from
        // altering it. Neither is put back: DrawMeshList sets both again for the next entry and
        // clears them after the list.
        device->SetMaterial(secondPassMaterial);
        ResetMaterialOverrides(device);
        device->DrawGeometry(true, true, 15, opacity, bias - 1.0f, 4.0f);
    }
}
