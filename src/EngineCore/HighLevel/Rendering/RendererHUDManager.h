// RendererHUDManager: the HUD trees the renderer draws in its HUD pass.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class HUDTree;

class RendererHUDManager
{
  public:
    RendererHUDManager();
    ~RendererHUDManager();
    RendererHUDManager(const RendererHUDManager &) = delete;
    RendererHUDManager &operator=(const RendererHUDManager &) = delete;

    bool AddTree(HUDTree *tree);
    u32 GetTreeCount() const { return trees.count; }

  private:
    Array<HUDTree *> trees;
};
