// TerrainLayerCoverage: the chunk list and the mask table kept together through edits,
// copies and the mask list record, including records that name a chunk twice and lists
// that do not fit the record's 16-bit fields.
#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"
#include "TerrainRecordFile.h"

TEST(TerrainLayerCoverage, ReadingAppendsEachChunkWithItsMask)
{
    TerrainRecordFile file(FileBytes()
                               .U16(3)
                               .U16(5)
                               .Byte(1)
                               .Byte(10)
                               .U16(2)
                               .Byte(0)
                               .U16(9)
                               .Byte(2)
                               .Byte(1)
                               .Byte(2)
                               .Byte(3)
                               .Byte(4)
                               .Byte(0x5A));
    TerrainLayerCoverage coverage;
    ASSERT_TRUE(coverage.Read(file, true));
    ASSERT_EQ(coverage.GetChunkCount(), 3u);
    EXPECT_EQ(coverage.GetChunk(0), 5u);
    EXPECT_EQ(coverage.GetChunk(1), 2u);
    EXPECT_EQ(coverage.GetChunk(2), 9u);
    // The table is kept in key order, so each key is found by halving.
    for (u32 chunk : {2u, 5u, 9u})
        EXPECT_TRUE(coverage.HasChunk(chunk)) << chunk;
    EXPECT_FALSE(coverage.HasChunk(3));
    EXPECT_EQ(coverage.FindMask(2)->GetSize(), 0);
    EXPECT_EQ(coverage.FindMask(5)->GetValues()[0], 10);
    EXPECT_EQ(coverage.FindMask(9)->GetValues()[3], 4);
    EXPECT_EQ(file.GetCursor(), file.GetSize() - 1);

    // Written back in list order, each entry with its mask.
    TerrainRecordFile out;
    ASSERT_TRUE(coverage.Write(out));
    EXPECT_EQ(out.Bytes(), file.Bytes().substr(0, file.GetSize() - 1));

    // Without masks (older records) every chunk keeps an empty one: full coverage.
    TerrainRecordFile old(FileBytes().U16(2).U16(7).U16(1));
    TerrainLayerCoverage indices;
    ASSERT_TRUE(indices.Read(old, false));
    ASSERT_EQ(indices.GetChunkCount(), 2u);
    EXPECT_EQ(indices.FindMask(7)->Sample(0.5f, 0.5f), 1.0f);
    EXPECT_EQ(old.GetCursor(), old.GetSize());
}

// A record that names a chunk twice: the repeat is read, to stay in step, and dropped, so
// the list and the table stay one to one.
TEST(TerrainLayerCoverage, AChunkNamedTwiceIsReadAndDropped)
{
    TerrainRecordFile file(FileBytes()
                               .U16(3)
                               .U16(4)
                               .Byte(1)
                               .Byte(11)
                               .U16(4)
                               .Byte(2)
                               .Byte(1)
                               .Byte(2)
                               .Byte(3)
                               .Byte(4)
                               .U16(6)
                               .Byte(1)
                               .Byte(66));
    TerrainLayerCoverage coverage;
    ASSERT_TRUE(coverage.Read(file, true));
    ASSERT_EQ(coverage.GetChunkCount(), 2u);
    EXPECT_EQ(coverage.GetChunk(0), 4u);
    EXPECT_EQ(coverage.GetChunk(1), 6u);
    EXPECT_EQ(coverage.FindMask(4)->GetSize(), 1);
    EXPECT_EQ(coverage.FindMask(4)->GetValues()[0], 11);
    EXPECT_EQ(coverage.FindMask(6)->GetValues()[0], 66);
    EXPECT_EQ(file.GetCursor(), file.GetSize());

    // Removing the chunk leaves neither side holding it.
    EXPECT_TRUE(coverage.RemoveChunk(4));
    EXPECT_FALSE(coverage.RemoveChunk(4));
    EXPECT_EQ(coverage.GetChunkCount(), 1u);
    EXPECT_EQ(coverage.FindMask(4), nullptr);
}

// A long record in no order, naming chunks again, read into a coverage that already holds
// some: the same list and masks as adding the chunks one by one, the first of each kept.
TEST(TerrainLayerCoverage, ALongListReadsAsChunksAddedOneByOne)
{
    // Chunk c's mask is one byte: c's low byte, or for a repeat 0xEE.
    FileBytes bytes;
    std::vector<u32> record;
    for (u32 i = 0; i < 3000; ++i)
        record.push_back((i * 7919u) % 2500u);
    record.push_back(17);
    bytes.U16((u16)record.size());
    std::vector<bool> seen(2500, false);
    for (u32 chunk : {3u, 1000u})
        seen[chunk] = true;
    std::vector<u32> expected = {1000, 3};
    for (u32 chunk : record)
    {
        bytes.U16((u16)chunk).Byte(1).Byte(seen[chunk] ? 0xEE : (u8)chunk);
        if (!seen[chunk])
            expected.push_back(chunk);
        seen[chunk] = true;
    }
    bytes.Byte(0x5A);

    TerrainLayerCoverage coverage;
    ASSERT_TRUE(coverage.AddChunk(1000));
    ASSERT_TRUE(coverage.AddChunk(3));
    TerrainRecordFile file(bytes);
    ASSERT_TRUE(coverage.Read(file, true));
    EXPECT_EQ(file.GetCursor(), file.GetSize() - 1);
    ASSERT_EQ(coverage.GetChunkCount(), (u32)expected.size());
    for (u32 i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ(coverage.GetChunk(i), expected[i]) << i;
        const TerrainMaskMap *mask = coverage.FindMask(expected[i]);
        ASSERT_NE(mask, nullptr) << expected[i];
        if (i < 2)
        {
            EXPECT_EQ(mask->GetSize(), 0) << "kept as it was";
            continue;
        }
        ASSERT_EQ(mask->GetSize(), 1) << expected[i];
        EXPECT_EQ(mask->GetValues()[0], (u8)expected[i]) << expected[i];
    }
    EXPECT_FALSE(coverage.HasChunk(2500));
    // The table answers by halving: it is in key order with each chunk once.
    for (u32 chunk = 0; chunk < 2500; ++chunk)
        EXPECT_EQ(coverage.HasChunk(chunk), (bool)seen[chunk]) << chunk;
}

TEST(TerrainLayerCoverage, EditsAndCopiesKeepBothSidesTogether)
{
    TerrainLayerCoverage coverage;
    EXPECT_TRUE(coverage.AddChunk(3));
    EXPECT_FALSE(coverage.AddChunk(3));
    EXPECT_TRUE(coverage.AddChunk(1));
    EXPECT_EQ(coverage.GetChunkCount(), 2u);
    ASSERT_TRUE(coverage.FindMask(3)->SetSize(2));
    coverage.FindMask(3)->GetValues()[1] = 8;

    TerrainLayerCoverage copy;
    ASSERT_TRUE(copy.Copy(coverage));
    ASSERT_EQ(copy.GetChunkCount(), 2u);
    EXPECT_EQ(copy.GetChunk(0), 3u);
    EXPECT_EQ(copy.GetChunk(1), 1u);
    copy.FindMask(3)->GetValues()[1] = 9;
    EXPECT_EQ(coverage.FindMask(3)->GetValues()[1], 8);

    // An append that cannot get memory for the list, the keys or the masks changes nothing.
    for (u32 skip = 0; skip < 3; ++skip)
    {
        TerrainLayerCoverage full;
        for (u32 chunk : {3u, 1u, 7u, 8u})
            ASSERT_TRUE(full.AddChunk(chunk));
        Memory::FailNextAllocations(1, skip);
        EXPECT_FALSE(full.AddChunk(5)) << skip;
        Memory::FailNextAllocations(0);
        EXPECT_FALSE(full.HasChunk(5));
        EXPECT_EQ(full.GetChunkCount(), 4u);
        EXPECT_TRUE(full.AddChunk(5));
        EXPECT_EQ(full.GetChunk(4), 5u);
    }

    coverage.Clear(false);
    EXPECT_EQ(coverage.GetChunkCount(), 0u);
    EXPECT_FALSE(coverage.HasChunk(3));
}

// Chunk indices and the count are 16-bit in the record: a list that does not fit is
// refused whole rather than written with indices that name other chunks.
TEST(TerrainLayerCoverage, AListThatDoesNotFitSixteenBitsIsNotWritten)
{
    TerrainLayerCoverage coverage;
    ASSERT_TRUE(coverage.AddChunk(65535));
    EXPECT_TRUE(coverage.FitsRecord());
    ASSERT_TRUE(coverage.AddChunk(65536));
    EXPECT_FALSE(coverage.FitsRecord());
    TerrainRecordFile file;
    EXPECT_FALSE(coverage.Write(file));
    EXPECT_EQ(file.GetSize(), 0u);

    TerrainLayerCoverage many;
    for (u32 chunk = 0; chunk < 65536; ++chunk)
        ASSERT_TRUE(many.AddChunk(chunk));
    EXPECT_FALSE(many.FitsRecord());
    EXPECT_FALSE(many.Write(file));
    EXPECT_EQ(file.GetSize(), 0u);
    ASSERT_TRUE(many.RemoveChunk(0));
    EXPECT_TRUE(many.FitsRecord());
}

TEST(TerrainLayerCoverage, CountsBeyondTheRecordFailBeforeAnythingIsReserved)
{
    TerrainRecordFile file(FileBytes().U16(60000).U16(1).Byte(0));
    TerrainLayerCoverage coverage;
    const u32 blocks = Memory::GetAllocationCount();
    EXPECT_FALSE(coverage.Read(file, true));
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(coverage.GetChunkCount(), 0u);

    // A mask cut short: reading stops and the chunks read so far stay.
    TerrainRecordFile cut(FileBytes().U16(2).U16(1).Byte(0).U16(2).Byte(3).Byte(1));
    EXPECT_FALSE(coverage.Read(cut, true));
    EXPECT_TRUE(coverage.HasChunk(1));
}
