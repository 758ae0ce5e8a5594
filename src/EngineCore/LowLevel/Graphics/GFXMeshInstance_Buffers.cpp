// GFXMeshInstance: merged vertex buffers for devices that draw from one stream, and the
// frustum-culled index buffers.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubsetPartition.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using GFXMeshInstancePrivate::PadToIndex;
using GFXMeshInstancePrivate::ReleaseEntries;

namespace
{
// The culled buffers hold 16-bit indices.
const u32 kMaxCulledVertices = 65534;
const u32 kPartitionDepth = 32;

// Copies `bytes` of one component from each source vertex into the same component of each
// destination vertex; nothing when either layout lacks it.
void CopyComponent(const GFXVertexBuffer *from, const u8 *src, GFXVertexComponent fromComponent,
                   GFXVertexBuffer *to, u8 *dst, GFXVertexComponent toComponent, u32 bytes, u32 count)
{
    const s8 in = from->GetComponentOffset(fromComponent), out = to->GetComponentOffset(toComponent);
    if (in < 0 || out < 0)
        return;
    for (u32 i = 0; i < count; ++i)
        std::memcpy(dst + (size_t)i * to->GetStride() + out, src + (size_t)i * from->GetStride() + in, bytes);
}

// The merged layout by whether texture coordinates 1 survive, skinning and a lightmap.
u8 ChooseMergedFormat(bool keepsTexCoord1, bool skinned, bool withLightmap, bool reversed)
{
    if (keepsTexCoord1)
        return skinned ? (withLightmap ? 14 : 13) : (withLightmap ? 11 : 8);
    if (skinned)
        return withLightmap ? 13 : 12;
    return withLightmap ? 8 : (reversed ? 18 : 15);
}
} // namespace

GFXVertexBuffer *GFXMeshInstance::GetSubsetVertexBuffer(u32 subset)
{
    if (!mesh || subset >= mesh->GetSubsetCount())
        return nullptr;
    GFXVertexBuffer *vertices = mesh->GetSubset(subset)->GetVertexBuffer();
    const bool needed = (vertices && vertices->HasComponent(kGFXVertexTexCoord1)) ||
                        GetVertexColors(subset) || ((state & kStateLightmap) && GetLightmapUVs(subset));
    if (!needed)
        return vertices;
    if (GFXVertexBuffer *merged = GetCombinedVertexBuffer(subset))
        return merged;
    return BuildCombinedVertexBuffer(subset) && GetCombinedVertexBuffer(subset)
               ? GetCombinedVertexBuffer(subset)
               : vertices;
}

bool GFXMeshInstance::BuildCombinedVertexBuffer(u32 subset)
{
    if (!mesh || subset >= mesh->GetSubsetCount())
        return false;
    GFXVertexBuffer *vertices = mesh->GetSubset(subset)->GetVertexBuffer();
    if (!vertices || !PadToIndex(mergedBuffers, subset))
        return false;
    if (mergedBuffers.items[subset])
        return true;

    const GFXDeviceCaps caps = GFXMeshInstancePrivate::GetDeviceCaps();
    GFXVertexBuffer *colors = GetVertexColors(subset);
    GFXVertexBuffer *lightmapUVs = caps.hasSecondTexCoordSet ? GetLightmapUVs(subset) : nullptr;
    const bool keepsTexCoord1 = caps.hasSecondTexCoordSet && vertices->HasComponent(kGFXVertexTexCoord1);
    const bool skinned = vertices->HasComponent(kGFXVertexWeights);
    const u8 format = ChooseMergedFormat(keepsTexCoord1, skinned, lightmapUVs != nullptr,
                                         GFXMeshInstancePrivate::WantsReversedLayouts());
    const u32 count = vertices->GetVertexCount();
    GFXVertexBuffer *merged = nullptr;
    if (!GFXVertexBuffer::Create(format, kGFXBufferStatic, 0, count, &merged))
    {
        if (merged)
            merged->Release();
        return false;
    }
    mergedBuffers.items[subset] = merged;
    if (!merged->Lock(kGFXLockWrite, 0, 0, 0))
        return true;
    u8 *out = merged->GetLockPointer();

    if (vertices->Lock(kGFXLockRead, 0, 0, 0))
    {
        const u8 *in = vertices->GetLockPointer();
        CopyComponent(vertices, in, kGFXVertexPosition, merged, out, kGFXVertexPosition, 12, count);
        CopyComponent(vertices, in, kGFXVertexNormal, merged, out, kGFXVertexNormal, 12, count);
        CopyComponent(vertices, in, kGFXVertexTexCoord0, merged, out, kGFXVertexTexCoord0, 8, count);
        if (keepsTexCoord1)
            CopyComponent(vertices, in, kGFXVertexTexCoord1, merged, out, kGFXVertexTexCoord1, 8, count);
        if (skinned)
        {
            CopyComponent(vertices, in, kGFXVertexIndices, merged, out, kGFXVertexIndices, 4, count);
            CopyComponent(vertices, in, kGFXVertexWeights, merged, out, kGFXVertexWeights, 4, count);
        }
        vertices->Unlock();
    }
    // Streams shorter than the subset leave the rest of their component zero.
    if (colors && colors->Lock(kGFXLockRead, 0, 0, 0))
    {
        const u32 n = colors->GetVertexCount() < count ? colors->GetVertexCount() : count;
        CopyComponent(colors, colors->GetLockPointer(), kGFXVertexColor, merged, out, kGFXVertexColor, 4, n);
        if (caps.hasBGRColorBytes)
        {
            const s8 offset = merged->GetComponentOffset(kGFXVertexColor);
            for (u32 i = 0; i < n; ++i)
            {
                u8 *c = out + (size_t)i * merged->GetStride() + offset;
                const u8 red = c[0];
                c[0] = c[2];
                c[2] = red;
            }
        }
        colors->Unlock();
    }
    if (lightmapUVs && lightmapUVs->Lock(kGFXLockRead, 0, 0, 0))
    {
        const u8 set = keepsTexCoord1 ? 2 : 1;
        merged->SetLightmapSet(set);
        const u32 n = lightmapUVs->GetVertexCount() < count ? lightmapUVs->GetVertexCount() : count;
        CopyComponent(lightmapUVs, lightmapUVs->GetLockPointer(), kGFXVertexTexCoord0, merged, out,
                      set == 2 ? kGFXVertexTexCoord2 : kGFXVertexTexCoord1, 8, n);
        lightmapUVs->Unlock();
    }
    merged->Unlock();
    return true;
}

void GFXMeshInstance::ClearCombinedVertexBuffers()
{
    ReleaseEntries(mergedBuffers, true);
}

void GFXMeshInstance::DestroyCombinedVertexBuffer(u32 subset)
{
    if (subset >= mergedBuffers.count || !mergedBuffers.items[subset])
        return;
    mergedBuffers.items[subset]->Release();
    mergedBuffers.items[subset] = nullptr;
}

bool GFXMeshInstance::EnableSubsetFrustumCulling(u32 subset)
{
    if (!mesh || subset >= mesh->GetSubsetCount() || (state & kStateSkinned))
        return false;
    GFXMeshSubset *part = mesh->GetSubset(subset);
    GFXVertexBuffer *vertices = part->GetVertexBuffer();
    if (!vertices || !PadToIndex(culledBuffers, subset))
        return false;
    if (culledBuffers.items[subset])
        return true;
    const GFXIndexBuffer *indices = part->GetIndexBuffer();
    const u32 n = indices ? indices->GetIndexCount() : vertices->GetVertexCount();
    if (vertices->GetVertexCount() > kMaxCulledVertices)
        return false;
    if (!(part->GetFlags() & GFXMeshSubset::kFlagPartition) && !part->BuildSpatialPartition(kPartitionDepth))
        return false;
    GFXIndexBuffer *culled = nullptr;
    if (!GFXIndexBuffer::Create(2, kGFXBufferDynamic, 0, n, &culled))
    {
        if (culled)
            culled->Release();
        return false;
    }
    culled->SetDrawCount(0);
    culledBuffers.items[subset] = culled;
    state |= kStateCulled;
    return true;
}

void GFXMeshInstance::DisableFrustumCulling()
{
    ReleaseEntries(culledBuffers, true);
    state &= ~kStateCulled;
}

bool GFXMeshInstance::UpdateSubsetCulledIndices(u32 subset, const Frustum &frustum, const Matrix44 *transform)
{
    if (!mesh || subset >= mesh->GetSubsetCount())
        return false;
    GFXMeshSubset *part = mesh->GetSubset(subset);
    GFXMeshSubsetPartition *partition = part->GetSpatialPartition();
    if (!(part->GetFlags() & GFXMeshSubset::kFlagPartition) || !partition)
        return false;
    GFXIndexBuffer *culled = (state & kStateCulled) ? GetCulledIndexBuffer(subset) : nullptr;
    return partition->CollectVisibleIndices(culled, frustum, transform);
}

bool GFXMeshInstance::UpdateCulledIndices(const Frustum &frustum, const Matrix44 *transform)
{
    bool all = true;
    for (u32 i = 0; i < culledBuffers.count; ++i)
    {
        if (culledBuffers.items[i])
            all = UpdateSubsetCulledIndices(i, frustum, transform) && all;
    }
    return all;
}

void GFXMeshInstance::DestroyCulledIndexBuffer(u32 subset)
{
    if (subset >= culledBuffers.count || !culledBuffers.items[subset])
        return;
    culledBuffers.items[subset]->Release();
    culledBuffers.items[subset] = nullptr;
}
