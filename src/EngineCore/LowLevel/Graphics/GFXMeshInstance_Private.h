// What the files of GFXMeshInstance share: list growth and the device capabilities read.
#pragma once

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace GFXMeshInstancePrivate
{
// Appends null entries until `list` has index + 1 of them; false when it cannot grow.
template <typename T, u32 category> bool PadToIndex(Array<T *, category> &list, u32 index)
{
    const u64 wanted = (u64)index + 1;
    if (wanted > 0xFFFFFFFu)
        return false;
    if (list.count >= wanted)
        return true;
    if (list.capacity < wanted && !list.SetCapacity((u32)wanted))
        return false;
    while (list.count < wanted)
        list.items[list.AddEmpty(false)] = nullptr;
    return true;
}

// Releases every entry and empties the list, freeing its storage when asked.
template <typename T, u32 category> void ReleaseEntries(Array<T *, category> &list, bool freeStorage)
{
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i])
            list.items[i]->Release();
    }
    list.Clear(freeStorage);
}

// The kernel's device capabilities; all clear without a device.
inline GFXDeviceCaps GetDeviceCaps()
{
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    return device ? device->caps : GFXDeviceCaps();
}

inline bool WantsReversedLayouts()
{
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    return device && device->UsesAlternativeVertexFormats();
}
} // namespace GFXMeshInstancePrivate
