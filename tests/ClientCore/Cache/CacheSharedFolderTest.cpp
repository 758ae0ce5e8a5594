// One cache folder and several writers and readers, as two players on one HOME share it:
// two managers downloading one entry at once, one emptying while the other downloads, a
// reader of a complete entry while another manager replaces it; downloads that do not end
// whole (a chunked answer cut mid-chunk, a player ended mid-body), a cut entry answered by a
// whole 206, an entry whose header cannot be read, and emptying a folder that the user's link
// leads to. Downloads come from a raw recording server on 127.0.0.1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
std::string LittleEndianWord(u32 value)
{
    return std::string(reinterpret_cast<const char *>(&value), 4);
}

// A "QMC2" entry file as the format lays it out, with the validators the raw server's
// "/dated/" answers carry.
std::string EntryFileBytes(const std::string &name, const std::string &length, const std::string &data)
{
    const std::string lastModified = " Mon, 01 Jan 2024 00:00:00 GMT";
    const std::string tag = " \"v1\"";
    const size_t h = 15 + name.size() + lastModified.size() + tag.size() + length.size();
    auto text = [](const std::string &t) { return std::string(1, static_cast<char>(t.size())) + t; };
    return "QMC2" + LittleEndianWord(0) + std::string(1, static_cast<char>(h & 0xFF)) +
           std::string(1, static_cast<char>(h >> 8)) + text(name) + text(lastModified) + text(tag) +
           text(length) + "\n" + data;
}

// The running game's cache (with the file layer's open hook) and another player's on the
// same folder, both fed by one HTTP client whose frames the test runs.
struct CacheSharedFolderTest : ::testing::Test
{
    paktest::TestFileContext files;
    // The other player's cache has an HTTP client of its own, as another process would.
    NetworkManager network;
    NetworkManager otherNetwork;
    CacheManager *game = nullptr;
    CacheManager *other = nullptr;
    loopback::Process raw;
    std::string folder;
    std::string log;

    void SetUp() override
    {
        Kernel::GetInstance()->SetDataPath(String(files.Path().c_str()));
        for (NetworkManager *each : {&network, &otherNetwork})
        {
            each->Init(nullptr, nullptr);
            each->SetClientMode(1);
        }
        game = MakeManager(true);
        other = MakeManager(false);
        mkdir((files / "Cache/").c_str(), 0755);
        folder = loopback::MakeTempDir();
        log = folder + "/log";
        mkdir(log.c_str(), 0700);
        mkdir((folder + "/say").c_str(), 0700);
        ASSERT_TRUE(raw.Start("python3 -u " + loopback::Script(folder, "raw.py", loopback::kRawServer) + " " +
                              folder + " " + log));
    }
    void TearDown() override
    {
        network.GetHTTPConnectionManager()->Reset(false);
        otherNetwork.GetHTTPConnectionManager()->Reset(false);
        QEL_DELETE(other);
        QEL_DELETE(game);
        std::system(("rm -rf " + folder).c_str());
    }
    CacheManager *MakeManager(bool runningGame)
    {
        CacheManager *manager = QEL_NEW(CacheManager, kMemCache);
        if (runningGame)
            manager->Init(&network, Kernel::GetInstance());
        else
            manager->InitForOwner(&otherNetwork);
        manager->SetContext(String());
        return manager;
    }
    String URL(const std::string &path) const
    {
        return String(("http://127.0.0.1:" + std::to_string(raw.port) + path).c_str());
    }
    bool RunUntil(const std::function<bool()> &condition)
    {
        return testwait::Until(condition,
                               [&]
                               {
                                   network.Update();
                                   otherNetwork.Update();
                                   files.Manager()->Update();
                                   game->Update();
                                   other->Update();
                               });
    }
    static f32 Status(CacheManager *manager, const char *name)
    {
        return manager->GetFileStatus(String(name), false);
    }
    void Add(CacheManager *manager, const char *name, const std::string &path)
    {
        manager->AddFile(String(name), URL(path), String(), String(), nullptr, nullptr, nullptr, false,
                         false);
    }
    std::string EntryPath(const char *name) const
    {
        return files / ("Cache/" + std::string(GetCacheEntryFileName(String(name)).GetBuffer()));
    }
    // The data of the entry file at the name when it is one whole answer for that entry (a
    // "QMC2" header of that name whose Content-Length is the size of the data); "!" otherwise.
    std::string WholeData(const char *name) const
    {
        const std::string bytes = loopback::ReadFile(EntryPath(name));
        if (bytes.size() < 11 || bytes.compare(0, 4, "QMC2") != 0)
            return "!";
        const size_t h = static_cast<u8>(bytes[8]) | static_cast<u8>(bytes[9]) << 8;
        const size_t n = static_cast<u8>(bytes[10]);
        if (h > bytes.size() || bytes.compare(11, n, name) != 0)
            return "!";
        size_t at = 11 + n;
        at += 1 + static_cast<u8>(bytes[at]);
        at += 1 + static_cast<u8>(bytes[at]);
        const std::string length = bytes.substr(at + 1, static_cast<u8>(bytes[at]));
        const size_t digits = length.find_first_of("0123456789");
        if (digits == std::string::npos || std::stoul(length.substr(digits)) != bytes.size() - h)
            return "!";
        return bytes.substr(h);
    }
    // What the game reads of the entry through the file layer ("!" when it cannot open it).
    static std::string Read(const char *name)
    {
        File file;
        if (!file.OpenForRead(name, true, "", true, 0, false))
            return "!";
        return paktest::ToString(*file.GetBuffer());
    }
    // The size of the largest file of the cache folder that belongs to the entry (its entry
    // file or a temporary file of it): where a download's bytes reach the disk.
    off_t LargestFileOf(const char *entry) const
    {
        const std::string stem = GetCacheEntryFileName(String(entry)).GetBuffer();
        off_t most = 0;
        struct stat info;
        for (const std::string &name : TestTempDir::Names(files / "Cache"))
            if (name.compare(0, stem.size(), stem) == 0 &&
                stat((files / ("Cache/" + name)).c_str(), &info) == 0)
                most = std::max(most, info.st_size);
        return most;
    }
    void Serve(const std::string &name, const std::string &bytes) const
    {
        loopback::WriteFile(folder + "/" + name, bytes);
    }
};
} // namespace

// Two players download one entry at once: each writes a file of its own and renames it in, so
// each ends complete with the whole file, and the file at the name is whole, whichever rename
// came last. Before, each appended its pieces to whatever file had the name: both reported
// the entry complete over a file of both downloads' bytes.
TEST_F(CacheSharedFolderTest, TwoManagersDownloadingOneEntryEachEndWithTheWholeFile)
{
    const std::string data = loopback::Pattern(300000, 11);
    Serve("big.bin", data);
    Add(game, "Data/big.bin", "/slow/big.bin");
    Add(other, "Data/big.bin", "/slow/big.bin");
    ASSERT_TRUE(RunUntil(
        [&] { return Status(game, "Data/big.bin") == 1.0f && Status(other, "Data/big.bin") == 1.0f; }));
    EXPECT_TRUE(WholeData("Data/big.bin") == data);
    EXPECT_TRUE(Read("Data/big.bin") == data);
    // Nothing but the entry file is left in the folder.
    EXPECT_EQ(TestTempDir::Names(files / "Cache"),
              std::vector<std::string>{GetCacheEntryFileName(String("Data/big.bin")).GetBuffer()});
}

// Another player empties the cache while the game downloads: its download's own file is held
// by its writer and stays, so the game's entry still ends whole. Before, the emptying deleted
// the file being appended to, and the later pieces made a file without its header that the
// game was served as complete.
TEST_F(CacheSharedFolderTest, AnEmptyingDuringADownloadLeavesItWhole)
{
    const std::string data = loopback::Pattern(200000, 12);
    Serve("big.bin", data);
    Add(game, "Data/big.bin", "/slow/big.bin");
    ASSERT_TRUE(RunUntil([&] { return Status(game, "Data/big.bin") > 0.3f; }));
    // Its first pieces reached the disk.
    ASSERT_TRUE(RunUntil([&] { return files.Manager()->GetWriteQueueCount() == 0; }));
    other->Empty();
    ASSERT_TRUE(RunUntil([&] { return Status(game, "Data/big.bin") == 1.0f; }));
    EXPECT_TRUE(WholeData("Data/big.bin") == data);
    EXPECT_TRUE(Read("Data/big.bin") == data);
}

// A game reads a complete entry while another player replaces it with a newer version: the
// stream holds the file it opened and reads that version to its end; the next open reads the
// new one. Before, each window of the stream was read again from the file at the name: the
// game read the start of one version and the rest of the other.
TEST_F(CacheSharedFolderTest, AReaderReadsOneWholeVersionWhileAnotherManagerReplacesIt)
{
    const std::string first = loopback::Pattern(2000000, 13);
    const std::string second = loopback::Pattern(2100000, 14);
    ASSERT_TRUE(TestTempDir::WriteFile(EntryPath("Data/movie.bin"),
                                       EntryFileBytes("Data/movie.bin", " 2000000", first)));
    game->SetCheckHeaders(false);
    ASSERT_EQ(Status(game, "Data/movie.bin"), 1.0f);
    File stream;
    ASSERT_TRUE(stream.OpenForRead("Data/movie.bin", true, "", true, 0, true));
    std::string taken;
    auto takeWindow = [&]
    {
        stream.Lock(true);
        taken.append(reinterpret_cast<const char *>(stream.GetData()), stream.GetSize());
        stream.DropFront(stream.GetSize());
        stream.Lock(false);
    };
    takeWindow();
    ASSERT_GT(taken.size(), 0u);
    ASSERT_LT(taken.size(), first.size());

    Serve("second.bin", second);
    Add(other, "Data/movie.bin", "/file/second.bin");
    ASSERT_TRUE(RunUntil([&] { return Status(other, "Data/movie.bin") == 1.0f; }));
    ASSERT_TRUE(WholeData("Data/movie.bin") == second);

    ASSERT_TRUE(testwait::Until(
        [&]
        {
            takeWindow();
            return taken.size() >= first.size() || !(stream.GetSourceFlags() & File::kSourceStreamed);
        }));
    takeWindow();
    EXPECT_EQ(taken.size(), first.size());
    EXPECT_TRUE(taken == first) << "one version whole, never a mix";
    stream.Close();
    EXPECT_TRUE(Read("Data/movie.bin") == second);
}

// Downloads that do not end whole leave nothing at the entry's name: a chunked answer cut
// mid-chunk, and an answer delimited by the connection's close whose player ends mid-body. A
// later manager on the folder finds the entry not present. Before, the bytes appended so far
// stayed at the name with an empty length, which was then taken for a whole entry.
TEST_F(CacheSharedFolderTest, ADownloadThatDoesNotEndWholeLeavesNothingAtTheName)
{
    const std::string data = loopback::Pattern(400000, 15);
    // A server of the test's own: six whole chunks of 50,000 bytes, then, once they have
    // reached the disk, the connection closes inside the seventh.
    u16 port = 0;
    const int listener = loopback::Listen(port);
    ASSERT_GE(listener, 0);
    std::atomic<bool> cut{false};
    std::thread server(
        [&]
        {
            const int client = accept(listener, nullptr, nullptr);
            char request[4096];
            if (client < 0 || recv(client, request, sizeof(request), 0) <= 0)
                return;
            std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            for (size_t at = 0; at < 300000; at += 50000)
                answer += "c350\r\n" + data.substr(at, 50000) + "\r\n";
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            testwait::Until([&] { return cut.load(); });
            const std::string rest = "c350\r\n" + data.substr(300000, 1000);
            send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
            close(client);
        });
    game->AddFile(String("Data/cut.bin"),
                  String(("http://127.0.0.1:" + std::to_string(port) + "/cut").c_str()), String(), String(),
                  nullptr, nullptr, nullptr, false, false);
    const bool arrived = RunUntil([&] { return LargestFileOf("Data/cut.bin") > 256000; });
    cut = true;
    server.join();
    close(listener);
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(RunUntil([&] { return Status(game, "Data/cut.bin") == -2.0f; }));

    Add(game, "Data/ended.bin", "/endless");
    CacheEntry *ended = game->FindEntry(String("Data/ended.bin"));
    ASSERT_NE(ended, nullptr);
    ASSERT_TRUE(
        RunUntil([&] { return ended->received != CacheEntry::kNone && ended->received > (1u << 20); }));
    // The player ends mid-body: its cache goes with its transfers.
    // Some of its bytes have reached the disk.
    ASSERT_TRUE(RunUntil([&] { return LargestFileOf("Data/ended.bin") > 300000; }));
    network.GetHTTPConnectionManager()->Reset(false);
    QEL_DELETE(game);
    game = MakeManager(true);
    game->SetCheckHeaders(false);
    for (const char *name : {"Data/cut.bin", "Data/ended.bin"})
    {
        EXPECT_FLOAT_EQ(Status(game, name), -1.0f) << name;
        EXPECT_EQ(access(EntryPath(name).c_str(), F_OK), -1) << name;
    }
    EXPECT_EQ(TestTempDir::Names(files / "Cache"), std::vector<std::string>{});
}

// A cut entry (here an older player's: no length, half the data) answered by a 206 that gives
// the whole file to a request that asked no range: the answer is compared as the 200 of its
// total it stands for, the cut file does not match it, and the entry is downloaded again and
// read whole. Before, any 206 skipped the size check: the cut file was served, its own header
// in front of its data.
TEST_F(CacheSharedFolderTest, ACutEntryAnsweredByAWhole206IsDownloadedAgain)
{
    const std::string data = loopback::Pattern(100000, 16);
    ASSERT_TRUE(TestTempDir::WriteFile(EntryPath("Data/cut.bin"),
                                       EntryFileBytes("Data/cut.bin", "", data.substr(0, 50000))));
    Serve("say/whole206", "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 0-99999/100000\r\n"
                          "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nETag: \"v1\"\r\n"
                          "Content-Length: 100000\r\n\r\n" +
                              data);
    Add(game, "Data/cut.bin", "/say/whole206");
    ASSERT_TRUE(RunUntil([&] { return Status(game, "Data/cut.bin") == 1.0f; }));
    EXPECT_TRUE(Read("Data/cut.bin") == data);
    EXPECT_TRUE(WholeData("Data/cut.bin") == data);
}

// An entry whose file cannot be read when the first answer comes (no descriptor is left) is
// not one that differs: the entry fails for the run, said with the reason, and its file stays
// byte for byte; nothing is downloaded over it. Before, the header that could not be read was
// taken for one that differs, the new body's write failed too, and the entry file was deleted.
TEST_F(CacheSharedFolderTest, AnEntryWhoseHeaderCannotBeReadFailsAndStaysAsItWas)
{
    const std::string data = loopback::Pattern(5000, 17);
    const std::string whole = EntryFileBytes("Data/kept.bin", " 5000", data);
    ASSERT_TRUE(TestTempDir::WriteFile(EntryPath("Data/kept.bin"), whole));
    ASSERT_EQ(Status(game, "Data/kept.bin"), -1.0f) << "revalidated before it is used";
    // The download as the HTTP client delivers its first answer.
    CacheEntry *entry = game->FindEntry(String("Data/kept.bin"));
    ASSERT_NE(entry, nullptr);
    entry->received = 0;
    entry->expected = 0;
    entry->Clear(CacheEntry::kComplete | CacheEntry::kTransferEnded);
    entry->Set(CacheEntry::kHeaderStale);
    const char *header =
        "HTTP/1.0 200 OK\r\nLast-Modified: Tue, 02 Jan 2024 00:00:00 GMT\r\nContent-Length: 4\r\n\r\n";
    testing::internal::CaptureStderr();
    s32 answer = 0;
    {
        // Every descriptor below the limit is taken.
        const int next = open("/dev/null", O_RDONLY);
        ASSERT_GE(next, 0);
        close(next);
        struct rlimit saved;
        getrlimit(RLIMIT_NOFILE, &saved);
        struct rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(next);
        setrlimit(RLIMIT_NOFILE, &lowered);
        answer = CacheManager::OnFileData("new!", 4, 4, true, header, entry, game);
        paktest::PumpUntil(files.Manager(), [&] { return files.Manager()->GetWriteQueueCount() == 0; });
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, -2);
    EXPECT_FLOAT_EQ(Status(game, "Data/kept.bin"), -2.0f);
    EXPECT_EQ(said, "Cannot read the cache file '" + EntryPath("Data/kept.bin") +
                        "' (Too many open files): it is left as it is\n");
    EXPECT_TRUE(loopback::ReadFile(EntryPath("Data/kept.bin")) == whole);
}

// The user keeps the game's Cache in a folder of theirs by a link (G/Cache -> W/docs): emptying
// the cache and the cleaning of every file remove the cache's entry files and the temporary
// files no writer holds, of entry files only; the user's files, a temporary file of theirs
// and their subfolder stay. Before, every file of the folder went.
TEST_F(CacheSharedFolderTest, EmptyingALinkedCacheFolderRemovesOnlyTheCachesFiles)
{
    TestTempDir user;
    const std::string docs = user / "docs";
    const std::string entry = GetCacheEntryFileName(String("Data/a.bin")).GetBuffer();
    const std::string older = GetLegacyCacheEntryFileName(String("Data/b.bin")).GetBuffer();
    for (void (*clean)(CacheManager *) :
         {+[](CacheManager *m) { m->Empty(); }, +[](CacheManager *m) { m->CleanFiles(true); }})
    {
        std::system(("rm -rf " + docs + " " + files / "Cache").c_str());
        ASSERT_EQ(mkdir(docs.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((docs + "/drafts").c_str(), 0755), 0);
        ASSERT_EQ(symlink(docs.c_str(), (files / "Cache").c_str()), 0);
        const std::vector<std::string> kept = {"drafts", "notes.md", "thesis.txt", "thesis.txt.qel-1-1.tmp"};
        for (const std::string &name :
             {std::string("notes.md"), std::string("thesis.txt"), std::string("thesis.txt.qel-1-1.tmp"),
              entry, older, entry + ".qel-1-2.tmp"})
            ASSERT_TRUE(TestTempDir::WriteFile(docs + "/" + name, "x"));
        clean(game);
        EXPECT_EQ(TestTempDir::Names(docs), kept);
        EXPECT_EQ(TestTempDir::ReadFile(docs + "/thesis.txt"), "x");
    }
}
