// SceneEditorState: mesh split: the triangles selected in mesh edit and the other triangles
// of the edited subset become two new meshes.
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// What a split copies of a vertex, each where the format has it. Colours, skin data and
// the rest stay as a new buffer starts: zero.
const struct
{
    GFXVertexComponent component;
    u8 size;
} kSplitComponents[] = {{kGFXVertexPosition, 12},
                        {kGFXVertexNormal, 12},
                        {kGFXVertexTexCoord0, 8},
                        {kGFXVertexTexCoord1, 8},
                        {kGFXVertexTexCoord2, 8}};
const u32 kSplitComponentCount = sizeof(kSplitComponents) / sizeof(kSplitComponents[0]);

// The byte runs of a vertex that a split copies; components that follow each other in the
// layout share one run, so the common layouts copy a vertex in one or two moves.
struct SplitRuns
{
    u8 offsets[kSplitComponentCount];
    u8 sizes[kSplitComponentCount];
    u32 count;
};

SplitRuns SplitRunsOf(const GFXVertexBuffer &buffer)
{
    SplitRuns runs = {};
    for (const auto &entry : kSplitComponents)
    {
        const s8 offset = buffer.GetComponentOffset(entry.component);
        if (offset < 0)
            continue;
        const u32 last = runs.count - 1;
        if (runs.count && runs.offsets[last] + runs.sizes[last] == offset)
        {
            runs.sizes[last] = u8(runs.sizes[last] + entry.size);
            continue;
        }
        runs.offsets[runs.count] = u8(offset);
        runs.sizes[runs.count] = entry.size;
        ++runs.count;
    }
    return runs;
}

// The three vertices of a triangle from one buffer into another of the same layout.
void CopyTriangle(const SplitRuns &runs, u32 stride, const u8 *from, u8 *to)
{
    for (u32 v = 0; v < 3; ++v, from += stride, to += stride)
    {
        for (u32 r = 0; r < runs.count; ++r)
            std::memcpy(to + runs.offsets[r], from + runs.offsets[r], runs.sizes[r]);
    }
}

GFXMesh *MeshOf(const Object *object)
{
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    return shape ? shape->GetMesh() : nullptr;
}

// One mark per triangle of the subset, in the order it draws them, set for the selected
// ones; `selected` counts the marks set. Repeated numbers count once and numbers beyond the
// subset are passed over, so the marks always agree with the triangles that exist. False
// when the marks cannot be had.
bool MarkTriangles(const GFXMeshSubset &subset, const Array<u32> &numbers, Array<u8> &marks, u32 &selected)
{
    const GFXVertexBuffer *vertices = subset.GetVertexBuffer();
    const GFXIndexBuffer *indices = subset.GetIndexBuffer();
    const u32 corners = !vertices ? 0 : indices ? indices->GetIndexCount() : vertices->GetVertexCount();
    const u32 triangles = corners / 3;
    selected = 0;
    if (!triangles)
        return true;
    if (!marks.SetCapacity(triangles))
        return false;
    std::memset(marks.items, 0, triangles);
    marks.count = triangles;
    for (u32 i = 0; i < numbers.count; ++i)
    {
        const u32 k = numbers.items[i];
        if (k < triangles && !marks.items[k])
        {
            marks.items[k] = 1;
            ++selected;
        }
    }
    return true;
}

// A new mesh registered under the name, of one subset with a buffer of `vertexCount`
// vertices of the format; without vertices the subset stays without a buffer, as an empty
// buffer could not be locked. Null, with whatever was made released, on any failure.
GFXMesh *NewSplitMesh(ResourceFactory &factory, const String &name, u8 format, u32 vertexCount)
{
    GFXMesh *mesh = static_cast<GFXMesh *>(factory.CreateResource(kResourceMesh, name));
    GFXMeshSubset *subset = mesh ? mesh->AddSubset() : nullptr;
    bool made = subset != nullptr;
    if (made && vertexCount)
    {
        GFXVertexBuffer *vertices = nullptr;
        made = GFXVertexBuffer::Create(format, kGFXBufferStatic, 0, vertexCount, &vertices);
        if (made)
            subset->SetVertexBuffer(vertices);
        if (vertices)
            vertices->Release();
    }
    if (!made && mesh)
    {
        mesh->Release();
        mesh = nullptr;
    }
    return mesh;
}

// Whether the buffer (null: a subset without vertices) is open for writing; a failed lock
// answers false.
bool LockForWriting(GFXVertexBuffer *buffer)
{
    return !buffer || buffer->Lock(kGFXLockWrite, 0, 0, 0);
}

void Unlock(GFXVertexBuffer *buffer)
{
    if (buffer)
        buffer->Unlock();
}

void ReleaseMesh(GFXMesh *&mesh)
{
    if (mesh)
        mesh->Release();
    mesh = nullptr;
}

// The two meshes of a split of the source, which is locked for reading: each triangle goes,
// in its order, to the selected mesh when marked and to the rest mesh otherwise. False, with
// both meshes released and null, when one cannot be made or locked.
bool MakeSplitMeshes(ResourceFactory &factory, const GFXVertexBuffer &source, const Array<u8> &marks,
                     u32 selected, const String &restName, const String &selectedName, GFXMesh *&rest,
                     GFXMesh *&chosen)
{
    const u8 format = source.GetFormat();
    rest = NewSplitMesh(factory, restName, format, 3 * (marks.count - selected));
    chosen = rest ? NewSplitMesh(factory, selectedName, format, 3 * selected) : nullptr;
    GFXVertexBuffer *restVertices = rest ? rest->GetSubset(0)->GetVertexBuffer() : nullptr;
    GFXVertexBuffer *chosenVertices = chosen ? chosen->GetSubset(0)->GetVertexBuffer() : nullptr;
    bool locked = chosen && LockForWriting(chosenVertices);
    if (locked && !LockForWriting(restVertices))
    {
        Unlock(chosenVertices);
        locked = false;
    }
    if (!locked)
    {
        ReleaseMesh(chosen);
        ReleaseMesh(rest);
        return false;
    }

    const SplitRuns runs = SplitRunsOf(source);
    const u32 stride = source.GetStride();
    const u8 *from = source.GetLockPointer();
    u8 *toChosen = chosenVertices->GetLockPointer();
    u8 *toRest = restVertices ? restVertices->GetLockPointer() : nullptr;
    for (u32 k = 0; k < marks.count; ++k, from += 3 * stride)
    {
        u8 *&to = marks.items[k] ? toChosen : toRest;
        CopyTriangle(runs, stride, from, to);
        to += 3 * stride;
    }
    Unlock(chosenVertices);
    Unlock(restVertices);
    rest->RebuildSubsets();
    chosen->RebuildSubsets();
    return true;
}
} // namespace

bool SceneEditorState::SplitMesh(GFXMesh **outRest, GFXMesh **outSelected, const String &restName,
                                 const String &selectedName)
{
    if (!selectedTriangles.count || !meshEditObject || !outRest || !outSelected)
        return false;
    GFXMesh *edited = MeshOf(meshEditObject);
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!edited || !factory || pickedSubset < 0 || u32(pickedSubset) >= edited->GetSubsetCount())
        return false;
    GFXMeshSubset *subset = edited->GetSubset(u32(pickedSubset));
    Array<u8> marks;
    u32 selected = 0;
    if (!MarkTriangles(*subset, selectedTriangles, marks, selected) || !selected)
        return false;

    // Triangle numbers follow the index buffer: one vertex per index makes them three
    // consecutive vertices. A subset that cannot be expanded is left as it was.
    const bool expanded = subset->GetIndexBuffer() != nullptr;
    if (expanded)
    {
        subset->ExpandIndexedVertices();
        if (subset->GetIndexBuffer())
            return false;
    }
    GFXVertexBuffer *source = subset->GetVertexBuffer();
    GFXMesh *rest = nullptr, *chosen = nullptr;
    bool made = false;
    if (source->Lock(kGFXLockRead, 0, 0, 0))
    {
        made = MakeSplitMeshes(*factory, *source, marks, selected, restName, selectedName, rest, chosen);
        source->Unlock();
    }
    // An expanded subset is indexed again, also when the split failed after expanding it.
    if (made || expanded)
        edited->RebuildSubsets();
    if (!made)
        return false;
    *outRest = rest;
    *outSelected = chosen;
    return true;
}
