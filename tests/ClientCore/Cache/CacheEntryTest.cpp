// CacheEntry: entry file names, the "QMC2" and "SEC2" files byte for byte, header checks,
// status values and the writes through the file manager.
#include "ClientCore/Cache/CacheEntry.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/TestFileSizeLimit.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
std::string U32(u32 value)
{
    return std::string(reinterpret_cast<const char *>(&value), 4);
}

std::string U16(u16 value)
{
    return std::string(reinterpret_cast<const char *>(&value), 2);
}

// A header text: its length in `width` bytes (little-endian), then its bytes.
std::string Text(const std::string &text, size_t width)
{
    return (width == 1 ? std::string(1, static_cast<char>(text.size()))
                       : U16(static_cast<u16>(text.size()))) +
           text;
}

// A "QMC2" header as the format lays it out: each text's length in one byte (the short
// form), or in two (the long form).
std::string Header(u32 day, const std::string &name, const std::string &lastModified, const std::string &tag,
                   const std::string &length, size_t width = 1)
{
    const size_t h = 11 + 4 * width + name.size() + lastModified.size() + tag.size() + length.size();
    return "QMC2" + U32(day) + U16(static_cast<u16>(h)) + Text(name, width) + Text(lastModified, width) +
           Text(tag, width) + Text(length, width) + "\n";
}

// A long form header: its texts do not fit the short one.
std::string LongHeader(u32 day, const std::string &name, const std::string &lastModified,
                       const std::string &tag, const std::string &length)
{
    return Header(day, name, lastModified, tag, length, 2);
}

struct CacheEntryTest : ::testing::Test
{
    paktest::TestFileContext files;
    CacheEntry entry;

    void SetUp() override
    {
        entry.name = "Resources/Textures/rock.tga";
        entry.path = String((files / "entry").c_str());
    }
    bool WaitForWrites(CacheEntry &written)
    {
        return paktest::PumpUntil(files.Manager(), [&] { return !written.FlushData(); });
    }
    bool WaitForWrites() { return WaitForWrites(entry); }
    // The download of `body` into `written`'s file, on `day`, the way a transfer ends whole.
    bool Download(CacheEntry &written, u32 day, const std::string &body)
    {
        if (!written.BeginDownloadFile(day))
            return false;
        Buffer *first = written.GetLastBuffer();
        if (!first || !first->Append(static_cast<u32>(body.size()), body.data()))
            return false;
        written.SetProgress(static_cast<u32>(body.size()), static_cast<u32>(body.size()), true);
        return WaitForWrites(written) && written.GetStatus(false) == 1.0f;
    }
};
} // namespace

TEST(CacheEntryFileName, TheSHA256OfTheWholeName)
{
    const struct
    {
        const char *name;
        const char *file;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"Resources/Textures/rock.tga", "01d3e46ca51da18e78419a9b11535c1a52759e07396a6af77ba44426b9a8796f"},
    };
    for (const auto &c : cases)
    {
        const String file = GetCacheEntryFileName(String(c.name));
        EXPECT_STREQ(file.GetBuffer(), c.file) << c.name;
    }
    // A name whose halves were given the CRC-32 values of a pack URL's halves (four bytes
    // forced in each) shared the pack's file under the older rule: their files differ now.
    EXPECT_STREQ(GetLegacyCacheEntryFileName(String("1000LR\xe3\x80\xe9"
                                                    "dU\xd8.txt"))
                     .GetBuffer(),
                 GetLegacyCacheEntryFileName(String("http://127.0.0.1:8001/victim.qmk")).GetBuffer());
    EXPECT_STRNE(GetCacheEntryFileName(String("1000LR\xe3\x80\xe9"
                                              "dU\xd8.txt"))
                     .GetBuffer(),
                 GetCacheEntryFileName(String("http://127.0.0.1:8001/victim.qmk")).GetBuffer());
}

TEST(CacheEntryFileName, OlderNamesHashTheHalvesOfTheNameApart)
{
    const struct
    {
        const char *name;
        const char *file;
    } cases[] = {
        {"", "00000000000000001"},
        {"a", "e8b7be43000000001"},
        {"ab", "e8b7be43"
               "71beeff91"},
        {"abcdefg", "352441c2"
                    "3b6d8e591"},
        {"Resources/Textures/rock.tga", "4c9ba9bedc72f9901"},
    };
    for (const auto &c : cases)
    {
        const String file = GetLegacyCacheEntryFileName(String(c.name));
        EXPECT_STREQ(file.GetBuffer(), c.file) << c.name;
        EXPECT_EQ(file.GetCharCount(), 17u);
    }
}

TEST_F(CacheEntryTest, DownloadedHeaderWrittenAndReadBackByteForByte)
{
    entry.lastModified = " Tue, 01 Dec 2026 10:00:00 GMT";
    entry.entityTag = " \"abc\"";
    entry.contentLength = " 5";
    ASSERT_TRUE(entry.BeginDownloadFile(42));
    EXPECT_FALSE(entry.Has(CacheEntry::kHeaderStale));
    Buffer *first = entry.GetLastBuffer();
    ASSERT_NE(first, nullptr);
    first->Append(5, "hello");
    entry.SetProgress(5, 5, true);
    ASSERT_TRUE(WaitForWrites());
    EXPECT_FLOAT_EQ(entry.GetStatus(false), 1.0f);

    const std::string header =
        Header(42, "Resources/Textures/rock.tga", " Tue, 01 Dec 2026 10:00:00 GMT", " \"abc\"", " 5");
    EXPECT_EQ(TestTempDir::ReadFile(files / "entry"), header + "hello");
    EXPECT_EQ(entry.headerLength, header.size());

    CacheEntry read;
    read.name = entry.name;
    read.path = entry.path;
    ASSERT_TRUE(read.LoadCacheHeader());
    EXPECT_EQ(read.day, 42u);
    EXPECT_EQ(read.headerLength, header.size());
    EXPECT_STREQ(read.lastModified.GetBuffer(), " Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_STREQ(read.entityTag.GetBuffer(), " \"abc\"");
    EXPECT_STREQ(read.contentLength.GetBuffer(), " 5");
}

// A download writes a file of its own beside the entry file, which stays as it was until the
// new one is whole and renamed over it; an answer without a length gets a field of blanks,
// which takes the body's length once the transfer has ended.
TEST_F(CacheEntryTest, ADownloadReplacesTheEntryFileOnlyOnceWholeWithItsLength)
{
    const std::string old = Header(3, entry.name.GetBuffer(), "", "", " 3") + "old";
    ASSERT_TRUE(TestTempDir::WriteFile(files / "entry", old));
    ASSERT_TRUE(entry.BeginDownloadFile(9));
    Buffer *first = entry.GetLastBuffer();
    ASSERT_NE(first, nullptr);
    first->Append(7, "payload");
    entry.SetProgress(7, 0, false);
    ASSERT_TRUE(WaitForWrites());
    EXPECT_LT(entry.GetStatus(false), 1.0f);
    EXPECT_EQ(TestTempDir::ReadFile(files / "entry"), old);

    entry.SetProgress(7, 0, true);
    ASSERT_TRUE(WaitForWrites());
    EXPECT_FLOAT_EQ(entry.GetStatus(false), 1.0f);
    EXPECT_EQ(TestTempDir::ReadFile(files / "entry"),
              Header(9, "Resources/Textures/rock.tga", "", "", " 7         ") + "payload");
    CacheEntry read;
    read.name = entry.name;
    read.path = entry.path;
    EXPECT_TRUE(read.LoadCacheHeader());
    // Nothing else is left in the folder.
    EXPECT_EQ(TestTempDir::Names(files.Path()), std::vector<std::string>{"entry"});
}

// Texts that pass what one length byte or a 254-byte header holds (a pack's URL, a signed
// link's ETag) are written in the long form, and read back whole; a header that fits the
// short form stays byte for byte what older players wrote and read.
TEST_F(CacheEntryTest, LongTextsAreWrittenInTheLongFormAndReadBackWhole)
{
    const std::string rock = entry.name.GetBuffer();
    const std::string date = " Tue, 01 Dec 2026 10:00:00 GMT";
    const struct
    {
        const char *what;
        std::string name, lastModified, tag;
        size_t width;
    } cases[] = {
        {"short texts", rock, date, " \"abc\"", 1},
        {"a header of 254 bytes", std::string(254 - 15 - 2, 'n'), "", "", 1},
        {"a header of 255 bytes", std::string(255 - 15 - 2, 'n'), "", "", 2},
        {"a 250-character name", "Resources/" + std::string(240, 'f'), date, " \"abc\"", 2},
        {"a 222-character ETag", rock, date, " \"" + std::string(219, 'e') + "\"", 2},
        {"a Last-Modified of 300 characters", rock, std::string(300, 'm'), "", 2},
        {"a pack's URL of 1,024 characters", "http://127.0.0.1:8000/" + std::string(998, 'p') + ".qmk", "",
         " \"t\"", 2},
    };
    int index = 0;
    for (const auto &c : cases)
    {
        CacheEntry written;
        written.name = c.name.c_str();
        written.path = String((files / ("entry" + std::to_string(index++))).c_str());
        written.lastModified = c.lastModified.c_str();
        written.entityTag = c.tag.c_str();
        written.contentLength = " 5";
        ASSERT_TRUE(Download(written, 42, "hello")) << c.what;
        const std::string header = Header(42, c.name, c.lastModified, c.tag, " 5", c.width);
        EXPECT_EQ(TestTempDir::ReadFile(written.path.GetBuffer()), header + "hello") << c.what;
        EXPECT_EQ(written.headerLength, header.size()) << c.what;
        EXPECT_EQ(written.GetHeaderLengthToWrite(), header.size()) << c.what;

        // Read back as the next run does: by an entry of the same name only.
        CacheEntry read;
        read.name = written.name;
        read.path = written.path;
        ASSERT_TRUE(read.LoadCacheHeader()) << c.what;
        EXPECT_EQ(read.day, 42u) << c.what;
        EXPECT_EQ(read.headerLength, header.size()) << c.what;
        EXPECT_EQ(read.lastModified.GetBuffer(), c.lastModified) << c.what;
        EXPECT_EQ(read.entityTag.GetBuffer(), c.tag) << c.what;
        EXPECT_STREQ(read.contentLength.GetBuffer(), " 5") << c.what;
        CacheEntryFile file;
        int error;
        ASSERT_EQ(read.OpenEntryFile(file, error), CacheEntryFile::kWhole) << c.what;
        EXPECT_EQ(file.offset, header.size()) << c.what;
        EXPECT_EQ(file.size, 5u) << c.what;
        CacheEntry other;
        other.name = (c.name + "x").c_str();
        other.path = written.path;
        EXPECT_FALSE(other.LoadCacheHeader()) << c.what;
    }
}

// A header never passes 65535 bytes: a validator that cannot fit is not kept, a Content-Length
// that cannot takes the body's length, and a name that cannot makes the file this run's only:
// served from this run's download, and downloaded again by the next.
TEST_F(CacheEntryTest, TextsPastTheLongestHeaderAreNotKept)
{
    const std::string rock = entry.name.GetBuffer();
    const std::string huge(70000, 'x');
    const struct
    {
        const char *what;
        std::string name, lastModified, tag, length;
        // The header written, and whether an entry of the next run takes the file.
        std::string header;
        bool nextRunReads;
    } cases[] = {
        {"an ETag", rock, " Mon", huge, " 5", Header(3, rock, " Mon", "", " 5"), true},
        {"a Last-Modified", rock, huge, " \"t\"", " 5", Header(3, rock, "", " \"t\"", " 5"), true},
        {"a Content-Length", rock, "", "", " 5" + std::string(70000, ' '),
         Header(3, rock, "", "", " 5         "), true},
        {"a name", huge, " Mon", " \"t\"", " 5", Header(3, "", " Mon", " \"t\"", " 5"), false},
        {"a name beside a long ETag", std::string(65500, 'n'), "", std::string(300, 't'), " 5",
         Header(3, std::string(65500, 'n'), "", "", " 5", 2), true},
    };
    int index = 0;
    for (const auto &c : cases)
    {
        CacheEntry written;
        written.name = c.name.c_str();
        written.path = String((files / ("entry" + std::to_string(index++))).c_str());
        written.lastModified = c.lastModified.c_str();
        written.entityTag = c.tag.c_str();
        written.contentLength = c.length.c_str();
        ASSERT_TRUE(Download(written, 3, "hello")) << c.what;
        EXPECT_EQ(TestTempDir::ReadFile(written.path.GetBuffer()), c.header + "hello") << c.what;
        // This run's entry is served its download.
        CacheEntryFile file;
        int error;
        ASSERT_EQ(written.OpenEntryFile(file, error), CacheEntryFile::kWhole) << c.what;
        EXPECT_EQ(file.offset, c.header.size()) << c.what;
        EXPECT_EQ(file.size, 5u) << c.what;
        CacheEntry next;
        next.name = written.name;
        next.path = written.path;
        EXPECT_EQ(next.LoadCacheHeader(), c.nextRunReads) << c.what;
    }
}

TEST_F(CacheEntryTest, AFileThatCannotBeBegunLeavesTheEntryStale)
{
    // The placeholder of a length the answer did not give counts in the header's length.
    EXPECT_EQ(entry.GetHeaderLengthToWrite(), 15 + entry.name.GetCharCount() + CacheEntry::kLengthFieldWidth);
    entry.path = String((files / "missing/entry").c_str());
    errno = 0;
    EXPECT_FALSE(entry.BeginDownloadFile(1));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(entry.Has(CacheEntry::kHeaderStale));
    EXPECT_FALSE(entry.HasDownloadFile());
    // Without a download's file the header goes nowhere.
    EXPECT_FALSE(entry.SaveCacheHeader(1));
    EXPECT_TRUE(entry.Has(CacheEntry::kHeaderStale));
}

TEST_F(CacheEntryTest, HeaderReaderRefusesWhatDoesNotHold)
{
    const std::string good = Header(5, "n", " a", " b", " 4");
    const std::string goodLong = LongHeader(5, "n", std::string(300, 'm'), " b", " 4");
    // Lengths of one byte behind a header length past 254: no form of the header.
    std::string oneByteLengths = Header(5, "n", std::string(240, 'm'), "", " 4");
    std::string noNewline = good;
    noNewline[good.size() - 1] = 'X';
    std::string bigName = good;
    bigName[10] = static_cast<char>(200);
    // One byte more in the header than its texts fill.
    const auto gap = [](std::string header)
    {
        const u16 h = static_cast<u16>(header.size() + 1);
        std::memcpy(&header[8], &h, 2);
        return header.insert(header.size() - 1, "?");
    };
    std::string longBigName = goodLong;
    longBigName[11] = static_cast<char>(0x40);
    std::string longLongerThanFile = goodLong;
    longLongerThanFile[8] = longLongerThanFile[9] = static_cast<char>(0xF0);
    std::string longNoNewline = goodLong;
    longNoNewline[goodLong.size() - 1] = 'X';
    const struct
    {
        const char *what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"whole", good + "data", true},
        {"whole, long form", goodLong + "data", true},
        {"other magic", "QMC1" + good.substr(4) + "data", false},
        {"lengths of one byte in a header longer than 254", oneByteLengths + "data", false},
        {"no newline at H - 1", noNewline + "data", false},
        {"long form, no newline at H - 1", longNoNewline + "data", false},
        {"name past the header", bigName + "data", false},
        {"long form, name past the header", longBigName + "data", false},
        {"a gap before the newline", gap(good) + "data", false},
        {"long form, a gap before the newline", gap(goodLong) + "data", false},
        {"long form, header past the file", longLongerThanFile + "data", false},
        {"cut short", good + "dat", false},
        {"longer than stated", good + "data!", false},
        {"header cut inside", good.substr(0, 12), false},
        {"long form, header cut inside", goodLong.substr(0, 200), false},
        {"a few bytes", "QMC2", false},
        {"empty", "", false},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(TestTempDir::WriteFile(files / "entry", c.bytes));
        CacheEntry read;
        read.name = "n";
        read.path = entry.path;
        EXPECT_EQ(read.LoadCacheHeader(), c.accepted) << c.what;
    }
}

TEST_F(CacheEntryTest, AFileWrittenForAnotherEntryIsNotThisOnes)
{
    // Whatever its validators say, the data of another entry's file is not this entry's:
    // none of its fields is taken either, so no answer of a server matches it.
    const std::string name = entry.name.GetBuffer();
    const struct
    {
        const char *what;
        std::string stored;
        bool own;
    } cases[] = {
        {"the entry's own name", name, true},
        {"another name", "Resources/Textures/rock.jpg", false},
        {"a name one longer", name + "x", false},
        {"the name's start", name.substr(0, 10), false},
        {"no name", "", false},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(
            TestTempDir::WriteFile(files / "entry", Header(5, c.stored, " Mon", " \"t\"", " 4") + "data"));
        CacheEntry read;
        read.name = entry.name;
        read.path = entry.path;
        EXPECT_EQ(read.LoadCacheHeader(), c.own) << c.what;
        EXPECT_EQ(read.lastModified.IsEmpty(), !c.own) << c.what;
        EXPECT_EQ(read.entityTag.IsEmpty(), !c.own) << c.what;
        // Still a downloaded entry's file, which no local file may stand for.
        EXPECT_TRUE(read.HasDownloadedHeader()) << c.what;
    }
}

// An empty length field (an older player's download, or one cut before its end) holds no
// whole answer: the entry is not present, and is downloaded again.
TEST_F(CacheEntryTest, AnEmptyContentLengthIsNoWholeEntry)
{
    for (const char *length : {"", "   "})
    {
        ASSERT_TRUE(TestTempDir::WriteFile(
            files / "entry", Header(77, entry.name.GetBuffer(), " a", "", length) + "any length at all"));
        EXPECT_FALSE(entry.LoadCacheHeader()) << "'" << length << "'";
    }
}

TEST_F(CacheEntryTest, StoredEntryRecognised)
{
    ASSERT_TRUE(TestTempDir::WriteFile(files / "entry", std::string("SEC2") + "bytes"));
    EXPECT_TRUE(entry.IsStoredEntry());
    EXPECT_EQ(entry.headerLength, 4);
    ASSERT_TRUE(TestTempDir::WriteFile(files / "entry", Header(1, "n", "", "", "")));
    EXPECT_FALSE(entry.IsStoredEntry());
    EXPECT_EQ(entry.headerLength, 4);
    ASSERT_TRUE(TestTempDir::WriteFile(files / "entry", "SE"));
    EXPECT_FALSE(entry.IsStoredEntry());
}

TEST_F(CacheEntryTest, ResponseHeaderComparedFieldByField)
{
    const std::string stored = Header(1, entry.name.GetBuffer(), " Mon", " \"t1\"", " 4");
    ASSERT_TRUE(TestTempDir::WriteFile(files / "entry", stored + "data"));
    const struct
    {
        const char *what;
        const char *response;
        bool match;
        const char *lastModified;
        const char *tag;
        const char *length;
    } cases[] = {
        {"same", "HTTP/1.0 200 OK\r\nLast-Modified: Mon\r\nETag: \"t1\"\r\nContent-Length: 4\r\n\r\n", true,
         " Mon", " \"t1\"", " 4"},
        {"names in any case",
         "HTTP/1.0 200 OK\r\nlast-modified: Mon\r\netag: \"t1\"\r\ncontent-length: 4\r\n\r\n", true, " Mon",
         " \"t1\"", " 4"},
        {"newer file", "HTTP/1.0 200 OK\r\nLast-Modified: Tue\r\nETag: \"t1\"\r\nContent-Length: 4\r\n\r\n",
         false, " Tue", " \"t1\"", " 4"},
        {"other tag", "HTTP/1.0 200 OK\r\nLast-Modified: Mon\r\nETag: \"t2\"\r\nContent-Length: 4\r\n\r\n",
         false, " Mon", " \"t2\"", " 4"},
        {"other length", "HTTP/1.0 200 OK\r\nLast-Modified: Mon\r\nETag: \"t1\"\r\nContent-Length: 9\r\n\r\n",
         false, " Mon", " \"t1\"", " 9"},
        {"full response without length", "HTTP/1.0 200 OK\r\nLast-Modified: Mon\r\nETag: \"t1\"\r\n\r\n",
         false, " Mon", " \"t1\"", ""},
        {"whole file as a 206",
         "HTTP/1.0 206 Partial Content\r\nLast-Modified: Mon\r\nETag: \"t1\"\r\nContent-Range: bytes "
         "0-3/4\r\n"
         "Content-Length: 4\r\n\r\n",
         true, " Mon", " \"t1\"", " 4"},
        {"whole file as a 206 with another reason",
         "HTTP/1.0 206 OK\r\nLast-Modified: Mon\r\nETag: \"t1\"\r\nContent-Range: bytes 0-3/4\r\n\r\n", true,
         " Mon", " \"t1\"", " 4"},
        {"206 of a longer file",
         "HTTP/1.0 206 OK\r\nLast-Modified: Mon\r\nETag: \"t1\"\r\nContent-Range: bytes 0-8/9\r\n"
         "Content-Length: 9\r\n\r\n",
         false, " Mon", " \"t1\"", " 9"},
        {"206 without a range", "HTTP/1.0 206 Partial Content\r\nLast-Modified: Mon\r\nETag: \"t1\"\r\n\r\n",
         false, " Mon", " \"t1\"", ""},
        {"whole response that names a partial one",
         "HTTP/1.0 200 OK\r\nX-Note: 206 Partial Content\r\nLast-Modified: Mon\r\nETag: \"t1\"\r\n\r\n",
         false, " Mon", " \"t1\"", ""},
        {"only a line end", "HTTP/1.0 200 OK\nLast-Modified: Mon\nETag: \"t1\"\nContent-Length: 4\n\n", true,
         " Mon", " \"t1\"", " 4"},
        {"names inside other names",
         "HTTP/1.0 200 OK\r\nX-Last-Modified: Sun\r\nX-ETag: \"zz\"\r\nContent-Length: 4\r\n\r\n", true,
         " Mon", " \"t1\"", " 4"},
    };
    for (const auto &c : cases)
    {
        CacheEntry check;
        check.name = entry.name;
        check.path = entry.path;
        ASSERT_TRUE(check.LoadCacheHeader());
        EXPECT_EQ(check.CheckCacheHeader(String(c.response)), c.match) << c.what;
        EXPECT_TRUE(check.Has(CacheEntry::kHeaderCompared));
        EXPECT_STREQ(check.lastModified.GetBuffer(), c.lastModified) << c.what;
        EXPECT_STREQ(check.entityTag.GetBuffer(), c.tag) << c.what;
        EXPECT_STREQ(check.contentLength.GetBuffer(), c.length) << c.what;
    }
}

TEST_F(CacheEntryTest, NewTagStoredThenCompared)
{
    ASSERT_TRUE(
        TestTempDir::WriteFile(files / "entry", Header(1, entry.name.GetBuffer(), "", "", " 4") + "data"));
    ASSERT_TRUE(entry.LoadCacheHeader());
    EXPECT_TRUE(entry.CheckCacheHeader(String("HTTP/1.0 200 OK\r\nETag: x1\r\nContent-Length: 4\r\n\r\n")));
    EXPECT_STREQ(entry.entityTag.GetBuffer(), " x1");
    // The file's own tag is compared, not the one an answer gave: the file holds none.
    EXPECT_TRUE(entry.CheckCacheHeader(String("HTTP/1.0 200 OK\r\nETag: x2\r\nContent-Length: 4\r\n\r\n")));
    EXPECT_STREQ(entry.entityTag.GetBuffer(), " x2");
    ASSERT_TRUE(
        TestTempDir::WriteFile(files / "entry", Header(1, entry.name.GetBuffer(), "", " x1", " 4") + "data"));
    EXPECT_FALSE(entry.CheckCacheHeader(String("HTTP/1.0 200 OK\r\nETag: x2\r\nContent-Length: 4\r\n\r\n")));
    // A file cut short fails the size check though the texts agree.
    ASSERT_TRUE(TestTempDir::WriteFile(files / "entry", Header(1, "n", "", "", " 4") + "dat"));
    CacheEntry cut;
    cut.path = entry.path;
    cut.contentLength = " 4";
    cut.headerLength = static_cast<u16>(Header(1, "n", "", "", " 4").size());
    EXPECT_FALSE(cut.CheckCacheHeader(String("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n")));
}

TEST_F(CacheEntryTest, StatusFollowsTheCounters)
{
    const struct
    {
        u32 flags;
        u32 received;
        u32 expected;
        f32 status;
    } cases[] = {
        {0, CacheEntry::kNone, 0, -1.0f},
        {0, 0, 0, 0.0f},
        {0, 50, 200, 0.25f},
        {0, 199, 200, 0.99f},
        {0, 200, 200, 0.99f},
        {CacheEntry::kComplete, 1, 1, 1.0f},
        {CacheEntry::kComplete, CacheEntry::kFailed, CacheEntry::kFailed, -2.0f},
        {CacheEntry::kComplete | CacheEntry::kCancelled, 1, 1, -1.0f},
        {CacheEntry::kCancelled, 5, 10, -1.0f},
    };
    for (const auto &c : cases)
    {
        entry.flags = c.flags;
        entry.received = c.received;
        entry.expected = c.expected;
        EXPECT_FLOAT_EQ(entry.GetStatus(false), c.status) << c.received << "/" << c.expected;
    }
}

TEST_F(CacheEntryTest, ADownloadThatEndedIsUnder1UntilItsFileHasItsName)
{
    entry.contentLength = " 6";
    ASSERT_TRUE(entry.BeginDownloadFile(1));
    Buffer *first = entry.GetLastBuffer();
    ASSERT_NE(first, nullptr);
    first->Append(6, "abcdef");
    entry.SetProgress(6, 6, true);
    // The first query queues the bytes; until the file is renamed in the status stays below 1.
    EXPECT_FLOAT_EQ(entry.GetStatus(false), 0.99f);
    EXPECT_EQ(access((files / "entry").c_str(), F_OK), -1);
    ASSERT_TRUE(WaitForWrites());
    EXPECT_FLOAT_EQ(entry.GetStatus(false), 1.0f);
    EXPECT_EQ(TestTempDir::ReadFile(files / "entry"),
              Header(1, entry.name.GetBuffer(), "", "", " 6") + "abcdef");
}

TEST_F(CacheEntryTest, SendStatus)
{
    EXPECT_FLOAT_EQ(entry.GetSendStatus(), -1.0f);
    entry.sent = 0;
    EXPECT_FLOAT_EQ(entry.GetSendStatus(), 0.0f);
    entry.sendTotal = 10;
    entry.SetSendProgress(5, false);
    EXPECT_FLOAT_EQ(entry.GetSendStatus(), 0.5f);
    entry.SetSendProgress(10, false);
    EXPECT_FLOAT_EQ(entry.GetSendStatus(), 0.99f);
    entry.SetSendProgress(10, true);
    EXPECT_FLOAT_EQ(entry.GetSendStatus(), 1.0f);
    entry.SetSendProgress(CacheEntry::kFailed, false);
    EXPECT_FLOAT_EQ(entry.GetSendStatus(), -2.0f);
}

TEST_F(CacheEntryTest, ExtraPackOpensFromItsEntryFileAndAPackWithAGameDoesNot)
{
    const std::string plain = files.BuildPack("extra", {{"Textures/a.tga", "texture", false}});
    const std::string withGame = files.BuildPack("game", {{"Games/Main.gam", "game", false}});
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(withGame.empty());
    const std::string plainBytes = TestTempDir::ReadFile(plain);
    ASSERT_TRUE(TestTempDir::WriteFile(
        files / "entry",
        Header(1, "http://host/extra.q01", "", "", " " + std::to_string(plainBytes.size())) + plainBytes));

    entry.name = "http://host/extra.q01";
    entry.kind = kCacheEntryExtraPack;
    entry.Set(CacheEntry::kComplete);
    paktest::LogCapture log;
    EXPECT_FLOAT_EQ(entry.GetStatus(true), 1.0f);
    EXPECT_TRUE(entry.Has(CacheEntry::kOpened));
    EXPECT_TRUE(log.Has("Packfile : http://host/extra.q01 loaded from cache"));
    ASSERT_EQ(files.Manager()->GetPackCount(), 1u);

    const std::string gameBytes = TestTempDir::ReadFile(withGame);
    ASSERT_TRUE(TestTempDir::WriteFile(
        files / "game-entry",
        Header(1, "http://host/game.qmk", "", "", " " + std::to_string(gameBytes.size())) + gameBytes));
    CacheEntry pack;
    pack.name = "http://host/game.qmk";
    pack.path = String((files / "game-entry").c_str());
    pack.kind = kCacheEntryPack;
    pack.Set(CacheEntry::kComplete);
    pack.received = pack.expected = 1;
    EXPECT_FLOAT_EQ(pack.GetStatus(true), -2.0f);
    EXPECT_TRUE(log.Has("Packfile failed : http://host/game.qmk contains a Game."));

    CacheEntry broken;
    broken.name = "broken.q02";
    broken.path = String((files / "missing").c_str());
    broken.kind = kCacheEntryExtraPack;
    broken.Set(CacheEntry::kComplete);
    EXPECT_FLOAT_EQ(broken.GetStatus(true), -2.0f);
    EXPECT_TRUE(log.Has("Packfile : broken.q02 failed to load from cache"));
    EXPECT_EQ(files.Manager()->GetPackCount(), 1u);
}

// Every read of an entry file's header says so in the log, a cached pack's as it opens too.
TEST_F(CacheEntryTest, EveryReadOfAnEntryHeaderIsLogged)
{
    const std::string built = files.BuildPack("extra", {{"Textures/a.tga", "texture", false}});
    ASSERT_FALSE(built.empty());
    const std::string bytes = TestTempDir::ReadFile(built);
    entry.name = ("http://host/" + std::string(300, 'p') + ".q01").c_str();
    entry.kind = kCacheEntryExtraPack;
    ASSERT_TRUE(TestTempDir::WriteFile(
        files / "entry",
        LongHeader(1, entry.name.GetBuffer(), "", "", " " + std::to_string(bytes.size())) + bytes));
    const std::string line = "Load cache header from file : " + files / "entry";
    const struct
    {
        const char *what;
        bool (*read)(CacheEntry &);
    } reads[] = {
        {"LoadCacheHeader", [](CacheEntry &e) { return e.LoadCacheHeader(); }},
        {"OpenEntryFile",
         [](CacheEntry &e)
         {
             CacheEntryFile file;
             int error;
             return e.OpenEntryFile(file, error) == CacheEntryFile::kWhole;
         }},
        {"HasDownloadedHeader", [](CacheEntry &e) { return e.HasDownloadedHeader(); }},
        {"IsStoredEntry", [](CacheEntry &e) { return !e.IsStoredEntry(); }},
        {"the pack opened from the cache",
         [](CacheEntry &e)
         {
             e.Set(CacheEntry::kComplete);
             e.received = e.expected = 1;
             return e.GetStatus(true) == 1.0f && e.Has(CacheEntry::kOpened);
         }},
    };
    for (const auto &r : reads)
    {
        paktest::LogCapture log;
        EXPECT_TRUE(r.read(entry)) << r.what;
        EXPECT_TRUE(log.Has(line)) << r.what;
    }
}

// A write of the download's file that fails (here the disk is full: the size of the files the
// process writes is limited) fails the entry and says why; the entry file before it stays
// whole, byte for byte, and the download's own file goes.
TEST_F(CacheEntryTest, AWriteThatFailsLeavesTheCopyBeforeItWhole)
{
    const std::string old = Header(3, entry.name.GetBuffer(), "", "", " 3") + "old";
    ASSERT_TRUE(TestTempDir::WriteFile(files / "entry", old));
    entry.contentLength = " 100000";
    ASSERT_TRUE(entry.BeginDownloadFile(1));
    Buffer *first = entry.GetLastBuffer();
    ASSERT_NE(first, nullptr);
    first->Append(100000, std::string(100000, 'n').data());
    entry.SetProgress(100000, 100000, true);
    testing::internal::CaptureStderr();
    {
        FileSizeLimit full(4096);
        ASSERT_TRUE(WaitForWrites());
    }
    EXPECT_FLOAT_EQ(entry.GetStatus(false), -2.0f);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("(File too large)"), std::string::npos) << said;
    EXPECT_EQ(TestTempDir::ReadFile(files / "entry"), old);
    EXPECT_EQ(TestTempDir::Names(files.Path()), std::vector<std::string>{"entry"});
}
