// HUDOffscreenOutput: the held render map and the list of redirected components.
#include "EngineCore/HighLevel/HUD/HUDOffscreenOutput.h"

#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

// Holds one reference to a render map, given back here through SetRenderMap, and a list of
// component pointers on which this class takes no reference, so a component has to be removed
// before it is destroyed.
HUDOffscreenOutput::~HUDOffscreenOutput()
{
    SetRenderMap(nullptr);
    components.Clear(true);
}

void HUDOffscreenOutput::SetRenderMap(GFXRenderMap *map)
{
    ReplaceReference(renderMap, map);
}

bool HUDOffscreenOutput::HasComponent(const HUDElement *component) const
{
    for (u32 i = 0; i < components.count; ++i)
    {
        if (components.items[i] == component)
            return true;
    }
    return false;
}

bool HUDOffscreenOutput::AddComponent(HUDElement *component)
{
    // The scan runs first, so a repeat is refused before the list could grow.
    return !HasComponent(component) && components.Add(component) != kNoIndex;
}

void HUDOffscreenOutput::RemoveComponent(HUDElement *component)
{
    components.Remove(component);
}

void HUDOffscreenOutput::RemoveComponentAt(u32 index)
{
    components.RemoveAt(index);
}
