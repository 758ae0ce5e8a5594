// FileManager preloads and memory cache: served once, limits, reservation order, cancel,
// failed loads; background writes: order, appends, stuck and failed writes, content names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"
#include "EngineCore/LowLevel/Core/TestFileSizeLimit.h"

using namespace paktest;

namespace
{
class FileManagerPreloadTest : public ::testing::Test
{
  protected:
    FileManagerPreloadTest()
    {
        data = files / "data/";
        mkdir(data.c_str(), 0755);
        mkdir((data + "Textures").c_str(), 0755);
        FileContext::Get().SetDataPath(String(data.c_str()));
    }

    // A host file under the data path.
    std::string Put(const std::string &key, const std::string &bytes)
    {
        TestTempDir::WriteFile(data + key, bytes);
        return bytes;
    }

    bool Preloaded(const char *key)
    {
        return PumpUntil(files.Manager(), [&]() { return files.Manager()->IsFilePreloaded(String(key)); });
    }
    bool Rejected(const char *key)
    {
        return PumpUntil(files.Manager(), [&]() { return files.Manager()->IsPreloadRejected(String(key)); });
    }
    static std::string Open(const std::string &path)
    {
        File file;
        if (!file.OpenForRead(path.c_str(), true, "", true, 0, false))
            return "<failed>";
        return ToString(*file.GetBuffer());
    }

    TestFileContext files;
    std::string data;
};

// Keeps the loader thread from starting for the rest of a test.
struct NoLoaderThread
{
    NoLoaderThread() { Thread::FailNextStarts(1000000); }
    ~NoLoaderThread() { Thread::FailNextStarts(0); }
};
} // namespace

TEST_F(FileManagerPreloadTest, PreloadedFilesAreServedOnceFromMemory)
{
    FileManager *manager = files.Manager();
    const std::string texture = Put("Textures/a.tga", Noise(1000, 31));
    const std::string packed = Compressible(40000, 32);
    files.AddPack(
        files.BuildPack("p", {{"Scenes/s.scn", packed, false}, {"Textures/b.tga", "in pack", false}}));
    Put("Textures/b.tga", "on the host");

    ASSERT_TRUE(manager->PreloadFile(String((data + "Textures/a.tga").c_str())));
    ASSERT_NE(manager->FindQueuedPreload(String("Textures/a.tga")), nullptr);
    ASSERT_TRUE(manager->PreloadFile(String("Scenes/s.scn")));
    ASSERT_TRUE(manager->PreloadFile(String("Textures/b.tga")));
    EXPECT_TRUE(manager->IsPreloadPending(String("Scenes/s.scn")));
    ASSERT_TRUE(Preloaded("Textures/a.tga"));
    ASSERT_TRUE(Preloaded("Scenes/s.scn"));
    ASSERT_TRUE(Preloaded("Textures/b.tga"));
    EXPECT_TRUE(manager->IsFilePreloaded(String((data + "Textures/a.tga").c_str())));
    EXPECT_FALSE(manager->IsPreloadPending(String("Textures/a.tga")));

    // From memory: the host file and the pack are gone.
    std::remove((data + "Textures/a.tga").c_str());
    manager->CloseAllPacks(true);
    EXPECT_EQ(Open(data + "Textures/a.tga"), texture);
    EXPECT_EQ(Open("Scenes/s.scn"), packed);
    // The host was asked before the packs.
    EXPECT_EQ(Open("Textures/b.tga"), "on the host");
    // Once only, with no cache budget.
    EXPECT_FALSE(manager->IsFilePreloaded(String("Textures/a.tga")));
    EXPECT_EQ(Open(data + "Textures/a.tga"), "<failed>");
    EXPECT_EQ(Open("Scenes/s.scn"), "<failed>");
    EXPECT_FALSE(manager->UnloadFile(String()));
}

TEST_F(FileManagerPreloadTest, SizeLimitsAndFilesFoundNowhere)
{
    FileManager *manager = files.Manager();
    Put("limit.bin", std::string(1048576, 'x'));
    const std::string below = Put("below.bin", std::string(1048575, 'y'));
    Put("empty.bin", "");
    for (const char *key : {"limit.bin", "below.bin", "empty.bin", "missing.bin"})
        ASSERT_TRUE(manager->PreloadFile(String(key)));
    EXPECT_TRUE(Preloaded("below.bin"));
    EXPECT_TRUE(Rejected("limit.bin"));
    EXPECT_TRUE(Rejected("empty.bin"));
    EXPECT_TRUE(Rejected("missing.bin"));
    EXPECT_FALSE(manager->IsPreloadRejected(String("below.bin")));
    Buffer out;
    EXPECT_TRUE(manager->ReadCachedFile(String("below.bin"), out, 1048570, 0));
    EXPECT_EQ(out.GetSize(), 5u);
    EXPECT_FALSE(manager->ReadCachedFile(String("below.bin"), out, 0, 0));

    // A rejected file may be asked for again.
    EXPECT_TRUE(manager->PreloadFile(String("missing.bin")));
    LogCapture log;
    manager->DumpPreloads();
    EXPECT_TRUE(log.Has("Waiting for Preload :"));
    EXPECT_TRUE(log.Has("missing.bin\t\t\tAlloc size : 0"));
    EXPECT_TRUE(log.Has("Rejected file :"));
    EXPECT_TRUE(log.Has("limit.bin"));
}

TEST_F(FileManagerPreloadTest, NewContentsReplaceOnlyACopyHeldInMemory)
{
    FileManager *manager = files.Manager();
    for (const char *key : {"kept.bin", "large.bin"})
    {
        Put(key, "old contents");
        ASSERT_TRUE(manager->PreloadFile(String(key)));
        ASSERT_TRUE(Preloaded(key));
    }

    // The held copy takes the new bytes; the file on the host is not read again.
    const std::string fresh = Noise(3000, 33);
    EXPECT_TRUE(
        manager->SetCachedFileContent(String("kept.bin"), (u32)fresh.size(), (const u8 *)fresh.data(), 1));
    std::remove((data + "kept.bin").c_str());
    EXPECT_EQ(Open("kept.bin"), fresh);

    // Bytes the memory cache cannot take drop the old copy instead of leaving it stale.
    const std::string huge(FileManager::kMaxCachedFileSize, 'z');
    EXPECT_FALSE(
        manager->SetCachedFileContent(String("large.bin"), (u32)huge.size(), (const u8 *)huge.data(), 1));
    EXPECT_FALSE(manager->IsFilePreloaded(String("large.bin")));
    Put("large.bin", "new contents");
    EXPECT_EQ(Open("large.bin"), "new contents");

    // A file not held in memory stays out of it.
    EXPECT_FALSE(manager->SetCachedFileContent(String("other.bin"), 5, (const u8 *)"bytes", 1));
    EXPECT_FALSE(manager->IsFilePreloaded(String("other.bin")));
    EXPECT_EQ(manager->GetCachedBytes(), 0u) << "one copy was read once, the other dropped";
}

TEST_F(FileManagerPreloadTest, QueuesHoldAHundredAndTwentyEight)
{
    NoLoaderThread stopped;
    FileManager *manager = files.Manager();
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(manager->PreloadFile(String(("f" + std::to_string(i)).c_str())));
    EXPECT_TRUE(manager->PreloadFile(String("f5")));
    EXPECT_FALSE(manager->PreloadFile(String("f128")));

    std::vector<FileRequest> records(129);
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(manager->QueueRequest(&records[i]));
    EXPECT_FALSE(manager->QueueRequest(&records[128]));
    EXPECT_TRUE(records[0].Has(FileRequest::kCallerOwned | FileRequest::kReady));
    EXPECT_FALSE(manager->AddWriteRequest(String("more")));
    manager->Flush();
    EXPECT_EQ(manager->GetWriteQueueCount(), 0u);
    EXPECT_EQ(manager->GetPreloadQueueCount(), 0u);
}

TEST_F(FileManagerPreloadTest, ReservationRunsAheadButRequestsBecomeCurrentInOrder)
{
    NoLoaderThread stopped;
    FileManager *manager = files.Manager();
    auto key = [](int i) { return String(("f" + std::to_string(i)).c_str()); };
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(manager->PreloadFile(key(i)));
    // Stand in for the loader thread's probe: all but the head have a size.
    for (int i = 1; i < 10; ++i)
        manager->FindQueuedPreload(key(i))->size.store(100);
    manager->Update();
    EXPECT_EQ(manager->GetReservedPreloadCount(), 8u);
    EXPECT_EQ(manager->GetCachedBytes(), 800u);
    EXPECT_FALSE(manager->FindQueuedPreload(key(9))->IsReserved());
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(manager->IsPreloadPending(key(i)));

    // Cancelling a reserved request gives its memory back; eight can always be reserved.
    ASSERT_TRUE(manager->CancelPreload(key(3)));
    EXPECT_EQ(manager->GetReservedPreloadCount(), 7u);
    EXPECT_EQ(manager->GetCachedBytes(), 700u);
    EXPECT_FALSE(manager->IsPreloadPending(key(3)));
    for (int round = 0; round < 10; ++round)
    {
        for (int i = 1; i < 10; ++i)
            manager->CancelPreload(key(i));
        EXPECT_EQ(manager->GetReservedPreloadCount(), 0u);
        EXPECT_EQ(manager->GetCachedBytes(), 0u);
        for (int i = 1; i < 10; ++i)
        {
            ASSERT_TRUE(manager->PreloadFile(key(i)));
            manager->FindQueuedPreload(key(i))->size.store(100);
        }
        manager->Update();
        EXPECT_EQ(manager->GetReservedPreloadCount(), 8u);
    }
    EXPECT_FALSE(manager->CancelPreload(String("never-queued")));

    // The head, probed last, is still reserved and becomes current; it is in the cache
    // from then on.
    manager->FindQueuedPreload(key(0))->size.store(100);
    manager->Update();
    EXPECT_EQ(manager->GetReservedPreloadCount(), 8u);
    EXPECT_TRUE(manager->IsPreloadPending(key(0)));
    EXPECT_EQ(manager->FindQueuedPreload(key(0)), nullptr);
    // Cancelling the current preload only lets go of it: it stays cached, incomplete.
    EXPECT_FALSE(manager->CancelPreload(key(0)));
    EXPECT_TRUE(manager->IsPreloadPending(key(0)));
    EXPECT_FALSE(manager->IsFilePreloaded(key(0)));
    EXPECT_TRUE(manager->UnloadFile(key(0)));
    EXPECT_FALSE(manager->IsPreloadPending(key(0)));
}

TEST_F(FileManagerPreloadTest, LoadsThatFailAreRejectedNeverServedShort)
{
    FileManager *manager = files.Manager();
    // A pack entry whose check fails.
    RawPack raw;
    raw.entries.push_back(Compressed("bad.xml", Compressible(3000, 33)));
    raw.entries[0].overrideCrc = true;
    raw.entries[0].crc = 1;
    const std::string packFile = files / "bad.qmk";
    TestTempDir::WriteFile(packFile, raw.Build());
    files.AddPack(packFile);
    ASSERT_TRUE(manager->PreloadFile(String("bad.xml")));
    EXPECT_TRUE(Rejected("bad.xml"));
    EXPECT_FALSE(manager->IsFilePreloaded(String("bad.xml")));

    // A host file cut short between the probe and the load.
    Put("shrinking.bin", Noise(5000, 34));
    ASSERT_TRUE(manager->PreloadFile(String("shrinking.bin")));
    testwait::Until([&] { return manager->FindQueuedPreload(String("shrinking.bin"))->IsProbed(); });
    ASSERT_EQ(manager->FindQueuedPreload(String("shrinking.bin"))->size.load(), 5000u);
    Put("shrinking.bin", Noise(100, 34));
    EXPECT_TRUE(Rejected("shrinking.bin"));
    EXPECT_EQ(Open("shrinking.bin"), Noise(100, 34));

    // A path longer than the loader's path buffer is found nowhere, whatever came before.
    Put("ok.txt", "ok");
    ASSERT_TRUE(manager->PreloadFile(String("ok.txt")));
    ASSERT_TRUE(Preloaded("ok.txt"));
    const std::string longPath = std::string(1100, 'd') + "/ok.txt";
    ASSERT_TRUE(manager->PreloadFile(String(longPath.c_str())));
    EXPECT_TRUE(Rejected(longPath.c_str()));
}

TEST_F(FileManagerPreloadTest, CacheAndRejectionsAcrossAddPackResetAndFlush)
{
    FileManager *manager = files.Manager();
    Put("a.txt", "aaa");
    ASSERT_TRUE(manager->PreloadFile(String("a.txt")));
    ASSERT_TRUE(manager->PreloadFile(String("gone.txt")));
    ASSERT_TRUE(Preloaded("a.txt"));
    ASSERT_TRUE(Rejected("gone.txt"));

    files.AddPack(files.BuildPack("p", {{"x.txt", "x", false}}));
    EXPECT_FALSE(manager->IsFilePreloaded(String("a.txt")));
    EXPECT_TRUE(manager->IsPreloadRejected(String("gone.txt")));

    ASSERT_TRUE(manager->PreloadFile(String("a.txt")));
    ASSERT_TRUE(Preloaded("a.txt"));
    // Preloading a complete file reads it again.
    ASSERT_TRUE(manager->PreloadFile(String("a.txt")));
    EXPECT_FALSE(manager->IsFilePreloaded(String("a.txt")));
    ASSERT_TRUE(Preloaded("a.txt"));

    // A game restart drops the finished and the queued preloads; writes, packs and
    // rejections stay, and preloading goes on as before.
    const String written((data + "out.txt").c_str());
    ASSERT_TRUE(manager->PreloadFile(String("x.txt")));
    ASSERT_TRUE(manager->AddWriteRequest(written));
    manager->Reset();
    EXPECT_FALSE(manager->IsFilePreloaded(String("a.txt")));
    EXPECT_FALSE(manager->IsPreloadPending(String("x.txt")));
    EXPECT_EQ(manager->GetCachedBytes(), 0u);
    EXPECT_TRUE(manager->IsPreloadRejected(String("gone.txt")));
    EXPECT_EQ(manager->GetPackCount(), 1u);
    EXPECT_NE(manager->FindWriteRequest(written), nullptr);
    ASSERT_TRUE(manager->PreloadFile(String("a.txt")));
    ASSERT_TRUE(Preloaded("a.txt"));
    EXPECT_EQ(Open("a.txt"), "aaa");

    ASSERT_TRUE(manager->PreloadFile(String("a.txt")));
    ASSERT_TRUE(Preloaded("a.txt"));
    manager->Flush();
    EXPECT_FALSE(manager->IsFilePreloaded(String("a.txt")));
    EXPECT_TRUE(manager->IsPreloadRejected(String("gone.txt")));
    EXPECT_EQ(manager->GetPackCount(), 1u);
    EXPECT_EQ(manager->GetCachedBytes(), 0u);
}

TEST_F(FileManagerPreloadTest, BudgetedCacheEvictsTheLeastRead)
{
    FileManager *manager = files.Manager();
    manager->SetCacheBudget(2500);
    for (const char *key : {"a", "b", "c"})
        Put(key, std::string(1000, key[0]));
    ASSERT_TRUE(manager->PreloadFile(String("a")));
    ASSERT_TRUE(manager->PreloadFile(String("b")));
    ASSERT_TRUE(Preloaded("a"));
    ASSERT_TRUE(Preloaded("b"));
    // Read a twice and b once: with a budget files stay and count their reads.
    EXPECT_EQ(Open(data + "a"), std::string(1000, 'a'));
    EXPECT_EQ(Open(data + "a"), std::string(1000, 'a'));
    EXPECT_EQ(Open(data + "b"), std::string(1000, 'b'));
    EXPECT_TRUE(manager->IsFilePreloaded(String("a")));
    ASSERT_TRUE(manager->PreloadFile(String("c")));
    ASSERT_TRUE(Preloaded("c"));
    EXPECT_FALSE(manager->IsFilePreloaded(String("b")));
    EXPECT_TRUE(manager->IsFilePreloaded(String("a")));
    EXPECT_EQ(manager->GetCachedBytes(), 2000u);
    EXPECT_TRUE(manager->UnloadFile(String()));
    EXPECT_FALSE(manager->IsFilePreloaded(String("a")));
    // Without reads the last file is not evictable.
    EXPECT_FALSE(manager->UnloadFile(String()));
    manager->SetCacheBudget(0);
}

TEST_F(FileManagerPreloadTest, QueuedWritesHoldBackPreloadsOfTheSameFile)
{
    FileManager *manager = files.Manager();
    FileContext::Get().SetDataPath(String());
    const std::string path = files / "written.bin";
    TestTempDir::WriteFile(path, "old");
    ASSERT_TRUE(manager->AddWriteRequest(String(path.c_str())));
    ASSERT_TRUE(manager->PreloadFile(String(path.c_str())));
    for (int turn = 0; turn < 30; ++turn)
    {
        manager->Update();
        usleep(1000);
    }
    EXPECT_FALSE(manager->FindQueuedPreload(String(path.c_str()))->IsProbed());
    EXPECT_TRUE(manager->CancelWrite(String(path.c_str())));
    EXPECT_FALSE(manager->IsWriteQueued(String(path.c_str())));
    EXPECT_TRUE(Preloaded(path.c_str()));
}

TEST_F(FileManagerPreloadTest, WritesLandInOrderAndAppend)
{
    FileManager *manager = files.Manager();
    const std::string path = files / "log.txt";
    Buffer first;
    first.Append(3, "one");
    FileRequest second, third;
    second.path = String(path.c_str());
    second.append = 1;
    second.data.Append(3, "two");
    third.path = second.path;
    third.append = 1;
    third.data.Append(5, "three");
    ASSERT_TRUE(manager->AddWriteRequestWithData(String(path.c_str()), first));
    ASSERT_TRUE(manager->QueueRequest(&second));
    ASSERT_TRUE(manager->QueueRequest(&third));
    ASSERT_TRUE(PumpUntil(manager, [&]() { return third.Has(FileRequest::kComplete); }));
    EXPECT_EQ(TestTempDir::ReadFile(path), "onetwothree");
    EXPECT_TRUE(second.Has(FileRequest::kComplete));
    EXPECT_FALSE(second.Has(FileRequest::kReady | FileRequest::kFailed));

    // The owner of a reserved write fills it, then marks it ready.
    const std::string other = files / "other.txt";
    ASSERT_TRUE(manager->AddWriteRequest(String(other.c_str())));
    const u32 queued = manager->GetWriteQueueCount();
    ASSERT_TRUE(manager->AddWriteRequest(String(other.c_str())));
    EXPECT_EQ(manager->GetWriteQueueCount(), queued);
    FileRequest *request = manager->FindWriteRequest(String(other.c_str()));
    ASSERT_NE(request, nullptr);
    request->data.Append(5, "later");
    request->Set(FileRequest::kReady);
    ASSERT_TRUE(PumpUntil(manager, [&]() { return !manager->IsWriteQueued(String(other.c_str())); }));
    EXPECT_EQ(TestTempDir::ReadFile(other), "later");

    // Replacing, not appending.
    third.append = 0;
    ASSERT_TRUE(manager->QueueRequest(&third));
    ASSERT_TRUE(PumpUntil(manager, [&]() { return third.Has(FileRequest::kComplete); }));
    EXPECT_EQ(TestTempDir::ReadFile(path), "three");
}

TEST_F(FileManagerPreloadTest, AStuckWriteHoldsBackOnlyItsOwnFile)
{
    FileManager *manager = files.Manager();
    const std::string stuck = files / "stuck.txt";
    const std::string free = files / "free.txt";
    Buffer bytes;
    bytes.Append(5, "bytes");
    ASSERT_TRUE(manager->AddWriteRequest(String(stuck.c_str())));
    ASSERT_TRUE(manager->AddWriteRequestWithData(String(stuck.c_str()), bytes));
    ASSERT_TRUE(manager->AddWriteRequestWithData(String(free.c_str()), bytes));
    ASSERT_TRUE(PumpUntil(manager, [&]() { return TestTempDir::ReadFile(free) == "bytes"; }));
    for (int turn = 0; turn < 20; ++turn)
    {
        manager->Update();
        usleep(1000);
    }
    // The ready write of the stuck file waits behind the unfinished one.
    EXPECT_EQ(TestTempDir::ReadFile(stuck), "");
    EXPECT_TRUE(manager->CancelWrite(String(stuck.c_str())));
    ASSERT_TRUE(PumpUntil(manager, [&]() { return !manager->IsWriteQueued(String(stuck.c_str())); }));
    EXPECT_EQ(TestTempDir::ReadFile(stuck), "bytes");
    EXPECT_FALSE(manager->CancelWrite(String(stuck.c_str())));
}

TEST_F(FileManagerPreloadTest, FailedWritesAreReported)
{
    FileManager *manager = files.Manager();
    LogCapture log;
    FileRequest record;
    const std::string nowhere = files / "no/such/folder/x.txt";
    record.path = String(nowhere.c_str());
    record.data.Append(1, "x");
    ASSERT_TRUE(manager->QueueRequest(&record));
    ASSERT_TRUE(PumpUntil(manager, [&]() { return !manager->IsWriteQueued(record.path); }));
    EXPECT_TRUE(record.Has(FileRequest::kFailed));
    EXPECT_FALSE(record.Has(FileRequest::kComplete | FileRequest::kReady));
    EXPECT_TRUE(log.Has("Could not write file '" + nowhere + "'"));

    // An empty path is a failed write too, and later writes still go.
    FileRequest empty;
    empty.data.Append(1, "x");
    ASSERT_TRUE(manager->QueueRequest(&empty));
    const std::string after = files / "after.txt";
    Buffer bytes;
    bytes.Append(2, "ok");
    ASSERT_TRUE(manager->AddWriteRequestWithData(String(after.c_str()), bytes));
    ASSERT_TRUE(PumpUntil(manager, [&]() { return TestTempDir::ReadFile(after) == "ok"; }));
    EXPECT_TRUE(empty.Has(FileRequest::kFailed));

    // A write record that cannot be allocated is refused.
    const String noMemory((files / "no-memory.txt").c_str());
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(manager->AddWriteRequest(noMemory));
    Memory::FailNextAllocations(0);
    EXPECT_FALSE(manager->IsWriteQueued(noMemory));
}

// A write that replaces a file and meets a full disk fails and leaves the old file whole,
// as a kill during it would; an append still adds to the end.
TEST_F(FileManagerPreloadTest, AReplacingWriteThatFailsKeepsTheOldFile)
{
    FileManager *manager = files.Manager();
    LogCapture log;
    const std::string path = files / "entry";
    TestTempDir::WriteFile(path, "old contents");
    FileRequest record;
    record.path = String(path.c_str());
    record.data.Append(4000, Noise(4000, 7).data());
    {
        FileSizeLimit full(1024);
        ASSERT_TRUE(manager->QueueRequest(&record));
        ASSERT_TRUE(PumpUntil(manager, [&]() { return !manager->IsWriteQueued(record.path); }));
    }
    EXPECT_TRUE(record.Has(FileRequest::kFailed));
    EXPECT_TRUE(TestTempDir::ReadFile(path) == "old contents")
        << TestTempDir::ReadFile(path).size() << " bytes in the file";

    record.Clear(FileRequest::kFailed);
    record.append = 1;
    record.data.Empty(false);
    record.data.Append(4, " new");
    ASSERT_TRUE(manager->QueueRequest(&record));
    ASSERT_TRUE(PumpUntil(manager, [&]() { return !manager->IsWriteQueued(record.path); }));
    EXPECT_FALSE(record.Has(FileRequest::kFailed));
    EXPECT_TRUE(TestTempDir::ReadFile(path) == "old contents new")
        << TestTempDir::ReadFile(path).size() << " bytes in the file";
}

// A write whose path is a content name (a game's cache entry) is reached as content reaches a
// file, when it is written: from the game's folder for a relative name, through the user's own
// link, and nowhere outside the folder. Any other write takes its path as it is.
TEST_F(FileManagerPreloadTest, AWriteOfAContentNameGoesWhereContentReaches)
{
    FileManager *manager = files.Manager();
    TestTempDir outside;
    const std::string game = files / "game";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), (game + "/Cache").c_str()), 0);
    char *working = getcwd(nullptr, 0);
    ASSERT_NE(working, nullptr);
    const std::string here = working;
    free(working);
    const std::string loose = files / "loose.txt";
    const struct
    {
        std::string path;
        bool contentName;
        u32 append;
        std::string written; // where the bytes land, empty for a failed write
        std::string bytes;
    } cases[] = {
        {game + "/Cache/entry", true, 0, outside / "entry", "one"},
        {game + "/Cache/entry", true, 1, outside / "entry", "onetwo"},
        {"relative.txt", true, 0, game + "/relative.txt", "one"},
        {loose, true, 0, "", ""},
        {loose, false, 0, loose, "one"},
    };
    TestContentRoot confined(game);
    for (const auto &c : cases)
    {
        FileRequest record;
        record.path = String(c.path.c_str());
        record.append = c.append;
        record.data.Append(3, c.append ? "two" : "one");
        if (c.contentName)
            record.Set(FileRequest::kContentName);
        ASSERT_TRUE(manager->QueueRequest(&record)) << c.path;
        ASSERT_TRUE(PumpUntil(manager, [&]() { return !manager->IsWriteQueued(record.path); })) << c.path;
        EXPECT_EQ(record.Has(FileRequest::kFailed), c.written.empty()) << c.path;
        struct stat info;
        if (c.written.empty())
            EXPECT_NE(stat(c.path.c_str(), &info), 0) << c.path;
        else
            EXPECT_EQ(TestTempDir::ReadFile(c.written), c.bytes) << c.path;
    }
    struct stat info;
    EXPECT_NE(stat((here + "/relative.txt").c_str(), &info), 0);
}

TEST_F(FileManagerPreloadTest, WhereTheLoaderLooksFirst)
{
    const std::string alternative = files / "alt/";
    mkdir(alternative.c_str(), 0755);
    TestTempDir::WriteFile(alternative + "a.txt", "alternative");
    Put("a.txt", "data path");
    Put("empty.txt", "");
    FileContext &context = FileContext::Get();
    context.extraSearchPath.Assign(String(alternative.c_str()));

    // The player never looks at the alternative root.
    ASSERT_TRUE(files.Manager()->PreloadFile(String("a.txt")));
    ASSERT_TRUE(Preloaded("a.txt"));
    EXPECT_EQ(Open("a.txt"), "data path");
    // The authoring host does, first. The context's fields change only while no loader
    // thread runs.
    TestFileContext::DestroyManager();
    context.clientFlag = 0;
    TestFileContext::CreateManager();
    ASSERT_TRUE(files.Manager()->PreloadFile(String("a.txt")));
    ASSERT_TRUE(Preloaded("a.txt"));
    EXPECT_EQ(Open("a.txt"), "alternative");
    TestFileContext::DestroyManager();
    context.clientFlag = 1;
    TestFileContext::CreateManager();
    FileManager *manager = files.Manager();

    // An empty host file is looked for in the packs.
    files.AddPack(files.BuildPack("p", {{"empty.txt", "from the pack", false}}));
    ASSERT_TRUE(manager->PreloadFile(String("empty.txt")));
    ASSERT_TRUE(Preloaded("empty.txt"));
    EXPECT_EQ(Open("empty.txt"), "from the pack");

    // Writing a file drops its cached copy.
    ASSERT_TRUE(manager->PreloadFile(String("a.txt")));
    ASSERT_TRUE(Preloaded("a.txt"));
    File file;
    ASSERT_TRUE(file.OpenForWrite((data + "a.txt").c_str(), true, 0));
    EXPECT_FALSE(manager->IsFilePreloaded(String("a.txt")));
    file.Close();
}
