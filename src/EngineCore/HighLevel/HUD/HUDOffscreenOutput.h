// HUDOffscreenOutput: the root components of a HUD tree drawn into one render map instead
// of the screen.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class GFXRenderMap;
class HUDElement;

// Owned by its tree, one per render map name. Main thread only.
class HUDOffscreenOutput
{
  public:
    HUDOffscreenOutput() : renderMap(nullptr) {}
    // Lets go of the render map.
    ~HUDOffscreenOutput();
    HUDOffscreenOutput(const HUDOffscreenOutput &) = delete;
    HUDOffscreenOutput &operator=(const HUDOffscreenOutput &) = delete;

    // Holds one reference; the held map again changes nothing.
    void SetRenderMap(GFXRenderMap *map);
    GFXRenderMap *GetRenderMap() const { return renderMap; }

    // False when the component is listed already or the list cannot grow (the caller then
    // keeps it on screen).
    bool AddComponent(HUDElement *component);
    // Nothing when it is absent; the later entries move down.
    void RemoveComponent(HUDElement *component);
    void RemoveComponentAt(u32 index);
    bool HasComponent(const HUDElement *component) const;
    u32 GetComponentCount() const { return components.count; }
    HUDElement *GetComponentAt(u32 index) const { return components.items[index]; }

  private:
    GFXRenderMap *renderMap;
    // In the order they were added, each at most once.
    Array<HUDElement *, kMemHUD> components;
};
