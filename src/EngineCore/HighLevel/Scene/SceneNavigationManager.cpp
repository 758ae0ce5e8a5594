// SceneNavigationManager: construction and clearing.
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

SceneNavigationManager::SceneNavigationManager() : scene(nullptr) {}

SceneNavigationManager::~SceneNavigationManager()
{
    Clear();
}

void SceneNavigationManager::Clear()
{
    // No node is held yet.
}
