// What the renderer's files share and nobody else needs.
#pragma once

namespace RendererPrivate
{
// Holds the new object in a device slot (one reference), releasing the old one, only when
// they differ.
template <typename T> void Bind(T *&slot, T *value)
{
    if (slot == value)
        return;
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}
} // namespace RendererPrivate
