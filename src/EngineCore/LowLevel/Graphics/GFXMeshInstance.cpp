// GFXMeshInstance: life cycle, the mesh and its skeleton instance, subset materials and the
// colour and lightmap streams.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using GFXMeshInstancePrivate::PadToIndex;
using GFXMeshInstancePrivate::ReleaseEntries;

GFXMeshInstance::GFXMeshInstance()
    : options(0), opacity(255), lightMask(1), projectorMask(1), state(0), castShadowCount(0),
      receiveShadowCount(0), mesh(nullptr), lightmap(nullptr), skeletonInstance(nullptr)
{
}

GFXMeshInstance::~GFXMeshInstance()
{
    // References are given back through these methods before the arrays are cleared at the end,
    // since clearing an array of plain pointers releases nothing.
    DisableFrustumCulling();
    ClearCombinedVertexBuffers();
    ClearMaterialOverrides();
    ClearVertexColors();
    ClearSubsetMaterials();
    ClearLightmapUVs();
    SetMesh(nullptr);
    SetLightmap(nullptr);
    // SetMesh(nullptr) already drops the skeleton instance if a mesh was set. It returns early
    // when the mesh was null, and this block covers that case.
    if (skeletonInstance)
    {
        skeletonInstance->Release();
        skeletonInstance = nullptr;
    }
    materials.Clear(true);
    overrides.Clear(true);
    colorStreams.Clear(true);
    lightmapStreams.Clear(true);
    mergedBuffers.Clear(true);
    culledBuffers.Clear(true);
}

// Materials are shared by reference while streams are duplicated. Overrides, the lightmap texture
// and the merged and culled buffers of this instance stay as they were.
bool GFXMeshInstance::CopyFrom(const GFXMeshInstance *src)
{
    if (!src)
        return false;
    options = src->options;
    opacity = src->opacity;
    lightMask = src->lightMask;
    projectorMask = src->projectorMask;
    // Shares the mesh, but a skinned one gets a skeleton instance of this object's own, not the
    // source's.
    SetMesh(src->mesh);

    // SetSubsetMaterial can lengthen the list but not shorten it, so differing lengths mean a
    // rebuild from empty: 5 entries here and 3 in the source must end as 3.
    if (materials.count != src->materials.count)
    {
        ClearSubsetMaterials();
        for (u32 j = 0; j < src->materials.count; ++j)
        {
            GFXMaterial *material = src->materials.items[j];
            if (materials.Add(material) == kNoIndex)
                continue;
            // The reference is taken only once the entry is stored, so a failed append leaves none
            // behind.
            if (material)
                material->AddRef();
        }
        // The entries were added without CountMaterial, so the shadow counts are rebuilt from the
        // finished list.
        RecountShadowMaterials();
    }
    else
    {
        for (u32 j = 0; j < src->materials.count; ++j)
            SetSubsetMaterial(j, src->materials.items[j]);
    }

    ClearVertexColors();
    // Each stream gets its own buffer, so EditColors on one instance does not change the colours
    // of the other.
    for (u32 j = 0; j < src->colorStreams.count; ++j)
    {
        const GFXVertexBuffer *from = src->colorStreams.items[j];
        GFXVertexBuffer *copy = nullptr;
        if (from &&
            !GFXVertexBuffer::Create(from->GetFormat(), from->GetUsage(), 0, from->GetVertexCount(), &copy) &&
            copy)
        {
            copy->Release();
            copy = nullptr;
        }
        if (copy)
        {
            // The colour words of both are the whole vertex (format 3).
            if (copy->Lock(kGFXLockWrite, 0, 0, 0))
            {
                if (from->GetData())
                    Memory::Copy(copy->GetLockPointer(), from->GetData(),
                                 from->GetVertexCount() * (u32)from->GetStride());
                copy->Unlock();
            }
        }
        // Null entries are appended too, which keeps stream j at subset j. The list takes over the
        // reference from Create; if the append fails, it is released here.
        if (colorStreams.Add(copy) == kNoIndex && copy)
            copy->Release();
        state |= kStateVertexColors;
    }

    ClearLightmapUVs();
    for (u32 j = 0; j < src->lightmapStreams.count; ++j)
    {
        GFXVertexBuffer *from = src->lightmapStreams.items[j];
        GFXVertexBuffer *copy = nullptr;
        if (from &&
            GFXVertexBuffer::Create(from->GetFormat(), from->GetUsage(), 0, from->GetVertexCount(), &copy))
            copy->CopyFrom(from, 0, 0, from->GetVertexCount(), nullptr);
        else if (copy)
        {
            copy->Release();
            copy = nullptr;
        }
        if (lightmapStreams.Add(copy) == kNoIndex && copy)
            copy->Release();
        state |= kStateLightmapUVs;
    }
    return true;
}

void GFXMeshInstance::SetMesh(GFXMesh *newMesh)
{
    if (newMesh == mesh)
        return;
    ReplaceReference(mesh, newMesh);
    // Must follow the replacement, because it reads the flags and skeleton of the new mesh.
    UpdateSkeletonInstance();
}

void GFXMeshInstance::UpdateSkeletonInstance()
{
    if (mesh && (mesh->GetMeshFlags() & GFXMesh::kFlagSkinned))
    {
        // Going from one skinned mesh to another keeps the existing object and only gives it the
        // new skeleton.
        if (!skeletonInstance)
            skeletonInstance = QEL_NEW(GFXSkeletonInstance, kMemMeshes);
        if (!skeletonInstance)
        {
            // The bit must not claim a skeleton instance that could not be allocated.
            state &= ~kStateSkinned;
            return;
        }
        skeletonInstance->SetSkeleton(mesh->GetSkeleton());
        state |= kStateSkinned;
        return;
    }
    if (skeletonInstance)
    {
        skeletonInstance->Release();
        skeletonInstance = nullptr;
    }
    state &= ~kStateSkinned;
}

// Adds the step to each count whose flag the material has; flags of 0x6000 change both. A material
// must leave with the flags it was counted with, so if they change while it is held,
// RecountShadowMaterials has to put the counts right.
void GFXMeshInstance::CountMaterial(const GFXMaterial *material, s32 step)
{
    if (!material)
        return;
    if (material->GetFlags1() & kMaterialCastsShadows)
        castShadowCount = (u16)(castShadowCount + step);
    if (material->GetFlags1() & kMaterialReceivesShadows)
        receiveShadowCount = (u16)(receiveShadowCount + step);
}

void GFXMeshInstance::SetSubsetMaterial(u32 subset, GFXMaterial *material)
{
    if (!PadToIndex(materials, subset))
        return;
    // Bound only after the padding, since growing the list may move its items.
    GFXMaterial *&entry = materials.items[subset];
    if (entry == material)
        return;
    if (material)
        material->AddRef();
    if (entry)
    {
        // Counted out before the release, which may destroy the material whose flags are read.
        CountMaterial(entry, -1);
        entry->Release();
    }
    entry = material;
    CountMaterial(material, 1);
}

void GFXMeshInstance::ClearSubsetMaterials()
{
    ReleaseEntries(materials, false);
    // The whole list is let go, so both counts are zeroed directly instead of being stepped down
    // per material.
    castShadowCount = receiveShadowCount = 0;
}

void GFXMeshInstance::RecountShadowMaterials()
{
    castShadowCount = receiveShadowCount = 0;
    for (u32 i = 0; i < materials.count; ++i)
        CountMaterial(materials.items[i], 1);
}

void GFXMeshInstance::SetStream(Array<GFXVertexBuffer *, kMemMeshes> &list, u8 bit, u8 format, u32 subset,
                                GFXVertexBuffer *stream)
{
    // Checked before the padding, so a stream of the wrong format leaves the list untouched.
    if (stream && stream->GetFormat() != format)
        return;
    if (!PadToIndex(list, subset) || list.items[subset] == stream)
        return;
    ReplaceReference(list.items[subset], stream);
    if (stream)
    {
        state |= bit;
        return;
    }
    // The bit stands for the whole list, so it is cleared and then set again if another stream
    // remains. With streams at 0 and 2, removing 2 finds 0 and keeps the bit; removing 0 as well
    // leaves it clear and empties the list.
    state &= ~bit;
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i])
        {
            state |= bit;
            return;
        }
    }
    list.Clear(true);
}

void GFXMeshInstance::ClearStreams(Array<GFXVertexBuffer *, kMemMeshes> &list, u8 bit)
{
    ReleaseEntries(list, false);
    state &= ~bit;
}

GFXVertexBuffer *GFXMeshInstance::GetStream(const Array<GFXVertexBuffer *, kMemMeshes> &list, u8 bit,
                                            u32 subset) const
{
    // The state bit is tested besides the index, so entries of a list not in use are not handed
    // out.
    return (state & bit) && subset < list.count ? list.items[subset] : nullptr;
}

void GFXMeshInstance::SetVertexColors(u32 subset, GFXVertexBuffer *stream)
{
    SetStream(colorStreams, kStateVertexColors, kGFXVertexFormatColorStream, subset, stream);
}

void GFXMeshInstance::ClearVertexColors()
{
    ClearStreams(colorStreams, kStateVertexColors);
}

GFXVertexBuffer *GFXMeshInstance::GetVertexColors(u32 subset) const
{
    return GetStream(colorStreams, kStateVertexColors, subset);
}

void GFXMeshInstance::SetLightmapUVs(u32 subset, GFXVertexBuffer *stream)
{
    SetStream(lightmapStreams, kStateLightmapUVs, kGFXVertexFormatTexCoordStream, subset, stream);
}

void GFXMeshInstance::ClearLightmapUVs()
{
    ClearStreams(lightmapStreams, kStateLightmapUVs);
}

GFXVertexBuffer *GFXMeshInstance::GetLightmapUVs(u32 subset) const
{
    return GetStream(lightmapStreams, kStateLightmapUVs, subset);
}

// Replaces the masked bits of every colour in the stream. The value is not masked itself, so it
// must have no bits outside the mask. A subset without a stream, or one that cannot be locked, is
// left alone.
void GFXMeshInstance::EditColors(u32 subset, u32 mask, u32 value)
{
    GFXVertexBuffer *stream = GetVertexColors(subset);
    if (!stream || !stream->Lock(kGFXLockReadWrite, 0, 0, 0))
        return;
    // Bytes red, green, blue, alpha: the word's low byte is red.
    u8 *vertex = stream->GetLockPointer();
    const u32 stride = stream->GetStride();
    for (u32 i = 0; i < stream->GetVertexCount(); ++i, vertex += stride)
    {
        u32 word;
        // Copying through a local word avoids assuming that the vertex bytes are aligned for a
        // u32.
        Memory::Copy(&word, vertex, 4);
        // With mask and value 0xFF000000, the word 0x40302010 becomes 0xFF302010.
        word = (word & ~mask) | value;
        Memory::Copy(vertex, &word, 4);
    }
    stream->Unlock();
}

void GFXMeshInstance::MakeVertexColorsOpaque(u32 subset)
{
    EditColors(subset, 0xFF000000u, 0xFF000000u);
}

void GFXMeshInstance::ClearVertexColorsRGB(u32 subset)
{
    // Only alpha survives: 0x40302010 becomes 0x40000000.
    EditColors(subset, 0x00FFFFFFu, 0);
}

void GFXMeshInstance::SetLightmap(GFXTexture *texture)
{
    if (texture == lightmap)
        return;
    ReplaceReference(lightmap, texture);
    state |= kStateLightmap;
}
