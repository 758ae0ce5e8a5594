// SceneLightmapManager: construction and clearing.
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"

SceneLightmapManager::SceneLightmapManager() : scene(nullptr) {}

SceneLightmapManager::~SceneLightmapManager()
{
    Clear();
}

void SceneLightmapManager::Clear()
{
    // No entry is held yet.
}
