// Renderer: geometry batching. Many tiny static subsets of one material are copied on the
// CPU into shared dynamic buffers, already in world space, and drawn with one call.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Positions in batchLimits. The first two bound the shared buffers as a whole; the last two
// describe the largest single subset and give the reserve that AppendToBatch keeps free.
enum BatchLimit : u32
{
    kVertexCapacity = 0,
    kIndexCapacity = 1,
    kSubsetVertexLimit = 2,
    kSubsetIndexLimit = 3,
};
// The room test keeps this many subsets of the largest size in reserve.
constexpr u32 kReservedSubsets = 8;
// The slots of the batch vertex buffers, by format.
constexpr u8 kSlotFormats[5] = {1, 15, 8, 17, 18};
// Material flags that keep a subset out of batches: lit by dynamic lights; overridden maps.
constexpr u32 kMaterialDynamicLights = 0x1000;
// Looked at only for instances whose override state is set; without that state the flag does not
// keep a subset out.
constexpr u32 kMaterialOverrideMaps = 0x100;
// Override bits a batched subset may have: its texture offset and scale, applied per vertex.
constexpr u16 kBatchableOverrideBits =
    GFXMaterialOverride::kBitEffectMap0UVOffset | GFXMaterialOverride::kBitEffectMap0UVScale;
// Used for a vertex that has a place for colour in the batch but no colour in its source.
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

// How the model matrix moves vertices: its upper 3x3 exactly the identity, a rotation
// (determinant 1), or anything else, whose normals must be normalised again.
enum TransformClass
{
    // Positions are only shifted and normals are copied unchanged, which spares the matrix work
    // for each vertex.
    kTranslationOnly,
    kRigid,
    kScaling,
};

// Decides once per subset how much work each vertex needs. A uniform scale of 2 has determinant 8
// and counts as scaling; a mirror has determinant -1 and does too, so its normals are normalised
// again.
TransformClass Classify(const Matrix44 &m)
{
    // The comparison is exact on purpose: a matrix that is merely close to the identity takes the
    // general path, which handles it in full, so no small rotation is dropped.
    if (m.m[0] == 1.0f && m.m[1] == 0.0f && m.m[2] == 0.0f && m.m[4] == 0.0f && m.m[5] == 1.0f &&
        m.m[6] == 0.0f && m.m[8] == 0.0f && m.m[9] == 0.0f && m.m[10] == 1.0f)
        return kTranslationOnly;
    const f32 det = m.m[0] * (m.m[5] * m.m[10] - m.m[9] * m.m[6]) -
                    m.m[4] * (m.m[1] * m.m[10] - m.m[9] * m.m[2]) +
                    m.m[8] * (m.m[1] * m.m[6] - m.m[5] * m.m[2]);
    return std::fabs(det - 1.0f) < 1e-6f ? kRigid : kScaling;
}

// Component offsets of a layout, -1 when absent.
struct Layout
{
    s32 position;
    s32 normal;
    s32 texCoord;
    s32 colour;
    u32 stride;

    // The offsets are asked for once per append, so the vertex loop only has to add them.
    explicit Layout(const GFXVertexBuffer *buffer)
        : position(buffer->GetComponentOffset(kGFXVertexPosition)),
          normal(buffer->GetComponentOffset(kGFXVertexNormal)),
          texCoord(buffer->GetComponentOffset(kGFXVertexTexCoord0)),
          colour(buffer->GetComponentOffset(kGFXVertexColor)), stride(buffer->GetStride())
    {
    }
};

// Copies bytes because a vertex component need not lie at an address aligned for floats. The
// caller must have checked that the offset is not -1.
Vector3 ReadVector(const u8 *vertex, s32 offset)
{
    Vector3 v;
    std::memcpy(&v, vertex + offset, sizeof(v));
    return v;
}

void WriteVector(u8 *vertex, s32 offset, const Vector3 &v)
{
    std::memcpy(vertex + offset, &v, sizeof(v));
}

// Any size other than 4 is read as 16 bits; BatchHasRoomFor has turned down sizes other than 2 and
// 4 before an append gets here.
u32 ReadIndex(const u8 *indices, u8 size, u32 i)
{
    if (size == 4)
    {
        u32 value;
        std::memcpy(&value, indices + 4u * i, 4);
        return value;
    }
    u16 value;
    std::memcpy(&value, indices + 2u * i, 2);
    return value;
}

void WriteIndex(u8 *indices, u8 size, u32 i, u32 value)
{
    if (size == 4)
    {
        std::memcpy(indices + 4u * i, &value, 4);
        return;
    }
    // Only the low 16 bits are kept, so the rebased index must be below 65536 when the batch uses
    // 2-byte indices, as CreateBatchBuffers makes them.
    const u16 narrow = u16(value);
    std::memcpy(indices + 2u * i, &narrow, 2);
}

// The number of source indices, 0 without an index buffer.
u32 IndexCountOf(const GFXIndexBuffer *indices)
{
    return indices ? indices->GetIndexCount() : 0;
}
} // namespace

// Null means either that the format has no slot or that its buffer was not created. AppendToBatch
// treats both alike and appends nothing.
GFXVertexBuffer *Renderer::GetBatchVertexBuffer(u8 format) const
{
    for (u32 i = 0; i < 5; ++i)
    {
        if (kSlotFormats[i] == format)
            return batchVertices[i];
    }
    return nullptr;
}

// Creates only what is missing, so it can be called again. The result is true even when a creation
// failed: the slot then stays null and entries that need it are drawn by themselves.
bool Renderer::CreateBatchBuffers()
{
    if (!batchIndices)
    {
        GFXIndexBuffer *created = nullptr;
        const bool ok =
            GFXIndexBuffer::Create(2, kGFXBufferDynamic, 0, batchLimits[kIndexCapacity], &created);
        if (ok)
        {
            // The draw count doubles as the fill position of the batch, so a new buffer must start
            // at zero. The used count of the vertex buffers serves the same way.
            created->SetDrawCount(0);
            batchIndices = created;
        }
        else if (created)
        {
            // A failed creation can still hand back an object, which is released here so that it
            // does not leak.
            created->Release();
        }
    }
    const bool reversed = device && device->UsesAlternativeVertexFormats();
    // Two of the five slots are filled: formats 1 and 15 normally, 17 and 18 when the device uses
    // the alternative formats.
    const u32 slots[2] = {reversed ? 3u : 0u, reversed ? 4u : 1u};
    for (u32 slot : slots)
    {
        if (batchVertices[slot])
            continue;
        GFXVertexBuffer *created = nullptr;
        if (GFXVertexBuffer::Create(kSlotFormats[slot], kGFXBufferDynamic, 0, batchLimits[kVertexCapacity],
                                    &created))
        {
            created->SetUsedCount(0);
            batchVertices[slot] = created;
        }
        else if (created)
        {
            created->Release();
        }
    }
    return true;
}

void Renderer::DestroyBatchBuffers()
{
    if (batchIndices)
        batchIndices->Release();
    batchIndices = nullptr;
    for (GFXVertexBuffer *&buffer : batchVertices)
    {
        if (buffer)
            buffer->Release();
        buffer = nullptr;
    }
    // The current pointers only alias the buffers released above and hold no reference of their
    // own, so they are dropped without a release.
    batchCurrentVertices = nullptr;
    batchCurrentIndices = nullptr;
    batchOpen = 0;
}

// Sets the fill positions back to zero and forgets the current buffers, so the next append chooses
// its format afresh. It leaves batchOpen alone; the callers clear that themselves.
void Renderer::ResetBatch()
{
    if (batchCurrentIndices)
    {
        batchCurrentIndices->SetDrawCount(0);
        batchCurrentIndices = nullptr;
    }
    if (batchCurrentVertices)
    {
        batchCurrentVertices->SetUsedCount(0);
        batchCurrentVertices = nullptr;
    }
}

// Lets through only subsets whose whole appearance survives the copy made by AppendToBatch, which
// carries position, normal, one texture coordinate and colour.
bool Renderer::IsBatchable(GFXMeshInstance *instance, u32 subset, GFXMaterial *material, f32 opacity) const
{
    GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    if (!mesh || subset >= mesh->GetSubsetCount() || !material)
        return false;
    GFXVertexBuffer *vertices = mesh->GetSubset(subset)->GetVertexBuffer();
    if (!vertices || vertices->GetVertexCount() > batchLimits[kSubsetVertexLimit])
        return false;
    const u8 format = vertices->GetFormat();
    if (format != 1 && format != 15 && format != 17 && format != 18)
        return false;
    // The batch vertex has a single texture coordinate filled in, so separate lightmap coordinates
    // would be lost.
    if ((material->GetFlags1() & kMaterialDynamicLights) || instance->GetLightmapUVs(subset))
        return false;
    if (instance->GetState() & GFXMeshInstance::kStateOverrides)
    {
        // One draw call has one set of overrides. Offset and scale are worked into the vertices,
        // but any other override bit would have to hold for the whole batch.
        if (subset < instance->GetMaterialOverrideCount() &&
            (instance->GetMaterialOverride(subset).bits & ~kBatchableOverrideBits) != 0)
            return false;
        if (material->GetFlags1() & kMaterialOverrideMaps)
            return false;
    }
    // The append applies just the model matrix, so vertices that also depend on bones cannot be
    // copied this way.
    if (instance->GetState() & GFXMeshInstance::kStateSkinned)
        return false;
    return opacity > 0.999999f;
}

// Looks one entry ahead: the answer is whether this entry and the next may share a draw call. The
// last entry of a list therefore never extends, which is what closes a run.
bool Renderer::CanExtendBatch(const Array<RendererDrawEntry> &list, u32 index, bool opaque) const
{
    // An entry that receives a projected texture is drawn by itself.
    if (device->projectorsEnabled || index + 1 >= list.count)
        return false;
    const RendererDrawEntry &entry = list.items[index];
    const RendererDrawEntry &next = list.items[index + 1];
    if (!(entry.flags & RendererDrawEntry::kBatchable) || !(next.flags & RendererDrawEntry::kBatchable))
        return false;
    // DrawBatch takes the material and the colour stream flag from the last entry alone, and the
    // batch has one vertex format, so neighbours must agree on all three.
    if (!entry.material || entry.material != next.material || entry.vertexFormat != next.vertexFormat ||
        (entry.flags & RendererDrawEntry::kColorStream) != (next.flags & RendererDrawEntry::kColorStream))
        return false;
    const GFXMeshInstance *a = static_cast<const GFXMeshInstance *>(entry.instance);
    const GFXMeshInstance *b = static_cast<const GFXMeshInstance *>(next.instance);
    if (!a || !b || !b->GetMesh() || next.subset >= b->GetMesh()->GetSubsetCount())
        return false;
    // The occlusion queries run between the dynamic occluders and the rest of the opaque
    // list: a run never spans them, so the occluders are drawn before the queries.
    if (opaque && ((a->options ^ b->options) & GFXMeshInstance::kOptionDynamicOccluder))
        return false;
    // A transparent batch is drawn with the instance opacity of its last entry, so opacities of
    // 255 and 128 cannot share one.
    return opaque || a->opacity == b->opacity;
}

// Works out what AppendToBatch would write without changing anything, and must follow the same
// rules for indexed and expanded subsets. The counts are 64-bit so that the sums cannot wrap
// around.
bool Renderer::BatchHasRoomFor(GFXVertexBuffer *source, GFXIndexBuffer *sourceIndices) const
{
    if (!source)
        return false;
    const u64 vertexCount = source->GetVertexCount();
    const u64 indexCount = IndexCountOf(sourceIndices);
    const bool open = batchCurrentVertices != nullptr;
    // A batch keeps the index kind of its first subset.
    const bool batchIndexed = open ? batchCurrentIndices != nullptr : sourceIndices != nullptr;
    const u64 usedVertices = open ? batchCurrentVertices->GetUsedCount() : 0;
    const u64 usedIndices = open && batchCurrentIndices ? batchCurrentIndices->GetDrawCount() : 0;
    // An indexed subset joining a batch without indices is written out one vertex per index: a
    // quad with 4 vertices and 6 indices takes 6 vertices.
    const bool expand = sourceIndices && !batchIndexed;
    const u64 writtenVertices = expand ? indexCount : vertexCount;
    if (usedVertices + writtenVertices > batchLimits[kVertexCapacity])
        return false;
    if (batchIndexed)
    {
        // A subset without indices that joins an indexed batch gets one consecutive index for each
        // of its vertices.
        const u64 writtenIndices = sourceIndices ? indexCount : vertexCount;
        if (usedIndices + writtenIndices > batchLimits[kIndexCapacity])
            return false;
        // The configured limit may differ from the size of the buffer actually created, so both
        // have to hold.
        if (batchIndices && usedIndices + writtenIndices > batchIndices->GetIndexCount())
            return false;
    }
    if (sourceIndices)
    {
        // Every index must name a vertex of the subset: a batch copies through them.
        const u8 *data = sourceIndices->GetData();
        const u8 size = sourceIndices->GetIndexSize();
        if (!data || (size != 2 && size != 4))
            return false;
        for (u32 i = 0; i < indexCount; ++i)
        {
            if (ReadIndex(data, size, i) >= vertexCount)
                return false;
        }
    }
    return true;
}

// Copies one subset to the end of the current batch, opening one if needed. The device's model
// matrix must already be that of this subset. The result tells whether another subset may follow,
// not whether this one was copied; BatchEntry recognises a refusal for lack of a buffer by
// batchCurrentVertices still being null.
bool Renderer::AppendToBatch(GFXVertexBuffer *source, GFXIndexBuffer *sourceIndices,
                             GFXVertexBuffer *colourStream, const f32 uvOffset[2], const f32 uvScale[2])
{
    if (!source || !BatchHasRoomFor(source, sourceIndices))
        return false;
    if (!batchCurrentVertices)
    {
        const u8 format = source->GetFormat();
        GFXVertexBuffer *target = nullptr;
        // A separate colour stream sends format 1 to 15 and format 17 to 18, the targets that
        // subsets already in 15 or 18 use as well.
        if (format == 1 || format == 15)
            target = GetBatchVertexBuffer(colourStream || format == 15 ? 15 : 1);
        else if (format == 17 || format == 18)
            target = GetBatchVertexBuffer(colourStream || format == 18 ? 18 : 17);
        else if (format == 8)
            target = GetBatchVertexBuffer(8);
        // Set before the target is checked, so a return just below can leave it pointing at the
        // index buffer; BatchEntry clears it through ResetBatch.
        batchCurrentIndices = sourceIndices ? batchIndices : nullptr;
        if (!target)
            return false;
        batchCurrentVertices = target;
    }
    GFXVertexBuffer *target = batchCurrentVertices;
    GFXIndexBuffer *indices = batchCurrentIndices;
    // The first free vertex and, on the next line, the first free index. Both are read before
    // anything is written, as the counts move on during the append.
    const u32 k = target->GetUsedCount();
    const u32 m = indices ? indices->GetDrawCount() : 0;
    const u32 sourceIndexCount = IndexCountOf(sourceIndices);
    const bool expand = sourceIndices && !indices;
    const u32 count = expand ? sourceIndexCount : source->GetVertexCount();
    const bool uvIdentity = std::fabs(uvOffset[0]) < 1e-6f && std::fabs(uvOffset[1]) < 1e-6f &&
                            std::fabs(uvScale[0] - 1.0f) < 1e-6f && std::fabs(uvScale[1] - 1.0f) < 1e-6f;

    // Indices, rebased on the subset's first batch vertex.
    if (indices)
    {
        const u32 written = sourceIndices ? sourceIndexCount : source->GetVertexCount();
        if (written && indices->Lock(kGFXLockWrite, m, written, 0))
        {
            u8 *out = indices->GetLockPointer();
            const u8 outSize = indices->GetIndexSize();
            if (sourceIndices && sourceIndices->Lock(kGFXLockRead, 0, 0, 0))
            {
                const u8 *in = sourceIndices->GetLockPointer();
                const u8 inSize = sourceIndices->GetIndexSize();
                for (u32 i = 0; i < written; ++i)
                    WriteIndex(out, outSize, i, ReadIndex(in, inSize, i) + k);
                sourceIndices->Unlock();
            }
            else if (!sourceIndices)
            {
                for (u32 i = 0; i < written; ++i)
                    WriteIndex(out, outSize, i, k + i);
            }
            const u64 active = u64(m) + written;
            indices->SetDrawCount(u32(active < indices->GetIndexCount() ? active : indices->GetIndexCount()));
            indices->Unlock();
        }
    }

    // Vertices, through the model matrix.
    const bool ownColours = colourStream == source;
    // Each lock is tried only if the one it depends on succeeded, and the flags tell the end of
    // the method which ones to undo. A colour stream that is the source itself is not locked a
    // second time; its colours are then read from the source vertex.
    bool locked = count && source->Lock(kGFXLockRead, 0, 0, 0);
    bool targetLocked = locked && target->Lock(kGFXLockWrite, k, count, 0);
    bool indicesLocked = targetLocked && expand && sourceIndices->Lock(kGFXLockRead, 0, 0, 0);
    bool coloursLocked =
        targetLocked && colourStream && !ownColours && colourStream->Lock(kGFXLockRead, 0, 0, 0);
    if (targetLocked && (!expand || indicesLocked))
    {
        const Matrix44 &model = device->modelMatrix;
        const TransformClass transform = Classify(model);
        // The translation is divided by the matrix's last element. Near zero the factor becomes 0,
        // which avoids the division and leaves the positions unshifted.
        const f32 w = std::fabs(model.m[15]) < 1e-6f ? 0.0f : 1.0f / model.m[15];
        const Vector3 offset = {model.m[12] * w, model.m[13] * w, model.m[14] * w};
        const Layout in(source), out(target);
        const Layout colours = coloursLocked ? Layout(colourStream) : in;
        const u8 *colourData = coloursLocked ? colourStream->GetLockPointer() : nullptr;
        const u32 colourCount = coloursLocked ? colourStream->GetVertexCount() : 0;
        const u8 *sourceData = source->GetLockPointer();
        const u8 *indexData = indicesLocked ? sourceIndices->GetLockPointer() : nullptr;
        const u8 indexSize = indicesLocked ? sourceIndices->GetIndexSize() : 2;
        u8 *targetData = target->GetLockPointer();
        for (u32 i = 0; i < count; ++i)
        {
            // When expanding, the index picks the source vertex, so a shared vertex is copied once
            // for each use; otherwise vertices are taken in order.
            const u32 v = indexData ? ReadIndex(indexData, indexSize, i) : i;
            const u8 *src = sourceData + u64(v) * in.stride;
            u8 *dst = targetData + u64(i) * out.stride;
            const Vector3 position = ReadVector(src, in.position);
            Vector3 normal = in.normal >= 0 ? ReadVector(src, in.normal) : Vector3{0.0f, 0.0f, 0.0f};
            if (transform == kTranslationOnly)
            {
                WriteVector(dst, out.position, position + offset);
            }
            else
            {
                WriteVector(dst, out.position, model.TransformPoint(position));
                normal = model.TransformNormal(normal);
                // A scaled matrix changes the length of the normal, which lighting expects to be
                // 1; a rotation keeps it, so the square root is spared there.
                if (transform == kScaling)
                    normal.Normalize();
            }
            if (out.normal >= 0)
                WriteVector(dst, out.normal, normal);
            if (out.texCoord >= 0)
            {
                f32 uv[2] = {0.0f, 0.0f};
                if (in.texCoord >= 0)
                    std::memcpy(uv, src + in.texCoord, sizeof(uv));
                if (!uvIdentity)
                {
                    // Scale first, then offset: a coordinate of 0.5 with scale 2 and offset 0.25
                    // becomes 1.25. DrawBatch sets a neutral transform so that this is not applied
                    // twice.
                    uv[0] = uvOffset[0] + uv[0] * uvScale[0];
                    uv[1] = uvOffset[1] + uv[1] * uvScale[1];
                }
                std::memcpy(dst + out.texCoord, uv, sizeof(uv));
            }
            if (out.colour >= 0)
            {
                // From the colour stream; a vertex it lacks keeps its own colour, or white.
                const u8 *from = nullptr;
                if (colourData && colours.colour >= 0 && v < colourCount)
                    from = colourData + u64(v) * colours.stride + colours.colour;
                else if (in.colour >= 0)
                    from = src + in.colour;
                if (from)
                    std::memcpy(dst + out.colour, from, 4);
                else
                    std::memcpy(dst + out.colour, &kOpaqueWhite, 4);
            }
        }
    }
    // Locks are undone in the reverse order of taking them, and only those that were obtained.
    if (coloursLocked)
        colourStream->Unlock();
    if (indicesLocked)
        sourceIndices->Unlock();
    if (targetLocked)
        target->Unlock();
    if (locked)
        source->Unlock();
    const u64 active = u64(k) + count;
    target->SetUsedCount(u32(active < target->GetVertexCount() ? active : target->GetVertexCount()));

    // Room test: eight more subsets of the largest size must still fit.
    const u32 reserveVertices = kReservedSubsets * batchLimits[kSubsetVertexLimit];
    // With a capacity of 10000 vertices and a subset limit of 100, the reserve is 800: 9199 used
    // vertices still leave the batch open, 9200 close it. The index reserve is tested in the same
    // way.
    const u32 reserveIndices = kReservedSubsets * batchLimits[kSubsetIndexLimit];
    const u64 usedIndices = indices ? indices->GetDrawCount() : 0;
    return u64(target->GetUsedCount()) + reserveVertices < batchLimits[kVertexCapacity] &&
           usedIndices + reserveIndices < batchLimits[kIndexCapacity];
}

// Returns true when the entry has been dealt with, either waiting in the open batch or drawn with
// it, and false when the caller must draw it by itself.
bool Renderer::BatchEntry(const Array<RendererDrawEntry> &list, u32 index, bool opaque,
                          GFXVertexBuffer *vertices, GFXIndexBuffer *indices,
                          const GFXMaterialOverride *record)
{
    static const f32 kNoOffset[2] = {0.0f, 0.0f}, kNoScale[2] = {1.0f, 1.0f};
    const RendererDrawEntry &entry = list.items[index];
    const bool extend = CanExtendBatch(list, index, opaque);
    // With no batch open and no neighbour to join, a batch would hold this one entry, so copying
    // it would save no draw call.
    if (!extend && !batchOpen)
        return false;
    // The pass drew an open batch that could not take this subset before setting it up.
    if (!BatchHasRoomFor(vertices, indices))
        return false;
    GFXVertexBuffer *colours = static_cast<GFXMeshInstance *>(entry.instance)->GetVertexColors(entry.subset);
    // Without an override record the neutral offset and scale are passed, which AppendToBatch
    // recognises and then copies the coordinates unchanged.
    const bool more =
        AppendToBatch(vertices, indices, colours, record ? record->effectMap0UVOffset : kNoOffset,
                      record ? record->effectMap0UVScale : kNoScale);
    if (!batchCurrentVertices)
    {
        // No batch buffer for the layout: nothing was appended, the entry is drawn by itself.
        ResetBatch();
        batchOpen = 0;
        return false;
    }
    if (extend && more)
    {
        // The draw is put off: the next entry in the list has been found to fit this run and will
        // be appended in its turn.
        batchOpen = 1;
        return true;
    }
    // The run ends here or the reserve is used up, so the batch, this entry included, is drawn at
    // once.
    DrawBatch(entry, opaque);
    return true;
}

// Draws what has been gathered with the state of the last entry; CanExtendBatch has made sure that
// the entries before it agree. The batch is reset even when nothing could be drawn, so old
// vertices never reach the next one.
void Renderer::DrawBatch(const RendererDrawEntry &last, bool opaque)
{
    const GFXMeshInstance *instance = static_cast<const GFXMeshInstance *>(last.instance);
    if (batchCurrentVertices && batchCurrentVertices->GetUsedCount() && instance && last.material)
    {
        // The vertices are already in world space, so the model matrix must be the identity or
        // they would be moved twice.
        Matrix44 identity;
        identity.SetIdentity();
        device->SetModelMatrix(identity, &identity);
        // The texture transforms were applied per vertex.
        device->SetTextureCoordinateTransform({0.0f, 0.0f}, {1.0f, 1.0f});
        device->SetVertexBuffer(batchCurrentVertices);
        device->SetIndexBuffer(batchCurrentIndices);
        // The colours lie inside the batch vertices, so the batch buffer serves as its own colour
        // stream; the streams of the source subsets do not match its vertex order.
        ReplaceReference(device->colorStream, (last.flags & RendererDrawEntry::kColorStream)
                                                  ? batchCurrentVertices
                                                  : static_cast<GFXVertexBuffer *>(nullptr));
        // Tangents are not copied into a batch, and a stream left from an earlier entry would not
        // match its vertices.
        ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
        ClearEntryOverrides(device);
        // The instance opacity is scaled from 0 to 255 down to 0 to 1, so 128 gives about 0.502.
        // Outside the opaque pass it is multiplied by the entry's own opacity.
        const f32 instanceOpacity = f32(instance->opacity) / 255.0f;
        DrawEntryPasses(last.material, opaque, opaque ? instanceOpacity : last.opacity * instanceOpacity,
                        f32(last.material->spareByte));
    }
    ResetBatch();
    batchOpen = 0;
}
