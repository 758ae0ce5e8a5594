// HUDTree: root components routed into render maps instead of the screen.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOffscreenOutput.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

// Moves root components between the root list and named outputs, each tied to a render map. A name
// routes the component there, creating the output on first use; an empty name brings it back and
// deletes an output left without components. Removing an output first returns its components to
// the root list, so they stay in the tree.
bool HUDTree::SetComponentOffscreenOutput(HUDElement *component, const String &name)
{
    if (!component || component->GetParent())
        return false;
    if (!name.IsEmpty())
    {
        HUDOffscreenOutput *output = GetOrCreateOffscreenOutput(name);
        // The component leaves the root list only after the output has taken it, so a failure
        // leaves it a root.
        if (!output || !output->AddComponent(component))
            return false;
        RemoveRoot(component);
        return true;
    }
    for (u32 i = 0; i < offscreenOutputs.values.count; ++i)
    {
        HUDOffscreenOutput *output = offscreenOutputs.values.items[i];
        if (!output->HasComponent(component))
            continue;
        // Back at the end of the root list, out of z-order until the next sort.
        AppendRoot(component);
        output->RemoveComponent(component);
        // This shifts the table under the loop, which is why the method returns right after it.
        if (!output->GetComponentCount())
            RemoveOffscreenOutputAt(i);
        return true;
    }
    return false;
}

HUDOffscreenOutput *HUDTree::GetOrCreateOffscreenOutput(const String &name)
{
    u32 index = 0;
    if (offscreenOutputs.Find(name, index))
        return offscreenOutputs.values.items[index];
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory)
        return nullptr;
    Resource *map =
        factory->GetResource(kResourceRenderMap, String::Concat(ResourceContext::Get().GetFolder(), name));
    if (!map)
        return nullptr;
    HUDOffscreenOutput *output = QEL_NEW(HUDOffscreenOutput, kMemHUD);
    if (output)
    {
        output->SetRenderMap(static_cast<GFXRenderMap *>(map));
        // An output that cannot be stored is deleted here, since no table entry would own it; the
        // caller gets null.
        if (!offscreenOutputs.Add(name, output))
        {
            QEL_DELETE(output);
            output = nullptr;
        }
    }
    // The output holds its own reference.
    map->Release();
    return output;
}

void HUDTree::RemoveOffscreenOutputAt(u32 index)
{
    if (index >= offscreenOutputs.values.count)
        return;
    HUDOffscreenOutput *output = offscreenOutputs.values.items[index];
    // Takes the first component until none is left, as each removal moves the rest down.
    while (output->GetComponentCount())
    {
        AppendRoot(output->GetComponentAt(0));
        output->RemoveComponentAt(0);
    }
    QEL_DELETE(output);
    offscreenOutputs.RemoveAt(index);
}

void HUDTree::RemoveOffscreenOutput(const String &name)
{
    u32 index = 0;
    if (offscreenOutputs.Find(name, index))
        RemoveOffscreenOutputAt(index);
}

void HUDTree::RemoveAllOffscreenOutputs()
{
    while (offscreenOutputs.values.count)
        RemoveOffscreenOutputAt(0);
}
