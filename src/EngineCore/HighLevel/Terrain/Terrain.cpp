// Terrain: construction and destruction, settings, bounds, copies and the listing of the
// resources and models it uses.
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
bool AsksFor(u32 type, u32 wanted)
{
    return type == Resource::kAllTypes || type == wanted;
}

// A resource as {type, name} unless onlyModified leaves it out; true when it was added.
bool AddResource(ResourceReferenceList &list, const Resource *resource, bool onlyModified)
{
    return resource && list.AddResource(*resource, onlyModified);
}

bool AddName(ResourceReferenceList &list, u32 type, const String &name)
{
    if (name.IsEmpty())
        return false;
    ResourceReference reference;
    reference.type = (u8)type;
    reference.name = name;
    return list.AddUnique(reference);
}
} // namespace

Terrain::Terrain()
    : emissiveColor(0x000000FFu), ambientColor(0x404040FFu), diffuseColor(0x808080FFu),
      specularColor(0x000000FFu), bounds{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, columnCount(0), rowCount(0),
      nodeMeshResolution(32), textureFilteringMode(1), sizeSettings{1024, 1024, 1024}, flags(0),
      lodSwitchThreshold(0.5f), scene(nullptr)
{
}

// The chunks and the three layer kinds that chunks refer to go first, then the tree; the
// curve layers and the arrays go with the members.
Terrain::~Terrain()
{
    scene = nullptr;
    RemoveAllChunks();
    RemoveAllMaterialLayers();
    RemoveAllVegetationLayers();
    RemoveAllHeightMapLayers();
    dataFolder.Clear();
    visibleChunks.Clear(true);
    chunkTree.Clear();
}

void Terrain::SetLODSwitchThreshold(f32 threshold)
{
    lodSwitchThreshold = threshold;
    chunkTree.SetLODThreshold(threshold);
}

void Terrain::SetSizeSetting(u32 which, u16 value)
{
    if (which < 3)
        sizeSettings[which] = value;
}

void Terrain::SetDataFolder(const String &folder)
{
    dataFolder = folder;
    const u32 characters = dataFolder.GetCharCount();
    if (characters != 0 && dataFolder.GetBuffer()[characters - 1] != '/')
        dataFolder.AppendChar('/');
}

// A grid stored row by row counts one column per chunk of the first row and one row per
// first chunk of each later row; a chunk inside the covered range counts nothing.
void Terrain::ComputeBounds()
{
    if (chunks.count == 0)
    {
        bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        columnCount = rowCount = 0;
        return;
    }
    bounds = chunks.items[0].box;
    columnCount = rowCount = 1;
    for (u32 i = 1; i < chunks.count; ++i)
    {
        const BoundingBox &box = chunks.items[i].box;
        if (box.max.x > bounds.max.x + 0.5f)
        {
            bounds.max.x = box.max.x;
            ++columnCount;
        }
        if (box.min.x < bounds.min.x - 0.5f)
        {
            bounds.min.x = box.min.x;
            ++columnCount;
        }
        bounds.max.y = box.max.y > bounds.max.y ? box.max.y : bounds.max.y;
        bounds.min.y = box.min.y < bounds.min.y ? box.min.y : bounds.min.y;
        if (box.max.z > bounds.max.z + 0.5f)
        {
            bounds.max.z = box.max.z;
            ++rowCount;
        }
        if (box.min.z < bounds.min.z - 0.5f)
        {
            bounds.min.z = box.min.z;
            ++rowCount;
        }
    }
}

bool Terrain::Copy(const Terrain &other)
{
    if (&other == this)
        return true;
    bool ok = true;
    // 1. The grid and the settings.
    RemoveAllChunks();
    bounds = other.bounds;
    columnCount = other.columnCount;
    rowCount = other.rowCount;
    nodeMeshResolution = other.nodeMeshResolution;
    for (u32 i = 0; i < 3; ++i)
        sizeSettings[i] = other.sizeSettings[i];
    flags = other.flags;

    // 2 to 5. The layers, each appended and copied.
    RemoveAllHeightMapLayers();
    for (u32 i = 0; ok && i < other.heightMapLayers.count; ++i)
    {
        u32 index;
        ok = AddHeightMapLayer(index) && heightMapLayers.items[index].Copy(other.heightMapLayers.items[i]);
    }
    RemoveAllMaterialLayers();
    emissiveColor = other.emissiveColor;
    ambientColor = other.ambientColor;
    diffuseColor = other.diffuseColor;
    specularColor = other.specularColor;
    for (u32 i = 0; ok && i < other.materialLayers.count; ++i)
    {
        u32 index;
        ok = AddMaterialLayer(index) && materialLayers.items[index].Copy(other.materialLayers.items[i]);
    }
    RemoveAllVegetationLayers();
    for (u32 i = 0; ok && i < other.vegetationLayers.count; ++i)
    {
        u32 index;
        ok = AddVegetationLayer(index) && vegetationLayers.items[index].Copy(other.vegetationLayers.items[i]);
    }
    RemoveAllCurveLayers();
    for (u32 i = 0; ok && i < other.curveLayers.count; ++i)
    {
        u32 index;
        ok = AddCurveLayer(index) && curveLayers.items[index].Copy(other.curveLayers.items[i]);
    }

    // 6. The chunks, each with an object of its own. Each copy's height range is taken
    // while its samples are at hand, for step 8.
    Array<Vector2, kMemTerrain> ranges;
    ok = ok && (other.chunks.count == 0 || ranges.SetCapacity(other.chunks.count));
    for (u32 i = 0; ok && i < other.chunks.count; ++i)
    {
        u32 index;
        ok = AddChunk(index) && chunks.items[index].CopyFrom(other.chunks.items[i]);
        if (ok)
        {
            ranges.count = index + 1;
            chunks.items[index].heights.GetHeightRange(ranges.items[index].x, ranges.items[index].y);
        }
    }

    // 7. The tree.
    chunkTree.SetTerrain(this);
    ok = chunkTree.Copy(other.chunkTree) && ok;

    // 8 and 9. Every chunk takes the height of its samples, and is to be rebuilt with its
    // files read again. The tree applies all the changes at once: refreshing after every bit
    // would walk the tree once per bit and chunk.
    if (ranges.count == chunks.count)
        ApplyChunkHeightRanges(ranges.items);
    else
        UpdateAllChunkHeightBounds();
    for (u32 i = 0; i < chunks.count; ++i)
    {
        for (u32 bit : {TerrainChunk::kFlagGeometryModified, TerrainChunk::kFlagTexture1Modified,
                        TerrainChunk::kFlagTexture2Modified, TerrainChunk::kFlagTexture3Modified})
            SetChunkModified(i, bit, true, false);
    }
    chunkTree.RefreshFromChunks();
    return ok;
}

bool Terrain::GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                     bool excludeLayerFiles)
{
    bool added = false;
    const bool textures = AsksFor(type, kResourceTexture);
    // 1 and 2. The tree's root textures and the names of every other node.
    if (textures)
    {
        for (u32 i = 0; i < chunkTree.GetRootCount(); ++i)
        {
            const TerrainChunkTreeNode *root = chunkTree.GetNode(chunkTree.GetRoot(i));
            for (u32 slot = 0; root && slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
                added = AddResource(list, root->textures[slot], onlyModified) || added;
        }
        if (!(flags & kFlagNoNodeTextureNames) && !onlyModified)
        {
            for (u32 i = 0; i < chunkTree.GetNodeCount(); ++i)
            {
                const TerrainChunkTreeNode *node = chunkTree.GetNode(i);
                for (u32 slot = 0; node->parent != -1 && slot < TerrainChunkTreeNode::kTextureSlotCount;
                     ++slot)
                    added = AddName(list, kResourceTexture, node->textureNames[slot]) || added;
            }
        }
    }
    // 3. The layers' own files.
    if (!excludeLayerFiles)
    {
        if (AsksFor(type, kResourceHeightMap))
        {
            for (u32 i = 0; i < heightMapLayers.count; ++i)
            {
                for (u32 slot = 0; slot < TerrainHeightMapLayer::kMapCount; ++slot)
                    added = AddResource(list, heightMapLayers.items[i].GetMap(slot), onlyModified) || added;
            }
        }
        if (textures && !onlyModified)
        {
            for (u32 i = 0; i < materialLayers.count; ++i)
            {
                added = AddName(list, kResourceTexture, materialLayers.items[i].textureName1) || added;
                added = AddName(list, kResourceTexture, materialLayers.items[i].textureName2) || added;
            }
        }
    }
    // 4. What the vegetation uses.
    for (u32 i = 0; i < vegetationLayers.count; ++i)
    {
        const TerrainVegetationLayer &layer = vegetationLayers.items[i];
        if (layer.kind == TerrainVegetationLayer::kKindModel && layer.GetModel())
            added = layer.GetModel()->ListReferencedResources(type, list, onlyModified) || added;
        else if (layer.kind == TerrainVegetationLayer::kKindTexture && textures)
            added = AddResource(list, layer.GetTexture(), onlyModified) || added;
    }
    return added;
}

// A model listed already has had its default object asked, as objects list their models.
bool Terrain::ListReferencedModels(u32 type, Array<ObjectModel *> &models)
{
    bool added = false;
    for (u32 i = 0; i < vegetationLayers.count; ++i)
    {
        const TerrainVegetationLayer &layer = vegetationLayers.items[i];
        ObjectModel *model = layer.GetModel();
        if (layer.kind != TerrainVegetationLayer::kKindModel || !model)
            continue;
        bool listed = false;
        for (u32 m = 0; !listed && m < models.count; ++m)
            listed = models.items[m] == model;
        if (listed || models.Add(model) == kNoIndex)
            continue;
        added = true;
        model->ListReferencedModels(type, models);
    }
    return added;
}
