// RendererReflectionManager: the planar reflection and refraction maps of a frame.
// Not yet: draws no reflection or refraction view.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Renderer;

class RendererReflectionManager
{
  public:
    RendererReflectionManager() : renderer(nullptr) {}
    ~RendererReflectionManager() = default;
    RendererReflectionManager(const RendererReflectionManager &) = delete;
    RendererReflectionManager &operator=(const RendererReflectionManager &) = delete;

    void SetRenderer(Renderer *owner) { renderer = owner; }
    // The reflection pass before the frame's own begin; true (nothing to draw yet).
    bool Render() { return true; }

  private:
    Renderer *renderer;
};
