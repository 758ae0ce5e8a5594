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

std::string Text(const std::string &text)
{
    return std::string(1, static_cast<char>(text.size())) + text;
}

// The names in a folder, sorted.
// A "QMC2" header as the format lays it out.
std::string Header(u32 day, const std::string &name, const std::string &lastModified, const std::string &tag,
                   const std::string &length)
{
    const size_t h = 15 + name.size() + lastModified.size() + tag.size() + length.size();
    return "QMC2" + U32(day) + U16(static_cast<u16>(h)) + Text(name) + Text(lastModified) + Text(tag) +
           Text(length) + "\n";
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
    bool WaitForWrites()
    {
        return paktest::PumpUntil(files.Manager(), [&] { return !entry.FlushData(); });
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
}

TEST_F(CacheEntryTest, HeaderReaderRefusesWhatDoesNotHold)
{
    const std::string good = Header(5, "n", " a", " b", " 4");
    std::string longHeader = Header(5, std::string(240, 'x'), "", "", "");
    std::string noNewline = good;
    noNewline[good.size() - 1] = 'X';
    std::string bigName = good;
    bigName[10] = static_cast<char>(200);
    const struct
    {
        const char *what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"whole", good + "data", true},
        {"other magic", "QMC1" + good.substr(4) + "data", false},
        {"header longer than 254", longHeader, false},
        {"no newline at H - 1", noNewline + "data", false},
        {"name past the header", bigName + "data", false},
        {"cut short", good + "dat", false},
        {"longer than stated", good + "data!", false},
        {"header cut inside", good.substr(0, 12), false},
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
