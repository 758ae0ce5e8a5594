// TerrainLayerCoverage: keeping the chunk list and the mask table together, copies and the
// mask list record.
#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"

#include "EngineCore/HighLevel/Terrain/TerrainSortedTable.h"
#include "EngineCore/LowLevel/Core/File.h"

bool TerrainLayerCoverage::AddChunk(u32 chunk)
{
    if (HasChunk(chunk) || chunks.Add(chunk) == kNoIndex)
        return false;
    if (!masks.AddKey(chunk))
    {
        chunks.RemoveAt(chunks.count - 1);
        return false;
    }
    return true;
}

bool TerrainLayerCoverage::RemoveChunk(u32 chunk)
{
    u32 index;
    if (!masks.Find(chunk, index))
        return false;
    masks.RemoveAt(index);
    for (u32 i = 0; i < chunks.count; ++i)
    {
        if (chunks.items[i] == chunk)
        {
            chunks.RemoveAt(i);
            break;
        }
    }
    return true;
}

bool TerrainLayerCoverage::HasChunk(u32 chunk) const
{
    u32 index;
    return masks.Find(chunk, index);
}

TerrainMaskMap *TerrainLayerCoverage::FindMask(u32 chunk)
{
    return masks.FindValue(chunk);
}

const TerrainMaskMap *TerrainLayerCoverage::FindMask(u32 chunk) const
{
    u32 index;
    return masks.Find(chunk, index) ? masks.values.items + index : nullptr;
}

void TerrainLayerCoverage::Clear(bool freeMemory)
{
    chunks.Clear(freeMemory);
    masks.Clear(freeMemory);
}

bool TerrainLayerCoverage::Copy(const TerrainLayerCoverage &other)
{
    if (&other == this)
        return true;
    Clear(false);
    for (u32 i = 0; i < other.chunks.count; ++i)
    {
        const u32 chunk = other.chunks.items[i];
        const TerrainMaskMap *mask = other.FindMask(chunk);
        if (!AddChunk(chunk) || (mask && !FindMask(chunk)->Copy(*mask)))
            return false;
    }
    return true;
}

bool TerrainLayerCoverage::FitsRecord() const
{
    if (chunks.count > kLargestStored)
        return false;
    for (u32 i = 0; i < chunks.count; ++i)
    {
        if (chunks.items[i] > kLargestStored)
            return false;
    }
    return true;
}

bool TerrainLayerCoverage::Write(File &file)
{
    if (!FitsRecord() || !file.WriteUInt16((u16)chunks.count))
        return false;
    for (u32 i = 0; i < chunks.count; ++i)
    {
        TerrainMaskMap *mask = FindMask(chunks.items[i]);
        if (!file.WriteUInt16((u16)chunks.items[i]) || !(mask ? mask->Write(file) : file.WriteByte(0)))
            return false;
    }
    return true;
}

bool TerrainLayerCoverage::Read(File &file, bool withMasks)
{
    u16 count = 0;
    if (!file.ReadUInt16(&count))
        return false;
    // Each entry holds at least its index and, with masks, a size byte.
    if ((u64)count * (withMasks ? 3 : 2) > file.GetRemaining())
        return false;
    // The entries are appended as the record stores them and put in key order once at the
    // end, so a long chunk list loads in n log n; a repeated chunk goes then.
    const u32 first = chunks.count;
    const bool read = ReadEntries(file, withMasks, count);
    Array<u8, kMemTerrain> dropped;
    if (dropped.SetCapacity(chunks.count))
    {
        for (u32 i = 0; i < chunks.count; ++i)
            dropped.Add(0);
        if (SortAppendedEntries(
                masks, first, [](TerrainMaskMap &, TerrainMaskMap &) {}, dropped.items + first))
        {
            chunks.RemoveFlagged(dropped.items);
            return read;
        }
    }
    // Without the memory to sort them, the record's entries go again.
    while (masks.keys.count > first)
        masks.RemoveAt(masks.keys.count - 1);
    while (chunks.count > first)
        chunks.RemoveAt(chunks.count - 1);
    return false;
}

bool TerrainLayerCoverage::ReadEntries(File &file, bool withMasks, u32 count)
{
    // Room for every entry at once (the count was checked against the bytes).
    if ((chunks.count + count > chunks.capacity && !chunks.SetCapacity(chunks.count + count)) ||
        !ReserveEntries(masks, count))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        u16 chunk = 0;
        if (!file.ReadUInt16(&chunk))
            return false;
        const u32 at = AppendEntry(masks, chunk);
        if (at == kNoIndex)
            return false;
        if (chunks.Add(chunk) == kNoIndex)
        {
            masks.RemoveAt(at);
            return false;
        }
        if (withMasks && !masks.values.items[at].Read(file))
            return false;
    }
    return true;
}
