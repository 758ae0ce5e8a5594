// TerrainLayerCoverage: the chunks a terrain layer covers, in the order they were added,
// each with its coverage mask, and the mask list that layer records store them as.
#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class File;

// The chunk list and the mask table (keyed by chunk index, ascending) always hold the same
// chunks, each once.
class TerrainLayerCoverage
{
  public:
    // Chunk indices and counts are stored as 16-bit values.
    static constexpr u32 kLargestStored = 0xFFFF;

    TerrainLayerCoverage() = default;
    TerrainLayerCoverage(const TerrainLayerCoverage &) = delete;
    TerrainLayerCoverage &operator=(const TerrainLayerCoverage &) = delete;

    // Appends the chunk with an empty mask (full coverage); false, with nothing changed,
    // when the chunk is listed already or memory runs out.
    bool AddChunk(u32 chunk);
    // Removes the chunk from the list and frees its mask; false when it is not listed.
    bool RemoveChunk(u32 chunk);
    bool HasChunk(u32 chunk) const;
    // The chunk's mask, null when the chunk is not listed.
    TerrainMaskMap *FindMask(u32 chunk);
    const TerrainMaskMap *FindMask(u32 chunk) const;
    // Empties the list and frees every mask; freeMemory also gives the arrays back.
    void Clear(bool freeMemory);
    // The other's chunks in its order, each with a copy of its mask; false when memory runs
    // out (what was copied stays).
    bool Copy(const TerrainLayerCoverage &other);

    // The mask list: a u16 count, then per chunk in list order its u16 index and its mask
    // record. FitsRecord tells whether the count and every index fit in 16 bits; Write
    // writes nothing and answers false when they do not.
    bool FitsRecord() const;
    bool Write(File &file);
    // Appends the record's chunks; entries carry a mask only withMasks (the others keep an
    // empty mask). A chunk the record names again is read and dropped. False when the
    // record is cut short or memory runs out: reading stops and what was read stays.
    bool Read(File &file, bool withMasks);

    u32 GetChunkCount() const { return chunks.count; }
    u32 GetChunk(u32 position) const { return chunks.items[position]; }

  private:
    // Appends the record's entries to the list and the table as stored, out of key order.
    bool ReadEntries(File &file, bool withMasks, u32 count);

    Array<u32, kMemTerrain> chunks;
    SortedHashTable<u32, TerrainMaskMap, kMemTerrain> masks;
};
