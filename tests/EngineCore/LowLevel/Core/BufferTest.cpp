/*
 * Exercises Buffer from its memory block up to its file methods. Many tests fill a Buffer through
 * Fill, call one operation and compare the bytes through Contents, often for a table of cases;
 * refused edits must leave the bytes as they were. Warnings are caught by a callback that adds to
 * a file-scope list, so a test that reads them clears the list and removes the callback itself.
 * The file tests use a TestTempDir and also cover missing files, streams past 4 GiB, failing
 * writes and a folder that is renamed while held.
 */
#include "EngineCore/LowLevel/Core/Buffer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestNoDescriptors.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
std::vector<std::string> warnings;
void CaptureWarning(u32, const char *text)
{
    warnings.push_back(text);
}

std::string Contents(const Buffer &b)
{
    return std::string((const char *)b.GetData(), b.GetSize());
}

void Fill(Buffer &b, const std::string &bytes)
{
    // Keeps the block, so filling again can leave a capacity larger than the text. On a new buffer
    // the capacity becomes exactly the number of bytes.
    b.Empty(false);
    ASSERT_TRUE(b.Append((u32)bytes.size(), bytes.data()));
}
} // namespace

TEST(Buffer, GrowsExactlyAndAccountsItsBlock)
{
    u32 blocks = Memory::GetAllocationCount();
    u32 bytes = Memory::GetAllocatedBytes();
    {
        Buffer b;
        EXPECT_TRUE(b.Append(0, "x"));
        EXPECT_EQ(b.GetCapacity(), 0u);
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);

        // Growth is by what is needed: five one-byte appends end at capacity 5, where doubling
        // would give 8.
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(b.Append(1, &"abcde"[i]));
        EXPECT_EQ(Contents(b), "abcde");
        EXPECT_EQ(b.GetCapacity(), 5u);
        EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 5 + Buffer::kBlockHeaderSize);
        EXPECT_EQ((uintptr_t)b.GetData() % 16, 0u);

        // A capacity below the size cuts the contents off, here to the first two bytes, and still
        // succeeds.
        EXPECT_TRUE(b.SetCapacity(2));
        EXPECT_EQ(Contents(b), "ab");

        b.Empty(false);
        EXPECT_EQ(b.GetCapacity(), 2u);
        EXPECT_TRUE(b.Append(4, nullptr));
        EXPECT_EQ(b.GetSize(), 4u);
        EXPECT_EQ(b.GetCapacity(), 4u);

        EXPECT_TRUE(b.Reserve(3));
        EXPECT_EQ(b.GetCapacity(), 4u);
        b.Empty(false);
        b.ShrinkToFit();
        EXPECT_EQ(b.GetCapacity(), 0u);
        EXPECT_EQ(b.GetData(), nullptr);
        // SetSize stays within the capacity and does not make room, so with no block even 1 is
        // refused.
        EXPECT_FALSE(b.SetSize(1));
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Buffer, FailedAllocationLeavesBufferUnchangedAndWarns)
{
    Buffer b, other;
    Fill(b, "abc");
    Fill(other, "longer text");
    warnings.clear();
    Log::SetWarningCallback(CaptureWarning);
    Memory::FailNextAllocations(1);
    // 3 bytes held plus 10 new make the 13 of the warning below.
    EXPECT_FALSE(b.Append(10, "0123456789"));
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(b.Assign(other));
    Log::SetWarningCallback(nullptr);
    Memory::FailNextAllocations(0);
    EXPECT_EQ(Contents(b), "abc");
    EXPECT_EQ(b.GetCapacity(), 3u);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Not enough memory to allocate buffer (13 bytes requested)");

    // Sizes beyond 2 GiB print as the unsigned numbers they are.
    warnings.clear();
    Log::SetWarningCallback(CaptureWarning);
    // No failure is armed here: the size alone gets the request refused, still with a warning. The
    // next size, 2 GiB, might really be available, so that one is made to fail.
    EXPECT_FALSE(b.Reserve(0xFFFFFFF1u));
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(b.Reserve(0x80000000u));
    Log::SetWarningCallback(nullptr);
    Memory::FailNextAllocations(0);
    EXPECT_EQ(Contents(b), "abc");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Not enough memory to allocate buffer (4294967281 bytes requested)");
    EXPECT_EQ(warnings[1], "Not enough memory to allocate buffer (2147483648 bytes requested)");
}

TEST(Buffer, WriteInsertAndEraseCheckPositions)
{
    struct Case
    {
        const char *name;
        bool (*op)(Buffer &);
        bool result;
        std::string after;
    };
    // The arguments of WriteAt and InsertAt are count, source and position. Writing 2 bytes at 3
    // replaces the d and adds one byte. Past the end the two differ: WriteAt fills the gap with
    // zeros, so 1 byte at 7 gives 8 bytes, while InsertAt refuses. Erase takes a start and an end
    // that is not included, so Erase(1, 3) removes b and c.
    const Case cases[] = {
        {"write over the end", [](Buffer &b) { return b.WriteAt(2, "xy", 3); }, true, std::string("abcxy")},
        {"write inside", [](Buffer &b) { return b.WriteAt(2, "xy", 1); }, true, std::string("axyd")},
        {"write at end appends", [](Buffer &b) { return b.WriteAt(1, "z", 4); }, true, std::string("abcdz")},
        {"write past end zero-fills", [](Buffer &b) { return b.WriteAt(1, "z", 7); }, true,
         std::string("abcd\0\0\0z", 8)},
        {"null write of nothing", [](Buffer &b) { return b.WriteAt(0, nullptr, 0); }, true,
         std::string("abcd")},
        {"null write of bytes", [](Buffer &b) { return b.WriteAt(1, nullptr, 0); }, false,
         std::string("abcd")},
        {"insert inside", [](Buffer &b) { return b.InsertAt(2, "xy", 1); }, true, std::string("axybcd")},
        {"insert at end", [](Buffer &b) { return b.InsertAt(2, "xy", 4); }, true, std::string("abcdxy")},
        {"insert past end", [](Buffer &b) { return b.InsertAt(2, "xy", 5); }, false, std::string("abcd")},
        {"insert space", [](Buffer &b) { return b.InsertSpace(2, 0) && b.WriteAt(2, "--", 0); }, true,
         std::string("--abcd")},
        {"insert space past end", [](Buffer &b) { return b.InsertSpace(2, 9); }, false, std::string("abcd")},
        {"erase middle", [](Buffer &b) { return b.Erase(1, 3); }, true, std::string("ad")},
        {"erase to end", [](Buffer &b) { return b.Erase(2, 4); }, true, std::string("ab")},
        {"erase reversed", [](Buffer &b) { return b.Erase(3, 1); }, false, std::string("abcd")},
        {"erase past end", [](Buffer &b) { return b.Erase(2, 5); }, false, std::string("abcd")},
        {"drop front",
         [](Buffer &b)
         {
             b.DropFront(1);
             return true;
         },
         true, std::string("bcd")},
        {"drop more than held",
         [](Buffer &b)
         {
             b.DropFront(10);
             // Dropping more than is held empties the buffer but keeps its block of 4.
             return b.GetCapacity() == 4;
         },
         true, std::string()},
    };
    for (const Case &c : cases)
    {
        Buffer b;
        Fill(b, "abcd");
        EXPECT_EQ(c.op(b), c.result) << c.name;
        EXPECT_EQ(Contents(b), c.after) << c.name;
    }
}

TEST(Buffer, CopyRangeAndAssign)
{
    Buffer b, out;
    Fill(b, "hello world");
    // The range is a start and an end that is not included: 6 to 11 is "world", the last 5 of 11
    // bytes. A refused range leaves out alone, while an empty one succeeds and empties it.
    EXPECT_TRUE(b.CopyRange(6, 11, out));
    EXPECT_EQ(Contents(out), "world");
    EXPECT_FALSE(b.CopyRange(6, 12, out));
    EXPECT_FALSE(b.CopyRange(7, 6, out));
    EXPECT_EQ(Contents(out), "world");
    EXPECT_TRUE(b.CopyRange(3, 3, out));
    EXPECT_EQ(out.GetSize(), 0u);

    Buffer same;
    // Also 11 bytes, the size of b, so Assign can reuse the block instead of taking a new one.
    Fill(same, "12345678901");
    const u8 *block = same.GetData();
    EXPECT_TRUE(same.Assign(b));
    EXPECT_EQ(same.GetData(), block);
    EXPECT_EQ(Contents(same), "hello world");
    Buffer empty;
    EXPECT_TRUE(same.Assign(empty));
    EXPECT_EQ(same.GetCapacity(), 0u);
    // Source and destination are the same buffer, so growth replaces the very block being copied
    // from.
    EXPECT_TRUE(Buffer::AppendBuffer(b, b));
    EXPECT_EQ(Contents(b), "hello worldhello world");
}

TEST(Buffer, FindPattern)
{
    Buffer b;
    Fill(b, "abcab");
    struct Case
    {
        const char *pattern;
        u32 length, start, expected;
    };
    // Find takes length, pattern and start, and the result counts from the buffer's beginning, not
    // from start. "ab" from 4 fails because one byte is left; a start of 9 lies past the end.
    const Case cases[] = {
        {"ab", 2, 0, 0},          {"ab", 2, 1, 3},  {"ab", 2, 4, 0xFFFFFFFF},
        {"b", 1, 2, 4},           {"cab", 3, 0, 2}, {"abcabx", 6, 0, 0xFFFFFFFF},
        {"ax", 2, 0, 0xFFFFFFFF}, {"a", 0, 1, 3},   {"ab", 2, 9, 0xFFFFFFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(b.Find(c.length, c.pattern, c.start), c.expected) << c.pattern << " from " << c.start;
    EXPECT_EQ(b.Find(1, nullptr, 0), 0xFFFFFFFFu);
}

TEST(Buffer, XorWithRepeatingKey)
{
    const u8 key[4] = {0x01, 0x02, 0x04, 0x08};
    struct Case
    {
        u32 offset, count, phase;
        std::vector<u8> expected;
    };
    // The data is all zeros, so the result shows the key bytes used. Phase 2 starts at the key's
    // third byte: 4, 8, 1, 2. A count of 100 from offset 5 stops at the end of the 8 bytes, and
    // offset 8 touches nothing.
    const Case cases[] = {
        {0, 6, 0, {1, 2, 4, 8, 1, 2, 0, 0}},
        {0, 6, 2, {4, 8, 1, 2, 4, 8, 0, 0}},
        {5, 100, 0, {0, 0, 0, 0, 0, 1, 2, 4}},
        {8, 4, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        Buffer b;
        ASSERT_TRUE(b.Append(8, "\0\0\0\0\0\0\0\0"));
        b.XorWithKey(4, key, c.offset, c.count, c.phase);
        EXPECT_EQ(std::vector<u8>(b.GetData(), b.GetData() + 8), c.expected) << c.offset << "/" << c.phase;
        b.XorWithKey(4, key, c.offset, c.count, c.phase);
        EXPECT_EQ(std::vector<u8>(b.GetData(), b.GetData() + 8), std::vector<u8>(8, 0));
    }
    Buffer b;
    Fill(b, "abc");
    // A key length of 0 leaves the bytes alone.
    b.XorWithKey(0, key, 0, 3, 0);
    EXPECT_EQ(Contents(b), "abc");

    // Long ranges (scrambled a word at a time where the key allows) against the byte rule,
    // for every key length up to 8, phases beyond the key and odd starts and counts.
    const u8 longKey[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    std::string bytes(100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i * 7 + 3);
    for (u32 keyLength = 1; keyLength <= 8; ++keyLength)
        for (u32 phase : {0u, 1u, 3u, 9u})
            for (u32 offset : {0u, 5u})
                for (u32 count : {15u, 16u, 17u, 63u, 200u})
                {
                    Fill(b, bytes);
                    b.XorWithKey(keyLength, longKey, offset, count, phase);
                    std::string expected = bytes;
                    for (u32 i = 0; offset + i < expected.size() && i < count; ++i)
                        expected[offset + i] ^= (char)longKey[(phase + i) % keyLength];
                    ASSERT_EQ(Contents(b), expected)
                        << keyLength << " " << phase << " " << offset << " " << count;
                }
}

TEST(Buffer, LoadFileWholeAndRanges)
{
    TestTempDir dir;
    std::string big(1200000, '\0');
    // i * 7 alone would repeat after 256 bytes; the i / 1000 part changes the pattern along the
    // file, so a block read twice or out of place shows up.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 7 + i / 1000);
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "big", big));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "empty", ""));
    std::string small(120, 'q');
    small[100] = 'X';
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "small", small));

    Buffer b;
    EXPECT_TRUE(b.LoadFile((dir / "big").c_str(), 0, 0));
    EXPECT_EQ(b.GetCapacity(), 1200000u);
    EXPECT_TRUE(Contents(b) == big);

    // A length of 0 asks for everything from the offset on, and finding nothing there is a
    // failure.
    EXPECT_FALSE(b.LoadFile((dir / "empty").c_str(), 0, 0));
    EXPECT_FALSE(b.LoadFile((dir / "missing").c_str(), 0, 0));
    EXPECT_FALSE(b.LoadFile(nullptr, 0, 0));

    // 20 bytes are left after offset 100, so the request for 50 gets those; the X shows that
    // reading began at the right byte.
    EXPECT_TRUE(b.LoadFile((dir / "small").c_str(), 100, 50));
    EXPECT_EQ(Contents(b), small.substr(100));
    EXPECT_TRUE(b.LoadFile((dir / "small").c_str(), 10, 5));
    EXPECT_EQ(Contents(b), "qqqqq");
    EXPECT_TRUE(b.LoadFile((dir / "small").c_str(), 110, 0));
    EXPECT_EQ(b.GetSize(), 10u);
    // Past the end: nothing is there; a whole-stream read of nothing fails.
    EXPECT_FALSE(b.LoadFile((dir / "small").c_str(), 500, 0));
    EXPECT_TRUE(b.LoadFile((dir / "small").c_str(), 500, 10));
    EXPECT_EQ(b.GetSize(), 0u);
}

// Readers whose files may be missing tell that from a file that is there but cannot be read:
// only the first means "nothing stored yet".
TEST(Buffer, LoadFileSaysWhyItFailed)
{
    TestTempDir dir;
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "small", "0123456789"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "empty", ""));
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    // An error of 0 means the load succeeds. A path that runs through a plain file is reported as
    // ENOENT like a missing one, although the system's own code for that is ENOTDIR, and a file
    // with nothing to read from the offset gives ENODATA.
    const struct
    {
        std::string path;
        u32 offset;
        u32 length;
        int error;
    } cases[] = {
        {dir / "small", 0, 0, 0},
        {dir / "small", 4, 3, 0},
        {dir / "missing", 0, 0, ENOENT},
        {dir / "missing/below", 0, 0, ENOENT},
        {dir / "small/below", 0, 0, ENOENT},
        {dir / "empty", 0, 0, ENODATA},
        {dir / "small", 10, 0, ENODATA},
        {dir / "folder", 0, 0, EISDIR},
        {dir / "folder", 0, 4, EISDIR},
    };
    for (const auto &c : cases)
    {
        Buffer b;
        // Starts at a value no case expects, so a successful load has to write its 0.
        int error = -1;
        EXPECT_EQ(b.LoadFile(c.path.c_str(), c.offset, c.length, error), c.error == 0) << c.path;
        EXPECT_EQ(error, c.error) << c.path << " " << c.offset << " " << c.length;
    }
    // No descriptor left: the file is there, it cannot be opened.
    Buffer b;
    int error = 0;
    NoDescriptorsLeft none;
    ASSERT_TRUE(none.IsInEffect());
    const bool loaded = b.LoadFile((dir / "small").c_str(), 0, 0, error);
    none.Restore();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error, EMFILE);
}

TEST(Buffer, RefusesStreamsOf4GiBOrMore)
{
    TestTempDir dir;
    std::string path = dir / "huge";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Sparse: takes no disk space.
    ASSERT_EQ(ftruncate(fileno(f), (off_t)0x100000000ll + 10), 0);
    // Cut to 32 bits this size would be 10, and the file would pass for a tiny one.
    EXPECT_EQ(StdFile::GetSize(f), 0x100000000ull + 10);
    std::fclose(f);

    Buffer b;
    Fill(b, "old");
    EXPECT_FALSE(b.LoadFile(path.c_str(), 0, 0));
    EXPECT_EQ(b.GetSize(), 0u);
    // From offset 20 there are 4294967286 bytes left, which fit 32 bits, but the load is refused
    // all the same.
    EXPECT_FALSE(b.LoadFile(path.c_str(), 20, 0));
    // A window inside it is still readable.
    EXPECT_TRUE(b.LoadFile(path.c_str(), 0xFFFFFFF0u, 8));
    EXPECT_EQ(Contents(b), std::string(8, '\0'));
}

TEST(Buffer, SaveAndAppendReportShortWrites)
{
    TestTempDir dir;
    Buffer b;
    Fill(b, "first");
    EXPECT_TRUE(b.SaveFile((dir / "out").c_str()));
    Fill(b, "+second");
    EXPECT_TRUE(b.AppendToFile((dir / "out").c_str()));
    EXPECT_EQ(TestTempDir::ReadFile(dir / "out"), "first+second");
    EXPECT_TRUE(b.SaveFile((dir / "out").c_str()));
    EXPECT_EQ(TestTempDir::ReadFile(dir / "out"), "+second");

    EXPECT_FALSE(b.SaveFile((dir / "no/such/dir").c_str()));
    EXPECT_FALSE(b.SaveFile(nullptr));
    // /dev/full opens normally and fails when data is written, so success at opening is not enough
    // for SaveFile. Where the device cannot be opened the check is skipped.
    if (FILE *full = std::fopen("/dev/full", "wb"))
    {
        std::fclose(full);
        EXPECT_FALSE(b.SaveFile("/dev/full"));
    }
}

// An append to a held place adds to the entry of the folder the walk held, whatever the
// folder's path names since, makes it when it is missing, and never writes through a link
// planted at its name after the walk.
TEST(Buffer, AppendToAHeldPlace)
{
    TestTempDir dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "folder/log", "first"));
    FilePlace folder, log, fresh;
    ASSERT_TRUE(folder.HoldFolder((dir / "folder").c_str()));
    ASSERT_TRUE(FilePlace::Walk(folder, "log", FilePlace::Rule(), log));
    // Nothing named "new" exists yet; the place can be walked to all the same, and the append
    // makes the file.
    ASSERT_TRUE(FilePlace::Walk(folder, "new", FilePlace::Rule(), fresh));
    // The held folder now goes by another name and a new folder takes its old one. An append that
    // went by path would end up in the new folder/log and change "other".
    ASSERT_EQ(rename((dir / "folder").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "folder/log", "other"));

    Buffer b;
    Fill(b, "+second");
    EXPECT_TRUE(b.AppendToFile(log));
    EXPECT_TRUE(b.AppendToFile(fresh));
    EXPECT_EQ(TestTempDir::ReadFile(dir / "moved/log"), "first+second");
    EXPECT_EQ(TestTempDir::ReadFile(dir / "moved/new"), "+second");
    EXPECT_EQ(TestTempDir::ReadFile(dir / "folder/log"), "other");

    ASSERT_EQ(unlink((dir / "moved/log").c_str()), 0);
    // The link leads to a file that exists, so following it would succeed and show as changed text
    // there. ELOOP is what open reports when told not to follow a link.
    ASSERT_EQ(symlink((dir / "folder/log").c_str(), (dir / "moved/log").c_str()), 0);
    errno = 0;
    EXPECT_FALSE(b.AppendToFile(log));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(TestTempDir::ReadFile(dir / "folder/log"), "other");
}
