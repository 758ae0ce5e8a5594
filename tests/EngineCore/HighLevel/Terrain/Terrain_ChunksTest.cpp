// Terrain chunk operations: grid neighbours, adding chunks, matching the borders of
// neighbours (also of differing grids), height bounds, the texture files dropped from the
// file manager's cache, and the rectangle vertices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "TerrainFixture.h"

// Adds nothing to TerrainFixture; the type gives these tests a suite name of their own.
class TerrainChunksTest : public TerrainFixture
{
};

TEST_F(TerrainChunksTest, GridNeighbours)
{
    // Chunks are numbered row by row, so with 4 columns chunk 5 is column 1 of row 1, and the last
    // of the 3 rows holds 8 to 11.
    Grid(4, 3, 8.0f);
    ASSERT_EQ(terrain->GetColumnCount(), 4);
    const s32 none = -1;
    // The edge cases are those where plain index arithmetic would go wrong. 3 + 1 is chunk 4, but
    // that one starts the next row; 4 + 4 - 1 is chunk 7, a real chunk at the far end of its own
    // row. Chunk 12 is past the end, so it has no neighbours even though 11 exists.
    const struct
    {
        u32 chunk;
        Terrain::Neighbour direction;
        s32 neighbour;
    } cases[] = {
        {3, Terrain::kNextInRow, none},
        {4, Terrain::kPreviousInRow, none},
        {8, Terrain::kNextRow, none},
        {2, Terrain::kPreviousRow, none},
        {0, Terrain::kPreviousRowPreviousInRow, none},
        {11, Terrain::kNextRowNextInRow, none},
        {7, Terrain::kNextRowNextInRow, none},
        {4, Terrain::kNextRowPreviousInRow, none},
        {12, Terrain::kPreviousInRow, none},
        {5, Terrain::kPreviousRowPreviousInRow, 0},
        {5, Terrain::kPreviousRow, 1},
        {5, Terrain::kPreviousRowNextInRow, 2},
        {5, Terrain::kPreviousInRow, 4},
        {5, Terrain::kNextInRow, 6},
        {5, Terrain::kNextRowPreviousInRow, 8},
        {5, Terrain::kNextRow, 9},
        {5, Terrain::kNextRowNextInRow, 10},
        {3, Terrain::kNextRow, 7},
        {7, Terrain::kNextRowPreviousInRow, 10},
    };
    for (const auto &c : cases)
    {
        // 99 is no chunk of this grid, so a call that reports a neighbour without setting the
        // index fails the comparison. When the call returns false the value is not looked at.
        u32 found = 99;
        const bool exists = terrain->GetNeighbourChunk(c.chunk, c.direction, found);
        EXPECT_EQ(exists ? (s32)found : none, c.neighbour)
            << "chunk " << c.chunk << " direction " << c.direction;
    }
}

TEST_F(TerrainChunksTest, AddChunkMakesTheChunkAndItsObject)
{
    u32 index = 99;
    ASSERT_TRUE(terrain->AddChunk(index));
    EXPECT_EQ(index, 0u);
    const TerrainChunk *chunk = terrain->GetChunk(0);
    // A new chunk starts as a cube of 32 units around the origin, to be placed by the caller.
    EXPECT_EQ(chunk->box.min, (Vector3{-16.0f, -16.0f, -16.0f}));
    EXPECT_EQ(chunk->box.max, (Vector3{16.0f, 16.0f, 16.0f}));
    EXPECT_EQ(chunk->flags, 0u);
    EXPECT_TRUE(chunk->GetTextureName(0).IsEmpty());
    EXPECT_EQ(chunk->instances.keys.count + chunk->materialKeys.keys.count, 0u);
    ASSERT_NE(chunk->GetObject(), nullptr);
    EXPECT_EQ(chunk->GetObject()->attributeMask, 0x90u);
    // One reference in all: getting the object through the chunk does not add another.
    EXPECT_EQ(chunk->GetObject()->GetRefCount(), 1u);

    // With the array full and no memory to grow it: false, index -1, nothing changed.
    for (u32 i = 1; i < 4; ++i)
        ASSERT_TRUE(terrain->AddChunk(index));
    // Four chunks now fill the array, so a fifth has to grow it and runs into the failing
    // allocation. The call with 0 afterwards ends the failure mode before anything else allocates.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(terrain->AddChunk(index));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(index, 0xFFFFFFFFu);
    EXPECT_EQ(terrain->GetChunkCount(), 4u);

    // Removing moves the later chunks down.
    Object *third = terrain->GetChunk(2)->GetObject();
    // The later chunks keep their order: chunk 2 becomes chunk 1. Had the last chunk been moved
    // into the gap instead, the object of the former chunk 3 would be found there. Indices held
    // from before a removal are therefore stale.
    terrain->RemoveChunk(1);
    EXPECT_EQ(terrain->GetChunkCount(), 3u);
    EXPECT_EQ(terrain->GetChunk(1)->GetObject(), third);
    terrain->RemoveAllChunks();
    EXPECT_EQ(terrain->GetChunkCount(), 0u);
}

TEST_F(TerrainChunksTest, NeighboursMeetOnTheirShareBorder)
{
    // Two chunks in a row: heights 2 and 4, normals leaning each its own way.
    Grid(2, 1, 8.0f);
    Heights(0, 3, [](u32, u32) { return 2.0f; });
    Heights(1, 3, [](u32, u32) { return 4.0f; });
    // Heights gives the blocks their 3 x 3 samples; Fill then sets every sample to one height and
    // one chosen normal, so that the expected border can be worked out by hand.
    terrain->GetChunk(0)->heights.Fill(2.0f, {0.6f, 0.8f, 0.0f});
    terrain->GetChunk(1)->heights.Fill(4.0f, {0.0f, 0.8f, 0.6f});
    // Matching chunk 0 alone writes to both sides of the border, as the checks on the right chunk
    // show.
    terrain->MatchChunkEdges(0);
    const TerrainChunkHeights &left = terrain->GetChunk(0)->heights;
    const TerrainChunkHeights &right = terrain->GetChunk(1)->heights;
    // Each normal as its bytes / 127: (76, 101, 0) and (0, 101, 76).
    const f32 k = 1.0f / 127.0f;
    // The normals are added as stored, in whole bytes: 0.6 * 127 = 76.2 is kept as 76 and 0.8 *
    // 127 = 101.6 as 101. The sum (76, 202, 76) / 127 is brought to unit length, giving bytes of
    // about (42, 112, 42). Starting from the exact floats could end one byte off.
    const Vector3 sum = TerrainChunkHeights::UnitNormal({76 * k + 0 * k, 101 * k + 101 * k, 0 * k + 76 * k});
    for (u32 z = 0; z < 3; ++z)
    {
        // Samples are addressed row first, then column: the left chunk's last column, 2, lies on
        // the right chunk's column 0. The height there is the mean, (2 + 4) / 2 = 3.
        EXPECT_EQ(left.GetSample(z, 2).height, 3.0f);
        EXPECT_EQ(right.GetSample(z, 0).height, 3.0f);
        EXPECT_EQ(left.GetSample(z, 2).nx, TerrainChunkHeights::ToNormalByte(sum.x));
        EXPECT_EQ(left.GetSample(z, 2).ny, TerrainChunkHeights::ToNormalByte(sum.y));
        EXPECT_EQ(right.GetSample(z, 0).nz, TerrainChunkHeights::ToNormalByte(sum.z));
        // Off the border nothing moves.
        EXPECT_EQ(left.GetSample(z, 1).height, 2.0f);
        EXPECT_EQ(right.GetSample(z, 1).height, 4.0f);
    }

    // A 2 x 2 grid: afterwards every shared border agrees, also where the four chunks meet
    // (pairs alone would leave those four corner samples apart).
    Terrain square;
    Grid(2, 2, 8.0f, &square);
    for (u32 i = 0; i < 4; ++i)
    {
        // A pattern that makes the chunks disagree on their borders. At the point where all four
        // meet, chunks 0 to 3 start with 10, 8, 1 and 10.
        Heights(
            i, 5, [i](u32 z, u32 x) { return (f32)((i * 7 + z * 3 + x * 5) % 11); }, &square);
        square.GetChunk(i)->heights.ComputeNormals(false);
    }
    square.MatchAllChunkEdges();
    auto same = [&](u32 a, u32 za, u32 xa, u32 b, u32 zb, u32 xb)
    {
        // The three bytes from nx on are the normal, so it has to match exactly and not just
        // nearly.
        const TerrainHeightSample &sa = square.GetChunk(a)->heights.GetSample(za, xa);
        const TerrainHeightSample &sb = square.GetChunk(b)->heights.GetSample(zb, xb);
        EXPECT_EQ(sa.height, sb.height) << a << " " << b;
        EXPECT_EQ(std::memcmp(&sa.nx, &sb.nx, 3), 0) << a << " " << b;
    };
    // Chunks 0 and 1 form the first row, 2 and 3 the second. The first two checks walk the borders
    // between columns, the other two those between rows.
    for (u32 step = 0; step < 5; ++step)
    {
        same(0, step, 4, 1, step, 0);
        same(2, step, 4, 3, step, 0);
        same(0, 4, step, 2, 0, step);
        same(1, 4, step, 3, 0, step);
    }
    // Chunks 0 and 3 touch in this one point only.
    same(0, 4, 4, 3, 0, 0);
}

// Blocks read from files may differ in size: a neighbour whose grid is not the chunk's own
// (or is empty) is left alone, and the chunk keeps its samples, rather than pairing samples
// outside the smaller block.
TEST_F(TerrainChunksTest, NeighboursOfAnotherGridAreLeftAlone)
{
    const struct
    {
        const char *name;
        u8 own;
        u8 other;
    } cases[] = {{"smaller", 3, 2}, {"larger", 3, 5}, {"empty", 3, 0}, {"own empty", 0, 3}};
    // Each case gives chunk 0 one resolution and its three neighbours another, so the chunk meets
    // the mismatch in its row, in the next row and on the diagonal.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Terrain grid;
        Grid(2, 2, 8.0f, &grid);
        // Chunk 0 stays at 22 or below and the others start at 100 * i, so any averaging would
        // show: 20 against 100 on the first border would become 60.
        Heights(
            0, c.own, [](u32 z, u32 x) { return (f32)(z + 10 * x); }, &grid);
        for (u32 i = 1; i < 4; ++i)
            Heights(
                i, c.other, [i](u32 z, u32 x) { return 100.0f * i + z + 10 * x; }, &grid);
        std::vector<f32> before;
        for (u32 i = 0; i < 4; ++i)
        {
            // An empty block has no samples, so the loop does not touch its sample pointer.
            for (u32 k = 0; k < grid.GetChunk(i)->heights.GetSampleCount(); ++k)
                before.push_back(grid.GetChunk(i)->heights.GetSamples()[k].height);
        }
        grid.MatchChunkEdges(0);
        // The grid has only chunks 0 to 3; an index past the end has to change nothing.
        grid.MatchChunkEdges(7);
        std::vector<f32> after;
        for (u32 i = 0; i < 4; ++i)
        {
            for (u32 k = 0; k < grid.GetChunk(i)->heights.GetSampleCount(); ++k)
                after.push_back(grid.GetChunk(i)->heights.GetSamples()[k].height);
        }
        EXPECT_EQ(after, before);
    }
}

TEST_F(TerrainChunksTest, HeightBoundsFollowTheChunksWhereTheyMayHaveMoved)
{
    // low and high are the new heights of the chunk that changes, the last two the terrain bounds
    // expected afterwards. Only in the last row do they differ from the real span: the chunks then
    // cover [-5, 4], while the top stays at 10.
    struct Case
    {
        const char *name;
        u32 chunk;
        f32 low, high;
        f32 boundsLow, boundsHigh;
    };
    // Chunk A spans [0, 10] and chunk B [-5, 3]: the terrain spans [-5, 10].
    const Case cases[] = {
        {"a new bottom", 0, -8.0f, 10.0f, -8.0f, 10.0f},
        {"the bottom chunk rises", 1, -1.0f, 3.0f, -1.0f, 10.0f},
        {"a new top", 0, 0.0f, 12.0f, -5.0f, 12.0f},
        {"the top drops: bounds kept", 0, 0.0f, 4.0f, -5.0f, 10.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Terrain grid;
        Grid(2, 1, 8.0f, &grid);
        // A 2 x 2 block whose first sample is low and whose other three are high, the smallest
        // block that spans a range.
        auto span = [&](u32 chunk, f32 low, f32 high)
        {
            Heights(
                chunk, 2, [=](u32 z, u32 x) { return z + x == 0 ? low : high; }, &grid);
        };
        span(0, 0.0f, 10.0f);
        span(1, -5.0f, 3.0f);
        // The chunk boxes are brought up to date first and the terrain bounds computed from them
        // afterwards. The updates alone may keep an old top, and the cases need to start from
        // exactly [-5, 10].
        grid.UpdateChunkHeightBounds(0);
        grid.UpdateChunkHeightBounds(1);
        grid.ComputeBounds();
        ASSERT_EQ(grid.GetBounds().min.y, -5.0f);
        ASSERT_EQ(grid.GetBounds().max.y, 10.0f);

        span(c.chunk, c.low, c.high);
        grid.UpdateChunkHeightBounds(c.chunk);
        EXPECT_EQ(grid.GetChunk(c.chunk)->box.min.y, c.low);
        EXPECT_EQ(grid.GetChunk(c.chunk)->box.max.y, c.high);
        EXPECT_EQ(grid.GetBounds().min.y, c.boundsLow);
        EXPECT_EQ(grid.GetBounds().max.y, c.boundsHigh);
    }

    // A recomputation hands the bounds to the tree.
    Grid(1, 1, 8.0f);
    Heights(0, 2, [](u32, u32) { return 30.0f; });
    terrain->UpdateChunkHeightBounds(0);
    // Nothing but the height update has run since the heights changed, so the new top of 30
    // reached the tree through it. The 8 is the width of the single chunk.
    EXPECT_EQ(terrain->GetChunkTree().GetBounds().max.y, 30.0f);
    EXPECT_EQ(terrain->GetChunkTree().GetBounds().max.x, 8.0f);
}

// Copies update every chunk's height bounds at once: in one pass, with the result of the
// chunk-by-chunk updates (which may compute the bounds again for each chunk).
TEST_F(TerrainChunksTest, UpdatingAllHeightBoundsAtOnceMatchesChunkByChunk)
{
    // A fixed seed, so that a failing round comes back in the next run.
    srand(80);
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE(round);
        const u32 columns = 1 + rand() % 4, rows = 1 + rand() % 3;
        std::vector<f32> boxLow, boxHigh, low, high;
        std::vector<u8> sizes;
        for (u32 i = 0; i < columns * rows; ++i)
        {
            // Bottoms run from -10 to 10 and tops lie 0 to 9 above them, so flat boxes occur too.
            // The heights are drawn separately, which lets a box grow, shrink or move when it is
            // updated.
            boxLow.push_back((f32)(rand() % 21 - 10));
            boxHigh.push_back(boxLow.back() + (f32)(rand() % 10));
            low.push_back((f32)(rand() % 21 - 10));
            high.push_back(low.back() + (f32)(rand() % 10));
            // About one chunk in five gets an empty block, to compare how both ways treat a chunk
            // without heights.
            sizes.push_back(rand() % 5 == 0 ? 0 : 2);
        }
        // Every tenth round puts a NaN into one box top. Comparisons with NaN are false, so the
        // order in which boxes are merged could change the result.
        if (round % 10 == 9)
            boxHigh[rand() % boxHigh.size()] = nan;
        Terrain together, oneByOne;
        for (Terrain *t : {&together, &oneByOne})
        {
            Grid(columns, rows, 8.0f, t);
            for (u32 i = 0; i < columns * rows; ++i)
            {
                BoundingBox box = t->GetChunk(i)->box;
                box.min.y = boxLow[i];
                box.max.y = boxHigh[i];
                t->SetChunkBoundingBox(i, box);
                Heights(
                    i, sizes[i], [&](u32 z, u32 x) { return z + x == 0 ? low[i] : high[i]; }, t);
            }
            // The starting bounds come from the boxes just set and not from the heights, so the
            // updates have something to correct.
            t->ComputeBounds();
        }
        together.UpdateAllChunkHeightBounds();
        for (u32 i = 0; i < columns * rows; ++i)
            oneByOne.UpdateChunkHeightBounds(i);
        // Compared bit by bit: a NaN is not equal to itself under ==, so matching boxes that hold
        // one would fail.
        auto same = [](const BoundingBox &a, const BoundingBox &b)
        { return std::memcmp(&a, &b, sizeof(BoundingBox)) == 0; };
        EXPECT_TRUE(same(together.GetBounds(), oneByOne.GetBounds()));
        EXPECT_TRUE(same(together.GetChunkTree().GetBounds(), oneByOne.GetChunkTree().GetBounds()));
        EXPECT_EQ(together.GetColumnCount(), oneByOne.GetColumnCount());
        for (u32 i = 0; i < columns * rows; ++i)
            EXPECT_TRUE(same(together.GetChunk(i)->box, oneByOne.GetChunk(i)->box)) << i;
    }
}

// A slot's file leaves the file manager's memory cache only when the slot has a name: the
// file manager reads an empty path as "evict any file".
TEST_F(TerrainChunksTest, TextureFilesLeaveTheFileCacheWhenNamed)
{
    Grid(1, 1, 8.0f);
    FileManager *files = kernel->GetFileManager();
    files->SetCacheBudget(1 << 20);
    // This file belongs to no slot. It stands for everything else in the cache and would be lost
    // if an empty name were passed on for eviction.
    Preload("Bystander");

    // An empty slot drops nothing; a named one drops its file.
    terrain->SetChunkTextureName(0, 0, String("Chunk_a"));
    EXPECT_TRUE(Preloaded("Bystander"));
    Preload("Chunk_a");
    // Renaming drops the file of the old name, the one the slot is leaving.
    terrain->SetChunkTextureName(0, 0, String("Chunk_a2"));
    EXPECT_FALSE(Preloaded("Chunk_a"));
    EXPECT_TRUE(Preloaded("Bystander"));

    // A texture bit drops the slot's file whether it is set or cleared; the geometry bit
    // and unnamed slots drop nothing.
    terrain->SetChunkTextureName(0, 2, String("Chunk_c"));
    // Slot 0 goes with the first texture flag and slot 2 with the third. Slot 1 never gets a name,
    // which makes the second flag the unnamed case below.
    Preload("Chunk_a2");
    Preload("Chunk_c");
    terrain->SetChunkModified(0, TerrainChunk::kFlagTexture1Modified, true);
    EXPECT_FALSE(Preloaded("Chunk_a2"));
    EXPECT_EQ(terrain->GetChunk(0)->flags, (u32)TerrainChunk::kFlagTexture1Modified);
    // Loaded again because the set call has just dropped it; otherwise the clear call would have
    // nothing to show.
    Preload("Chunk_a2");
    terrain->SetChunkModified(0, TerrainChunk::kFlagTexture1Modified, false);
    EXPECT_FALSE(Preloaded("Chunk_a2"));
    EXPECT_EQ(terrain->GetChunk(0)->flags, 0u);
    terrain->SetChunkModified(0, TerrainChunk::kFlagGeometryModified, true);
    terrain->SetChunkModified(0, TerrainChunk::kFlagTexture2Modified, true);
    EXPECT_TRUE(Preloaded("Chunk_c"));
    EXPECT_TRUE(Preloaded("Bystander"));
    // This bit was never set, yet clearing it still drops the file: the drop follows the call, not
    // a change of the flag. The flags checked below stay as they were.
    terrain->SetChunkModified(0, TerrainChunk::kFlagTexture3Modified, false);
    EXPECT_FALSE(Preloaded("Chunk_c"));
    EXPECT_TRUE(Preloaded("Bystander"));
    EXPECT_EQ(terrain->GetChunk(0)->flags,
              (u32)(TerrainChunk::kFlagGeometryModified | TerrainChunk::kFlagTexture2Modified));
}

TEST_F(TerrainChunksTest, RectangleVertices)
{
    // The array starts with six filled elements, more than the four needed, so the call has to
    // bring the count down and not append. The 0x5A bytes mark what it leaves unwritten.
    Array<TerrainRectangleVertex, kMemTerrain> vertices;
    for (u32 i = 0; i < 6; ++i)
    {
        const u32 at = vertices.AddEmpty(false);
        ASSERT_NE(at, 0xFFFFFFFFu);
        std::memset(&vertices.items[at], 0x5A, sizeof(TerrainRectangleVertex));
    }
    // The first pair is the centre and the second the size, with z before x. z runs over 1 - 4 / 2
    // = -1 to 1 + 4 / 2 = 3, and x over 2 - 6 / 2 = -1 to 2 + 6 / 2 = 5.
    ASSERT_TRUE(terrain->BuildRectangleVertices({1.0f, 2.0f}, {4.0f, 6.0f}, vertices));
    ASSERT_EQ(vertices.count, 4u);
    const struct
    {
        // The corner signs keep that order: cornerA follows z and cornerB follows x, so the vertex
        // at x 5, z -1 has (-1, 1).
        f32 x, z, cornerA, cornerB;
    } expected[4] = {{-1, -1, -1, -1}, {5, -1, -1, 1}, {5, 3, 1, 1}, {-1, 3, 1, -1}};
    TerrainRectangleVertex untouched;
    std::memset(&untouched, 0x5A, sizeof(untouched));
    for (u32 i = 0; i < 4; ++i)
    {
        const TerrainRectangleVertex &v = vertices.items[i];
        EXPECT_EQ(v.position, (Vector3{expected[i].x, 0.0f, expected[i].z})) << i;
        EXPECT_EQ(v.corner.x, expected[i].cornerA) << i;
        EXPECT_EQ(v.corner.y, expected[i].cornerB) << i;
        // other1 and other2 must still hold the fill bytes: the call sets position and corner and
        // leaves these two to its caller.
        EXPECT_EQ(std::memcmp(v.other1, untouched.other1, sizeof(v.other1)), 0) << i;
        EXPECT_EQ(std::memcmp(v.other2, untouched.other2, sizeof(v.other2)), 0) << i;
    }
}
