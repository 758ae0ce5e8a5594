// Renderer: the draw lists of a view, their sort orders and the passes around the mesh lists.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Math.h"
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
// A material with an alpha field keeps an alpha texture opaque.
constexpr u32 kMaterialAlphaField = 0x30000000;
// One matching bit from either blended mask is enough to make a subset transparent, whatever its
// textures or opacity.
constexpr u32 kMaterialBlendedFlags = 0x40 | 0x40000000 | 0x80000000;
constexpr u32 kMaterialBlendedFlags2 = 0x20;
// A mesh instance with either of these bits skips the per-subset frustum test in BuildDrawLists.
constexpr u32 kBillboardOptions = 0x2 | 0x10;
// Priorities sort in descending order, so 256 puts an entry ahead of all opaque entries with a
// lower priority.
constexpr u16 kDynamicOccluderPriority = 256;

const RendererDrawEntry &EntryOf(const void *p)
{
    return *static_cast<const RendererDrawEntry *>(p);
}

// Returns -1 when a is larger, which makes qsort place larger values first. It compares instead of
// subtracting because an unsigned difference wraps: 0 - 1 would come out as a huge positive
// number.
int CompareDescending(u32 a, u32 b)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

int CompareAscending(uintptr_t a, uintptr_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareFloat(f32 a, f32 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Whether a subset drawn with this material and these overrides must be blended.
bool IsTransparent(const GFXMaterial *material, const GFXMeshInstance *instance, u32 subset, f32 opacity,
                   GFXTexture *overrideTexture)
{
    // The instance opacity is a byte scaled to 0..1, and the limit just below 1 absorbs rounding.
    // With a chain opacity of 1, byte 255 stays opaque, while 254 gives about 0.996 and is
    // blended.
    if (opacity * (f32(instance->opacity) / 255.0f) < 0.999999f || material->opacity != 255)
        return true;
    const u32 flags = material->GetFlags1(), flags2 = material->GetFlags2();
    // The map's alpha counts only if a flag says the material uses that map. The alpha field
    // exempts a material from this test alone; the tests below can still make it transparent.
    if (((flags & RendererPrivate::kEffectMap0Flags) || (flags2 & RendererPrivate::kEffectMap0Flags2)) &&
        GFXTexture::HasAlpha(material->GetEffectMap0(0.0f)) && !(flags & kMaterialAlphaField))
        return true;
    if ((flags & kMaterialBlendedFlags) || (flags2 & kMaterialBlendedFlags2))
        return true;
    if (GFXTexture::HasAlpha(overrideTexture))
        return true;
    // There may be fewer override records than subsets, so the index is checked before the record
    // is read.
    if ((instance->GetState() & GFXMeshInstance::kStateOverrides) &&
        subset < instance->GetMaterialOverrideCount())
    {
        const GFXMaterialOverride &record = instance->GetMaterialOverride(subset);
        // A record with a factor near zero has no say: factor 0 with opacity 0.2 leaves the subset
        // opaque, while factor 1 with opacity 0.2 makes it blended.
        if (record.opacityFactor > 1e-6f && record.opacity < 0.999999f)
            return true;
    }
    return false;
}
} // namespace

// Sorts by priority, then groups equal materials by address so that they are drawn in a row, then
// goes from near to far within a material. Object and subset break the remaining ties, because
// qsort gives no order to entries that compare equal.
int Renderer::CompareOpaqueEntries(const void *a, const void *b)
{
    const RendererDrawEntry &x = EntryOf(a), &y = EntryOf(b);
    int order = CompareDescending(x.priority, y.priority);
    if (!order)
        order = CompareAscending(uintptr_t(x.material), uintptr_t(y.material));
    if (!order)
        order = CompareFloat(x.distance, y.distance);
    if (!order)
        order = CompareAscending(uintptr_t(x.object), uintptr_t(y.object));
    if (!order)
        order = CompareAscending(x.subset, y.subset);
    return order;
}

// Leaves out the material key, so within one priority the nearest entry comes first even if that
// makes materials alternate.
int Renderer::CompareOpaqueEntriesByDepth(const void *a, const void *b)
{
    const RendererDrawEntry &x = EntryOf(a), &y = EntryOf(b);
    int order = CompareDescending(x.priority, y.priority);
    if (!order)
        order = CompareFloat(x.distance, y.distance);
    if (!order)
        order = CompareAscending(uintptr_t(x.object), uintptr_t(y.object));
    if (!order)
        order = CompareAscending(x.subset, y.subset);
    return order;
}

int Renderer::CompareTransparentEntries(const void *a, const void *b)
{
    const RendererDrawEntry &x = EntryOf(a), &y = EntryOf(b);
    int order = CompareDescending(x.priority, y.priority);
    // The swapped arguments put the farthest entry first, as blending over what lies behind
    // requires. At equal priority, squared distance 100 is drawn before 25; a higher priority
    // still overrides distance.
    if (!order)
        order = CompareFloat(y.distance, x.distance);
    if (!order)
        order = CompareAscending(uintptr_t(x.object), uintptr_t(y.object));
    if (!order)
        order = CompareAscending(x.subset, y.subset);
    return order;
}

// Back to front like the transparent order, but without a subset key, since effect entries leave
// that field at 0. Two emitters of one object with the same priority therefore compare as equal.
int Renderer::CompareEffectEntries(const void *a, const void *b)
{
    const RendererDrawEntry &x = EntryOf(a), &y = EntryOf(b);
    int order = CompareDescending(x.priority, y.priority);
    if (!order)
        order = CompareFloat(y.distance, x.distance);
    if (!order)
        order = CompareAscending(uintptr_t(x.object), uintptr_t(y.object));
    return order;
}

// Distance plays no part here: entries of equal priority follow the addresses of their objects,
// which keeps the pieces of one object together.
int Renderer::CompareEntriesByPriority(const void *a, const void *b)
{
    const RendererDrawEntry &x = EntryOf(a), &y = EntryOf(b);
    const int order = CompareDescending(x.priority, y.priority);
    return order ? order : CompareAscending(uintptr_t(x.object), uintptr_t(y.object));
}

// Divides the box diagonal by the distance from camera to box centre, scales by the factor and
// clamps to 0..1. A 2 x 1 x 2 box has a diagonal of 3; seen from 6 units away with factor 1 it
// yields 0.5.
f32 Renderer::ComputeScreenSize(const BoundingBox &worldBox, const Vector3 &cameraPosition, f32 factor)
{
    const Vector3 diagonal = worldBox.max - worldBox.min;
    const Vector3 toCentre = worldBox.GetCenter() - cameraPosition;
    const f32 length = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    const f32 distance =
        std::sqrt(toCentre.x * toCentre.x + toCentre.y * toCentre.y + toCentre.z * toCentre.z);
    const f32 size = length * Math::SafeInverse(distance) * factor;
    // NaN and negative sizes count as 0.
    if (!(size > 0.0f))
        return 0.0f;
    return size < 1.0f ? size : 1.0f;
}

// Maps a screen size to 0..32 segments, rounding to the nearest whole number. Size 0.5 gives 16,
// 0.05 gives 1.6 and so 2, and 0.01 gives 0.32 and so 0.
u32 Renderer::ComputeCurveSegments(f32 screenSize)
{
    // The clamp also turns NaN into 0, because NaN fails the first comparison; the conversion to
    // u32 below needs a value in range.
    const f32 size = screenSize > 0.0f ? (screenSize < 1.0f ? screenSize : 1.0f) : 0.0f;
    const f32 value = 32.0f * size;
    const u32 whole = u32(value);
    // A fraction of exactly one half rounds down.
    return value - f32(whole) > 0.5f ? whole + 1 : whole;
}

// Walks from the object towards the root and stops at the first node with distance clipping.
// Factors are not multiplied: under a parent fading at 0.4 and a grandparent at 0.5, an unflagged
// child gets 0.4.
f32 Renderer::GetChainOpacity(const Object *object)
{
    for (; object; object = object->GetParent())
    {
        if (object->flags & Object::kFlagDistanceClipping)
            return object->clippingFadeFactor;
    }
    return 1.0f;
}

// Turns visibleShapes into sorted opaque and transparent lists and an unsorted curve list. The
// visible shapes and viewFrustum must already belong to this camera's view.
void Renderer::BuildDrawLists(Object *camera)
{
    // Clearing comes before the camera check, so a view without camera attributes ends up with
    // empty lists instead of the previous view's entries.
    opaqueList.Clear(false);
    transparentList.Clear(false);
    curveList.Clear(false);
    ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    if (!attributes)
        return;
    const Vector3 cameraPosition = camera->transform.GetGlobalTranslation();
    for (u32 i = 0; i < visibleShapes.count; ++i)
    {
        Object *object = visibleShapes.items[i];
        ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
        GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
        GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
        const u32 curves = shape ? shape->GetCurveCount() : 0;
        // An object with curves but no mesh goes on; the subset loop below then does not run for
        // it.
        if (!mesh && curves == 0)
            continue;
        RendererDrawEntry entry = {};
        entry.object = object;
        const Vector3 d = object->worldSphere.center - cameraPosition;
        // The squared distance sorts in the same order as the real one and saves a square root.
        entry.distance = d.x * d.x + d.y * d.y + d.z * d.z;
        entry.screenSize =
            ComputeScreenSize(object->worldBox, cameraPosition, attributes->inverseViewPlaneScale);
        entry.opacity = GetChainOpacity(object);
        const bool skinned = instance && (instance->GetState() & GFXMeshInstance::kStateSkinned);
        const bool billboard = instance && (instance->options & kBillboardOptions);
        for (u32 s = 0; mesh && s < mesh->GetSubsetCount(); ++s)
        {
            GFXMeshSubset *subset = mesh->GetSubset(s);
            GFXMaterial *material = instance->GetSubsetMaterial(s);
            if (!material)
                material = defaultMaterial;
            // A null subset gives null vertices, so the vertex test below must stay ahead of the
            // calls made through subset.
            GFXVertexBuffer *vertices = subset ? subset->GetVertexBuffer() : nullptr;
            // A subset whose indices reach past its vertices (a script wrote them) is not
            // drawn: the device would read beyond the vertex data.
            if (!material || !vertices || vertices->GetVertexCount() == 0 || !subset->IndicesWithinVertices())
                continue;
            // Bones or billboarding can move vertices out of the box that the object's transform
            // alone would give, so such meshes are not rejected by it.
            if (!skinned && !billboard && !IsBoxInFrustum(subset->GetBoundingBox(), object->transform))
                continue;
            if ((instance->GetState() & GFXMeshInstance::kStateCulled) && instance->GetCulledIndexBuffer(s))
            {
                // The culled indices are rebuilt for this view before their count is read; a count
                // of 0 means that nothing of the subset is left to draw.
                instance->UpdateSubsetCulledIndices(s, viewFrustum, &object->transform.globalMatrix);
                // A partition built before the subset's vertices changed may name vertices
                // the subset no longer has.
                const GFXIndexBuffer *culled = instance->GetCulledIndexBuffer(s);
                if (culled->GetDrawCount() == 0 || !culled->IndicesBelow(vertices->GetVertexCount()))
                    continue;
            }
            GFXTexture *overrideTexture = instance->GetEffectMap0OverrideTexture(s, instance->GetElapsed());
            // Each subset works on its own copy, so flags added with |= do not carry over to the
            // next subset.
            RendererDrawEntry subsetEntry = entry;
            subsetEntry.material = material;
            subsetEntry.instance = instance;
            subsetEntry.subset = s;
            subsetEntry.vertexFormat = vertices->GetFormat();
            if (instance->GetVertexColors(s))
                subsetEntry.flags |= RendererDrawEntry::kColorStream;
            if (IsBatchable(instance, s, material, entry.opacity))
                subsetEntry.flags |= RendererDrawEntry::kBatchable;
            if (IsTransparent(material, instance, s, entry.opacity, overrideTexture))
            {
                subsetEntry.priority = material->sortPriority;
                transparentList.Add(subsetEntry);
            }
            else
            {
                // Only opaque entries get the occluder priority; a transparent subset of the same
                // instance keeps its material's sort priority.
                subsetEntry.priority = (instance->options & GFXMeshInstance::kOptionDynamicOccluder)
                                           ? kDynamicOccluderPriority
                                           : material->sortPriority;
                opaqueList.Add(subsetEntry);
            }
        }
        for (u32 c = 0; c < curves; ++c)
        {
            RendererDrawEntry curve = entry;
            // For curve entries the instance field holds the curve, not a mesh instance, and
            // DrawCurves casts it back to that type. Material and subset stay zero.
            curve.instance = shape->GetCurve(c);
            curveList.Add(curve);
        }
    }
    // The GLES2 device sorts opaque entries by material first.
    if (opaqueList.count > 1)
        std::qsort(opaqueList.items, opaqueList.count, sizeof(RendererDrawEntry), CompareOpaqueEntries);
    if (transparentList.count > 1)
        std::qsort(transparentList.items, transparentList.count, sizeof(RendererDrawEntry),
                   CompareTransparentEntries);
}

// Draws curveList as BuildDrawLists left it, in the order of the visible shapes.
void Renderer::DrawCurves(Object *)
{
    // The empty check comes first so that no strip pass is opened for nothing. If BeginStrips
    // fails, EndStrips is not called either.
    if (curveList.count == 0 || !device->BeginStrips())
        return;
    for (u32 i = 0; i < curveList.count; ++i)
    {
        const RendererDrawEntry &entry = curveList.items[i];
        ObjectShapeCurve *curve = static_cast<ObjectShapeCurve *>(entry.instance);
        if (!curve)
            continue;
        device->SetModelMatrix(entry.object->transform.globalMatrix,
                               &entry.object->transform.inverseGlobalMatrix);
        curve->Restart();
        // The segment count follows the owner's screen size, so all curves of one object get the
        // same detail.
        device->DrawStrip(&curve->curve, curve->GetStartColor(), curve->GetEndColor(),
                          ComputeCurveSegments(entry.screenSize), false, entry.opacity);
    }
    device->EndStrips();
}

// Shadows are rendered for the main view only; secondary views return before touching the manager.
void Renderer::RenderShadows(Object *camera, bool mainView)
{
    if (!mainView || !shadowManager)
        return;
    // The mode is set before Render so that it applies to this pass. It is on only for a
    // shadowFlag of exactly 1, and off without a scene.
    shadowManager->SetReceiverMode(scene && scene->shadowFlag == 1);
    shadowManager->Render(camera);
}
