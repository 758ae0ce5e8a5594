// GFXMeshInstance: the instance stream that object records embed, in every version up to
// 50, and the tidying of streams the subset materials cannot use.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
const u8 kPresent = 255;
// The material flag that keeps old vertex colours from lighting a material.
const u32 kMaterialKeepsUnlit = 0x1000;
const u8 kBlendingModeKeepsAlpha = 3;

// Releases and drops the entries from `count` on.
template <typename T> void TrimList(Array<T *, kMemMeshes> &list, u32 count)
{
    while (list.count > count)
    {
        T *entry = list.items[list.count - 1];
        if (entry)
            entry->Release();
        list.RemoveAt(list.count - 1);
    }
}

// The count of a block, cut to the entries its bytes can hold (each takes at least its tag
// byte), so nothing is reserved for entries that are not there.
u32 ReadEntryCount(File &file)
{
    u32 count = 0;
    if (!file.ReadUInt32(&count))
        return 0;
    const u32 remaining = file.GetRemaining();
    return count < remaining ? count : remaining;
}

// A vertex stream entry of the wanted format, or null when it cannot be read.
GFXVertexBuffer *ReadStream(File &file, u8 format)
{
    GFXVertexBuffer *stream = GFXVertexBuffer::Allocate();
    if (!stream)
        return nullptr;
    if (!stream->Load(file) || stream->GetFormat() != format)
    {
        stream->Release();
        return nullptr;
    }
    return stream;
}
} // namespace

bool GFXMeshInstance::Save(File &file)
{
    TidyVertexStreams();
    file.WriteUInt32(options);
    file.WriteByte(opacity);
    file.WriteUInt16(lightMask);
    file.WriteUInt16(projectorMask);
    SaveMeshName(file);
    SaveMaterials(file);
    SaveVertexColors(file);
    SaveLightmapUVs(file);
    return true;
}

bool GFXMeshInstance::SaveMeshName(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    const bool named = mesh && (mesh->GetFlags() & Resource::kFlagNamed);
    file.WriteString(named ? Resource::GetWrittenName(mesh->GetName()) : String());
    return file.EndWriteChunk();
}

void GFXMeshInstance::SaveMaterials(File &file)
{
    if (mesh)
    {
        for (u32 i = mesh->GetSubsetCount(); i < materials.count; ++i)
            CountMaterial(materials.items[i], -1);
        TrimList(materials, mesh->GetSubsetCount());
    }
    if (!file.BeginWriteChunk())
        return;
    file.WriteUInt32(materials.count);
    for (u32 i = 0; i < materials.count; ++i)
    {
        const GFXMaterial *material = materials.items[i];
        const String name = material ? Resource::GetWrittenName(material->GetName()) : String();
        if (name.IsEmpty())
        {
            file.WriteByte(0);
            continue;
        }
        file.WriteByte(kPresent);
        file.WriteString(name);
    }
    file.EndWriteChunk();
}

bool GFXMeshInstance::SaveStreams(File &file, Array<GFXVertexBuffer *, kMemMeshes> &list, const char *failure)
{
    if (mesh)
        TrimList(list, mesh->GetSubsetCount());
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt32(list.count);
    for (u32 i = 0; i < list.count; ++i)
    {
        if (!list.items[i])
        {
            file.WriteByte(0);
            continue;
        }
        file.WriteByte(kPresent);
        if (!list.items[i]->Save(file))
        {
            Log::Warning(kLogLoadSave, failure);
            file.EndWriteChunk();
            return false;
        }
    }
    return file.EndWriteChunk();
}

bool GFXMeshInstance::SaveVertexColors(File &file)
{
    return SaveStreams(file, colorStreams, "Could not save mesh instance vertex colors.");
}

bool GFXMeshInstance::SaveLightmapUVs(File &file)
{
    return SaveStreams(file, lightmapStreams, "Could not save mesh instance lightmap UVs.");
}

bool GFXMeshInstance::Load(File &file, u32 version)
{
    if (version >= 2)
    {
        u32 stored = options;
        file.ReadKept(stored);
        options = version <= 32 ? (stored & 0x12u) : stored;
    }
    if (version >= 11)
    {
        file.ReadKept(opacity);
        u8 obsolete;
        if (version <= 13)
            file.ReadByte(&obsolete) && file.ReadByte(&obsolete);
        else if (version == 14)
            file.ReadByte(&obsolete);
    }
    else if (version >= 9)
    {
        f32 value = 0.0f, ignored;
        if (file.ReadFloat(&value))
            opacity = !(value > 0.0f) ? 0 : value >= 1.0f ? 255 : (u8)(value * 255.0f);
        file.ReadFloat(&ignored);
    }
    if (version >= 46)
        file.ReadKept(lightMask);
    if (version >= 48)
        file.ReadKept(projectorMask);
    if (version >= 5)
        LoadMeshName(file);
    LoadMaterials(file, version);
    LoadVertexColors(file, version);
    LoadLightmapUVs(file, version);
    if (version <= 23)
    {
        LightOldColoredMaterials();
        TidyVertexStreams();
    }
    if (mesh && GFXMeshInstancePrivate::GetDeviceCaps().drawsFromMergedStream)
    {
        for (u32 i = 0; i < mesh->GetSubsetCount(); ++i)
            GetSubsetVertexBuffer(i);
    }
    return true;
}

bool GFXMeshInstance::LoadMeshName(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    String name;
    file.ReadString(name);
    file.EndReadChunk();
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to load a mesh instance with empty mesh name");
        return false;
    }
    Resource *found = ResourceFactory::GetStoredResource(kResourceMesh, name);
    if (!found)
    {
        Log::Warning(kLogLoadSave, "Trying to load a mesh instance with unknown mesh name");
        return false;
    }
    SetMesh(static_cast<GFXMesh *>(found));
    found->Release();
    return true;
}

bool GFXMeshInstance::LoadMaterials(File &file, u32 version)
{
    ClearSubsetMaterials();
    if (version <= 3 || !file.EnterReadChunk())
        return false;
    const u32 count = ReadEntryCount(file);
    materials.Clear(true);
    if (count && !materials.SetCapacity(count))
    {
        file.EndReadChunk();
        return false;
    }
    for (u32 i = 0; i < count; ++i)
    {
        GFXMaterial *material = nullptr;
        u8 tag = 0;
        String name;
        if (file.ReadByte(&tag) && tag == kPresent)
        {
            file.ReadString(name);
            if (name.IsEmpty())
            {
                Log::Warning(kLogLoadSave, "Null material name, discarding it.");
            }
            else
            {
                material =
                    static_cast<GFXMaterial *>(ResourceFactory::GetStoredResource(kResourceMaterial, name));
                if (!material)
                    Log::WarningF(kLogLoadSave, "Invalid material '%s', discarding it.", name.GetBuffer());
            }
        }
        // The factory's reference becomes the list's.
        materials.Add(material);
        CountMaterial(material, 1);
    }
    file.EndReadChunk();
    return true;
}

bool GFXMeshInstance::LoadVertexColors(File &file, u32 version)
{
    ClearVertexColors();
    const bool chunked = version >= 4;
    if (chunked && !file.EnterReadChunk())
        return false;
    u32 count = ReadEntryCount(file);
    const char *meshName = mesh ? mesh->GetName().GetBuffer() : "";
    if (count && !colorStreams.SetCapacity(count))
        count = 0;
    for (u32 i = 0; i < count; ++i)
    {
        GFXVertexBuffer *stream = nullptr;
        u8 tag = 0;
        if (file.ReadByte(&tag) && tag == kPresent)
        {
            stream = ReadStream(file, kGFXVertexFormatColorStream);
            if (!stream)
                Log::WarningF(kLogLoadSave, "Could not load mesh instance vertex colors (%s.msh)", meshName);
        }
        if (stream && mesh)
        {
            if (i >= mesh->GetSubsetCount())
            {
                stream->Release();
                stream = nullptr;
                Log::WarningF(kLogLoadSave, "Invalid mesh instance vertex colors : discarded (%s.msh)",
                              meshName);
            }
            else
            {
                const GFXVertexBuffer *vertices = mesh->GetSubset(i)->GetVertexBuffer();
                if (vertices && vertices->GetVertexCount() != stream->GetVertexCount())
                {
                    stream->Resize(vertices->GetVertexCount());
                    Log::WarningF(kLogLoadSave, "Invalid mesh instance vertex colors : fixed (%s.msh)",
                                  meshName);
                }
            }
        }
        colorStreams.Add(stream);
        state |= kStateVertexColors;
    }
    if (chunked)
        file.EndReadChunk();
    return true;
}

bool GFXMeshInstance::LoadLightmapUVs(File &file, u32 version)
{
    if (version <= 22)
        return true;
    ClearLightmapUVs();
    if (!file.EnterReadChunk())
        return false;
    u32 count = ReadEntryCount(file);
    if (count && !lightmapStreams.SetCapacity(count))
        count = 0;
    for (u32 i = 0; i < count; ++i)
    {
        GFXVertexBuffer *stream = nullptr;
        u8 tag = 0;
        if (file.ReadByte(&tag) && tag == kPresent)
        {
            stream = ReadStream(file, kGFXVertexFormatTexCoordStream);
            if (!stream)
                Log::Warning(kLogLoadSave, "Could not load mesh instance lightmap UVs.");
        }
        lightmapStreams.Add(stream);
        state |= kStateLightmapUVs;
    }
    file.EndReadChunk();
    return true;
}

void GFXMeshInstance::LightOldColoredMaterials()
{
    for (u32 i = 0; i < materials.count && i < colorStreams.count; ++i)
    {
        GFXMaterial *material = materials.items[i];
        GFXVertexBuffer *stream = colorStreams.items[i];
        if (!material || !stream || (material->GetFlags1() & kMaterialKeepsUnlit))
            continue;
        bool hasColor = false, hasTranslucency = false;
        stream->AnalyzeColors(&hasColor, &hasTranslucency);
        if (!hasColor)
            continue;
        material->SetLightingEnabled(true);
        material->SetLightingMode(GFXMaterial::kLightingPerVertex);
        material->SetModified(true);
    }
}

void GFXMeshInstance::TidyVertexStreams()
{
    if (!mesh)
        return;
    const u32 subsets = mesh->GetSubsetCount();
    for (u32 i = 0; i < subsets; ++i)
    {
        const GFXMaterial *material = GetSubsetMaterial(i);
        bool dropRGB = true, dropAlpha = true, dropLightmap = true;
        if (material)
        {
            const u32 flags = material->GetFlags1();
            const bool lit = (flags & GFXMaterial::kFlagLit) != 0;
            const bool perPixel = (flags & GFXMaterial::kFlagPerPixelLighting) != 0;
            dropRGB = !lit || perPixel;
            dropLightmap = !(lit && perPixel);
            dropAlpha = !(material->GetFlags2() & GFXMaterial::kFlag2Spare) &&
                        material->blendingMode != kBlendingModeKeepsAlpha;
        }
        const GFXVertexBuffer *colors = GetVertexColors(i);
        const GFXVertexBuffer *vertices = mesh->GetSubset(i)->GetVertexBuffer();
        if (colors)
        {
            if ((vertices && colors->GetVertexCount() != vertices->GetVertexCount()) ||
                (dropRGB && dropAlpha))
                SetVertexColors(i, nullptr);
            else if (dropRGB)
                ClearVertexColorsRGB(i);
            else if (dropAlpha)
                MakeVertexColorsOpaque(i);
        }
        if (dropLightmap && GetLightmapUVs(i))
            SetLightmapUVs(i, nullptr);
    }
    bool anyColors = false, anyLightmap = false;
    for (u32 i = 0; i < subsets; ++i)
    {
        anyColors = anyColors || GetVertexColors(i);
        anyLightmap = anyLightmap || GetLightmapUVs(i);
    }
    if (!anyColors)
        ClearVertexColors();
    if (!anyLightmap)
    {
        ClearLightmapUVs();
        SetLightmap(nullptr);
    }
}
