// CacheManager: entry recognition, local files, removal, emptying, cleaning, stored
// entries, downloads through the transfer callbacks (damaged cached packs, entry files that
// cannot be written or reached, the answers near 4 GiB), a game's Cache through the user's own
// link, and the kernel's cache services.
#include "ClientCore/Cache/CacheManager.h"

#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/TestChildProcess.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"
#include "EngineCore/LowLevel/Core/TestNoDescriptors.h"

namespace
{
std::string WordBytes(u32 value)
{
    return std::string(reinterpret_cast<const char *>(&value), 4);
}

// A header of the long form, each text's length in two bytes: a name of more than 255
// characters, no validators, a Content-Length of 0.
std::string LongHeader(u32 day, const std::string &name)
{
    const size_t h = 19 + name.size() + 2;
    const auto u16Bytes = [](size_t value) { return std::string{char(value & 0xFF), char(value >> 8)}; };
    return "QMC2" + WordBytes(day) + u16Bytes(h) + u16Bytes(name.size()) + name + u16Bytes(0) + u16Bytes(0) +
           u16Bytes(2) + " 0\n";
}

std::string Header(u32 day, const std::string &name, const std::string &length)
{
    const size_t h = 15 + name.size() + length.size();
    return "QMC2" + WordBytes(day) + std::string(1, static_cast<char>(h & 0xFF)) +
           std::string(1, static_cast<char>(h >> 8)) + std::string(1, static_cast<char>(name.size())) + name +
           std::string(2, '\0') + std::string(1, static_cast<char>(length.size())) + length + "\n";
}

// A manager on a cache directory inside the test's data path, with a context as the
// client engine sets it at start-up.
struct CacheManagerTest : ::testing::Test
{
    paktest::TestFileContext files;
    CacheManager *cache = nullptr;
    std::string directory;

    void SetUp() override
    {
        Kernel::GetInstance()->SetDataPath(String(files.Path().c_str()));
        cache = QEL_NEW(CacheManager, kMemCache);
        cache->Init(nullptr, Kernel::GetInstance());
        cache->SetContext(String());
        directory = files / "Cache/";
        mkdir(directory.c_str(), 0755);
    }
    void TearDown() override { QEL_DELETE(cache); }

    std::string EntryFile(const char *name) const
    {
        return directory + GetCacheEntryFileName(String(name)).GetBuffer();
    }
    void Write(const char *name, const std::string &bytes) const
    {
        ASSERT_TRUE(TestTempDir::WriteFile(EntryFile(name), bytes));
    }
    bool Exists(const std::string &path) const
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    // Frames of the file layer and the cache, as the client's frame runs them, until the
    // condition holds.
    template <typename Done> bool RunFrames(Done done)
    {
        return paktest::PumpUntil(files.Manager(),
                                  [&]
                                  {
                                      cache->Update();
                                      return done();
                                  });
    }
    bool WaitUntilWritten(CacheEntry *entry)
    {
        return paktest::PumpUntil(files.Manager(), [&] { return !entry->FlushData(); });
    }
    // The entry of a download as the request leaves it before its first piece (there is no
    // HTTP client here: the pieces are delivered by the test).
    CacheEntry *StartDownload(const char *name)
    {
        cache->AddFile(String(name), String("http://host/file"), String(), String(), nullptr, nullptr,
                       nullptr, false, false);
        CacheEntry *entry = cache->FindEntry(String(name));
        if (!entry)
            return nullptr;
        entry->received = 0;
        entry->expected = 0;
        entry->Clear(CacheEntry::kComplete | CacheEntry::kTransferEnded);
        entry->Set(CacheEntry::kHeaderStale);
        return entry;
    }
    // A pack as its downloaded entry file holds it: a "QMC2" header, then the pack.
    std::string CachedPack(const char *name, const std::string &pack, u32 day) const
    {
        return Header(day, name, " " + std::to_string(pack.size())) + pack;
    }
    std::string SamplePack(const char *base, const std::string &text)
    {
        const std::string built = files.BuildPack(
            base, {{"Resources/a.bin", text, false}, {"Resources/b.bin", std::string(20000, 'b'), true}});
        return built.empty() ? std::string() : TestTempDir::ReadFile(built);
    }
};

// Lowers a resource limit of the process for one scope.
class ScopedLimit
{
  public:
    ScopedLimit(int resource, rlim_t value) : resource(resource)
    {
        getrlimit(resource, &saved);
        struct rlimit lowered = saved;
        lowered.rlim_cur = value;
        setrlimit(resource, &lowered);
    }
    ~ScopedLimit() { Restore(); }
    void Restore() { setrlimit(resource, &saved); }

  private:
    int resource;
    struct rlimit saved;
};

const s32 kControlAnswers[] = {0, -1, -2, -16, -256};

// The descriptors open in the process now, each asked for by fcntl.
u32 OpenDescriptors()
{
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    const int most = limit.rlim_cur < 65536 ? static_cast<int>(limit.rlim_cur) : 65536;
    u32 count = 0;
    for (int descriptor = 0; descriptor < most; ++descriptor)
        count += fcntl(descriptor, F_GETFD) != -1 ? 1 : 0;
    return count;
}
} // namespace

TEST_F(CacheManagerTest, DirectoryFromURLWithOneSlash)
{
    EXPECT_EQ(std::string(cache->GetDirectory().GetBuffer()), directory);
    cache->SetDirectory(String("file:///data/x/Cache/"));
    EXPECT_STREQ(cache->GetDirectory().GetBuffer(), "/data/x/Cache/");
    EXPECT_STREQ(cache->GetEntryPath(String("file:///p/a.qmk")).GetBuffer(), "/p/a.qmk");
    EXPECT_STREQ(cache->GetEntryPath(String("")).GetBuffer(),
                 "/data/x/Cache/e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(CacheManagerTest, KindsFromNames)
{
    const struct
    {
        const char *name;
        u16 kind;
    } cases[] = {
        {"http://host/Main.qmk", kCacheEntryPack},
        {"http://host/Main.q01", kCacheEntryExtraPack},
        {"Main.q12", kCacheEntryExtraPack},
        {"Main.q1", kCacheEntryFile},
        {"Corvina@@Cache@@TempScores", kCacheEntryTemporary},
        {"Resources/Textures/rock.tga", kCacheEntryFile},
    };
    for (const auto &c : cases)
    {
        CacheEntry *entry = cache->CreateEntry(String(c.name));
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->kind, c.kind) << c.name;
    }
}

TEST_F(CacheManagerTest, EntryFilesRecognisedWhenTheirEntryIsCreated)
{
    const u32 today = static_cast<u32>(cache->GetToday());
    Write("Scenes/a.scn", Header(today, "Scenes/a.scn", " 4") + "data");
    Write("Scenes/b.scn", std::string("SEC2") + "kept");
    Write("Scenes/c.scn", Header(today, "Scenes/c.scn", " 9") + "cut");
    Write("Scenes/d.scn", "neither");

    // With header checks (the default) a downloaded entry waits for its revalidation.
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), -1.0f);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/b.scn"), false), 1.0f);
    EXPECT_EQ(cache->GetFileDataOffset(String("Scenes/b.scn")), 4u);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/c.scn"), false), -1.0f);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/d.scn"), false), -1.0f);

    cache->SetContext(String());
    cache->SetCheckHeaders(false);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), 1.0f);
    EXPECT_EQ(cache->GetFileDataOffset(String("Scenes/a.scn")), Header(today, "Scenes/a.scn", " 4").size());
    EXPECT_FALSE(cache->FindEntry(String("Scenes/a.scn"))->Has(CacheEntry::kHeaderStale));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/c.scn"), false), -1.0f);
}

TEST_F(CacheManagerTest, LocalPackUsedInPlace)
{
    const std::string pack = files.BuildPack("Local", {{"Games/Main.gam", "game", false}});
    const String uri = String::ConcatCString(String("file://"), pack.c_str());
    EXPECT_FLOAT_EQ(cache->GetFileStatus(uri, true), 1.0f);
    CacheEntry *entry = cache->FindEntry(uri);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->Has(CacheEntry::kLocalFile | CacheEntry::kOpened));
    EXPECT_EQ(cache->GetFileDataOffset(uri), 0u);
    EXPECT_EQ(std::string(cache->GetEntryPath(uri).GetBuffer()), pack);
    // Without a context nothing opens it: the client engine does.
    EXPECT_EQ(files.Manager()->GetPackCount(), 0u);

    // A missing one, and a local copy of some cache's downloaded entry, are not present.
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("file:///nowhere/Main.qmk"), true), -1.0f);
    ASSERT_TRUE(TestTempDir::WriteFile(files / "Copy.qmk", Header(1, "x", "") + "data"));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String(("file://" + (files / "Copy.qmk")).c_str()), true), -1.0f);
}

TEST_F(CacheManagerTest, LocalRequestsFoundDirectlyOrBelowTheDataPath)
{
    ASSERT_TRUE(TestTempDir::WriteFile(files / "notes.txt", "text"));
    cache->AddFile(String("a.txt"), String(("file://" + (files / "notes.txt")).c_str()), String(), String(),
                   nullptr, nullptr, nullptr, false, false);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("a.txt"), false), 1.0f);
    cache->AddFile(String("b.txt"), String("notes.txt"), String(), String(), nullptr, nullptr, nullptr, false,
                   false);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("b.txt"), false), 1.0f);
    cache->AddFile(String("c.txt"), String("file:///nowhere/notes.txt"), String(), String(), nullptr, nullptr,
                   nullptr, false, false);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("c.txt"), false), -1.0f);
    EXPECT_TRUE(cache->FindEntry(String("c.txt"))->Has(CacheEntry::kLocalFile));

    // A temporary entry takes the file into memory.
    cache->AddFile(String("Corvina@@Cache@@Tempnotes"), String("notes.txt"), String(), String(), nullptr,
                   nullptr, nullptr, false, false);
    CacheEntry *temporary = cache->FindEntry(String("Corvina@@Cache@@Tempnotes"));
    ASSERT_NE(temporary, nullptr);
    u32 size, capacity;
    temporary->GetBufferTotals(size, capacity);
    EXPECT_EQ(size, 4u);

    // A local file is never deleted by the cache.
    EXPECT_TRUE(cache->RemoveFile(String("a.txt")));
    EXPECT_TRUE(Exists(files / "notes.txt"));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("a.txt"), false), -1.0f);
}

TEST_F(CacheManagerTest, RemoveEmptyAndClean)
{
    cache->SetCheckHeaders(false);
    const u32 today = static_cast<u32>(cache->GetToday());
    Write("Scenes/a.scn", Header(today, "Scenes/a.scn", " 4") + "data");
    Write("Scenes/b.scn", std::string("SEC2") + "kept");
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), 1.0f);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/b.scn"), false), 1.0f);

    EXPECT_FALSE(cache->RemoveFile(String("never/used.tga")));
    // A name given with the data path in front is the same entry.
    const String withDataPath = String::ConcatCString(Kernel::GetInstance()->GetDataPath(), "Scenes/a.scn");
    EXPECT_TRUE(cache->RemoveFile(withDataPath));
    EXPECT_FALSE(Exists(EntryFile("Scenes/a.scn")));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), -1.0f);

    // Emptying takes the cache's own files only: a file of another name stays.
    ASSERT_TRUE(TestTempDir::WriteFile(directory + "stray", "x"));
    cache->Empty();
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/b.scn"), false), -1.0f);
    EXPECT_FALSE(Exists(EntryFile("Scenes/b.scn")));
    EXPECT_TRUE(Exists(directory + "stray"));

    // Cleaning keeps valid, current entry files only, and what is no entry file's name.
    const struct
    {
        const char *name;
        std::string bytes;
        bool kept;
    } files[] = {
        {"current", Header(today, "n", ""), true},
        {"stored", "SEC2", true},
        {"expired", Header(today >= 31 ? today - 31 : today + 365 - 31, "n", ""), false},
        {"current, long", LongHeader(today, std::string(300, 'n')), true},
        {"expired, long", LongHeader(today >= 31 ? today - 31 : today + 365 - 31, std::string(300, 'n')),
         false},
        {"broken", "QMC2" + WordBytes(today) + std::string("\xFF\0", 2), false},
        {"other", "text", false},
    };
    for (const auto &f : files)
        ASSERT_TRUE(TestTempDir::WriteFile(EntryFile(f.name), f.bytes));
    ASSERT_TRUE(TestTempDir::WriteFile(directory + "notes.txt", "text"));
    cache->CleanFiles(false);
    for (const auto &f : files)
        EXPECT_EQ(Exists(EntryFile(f.name)), f.kept) << f.name;
    EXPECT_TRUE(Exists(directory + "notes.txt"));
}

TEST_F(CacheManagerTest, ExpiryCountsAYearOf365Days)
{
    const struct
    {
        s32 today;
        u32 day;
        bool expired;
    } cases[] = {{16, 350, true}, {15, 350, false}, {41, 10, true}, {40, 10, false}, {10, 10, false}};
    for (const auto &c : cases)
    {
        cache->SetToday(c.today);
        EXPECT_EQ(cache->IsEntryExpired(c.day), c.expired) << c.today << " " << c.day;
    }
}

TEST_F(CacheManagerTest, StoredEntriesByteForByteAndOnlyInsideTheCache)
{
    Buffer data;
    data.Append(5, "score");
    EXPECT_TRUE(cache->StoreFile(String("Resources/Scripts/s.lua"), data));
    EXPECT_EQ(TestTempDir::ReadFile(EntryFile("Resources/Scripts/s.lua")), "SEC2score");
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Resources/Scripts/s.lua"), true), 1.0f);
    EXPECT_EQ(cache->GetFileDataOffset(String("Resources/Scripts/s.lua")), 4u);

    // Recognised again by a new table.
    cache->SetContext(String());
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Resources/Scripts/s.lua"), false), 1.0f);

    // Temporary entries stay in memory, empty ones too.
    Buffer empty;
    EXPECT_TRUE(cache->StoreFile(String("Corvina@@Cache@@TempA"), empty));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Corvina@@Cache@@TempA"), false), 1.0f);
    EXPECT_EQ(cache->FindEntry(String("Corvina@@Cache@@TempA"))->expected, 0u);

    // A name that is a host path is refused and nothing is written there.
    const std::string outside = files / "outside.qmk";
    EXPECT_FALSE(cache->StoreFile(String(("file://" + outside).c_str()), data));
    EXPECT_FALSE(Exists(outside));
}

TEST_F(CacheManagerTest, StoringAgainReplacesTheCopyTheFileManagerHolds)
{
    Buffer first;
    first.Append(5, "first");
    ASSERT_TRUE(cache->StoreFile(String("Saves/slot.dat"), first));
    FileManager *manager = files.Manager();
    const String path(EntryFile("Saves/slot.dat").c_str());
    ASSERT_TRUE(manager->PreloadFile(path));
    ASSERT_TRUE(paktest::PumpUntil(manager, [&] { return manager->IsFilePreloaded(path); }));

    Buffer second;
    second.Append(6, "second");
    ASSERT_TRUE(cache->StoreFile(String("Saves/slot.dat"), second));
    EXPECT_EQ(TestTempDir::ReadFile(EntryFile("Saves/slot.dat")), "SEC2second");
    // The memory copy took the new bytes.
    Buffer held;
    ASSERT_TRUE(manager->ReadCachedFile(path, held, 0, 0));
    EXPECT_EQ(paktest::ToString(held), "SEC2second");
    File file;
    ASSERT_TRUE(file.OpenForRead("Saves/slot.dat", true, "", true, 0, false));
    EXPECT_EQ(paktest::ToString(*file.GetBuffer()), "second");
}

TEST_F(CacheManagerTest, StoreReportsAFailedWrite)
{
    // The cache directory is a plain file: nothing can be written below it.
    std::string blocked = files / "Blocked";
    ASSERT_TRUE(TestTempDir::WriteFile(blocked, "file"));
    cache->SetDirectory(String(blocked.c_str()));
    Buffer data;
    data.Append(1, "x");
    EXPECT_FALSE(cache->StoreFile(String("Scenes/a.scn"), data));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), -2.0f);
}

TEST_F(CacheManagerTest, DownloadWrittenAsADownloadedEntry)
{
    cache->AddFile(String("Scenes/a.scn"), String("http://host/a.scn"), String(), String(), nullptr, nullptr,
                   nullptr, false, false);
    CacheEntry *entry = cache->FindEntry(String("Scenes/a.scn"));
    ASSERT_NE(entry, nullptr);
    // No HTTP client yet: the request fails at once instead of waiting forever.
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), -2.0f);

    // The transfer as the HTTP client delivers it.
    entry->received = 0;
    entry->expected = 0;
    entry->Clear(CacheEntry::kComplete | CacheEntry::kTransferEnded);
    entry->Set(CacheEntry::kHeaderStale);
    const char *header = "HTTP/1.0 200 OK\r\nLast-Modified: Mon\r\nContent-Length: 10\r\n\r\n";
    EXPECT_EQ(CacheManager::OnFileData("01234", 5, 10, false, header, entry, cache), 5 + 3);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), 0.5f);
    entry->Set(CacheEntry::kPaused);
    EXPECT_TRUE(CacheManager::IsTransferPaused(entry, cache));
    // A piece that meets the pause is left to the HTTP client, which asks for it again by
    // range from the bytes taken: the resumed answer repeats it.
    EXPECT_EQ(CacheManager::OnFileData("56", 2, 10, false, header, entry, cache), -256);
    EXPECT_EQ(entry->received, 5u);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), 0.5f);
    entry->Clear(CacheEntry::kPaused);
    EXPECT_EQ(CacheManager::OnFileData("56789", 5, 10, true, header, entry, cache), 0);
    ASSERT_TRUE(WaitUntilWritten(entry));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), 1.0f);

    const u32 today = static_cast<u32>(cache->GetToday());
    const std::string written = TestTempDir::ReadFile(EntryFile("Scenes/a.scn"));
    const std::string expected = "QMC2" + WordBytes(today) + std::string("\x22\x00", 2) + "\x0cScenes/a.scn" +
                                 "\x04 Mon" + std::string(1, '\0') + "\x03 10" + "\n" + "0123456789";
    EXPECT_EQ(written, expected);

    // The same response again ends at once with the copy on disk.
    cache->SetContext(String());
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), -1.0f);
    entry = cache->FindEntry(String("Scenes/a.scn"));
    entry->received = 0;
    EXPECT_EQ(CacheManager::OnFileData("01", 2, 10, false, header, entry, cache), 0);
    EXPECT_FLOAT_EQ(entry->GetStatus(false), 1.0f);
    EXPECT_EQ(TestTempDir::ReadFile(EntryFile("Scenes/a.scn")), expected);

    // Failure and cancel.
    EXPECT_EQ(CacheManager::OnFileData(nullptr, -2, 0, false, "", entry, cache), -2);
    EXPECT_FLOAT_EQ(entry->GetStatus(false), -2.0f);
    EXPECT_TRUE(cache->RemoveFile(String("Scenes/a.scn")));
    EXPECT_TRUE(CacheManager::IsTransferCancelled(entry, cache));
    EXPECT_EQ(CacheManager::OnFileData("x", 1, 10, false, header, entry, cache), 0);
    EXPECT_TRUE(CacheManager::IsTransferCancelled(nullptr, cache));
}

// A download's block grows to what it holds and no further: the block the writer hands
// back keeps its room, and a piece that passes that room must not double it, or the two
// blocks that take turns with the writer hold far more than the bound plus one piece.
TEST_F(CacheManagerTest, ADownloadsBlocksHoldTheBoundPlusOnePieceAtMost)
{
    cache->AddFile(String("Data/big.bin"), String("http://host/big.bin"), String(), String(), nullptr,
                   nullptr, nullptr, false, false);
    CacheEntry *entry = cache->FindEntry(String("Data/big.bin"));
    ASSERT_NE(entry, nullptr);
    entry->received = 0;
    entry->expected = 0;
    entry->Clear(CacheEntry::kComplete | CacheEntry::kTransferEnded);
    entry->Set(CacheEntry::kHeaderStale);
    const char *header = "HTTP/1.0 200 OK\r\n\r\n";
    // Pieces as the HTTP client hands them over: small ones, then ones as large as the
    // bytes it may keep waiting, each taken once the writer has room.
    const u32 small = CacheManager::kMaxBufferedBytes - 65536;
    const u32 large = HTTPConnectionManager::kMaxWaitingBody;
    const std::string bytes(large, 'x');
    u32 most = 0;
    for (const u32 length : {small, large, small, large, small, large, small, large})
    {
        ASSERT_TRUE(paktest::PumpUntil(files.Manager(),
                                       [&] {
                                           return CacheManager::OnFileData(bytes.data(), (s32)length, 0,
                                                                           false, header, entry,
                                                                           cache) != -16;
                                       }));
        for (u32 i = 0; i < entry->buffers.count; ++i)
            most = std::max(most, entry->buffers.items[i]->GetCapacity());
    }
    EXPECT_LE(most, CacheManager::kMaxBufferedBytes + large);
    EXPECT_EQ(CacheManager::OnFileData(nullptr, 0, 0, true, header, entry, cache), 0);
    ASSERT_TRUE(WaitUntilWritten(entry));
    const u64 total = 4ull * small + 4ull * large;
    EXPECT_EQ(entry->received, total);
}

TEST_F(CacheManagerTest, KernelServicesReachTheManagerUntilItGoes)
{
    Kernel *kernel = Kernel::GetInstance();
    Buffer data;
    data.Append(3, "abc");
    EXPECT_TRUE(kernel->StoreCacheFile(String("notes.xyz"), data));
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus(String("notes.xyz")), 1.0f);
    EXPECT_TRUE(kernel->RemoveCacheFile(String("notes.xyz")));
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus(String("notes.xyz")), -1.0f);
    EXPECT_FLOAT_EQ(kernel->GetPackInstallationStatus(String("")), -1.0f);

    paktest::LogCapture log;
    // Names that could become host paths are refused before the cache sees them.
    const char *refused[] = {
        "file:///etc/passwd.qmk", "../escape.tga", "a/../../b.tga", "/etc/b.tga", "a\\b.tga", "ab.c"};
    for (const char *name : refused)
    {
        EXPECT_FALSE(kernel->StoreCacheFile(String(name), data)) << name;
        EXPECT_TRUE(kernel->MakeCacheFileName(String(name)).IsEmpty()) << name;
    }
    EXPECT_TRUE(log.Has("Cache : invalid file name ( '../escape.tga' ) : format must be 'filename.ext'"));

    QEL_DELETE(cache);
    cache = nullptr;
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus(String("notes.xyz")), -1.0f);
    EXPECT_TRUE(log.Has("Cache system not available..."));
    EXPECT_FALSE(kernel->RemoveCacheFile(String("notes.xyz")));
}

TEST_F(CacheManagerTest, DumpListsEveryEntry)
{
    Buffer data;
    data.Append(3, "abc");
    cache->StoreFile(String("Corvina@@Cache@@TempA"), data);
    paktest::LogCapture log;
    cache->Dump();
    EXPECT_TRUE(log.Has("== Dumping Cache Content"));
    EXPECT_TRUE(log.Has("Cache file count : 1"));
    EXPECT_TRUE(log.Has("Cache file data size : 3"));
}

TEST_F(CacheManagerTest, CachedFilesOpenLikeAnyOtherFile)
{
    Buffer data;
    data.Append(5, "score");
    ASSERT_TRUE(cache->StoreFile(String("Resources/Scripts/s.lua"), data));
    ASSERT_TRUE(cache->StoreFile(String("Corvina@@Cache@@TempA"), data));
    const struct
    {
        std::string path;
        bool served;
    } cases[] = {
        {"Resources/Scripts/s.lua", true},
        {files.Path() + "/Resources/Scripts/s.lua", true},
        {"a/b/Resources/Scripts/s.lua", true},
        {"Corvina@@Cache@@TempA", true},
        {"Scripts/s.lua", false},
        {"nothing.lua", false},
    };
    for (const auto &c : cases)
    {
        File file;
        EXPECT_EQ(file.OpenForRead(c.path.c_str(), true, " ", true, 0, false), c.served) << c.path;
        if (c.served)
        {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.GetData()), file.GetSize()), "score")
                << c.path;
        }
    }

    // A download still under way is not served to an ordinary open, nor a cancelled entry.
    CacheEntry *entry = cache->CreateEntry(String("Scenes/a.scn"));
    ASSERT_NE(entry, nullptr);
    entry->received = 1;
    entry->expected = 2;
    File partial;
    EXPECT_FALSE(partial.OpenForRead("Scenes/a.scn", true, " ", true, 0, false));
    EXPECT_TRUE(cache->RemoveFile(String("Resources/Scripts/s.lua")));
    File removed;
    EXPECT_FALSE(removed.OpenForRead("Resources/Scripts/s.lua", true, " ", true, 0, false));

    // The hooks go with the manager.
    QEL_DELETE(cache);
    cache = nullptr;
    void *user = nullptr;
    EXPECT_EQ(File::GetOpenHook(&user), nullptr);
}

// A damaged cached pack whose header and index still read: without revalidation it is not
// used either, its entry file goes, and the next request downloads it again.
TEST_F(CacheManagerTest, ADamagedCachedPackIsNotUsedWithoutRevalidation)
{
    const u32 today = static_cast<u32>(cache->GetToday());
    const std::string pack = SamplePack("Cached", std::string(30000, 'a'));
    ASSERT_FALSE(pack.empty());
    cache->SetCheckHeaders(false);
    Write("Whole.qmk", CachedPack("Whole.qmk", pack, today));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Whole.qmk"), false), 1.0f);

    std::string damaged = pack;
    for (size_t i = 0; i < 64; ++i)
        damaged[damaged.size() - 10000 + i] ^= 0xFF;
    Write("Damaged.qmk", CachedPack("Damaged.qmk", damaged, today));
    const u32 header = static_cast<u32>(CachedPack("Damaged.qmk", damaged, today).size() - damaged.size());
    ASSERT_TRUE(PakFile::Validate(String(EntryFile("Damaged.qmk").c_str()), false, header));
    paktest::LogCapture log;
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Damaged.qmk"), false), -1.0f);
    EXPECT_TRUE(log.Has(
        "Cache : the cached copy of 'Damaged.qmk' is damaged : it is deleted, to be downloaded again"));
    EXPECT_FALSE(Exists(EntryFile("Damaged.qmk")));
}

// A whole cached pack that cannot be checked now (its reads fail) is not damaged: it is neither
// used nor deleted, and the error is said; it is used once it reads again.
TEST_F(CacheManagerTest, AWholeCachedPackThatCannotBeCheckedIsNotDeleted)
{
    const std::string pack = SamplePack("Cached", std::string(30000, 'a'));
    ASSERT_FALSE(pack.empty());
    cache->SetCheckHeaders(false);
    Write("Whole.qmk", CachedPack("Whole.qmk", pack, static_cast<u32>(cache->GetToday())));
    const int outcome = RunInChild(
        [&]()
        {
            paktest::LogCapture log;
            // The check reads the pack through a stream of its own (read); the entry's header is
            // read with pread.
            if (!FailSystemCall(SYS_read, EIO))
                return 2;
            const f32 status = cache->GetFileStatus(String("Whole.qmk"), false);
            if (status == 1.0f)
                return 3;
            return log.Has("Cache : cannot read '" + EntryFile("Whole.qmk") +
                           "' (Input/output error) : it is "
                           "left as it is")
                       ? 0
                       : 4;
        },
        false);
    if (outcome == 2)
        GTEST_SKIP() << "system calls cannot be filtered here";
    EXPECT_EQ(outcome, 0) << "3: used as whole, 4: the error is not said";
    EXPECT_TRUE(Exists(EntryFile("Whole.qmk")));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Whole.qmk"), false), 1.0f);
}

// A pack entry's file is one a server sent: whatever a game stored, under whatever name, is
// never opened as a pack nor taken for one.
TEST_F(CacheManagerTest, AStoredFileIsNeverTakenForAPack)
{
    const std::string pack = SamplePack("Stored", std::string(3000, 'a'));
    ASSERT_FALSE(pack.empty());
    cache->SetCheckHeaders(false);
    Write("http://host/game.qmk", "SEC2" + pack);
    Write("http://host/game.q01", "SEC2" + pack);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("http://host/game.qmk"), true), -1.0f);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("http://host/game.q01"), true), -1.0f);

    // Stored under a pack's name, the data is a file of the game's, opened as none.
    cache->SetContext(String("http://host/main.qmk"));
    Buffer data;
    data.Append(static_cast<u32>(pack.size()), pack.data());
    EXPECT_TRUE(cache->StoreFile(String("level.qmk"), data));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("level.qmk"), true), 1.0f);
    EXPECT_EQ(cache->FindEntry(String("level.qmk"))->kind, kCacheEntryFile);
    cache->SetContext(String("http://host/main.qmk"));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("level.qmk"), true), -1.0f);
    EXPECT_EQ(files.Manager()->GetPackCount(), 0u);
}

// An entry file holds the name of the entry it was written for: a file found under this
// entry's file name but written for another name is not this entry's, with or without the
// server's revalidation.
TEST_F(CacheManagerTest, AnEntryFileWrittenForAnotherNameIsNotItsOwn)
{
    const u32 today = static_cast<u32>(cache->GetToday());
    cache->SetCheckHeaders(false);
    Write("Scenes/mine.scn", Header(today, "Scenes/other.scn", " 4") + "data");
    Write("Scenes/own.scn", Header(today, "Scenes/own.scn", " 4") + "data");
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/mine.scn"), false), -1.0f);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/own.scn"), false), 1.0f);

    // Revalidated: the answer's fields, the same as the file's, do not make it the entry's.
    cache->SetCheckHeaders(true);
    cache->SetContext(String());
    CacheEntry *entry = StartDownload("Scenes/mine.scn");
    ASSERT_NE(entry, nullptr);
    const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n";
    CacheManager::OnFileData("news", 4, 4, true, answer, entry, cache);
    ASSERT_TRUE(WaitUntilWritten(entry));
    EXPECT_EQ(TestTempDir::ReadFile(EntryFile("Scenes/mine.scn")),
              Header(today, "Scenes/mine.scn", " 4") + "news");
}

// A game's script names local files by path: only what lies in the game's folder (here the
// data path) is an entry of its, whatever the path's form; anything else is as a file that is
// not there. Nothing is written through a link that leads out either.
TEST_F(CacheManagerTest, LocalFilesOutsideTheGamesFolderAreNotThere)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can make a link another user owns";
    TestTempDir outside;
    String resolvedOutside;
    ASSERT_TRUE(FileUtils::ResolvePath(String(outside.Path().c_str()), resolvedOutside));
    const std::string other = resolvedOutside.GetBuffer();
    const std::string game = files.Path();
    ASSERT_TRUE(TestTempDir::WriteFile(other + "/save.qms", "theirs"));
    ASSERT_TRUE(TestTempDir::WriteFile(files / "mine.txt", "mine"));
    // Links another user left in the folder, and one the user made.
    ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(other + "/save.qms", files / "link.txt"));
    ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(other + "/new.txt", files / "dangling.txt"));
    ASSERT_EQ(symlink((other + "/save.qms").c_str(), (files / "mylink.txt").c_str()), 0);
    std::string up;
    for (const char *at = game.c_str(); *at; ++at)
        if (*at == '/')
            up += "../";
    TestContentRoot confined(game);
    cache->Reset(String());
    const struct
    {
        const char *name;
        std::string url;
        f32 status;
    } cases[] = {
        {"a.txt", "file://" + other + "/save.qms", -1.0f},
        {"b.txt", other + "/save.qms", -1.0f},
        {"c.txt", "file://" + game + "/x/../" + up + other + "/save.qms", -1.0f},
        {"d.txt", up + other.substr(1) + "/save.qms", -1.0f},
        {"e.txt", "file://" + (files / "link.txt"), -1.0f},
        {"f.txt", "file://" + (files / "mine.txt"), 1.0f},
        {"g.txt", "mine.txt", 1.0f},
        {"h.txt", "file:///" + game + "/mine.txt", 1.0f},
        {"i.txt", "file://" + (files / "mylink.txt"), 1.0f},
    };
    for (const auto &c : cases)
    {
        cache->AddFile(String(c.name), String(c.url.c_str()), String(), String(), nullptr, nullptr, nullptr,
                       false, false);
        EXPECT_FLOAT_EQ(cache->GetFileStatus(String(c.name), false), c.status) << c.url;
    }
    // A "file://" name is a local file too (the status queries of packs take any name).
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String(("file://" + other + "/save.qms").c_str()), false), -1.0f);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String(("file://" + (files / "mine.txt")).c_str()), false), 1.0f);

    // A copy sent to a local file goes nowhere through another user's link that leads out.
    Buffer stored;
    ASSERT_TRUE(stored.Append(4, "data"));
    ASSERT_TRUE(cache->StoreFile(String("s.bin"), stored));
    EXPECT_FALSE(cache->SendFile(String("s.bin"), String(("file://" + (files / "dangling.txt")).c_str())));
    EXPECT_FALSE(Exists(other + "/new.txt"));
    EXPECT_TRUE(cache->SendFile(String("s.bin"), String(("file://" + (files / "copy.txt")).c_str())));
    EXPECT_EQ(TestTempDir::ReadFile(files / "copy.txt"), "data");
}

// The player may name its data folder relative to the working folder (HOME run from HOME):
// a copy into the game's folder by the absolute path its scripts see (system.getHomeDirectory)
// is written as one by a relative name is, and one outside the folder still is not.
TEST_F(CacheManagerTest, ALocalCopyReachesTheGamesFolderByAnAbsolutePathWhenTheDataPathIsRelative)
{
    String resolved;
    ASSERT_TRUE(FileUtils::ResolvePath(String(files.Path().c_str()), resolved));
    const std::string game = resolved.GetBuffer();
    const std::string parent = game.substr(0, game.rfind('/'));
    const std::string folder = game.substr(game.rfind('/') + 1);
    TestTempDir outside;
    char *previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(parent.c_str()), 0);
    Kernel::GetInstance()->SetDataPath(String((folder + "/").c_str()));
    {
        TestContentRoot confined(folder);
        cache->Reset(String());
        Buffer stored;
        ASSERT_TRUE(stored.Append(4, "data"));
        ASSERT_TRUE(cache->StoreFile(String("s.bin"), stored));
        EXPECT_TRUE(cache->SendFile(String("s.bin"), String(("file://" + game + "/own/copy.txt").c_str())));
        EXPECT_TRUE(cache->SendFile(String("s.bin"), String("file://own/copy2.txt")));
        EXPECT_FALSE(
            cache->SendFile(String("s.bin"), String(("file://" + outside.Path() + "/copy.txt").c_str())));
    }
    Kernel::GetInstance()->SetDataPath(String(files.Path().c_str()));
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
    EXPECT_EQ(TestTempDir::ReadFile(game + "/own/copy.txt"), "data");
    EXPECT_EQ(TestTempDir::ReadFile(game + "/own/copy2.txt"), "data");
    EXPECT_FALSE(Exists(outside.Path() + "/copy.txt"));
}

// An entry file that is there but cannot be read (here no descriptor is left; a permission
// or an input/output error does the same) is not taken for a missing one, which a download or
// a new store would replace: its entry fails for the run, said with the file and the reason,
// and the file stays as it was for the next run.
TEST_F(CacheManagerTest, AnEntryFileThatCannotBeReadFailsAndIsLeftAsItWas)
{
    const std::string pack = SamplePack("Cached", std::string(3000, 'a'));
    ASSERT_FALSE(pack.empty());
    cache->SetCheckHeaders(false);
    const std::string cachedPack = CachedPack("Kept.qmk", pack, static_cast<u32>(cache->GetToday()));
    Write("Kept.qmk", cachedPack);
    Write("Stored.bin", "SEC2kept");
    // The same calls once with descriptors left (NoDescriptorsLeft says why).
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Missing.bin"), false), -1.0f);
    paktest::LogCapture log;
    for (const char *name : {"Kept.qmk", "Stored.bin"})
    {
        NoDescriptorsLeft none;
        ASSERT_TRUE(none.IsInEffect());
        const f32 status = cache->GetFileStatus(String(name), false);
        none.Restore();
        EXPECT_FLOAT_EQ(status, -2.0f) << name;
        EXPECT_TRUE(log.Has("Cache : cannot read '" + EntryFile(name) +
                            "' (Too many open files) : it is left as it is"))
            << name;
    }
    // A failed pack is not downloaded again over its copy.
    cache->AddFile(String("Kept.qmk"), String("http://host/Kept.qmk"), String(), String(), nullptr, nullptr,
                   nullptr, false, false);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Kept.qmk"), false), -2.0f);
    EXPECT_EQ(TestTempDir::ReadFile(EntryFile("Kept.qmk")), cachedPack);
    EXPECT_EQ(TestTempDir::ReadFile(EntryFile("Stored.bin")), "SEC2kept");

    // The next run reads them.
    QEL_DELETE(cache);
    cache = QEL_NEW(CacheManager, kMemCache);
    cache->Init(nullptr, Kernel::GetInstance());
    cache->SetContext(String());
    cache->SetCheckHeaders(false);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Kept.qmk"), false), 1.0f);
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Stored.bin"), false), 1.0f);
}

// The header goes out with the first bytes through the entry's own write request: when it
// cannot be written the download fails, rather than leaving an old file to be taken for
// the new one, and the failure is said with the file on standard error too.
TEST_F(CacheManagerTest, AHeaderThatCannotBeWrittenFailsTheDownloadAndSaysSo)
{
    // A folder where the entry file goes: nothing can be written there.
    ASSERT_EQ(mkdir(EntryFile("Main.qmk").c_str(), 0700), 0);
    CacheEntry *entry = StartDownload("Main.qmk");
    ASSERT_NE(entry, nullptr);
    const char *header = "HTTP/1.0 200 OK\r\nLast-Modified: Mon\r\nContent-Length: 10\r\n\r\n";
    // Compared already (a folder at the name cannot be read, which fails the entry before
    // any write): the download's file cannot be renamed over the folder.
    entry->Set(CacheEntry::kHeaderCompared);
    paktest::LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CacheManager::OnPackData("0123456789", 10, 10, true, header, entry, cache), 0);
    ASSERT_TRUE(WaitUntilWritten(entry));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Main.qmk"), false), -2.0f);
    const std::string text = "Cannot write the cache file '" + EntryFile("Main.qmk") +
                             "' for 'Main.qmk' (Is a directory): its download failed\n";
    EXPECT_EQ(said, text);
    EXPECT_TRUE(log.Has("Cache : could not write '" + EntryFile("Main.qmk") +
                        "' for 'Main.qmk' (Is a directory) : its download failed"));
}

// The write that replaces a cached pack's entry file fails (no file can be opened) and
// leaves the file as it was: the cached copy is used, complete with its own header, and
// the log and standard error say that it is not the one the server sends.
TEST_F(CacheManagerTest, APackWhoseNewCopyCannotBeWrittenUsesTheCachedCopyAndSaysSo)
{
    const u32 today = static_cast<u32>(cache->GetToday());
    const std::string pack = SamplePack("Cached", std::string(30000, 'a'));
    ASSERT_FALSE(pack.empty());
    const std::string cached = CachedPack("Main.qmk", pack, today);
    Write("Main.qmk", cached);
    CacheEntry *entry = StartDownload("Main.qmk");
    ASSERT_NE(entry, nullptr);
    const char *header = "HTTP/1.0 200 OK\r\nLast-Modified: Tue\r\nContent-Length: 10\r\n\r\n";
    paktest::LogCapture log;
    testing::internal::CaptureStderr();
    {
        // The disk is full: the writer's first bytes do not fit (the size of the files the
        // process writes is limited).
        void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
        ScopedLimit fileSize(RLIMIT_FSIZE, 16);
        EXPECT_EQ(CacheManager::OnPackData("0123456789", 10, 10, true, header, entry, cache), 0);
        paktest::PumpUntil(files.Manager(), [&] { return !files.Manager()->IsWriteQueued(entry->path); });
        fileSize.Restore();
        signal(SIGXFSZ, previous);
    }
    // The next frame takes the failure.
    RunFrames([&] { return !entry->HasDownloadFile(); });
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Main.qmk"), false), 1.0f);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string outcome = "the copy cached before is used instead of the one the server sends";
    EXPECT_EQ(said, "Cannot write the cache file '" + EntryFile("Main.qmk") +
                        "' for 'Main.qmk' (File too large): " + outcome + "\n");
    EXPECT_TRUE(log.Has("Cache : could not write '" + EntryFile("Main.qmk") +
                        "' for 'Main.qmk' (File too large) : " + outcome));
    EXPECT_EQ(cache->GetFileDataOffset(String("Main.qmk")), cached.size() - pack.size());
    EXPECT_TRUE(TestTempDir::ReadFile(EntryFile("Main.qmk")) == cached);
}

// A disk that fills during a download (here a limit on the size of the files the process
// writes): the download fails, its partial file goes, not to keep the room it took, and
// standard error names the file, as the log may be on the same disk.
TEST_F(CacheManagerTest, ADiskThatFillsDuringADownloadFailsItFreesItsRoomAndSaysSo)
{
    CacheEntry *entry = StartDownload("Data/big.bin");
    ASSERT_NE(entry, nullptr);
    const std::string path = EntryFile("Data/big.bin");
    const char *header = "HTTP/1.0 200 OK\r\nContent-Length: 1048576\r\n\r\n";
    const std::string piece(65536, 'x');
    testing::internal::CaptureStderr();
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    {
        ScopedLimit fileSize(RLIMIT_FSIZE, 300000);
        s32 answer = 0;
        for (int i = 0; i < 16 && answer != -2; ++i)
        {
            ASSERT_TRUE(paktest::PumpUntil(files.Manager(),
                                           [&]
                                           {
                                               answer = CacheManager::OnFileData(
                                                   piece.data(), (s32)piece.size(), 1048576, i == 15, header,
                                                   entry, cache);
                                               return answer != -16;
                                           }));
        }
        // The failed write is taken at a frame, whether or not its status is asked.
        ASSERT_TRUE(RunFrames([&] { return cache->GetFileStatus(String("Data/big.bin"), false) == -2.0f; }));
    }
    signal(SIGXFSZ, previous);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Cannot write the cache file '" + path +
                        "' for 'Data/big.bin' (File too large): its download failed\n");
    EXPECT_FALSE(Exists(path));
    // The rest of the transfer has nowhere to go.
    EXPECT_EQ(CacheManager::OnFileData(piece.data(), (s32)piece.size(), 1048576, false, header, entry, cache),
              -2);
}

// The answer for a piece taken follows the count of bytes taken, and no count up to the
// largest entry can make it one of the control answers: -256 would pause (and the piece
// come again after the resume), -16 and -1 deliver the same bytes again, -2 fails and 0
// ends the transfer.
TEST_F(CacheManagerTest, AnswersForPiecesTakenAreNeverControlAnswersUpToTheLargestEntry)
{
    // Counts at which the taken count plus 3 would read as a control answer, and the last
    // count an entry kept in memory can reach.
    const u32 counts[] = {0xFFFFFEFDu, 0xFFFFFFEDu, 0xFFFFFFFBu, 0xFFFFFFFCu,
                          0xFFFFFFFDu, 0x3FFFFFFDu, 0x40000000u};
    CacheEntry *entry = StartDownload("Corvina@@Cache@@Tempbig");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->kind, kCacheEntryTemporary);
    const char *header = "HTTP/1.0 200 OK\r\n\r\n";
    for (const u32 count : counts)
    {
        entry->Clear(CacheEntry::kComplete | CacheEntry::kTransferEnded);
        entry->received = count - 4;
        const s32 previous = CacheManager::OnFileData("abcd", 4, 0, false, header, entry, cache);
        EXPECT_EQ(entry->received, count);
        EXPECT_GT(previous, 0) << std::hex << count;
        for (const s32 control : kControlAnswers)
            EXPECT_NE(previous, control) << std::hex << count;
        // The next piece changes the answer, which keeps the transfer from timing out.
        if (count < 0xFFFFFFFDu)
        {
            EXPECT_NE(CacheManager::OnFileData("a", 1, 0, false, header, entry, cache), previous)
                << std::hex << count;
        }
        entry->FreeBuffers();
    }

    // An upload's progress answers the same way, whatever length its answer brings.
    Buffer data;
    data.Append(5, "score");
    ASSERT_TRUE(cache->StoreFile(String("Scenes/s.scn"), data));
    CacheEntry *sent = cache->FindEntry(String("Scenes/s.scn"));
    ASSERT_NE(sent, nullptr);
    sent->sendTotal = 0xFFFFFFFFu;
    for (const s32 length : {0x7FFFFFFD, 0x7FFFFFFE, 0x7FFFFFFF})
    {
        const s32 answer = CacheManager::OnSendProgress(nullptr, length, 0, false, "", sent, cache);
        EXPECT_GT(answer, 0) << length;
    }
}

// A '\' is a character of a name on Linux: a game's folder below a HOME such as
// ".../h\o\..\x" takes the local copies its scripts send to it, by the absolute path they see
// or by a relative name holding "\..\" (one file's name), and nothing is made beside the HOME.
TEST_F(CacheManagerTest, ALocalCopyReachesAGamesFolderWhosePathHoldsBackslashes)
{
    String resolved;
    ASSERT_TRUE(FileUtils::ResolvePath(String(files.Path().c_str()), resolved));
    const std::string home = std::string(resolved.GetBuffer()) + "/h\\o\\..\\x";
    const std::string game = home + "/GameData/Mine-0";
    for (const std::string &folder : {home, home + "/GameData", game})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    Kernel::GetInstance()->SetDataPath(String((game + "/").c_str()));
    const struct
    {
        std::string url;
        const char *written;
    } cases[] = {
        {"file://" + game + "/copy.txt", "copy.txt"},
        {"file://" + game + "/own/copy.txt", "own/copy.txt"},
        {"file://own\\..\\copy.txt", "own\\..\\copy.txt"},
    };
    {
        TestContentRoot confined(game);
        cache->Reset(String());
        Buffer stored;
        ASSERT_TRUE(stored.Append(4, "data"));
        ASSERT_TRUE(cache->StoreFile(String("s.bin"), stored));
        for (const auto &c : cases)
        {
            EXPECT_TRUE(cache->SendFile(String("s.bin"), String(c.url.c_str()))) << c.url;
            EXPECT_EQ(TestTempDir::ReadFile(game + "/" + c.written), "data") << c.url;
        }
    }
    Kernel::GetInstance()->SetDataPath(String(files.Path().c_str()));
    for (const char *stray : {"h", "h\\o", "h\\o\\.."})
        EXPECT_FALSE(Exists(files / stray)) << stray;
}

// The user keeps a game's Cache elsewhere by a link of the user's own (G/Cache -> W/cache): the
// cache stores, downloads, reads, cleans and removes its entries where the link leads when each
// is done (the user may point it elsewhere meanwhile), and the next run finds them there.
TEST_F(CacheManagerTest, AGamesCacheThroughTheUsersOwnLink)
{
    TestTempDir outside;
    const std::string first = outside / "cache";
    const std::string second = outside / "moved";
    for (const std::string &folder : {first, second})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    const std::string link = files / "Cache";
    ASSERT_EQ(rmdir(link.c_str()), 0);
    ASSERT_EQ(symlink(first.c_str(), link.c_str()), 0);
    auto file = [](const std::string &folder, const char *name)
    { return folder + "/" + GetCacheEntryFileName(String(name)).GetBuffer(); };
    const u32 today = static_cast<u32>(cache->GetToday());
    const std::string downloaded = Header(today, "Scenes/a.scn", " 4") + "data";
    TestContentRoot confined(files.Path());
    cache->Reset(String());
    paktest::LogCapture log;
    Buffer data;
    ASSERT_TRUE(data.Append(5, "score"));
    EXPECT_TRUE(cache->StoreFile(String("Saves/s.bin"), data));
    EXPECT_EQ(TestTempDir::ReadFile(file(first, "Saves/s.bin")), "SEC2score");
    // A download goes there too, through the file manager's writer.
    CacheEntry *entry = StartDownload("Scenes/a.scn");
    ASSERT_NE(entry, nullptr);
    const char *header = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n";
    EXPECT_EQ(CacheManager::OnFileData("data", 4, 4, true, header, entry, cache), 0);
    ASSERT_TRUE(WaitUntilWritten(entry));
    EXPECT_FLOAT_EQ(cache->GetFileStatus(String("Scenes/a.scn"), false), 1.0f);
    EXPECT_EQ(TestTempDir::ReadFile(file(first, "Scenes/a.scn")), downloaded);

    // The next run reads them back where the link leads.
    QEL_DELETE(cache);
    cache = QEL_NEW(CacheManager, kMemCache);
    cache->Init(nullptr, Kernel::GetInstance());
    cache->SetContext(String());
    cache->SetCheckHeaders(false);
    const struct
    {
        const char *name;
        const char *text;
    } stored[] = {{"Saves/s.bin", "score"}, {"Scenes/a.scn", "data"}};
    for (const auto &c : stored)
    {
        EXPECT_FLOAT_EQ(cache->GetFileStatus(String(c.name), false), 1.0f) << c.name;
        File read;
        ASSERT_TRUE(read.OpenForRead(c.name, true, " ", true, 0, false)) << c.name;
        EXPECT_EQ(paktest::ToString(*read.GetBuffer()), c.text) << c.name;
    }

    // Pointed elsewhere, the link takes what comes next there, and the cleaning looks there.
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(second.c_str(), link.c_str()), 0);
    EXPECT_TRUE(cache->StoreFile(String("Saves/t.bin"), data));
    EXPECT_EQ(TestTempDir::ReadFile(file(second, "Saves/t.bin")), "SEC2score");
    EXPECT_FALSE(Exists(file(first, "Saves/t.bin")));
    ASSERT_TRUE(TestTempDir::WriteFile(second + "/stray", "x"));
    ASSERT_TRUE(TestTempDir::WriteFile(file(second, "Scenes/broken.scn"), "x"));
    cache->CleanFiles(false);
    EXPECT_TRUE(Exists(second + "/stray"));
    EXPECT_FALSE(Exists(file(second, "Scenes/broken.scn")));
    EXPECT_TRUE(Exists(file(second, "Saves/t.bin")));
    EXPECT_TRUE(cache->RemoveFile(String("Saves/t.bin")));
    EXPECT_FALSE(Exists(file(second, "Saves/t.bin")));
    EXPECT_EQ(TestTempDir::ReadFile(file(first, "Saves/s.bin")), "SEC2score");
    EXPECT_FALSE(log.Has("lies outside the game's folder"));
}

// The cache deletes only its own files: a link at an entry's name in the cache folder (the
// user's own, to a file in the game's folder or outside it) goes itself when its entry is
// removed, when the cache is emptied and when the cleaning finds it is no entry, and the file it
// leads to stays as it was.
TEST_F(CacheManagerTest, ALinkAtAnEntrysNameGoesItselfNeverWhatItLeadsTo)
{
    TestTempDir outside;
    const struct
    {
        const char *what;
        void (*act)(CacheManager &cache);
        const char *name;
        // What the target holds: a stored entry, which the cache then knows, or no entry.
        const char *bytes;
    } operations[] = {
        {"removed", [](CacheManager &cache) { EXPECT_TRUE(cache.RemoveFile(String("Saves/a.bin"))); },
         "Saves/a.bin", "SEC2kept"},
        {"emptied", [](CacheManager &cache) { cache.Empty(); }, "Saves/a.bin", "SEC2kept"},
        {"cleaned", [](CacheManager &cache) { cache.CleanFiles(false); }, "stray", "no entry"},
    };
    for (const std::string &target : {files / "kept.txt", outside / "kept.txt"})
        for (const auto &o : operations)
        {
            ASSERT_TRUE(TestTempDir::WriteFile(target, o.bytes));
            const std::string link = EntryFile(o.name);
            ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
            {
                TestContentRoot confined(files.Path());
                cache->Reset(String());
                cache->SetCheckHeaders(false);
                if (std::strncmp(o.bytes, "SEC2", 4) == 0)
                {
                    EXPECT_FLOAT_EQ(cache->GetFileStatus(String(o.name), false), 1.0f)
                        << o.what << ", " << target;
                }
                o.act(*cache);
            }
            struct stat info;
            EXPECT_NE(lstat(link.c_str(), &info), 0) << o.what << ", " << target;
            EXPECT_EQ(TestTempDir::ReadFile(target), o.bytes) << o.what << ", " << target;
            unlink(link.c_str());
        }
}

// An entry file whose walk cannot be taken (the user's Cache reached through a loop of links,
// or through more links than a walk follows) is not a missing one, which a download or a store
// would replace: its entry fails for the run, said with the file and the reason in the log and
// on standard error, and nothing of the cache (a download, a store, a removal, the cleaning)
// touches the file.
TEST_F(CacheManagerTest, AnEntryFileThatCannotBeReachedFailsAndIsLeftAsItWas)
{
    TestTempDir outside;
    const std::string real = outside / "cache";
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    auto file = [&](const char *name)
    { return real + "/" + GetCacheEntryFileName(String(name)).GetBuffer(); };
    const std::string pack = SamplePack("Cached", std::string(3000, 'a'));
    ASSERT_FALSE(pack.empty());
    const std::string cachedPack = CachedPack("Kept.qmk", pack, static_cast<u32>(cache->GetToday()));
    ASSERT_TRUE(TestTempDir::WriteFile(file("Kept.qmk"), cachedPack));
    ASSERT_TRUE(TestTempDir::WriteFile(file("Stored.bin"), "SEC2kept"));
    const std::string link = files / "Cache";
    ASSERT_EQ(rmdir(link.c_str()), 0);
    // Each case's links, by name and target, Cache last.
    std::vector<std::pair<std::string, std::string>> loop = {{"loop-a", "loop-b"}, {"loop-b", "loop-a"}};
    std::vector<std::pair<std::string, std::string>> chain;
    for (u32 i = FilePlace::kMostLinksFollowed; i > 0; --i)
        chain.push_back({"chain-" + std::to_string(i),
                         i == FilePlace::kMostLinksFollowed ? real : "chain-" + std::to_string(i + 1)});
    loop.push_back({"Cache", "loop-a"});
    chain.push_back({"Cache", "chain-1"});
    const struct
    {
        const char *what;
        const std::vector<std::pair<std::string, std::string>> &links;
    } cases[] = {{"a loop", loop}, {"one link more than a walk follows", chain}};
    Buffer data;
    ASSERT_TRUE(data.Append(3, "new"));
    for (const auto &c : cases)
    {
        for (const auto &made : c.links)
            ASSERT_EQ(symlink(made.second.c_str(), (files / made.first).c_str()), 0) << made.first;
        {
            TestContentRoot confined(files.Path());
            cache->Reset(String());
            cache->SetCheckHeaders(false);
            paktest::LogCapture log;
            testing::internal::CaptureStderr();
            for (const char *name : {"Kept.qmk", "Stored.bin"})
            {
                EXPECT_FLOAT_EQ(cache->GetFileStatus(String(name), false), -2.0f) << c.what << ": " << name;
                EXPECT_TRUE(log.Has("Cache : cannot read '" + EntryFile(name) +
                                    "' (Too many levels of symbolic links) : it is left as it is"))
                    << c.what << ": " << name;
                cache->AddFile(String(name), String("http://host/file"), String(), String(), nullptr, nullptr,
                               nullptr, false, false);
                EXPECT_FLOAT_EQ(cache->GetFileStatus(String(name), false), -2.0f) << c.what << ": " << name;
            }
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("Cannot read the cache file '" + EntryFile("Stored.bin") +
                                "' (Too many levels of symbolic links): it is left as it is\n"),
                      std::string::npos)
                << c.what << ": " << said;
            EXPECT_FALSE(cache->StoreFile(String("Stored.bin"), data)) << c.what;
            EXPECT_TRUE(cache->RemoveFile(String("Stored.bin"))) << c.what;
            cache->CleanFiles(false);
            cache->Empty();
        }
        EXPECT_EQ(TestTempDir::ReadFile(file("Kept.qmk")), cachedPack) << c.what;
        EXPECT_EQ(TestTempDir::ReadFile(file("Stored.bin")), "SEC2kept") << c.what;
        for (const auto &made : c.links)
            ASSERT_EQ(unlink((files / made.first).c_str()), 0) << made.first;
    }
}

// A download ends by its own data: once its transfer has ended whole, the frame step renames
// it in and the entry is complete, no status asked, with none of the download's descriptors
// left open; a run that ends first (its manager goes) renames it in there and then, and the
// next run is served it.
TEST_F(CacheManagerTest, AnEndedDownloadIsKeptWithoutAStatusCall)
{
    const u32 today = static_cast<u32>(cache->GetToday());
    const char *header = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n";
    const struct
    {
        const char *name;
        bool runEnds;
    } cases[] = {{"Data/frames.bin", false}, {"Data/ended.bin", true}};
    for (const auto &c : cases)
    {
        const u32 before = OpenDescriptors();
        CacheEntry *entry = StartDownload(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(CacheManager::OnFileData("01234", 5, 10, false, header, entry, cache), 5 + 3) << c.name;
        EXPECT_EQ(CacheManager::OnFileData("56789", 5, 10, true, header, entry, cache), 0) << c.name;
        if (c.runEnds)
        {
            QEL_DELETE(cache);
            cache = QEL_NEW(CacheManager, kMemCache);
            cache->Init(nullptr, Kernel::GetInstance());
            cache->SetContext(String());
        }
        else
        {
            EXPECT_TRUE(RunFrames([&] { return entry->Has(CacheEntry::kComplete); })) << c.name;
            EXPECT_FALSE(entry->HasDownloadFile()) << c.name;
        }
        EXPECT_EQ(TestTempDir::ReadFile(EntryFile(c.name)), Header(today, c.name, " 10") + "0123456789")
            << c.name;
        EXPECT_EQ(OpenDescriptors(), before) << c.name;
        // Nothing but the entry file is left in the folder.
        EXPECT_EQ(TestTempDir::Names(directory).size(), c.runEnds ? 2u : 1u) << c.name;
    }
    cache->SetCheckHeaders(false);
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(cache->GetFileStatus(String(c.name), false), 1.0f) << c.name;
}

// An entry file of another user (neither this user nor root), or one in a Cache folder of
// another user, is not the game's: it is never served, as one that is not there, and no
// download is renamed over it (a download as root would give its file that user's owner).
// Run as root, which may give files away.
TEST_F(CacheManagerTest, AnEntryFileOfAnotherUserIsNeverServed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const u32 today = static_cast<u32>(cache->GetToday());
    cache->SetCheckHeaders(false);
    const struct
    {
        const char *name;
        bool othersFile;
        bool othersFolder;
    } cases[] = {{"Data/file.bin", true, false}, {"Data/folder.bin", false, true}};
    for (const auto &c : cases)
    {
        ASSERT_EQ(chown(directory.c_str(), c.othersFolder ? 65534 : 0, c.othersFolder ? 65534 : 0), 0);
        Write(c.name, Header(today, c.name, " 6") + "theirs");
        if (c.othersFile)
            ASSERT_EQ(chown(EntryFile(c.name).c_str(), 65534, 65534), 0);
        cache->SetContext(String());
        paktest::LogCapture log;
        testing::internal::CaptureStderr();
        EXPECT_FLOAT_EQ(cache->GetFileStatus(String(c.name), false), -1.0f) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        const char *whose =
            c.othersFile ? "its file belongs to another user" : "it lies in a folder of another user";
        EXPECT_NE(said.find(whose), std::string::npos) << said;
        EXPECT_TRUE(log.Has(std::string("Cache : '") + EntryFile(c.name) + "' for '" + c.name +
                            "' is not used : " + whose))
            << c.name;
        // A download of it fails, and leaves the other user's file as it is.
        CacheEntry *entry = StartDownload(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        const char *header = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n";
        testing::internal::CaptureStderr();
        const s32 answer = CacheManager::OnFileData("ours", 4, 4, true, header, entry, cache);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, -2) << c.name;
        EXPECT_FLOAT_EQ(cache->GetFileStatus(String(c.name), false), -2.0f) << c.name;
        EXPECT_EQ(TestTempDir::ReadFile(EntryFile(c.name)), Header(today, c.name, " 6") + "theirs") << c.name;
        EXPECT_EQ(TestTempDir::Names(directory).size(), 1u) << c.name;
        unlink(EntryFile(c.name).c_str());
        ASSERT_EQ(chown(directory.c_str(), 0, 0), 0);
    }
}
