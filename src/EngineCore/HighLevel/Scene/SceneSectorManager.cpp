// SceneSectorManager: construction, clearing and the sector of an object.
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"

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
