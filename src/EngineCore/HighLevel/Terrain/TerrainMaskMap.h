// TerrainMaskMap: the coverage of one terrain layer over one chunk, a square grid of bytes
// (0 not covered, 255 fully covered); the empty map stands for full coverage.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"

class File;

// Value (x, z) is at index x + n * z. Layers hold their maps by value in their tables,
// which fill a slot by assigning to an empty map: assignment is Copy.
class TerrainMaskMap
{
  public:
    TerrainMaskMap() = default;
    ~TerrainMaskMap() { Clear(); }
    TerrainMaskMap(const TerrainMaskMap &) = delete;
    TerrainMaskMap &operator=(const TerrainMaskMap &other)
    {
        Copy(other);
        return *this;
    }

    // Nothing (true) when n is the present size; otherwise n x n zero bytes. False, with
    // the map empty, when they cannot be had.
    bool SetSize(u8 n);
    // The other's size and bytes; false, with the map empty, when memory runs out.
    bool Copy(const TerrainMaskMap &other);
    // Frees the bytes: the map is empty (full coverage).
    void Clear();
    // Exchanges size and bytes with `other`; no byte moves.
    void Swap(TerrainMaskMap &other)
    {
        const u8 mine = size;
        size = other.size;
        other.size = mine;
        values.Swap(other.values);
    }

    // The mask record: the size byte, then the n x n bytes. Write empties a fully covered
    // map first, so it costs one byte. Read takes the record over the map (a map of the
    // record's size is overwritten in place); false when the record is cut short or memory
    // runs out.
    bool Write(File &file);
    bool Read(File &file);

    // The coverage at (u, v) in [0, 1], bilinear between the bytes; 1.0 for an empty map.
    f32 Sample(f32 u, f32 v) const;

    u8 GetSize() const { return size; }
    u8 *GetValues() { return values.items; }
    const u8 *GetValues() const { return values.items; }

  private:
    u8 size = 0;
    Array<u8, kMemTerrain> values;
};
