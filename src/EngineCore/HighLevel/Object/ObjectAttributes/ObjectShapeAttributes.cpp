// ObjectShapeAttributes: the mesh instance, the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <cmath>

namespace
{
// The instance options that turn the mesh towards the camera.
constexpr u32 kBillboardOptions = 0x2 | 0x10;
} // namespace

ObjectShapeAttributes::~ObjectShapeAttributes()
{
    DestroyMeshInstance();
}

bool ObjectShapeAttributes::SetMesh(GFXMesh *mesh)
{
    DestroyMeshInstance();
    meshInstance = QEL_NEW(GFXMeshInstance, kMemMeshes);
    if (!meshInstance)
        return false;
    meshInstance->SetMesh(mesh);
    flags |= kFlagMeshInstance;
    return true;
}

void ObjectShapeAttributes::DestroyMeshInstance()
{
    if (!meshInstance)
        return;
    QEL_DELETE(meshInstance);
    meshInstance = nullptr;
    flags &= u8(~kFlagMeshInstance);
}

bool ObjectShapeAttributes::Load(File &file, u32 recordVersion)
{
    if (!file.EnterReadChunk())
        return false;
    if (file.GetChunkSize() == 0)
        return file.EndReadChunk();
    if (recordVersion >= 29)
        file.ReadByte(&flags);
    else
        flags = u8((flags | kFlagMeshInstance) & ~kFlagCurves);
    bool result = true;
    if ((flags & kFlagMeshInstance) && SetMesh(nullptr))
    {
        if (!meshInstance->Load(file, recordVersion))
        {
            DestroyMeshInstance();
            Log::Warning(kLogLoadSave, "Could not load mesh instance data");
            result = false;
        }
    }
    file.EndReadChunk();
    return result;
}

bool ObjectShapeAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    if (!meshInstance)
        flags &= u8(~kFlagMeshInstance);
    flags &= u8(~kFlagCurves);
    file.WriteByte(flags);
    bool result = true;
    if ((flags & kFlagMeshInstance) && !meshInstance->Save(file))
    {
        Log::Warning(kLogLoadSave, "Could not save mesh instance data");
        result = false;
    }
    return file.EndWriteChunk() && result;
}

bool ObjectShapeAttributes::GetBoundingBox(BoundingBox &out)
{
    GFXMesh *mesh = meshInstance ? meshInstance->GetMesh() : nullptr;
    if (!mesh || !owner)
    {
        out = BoundingBox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        return false;
    }
    const BoundingBox &local = mesh->GetBoundingBox();
    for (u32 corner = 0; corner < 8; ++corner)
    {
        Vector3 p = {(corner & 1) ? local.max.x : local.min.x, (corner & 2) ? local.max.y : local.min.y,
                     (corner & 4) ? local.max.z : local.min.z};
        owner->transform.LocalToGlobal(p, true, true, true, true);
        if (corner == 0)
            out = BoundingBox{p, p};
        else
            out.AddPoint(p);
    }
    if (meshInstance->options & (kBillboardOptions))
    {
        // A billboard turns: its box is the cube around the box's diagonal.
        const Vector3 centre = out.GetCenter();
        const Vector3 d = out.max - out.min;
        const f32 half = 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        out = BoundingBox{{centre.x - half, centre.y - half, centre.z - half},
                          {centre.x + half, centre.y + half, centre.z + half}};
    }
    return true;
}
