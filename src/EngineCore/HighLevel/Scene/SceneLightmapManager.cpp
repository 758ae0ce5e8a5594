// SceneLightmapManager: construction and clearing.
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"

#include "EngineCore/LowLevel/Core/File.h"

SceneLightmapManager::SceneLightmapManager() : scene(nullptr) {}

SceneLightmapManager::~SceneLightmapManager()
{
    Clear();
}

void SceneLightmapManager::Clear()
{
    // No entry is held yet.
}

bool SceneLightmapManager::Save(File &file) const
{
    file.WriteByte(2);
    file.WriteUInt32(0);
    return true;
}

bool SceneLightmapManager::Load(File &)
{
    // Without entries of its own the manager takes nothing from the block.
    return true;
}
