// SceneEditorState: the mesh edit of edit mode 14: the edited shape, its working copy with
// an overlay mesh of the selected triangles, and the triangle toggle.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
ObjectShapeAttributes *ShapeOf(const Object *object)
{
    return object ? static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape)) : nullptr;
}

// A subset of the object's mesh, null when there is none.
GFXMeshSubset *SubsetOf(const Object *object, u32 subset)
{
    const ObjectShapeAttributes *shape = ShapeOf(object);
    const GFXMesh *mesh = shape ? shape->GetMesh() : nullptr;
    return mesh && subset < mesh->GetSubsetCount() ? mesh->GetSubset(subset) : nullptr;
}

// The vertex buffer of a subset of the object's mesh, null when there is none.
GFXVertexBuffer *VerticesOf(const Object *object, u32 subset)
{
    const GFXMeshSubset *found = SubsetOf(object, subset);
    return found ? found->GetVertexBuffer() : nullptr;
}

// The triangle's three vertex indices, through the index buffer when there is one; false
// when the triangle or a corner lies beyond the buffers.
bool ReadCorners(const GFXMeshSubset &subset, u32 triangle, u32 vertexCount, u32 corners[3])
{
    const u64 first = (u64)triangle * 3;
    GFXIndexBuffer *indices = subset.GetIndexBuffer();
    if (indices)
    {
        if (first + 3 > indices->GetIndexCount() || !indices->Lock(kGFXLockRead, 0, 0, 0))
            return false;
        bool read = true;
        for (u32 k = 0; k < 3; ++k)
            read = indices->ReadLockedIndex((u32)first + k, corners[k]) && read;
        indices->Unlock();
        if (!read)
            return false;
    }
    else
    {
        if (first + 3 > vertexCount)
            return false;
        for (u32 k = 0; k < 3; ++k)
            corners[k] = (u32)first + k;
    }
    return corners[0] < vertexCount && corners[1] < vertexCount && corners[2] < vertexCount;
}

// The components an overlay vertex takes from its source vertex, with their sizes.
const struct
{
    GFXVertexComponent component;
    u32 size;
} kCopiedComponents[] = {{kGFXVertexPosition, 12},
                         {kGFXVertexNormal, 12},
                         {kGFXVertexTexCoord0, 8},
                         {kGFXVertexTexCoord1, 8},
                         {kGFXVertexTexCoord2, 8}};

void CopyVertex(const GFXVertexBuffer &source, const u8 *from, const GFXVertexBuffer &overlay, u8 *to)
{
    for (const auto &entry : kCopiedComponents)
    {
        const s8 in = source.GetComponentOffset(entry.component);
        const s8 out = overlay.GetComponentOffset(entry.component);
        if (in >= 0 && out >= 0)
            std::memcpy(to + out, from + in, entry.size);
    }
}

bool SamePosition(const u8 *a, const u8 *b)
{
    f32 pa[3], pb[3];
    std::memcpy(pa, a, sizeof(pa));
    std::memcpy(pb, b, sizeof(pb));
    for (u32 k = 0; k < 3; ++k)
    {
        if (!(std::fabs(pa[k] - pb[k]) <= 1e-6f))
            return false;
    }
    return true;
}
} // namespace

void SceneEditorState::SetMeshEditObject(Object *object)
{
    if (!object)
    {
        if (meshEditCopy)
        {
            selectedTriangles.Clear(true);
            meshEditObject = nullptr;
        }
        return;
    }
    if (object == meshEditObject || !object->HasAttributes(Object::kAttributeShape) || !ShapeOf(object))
        return;
    selectedTriangles.Clear(true);
    meshEditObject = object;
    if (!meshEditCopy)
    {
        ObjectFactory *factory = WorldContext::Get().objectFactory;
        meshEditCopy = factory ? factory->CreateObject(object->attributeMask, 0) : nullptr;
        if (!meshEditCopy)
            return;
    }
    meshEditCopy->CopyFrom(*object, true);
    ObjectShapeAttributes *copyShape = ShapeOf(meshEditCopy);
    if (!copyShape)
        return;
    copyShape->DestroyMeshInstance();

    const GFXVertexBuffer *source = VerticesOf(object, 0);
    ResourceFactory *resources = ResourceContext::Get().factory;
    GFXMesh *overlay =
        resources ? static_cast<GFXMesh *>(resources->CreateTemporaryResource(kResourceMesh)) : nullptr;
    if (!overlay)
        return;
    GFXMeshSubset *subset = overlay->AddSubset();
    GFXVertexBuffer *vertices = nullptr;
    if (subset && source &&
        GFXVertexBuffer::Create(source->GetFormat(), kGFXBufferDynamic, 0, source->GetVertexCount(),
                                &vertices))
    {
        vertices->SetUsedCount(0);
        subset->SetVertexBuffer(vertices);
    }
    if (vertices)
        vertices->Release();
    copyShape->SetMesh(overlay);
    // The copy's mesh instance is the overlay's only holder.
    overlay->Release();
}

void SceneEditorState::ToggleTriangleSelection(s32 subset, u32 triangle)
{
    if (subset < 0 || subset != pickedSubset || !meshEditObject)
        return;
    GFXVertexBuffer *overlay = VerticesOf(meshEditCopy, 0);
    const GFXMeshSubset *sourceSubset = SubsetOf(meshEditObject, (u32)subset);
    GFXVertexBuffer *source = sourceSubset ? sourceSubset->GetVertexBuffer() : nullptr;
    if (!overlay || !source || overlay == source)
        return;
    u32 corners[3];
    if (!ReadCorners(*sourceSubset, triangle, source->GetVertexCount(), corners))
        return;
    const bool removal = [&]
    {
        for (u32 i = 0; i < selectedTriangles.count; ++i)
        {
            if (selectedTriangles.items[i] == triangle)
                return true;
        }
        return false;
    }();
    const u32 used = overlay->GetUsedCount();
    const u32 capacity = overlay->GetVertexCount();
    // An addition needs three free vertices; the overlay does not grow.
    if (!removal && (used > capacity || capacity - used < 3))
        return;
    if (!overlay->Lock(kGFXLockReadWrite, 0, 0, 0))
        return;
    if (!source->Lock(kGFXLockRead, 0, 0, 0))
    {
        overlay->Unlock();
        return;
    }
    const u32 inStride = source->GetStride(), outStride = overlay->GetStride();
    const u8 *in = source->GetLockPointer();
    u8 *out = overlay->GetLockPointer();
    bool changed = false;
    if (removal)
    {
        const s8 inPosition = source->GetComponentOffset(kGFXVertexPosition);
        const s8 outPosition = overlay->GetComponentOffset(kGFXVertexPosition);
        const u32 inUse = used < capacity ? used : capacity;
        for (u32 k = 0; inPosition >= 0 && outPosition >= 0 && k + 3 <= inUse && !changed; k += 3)
        {
            bool match = true;
            for (u32 c = 0; c < 3 && match; ++c)
                match = SamePosition(out + (k + c) * outStride + outPosition,
                                     in + corners[c] * inStride + inPosition);
            if (!match)
                continue;
            std::memmove(out + k * outStride, out + (k + 3) * outStride, (inUse - k - 3) * outStride);
            changed = true;
        }
    }
    else
    {
        for (u32 c = 0; c < 3; ++c)
            CopyVertex(*source, in + corners[c] * inStride, *overlay, out + (used + c) * outStride);
        changed = true;
    }
    source->Unlock();
    overlay->Unlock();
    if (!changed)
        return;
    if (removal)
    {
        overlay->SetUsedCount(used - 3 < capacity ? used - 3 : capacity);
        selectedTriangles.Remove(triangle);
    }
    else
    {
        overlay->SetUsedCount(used + 3);
        selectedTriangles.Add(triangle);
    }
    meshEditCopy->UpdateTransforms(true);
}
