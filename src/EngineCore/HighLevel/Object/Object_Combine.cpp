// Object: baking a group's child meshes into one mesh on a target object, so that many small
// static objects draw as few subsets.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// A combined subset stays below this many vertices, so 16-bit indices can reach them all.
constexpr u32 kMaxSubsetVertices = 0xFFFF;

// Attributes a combined child must not have, and the controllers.
constexpr u32 kRefusedAttributes = Object::kAttributeCamera | Object::kAttributeGroup |
                                   Object::kAttributeLight | Object::kAttributeSfx |
                                   Object::kAttributeReflector | Object::kAttributeProjector;
constexpr u32 kControllerFlags = Object::kFlagHasAIController | Object::kFlagHasAnimController |
                                 Object::kFlagHasNAVController | Object::kFlagHasDYNController |
                                 Object::kFlagHasSoundController;
// Override bits a combined child may carry: its texture-coordinate offset and scale, which the
// copy bakes into the vertices.
constexpr u16 kBakedOverrideBits =
    GFXMaterialOverride::kBitEffectMap0UVOffset | GFXMaterialOverride::kBitEffectMap0UVScale;

// The cast is unchecked and relies on the kKindShape slot holding a shape attribute. CanCombine
// tests the result for null, so the later passes over the same children use it directly.
ObjectShapeAttributes *GetShape(const Object *object)
{
    return static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
}

bool OverridesOnlyTexCoords(const GFXMeshInstance &instance)
{
    // Without the state bit the override entries are not looked at, whatever they contain.
    if (!(instance.GetState() & GFXMeshInstance::kStateOverrides))
        return true;
    for (u32 i = 0; i < instance.GetMaterialOverrideCount(); ++i)
    {
        const GFXMaterialOverride &o = instance.GetMaterialOverride(i);
        if (o.bits & ~kBakedOverrideBits)
            return false;
        // A replaced map in one slot is enough to refuse the child, because only numbers can be
        // baked into vertices, not another texture.
        for (u32 slot = 0; slot < GFXMaterialOverride::kSlotCount; ++slot)
        {
            if (o.mapKinds[slot] || o.maps[slot])
                return false;
        }
    }
    return true;
}

// A plain static shape: a shape attribute and nothing that moves, lights or draws otherwise,
// an unskinned mesh without curves, lightmap coordinates or overrides beyond its texture
// coordinates.
bool CanCombine(const Object *child)
{
    if (!child || !child->HasAttributes(Object::kAttributeShape) ||
        child->HasAttributes(kRefusedAttributes) || (child->flags & kControllerFlags))
        return false;
    const ObjectShapeAttributes *shape = GetShape(child);
    if (!shape || (shape->flags & ObjectShapeAttributes::kFlagCurves))
        return false;
    const GFXMeshInstance *instance = shape->GetMeshInstance();
    // A shape without a mesh instance is accepted: it adds no geometry, but its sensors are still
    // copied and its collider still counts.
    if (!instance)
        return true;
    if (instance->GetMesh() && (instance->GetMesh()->GetMeshFlags() & GFXMesh::kFlagSkinned))
        return false;
    return !(instance->GetState() & GFXMeshInstance::kStateLightmapUVs) && OverridesOnlyTexCoords(*instance);
}

// The first subset of the combined mesh that can take the child subset's vertices, else a new
// one; -1 when none can be had.
s32 FindTargetSubset(GFXMesh &mesh, GFXMeshInstance &instance, const GFXMeshSubset &from,
                     GFXMaterial *material, const GFXVertexBuffer *fromColors)
{
    // The child subset must have a vertex buffer; CombineChildMeshes skips those that have none or
    // an empty one.
    const GFXVertexBuffer *vertices = from.GetVertexBuffer();
    for (u32 i = 0; i < mesh.GetSubsetCount(); ++i)
    {
        const GFXMeshSubset &subset = *mesh.GetSubset(i);
        const GFXVertexBuffer *own = subset.GetVertexBuffer();
        // Sharing needs the same vertex format, the same material, and agreement on having indices
        // and on having vertex colours, since one subset has a single setting for each. The sum is
        // taken in 64 bits so that it cannot wrap. For example, 40000 + 20000 vertices share a
        // subset, while 40000 + 30000 exceed 65535 and the search goes on.
        if (own && own->GetFormat() == vertices->GetFormat() &&
            (subset.GetIndexBuffer() != nullptr) == (from.GetIndexBuffer() != nullptr) &&
            instance.GetSubsetMaterial(i) == material &&
            (instance.GetVertexColors(i) != nullptr) == (fromColors != nullptr) &&
            u64(own->GetVertexCount()) + vertices->GetVertexCount() < kMaxSubsetVertices)
            return s32(i);
    }
    if (!mesh.AddSubset())
        return -1;
    return s32(mesh.GetSubsetCount() - 1);
}

// Grows `buffer` by `count` vertices, or makes it with the format; false when it cannot.
bool GrowVertices(GFXVertexBuffer *&buffer, u8 format, u32 count, u32 &first)
{
    if (buffer)
    {
        // `first` tells the caller where its vertices begin: a buffer of 100 grown by 50 gives
        // first = 100 and a size of 150.
        first = buffer->GetVertexCount();
        return buffer->Resize(first + count);
    }
    first = 0;
    if (GFXVertexBuffer::Create(format, 0, 0, count, &buffer))
        return true;
    // Create may fail and still leave a buffer behind, so it is released and the caller's pointer
    // cleared. After a success on this path the caller holds the new buffer's reference and has to
    // release it.
    if (buffer)
        buffer->Release();
    buffer = nullptr;
    return false;
}

// Points straight into the buffer's memory, so writing through the result changes the vertex. With
// a stride of 32 and a component offset of 12, vertex 3 is found at byte 108. Callers check
// HasComponent first, as the offset means nothing for a component the format lacks.
f32 *VertexFloats(GFXVertexBuffer &buffer, u32 vertex, GFXVertexComponent component)
{
    return reinterpret_cast<f32 *>(buffer.GetData() + u64(vertex) * buffer.GetStride() +
                                   buffer.GetComponentOffset(component));
}

// Exchanges the full stride byte by byte, so it works for every vertex format without knowing the
// components.
void SwapVertices(GFXVertexBuffer &buffer, u32 a, u32 b)
{
    u8 *data = buffer.GetData();
    const u32 stride = buffer.GetStride();
    for (u32 i = 0; i < stride; ++i)
    {
        const u8 t = data[u64(a) * stride + i];
        data[u64(a) * stride + i] = data[u64(b) * stride + i];
        data[u64(b) * stride + i] = t;
    }
}

// The copy of one child subset into the combined mesh.
struct SubsetCopy
{
    // From the child's space to the group's. It points at a matrix local to the loop in
    // CombineChildMeshes, so it must not be kept beyond the AppendSubset call.
    const Matrix44 *placement;
    // Set when the placement's determinant is negative.
    bool mirrored;
    // Set when the determinant is 1e-6 or more away from 1. A plain mirror, with determinant -1,
    // therefore sets this as well as `mirrored`.
    bool scaled;
    // The child's texture-coordinate offset and scale, when it overrides them.
    bool bakeTexCoords;
    // Offset and scale are used only while bakeTexCoords is set; the defaults leave a coordinate
    // unchanged.
    f32 uvOffset[2] = {0.0f, 0.0f};
    f32 uvScale[2] = {1.0f, 1.0f};
};

// Adds the child's vertices, colours and indices to the end of one target subset, then corrects
// the added range in place. `first`, `colorFirst` and `indexFirst` mark where each range starts,
// so what earlier children put there is not touched again. The child's own buffers are only read.
void AppendSubset(GFXMesh &mesh, GFXMeshInstance &instance, const GFXMeshSubset &from, GFXMaterial *material,
                  GFXVertexBuffer *fromColors, const SubsetCopy &copy)
{
    GFXVertexBuffer *source = from.GetVertexBuffer();
    const s32 found = FindTargetSubset(mesh, instance, from, material, fromColors);
    if (found < 0)
        return;
    const u32 index = u32(found);
    GFXMeshSubset &subset = *mesh.GetSubset(index);
    // Set before the next child is handled, because FindTargetSubset compares this material to
    // decide on sharing.
    instance.SetSubsetMaterial(index, material);
    const u32 count = source->GetVertexCount();

    GFXVertexBuffer *vertices = subset.GetVertexBuffer();
    const bool fresh = vertices == nullptr;
    u32 first = 0;
    if (!GrowVertices(vertices, source->GetFormat(), count, first))
        return;
    if (fresh)
    {
        // The subset must take its own reference before the local one is released, as `vertices`
        // is used until the end of the function.
        subset.SetVertexBuffer(vertices);
        vertices->Release();
    }
    // The placement goes into the vertex copy, while the colour copy below passes none because
    // colours do not depend on position.
    vertices->CopyFrom(source, 0, first, count, copy.placement);

    GFXVertexBuffer *colors = nullptr;
    u32 colorFirst = 0;
    if (fromColors)
    {
        colors = instance.GetVertexColors(index);
        const bool freshColors = colors == nullptr;
        // The colour buffer grows by its own count and has its own start, which need not equal
        // those of the vertex buffer.
        if (GrowVertices(colors, fromColors->GetFormat(), fromColors->GetVertexCount(), colorFirst))
        {
            colors->CopyFrom(fromColors, 0, colorFirst, fromColors->GetVertexCount(), nullptr);
            if (freshColors)
            {
                instance.SetVertexColors(index, colors);
                colors->Release();
            }
        }
        else
        {
            // Cleared so that the winding step below does not swap colours that were not added.
            colors = nullptr;
        }
    }

    GFXIndexBuffer *fromIndices = from.GetIndexBuffer();
    u32 indexFirst = 0;
    GFXIndexBuffer *indices = subset.GetIndexBuffer();
    if (fromIndices)
    {
        const u32 indexCount = fromIndices->GetIndexCount();
        bool ready = false;
        if (indices)
        {
            indexFirst = indices->GetIndexCount();
            ready = indices->Resize(indexFirst + indexCount);
        }
        else if (GFXIndexBuffer::Create(fromIndices->GetIndexSize(), 0, 0, indexCount, &indices))
        {
            subset.SetIndexBuffer(indices);
            indices->Release();
            ready = true;
        }
        else if (indices)
        {
            indices->Release();
            indices = nullptr;
        }
        // `first` goes along because the child's indices count from its own vertex 0, while its
        // vertices now start at `first`: with first = 100, index 2 has to mean vertex 102. If no
        // room could be had, the pointer is cleared and the winding step leaves the index buffer
        // alone.
        if (ready)
            indices->CopyFrom(fromIndices, 0, indexFirst, indexCount, &first);
        else
            indices = nullptr;
    }

    // Baking the offset and scale lets children with different overrides share a subset. A
    // coordinate of 0.5 with scale 2 and offset 0.25 becomes 0.25 + 0.5 * 2 = 1.25.
    if (copy.bakeTexCoords && vertices->HasComponent(kGFXVertexTexCoord0))
    {
        for (u32 v = first; v < first + count; ++v)
        {
            f32 *uv = VertexFloats(*vertices, v, kGFXVertexTexCoord0);
            uv[0] = copy.uvOffset[0] + uv[0] * copy.uvScale[0];
            uv[1] = copy.uvOffset[1] + uv[1] * copy.uvScale[1];
        }
    }
    // Normals that went through a scaling placement need unit length again: one of length 2 has
    // squared = 4 and is multiplied by 0.5.
    if (copy.scaled && vertices->HasComponent(kGFXVertexNormal))
    {
        for (u32 v = first; v < first + count; ++v)
        {
            f32 *n = VertexFloats(*vertices, v, kGFXVertexNormal);
            const f32 squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // A normal of almost no length has no direction to restore, and dividing by its length
            // would blow it up.
            if (squared <= 1e-10f)
                continue;
            const f32 inverse = 1.0f / std::sqrt(squared);
            n[0] *= inverse;
            n[1] *= inverse;
            n[2] *= inverse;
        }
    }
    // A mirroring placement turns the faces inside out: reverse the winding of what was added.
    if (copy.mirrored)
    {
        if (indices && fromIndices)
        {
            const u32 size = indices->GetIndexSize();
            u8 *data = indices->GetData();
            // Swapping the first and third index turns triangle 0, 1, 2 into 2, 1, 0. The bytes
            // are exchanged one at a time, so the index size does not matter, and the `t + 2`
            // bound leaves an incomplete last triple alone.
            for (u32 t = indexFirst; t + 2 < indices->GetIndexCount(); t += 3)
            {
                for (u32 b = 0; b < size; ++b)
                {
                    const u8 keep = data[u64(t) * size + b];
                    data[u64(t) * size + b] = data[u64(t + 2) * size + b];
                    data[u64(t + 2) * size + b] = keep;
                }
            }
        }
        else if (!fromIndices)
        {
            // Without indices the order of the vertices is the winding, so whole vertices trade
            // places. Their colours must move with them, or two corners would exchange colours;
            // the bound covers a colour buffer shorter than the vertex buffer.
            for (u32 v = first; v + 2 < first + count; v += 3)
            {
                SwapVertices(*vertices, v, v + 2);
                if (colors && colorFirst + (v - first) + 2 < colors->GetVertexCount())
                    SwapVertices(*colors, colorFirst + (v - first), colorFirst + (v - first) + 2);
            }
        }
    }
}
} // namespace

// Checks the target and all children before creating anything, so a refusal up to that point
// leaves the target unchanged. Then it makes the mesh, appends each child in the group's space and
// gives the target the group's local transform. The group and its children keep their meshes.
bool Object::CombineChildMeshes(Object *target, const String &meshName, bool temporary)
{
    if (!target || target == this || (temporary ? !target->IsRuntimeObject() : meshName.IsEmpty()))
        return false;
    const ObjectGroupAttributes *group = GetGroupAttributes();
    // The mask must equal the group bit exactly: a group with any further attribute is refused.
    if (attributeMask != kAttributeGroup || !group || group->GetChildCount() == 0)
        return false;
    u32 colliders = 0;
    bool sensors = false;
    for (u32 i = 0; i < group->GetChildCount(); ++i)
    {
        const Object *child = group->GetChildAt(i);
        if (!CanCombine(child))
            return false;
        colliders += child->HasAttributes(kAttributeCollider) ? 1 : 0;
        sensors = sensors || child->HasAttributes(kAttributeSensor);
    }
    // All children have a collider or none has, because the target gets a single collider
    // attribute for the combined result. With 5 children, counts of 0 and 5 pass and 3 is refused.
    // Sensors may be mixed, since they are copied one by one.
    if (colliders != 0 && colliders != group->GetChildCount())
        return false;

    // The placements below read the global matrices of this group and its children, which have to
    // be current by then.
    UpdateTransforms(true);
    ResourceFactory *factory = ResourceContext::Get().factory;
    Resource *made = !factory    ? nullptr
                     : temporary ? factory->CreateTemporaryResource(kResourceMesh)
                                 : factory->CreateResource(kResourceMesh, meshName);
    // From here on this function holds a reference to the mesh and must release it on each way
    // out.
    GFXMesh *mesh = static_cast<GFXMesh *>(made);
    if (!mesh)
        return false;
    target->CreateAttributes(kAttributeShape | (sensors ? (u32)kAttributeSensor : 0u), true);
    ObjectShapeAttributes *shape = GetShape(target);
    ObjectSensorAttributes *targetSensors =
        static_cast<ObjectSensorAttributes *>(target->GetAttribute(kKindSensor));
    // The mesh instance is fetched after SetMesh has succeeded, and missing sensors count as a
    // failure only when some child has any.
    if (!shape || !shape->SetMesh(mesh) || !shape->GetMeshInstance() || (sensors && !targetSensors))
    {
        mesh->Release();
        return false;
    }
    GFXMeshInstance &instance = *shape->GetMeshInstance();

    for (u32 i = 0; i < group->GetChildCount(); ++i)
    {
        const Object *child = group->GetChildAt(i);
        Matrix44 placement;
        // Takes the child into the group's space: with the group at x = 10 and the child at x =
        // 12, both unrotated and unscaled, the placement moves vertices by 2. The group's own
        // position comes back through the target's transform at the end.
        placement.Multiply(transform.inverseGlobalMatrix, child->transform.globalMatrix);
        if (const ObjectSensorAttributes *childSensors =
                static_cast<const ObjectSensorAttributes *>(child->GetAttribute(kKindSensor)))
        {
            // Sensors are copied before the mesh test below, so a child without a mesh still
            // passes its sensors on.
            for (u32 s = 0; targetSensors && s < childSensors->GetSensorCount(); ++s)
            {
                s32 index = -1;
                targetSensors->CopySensorFrom(*child, s, &placement, index);
            }
        }
        const GFXMeshInstance *childInstance = GetShape(child)->GetMeshInstance();
        const GFXMesh *childMesh = childInstance ? childInstance->GetMesh() : nullptr;
        if (!childMesh)
            continue;
        const f32 determinant = placement.Determinant();
        SubsetCopy copy;
        copy.placement = &placement;
        // A scale of (-1, 1, 1) gives determinant -1, which is mirrored; a uniform scale of 2
        // gives 8, which is scaled only.
        copy.mirrored = determinant < 0.0f;
        copy.scaled = std::fabs(determinant - 1.0f) >= 1e-6f;
        for (u32 k = 0; k < childMesh->GetSubsetCount(); ++k)
        {
            const GFXMeshSubset &subset = *childMesh->GetSubset(k);
            if (!subset.GetVertexBuffer() || subset.GetVertexBuffer()->GetVertexCount() == 0)
                continue;
            // `copy` is reused for all subsets of the child, so the answer for the previous one
            // must not carry over to a subset without an override entry.
            copy.bakeTexCoords = false;
            if (k < childInstance->GetMaterialOverrideCount())
            {
                const GFXMaterialOverride &o = childInstance->GetMaterialOverride(k);
                copy.uvOffset[0] =
                    (o.bits & GFXMaterialOverride::kBitEffectMap0UVOffset) ? o.effectMap0UVOffset[0] : 0;
                copy.uvOffset[1] =
                    (o.bits & GFXMaterialOverride::kBitEffectMap0UVOffset) ? o.effectMap0UVOffset[1] : 0;
                copy.uvScale[0] =
                    (o.bits & GFXMaterialOverride::kBitEffectMap0UVScale) ? o.effectMap0UVScale[0] : 1;
                copy.uvScale[1] =
                    (o.bits & GFXMaterialOverride::kBitEffectMap0UVScale) ? o.effectMap0UVScale[1] : 1;
                // A missing override bit stands for offset 0 or scale 1. When all four values come
                // out neutral, the pass over the vertices is skipped.
                copy.bakeTexCoords = copy.uvOffset[0] != 0.0f || copy.uvOffset[1] != 0.0f ||
                                     copy.uvScale[0] != 1.0f || copy.uvScale[1] != 1.0f;
            }
            AppendSubset(*mesh, instance, subset, childInstance->GetSubsetMaterial(k),
                         childInstance->GetVertexColors(k), copy);
        }
    }
    // Created only after the loop, when the mesh already has its geometry.
    if (colliders)
        target->CreateAttributes(kAttributeCollider, true);
    mesh->UpdateBoundingVolumes();

    // The vertices are in the group's space, so the target needs the group's local transform to
    // show them where the children stood. This holds when both have the same parent space.
    Transform &placed = target->transform;
    placed.SetTranslation(transform.translation, Transform::kParentSpace);
    placed.SetRotation(transform.rotation, Transform::kParentSpace);
    // The scale is written directly, so the flag and the invalidation have to be set by hand
    // before the transforms are updated.
    placed.scale = transform.scale;
    placed.flags |= Transform::kHasScale;
    placed.InvalidateHierarchy();
    target->UpdateTransforms(true);
    // Drops the creation reference; the target's shape goes on using the mesh through its own.
    mesh->Release();
    return true;
}
