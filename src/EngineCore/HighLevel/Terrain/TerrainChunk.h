// TerrainChunk: one square piece of a terrain: its box, its height block, the names of its
// three textures, the scene object that carries its mesh, and its vegetation instances per
// vegetation layer.
#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainChunkHeights.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
class GFXMesh;
class Object;

// One plant or model standing on a chunk.
struct TerrainVegetationInstance
{
    // Relative to the world position of the chunk's object.
    Vector3 position;
    // The X, Y and Z axis vectors in turn, each component times 127, truncated.
    s8 axes[9];
    // 0xRRGGBBAA; the alpha byte holds the instance scale, 0..255 for 0..1.
    u32 color;
    // Squared distance to the camera of the last sort.
    f32 sortKey;
};

// The instances of one vegetation layer on one chunk, sorted far to near from the camera
// position of the last sort. Chunks hold their lists by value in their tables, which fill
// a slot by assigning to an empty list: assignment copies the instances.
struct TerrainVegetationInstanceList
{
    TerrainVegetationInstanceList() = default;
    TerrainVegetationInstanceList(const TerrainVegetationInstanceList &) = delete;
    TerrainVegetationInstanceList &operator=(const TerrainVegetationInstanceList &other)
    {
        lastSortPosition = other.lastSortPosition;
        instances.Copy(other.instances);
        return *this;
    }
    // Exchanges the instances and sort positions with `other`'s; no instance moves.
    void Swap(TerrainVegetationInstanceList &other)
    {
        const Vector3 position = lastSortPosition;
        lastSortPosition = other.lastSortPosition;
        other.lastSortPosition = position;
        instances.Swap(other.instances);
    }

    Vector3 lastSortPosition{0.0f, 0.0f, 0.0f};
    Array<TerrainVegetationInstance, kMemTerrain> instances;
};

// Terrains hold their chunks by value; a chunk's index is its place in the grid.
class TerrainChunk
{
  public:
    enum Flags : u32
    {
        kFlagGeometryModified = 0x2,
        kFlagTexture1Modified = 0x4,
        kFlagTexture2Modified = 0x8,
        kFlagTexture3Modified = 0x10,
        kFlagsModified = 0x1E,
    };
    static constexpr u32 kTextureSlotCount = 3;

    // Flags 0, a zero box, no object, an empty height block, empty names and tables.
    TerrainChunk();
    // Releases the object; the tables go with every instance array.
    ~TerrainChunk();
    TerrainChunk(const TerrainChunk &) = delete;
    TerrainChunk &operator=(const TerrainChunk &) = delete;

    // Takes over one reference of the object (null allowed) and releases the old one.
    void SetObject(Object *newObject);
    Object *GetObject() const { return object; }

    // Flags, box, heights, names and instances of the other chunk (sort keys not copied,
    // each list unsorted); when both have objects, this object moves to the other's world
    // position. The material keys stay. False when memory runs out.
    bool CopyFrom(const TerrainChunk &other);
    // The chunk record of the terrain file (Terrain_File.cpp): flags, the object's world
    // position, box, height block, the three texture names and the instance lists in key
    // order. Load clears the modification bits, moves the object, reads texture name 3
    // from version 18 and the separate scale byte up to version 29; it checks every count
    // against the bytes left and answers false for a record cut short (what was read stays).
    // A key stored twice adds its instances to the first list.
    bool Save(File &file);
    bool Load(File &file, u32 version);
    // Load with the height block's made-up samples taken from `heightFillAllowance`
    // (TerrainChunkHeights::Read), which a terrain shares among its chunks.
    bool Load(File &file, u32 version, u32 &heightFillAllowance);
    // Sorts the list at `position` in the instance table far to near from the camera when
    // the view of the chunk changed enough since the list's last sort; nothing without an
    // object.
    void SortVegetationInstances(const Vector3 &camera, u32 position);
    // Gives the object's shape the mesh, with a new material on subset 0 that casts and
    // receives shadows, and brings the object's bounds up to date. False when the object
    // has no shape or the shape cannot take the mesh (nothing more is made then).
    bool SetMesh(GFXMesh *mesh);
    // Sets or clears modification bits (among kFlagsModified only).
    void SetModified(u32 bits, bool on);
    // Slot 0, 1 or 2 names texture 1, 2 or 3; another slot does nothing (and reads empty).
    void SetTextureName(u32 slot, const String &name);
    const String &GetTextureName(u32 slot) const;

    u32 flags;
    // The chunk's extent in world space.
    BoundingBox box;
    TerrainChunkHeights heights;
    // One list per vegetation layer present on the chunk, keyed by layer index.
    SortedHashTable<u32, TerrainVegetationInstanceList, kMemTerrain> instances;
    // The material layers that cover the chunk, keyed by layer index; nothing gives the
    // byte a meaning.
    SortedHashTable<u32, u8, kMemTerrain> materialKeys;

  private:
    bool CopyInstancesFrom(const TerrainChunk &other);
    // Appends the record's instance lists to the table as stored, out of key order.
    bool ReadInstanceLists(File &file, u32 version, u32 listCount);

    Object *object;
    String textureNames[kTextureSlotCount];
};
