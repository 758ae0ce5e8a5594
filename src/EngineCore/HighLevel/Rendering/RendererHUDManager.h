// RendererHUDManager: the HUD trees the renderer draws in its HUD pass.
// Not yet: draws no component or offscreen output, and never covers the viewport.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class HUDTree;
class Renderer;

// The kernel registers every drawn user's tree before each frame; the HUD pass lets go of
// them, so the list holds each live tree at most once and only for the frame being drawn.
// Every registered tree holds one reference, so a user destroyed meanwhile leaves no
// dangling entry: its tree lives on until the pass or Clear releases it.
class RendererHUDManager
{
  public:
    RendererHUDManager();
    ~RendererHUDManager();
    RendererHUDManager(const RendererHUDManager &) = delete;
    RendererHUDManager &operator=(const RendererHUDManager &) = delete;

    void SetRenderer(Renderer *owner) { renderer = owner; }
    // Registers the tree for this frame and takes a reference; a tree already registered,
    // or null, changes nothing. False only when the list cannot grow.
    bool AddTree(HUDTree *tree);
    // The HUD pass; with releaseTrees (every frame but a stereo eye) the registered trees
    // are released and the list emptied. Nothing happens without a renderer or device.
    bool Render(bool releaseTrees);
    // Releases every registered tree and empties the list.
    void Clear();
    u32 GetTreeCount() const { return trees.count; }
    // The HUD pre-pass into the trees' offscreen outputs.
    bool RenderOffscreenOutputs();
    // Whether an opaque root component hides the whole viewport.
    bool CoversViewport() const;
    // Handed to the 2D overlay start; the stereo frame halves or doubles it.
    void SetScale2D(f32 scale) { scale2D = scale; }
    f32 GetScale2D() const { return scale2D; }

  private:
    Renderer *renderer;
    Array<HUDTree *> trees;
    f32 scale2D;
};
