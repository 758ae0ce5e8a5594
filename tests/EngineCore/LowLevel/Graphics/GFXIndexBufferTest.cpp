// GFXIndexBuffer on its CPU copy (no graphics device): creation, locks, resizing, copies,
// narrowing and triangle reordering, the stream and allocation failures.
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/Kernel/DeviceContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

namespace
{
// Fixture for tests that work on the buffer's CPU bytes. Tests put each buffer they keep into
// `made`, either through Make or by hand, and tear-down gives back that one reference, so a test
// that stops early at an ASSERT leaks nothing it has registered.
class GFXIndexBufferTest : public KernelFixture
{
  protected:
    // Buffers are released before the base class tears down, because live index buffers are listed
    // by the kernel's device context and have to leave that list while it still exists.
    void TearDown() override
    {
        for (GFXIndexBuffer *buffer : made)
            buffer->Release();
        KernelFixture::TearDown();
    }

    // A new buffer holding `indices`, released at the end of the test.
    GFXIndexBuffer *Make(u8 size, const std::vector<u32> &indices)
    {
        GFXIndexBuffer *buffer = nullptr;
        // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions
        // that return void. An empty list asks for zero indices, which must also succeed: several
        // tests use Make(size, {}) for a buffer with no data.
        EXPECT_TRUE(GFXIndexBuffer::Create(size, 0, 0, u32(indices.size()), &buffer));
        if (!buffer)
            return nullptr;
        made.push_back(buffer);
        for (size_t i = 0; i < indices.size(); ++i)
        {
            // Values go straight into the CPU copy without a lock, so the lock tests start from a
            // buffer that has never been locked.
            if (size == 2)
            {
                const u16 index = u16(indices[i]);
                std::memcpy(buffer->GetData() + 2 * i, &index, 2);
            }
            else
                std::memcpy(buffer->GetData() + 4 * i, &indices[i], 4);
        }
        return buffer;
    }

    void OpenStream(File &file, const std::string &bytes = std::string())
    {
        // The counter gives every call its own file name, so a test can open several streams
        // without one overwriting another. A failing ASSERT here leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(file.OpenForWrite(Data("stream" + std::to_string(++streams)).c_str(), true, 64));
        file.Append(u32(bytes.size()), bytes.data());
        // Back to the first byte, so that a Load straight after this call reads what was just
        // appended.
        file.SetCursor(0);
    }

    std::vector<GFXIndexBuffer *> made;
    int streams = 0;
};

// Widens both index sizes to u32, so a 2-byte and a 4-byte buffer can be checked against the same
// expected list. An empty buffer gives an empty list and its data pointer is never read.
std::vector<u32> Indices(const GFXIndexBuffer *buffer)
{
    std::vector<u32> indices(buffer->GetIndexCount());
    for (u32 i = 0; i < buffer->GetIndexCount(); ++i)
    {
        if (buffer->GetIndexSize() == 2)
        {
            // The data is a plain byte array, so each index is copied out with memcpy instead of
            // being read through a cast pointer.
            u16 index;
            std::memcpy(&index, buffer->GetData() + 2 * i, 2);
            indices[i] = index;
        }
        else
            std::memcpy(&indices[i], buffer->GetData() + 4 * i, 4);
    }
    return indices;
}
} // namespace

TEST_F(GFXIndexBufferTest, CreateGivesZeroedIndicesAndEqualCounts)
{
    GFXIndexBuffer *buffer = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 6, &buffer));
    made.push_back(buffer);
    EXPECT_EQ(buffer->GetIndexSize(), 2);
    EXPECT_EQ(buffer->GetIndexCount(), 6u);
    EXPECT_EQ(buffer->GetDrawCount(), 6u);
    EXPECT_EQ(buffer->GetIndexLimit(), 6u);
    // Six indices of 2 bytes are 12 bytes, all zero straight after creation.
    EXPECT_EQ(std::vector<u8>(buffer->GetData(), buffer->GetData() + 12), std::vector<u8>(12, 0));

    // The pointer starts out non-null, so finding nullptr afterwards proves that the refused
    // Create wrote to it.
    GFXIndexBuffer *odd = reinterpret_cast<GFXIndexBuffer *>(1);
    EXPECT_FALSE(GFXIndexBuffer::Create(3, 0, 0, 6, &odd));
    EXPECT_EQ(odd, nullptr);
    // Allocate makes the bare object without indices. Load is later called on buffers made this
    // way.
    GFXIndexBuffer *fresh = GFXIndexBuffer::Allocate();
    ASSERT_NE(fresh, nullptr);
    made.push_back(fresh);
    EXPECT_EQ(fresh->GetIndexSize(), 4) << "4 bytes until told otherwise";
}

TEST_F(GFXIndexBufferTest, LocksFollowTheIndexSize)
{
    GFXIndexBuffer *buffer = Make(4, {0, 1, 2, 3, 4, 5});
    // A count of 0 from index 0 locks the whole buffer: 6 indices of 4 bytes give 24 bytes.
    ASSERT_TRUE(buffer->Lock(kGFXLockRead, 0, 0, 0));
    EXPECT_EQ(buffer->GetLockSize(), 24u);
    buffer->Unlock();
    // First index and count are given in indices, while the lock reports bytes: 3 * 4 = 12 for the
    // offset and 2 * 4 = 8 for the size.
    ASSERT_TRUE(buffer->Lock(kGFXLockWrite, 3, 2, kGFXLockNoOverwrite));
    EXPECT_EQ(buffer->GetLockOffset(), 12u);
    EXPECT_EQ(buffer->GetLockSize(), 8u);
    EXPECT_EQ(buffer->GetLockPointer(), buffer->GetData() + 12);
    buffer->Unlock();
    // Index 5 exists, but 5 + 2 = 7 goes past the 6 indices, so the whole request is refused
    // rather than shortened.
    EXPECT_FALSE(buffer->Lock(kGFXLockRead, 5, 2, 0)) << "past the last index";

    // The count of 0 that means "everything" elsewhere has nothing to cover here, so the lock
    // fails and says so in the log.
    GFXIndexBuffer *empty = Make(2, {});
    log.Clear();
    EXPECT_FALSE(empty->Lock(kGFXLockRead, 0, 0, 0));
    EXPECT_TRUE(log.Logged(kLogDebug, "Locking an empty index buffer"));
}

TEST_F(GFXIndexBufferTest, LockedIndicesAndTheHighestIndexFollowEveryChange)
{
    GFXIndexBuffer *buffer = Make(2, {4, 9, 2});
    EXPECT_EQ(buffer->GetHighestIndex(), 9u);
    // The comparison is strict: a highest index of 9 is below 10 but not below 9. The limit
    // therefore works like a vertex count.
    EXPECT_TRUE(buffer->IndicesBelow(10));
    EXPECT_FALSE(buffer->IndicesBelow(9));
    u32 value = 0;
    EXPECT_FALSE(buffer->ReadLockedIndex(0, value)) << "no lock";
    EXPECT_FALSE(buffer->WriteLockedIndex(0, 1)) << "no lock";

    // A write under a read lock changes memory, and the count follows it.
    ASSERT_TRUE(buffer->Lock(kGFXLockRead, 0, 0, 0));
    // 70003 does not fit in 16 bits, so 70003 - 65536 = 4467 is stored. The highest index checked
    // after the unlock has to be this stored value, not the one passed in.
    EXPECT_TRUE(buffer->WriteLockedIndex(1, 70003));
    EXPECT_TRUE(buffer->ReadLockedIndex(1, value));
    EXPECT_EQ(value, 70003u & 0xFFFFu) << "a 2-byte buffer keeps the low 16 bits";
    EXPECT_FALSE(buffer->WriteLockedIndex(3, 1)) << "past the end";
    buffer->Unlock();
    EXPECT_EQ(buffer->GetHighestIndex(), 4467u);
    EXPECT_EQ(Indices(buffer), (std::vector<u32>{4, 4467, 2}));

    // Whatever a write lock's holder stores counts, and so do resizes.
    ASSERT_TRUE(buffer->Lock(kGFXLockWrite, 1, 1, 0));
    const u16 low = 3;
    // The window starts at index 1, so this replaces 4467 and leaves {4, 3, 2}. The write goes
    // through the raw pointer, where the buffer cannot see it, yet the highest index must drop to
    // 4 after the unlock.
    std::memcpy(buffer->GetLockPointer(), &low, 2);
    EXPECT_FALSE(buffer->ReadLockedIndex(1, value)) << "the window holds one index";
    EXPECT_TRUE(buffer->ReadLockedIndex(0, value));
    EXPECT_EQ(value, 3u) << "counted from the window's start";
    buffer->Unlock();
    EXPECT_EQ(buffer->GetHighestIndex(), 4u);
    // Only {4} remains, so the highest index stays 4.
    ASSERT_TRUE(buffer->Resize(1));
    EXPECT_TRUE(buffer->IndicesBelow(5));
    EXPECT_EQ(buffer->GetHighestIndex(), 4u);
    // With no indices left even a limit of 0 is met, because there is nothing that could break it.
    ASSERT_TRUE(buffer->Resize(0));
    EXPECT_TRUE(buffer->IndicesBelow(0)) << "no index names anything";

    GFXIndexBuffer *wide = Make(4, {70000, 5});
    EXPECT_EQ(wide->GetHighestIndex(), 70000u);
    ASSERT_TRUE(wide->Lock(kGFXLockReadWrite, 0, 0, 0));
    EXPECT_TRUE(wide->WriteLockedIndex(0, 0xFFFFFFFFu));
    wide->Unlock();
    EXPECT_EQ(wide->GetHighestIndex(), 0xFFFFFFFFu);
    // The largest 32-bit value is not below itself, so the strict test has to refuse it without
    // wrapping round.
    EXPECT_FALSE(wide->IndicesBelow(0xFFFFFFFFu));
}

TEST_F(GFXIndexBufferTest, ResizeKeepsTheFirstIndicesAndMovesTheCounts)
{
    GFXIndexBuffer *buffer = Make(2, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    // Both counts are set below the new size on purpose. After Resize(4) they read 4, not 3 and 2,
    // which shows that a resize sets them to the new count instead of clamping them.
    buffer->SetDrawCount(3);
    buffer->SetIndexLimit(2);
    ASSERT_TRUE(buffer->Resize(4));
    EXPECT_EQ(Indices(buffer), (std::vector<u32>{9, 8, 7, 6}));
    EXPECT_EQ(buffer->GetDrawCount(), 4u);
    EXPECT_EQ(buffer->GetIndexLimit(), 4u);
    // Growing keeps the four old indices and fills the two new ones with zeros.
    ASSERT_TRUE(buffer->Resize(6));
    EXPECT_EQ(Indices(buffer), (std::vector<u32>{9, 8, 7, 6, 0, 0}));
    ASSERT_TRUE(buffer->Resize(0));
    EXPECT_EQ(buffer->GetIndexCount(), 0u);
    EXPECT_EQ(buffer->GetDrawCount(), 0u);
    EXPECT_EQ(buffer->GetIndexLimit(), 0u);
    EXPECT_EQ(buffer->GetData(), nullptr);
}

TEST_F(GFXIndexBufferTest, CopyFromConvertsSizesAndAddsTheBaseVertex)
{
    GFXIndexBuffer *narrow = Make(2, {0, 1, 2});
    GFXIndexBuffer *wide = Make(4, {7, 7, 7, 7});
    const u32 base = 100;
    // The arguments after the source are the source start, the destination start and the count.
    // Writing starts at index 1, so the first 7 survives and 0, 1, 2 become 100, 101, 102.
    ASSERT_TRUE(wide->CopyFrom(narrow, 0, 1, 3, &base));
    EXPECT_EQ(Indices(wide), (std::vector<u32>{7, 100, 101, 102}));

    // A 2-byte destination keeps the low 16 bits.
    GFXIndexBuffer *big = Make(4, {0x12345, 3});
    GFXIndexBuffer *cut = Make(2, {0, 0});
    ASSERT_TRUE(cut->CopyFrom(big, 0, 0, 2, nullptr));
    EXPECT_EQ(Indices(cut), (std::vector<u32>{0x2345, 3}));
    GFXIndexBuffer *same = Make(4, {0, 0});
    ASSERT_TRUE(same->CopyFrom(big, 0, 0, 2, nullptr));
    EXPECT_EQ(Indices(same), (std::vector<u32>{0x12345, 3}));

    EXPECT_FALSE(cut->CopyFrom(nullptr, 0, 0, 1, nullptr));
    // Each of these two calls breaks one range only: 1 + 2 passes the end of the two source
    // indices here, and of the two destination indices in the next line.
    EXPECT_FALSE(cut->CopyFrom(big, 1, 0, 2, nullptr));
    EXPECT_FALSE(cut->CopyFrom(big, 0, 1, 2, nullptr));
    // The source must not stay locked after the copies, whether they succeeded or were refused.
    EXPECT_EQ(big->GetLockPointer(), nullptr);
}

TEST_F(GFXIndexBufferTest, OptimizeNarrowsWhenEveryIndexFits)
{
    GFXIndexBuffer *buffer = Make(4, {0, 1, 2, 2, 1, 3});
    // With false only the narrowing is tried, and the result tells whether the buffer changed. The
    // highest index is 3, so 2 bytes are enough.
    EXPECT_TRUE(buffer->Optimize(false));
    EXPECT_EQ(buffer->GetIndexSize(), 2);
    EXPECT_EQ(Indices(buffer), (std::vector<u32>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(buffer->GetIndexCount(), 6u);
    EXPECT_FALSE(buffer->Optimize(false)) << "already narrow";

    // 70000 is above 65535, so one index alone keeps the whole buffer at 4 bytes.
    GFXIndexBuffer *wide = Make(4, {0, 1, 70000});
    EXPECT_FALSE(wide->Optimize(false));
    EXPECT_EQ(wide->GetIndexSize(), 4);
    EXPECT_EQ(Indices(wide), (std::vector<u32>{0, 1, 70000}));
    EXPECT_FALSE(Make(4, {})->Optimize(true));

    // When the narrow copy cannot be allocated the buffer keeps its 4-byte indices.
    GFXIndexBuffer *kept = Make(4, {4, 5, 6});
    log.Clear();
    // Armed after Make, so the allocation that fails is the one for the narrow copy and not one of
    // the buffer's own.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(kept->Optimize(false));
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate Index buffer data"));
    EXPECT_EQ(kept->GetIndexSize(), 4);
    EXPECT_EQ(Indices(kept), (std::vector<u32>{4, 5, 6}));
}

TEST_F(GFXIndexBufferTest, OptimizeBringsTheBestNeighbourForward)
{
    // `result` tells whether a triangle moves. In the first row {0, 1, 2} shares two vertices with
    // {2, 1, 3} and none with {7, 8, 9}, so those two swap. In the tie row {0, 8, 9} and {1, 8, 9}
    // both share one vertex with the first triangle and the earlier wins; {1, 8, 9} then follows
    // it with two shared vertices.
    const struct
    {
        u8 size;
        std::vector<u32> in;
        bool result;
        std::vector<u32> out;
    } cases[] = {
        {2, {0, 1, 2, 7, 8, 9, 2, 1, 3}, true, {0, 1, 2, 2, 1, 3, 7, 8, 9}},
        {4, {0, 1, 2, 7, 8, 9, 2, 1, 3}, true, {0, 1, 2, 2, 1, 3, 7, 8, 9}},
        {2, {0, 1, 2, 3, 4, 5, 6, 7, 8}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        // Already next: no swap. Ties go to the first of the best.
        {2, {0, 1, 2, 1, 2, 3, 1, 2, 4}, false, {0, 1, 2, 1, 2, 3, 1, 2, 4}},
        {2, {0, 1, 2, 5, 6, 7, 0, 8, 9, 1, 8, 9}, true, {0, 1, 2, 0, 8, 9, 1, 8, 9, 5, 6, 7}},
        // Trailing indices of no whole triangle stay where they are.
        {2, {0, 1, 2, 7, 8, 9, 2, 1, 3, 0, 1}, true, {0, 1, 2, 2, 1, 3, 7, 8, 9, 0, 1}},
        {2, {0, 1, 2, 7, 8, 9, 2}, false, {0, 1, 2, 7, 8, 9, 2}},
    };
    for (const auto &c : cases)
    {
        GFXIndexBuffer *buffer = Make(c.size, c.in);
        // A 4-byte buffer with small indices is narrowed as well, so Optimize reports a change
        // even for a row in which no triangle moves.
        EXPECT_EQ(buffer->Optimize(true), c.result || c.size == 4);
        EXPECT_EQ(Indices(buffer), c.out);
    }
}

TEST_F(GFXIndexBufferTest, ReorderingLargeListsFollowsTheSameRule)
{
    // The rule written plainly (every later triangle scored), against the buffer's search
    // through the triangles of each vertex, on random meshes with shared vertices; the same
    // meshes with their vertices spread over large index values reorder alike and cost the
    // indices present, not their values (a few triangles naming vertex 1e9 reserved and
    // walked a billion entries).
    auto reference = [](std::vector<u32> list)
    {
        const size_t triangles = list.size() / 3;
        // Greedy pass: slot t + 1 gets the best partner of triangle t, and the next round
        // continues from that partner. Writing the bound as t + 1 keeps the unsigned arithmetic
        // from wrapping when there are no triangles.
        for (size_t t = 0; t + 1 < triangles; ++t)
        {
            u32 best = 0;
            size_t winner = 0;
            for (size_t j = t + 1; j < triangles; ++j)
            {
                // Counts equal pairs rather than distinct shared vertices, so a repeated vertex
                // weighs more: {1, 1, 2} against {1, 3, 4} scores 2. Small random meshes contain
                // such triangles, and the buffer's search has to count them the same way.
                u32 score = 0;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        score += list[t * 3 + a] == list[j * 3 + b];
                // Strictly greater, so the earliest of equally good triangles wins.
                if (score > best)
                    best = score, winner = j;
            }
            if (best && winner != t + 1)
                for (int k = 0; k < 3; ++k)
                    std::swap(list[(t + 1) * 3 + k], list[winner * 3 + k]);
        }
        return list;
    };
    // A fixed seed gives the same meshes on every run, so a failure can be repeated. The u32
    // arithmetic below is meant to wrap.
    u32 seed = 39;
    for (u32 vertices : {6u, 40u, 300u})
    {
        std::vector<u32> list;
        for (int i = 0; i < 600; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The low 8 bits are dropped because the low bits of such a generator repeat after
            // very few steps.
            list.push_back((seed >> 8) % vertices);
        }
        GFXIndexBuffer *buffer = Make(2, list);
        buffer->Optimize(true);
        EXPECT_EQ(Indices(buffer), reference(list)) << vertices;

        // The mapping is one to one, so the same vertices are shared and the order must match. Its
        // smallest value, 70000, already rules out narrowing, and the largest, 299 * 300000 +
        // 70000 = 89770000, still fits in a u32.
        std::vector<u32> spread(list);
        for (u32 &index : spread)
            index = index * 300000u + 70000u;
        GFXIndexBuffer *wide = Make(4, spread);
        // Counting starts after Make, so only what Optimize itself requests is measured. A table
        // indexed by vertex value would need tens of millions of entries and break the 64 KiB
        // limit below.
        Memory::TrackRequestedBytes(true);
        wide->Optimize(true);
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        EXPECT_EQ(Indices(wide), reference(spread)) << vertices;
        EXPECT_LT(requested, 64u * 1024u) << vertices;
    }
}

TEST_F(GFXIndexBufferTest, SaveThenLoadReproducesTheBuffer)
{
    for (u8 size : {2, 4})
    {
        GFXIndexBuffer *saved = Make(size, {5, 4, 3, 60000, 1});
        File file;
        OpenStream(file);
        ASSERT_TRUE(saved->Save(file));
        // The header is 10 bytes: a tag word of 0xFFFFFFFF, the version byte 1, the count as a
        // 32-bit word and the index size. Five indices then add 10 or 20 bytes.
        EXPECT_EQ(file.GetSize(), 10u + 5u * size);
        EXPECT_EQ(0, std::memcmp(file.GetData(), "\xFF\xFF\xFF\xFF\x01\x05\x00\x00\x00", 9));
        EXPECT_EQ(file.GetData()[9], size);
        GFXIndexBuffer *loaded = GFXIndexBuffer::Allocate();
        made.push_back(loaded);
        // A draw count that differs from the stored 5 shows that Load resets it.
        loaded->SetDrawCount(1);
        file.SetCursor(0);
        ASSERT_TRUE(loaded->Load(file));
        EXPECT_EQ(loaded->GetIndexSize(), size);
        EXPECT_EQ(loaded->GetDrawCount(), 5u);
        EXPECT_EQ(loaded->GetIndexLimit(), 5u);
        EXPECT_EQ(Indices(loaded), Indices(saved));
    }
    // The older stream: no tag and no version.
    File file;
    // The first word is not the 0xFFFFFFFF tag, so it is taken as the count, followed by the index
    // size. The data is low byte first: 7, 0 gives 7, and 9, 1 gives 9 + 256 = 265.
    OpenStream(file, FileBytes().U32(2).Byte(2).Byte(7).Byte(0).Byte(9).Byte(1).bytes);
    GFXIndexBuffer *old = GFXIndexBuffer::Allocate();
    made.push_back(old);
    ASSERT_TRUE(old->Load(file));
    EXPECT_EQ(Indices(old), (std::vector<u32>{7, 265}));
}

TEST_F(GFXIndexBufferTest, LoadRefusesStreamsThatDoNotHoldTheirIndices)
{
    // Each stream has one thing wrong. Four 2-byte indices need 8 bytes but only 7 follow.
    // 0x40000001 * 4 is 0x100000004, which would shrink to 4 if the byte count were kept in 32
    // bits.
    const struct
    {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"index size 3", FileBytes().U32(0xFFFFFFFFu).Byte(1).U32(1).Byte(3).Raw("abc").bytes},
        {"index size 0", FileBytes().U32(1).Byte(0).bytes},
        {"more indices than bytes", FileBytes().U32(0xFFFFFFFFu).Byte(1).U32(4).Byte(2).Raw("1234567").bytes},
        {"a count past 32 bits of bytes",
         FileBytes().U32(0xFFFFFFFFu).Byte(1).U32(0x40000001u).Byte(4).bytes},
        {"a cut header", FileBytes().U32(0xFFFFFFFFu).Byte(1).bytes},
    };
    for (const auto &c : cases)
    {
        File file;
        OpenStream(file, c.bytes);
        GFXIndexBuffer *loaded = GFXIndexBuffer::Allocate();
        made.push_back(loaded);
        log.Clear();
        Memory::TrackRequestedBytes(true);
        EXPECT_FALSE(loaded->Load(file)) << c.what;
        // The small limit proves that the stream is refused before its count is used to size an
        // allocation.
        EXPECT_LT(Memory::GetRequestedBytes(), 1024u) << c.what;
        Memory::TrackRequestedBytes(false);
        EXPECT_EQ(log.warnings.size(), 1u) << c.what;
        EXPECT_EQ(loaded->GetIndexCount(), 0u);
        EXPECT_EQ(loaded->GetData(), nullptr);
    }
}

TEST_F(GFXIndexBufferTest, SavingAnEmptyBufferWritesNothing)
{
    GFXIndexBuffer *empty = Make(2, {});
    File file;
    OpenStream(file);
    log.Clear();
    EXPECT_FALSE(empty->Save(file));
    EXPECT_EQ(file.GetSize(), 0u);
    // Save locks the buffer to read it, so the lock's own warning comes first and Save's follows.
    // Nothing, not even a header, reaches the file.
    ASSERT_EQ(log.warnings.size(), 2u);
    EXPECT_EQ(log.warnings[0], "Locking an empty index buffer");
    EXPECT_EQ(log.warnings[1], "Could not lock index buffer data while attempting to save it");
    EXPECT_TRUE(log.Logged(kLogLoadSave, log.warnings[1]));
}

TEST_F(GFXIndexBufferTest, AllocationFailuresAreReported)
{
    log.Clear();
    GFXIndexBuffer *buffer = reinterpret_cast<GFXIndexBuffer *>(1);
    // The first allocation of Create is the buffer object itself. When that fails there is nothing
    // to hand back, so the out pointer must become null.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXIndexBuffer::Create(2, 0, 0, 3, &buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate index buffer"));

    log.Clear();
    // 0x40000000 indices of 4 bytes are exactly 2^32 bytes, which would be 0 in 32-bit arithmetic.
    // Here the object exists and only its data is missing, so Create returns false but the caller
    // still owns a buffer to release.
    ASSERT_FALSE(GFXIndexBuffer::Create(4, 0, 0, 0x40000000u, &buffer));
    ASSERT_NE(buffer, nullptr);
    made.push_back(buffer);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate Index buffer data"));
    EXPECT_EQ(buffer->GetData(), nullptr);
    EXPECT_FALSE(buffer->Lock(kGFXLockRead, 0, 1, 0));

    GFXIndexBuffer *grown = Make(2, {1, 2});
    log.Clear();
    // Resize needs its new block before it may give up the old one; otherwise the two indices
    // would be lost when the allocation fails.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(grown->Resize(5));
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate Index buffer data"));
    EXPECT_EQ(Indices(grown), (std::vector<u32>{1, 2})) << "kept as they were";
}

TEST_F(GFXIndexBufferTest, TheKernelListsLiveBuffersInCreationOrder)
{
    // Counts are compared with this starting value, so buffers already registered by the kernel do
    // not matter.
    const u32 before = DeviceContext::Get().GetRegisteredIndexBufferCount();
    GFXIndexBuffer *a = nullptr, *b = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 3, &a));
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 3, &b));
    ASSERT_EQ(DeviceContext::Get().GetRegisteredIndexBufferCount(), before + 2);
    // Releasing the older buffer moves the newer one down to its place, so an index into this list
    // is only good until the next release. Both are released by hand and stay out of `made`.
    a->Release();
    ASSERT_EQ(DeviceContext::Get().GetRegisteredIndexBufferCount(), before + 1);
    EXPECT_EQ(DeviceContext::Get().GetRegisteredIndexBuffer(before), b);
    b->Release();
    EXPECT_EQ(DeviceContext::Get().GetRegisteredIndexBufferCount(), before);
}
