// AIModel: the block reading shared by the model file readers of every version.
#pragma once

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace AIModelFile
{
// Every entry of a block lies in its own chunk, which takes at least its length word.
constexpr u32 kChunkLengthBytes = 4;

// Grows both arrays of the table so that `count` more entries fit; a growth that fails
// leaves the table as it was (entries are then added one by one).
template <typename V> void Reserve(SortedHashTable<String, V, kMemAI> &table, u32 count)
{
    const u32 spare = table.keys.capacity - table.keys.count;
    if (count > spare)
        table.keys.Grow(count - spare);
    const u32 spareValues = table.values.capacity - table.values.count;
    if (count > spareValues)
        table.values.Grow(count - spareValues);
}

// A block: a u32 count (cut to what the file can hold), then that many chunks. Room for
// the entries is reserved in `table`, and `readEntry` runs inside each chunk that opens;
// the cursor then moves to the chunk's end, whatever the entry read.
template <typename V, typename ReadEntry>
void ReadBlock(File &file, SortedHashTable<String, V, kMemAI> &table, ReadEntry readEntry)
{
    u32 count = 0;
    file.ReadUInt32(&count);
    count = AIModel::FitCount(file, count, kChunkLengthBytes, file.GetSize());
    Reserve(table, count);
    for (u32 i = 0; i < count; ++i)
    {
        // A chunk that does not open still pairs with its end, which skips it.
        if (file.BeginReadChunk())
            readEntry();
        file.EndReadChunk();
    }
}

// Where the chunk just opened ends.
inline u32 GetChunkEnd(const File &file)
{
    return file.GetCursor() + file.GetChunkSize();
}
} // namespace AIModelFile
