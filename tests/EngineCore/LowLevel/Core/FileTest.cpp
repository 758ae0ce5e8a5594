// File: the binary and text encodings, bounded reads, chunks, compressed blocks, the open
// order and the replacing writer.
#include "EngineCore/LowLevel/Core/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
// Collects the warnings in the order they are logged. It stands outside the fixture because the
// callback gets no user pointer through which it could reach one.
std::vector<std::string> fileWarnings;
void CaptureFileWarning(u32, const char *text)
{
    // The text is copied into a std::string, so a test can compare it after the call without
    // relying on how long the pointer stays valid.
    fileWarnings.push_back(text);
}

// Takes the whole block whatever the read cursor says. The explicit length keeps zero bytes, at
// which a plain C string would stop.
std::string BufferText(const Buffer &b)
{
    return std::string((const char *)b.GetData(), b.GetSize());
}

// Skipping names that start with a dot drops "." and "..". A folder that cannot be opened gives an
// empty list. The order is readdir's, so callers compare a count or a list of one name.
std::vector<std::string> ListDirectory(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str()))
    {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// The data path, the hooks and the warning callback are shared by the whole process, so the
// fixture puts them back after each test. The temporary folder and the input counter belong to one
// test, as gtest builds a new fixture for each.
class FileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fileWarnings.clear();
        Log::SetWarningCallback(CaptureFileWarning);
    }
    // Runs after the test body, whose local HookLog is gone by then. The hooks keep a pointer to
    // it, so they must be cleared before another test opens a file.
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        // An empty data path lifts the confinement of names. Left set, it would make the next
        // test's files in its own temporary folder count as outside.
        FileContext::Get().SetDataPath(String());
        File::SetOpenHook(nullptr, nullptr);
        File::SetCloseHook(nullptr, nullptr);
    }

    // Opens `bytes` as a file in the given mode, through a file on disk.
    void OpenBytes(File &file, const std::string &bytes, bool binary, const char *separators = " ",
                   bool skip = true)
    {
        // The counter gives every call its own file (input0, input1 and so on), so a test can open
        // several inputs without one overwriting another.
        std::string path = dir / ("input" + std::to_string(inputs++));
        ASSERT_TRUE(TestTempDir::WriteFile(path, bytes));
        // A failed ASSERT leaves this helper alone, not the test that called it, and it compiles
        // only in a function returning void. That is why the opened file comes back through a
        // parameter.
        ASSERT_TRUE(file.OpenForRead(path.c_str(), binary, separators, skip, 0, false));
    }

    // The bytes a File writes in the given mode.
    template <typename Writer> std::string Written(bool binary, Writer write)
    {
        // The name is the same at each call, so a later call replaces the earlier output. The
        // check below is an EXPECT because an ASSERT cannot be used in a function that returns a
        // value.
        std::string path = dir / "written";
        File file;
        EXPECT_TRUE(file.OpenForWrite(path.c_str(), binary, 1024));
        write(file);
        // The bytes reach the path at the close, so reading the file back before this line would
        // not show what was written.
        file.Close();
        return TestTempDir::ReadFile(path);
    }

    TestTempDir dir;
    int inputs = 0;
};
} // namespace

// Writes one value of each kind, checks parts of the raw bytes, then reads everything back in the
// same order. The format stores no type marks, so a new value must be added at the same place in
// both sequences.
TEST_F(FileTest, BinaryValuesRoundTrip)
{
    const u8 color[4] = {1, 2, 3, 250};
    // The negative zero is there for its sign bit: comparing with == would accept a plain zero,
    // while the memcmp further down does not.
    const f32 v2[2] = {1.5f, -2.0f}, v3[3] = {0.25f, 1e30f, -0.0f}, v4[4] = {1, 2, 3, 4};
    const u16 words[8] = {0, 1, 2, 0xFFFF, 4, 5, 6, 0x8000};
    const FileMapParameters map = {7, 9, 0xBEEF, {0.5f, 1.5f, 2.5f, 3.5f}};
    // 3000 bytes, to match the 4 x 750 given to WriteCompressed and ReadCompressed below.
    std::vector<u8> blob(3000);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = (u8)(i % 13);
    std::string path = dir / "values.bin";
    {
        File file;
        ASSERT_TRUE(file.OpenForWrite(path.c_str(), true, 1 << 20));
        EXPECT_TRUE(file.WriteByte(0xAB));
        EXPECT_TRUE(file.WriteChar('z'));
        EXPECT_TRUE(file.WriteColor(color));
        EXPECT_TRUE(file.WriteUInt32(0x01020304));
        EXPECT_TRUE(file.WriteInt32(-5));
        EXPECT_TRUE(file.WriteUInt16(0xCAFE));
        EXPECT_TRUE(file.WriteInt16(-2));
        EXPECT_TRUE(file.WriteFloat(1.0f));
        EXPECT_TRUE(file.WriteVector2(v2));
        EXPECT_TRUE(file.WriteVector3(v3));
        EXPECT_TRUE(file.WriteVector4(v4));
        EXPECT_TRUE(file.WriteUInt16x8(words));
        EXPECT_TRUE(file.WriteMapParameters(map));
        EXPECT_TRUE(file.WriteString(String("abc")));
        EXPECT_TRUE(file.WriteString(String()));
        // Written as 3 elements of 1 byte and read below as 1 element of 3 bytes: just the product
        // of the two numbers matters to the stored bytes.
        EXPECT_TRUE(file.WriteBytes("raw", 1, 3));
        EXPECT_TRUE(file.WriteCompressed(blob.data(), 4, 750));
        EXPECT_TRUE(file.BeginWriteChunk());
        EXPECT_TRUE(file.WriteUInt32(7));
        EXPECT_TRUE(file.EndWriteChunk());
        file.Close();
    }
    // The writer's block has ended here and the file is closed, so the path holds the complete
    // output.
    std::string bytes = TestTempDir::ReadFile(path);
    // Little-endian, in stored order: byte, char, colour, u32, s32 ...
    EXPECT_EQ(bytes.substr(0, 14), std::string("\xAB"
                                               "z"
                                               "\x01\x02\x03\xFA"
                                               "\x04\x03\x02\x01"
                                               "\xFB\xFF\xFF\xFF",
                                               14));
    // The float starts at 18: the 14 bytes checked above, then 2 for the u16 and 2 for the s16.
    // 1.0f is 0x3F800000, stored low byte first.
    EXPECT_EQ(bytes.substr(18, 4), std::string("\x00\x00\x80\x3F", 4));
    // A string is a u32 count and its characters without a terminator, and an empty one is just a
    // zero count. Raw bytes carry no count. Searching for the run keeps the test independent of
    // how many bytes the values before it take.
    EXPECT_NE(bytes.find(std::string("\x03\x00\x00\x00"
                                     "abc"
                                     "\x00\x00\x00\x00"
                                     "raw",
                                     14)),
              std::string::npos);
    // The chunk was written last, so the file ends with its length, 4, and its single u32, 7.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\x04\x00\x00\x00\x07\x00\x00\x00", 8));

    File file;
    ASSERT_TRUE(file.OpenForRead(path.c_str(), true, " ", true, 0, false));
    EXPECT_EQ(file.GetLogicalSize(), bytes.size());
    u8 byte;
    char c;
    u8 colorIn[4];
    u32 u;
    s32 s;
    u16 w;
    s16 sw;
    f32 f, v2In[2], v3In[3], v4In[4];
    u16 wordsIn[8];
    FileMapParameters mapIn;
    // The second string starts with text, so the check below proves that reading a zero count
    // clears the target.
    String text, empty("not empty");
    char raw[3];
    std::vector<u8> blobIn(3000);
    EXPECT_TRUE(file.ReadByte(&byte));
    EXPECT_EQ(byte, 0xAB);
    EXPECT_TRUE(file.ReadChar(&c));
    EXPECT_EQ(c, 'z');
    EXPECT_TRUE(file.ReadColor(colorIn));
    EXPECT_EQ(0, std::memcmp(colorIn, color, 4));
    EXPECT_TRUE(file.ReadUInt32(&u));
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_TRUE(file.ReadInt32(&s));
    EXPECT_EQ(s, -5);
    EXPECT_TRUE(file.ReadUInt16(&w));
    EXPECT_EQ(w, 0xCAFE);
    EXPECT_TRUE(file.ReadInt16(&sw));
    EXPECT_EQ(sw, -2);
    EXPECT_TRUE(file.ReadFloat(&f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(file.ReadVector2(v2In));
    EXPECT_EQ(0, std::memcmp(v2In, v2, sizeof(v2)));
    EXPECT_TRUE(file.ReadVector3(v3In));
    EXPECT_EQ(0, std::memcmp(v3In, v3, sizeof(v3)));
    EXPECT_TRUE(file.ReadVector4(v4In));
    EXPECT_EQ(0, std::memcmp(v4In, v4, sizeof(v4)));
    EXPECT_TRUE(file.ReadUInt16x8(wordsIn));
    EXPECT_EQ(0, std::memcmp(wordsIn, words, sizeof(words)));
    EXPECT_TRUE(file.ReadMapParameters(&mapIn));
    EXPECT_EQ(mapIn.kind, 7);
    EXPECT_EQ(mapIn.options, 9);
    EXPECT_EQ(mapIn.extra, 0xBEEF);
    EXPECT_EQ(0, std::memcmp(mapIn.values, map.values, sizeof(map.values)));
    EXPECT_TRUE(file.ReadString(text));
    EXPECT_TRUE(text.Equals("abc"));
    EXPECT_TRUE(file.ReadString(empty));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(file.ReadBytes(raw, 3, 1));
    EXPECT_EQ(std::string(raw, 3), "raw");
    EXPECT_TRUE(file.ReadCompressed(blobIn.data(), 4, 750));
    EXPECT_EQ(blobIn, blob);
    EXPECT_TRUE(file.BeginReadChunk());
    EXPECT_EQ(file.GetChunkSize(), 4u);
    // The chunk's u32 was not read. Ending the chunk still moves the cursor past it, which the
    // next line sees as the end of the file.
    EXPECT_TRUE(file.EndReadChunk());
    EXPECT_EQ(file.GetCursor(), bytes.size());
    EXPECT_FALSE(file.ReadByte(&byte));
}

// Builds a chunk inside a chunk and reads back just one value of it, to show that ending a chunk
// moves to its end however little was read, and that the outer chunk is current again afterwards.
TEST_F(FileTest, NestedChunksSkipUnreadContent)
{
    std::string bytes = Written(true,
                                [](File &file)
                                {
                                    // A chunk's length is known when it ends, so each begin needs
                                    // its matching end, the inner one first. Here the outer length
                                    // covers the inner chunk with its own four length bytes.
                                    file.BeginWriteChunk();
                                    file.WriteUInt32(1);
                                    file.BeginWriteChunk();
                                    file.WriteString(String("inner"));
                                    file.EndWriteChunk();
                                    file.WriteUInt16(2);
                                    file.EndWriteChunk();
                                    file.WriteByte(0x55);
                                });
    // Outer: 4 (u32) + 4 (inner length) + 9 (inner content) + 2 (u16) = 19.
    ASSERT_EQ(bytes.size(), 4u + 19u + 1u);
    // 0x13 is 19, the outer length. The inner length lies at 8, after that length and the u32, and
    // is 9: 4 for the string's count and 5 for "inner".
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x13\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x09\x00\x00\x00", 4));

    File file;
    OpenBytes(file, bytes, true);
    u32 first;
    EXPECT_TRUE(file.BeginReadChunk());
    EXPECT_EQ(file.GetChunkSize(), 19u);
    EXPECT_TRUE(file.ReadUInt32(&first));
    EXPECT_TRUE(file.BeginReadChunk());
    EXPECT_EQ(file.GetChunkSize(), 9u);
    EXPECT_TRUE(file.EndReadChunk()); // the string is skipped
    // With the inner chunk ended, the size reported is the outer one's again, so open chunks are
    // kept as a stack.
    EXPECT_EQ(file.GetChunkSize(), 19u);
    EXPECT_TRUE(file.EndReadChunk()); // and so is the u16
    u8 last;
    // The byte lies at 23, just past the outer chunk (4 + 19). Reading it proves that both skips
    // landed exactly.
    EXPECT_TRUE(file.ReadByte(&last));
    EXPECT_EQ(last, 0x55);
    // An end with no chunk open is refused, and the chunk size is then zero.
    EXPECT_FALSE(file.EndReadChunk());
    EXPECT_EQ(file.GetChunkSize(), 0u);
}

TEST_F(FileTest, ReadsStayInsideTheOpenChunk)
{
    // A chunk of 6 bytes (u32 7, then a u16), an inner chunk claiming more than its outer
    // chunk holds, and the bytes that follow both.
    std::string bytes = Written(true,
                                [](File &file)
                                {
                                    file.BeginWriteChunk();
                                    file.WriteUInt32(7);
                                    file.WriteUInt16(8);
                                    file.EndWriteChunk();
                                    // The 100 is written as a plain value. The reader below takes
                                    // it for the length of an inner chunk, which makes a false
                                    // length inside a correct outer chunk of 6 bytes.
                                    file.BeginWriteChunk();
                                    file.WriteUInt32(100);
                                    file.WriteUInt16(0xABCD);
                                    file.EndWriteChunk();
                                    file.WriteUInt32(0x11223344);
                                });
    File file;
    OpenBytes(file, bytes, true);
    ASSERT_TRUE(file.BeginReadChunk());
    // Inside a chunk the remaining count runs to the chunk's end: 6 here, although 20 bytes of the
    // file follow its length.
    EXPECT_EQ(file.GetRemaining(), 6u);
    u32 word = 0;
    u16 half = 9;
    f32 kept = 2.5f;
    EXPECT_TRUE(file.ReadUInt32(&word));
    EXPECT_FALSE(file.ReadUInt32(&word)) << "only two bytes are left in the chunk";
    // A failed read zeroes its output, so the 7 from the read before is gone.
    EXPECT_EQ(word, 0u);
    // ReadKept differs from the plain reads here: on failure the variable keeps the value it had,
    // which suits fields with a default.
    EXPECT_FALSE(file.ReadKept(kept));
    EXPECT_EQ(kept, 2.5f) << "a value the chunk does not hold keeps the field's";
    EXPECT_FALSE(file.ReadUInt16(&half)) << "a failed read ends the chunk's reading";
    // Ending works after a failed read too, and puts the cursor at the second chunk whatever the
    // failure did to it.
    EXPECT_TRUE(file.EndReadChunk());

    // The inner chunk says 100 bytes; its parent holds 6: reads end with the parent.
    ASSERT_TRUE(file.BeginReadChunk());
    // The begin returns false because of the false length, yet it opens a chunk, cut to what the
    // parent has left: 6 minus the 4 length bytes is 2. It therefore needs its own end below.
    EXPECT_FALSE(file.BeginReadChunk());
    EXPECT_EQ(file.GetChunkSize(), 2u);
    EXPECT_TRUE(file.ReadKept(half));
    EXPECT_EQ(half, 0xABCD);
    EXPECT_FALSE(file.ReadKept(half));
    // Two ends for two begins, the failed one included. With one fewer, the outer chunk would
    // still be open and the u32 after it out of reach.
    EXPECT_TRUE(file.EndReadChunk());
    EXPECT_TRUE(file.EndReadChunk());
    EXPECT_TRUE(file.ReadUInt32(&word));
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(file.GetRemaining(), 0u);
}

// A table of inputs too short or damaged for the read made on them. Each must fail, leave no old
// value in the output where it is checked, and stop the cursor at a known place.
TEST_F(FileTest, ReadsNeverPassTheEnd)
{
    struct Case
    {
        const char *name;
        std::string bytes;
        // Returns true when something went wrong: the read reported success, or its output was not
        // as expected. The loop below expects false from each.
        bool (*read)(File &);
        u32 cursorAfter;
    };
    static std::string packedBlock;
    {
        u8 payload[64] = {1, 2, 3};
        u8 packed[200];
        // Goes in as the room in the output array and comes back as the number of bytes used.
        u32 packedSize = sizeof(packed);
        ASSERT_TRUE(Compression::CompressZlib(payload, sizeof(payload), packed, &packedSize));
        packedBlock = std::string("\x00\x00\x00\x00", 4) + std::string((char *)packed, packedSize);
        // The output array has 200 bytes, so the packed size fits in the lowest byte of the
        // little-endian length and the other three stay zero. A larger array could break this.
        packedBlock[0] = (char)packedSize;
    }
    auto corrupt = packedBlock;
    // Index 10 lies past the 4 length bytes and zlib's 2 header bytes, so the length still fits
    // the file and the damage is in the packed data itself.
    corrupt[10] ^= 0x5A;
    const Case cases[] = {
        {"u32 from 3 bytes", std::string("\x01\x02\x03", 3),
         [](File &f)
         {
             // The variable starts at 1 so that the check can tell a cleared output from an
             // untouched one. The cases below preset theirs for the same reason.
             u32 v = 1;
             bool r = f.ReadUInt32(&v);
             return r || v != 0;
         },
         3},
        {"float from nothing", std::string(),
         [](File &f)
         {
             f32 v = 1;
             bool r = f.ReadFloat(&v);
             return r || v != 0;
         },
         0},
        {"string count past the end",
         std::string("\x64\x00\x00\x00"
                     "abc",
                     7),
         [](File &f)
         {
             String s("x");
             // The count says 100 (0x64) but 3 characters follow. The string comes back empty and
             // the cursor goes to the end, 7.
             bool r = f.ReadString(s);
             return r || !s.IsEmpty();
         },
         7},
        {"string count above the limit",
         std::string("\x05\x00\x00\x00"
                     "abcde",
                     9),
         [](File &f)
         {
             String s("x");
             // The count, 5, is above the limit of 4. The characters are there but are not
             // skipped: the cursor stays at 4, just after the count.
             bool r = f.ReadStringLimited(s, 4);
             return r || !s.IsEmpty();
         },
         4},
        {"chunk length past the end",
         std::string("\xFF\x00\x00\x00"
                     "abcd",
                     8),
         [](File &f)
         {
             // The length says 255 and 4 bytes follow. As with an inner chunk, the begin fails but
             // opens a chunk cut to 4 bytes, and its end must still succeed.
             bool r = f.BeginReadChunk();
             return r || f.GetChunkSize() != 4 || !f.EndReadChunk();
         },
         8},
        {"packed length past the end",
         std::string("\x10\x00\x00\x00"
                     "abc",
                     7),
         [](File &f)
         {
             u8 out[8] = {9};
             // The length says 16 packed bytes and 3 follow, so there is nothing whole to unpack
             // and the rest of the file is used up.
             bool r = f.ReadCompressed(out, 1, 8);
             return r || out[0] != 0;
         },
         7},
        {"corrupt packed block", corrupt,
         [](File &f)
         {
             u8 out[64] = {9};
             // The length is right, so the cursor passes the whole block although unpacking it
             // fails. Whatever follows such a block could still be read.
             bool r = f.ReadCompressed(out, 1, 64);
             return r || out[0] != 0;
         },
         (u32)corrupt.size()},
        {"packed block of another size", packedBlock,
         [](File &f)
         {
             u8 out[65] = {9};
             // The block unpacks to 64 bytes and 65 are asked for. A size that does not match
             // exactly is a failure, and the output is cleared.
             bool r = f.ReadCompressed(out, 1, 65);
             return r || out[0] != 0;
         },
         (u32)packedBlock.size()},
        {"empty packed block", std::string("\x00\x00\x00\x00", 4),
         [](File &f)
         {
             u8 out[4] = {9};
             bool r = f.ReadCompressed(out, 1, 4);
             return r || out[0] != 0;
         },
         4},
        {"raw bytes past the end", std::string("ab", 2),
         [](File &f)
         {
             char out[4] = {'x', 'x', 'x', 'x'};
             // 2 x 2 bytes are asked for and 2 are there: those are delivered, the rest is zeroed,
             // and the read still reports failure.
             bool r = f.ReadBytes(out, 2, 2);
             return r || std::string(out, 4) != std::string("ab\0\0", 4);
         },
         2},
    };
    for (const Case &c : cases)
    {
        File file;
        if (c.bytes.empty())
        {
            // An empty file does not open; an empty write buffer stands in for it.
            ASSERT_TRUE(file.OpenForWrite((dir / "empty").c_str(), true, 0));
        }
        else
            OpenBytes(file, c.bytes, true);
        EXPECT_FALSE(c.read(file)) << c.name;
        // Checked for each case, since where a failed read leaves the cursor decides what the next
        // read sees.
        EXPECT_EQ(file.GetCursor(), c.cursorAfter) << c.name;
    }
}

TEST_F(FileTest, CompressedBlocks)
{
    // Zero elements succeed and write nothing, not even a length. Such a block cannot be read back
    // as an empty one.
    EXPECT_EQ(Written(true, [](File &file) { EXPECT_TRUE(file.WriteCompressed("abc", 0, 3)); }), "");
    EXPECT_EQ(Written(true,
                      [](File &file)
                      {
                          // Set inside the writer, after the file has been opened and has its
                          // buffer, so that the failure hits WriteCompressed. It then returns
                          // false and leaves a zero length, which ReadCompressed refuses as an
                          // empty packed block.
                          Memory::FailNextAllocations(1);
                          EXPECT_FALSE(file.WriteCompressed("abc", 1, 3));
                      }),
              std::string(4, '\0'));
    std::vector<u8> big(100000, 'q');
    std::string bytes =
        Written(true, [&](File &file) { file.WriteCompressed(big.data(), 1, (u32)big.size()); });
    // Puts the length together from its three low bytes, enough for any size below 16 MB. The u8
    // casts keep bytes of 0x80 and above from being sign-extended.
    u32 packed = (u8)bytes[0] | ((u8)bytes[1] << 8) | ((u8)bytes[2] << 16);
    EXPECT_EQ(packed + 4, bytes.size());
    EXPECT_LT(packed, 1000u);
}

// In text mode floats get three decimals, and the parts of a vector are parted by blanks. Strings
// are written without the count they have in binary mode, so a reader has to find their end by
// separators.
TEST_F(FileTest, TextModeWritesNumbersAsText)
{
    const f32 v3[3] = {1, 2, 3};
    const u8 color[4] = {1, 0, 0, 0};
    EXPECT_EQ(Written(false, [](File &f) { f.WriteFloat(1.5f); }), "1.500");
    EXPECT_EQ(Written(false, [&](File &f) { f.WriteVector3(v3); }), "1.000 2.000 3.000");
    EXPECT_EQ(Written(false, [](File &f) { f.WriteUInt32(65); }), "65");
    // Unsigned values are printed as signed ones, so those from 0x80000000 up come out negative.
    EXPECT_EQ(Written(false, [](File &f) { f.WriteUInt32(0xFFFFFFFF); }), "-1");
    EXPECT_EQ(Written(false, [](File &f) { f.WriteInt16(-300); }), "-300");
    // A byte is written as the character itself, 65 as "A", where the u32 65 above gives the two
    // digits "65".
    EXPECT_EQ(Written(false, [](File &f) { f.WriteByte(65); }), "A");
    // A colour is written as one number made of its four bytes, the first being the lowest: 1, 0,
    // 0, 0 gives 1.
    EXPECT_EQ(Written(false, [&](File &f) { f.WriteColor(color); }), "1");
    EXPECT_EQ(Written(false, [](File &f) { f.WriteString(String("no count")); }), "no count");
}

// Reads one line of mixed numbers in sequence. Each read skips the blanks before its number and
// stops right after it, so the checks depend on their order.
TEST_F(FileTest, TextModeReadsNumbersWithinTheBuffer)
{
    File file;
    OpenBytes(file, "  -42\n7.25 +8 x 1e3 65537 99999999999", false);
    s32 s;
    f32 f;
    u32 u;
    u16 w;
    EXPECT_TRUE(file.ReadInt32(&s));
    EXPECT_EQ(s, -42);
    EXPECT_TRUE(file.ReadFloat(&f));
    EXPECT_EQ(f, 7.25f);
    EXPECT_TRUE(file.ReadUInt32(&u));
    EXPECT_EQ(u, 8u);
    u32 before = file.GetCursor();
    // The next text is " x", which is no number. The output is zeroed, and the cursor goes back to
    // before the blank, so the blank has to be read as a character first.
    EXPECT_FALSE(file.ReadUInt32(&u));
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(file.GetCursor(), before);
    char x;
    EXPECT_TRUE(file.ReadChar(&x)); // the blank
    EXPECT_TRUE(file.ReadChar(&x));
    EXPECT_EQ(x, 'x');
    EXPECT_TRUE(file.ReadFloat(&f));
    EXPECT_EQ(f, 1000.0f);
    EXPECT_TRUE(file.ReadUInt16(&w));
    // 65537 is 0x10001. A number too large for 16 bits is cut to its low bits, not refused, and
    // the read reports success.
    EXPECT_EQ(w, 1); // the low 16 bits of 65537
    EXPECT_TRUE(file.ReadInt32(&s));
    // The same holds at 32 bits: 99999999999 keeps its low 32 bits, 1215752191.
    EXPECT_EQ((u32)s, (u32)99999999999ll);
    EXPECT_EQ(file.GetCursor(), file.GetSize());

    // The numbers end exactly where the block ends: nothing past it may be looked at.
    for (const char *text : {"123", "4.5", "-", "1e"})
    {
        File exact;
        OpenBytes(exact, text, false);
        // The block has no spare byte and no terminator after the text, so a parser relying on a
        // closing zero would read past it.
        ASSERT_EQ(exact.GetCapacity(), std::strlen(text));
        f32 value;
        bool read = exact.ReadFloat(&value);
        // Just "-" fails, having no digit. "1e" counts as a number although its exponent is
        // missing.
        EXPECT_EQ(read, std::strcmp(text, "-") != 0) << text;
    }
}

// Splits whole texts into tokens to fix what the separators and the skip flag do, then looks at
// the cursor and at a byte read at the end.
TEST_F(FileTest, TextModeStringTokens)
{
    struct Case
    {
        std::string text;
        const char *separators;
        // When set, runs of separators count as one and those in front are passed over. When
        // clear, each one ends a token, so the two blanks before "ab" give two empty tokens.
        bool skip;
        std::vector<std::string> tokens;
    };
    // With no separators a blank or a tab does not split, but the byte 0xFF still does. The
    // trailing comma of the last text gives no empty token.
    const Case cases[] = {
        {"  ab cd", " ", true, {"ab", "cd"}}, {"  ab cd", " ", false, {"", "", "ab", "cd"}},
        {"a b\tc", "", true, {"a b\tc"}},     {"one\xFFtwo", "", true, {"one", "two"}},
        {"x,,y,", ",", true, {"x", "y"}},
    };
    for (const Case &c : cases)
    {
        File file;
        OpenBytes(file, c.text, false, c.separators, c.skip);
        std::vector<std::string> tokens;
        String token;
        // An empty token still returns true, so the loop ends at the end of the text and not at
        // the first empty token.
        while (file.ReadString(token))
            tokens.push_back(token.GetBuffer());
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_EQ(file.GetCursor(), file.GetSize()) << c.text;
    }

    File file;
    OpenBytes(file, "  ab cd", false);
    String token;
    file.ReadString(token);
    // The separator after a token is consumed with it: "ab" lies at 2 and 3 and the blank at 4, so
    // the cursor is at 5.
    EXPECT_EQ(file.GetCursor(), 5u); // on the 'c'
    u8 byte;
    file.SetCursor(7);
    EXPECT_FALSE(file.ReadByte(&byte));
    // A byte read at the end of a text gives 0xFF, not the zero a failed number gives, and the
    // cursor stays where it was.
    EXPECT_EQ(byte, 0xFF);
    EXPECT_EQ(file.GetLastByte(), 0xFF);
    EXPECT_EQ(file.GetCursor(), 7u);
}

// A name not found as given is tried again under the data path with its leading folders dropped
// one at a time: "x/y/c.dat" ends at "c.dat" after two.
TEST_F(FileTest, OpensUnderTheDataPath)
{
    std::string data = dir / "data";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/sub").c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(data + "/a/b.dat", "under data"));
    ASSERT_TRUE(TestTempDir::WriteFile(data + "/sub/b.dat", "direct"));
    ASSERT_TRUE(TestTempDir::WriteFile(data + "/c.dat", "top"));
    FileContext::Get().SetDataPath(String(data.c_str()));

    struct Case
    {
        std::string path;
        std::string resolved;
        std::string contents;
    };
    const Case cases[] = {
        {"a/b.dat", data + "/a/b.dat", "under data"},
        {data + "/missing/a/b.dat", data + "/a/b.dat", "under data"},
        {data + "/x/y/c.dat", data + "/c.dat", "top"},
        // Found on the host as given before any level is dropped.
        {data + "/sub/b.dat", data + "/sub/b.dat", "direct"},
    };
    for (const Case &c : cases)
    {
        File file;
        ASSERT_TRUE(file.OpenForRead(c.path.c_str(), true, " ", true, 0, false)) << c.path;
        // The resolved path tells where the file was found, while the requested one stays as the
        // caller wrote it, also when folders were dropped.
        EXPECT_STREQ(file.GetResolvedPath().GetBuffer(), c.resolved.c_str());
        EXPECT_STREQ(file.GetRequestedPath().GetBuffer(), c.path.c_str());
        EXPECT_EQ(BufferText(file), c.contents);
        EXPECT_TRUE(file.IsReadOnly());
    }
    File file;
    // A missing file, an empty name and a null name are all plain failures that leave the file
    // closed.
    EXPECT_FALSE(file.OpenForRead("nothing.dat", true, " ", true, 0, false));
    EXPECT_FALSE(file.OpenForRead("", true, " ", true, 0, false));
    EXPECT_FALSE(file.OpenForRead(nullptr, true, " ", true, 0, false));
    EXPECT_FALSE(file.IsOpen());
}

// Once a data path is set, names that lead out of it are refused, whether absolute, relative or
// climbing by "..", for reads as for writes.
TEST_F(FileTest, ContentNamesStayInsideTheDataPath)
{
    std::string data = dir / "data";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/a").c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "secret", "outside"));
    ASSERT_TRUE(TestTempDir::WriteFile(data + "/a/inside", "inside"));

    // Without a data path nothing is sandboxed yet.
    File file;
    // Opened first to show that the file can be read, so the refusals below come from the data
    // path and not from the file.
    EXPECT_TRUE(file.OpenForRead((dir / "secret").c_str(), true, " ", true, 0, false));
    file.Close();

    FileContext::Get().SetDataPath(String(data.c_str()));
    // "a/../../secret" first goes down into a folder that exists. It shows that the steps are
    // followed through, as a check of the first component alone would let it pass.
    for (std::string path : {dir / "secret", data + "/../secret", data + "/a/../../secret",
                             std::string("../secret"), std::string("a/../../secret")})
        EXPECT_FALSE(file.OpenForRead(path.c_str(), true, " ", true, 0, false)) << path;
    EXPECT_TRUE(file.OpenForRead("a/inside", true, " ", true, 0, false));
    file.Close();
    EXPECT_TRUE(file.OpenForRead((data + "/a/inside").c_str(), true, " ", true, 0, false));
    file.Close();

    EXPECT_FALSE(file.OpenForWrite((dir / "written").c_str(), true, 0));
    EXPECT_FALSE(file.OpenForWrite((data + "/../written").c_str(), true, 0));
    EXPECT_TRUE(file.OpenForWrite((data + "/a/written").c_str(), true, 0));
    file.Close();
    EXPECT_EQ(ListDirectory(dir.Path()).size(), 2u); // data and secret only
}

namespace
{
// Passed to both hooks as their user pointer. The tests set redirect, offset, progress, serve and
// hold to choose the answer; the hooks fill in the counts and the closed path.
struct HookLog
{
    int opens = 0;
    int closes = 0;
    std::string closedPath;
    // Empty makes the hook serve four bytes from memory; otherwise it names the host file to read
    // instead, starting at the offset below.
    std::string redirect;
    u32 offset = 0;
    float progress = 1.0f;
    bool serve = true;
    // The redirect is handed open (File::HoldHostDescriptor), as the download cache hands its
    // entries.
    bool hold = false;
};

// Returns false to decline, and the search then goes on to the host file. The call is counted
// before that, so declined opens count too.
bool OpenHook(String &path, File *file, float *progress, u32 *windowOffset, u32 *size, void *user)
{
    HookLog *log = (HookLog *)user;
    ++log->opens;
    if (!log->serve)
        return false;
    if (log->redirect.empty())
    {
        file->Append(4, "HOOK");
        *size = 4;
    }
    else
    {
        // The path is a reference, and changing it is what redirects the open. The file reports
        // the new path as its resolved one.
        path.AssignText(log->redirect.c_str());
        *windowOffset = log->offset;
        if (log->hold)
            file->HoldHostDescriptor(open(log->redirect.c_str(), O_RDONLY | O_CLOEXEC));
    }
    *progress = log->progress;
    return true;
}

// Notes the path it is given: the redirect's path after a redirected open, the requested one after
// an open served from memory.
bool CloseHook(String &path, void *user)
{
    HookLog *log = (HookLog *)user;
    ++log->closes;
    log->closedPath = path.GetBuffer();
    return true;
}
} // namespace

// Once content is confined to the game's folder, every way the search reaches a host file
// asks the file layer's test: the name as given (a relative one from the game's folder, not
// the working directory), the data path's fallbacks, a host file the open hook points at, and
// the file a write reaches through a link: the user's own links lead where the user keeps the
// files, another user's nowhere out of the folder.
TEST_F(FileTest, ConfinedContentReachesOnlyTheGamesFolder)
{
    // Two folders deep on purpose, so that "../../outside/a/b.dat" taken from here reaches the
    // outside folder that really holds that file.
    const std::string data = dir / "GameData/Mine-0";
    const std::string outside = dir / "outside";
    const std::string work = dir / "work";
    for (const std::string &folder : {data + "/a", outside + "/a", work + "/a"})
        ASSERT_TRUE(FileUtils::CreateDirectory(String(folder.c_str())));
    ASSERT_TRUE(TestTempDir::WriteFile(data + "/a/b.dat", "inside"));
    // The same relative name exists in the working directory with other contents, so the text read
    // shows which folder the name was taken from.
    ASSERT_TRUE(TestTempDir::WriteFile(work + "/a/b.dat", "working directory"));
    ASSERT_TRUE(TestTempDir::WriteFile(outside + "/a/b.dat", "outside"));
    ASSERT_TRUE(TestTempDir::WriteFile(outside + "/cache.bin", "xxoutside"));
    // Links another user planted in the folder (root alone can give a link away), and one the
    // user made to keep files elsewhere.
    const bool othersLinks = TestTempDir::CanGiveLinksAway();
    // Without the right to give links away these links are not made and their checks are left out;
    // the rest of the test still runs.
    if (othersLinks)
    {
        ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(outside + "/a", data + "/out"));
        ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(outside + "/new.dat", data + "/dangling.dat"));
    }
    ASSERT_EQ(symlink((outside + "/a").c_str(), (data + "/mine").c_str()), 0);
    // With a null buffer glibc allocates the result, which is freed at the end. The working
    // directory belongs to the whole process, so it must be put back for later tests.
    char *previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    FileContext::Get().SetDataPath(String(data.c_str()));
    {
        TestContentRoot confined(data);
        File file;
        ASSERT_TRUE(file.OpenForRead("a/b.dat", true, " ", true, 0, false));
        EXPECT_EQ(BufferText(file), "inside");
        file.Close();
        // Outside the folder by name, as given or by the data path's fallback.
        for (std::string path : {outside + "/a/b.dat", std::string("../../outside/a/b.dat")})
            EXPECT_FALSE(file.OpenForRead(path.c_str(), true, " ", true, 0, false)) << path;
        // Through another user's link in the folder, as given or by the data path's fallback
        // that drops folders that are not there; a dangling one is never written through.
        if (othersLinks)
        {
            for (std::string path :
                 {std::string("out/b.dat"), data + "/out/b.dat", data + "/missing/out/b.dat"})
                EXPECT_FALSE(file.OpenForRead(path.c_str(), true, " ", true, 0, false)) << path;
            // The link's target does not exist, so a write that followed it would create a file
            // outside. The end of the test checks that none appeared.
            EXPECT_FALSE(file.OpenForWrite((data + "/dangling.dat").c_str(), true, 0));
            EXPECT_FALSE(file.OpenForWrite("out/written.dat", true, 0));
        }
        // The user's own link leads where the user keeps the files, for reads and writes.
        ASSERT_TRUE(file.OpenForRead("mine/b.dat", true, " ", true, 0, false));
        EXPECT_EQ(BufferText(file), "outside");
        file.Close();
        ASSERT_TRUE(file.OpenForWrite("mine/kept.dat", true, 0));
        file.WriteBytes("kept", 1, 4);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(TestTempDir::ReadFile(outside + "/a/kept.dat"), "kept");
        ASSERT_TRUE(file.OpenForWrite("a/written.dat", true, 0));
        file.WriteBytes("new", 1, 3);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(TestTempDir::ReadFile(data + "/a/written.dat"), "new");
        // The open hook points at a host file: one outside is not there.
        HookLog log;
        // That file exists, and no "x.dat" does anywhere, so a success could come just from
        // following the redirect. The same hook pointed inside the folder works below.
        log.redirect = outside + "/cache.bin";
        log.offset = 2;
        File::SetOpenHook(OpenHook, &log);
        EXPECT_FALSE(file.OpenForRead("x.dat", true, " ", true, 0, false));
        log.redirect = data + "/a/b.dat";
        log.offset = 0;
        ASSERT_TRUE(file.OpenForRead("x.dat", true, " ", true, 0, false));
        EXPECT_EQ(BufferText(file), "inside");
        file.Close();
        // The log lives in this block, so the hook holding its address is removed before the block
        // ends.
        File::SetOpenHook(nullptr, nullptr);
    }
    if (othersLinks)
    {
        EXPECT_NE(access((outside + "/new.dat").c_str(), F_OK), 0);
        EXPECT_NE(access((outside + "/a/written.dat").c_str(), F_OK), 0);
    }
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
}

// A host file the hook hands open is read whole into one block of its size: blocks appended
// to a buffer grown exactly would copy everything read so far at each block (about 136 MB asked
// of the allocator for a 4 MB file).
TEST_F(FileTest, AHeldHostFileIsReadIntoOneBlockOfItsSize)
{
    // 4 MB with an 8-byte header in front, which the hook's offset skips. The size makes a second
    // copy of the contents stand out far above the 4096 bytes allowed for names.
    std::string bytes(4u << 20, 'b');
    bytes.replace(0, 8, "xxheader");
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "entry.bin", bytes));
    HookLog log;
    log.redirect = dir / "entry.bin";
    log.offset = 8;
    log.hold = true;
    File::SetOpenHook(OpenHook, &log);
    File file;
    // A first open makes the string pools its names take, which the count leaves out.
    ASSERT_TRUE(file.OpenForRead("entry.dat", true, " ", true, 0, false));
    file.Close();
    Memory::TrackRequestedBytes(true);
    // The result is kept and asserted after counting has stopped, so the count covers the open
    // alone.
    const bool opened = file.OpenForRead("entry.dat", true, " ", true, 0, false);
    Memory::TrackRequestedBytes(false);
    ASSERT_TRUE(opened);
    EXPECT_EQ(file.GetSourceFlags(), File::kSourceHook | File::kSourceHost);
    EXPECT_EQ(BufferText(file), bytes.substr(8));
    // The block and the few names an open copies.
    EXPECT_LT(Memory::GetRequestedBytes(), bytes.size() + 4096);
    file.Close();
}

// A size query measures the host file the hook hands open, without reading it: a cached
// entry of 24 MB once cost a read of all its bytes for its size. Files found elsewhere (a
// plain host file) are measured as an open finds them.
TEST_F(FileTest, AMeasureOfAHeldHostFileReadsNoneOfIt)
{
    std::string bytes(4u << 20, 'b');
    bytes.replace(0, 8, "xxheader");
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "entry.bin", bytes));
    HookLog log;
    log.redirect = dir / "entry.bin";
    log.offset = 8;
    log.hold = true;
    File::SetOpenHook(OpenHook, &log);
    File file;
    u32 size = 0;
    // A first measure makes the string pools its names take, which the count leaves out.
    ASSERT_TRUE(file.MeasureForRead("entry.dat", size));
    Memory::TrackRequestedBytes(true);
    // The result is 8 less than the file's size, as the hook's offset is taken off, and it comes
    // without a block being allocated for the contents.
    const bool measured = file.MeasureForRead("entry.dat", size);
    Memory::TrackRequestedBytes(false);
    File::SetOpenHook(nullptr, nullptr);
    ASSERT_TRUE(measured);
    EXPECT_EQ(size, bytes.size() - 8);
    EXPECT_LT(Memory::GetRequestedBytes(), 4096u);
    // A measure leaves the file closed, so the same object can be opened straight afterwards.
    EXPECT_FALSE(file.IsOpen());
    // The same file opened afterwards is read whole, as before.
    ASSERT_TRUE(file.OpenForRead((dir / "entry.bin").c_str(), true, " ", true, 0, false));
    // The hook is gone by now, so the header counts too and the size is the full 4 MB.
    EXPECT_EQ(file.GetSize(), bytes.size());
    file.Close();
    ASSERT_TRUE(file.MeasureForRead((dir / "entry.bin").c_str(), size));
    EXPECT_EQ(size, bytes.size());
    EXPECT_FALSE(file.MeasureForRead((dir / "missing.bin").c_str(), size));
}

TEST_F(FileTest, OpenHookComesBeforeTheHostFileSystem)
{
    std::string path = dir / "file.dat";
    // The file asked for exists on the host with contents of its own, so reading "HOOK" below
    // proves that the hook was asked first.
    ASSERT_TRUE(TestTempDir::WriteFile(path, "host"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "cache.bin", "xxcached"));
    HookLog log;
    File::SetOpenHook(OpenHook, &log);
    File::SetCloseHook(CloseHook, &log);

    File file;
    ASSERT_TRUE(file.OpenForRead(path.c_str(), true, " ", true, 0, false));
    EXPECT_EQ(BufferText(file), "HOOK");
    EXPECT_TRUE(file.IsHookServed());
    EXPECT_EQ(file.GetSourceFlags(), File::kSourceHook);
    file.Close();
    EXPECT_EQ(log.closes, 1);
    EXPECT_EQ(log.closedPath, path);

    // Redirected to the host file that holds the data, from an offset.
    log.redirect = dir / "cache.bin";
    log.offset = 2;
    ASSERT_TRUE(file.OpenForRead(path.c_str(), true, " ", true, 0, false));
    EXPECT_EQ(BufferText(file), "cached");
    // The redirected file has 8 bytes and the hook skips 2. It set no size itself, so the 6 comes
    // from the host file.
    EXPECT_EQ(file.GetLogicalSize(), 6u);
    EXPECT_EQ(file.GetSourceFlags(), File::kSourceHook | File::kSourceHost);
    EXPECT_STREQ(file.GetResolvedPath().GetBuffer(), log.redirect.c_str());
    file.Close();
    EXPECT_EQ(log.closedPath, log.redirect);

    // Redirected to nothing: a whole-file open fails rather than passing as empty.
    log.redirect = dir / "absent.bin";
    // The requested name does exist on the host, yet the open does not fall back to it once the
    // hook has taken the request.
    EXPECT_FALSE(file.OpenForRead(path.c_str(), true, " ", true, 0, false));
    EXPECT_FALSE(file.IsOpen());

    // Declined: the host file is read, and closing it does not reach the hook.
    log.serve = false;
    // The count is taken after the failed open, so the check below concerns the declined open
    // alone.
    int closes = log.closes;
    ASSERT_TRUE(file.OpenForRead(path.c_str(), true, " ", true, 0, false));
    EXPECT_EQ(BufferText(file), "host");
    EXPECT_FALSE(file.IsHookServed());
    EXPECT_EQ(file.GetSourceFlags(), 0);
    file.Close();
    EXPECT_EQ(log.closes, closes);
}

TEST_F(FileTest, StreamedOpenKeepsOneWindow)
{
    std::string path = dir / "stream.bin";
    // Longer than the window by 1000 bytes, so a streamed open cannot hold the whole file and its
    // size differs from the logical size.
    std::string contents(File::kStreamWindowSize + 1000, 's');
    ASSERT_TRUE(TestTempDir::WriteFile(path, contents));
    File file;
    ASSERT_TRUE(file.OpenForRead(path.c_str(), true, "", false, 0, true));
    EXPECT_EQ(file.GetSize(), File::kStreamWindowSize);
    EXPECT_EQ(file.GetLogicalSize(), contents.size());
    // The offset marks where the loaded window ends, which is where the rest of the file begins,
    // not where the window starts.
    EXPECT_EQ(file.GetWindowOffset(), File::kStreamWindowSize);
    EXPECT_EQ(file.GetSourceFlags(), File::kSourceStreamed | File::kSourceHost);

    // Opening the open stream again changes nothing.
    ASSERT_TRUE(TestTempDir::WriteFile(path, "replaced"));
    // The file on disk now has 8 bytes. The unchanged window shows that a second open of an open
    // stream reads nothing; after a close, the same call reads the new contents.
    EXPECT_TRUE(file.OpenForRead(path.c_str(), true, "", false, 0, true));
    EXPECT_EQ(file.GetSize(), File::kStreamWindowSize);
    file.Close();
    EXPECT_EQ(file.GetSourceFlags() & File::kSourceStreamed, 0);
    EXPECT_TRUE(file.OpenForRead(path.c_str(), true, "", false, 0, true));
    EXPECT_EQ(BufferText(file), "replaced");
}

TEST_F(FileTest, WriterReplacesTheOldFileOnlyWhenComplete)
{
    std::string path = dir / "save.dat";
    ASSERT_TRUE(TestTempDir::WriteFile(path, "old contents"));
    // A mode that differs from the usual default, so the check below can tell that the replacement
    // took over the old file's rights.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    {
        File file;
        ASSERT_TRUE(file.OpenForWrite(path.c_str(), true, 64));
        EXPECT_GE(file.GetCapacity(), 64u);
        file.WriteString(String("new"));
        // Nothing touches the old file before the close.
        EXPECT_EQ(TestTempDir::ReadFile(path), "old contents");
    }
    // The file was not closed by hand: leaving the block did it, and the destructor completes the
    // write. The 7 bytes are the count and "new".
    EXPECT_EQ(TestTempDir::ReadFile(path), std::string("\x03\x00\x00\x00new", 7));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // One name in the folder means that no temporary file was left beside the target.
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"save.dat"});

    // A write given up leaves the old file, and nothing beside it.
    {
        File file;
        ASSERT_TRUE(file.OpenForWrite(path.c_str(), true, 64));
        file.WriteString(String("dropped"));
        // Gives the write up and closes the file at once. Without it, the end of the block would
        // complete the write and replace the file.
        file.Abandon();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(TestTempDir::ReadFile(path), std::string("\x03\x00\x00\x00new", 7));
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"save.dat"});

    // A folder stands where the file should go: the write fails, is reported, the file
    // closes and nothing is left behind.
    std::string blocked = dir / "blocked";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(blocked + "/keep", "kept"));
    File file;
    // The open succeeds although a folder has the name. The failure shows at the close, as a
    // warning and not as a refused open.
    ASSERT_TRUE(file.OpenForWrite(blocked.c_str(), false, 0));
    file.WriteString(String("text"));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // Exactly one warning: neither the finished write nor the abandoned one above logged any.
    ASSERT_EQ(fileWarnings.size(), 1u);
    EXPECT_EQ(fileWarnings[0], "Could not write file '" + blocked + "'");
    EXPECT_EQ(TestTempDir::ReadFile(blocked + "/keep"), "kept");
    EXPECT_EQ(ListDirectory(dir.Path()).size(), 2u);

    // A missing parent folder, unlike a blocked name, makes the open itself fail, and the folders
    // are not created.
    EXPECT_FALSE(file.OpenForWrite((dir / "no/such/folder/file").c_str(), true, 0));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, WriterHalvesALargeFirstReservation)
{
    File file;
    std::string path = dir / "big";
    // This first open and close allocates what the name needs, so the three failures set next fall
    // on the reservation.
    ASSERT_TRUE(file.OpenForWrite(path.c_str(), true, 0));
    file.Close();
    Memory::FailNextAllocations(3);
    ASSERT_TRUE(file.OpenForWrite(path.c_str(), true, 1 << 20));
    // Each failure halves the request: 1 << 20, 1 << 19 and 1 << 18 fail, and 1 << 17 (131072
    // bytes) succeeds. Every failed attempt logs a warning, hence the three.
    EXPECT_EQ(file.GetCapacity(), 1u << 17);
    EXPECT_EQ(fileWarnings.size(), 3u);
}

// A '\' is a character of a name on Linux: a file named "data\secret" lies beside the root
// "data" (or "data\"), not in it, whichever way the root is given.
TEST_F(FileTest, AFileBesideARootWhoseNameGoesOnWithABackslashIsOutside)
{
    struct Case
    {
        const char *root;
        // Set to give the root as the extra search path, clear to give it as the data path. Either
        // one alone is enough to confine names.
        bool extra;
    };
    // With the root "data\" the outside name starts with the root's full text; with "data" it goes
    // on with a backslash. Comparing prefixes, or taking a backslash for a separator, would let
    // one of them in.
    const Case cases[] = {{"data\\", false}, {"data", true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.root);
        TestTempDir top;
        const std::string root = top / c.root;
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_TRUE(TestTempDir::WriteFile(root + "/inside", "inside"));
        ASSERT_TRUE(TestTempDir::WriteFile(top / "data\\secret", "outside"));
        FileContext &context = FileContext::Get();
        if (c.extra)
            context.extraSearchPath.AssignText(root.c_str());
        else
            context.SetDataPath(String(root.c_str()));
        File file;
        EXPECT_FALSE(file.OpenForRead((top / "data\\secret").c_str(), true, " ", true, 0, false));
        // The file inside the root must still open, or refusing every name would pass the check
        // above.
        ASSERT_TRUE(file.OpenForRead((root + "/inside").c_str(), true, " ", true, 0, false));
        EXPECT_EQ(BufferText(file), "inside");
        file.Close();
        // TearDown resets the data path but not the extra one, so it is cleared here. Clearing
        // both also leaves the next round confined by its own root alone.
        context.extraSearchPath.Clear();
        context.SetDataPath(String());
    }
}
