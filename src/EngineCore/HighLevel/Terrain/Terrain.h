// Terrain: the ground of a scene: its chunk grid, the four layer lists, the material colours,
// flags and settings of the renderer's terrain pass, and its chunk tree.
#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMapLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class GFXMesh;
class GFXTexture;
class ObjectModel;
class ResourceReferenceList;
class Scene;
class TerrainHeightMap;
struct Segment;

// A chunk the visibility step selected for a camera.
struct TerrainVisibleChunk
{
    f32 squaredDistance;
    // 2 when the chunk box lies wholly inside the frustum, else 0.
    u32 frustumResult;
    u32 chunk;
};

// A vertex of BuildRectangleVertices: 40 bytes, of which it sets the position and the
// corner pair.
struct TerrainRectangleVertex
{
    Vector3 position;
    f32 other1[3];
    Vector2 corner;
    f32 other2[2];
};
static_assert(sizeof(TerrainRectangleVertex) == 40, "a rectangle vertex is 40 bytes");

// Owned by its scene, which makes it, tells it the scene and destroys it. The chunks lie row
// by row, columnCount a row: chunk i is in row i / columnCount, column i % columnCount.
// Every operation given an index it does not hold does nothing (or answers false); chunk
// indices kept by the layers are checked against the chunk count before use, since
// removing a chunk does not renumber them.
class Terrain
{
  public:
    enum Flags : u32
    {
        // The third texture of each draw entry takes the entry's offset and scale.
        kFlagThirdTextureOffset = 0x2,
        kFlagReceivesShadows = 0x4,
        kFlagCastsShadows = 0x8,
        kFlagDynamicLighting = 0x10,
        // The scene's physics world builds collision meshes of the chunks.
        kFlagChunkCollisions = 0x20,
        // Saving stores the chunks' normals on the border only.
        kFlagBorderNormals = 0x40,
        // The tree nodes' texture names are not listed as referenced resources.
        kFlagNoNodeTextureNames = 0x80,
        kFlagMaterialBit = 0x100,
    };
    // The directions of GetNeighbourChunk.
    enum Neighbour : u32
    {
        kNextInRow,
        kPreviousInRow,
        kNextRow,
        kPreviousRow,
        kNextRowNextInRow,
        kNextRowPreviousInRow,
        kPreviousRowNextInRow,
        kPreviousRowPreviousInRow,
    };

    // No chunk or layer, the default colours and settings, an empty chunk tree.
    Terrain();
    // Forgets the scene, removes the chunks and the layers, then the tree.
    ~Terrain();
    Terrain(const Terrain &) = delete;
    Terrain &operator=(const Terrain &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Becomes a copy of the other terrain: grid, bounds, settings, flags, colours, every
    // layer and chunk (each chunk with an object of its own), and the chunk tree over the
    // copied chunks; keeps its texture filtering mode, LOD threshold and data folder. Every
    // chunk's changes reach the tree, which rebuilds every node. False when memory runs out.
    bool Copy(const Terrain &other);
    // Appends the resources the terrain uses, each once: the tree's node textures and names
    // (type 1), the height-map layers' maps (type 23) and the material layers' names 1 and
    // 2 (type 1) unless excludeLayerFiles, and what the vegetation layers use. Type
    // Resource::kAllTypes asks for every type. True when anything was appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                bool excludeLayerFiles);
    // Appends each model of the model vegetation layers once, then the models it refers to
    // (asked with `type`); true when anything was appended.
    bool ListReferencedModels(u32 type, Array<ObjectModel *> &models);
    // The terrain record of the scene file (Terrain_File.cpp). Save counts the grid again,
    // matches the neighbours' borders, writes version 39 and answers true; it writes
    // nothing and answers false when a count or chunk index does not fit its 16-bit field.
    // Load reads any version into a new terrain: the chunks, the colours, the vegetation
    // layers, the chunk tree (or builds it before version 12) and the flags; it steps over
    // the height-map, material and curve layers. A section whose records prove damaged
    // keeps what was read, with a warning, and reading goes on at the next section; Load
    // answers true.
    bool Save(File &file);
    bool Load(File &file);
    bool FitsRecord() const;

    // Visibility (Terrain_Visibility.cpp), once a frame before the scene is drawn: the
    // chunk tree chooses its nodes for the cameras; then, with vegetation layers, the chunks
    // that cameras[0] sees are listed far to near, and each layer's visible instances are
    // refilled with their world matrices and fade colours. A first camera without a camera
    // attribute only empties the lists.
    void UpdateVisibleChunks(const Array<Object *> &cameras);
    u32 GetVisibleChunkCount() const { return visibleChunks.count; }
    const TerrainVisibleChunk &GetVisibleChunk(u32 index) const { return visibleChunks.items[index]; }

    // Queries (Terrain_Queries.cpp). The height and surface normal at (x, z), interpolated
    // in the chunk under it; false outside the terrain's extent in X and Z (its edges are
    // inside).
    bool GetHeightAndNormal(f32 x, f32 z, f32 &height, Vector3 &normal) const;
    bool GetHeight(f32 x, f32 z, f32 &height) const;
    bool GetNormal(f32 x, f32 z, Vector3 &normal) const;
    // Appends `count` points on the circle in XZ at the ground's height, or at the centre's
    // height off the terrain; false, with nothing appended, for fewer than 3 points.
    bool SampleHeightsOnCircle(const Vector3 &centre, f32 radius, u32 count, Array<Vector3> &points) const;
    // Hits the segment on the meshes of the chunk tree's drawn nodes; `distanceSquared`
    // takes the smallest squared distance from the start. A vertical segment stops at the
    // first node it hits.
    bool IntersectSegment(const Segment &segment, f32 *distanceSquared) const;
    // The chunk whose object stands nearest to the point; false without chunks.
    bool FindNearestChunk(u32 &index, const Vector3 &point) const;
    // The grid cell under a point inside the bounds (clamped to the last column and row);
    // true only when the point lies in that chunk's box, with ignoreHeight at the middle of
    // its height.
    bool FindChunkAt(u32 &index, const Vector3 &point, bool ignoreHeight) const;
    // The point of the visible curve layers' curves nearest to a position, refined down to
    // half the tolerance; false without curves or for a tolerance that is not positive.
    bool FindNearestCurvePoint(const Vector3 &point, u32 &layer, u32 &curve, Vector3 &nearest, f32 tolerance,
                               bool ignoreHeight);

    // The bounds as the union of the chunk boxes, and the grid's columns and rows counted
    // from them (a chunk adds a column or a row only where it reaches more than 0.5 past the
    // covered range).
    void ComputeBounds();

    // Settings, plain stores.
    f32 GetStatus() const { return chunkTree.GetStatus(); }
    void SetLODSwitchThreshold(f32 threshold);
    void SetTextureFilteringMode(u8 mode) { textureFilteringMode = mode; }
    void SetNodeMeshResolution(u8 resolution) { nodeMeshResolution = resolution; }
    // Size settings 0 to 2.
    void SetSizeSetting(u32 which, u16 value);
    void SetEmissiveColor(u32 rgba) { emissiveColor = rgba; }
    void SetAmbientColor(u32 rgba) { ambientColor = rgba; }
    void SetDiffuseColor(u32 rgba) { diffuseColor = rgba; }
    void SetSpecularColor(u32 rgba) { specularColor = rgba; }
    u32 GetFlags() const { return flags; }
    void SetFlags(u32 value) { flags = value; }
    // Stores the folder, ending it with '/' unless it is empty.
    void SetDataFolder(const String &folder);

    u32 GetEmissiveColor() const { return emissiveColor; }
    u32 GetAmbientColor() const { return ambientColor; }
    u32 GetDiffuseColor() const { return diffuseColor; }
    u32 GetSpecularColor() const { return specularColor; }
    const BoundingBox &GetBounds() const { return bounds; }
    u16 GetColumnCount() const { return columnCount; }
    u16 GetRowCount() const { return rowCount; }
    u8 GetNodeMeshResolution() const { return nodeMeshResolution; }
    u8 GetTextureFilteringMode() const { return textureFilteringMode; }
    u16 GetSizeSetting(u32 which) const { return which < 3 ? sizeSettings[which] : 0; }
    f32 GetLODSwitchThreshold() const { return lodSwitchThreshold; }
    const String &GetDataFolder() const { return dataFolder; }
    const TerrainChunkTree &GetChunkTree() const { return chunkTree; }
    TerrainChunkTree &GetChunkTree() { return chunkTree; }

    // ---- Chunks (Terrain_Chunks.cpp) ----
    // A new chunk at the end of the grid: flags 0, the box (-16, -16, -16) to (16, 16, 16),
    // and an object of its own with shape and collider attributes. False, with index -1 and
    // the terrain unchanged, when the chunk or its object cannot be made.
    bool AddChunk(u32 &index);
    // Room for `count` chunks in all, so that adding up to that many moves none; false
    // when the room cannot be had. Never shrinks.
    bool ReserveChunks(u32 count);
    // Destroys the chunk and moves the later ones down; the layers' chunk lists keep their
    // indices.
    void RemoveChunk(u32 index);
    void RemoveAllChunks();
    u32 GetChunkCount() const { return chunks.count; }
    TerrainChunk *GetChunk(u32 index) const { return index < chunks.count ? chunks.items + index : nullptr; }
    bool GetNeighbourChunk(u32 chunk, Neighbour direction, u32 &neighbour) const;
    void SetChunkBoundingBox(u32 index, const BoundingBox &box);
    // Places the chunk's object at the world position.
    void SetChunkPosition(u32 index, const Vector3 &position);
    void SetChunkMesh(u32 index, GFXMesh *mesh);
    // Slot 0 to 2; the file of the name it replaces leaves the file manager's memory cache.
    void SetChunkTextureName(u32 index, u32 slot, const String &name);
    // One modification bit (TerrainChunk::kFlag*Modified). A texture bit drops the slot's
    // file from the file manager's cache, set or cleared; setting with refresh asks the tree
    // to apply the change.
    void SetChunkModified(u32 index, u32 bit, bool on, bool refresh = true);
    // The chunk box's height from its samples, and the terrain's bounds when that changed
    // them.
    void UpdateChunkHeightBounds(u32 index);
    // UpdateChunkHeightBounds on every chunk in index order, with the same result, in time
    // linear in the chunk count.
    void UpdateAllChunkHeightBounds();
    // Makes the chunk's border samples agree with its neighbours': both get the mean height
    // and the normalised sum of the normals. Only neighbours whose grid has the chunk's own
    // non-zero resolution are matched.
    void MatchChunkEdges(u32 index);
    void MatchAllChunkEdges();
    // Four vertices of the rectangle of `centre` and `size` (first component Z, second X)
    // on y = 0, with their corner pairs; the vertices' other floats are left as they were.
    bool BuildRectangleVertices(const Vector2 &centre, const Vector2 &size,
                                Array<TerrainRectangleVertex, kMemTerrain> &vertices) const;

    // ---- Height-map layers (Terrain_Layers.cpp) ----
    bool AddHeightMapLayer(u32 &index);
    void RemoveHeightMapLayer(u32 layer);
    void RemoveAllHeightMapLayers();
    // Slot 0 or 1; the layer holds one reference on the map.
    void SetHeightMapLayerMap(u32 layer, u32 slot, TerrainHeightMap *map);
    void AddChunkToHeightMapLayer(u32 layer, u32 chunk);
    void RemoveChunkFromHeightMapLayer(u32 layer, u32 chunk);
    // Empties the layer's chunk list and masks, keeping the arrays' memory.
    void ClearHeightMapLayerChunks(u32 layer);
    // Byte 1 or 2, value 0 to 13.
    void SetHeightMapLayerByte(u32 layer, u32 which, u8 value);
    void SetHeightMapLayerValue(u32 layer, u32 which, f32 value);
    u32 GetHeightMapLayerCount() const { return heightMapLayers.count; }
    TerrainHeightMapLayer *GetHeightMapLayer(u32 layer) const
    {
        return layer < heightMapLayers.count ? heightMapLayers.items + layer : nullptr;
    }

    // ---- Material layers (Terrain_Layers.cpp) ----
    bool AddMaterialLayer(u32 &index);
    // Takes the layer's key off its chunks and moves the later keys down with the layers.
    void RemoveMaterialLayer(u32 layer);
    void RemoveAllMaterialLayers();
    // Exchanges the records; the chunks' keys stay.
    void SwapMaterialLayers(u32 a, u32 b);
    // False when the chunk is not in the grid, the layer does not exist or the chunk has
    // the layer's key already.
    bool AddChunkToMaterialLayer(u32 chunk, u32 layer);
    void RemoveChunkFromMaterialLayer(u32 chunk, u32 layer);
    void SetMaterialLayerSettingC(u32 layer, u8 value);
    // Bits 0x4 and 0x8 of setting byte B.
    void SetMaterialLayerSettingBBits(u32 layer, u8 bits, bool on);
    void SetMaterialLayerColor(u32 layer, u32 rgba);
    void SetMaterialLayerVector1(u32 layer, const Vector2 &value);
    void SetMaterialLayerVector2(u32 layer, const Vector2 &value);
    void SetMaterialLayerValuesSTUV(u32 layer, f32 s, f32 t, f32 u, f32 v);
    void SetMaterialLayerRangeQR(u32 layer, f32 low, f32 high, f32 q, f32 r);
    void SetMaterialLayerValueP(u32 layer, f32 value);
    void SetMaterialLayerSettingWord(u32 layer, u16 value);
    // Name 0 to 2 (texture names 1 to 3).
    void SetMaterialLayerTextureName(u32 layer, u32 which, const String &name);
    u32 GetMaterialLayerCount() const { return materialLayers.count; }
    TerrainMaterialLayer *GetMaterialLayer(u32 layer) const
    {
        return layer < materialLayers.count ? materialLayers.items + layer : nullptr;
    }

    // ---- Vegetation layers (Terrain_Layers.cpp) ----
    bool AddVegetationLayer(u32 &index);
    // Drops the layer's lists from its chunks and moves the later lists down with the
    // layers.
    void RemoveVegetationLayer(u32 layer);
    void RemoveAllVegetationLayers();
    // Exchanges the records and the chunks' lists of both.
    void SwapVegetationLayers(u32 a, u32 b);
    // False when the chunk is not in the grid, the layer does not exist or the chunk has a
    // list for the layer already.
    bool AddChunkToVegetationLayer(u32 chunk, u32 layer);
    void RemoveChunkFromVegetationLayer(u32 chunk, u32 layer);
    // Appends an instance to the chunk's list of the layer: the axes as bytes, the scale in
    // the colour's alpha. False without such a list or memory.
    bool AddVegetationInstance(u32 chunk, u32 layer, const Vector3 &position, const Vector3 &xAxis,
                               const Vector3 &yAxis, const Vector3 &zAxis, f32 scale, u32 color);
    void ClearVegetationInstances(u32 chunk, u32 layer);
    void SetVegetationLayerTexture(u32 layer, GFXTexture *texture);
    void SetVegetationLayerModel(u32 layer, ObjectModel *model);
    void SetVegetationLayerKind(u32 layer, u8 kind);
    void SetVegetationLayerTextureFilteringMode(u32 layer, u8 mode);
    void SetVegetationLayerColor(u32 layer, u32 rgba);
    void SetVegetationLayerSize(u32 layer, const Vector2 &size);
    void SetVegetationLayerValueW(u32 layer, f32 value);
    void SetVegetationLayerViewDistance(u32 layer, f32 distance);
    // b1, b2 or b7 by its number.
    void SetVegetationLayerValueB(u32 layer, u32 number, f32 value);
    void SetVegetationLayerValuesB3ToB6(u32 layer, f32 b3, f32 b4, f32 b5, f32 b6);
    // c1, c2, d1 or d2 by their number (1 or 2).
    void SetVegetationLayerValueC(u32 layer, u32 number, f32 value);
    void SetVegetationLayerValueD(u32 layer, u32 number, f32 value);
    void SetVegetationLayerRangeE(u32 layer, f32 low, f32 high, f32 e1, f32 e2);
    u32 GetVegetationLayerCount() const { return vegetationLayers.count; }
    TerrainVegetationLayer *GetVegetationLayer(u32 layer) const
    {
        return layer < vegetationLayers.count ? vegetationLayers.items + layer : nullptr;
    }

    // ---- Curve layers (Terrain_Layers.cpp) ----
    bool AddCurveLayer(u32 &index);
    void RemoveCurveLayer(u32 layer);
    void RemoveAllCurveLayers();
    void SwapCurveLayers(u32 a, u32 b);
    void SetCurveLayerName(u32 layer, const String &name);
    void SetCurveLayerValueG(u32 layer, f32 value);
    void SetCurveLayerValueH(u32 layer, f32 value);
    // Appends a Catmull-Rom curve; false, with curve -1, when it cannot be had.
    bool AddCurve(u32 layer, u32 &curve);
    void RemoveCurve(u32 layer, u32 curve);
    bool AddCurvePoint(u32 layer, u32 curve, const Vector3 &position);
    bool SetCurvePoint(u32 layer, u32 curve, u32 point, const Vector3 &position);
    void RemoveCurvePoint(u32 layer, u32 curve, u32 point);
    u32 GetCurveLayerCount() const { return curveLayers.count; }
    TerrainCurveLayer *GetCurveLayer(u32 layer) const
    {
        return layer < curveLayers.count ? curveLayers.items + layer : nullptr;
    }

  private:
    // UpdateChunkHeightBounds with the chunk's height range given.
    void SetChunkHeightRange(TerrainChunk &chunk, f32 minimum, f32 maximum);
    // UpdateAllChunkHeightBounds with each chunk's height range given (minimum, maximum).
    void ApplyChunkHeightRanges(const Vector2 *ranges);
    // The chunk, or null for an index past the grid.
    TerrainChunk *ChunkAt(u32 index) { return index < chunks.count ? chunks.items + index : nullptr; }
    Curve *CurveAt(u32 layer, u32 curve);
    // Drops a file from the file manager's memory cache; nothing for an empty name.
    static void UnloadFile(const String &name);

    Array<TerrainChunk, kMemTerrain> chunks;
    bool LoadChunks(File &file, u32 version);
    bool LoadVegetationLayers(File &file, u32 version);
    // Drops, with a warning, the instance lists whose keys name no vegetation layer.
    void DropListsWithoutLayers();

    Array<TerrainHeightMapLayer, kMemTerrain> heightMapLayers;
    Array<TerrainVegetationLayer, kMemTerrain> vegetationLayers;
    Array<TerrainCurveLayer, kMemTerrain> curveLayers;
    Array<TerrainMaterialLayer, kMemTerrain> materialLayers;
    u32 emissiveColor;
    u32 ambientColor;
    u32 diffuseColor;
    u32 specularColor;
    BoundingBox bounds;
    u16 columnCount;
    u16 rowCount;
    u8 nodeMeshResolution;
    u8 textureFilteringMode;
    u16 sizeSettings[3];
    u32 flags;
    f32 lodSwitchThreshold;
    Scene *scene;
    TerrainChunkTree chunkTree;
    Array<TerrainVisibleChunk, kMemTerrain> visibleChunks;
    String dataFolder;
};
