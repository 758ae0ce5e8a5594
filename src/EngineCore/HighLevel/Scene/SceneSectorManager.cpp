// SceneSectorManager: construction, clearing and the sector of an object.
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"

#include "EngineCore/LowLevel/Core/File.h"

SceneSectorManager::SceneSectorManager() : scene(nullptr) {}

SceneSectorManager::~SceneSectorManager()
{
    Clear();
}

void SceneSectorManager::UpdateObjectSector(Object *, const BoundingBox *)
{
    // Without a sector nothing changes.
}

void SceneSectorManager::Clear()
{
    // No sector is held yet.
}

bool SceneSectorManager::Save(File &file) const
{
    const f32 minSectorSize[3] = {16.0f, 16.0f, 16.0f};
    const f32 lowCorner[3] = {-10000.0f, -10000.0f, -10000.0f};
    const f32 highCorner[3] = {10000.0f, 10000.0f, 10000.0f};
    // Flags, maximum depth and items per sector.
    file.WriteUInt32(0);
    file.WriteUInt16(10);
    file.WriteUInt16(0);
    file.WriteVector3(minSectorSize);
    // PVS sample count, then a word read back as nothing.
    file.WriteUInt16(8);
    file.WriteUInt16(1);
    // The PVS bounds, the sector count, the limits.
    file.WriteVector3(lowCorner);
    file.WriteVector3(highCorner);
    file.WriteUInt32(0);
    file.WriteVector3(lowCorner);
    file.WriteVector3(highCorner);
    return true;
}

bool SceneSectorManager::Load(File &, u32)
{
    // Without sectors of its own the manager takes nothing from the section.
    return true;
}
