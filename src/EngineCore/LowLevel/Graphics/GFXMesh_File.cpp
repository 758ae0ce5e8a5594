// GFXMesh: the mesh file, read in every version and written in the newest.
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace
{
// Versions that changed the mesh's own fields.
const u8 kVersionSphere = 3;
const u8 kVersionBox = 9;
// The fewest bytes a subset takes: flags, primitive type and the older vertex stream
// (count, stride, layout).
const u32 kMinSubsetBytes = 4 + 4 + 6;
// What a subset writes besides its buffers' bytes: flags, streams' headers, box.
const u32 kSubsetOverheadBytes = 128;

bool ReadVector(File &file, Vector3 &out)
{
    f32 v[3];
    const bool read = file.ReadVector3(v);
    out = {v[0], v[1], v[2]};
    return read;
}

void WriteVector(File &file, const Vector3 &in)
{
    const f32 v[3] = {in.x, in.y, in.z};
    file.WriteVector3(v);
}
} // namespace

bool GFXMesh::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    // What an earlier load left would otherwise leak or outlive the new contents.
    DestroySubsets();
    SetSkeleton(nullptr);
    const bool read = ReadBody(file, version);
    file.Close();
    if (!read)
        return false;
    if (version < kVersionBox)
        UpdateBoundingVolumes();
    if (!subsets.count)
        ClearBoundsWithoutSubsets(kLogLoadSave);
    SetModified(false);
    return true;
}

bool GFXMesh::ReadBody(File &file, u8 version)
{
    u32 count = 0;
    bool read = file.ReadUInt32(&meshFlags);
    if (version >= kVersionSphere)
        read = read && ReadVector(file, sphere.center) && file.ReadFloat(&sphere.radius);
    if (version >= kVersionBox)
        read = read && ReadVector(file, box.min) && ReadVector(file, box.max);
    read = read && file.ReadUInt32(&count);
    // The subset array is reserved for the stored count: a count the file cannot hold is
    // corrupt before anything is reserved.
    if (!read || u64(count) * kMinSubsetBytes > u64(file.GetSize() - file.GetCursor()))
    {
        Log::WarningF(kLogLoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
        return false;
    }
    // When the room cannot be had at once, the subsets still grow the array one by one.
    subsets.SetCapacity(count);
    for (u32 i = 0; i < count; ++i)
    {
        GFXMeshSubset *subset = AddSubset();
        if (!subset || !subset->Read(file, version))
        {
            Log::WarningF(kLogLoadSave, "Could not read subset %u of mesh '%s'", i, name.GetBuffer());
            return false;
        }
    }
    if (meshFlags & kFlagSkinned)
        ReadSkeletonName(file);
    return true;
}

void GFXMesh::ReadSkeletonName(File &file)
{
    String skeletonName;
    file.ReadString(skeletonName);
    if (skeletonName.IsEmpty())
        return;
    String path(ResourceContext::Get().GetFolder());
    path.Append(skeletonName);
    ResourceFactory *factory = ResourceContext::Get().factory;
    Resource *found = factory ? factory->GetResource(kResourceSkeleton, path) : nullptr;
    if (!found)
    {
        meshFlags &= ~kFlagSkinned;
        Log::Warning(kLogLoadSave, "Could not load skeleton");
        return;
    }
    SetSkeleton(static_cast<GFXSkeleton *>(found));
    found->Release();
}

bool GFXMesh::Reload()
{
    DestroySubsets();
    SetSkeleton(nullptr);
    // The skeleton's name is relative to the mesh's folder.
    return LoadInOwnFolder();
}

bool GFXMesh::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    // The file grows to exactly what each write needs: room for the buffers at once keeps a
    // large mesh from being copied over and over.
    const u64 estimate =
        u64(file.GetSize()) + GetDeviceMemorySize() + 64 + u64(subsets.count) * kSubsetOverheadBytes;
    file.Reserve(estimate < 0xFFFFFFFFull ? u32(estimate) : 0xFFFFFFFFu);
    file.WriteUInt32(meshFlags);
    UpdateBoundingVolumes();
    WriteVector(file, sphere.center);
    file.WriteFloat(sphere.radius);
    WriteVector(file, box.min);
    WriteVector(file, box.max);
    file.WriteUInt32(subsets.count);
    for (u32 i = 0; i < subsets.count; ++i)
    {
        if (!subsets.items[i]->Write(file))
            return false;
    }
    // Bit 0x1 without a skeleton (a copy of a skinned mesh, a file with an empty name)
    // writes an empty name, which loads back the same way.
    if (meshFlags & kFlagSkinned)
        file.WriteString(skeleton ? GetWrittenName(skeleton->GetName()) : String());
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}
