// SceneNavigationManager: construction and clearing.
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

#include "EngineCore/LowLevel/Core/File.h"

SceneNavigationManager::SceneNavigationManager() : scene(nullptr) {}

SceneNavigationManager::~SceneNavigationManager()
{
    Clear();
}

void SceneNavigationManager::Clear()
{
    // No node is held yet.
}

bool SceneNavigationManager::Save(File &file) const
{
    file.WriteByte(6);
    file.WriteFloat(1.0f);
    // Node, lookup entry and cluster counts.
    file.WriteUInt32(0);
    file.WriteUInt32(0);
    file.WriteUInt32(0);
    return true;
}

bool SceneNavigationManager::Load(File &)
{
    // Without nodes of its own the manager takes nothing from the section.
    return true;
}

bool SceneNavigationManager::Copy(const SceneNavigationManager &)
{
    Clear();
    return true;
}
