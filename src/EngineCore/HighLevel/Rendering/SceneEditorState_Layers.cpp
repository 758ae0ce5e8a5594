// SceneEditorState: the object layers, and the editor settings record written to and read
// from a file (versions 0 to 9) or copied from another state.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// The version WriteSettings writes and the newest ReadSettings reads.
constexpr u8 kSettingsVersion = 9;
// Layer indices are stored as u16.
constexpr u32 kMaxLayers = 0xFFFF;

EditorLayer *LayerAt(Array<EditorLayer> &layers, u32 layer)
{
    return layer < layers.count ? layers.items + layer : nullptr;
}

const EditorLayer *LayerAt(const Array<EditorLayer> &layers, u32 layer)
{
    return layer < layers.count ? layers.items + layer : nullptr;
}

bool SetLayerFlag(Array<EditorLayer> &layers, u32 layer, u32 bit, bool on)
{
    EditorLayer *found = LayerAt(layers, layer);
    if (!found)
        return false;
    found->flags = on ? (found->flags | bit) : (found->flags & ~bit);
    return true;
}

bool WriteLayerBlock(File &file, const EditorLayer &layer)
{
    bool written = file.WriteString(layer.name) && file.WriteUInt32(layer.color) &&
                   file.WriteUInt32(layer.flags) && file.WriteUInt32(layer.objects.count);
    for (u32 i = 0; written && i < layer.objects.count; ++i)
        written = file.WriteUInt32(layer.objects.items[i]->GetID());
    return written;
}
} // namespace

bool SceneEditorState::AddLayer(u16 &index)
{
    if (layers.count >= kMaxLayers)
        return false;
    const u32 at = layers.AddEmpty(true);
    if (at == kNoIndex)
        return false;
    layers.items[at].color = EditorLayer::DefaultColor(at);
    index = (u16)at;
    return true;
}

void SceneEditorState::RemoveLayer(u16 layer)
{
    if (layer == currentLayer || layer >= layers.count)
        return;
    layers.RemoveAt(layer);
    if (layer < currentLayer)
        --currentLayer;
}

void SceneEditorState::RemoveAllLayersButCurrent()
{
    if (!layers.count)
        return;
    // The layer that stays becomes layer 0 and the others go from the end, so the list is
    // never shifted; a current layer beyond the list leaves the last one standing.
    SwapLayers(0, currentLayer < layers.count ? currentLayer : layers.count - 1);
    while (layers.count > 1)
        layers.RemoveAt(layers.count - 1);
    currentLayer = 0;
}

void SceneEditorState::SwapLayers(u32 a, u32 b)
{
    EditorLayer *first = LayerAt(layers, a);
    EditorLayer *second = LayerAt(layers, b);
    if (a == b || !first || !second)
        return;
    String name = static_cast<String &&>(first->name);
    first->name = static_cast<String &&>(second->name);
    second->name = static_cast<String &&>(name);
    const u32 color = first->color, flags = first->flags;
    first->color = second->color;
    first->flags = second->flags;
    second->color = color;
    second->flags = flags;
    first->objects.Swap(second->objects);
}

bool SceneEditorState::SetLayerName(u32 layer, const String &name)
{
    EditorLayer *found = LayerAt(layers, layer);
    if (!found)
        return false;
    found->name = name;
    return true;
}

const String &SceneEditorState::GetLayerName(u32 layer) const
{
    static const String empty;
    const EditorLayer *found = LayerAt(layers, layer);
    return found ? found->name : empty;
}

bool SceneEditorState::SetLayerColor(u32 layer, u32 rgba)
{
    EditorLayer *found = LayerAt(layers, layer);
    if (!found)
        return false;
    found->color = EditorLayer::ApplyColorRule(rgba);
    return true;
}

u32 SceneEditorState::GetLayerColor(u32 layer) const
{
    const EditorLayer *found = LayerAt(layers, layer);
    return found ? found->color : 0x808080FFu;
}

u32 SceneEditorState::GetLayerObjectCount(u32 layer) const
{
    const EditorLayer *found = LayerAt(layers, layer);
    return found ? found->objects.count : 0;
}

Object *SceneEditorState::GetLayerObject(u32 layer, u32 i) const
{
    const EditorLayer *found = LayerAt(layers, layer);
    return found && i < found->objects.count ? found->objects.items[i] : nullptr;
}

bool SceneEditorState::AddLayerObject(u32 layer, Object *object)
{
    EditorLayer *found = LayerAt(layers, layer);
    return found && object && found->objects.Add(object) != kNoIndex;
}

bool SceneEditorState::SetLayerTagged(u32 layer, bool tagged)
{
    return SetLayerFlag(layers, layer, EditorLayer::kEditorLayerTagged, tagged);
}

bool SceneEditorState::SetLayerLocked(u32 layer, bool locked)
{
    return SetLayerFlag(layers, layer, EditorLayer::kEditorLayerLocked, locked);
}

bool SceneEditorState::IsLayerTagged(u32 layer) const
{
    const EditorLayer *found = LayerAt(layers, layer);
    return found && (found->flags & EditorLayer::kEditorLayerTagged);
}

bool SceneEditorState::IsLayerLocked(u32 layer) const
{
    const EditorLayer *found = LayerAt(layers, layer);
    return found && (found->flags & EditorLayer::kEditorLayerLocked);
}

bool SceneEditorState::WriteSettings(File &file) const
{
    bool written = file.WriteByte(kSettingsVersion) &&
                   file.WriteUInt32(editMode == kEditMeshTriangles ? 0 : editMode) &&
                   file.WriteUInt32(displayFlags) && file.WriteUInt32(gridSize) &&
                   file.WriteFloat(gridSpacing) && file.WriteFloat(preferenceFloatA) &&
                   file.WriteUInt32(preferenceColor) && file.WriteByte(preferenceFlagB) &&
                   file.WriteUInt16(preferenceCount) && file.WriteFloat(preferenceFloatB) &&
                   file.WriteFloat(preferenceFloatD) && file.WriteByte(preferenceFlagC) &&
                   file.WriteByte(preferenceByteA) && file.WriteByte(preferenceByteB) &&
                   file.WriteByte(preferenceByteC) && file.WriteByte(preferenceFlagE) &&
                   file.WriteByte(preferenceByteD) && file.WriteByte(preferenceFlagF) &&
                   file.WriteFloat(preferenceFloatE) && file.WriteFloat(preferenceFloatC) &&
                   file.WriteFloat(preferenceFloatF) && file.WriteFloat(preferenceFloatG) &&
                   file.WriteUInt16(currentLayer) && file.WriteUInt16((u16)layers.count);
    for (u32 i = 0; written && i < layers.count; ++i)
        written = WriteLayerBlock(file, layers.items[i]);
    return written && file.WriteByte(preferenceFlagA) && file.WriteByte(preferenceFlagD);
}

EditorLayer *SceneEditorState::LayerForBlock(u32 block)
{
    u16 added;
    if (block == 0)
        return LayerAt(layers, 0);
    return AddLayer(added) ? layers.items + added : nullptr;
}

bool SceneEditorState::ReadLayerBlock(File &file, EditorLayer *layer)
{
    // A block whose layer could not be added is still read to its end, then dropped.
    EditorLayer dropped;
    EditorLayer &into = layer ? *layer : dropped;
    String name;
    u32 color, flags, count;
    if (!file.ReadString(name) || !file.ReadUInt32(&color) || !file.ReadUInt32(&flags) ||
        !file.ReadUInt32(&count))
        return false;
    into.name = name;
    into.color = EditorLayer::ApplyColorRule(color);
    into.flags = flags;
    // The member IDs must all be there before any is taken.
    if ((u64)count * 4 > file.GetRemaining())
    {
        file.SetCursor(file.GetCursor() + file.GetRemaining());
        return false;
    }
    for (u32 i = 0; i < count; ++i)
    {
        u32 id = 0;
        file.ReadUInt32(&id);
        Object *object = scene ? scene->GetObjectByID(id) : nullptr;
        if (object)
            into.objects.Add(object);
    }
    return true;
}

bool SceneEditorState::ReadSettings(File &file)
{
    u8 version;
    u32 mode, flags;
    if (!file.ReadByte(&version) || version > kSettingsVersion || !file.ReadUInt32(&mode) ||
        !file.ReadUInt32(&flags))
        return false;
    editMode = mode;
    displayFlags = flags | kEditorShowAxisIndicator;
    // Each field replaces the state's only when its bytes are there; a record cut short
    // stops at the first missing one.
    if (version >= 1 && !(file.ReadKept(gridSize) && file.ReadKept(gridSpacing)))
        return false;
    if (version >= 2 &&
        !(file.ReadKept(preferenceFloatA) && file.ReadKept(preferenceColor) &&
          file.ReadKept(preferenceFlagB) && file.ReadKept(preferenceCount) &&
          file.ReadKept(preferenceFloatB) && file.ReadKept(preferenceFloatD) &&
          file.ReadKept(preferenceFlagC) && file.ReadKept(preferenceByteA) &&
          file.ReadKept(preferenceByteB) && file.ReadKept(preferenceByteC) &&
          file.ReadKept(preferenceFlagE) && file.ReadKept(preferenceByteD) && file.ReadKept(preferenceFlagF)))
        return false;
    if (version >= 3 && !file.ReadKept(preferenceFloatE))
        return false;
    if (version >= 4 && !file.ReadKept(preferenceFloatC))
        return false;
    if (version >= 7 && !(file.ReadKept(preferenceFloatF) && file.ReadKept(preferenceFloatG)))
        return false;
    if (version >= 5)
    {
        u16 count;
        if (!file.ReadKept(currentLayer) || !file.ReadUInt16(&count))
            return false;
        for (u32 i = 0; i < count; ++i)
        {
            if (!ReadLayerBlock(file, LayerForBlock(i)))
                return false;
        }
    }
    if (version >= 8 && !file.ReadKept(preferenceFlagA))
        return false;
    if (version >= 9 && !file.ReadKept(preferenceFlagD))
        return false;
    return true;
}

void SceneEditorState::CopySettingsFrom(const SceneEditorState &other)
{
    // A state is already its own copy; walking its layers while adding to them would not end.
    if (&other == this)
        return;
    editMode = other.editMode;
    displayFlags = other.displayFlags;
    gridSize = other.gridSize;
    gridSpacing = other.gridSpacing;
    preferenceFloatA = other.preferenceFloatA;
    preferenceColor = other.preferenceColor;
    preferenceFlagA = other.preferenceFlagA;
    preferenceFlagB = other.preferenceFlagB;
    preferenceCount = other.preferenceCount;
    preferenceFloatB = other.preferenceFloatB;
    preferenceFloatC = other.preferenceFloatC;
    preferenceFloatD = other.preferenceFloatD;
    preferenceFlagC = other.preferenceFlagC;
    preferenceFlagD = other.preferenceFlagD;
    preferenceByteA = other.preferenceByteA;
    preferenceByteB = other.preferenceByteB;
    preferenceByteC = other.preferenceByteC;
    preferenceFlagE = other.preferenceFlagE;
    preferenceByteD = other.preferenceByteD;
    preferenceFlagF = other.preferenceFlagF;
    preferenceFloatE = other.preferenceFloatE;
    preferenceFloatF = other.preferenceFloatF;
    preferenceFloatG = other.preferenceFloatG;
    currentLayer = other.currentLayer;
    for (u32 i = 0; i < other.layers.count; ++i)
    {
        EditorLayer *layer = LayerForBlock(i);
        if (!layer)
            continue;
        const EditorLayer &source = other.layers.items[i];
        layer->name = source.name;
        layer->color = source.color;
        layer->flags = source.flags;
        for (u32 m = 0; scene && m < source.objects.count; ++m)
        {
            if (Object *object = scene->GetObjectByID(source.objects.items[m]->GetID()))
                layer->objects.Add(object);
        }
    }
}
