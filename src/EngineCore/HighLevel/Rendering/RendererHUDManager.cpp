// RendererHUDManager: the registered HUD trees.
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"

RendererHUDManager::RendererHUDManager() {}

RendererHUDManager::~RendererHUDManager() {}

bool RendererHUDManager::AddTree(HUDTree *tree)
{
    return tree && trees.Add(tree) != 0xFFFFFFFFu;
}
