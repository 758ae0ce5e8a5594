// RendererHUDManager: the registered HUD trees and their release after the pass.
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"

RendererHUDManager::RendererHUDManager() : renderer(nullptr), scale2D(1.0f) {}

RendererHUDManager::~RendererHUDManager()
{
    Clear();
}

bool RendererHUDManager::AddTree(HUDTree *tree)
{
    if (!tree)
        return true;
    for (u32 i = 0; i < trees.count; ++i)
    {
        if (trees.items[i] == tree)
            return true;
    }
    if (trees.Add(tree) == 0xFFFFFFFFu)
        return false;
    tree->AddRef();
    return true;
}

bool RendererHUDManager::Render(bool releaseTrees)
{
    if (!renderer || !renderer->GetDevice())
        return true;
    if (releaseTrees)
        Clear();
    return true;
}

void RendererHUDManager::Clear()
{
    for (u32 i = 0; i < trees.count; ++i)
        trees.items[i]->Release();
    trees.Clear(false);
}

bool RendererHUDManager::RenderOffscreenOutputs()
{
    return true;
}

bool RendererHUDManager::CoversViewport() const
{
    return false;
}
