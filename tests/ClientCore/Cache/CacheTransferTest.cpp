// Cache transfers through the HTTP client against a raw recording server on 127.0.0.1:
// downloads into entry files, pause and resume, second downloads checked against the stored
// headers, broken cached packs, streams read while they arrive and to their end, the bound
// on bytes kept in memory that nothing reads, removal during a download, 404, and uploads
// of stored and temporary entries (read back by Python's email parser), directly and
// through the kernel's cache services.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
struct CacheTransferTest : ::testing::Test
{
    paktest::TestFileContext files;
    NetworkManager network;
    CacheManager *cache = nullptr;
    loopback::Process raw;
    std::string folder;
    std::string log;

    void SetUp() override
    {
        Kernel::GetInstance()->SetDataPath(String(files.Path().c_str()));
        network.Init(nullptr, nullptr);
        network.SetClientMode(1);
        cache = QEL_NEW(CacheManager, kMemCache);
        cache->Init(&network, Kernel::GetInstance());
        cache->SetContext(String());
        mkdir((files / "Cache/").c_str(), 0755);
        folder = loopback::MakeTempDir();
        log = folder + "/log";
        mkdir(log.c_str(), 0700);
        loopback::WriteFile(folder + "/mid.bin", loopback::Pattern(64 * 1024, 3));
        ASSERT_TRUE(raw.Start("python3 -u " + loopback::Script(folder, "raw.py", loopback::kRawServer) + " " +
                              folder + " " + log));
    }
    void TearDown() override
    {
        // A case that ended early left its own capture of the warnings on its stack.
        Log::SetWarningCallback(nullptr);
        network.GetHTTPConnectionManager()->Reset(false);
        QEL_DELETE(cache);
        std::system(("rm -rf " + folder).c_str());
    }
    String URL(const std::string &path) const
    {
        return String(("http://127.0.0.1:" + std::to_string(raw.port) + path).c_str());
    }
    // Runs frames of the network, the file layer and the cache, as the client's frame does,
    // until the condition holds (false when it did not within the tests' bound).
    bool RunUntil(const std::function<bool()> &condition)
    {
        return testwait::Until(
            condition,
            [&]
            {
                network.Update();
                files.Manager()->Update();
                cache->Update();
            },
            testwait::kSeconds, 2000);
    }
    f32 Status(const char *name) { return cache->GetFileStatus(String(name), false); }
    Kernel *kernel() const { return Kernel::GetInstance(); }
    // The request texts the raw server recorded so far.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> all;
        for (std::string one; !(one = loopback::RecordedRequest(log, (int)all.size())).empty();)
            all.push_back(one);
        return all;
    }
    // Bytes the entry holds in memory.
    static u32 Buffered(CacheEntry *entry)
    {
        entry->lock.Lock();
        u32 total = 0;
        for (u32 i = 0; i < entry->buffers.count; ++i)
            total += entry->buffers.items[i] ? entry->buffers.items[i]->GetSize() : 0;
        entry->lock.Unlock();
        return total;
    }
    // The entry file's bytes after its header.
    std::string EntryData(const char *name)
    {
        CacheEntry *entry = cache->FindEntry(String(name));
        if (!entry || !paktest::PumpUntil(files.Manager(), [&] { return !entry->FlushData(); }))
            return "";
        const std::string bytes = loopback::ReadFile(entry->path.GetBuffer());
        return bytes.size() >= entry->headerLength ? bytes.substr(entry->headerLength) : "";
    }
    std::string Served() const { return loopback::ReadFile(folder + "/mid.bin"); }
    // The temporary file a download of the entry writes beside its entry file; "" when none.
    static std::string DownloadFile(CacheEntry *entry)
    {
        const std::string path = entry->path.GetBuffer();
        const size_t slash = path.rfind('/');
        const std::string stem = path.substr(slash + 1) + ".qel-";
        std::string found;
        if (DIR *listing = opendir(path.substr(0, slash).c_str()))
        {
            while (const struct dirent *item = readdir(listing))
                if (std::strncmp(item->d_name, stem.c_str(), stem.size()) == 0)
                    found = path.substr(0, slash + 1) + item->d_name;
            closedir(listing);
        }
        return found;
    }
};
} // namespace

TEST_F(CacheTransferTest, ADownloadBecomesAnEntryFileAndPausesAndResumes)
{
    cache->AddFile(String("Data/mid.bin"), URL("/slow/mid.bin"), String(), String(), nullptr, nullptr,
                   nullptr, false, false);
    EXPECT_FLOAT_EQ(Status("Data/mid.bin"), 0.0f);
    ASSERT_TRUE(RunUntil([&] { return Status("Data/mid.bin") > 0.1f; }));
    // Paused halfway: nothing more arrives until it resumes, then the rest by range.
    ASSERT_NE(cache->PauseFile(String("Data/mid.bin")), nullptr);
    int frames = 0;
    RunUntil([&] { return ++frames == 50; });
    ASSERT_NE(cache->ResumeFile(String("Data/mid.bin")), nullptr);
    // The status stays the share of the whole file while the range brings the rest.
    CacheEntry *entry = cache->FindEntry(String("Data/mid.bin"));
    ASSERT_TRUE(RunUntil(
        [&]
        {
            const f32 status = Status("Data/mid.bin");
            if (status < 1.0f)
            {
                EXPECT_NEAR(status, std::min(0.99f, entry->received / 65536.0f), 1e-4f) << entry->received;
            }
            return status >= 1.0f;
        }));
    const std::string data = EntryData("Data/mid.bin");
    EXPECT_EQ(loopback::ReadFile(cache->FindEntry(String("Data/mid.bin"))->path.GetBuffer()).substr(0, 4),
              "QMC2");
    EXPECT_EQ(data.size(), Served().size());
    EXPECT_TRUE(data == Served());
    // The rest came by a range request.
    EXPECT_NE(loopback::RecordedRequest(log, 1).find("\nRange: bytes="), std::string::npos)
        << loopback::RecordedRequest(log, 1);
}

TEST_F(CacheTransferTest, BytesThatArriveAsTheEntryPausesAreWrittenOnceAfterTheResume)
{
    cache->AddFile(String("Data/mid.bin"), URL("/gate/mid.bin"), String(), String(), nullptr, nullptr,
                   nullptr, false, false);
    CacheEntry *entry = cache->FindEntry(String("Data/mid.bin"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(RunUntil([&] { return entry->received == 16384; }));
    ASSERT_NE(cache->PauseFile(String("Data/mid.bin")), nullptr);
    // More bytes reach the HTTP client while no frame runs: the next frame hands them to the
    // paused entry.
    loopback::WriteFile(folder + "/open", "");
    testwait::Until([&] { return access((folder + "/sent").c_str(), F_OK) == 0; }, {}, testwait::kSeconds,
                    10000);
    ASSERT_EQ(access((folder + "/sent").c_str(), F_OK), 0);
    usleep(200000);
    int frames = 0;
    RunUntil([&] { return ++frames == 20; });
    EXPECT_EQ(entry->received, 16384u) << "nothing is taken while paused";

    ASSERT_NE(cache->ResumeFile(String("Data/mid.bin")), nullptr);
    ASSERT_TRUE(RunUntil([&] { return Status("Data/mid.bin") >= 1.0f; }));
    EXPECT_TRUE(EntryData("Data/mid.bin") == Served());
    EXPECT_NE(loopback::RecordedRequest(log, 1).find("\r\nRange: bytes=16384-\r\n"), std::string::npos)
        << loopback::RecordedRequest(log, 1);
}

// A server that answers the resume's range with the whole body (status 200), as Python's
// http.server does, failed the download (status -2): it could never finish. The entry now
// starts again from the new body's first byte: its status drops back to 0, and what it ends
// with is the new body alone, in the entry file (with the new answer's header) or in memory,
// nothing of the bytes it held or wrote before.
TEST_F(CacheTransferTest, AResumeAnsweredWithTheWholeBodyStartsTheEntryAgain)
{
    std::string other = Served();
    for (char &c : other)
        c = char(255 - (unsigned char)c);
    const std::string temporary = std::string(Kernel::kCacheTemporaryPrefix) + "/mid.bin";
    for (const std::string &name : {std::string("Data/mid.bin"), temporary})
    {
        const size_t before = Requests().size();
        cache->AddFile(String(name.c_str()), URL("/resume/other200/mid.bin"), String(), String(), nullptr,
                       nullptr, nullptr, false, false);
        CacheEntry *entry = cache->FindEntry(String(name.c_str()));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(RunUntil([&] { return Status(name.c_str()) > 0.2f; })) << name;
        ASSERT_NE(cache->PauseFile(String(name.c_str())), nullptr);
        int frames = 0;
        RunUntil([&] { return ++frames == 30; });
        const f32 paused = Status(name.c_str());
        EXPECT_LT(paused, 1.0f) << name;
        ASSERT_NE(cache->ResumeFile(String(name.c_str())), nullptr);
        f32 lowest = paused;
        ASSERT_TRUE(RunUntil(
            [&]
            {
                const f32 status = Status(name.c_str());
                lowest = std::min(lowest, status);
                return status >= 1.0f || status < 0.0f;
            }))
            << name;
        EXPECT_FLOAT_EQ(Status(name.c_str()), 1.0f) << name;
        EXPECT_FLOAT_EQ(lowest, 0.0f) << name << ": the progress starts again";
        const std::vector<std::string> requests = Requests();
        ASSERT_EQ(requests.size(), before + 2) << name;
        EXPECT_NE(requests[before + 1].find(" HTTP/1.1\r\n"), std::string::npos) << requests[before + 1];
        EXPECT_NE(requests[before + 1].find("\r\nRange: bytes="), std::string::npos) << requests[before + 1];
        if (name == temporary)
        {
            std::string held;
            for (u32 i = 0; i < entry->buffers.count; ++i)
                held.append((const char *)entry->buffers.items[i]->GetData(),
                            entry->buffers.items[i]->GetSize());
            EXPECT_TRUE(held == other) << held.size() << " bytes held";
            continue;
        }
        const std::string data = EntryData(name.c_str());
        EXPECT_EQ(data.size(), other.size());
        EXPECT_TRUE(data == other) << "the entry file holds the new body alone";
        EXPECT_EQ(loopback::ReadFile(entry->path.GetBuffer()).substr(0, 4), "QMC2");
    }
}

TEST_F(CacheTransferTest, RemovalEndsADownloadAndA404Fails)
{
    cache->AddFile(String("Data/mid.bin"), URL("/slow/mid.bin"), String(), String(), nullptr, nullptr,
                   nullptr, false, false);
    ASSERT_TRUE(RunUntil([&] { return Status("Data/mid.bin") > 0.0f; }));
    EXPECT_TRUE(cache->RemoveFile(String("Data/mid.bin")));
    ASSERT_TRUE(RunUntil([&] { return network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0; }));

    cache->AddFile(String("Data/none.bin"), URL("/none.bin"), String(), String(), nullptr, nullptr, nullptr,
                   false, false);
    ASSERT_TRUE(RunUntil([&] { return Status("Data/none.bin") != 0.0f; }));
    EXPECT_FLOAT_EQ(Status("Data/none.bin"), -2.0f);
}

namespace
{
// The bytes the raw server's endless answers repeat: 0 to 255 over and over (the HTTP
// client takes "/endless-chunked" out of its chunks).
std::string EndlessCycle(const char *)
{
    std::string block(65536, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i & 255);
    return block;
}

// All the memory one download may hold: what the HTTP client keeps for its caller and its
// transport, its I/O block, and the entry's buffer and write block (each at most the
// entry's bound plus one piece).
constexpr u32 kDownloadMemory =
    2 * HTTPConnectionManager::kMaxWaitingBody + 2 * HTTPConnectionManager::kMaxHeldBody + 1024 * 1024 +
    2 * (CacheManager::kMaxBufferedBytes + HTTPConnectionManager::kMaxWaitingBody);
} // namespace

TEST_F(CacheTransferTest, AnEndlessDownloadHoldsBoundedMemoryWhileTheDiskWaitsAndGoesOnAfter)
{
    struct Case
    {
        const char *path;
        const char *name;
    };
    for (const Case &c : {Case{"/endless", "Data/endless.bin"}, Case{"/endless-chunked", "Endless.qmk"},
                          Case{"/endless-long", "Data/long.bin"}})
    {
        const s64 before = Memory::GetAllocatedBytes();
        cache->AddFile(String(c.name), URL(c.path), String(), String(), nullptr, nullptr, nullptr, false,
                       false);
        CacheEntry *entry = cache->FindEntry(String(c.name));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(
            RunUntil([&] { return entry->received != CacheEntry::kNone && entry->received > 1u << 20; }))
            << c.path;
        // The writer takes nothing for a second: no write finishes while the file manager's
        // frame step does not run, however fast the disk.
        s64 most = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        {
            network.Update();
            most = std::max<s64>(most, Memory::GetAllocatedBytes() - before);
            usleep(2000);
        }
        EXPECT_LE(most, s64(kDownloadMemory)) << c.path;
        // Then the disk takes the bytes again, and the download goes on within the same bound.
        const u32 stalled = entry->received;
        ASSERT_TRUE(RunUntil(
            [&]
            {
                most = std::max<s64>(most, Memory::GetAllocatedBytes() - before);
                return entry->received > stalled + (16u << 20);
            }))
            << c.path;
        EXPECT_LE(most, s64(kDownloadMemory)) << c.path;
        // The download's own file beside the entry file holds the bytes in order behind its
        // header (the entry file is renamed from it only once the transfer has ended whole).
        const std::string written = loopback::ReadFile(DownloadFile(entry));
        ASSERT_GT(written.size(), entry->headerLength + (8u << 20)) << c.path;
        EXPECT_EQ(written.substr(0, 4), "QMC2") << c.path;
        const std::string cycle = EndlessCycle(c.path);
        size_t wrong = 0;
        for (size_t i = entry->headerLength; i < written.size(); ++i)
            wrong += written[i] != cycle[(i - entry->headerLength) % cycle.size()] ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << c.path;
        EXPECT_TRUE(cache->RemoveFile(String(c.name)));
        ASSERT_TRUE(
            RunUntil([&] { return network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0; }));
    }
}

TEST_F(CacheTransferTest, ALargeDownloadArrivesWholeThroughTheBoundedBufferWhenTheDiskStalls)
{
    const std::string served = loopback::Pattern(24 * 1024 * 1024 + 5, 21);
    loopback::WriteFile(folder + "/huge.bin", served);
    const s64 before = Memory::GetAllocatedBytes();
    cache->AddFile(String("Data/huge.bin"), URL("/file/huge.bin"), String(), String(), nullptr, nullptr,
                   nullptr, false, false);
    CacheEntry *entry = cache->FindEntry(String("Data/huge.bin"));
    ASSERT_TRUE(RunUntil([&] { return entry->received != CacheEntry::kNone && entry->received > 2u << 20; }));
    s64 most = 0;
    for (int frame = 0; frame < 250; ++frame)
    {
        network.Update();
        most = std::max<s64>(most, Memory::GetAllocatedBytes() - before);
        usleep(2000);
    }
    ASSERT_TRUE(RunUntil(
        [&]
        {
            most = std::max<s64>(most, Memory::GetAllocatedBytes() - before);
            return Status("Data/huge.bin") >= 1.0f;
        }));
    EXPECT_LE(most, s64(kDownloadMemory));
    EXPECT_TRUE(EntryData("Data/huge.bin") == served);
}

TEST_F(CacheTransferTest, ADownloadPastTheLargestEntryFileIsRefusedAndItsPartialFileDeleted)
{
    std::vector<std::string> warnings;
    static std::vector<std::string> *seen;
    seen = &warnings;
    Log::SetWarningCallback([](u32, const char *text) { seen->push_back(text); });
    struct Case
    {
        const char *path;
        const char *name;
        // The largest entry file; 0 keeps the real one.
        u32 limit;
        bool refused;
    };
    // The mid file is 65536 bytes; its entry file's header takes 53 more (its name, its ETag
    // as the server gives it and its length).
    for (const Case &c : {Case{"/endless", "Data/endless.bin", 3u << 20, true},
                          Case{"/endless-chunked", "Endless.qmk", 3u << 20, true},
                          Case{"/announced", "Data/announced.bin", 0, true},
                          Case{"/file/mid.bin", "Data/mid1.bin", 65536 + 53, false},
                          Case{"/file/mid.bin", "Data/mid2.bin", 65536 + 52, true}})
    {
        warnings.clear();
        cache->SetMaxEntryFileSize(c.limit ? c.limit : CacheManager::kMaxEntryFileSize);
        cache->AddFile(String(c.name), URL(c.path), String(), String(), nullptr, nullptr, nullptr, false,
                       false);
        ASSERT_TRUE(RunUntil([&] { return Status(c.name) < 0.0f || Status(c.name) >= 1.0f; })) << c.path;
        CacheEntry *entry = cache->FindEntry(String(c.name));
        ASSERT_TRUE(
            RunUntil([&] { return network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0; }));
        // A few more frames: no write of the old transfer may bring the file back.
        int frames = 0;
        RunUntil([&] { return ++frames == 20; });
        if (!c.refused)
        {
            EXPECT_FLOAT_EQ(Status(c.name), 1.0f) << c.name;
            EXPECT_TRUE(EntryData(c.name) == Served()) << c.name;
            EXPECT_TRUE(warnings.empty()) << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(Status(c.name), -2.0f) << c.name;
        EXPECT_NE(access(entry->path.GetBuffer(), F_OK), 0) << c.name << ": the partial file is gone";
        const std::string refusal =
            std::string("Cache : download of '") + c.name + "' refused : its data pass ";
        ASSERT_FALSE(warnings.empty()) << c.name;
        EXPECT_EQ(warnings[0].substr(0, refusal.size()), refusal) << warnings[0];
    }
    Log::SetWarningCallback(nullptr);
    // A refused entry is asked for again and arrives whole.
    cache->SetMaxEntryFileSize(CacheManager::kMaxEntryFileSize);
    cache->AddFile(String("Data/endless.bin"), URL("/file/mid.bin"), String(), String(), nullptr, nullptr,
                   nullptr, false, false);
    ASSERT_TRUE(RunUntil([&] { return Status("Data/endless.bin") >= 1.0f; }));
    EXPECT_TRUE(EntryData("Data/endless.bin") == Served());
}

TEST_F(CacheTransferTest, ADownloadRemovedWhileItsWritesWaitLeavesNoFileBehind)
{
    struct Case
    {
        const char *how;
        std::function<void(CacheManager *)> remove;
    };
    for (const Case &c :
         {Case{"RemoveFile", [](CacheManager *m) { m->RemoveFile(String("Data/endless.bin")); }},
          Case{"Empty", [](CacheManager *m) { m->Empty(); }}})
    {
        cache->AddFile(String("Data/endless.bin"), URL("/endless"), String(), String(), nullptr, nullptr,
                       nullptr, false, false);
        CacheEntry *entry = cache->FindEntry(String("Data/endless.bin"));
        ASSERT_TRUE(
            RunUntil([&] { return entry->received != CacheEntry::kNone && entry->received > 2u << 20; }))
            << c.how;
        // Every write so far ends; then, while the file manager's frame step (which starts
        // writes) does not run, the next bytes wait in its queue.
        testwait::Until([&] { return !files.Manager()->IsWriteQueued(entry->path); },
                        [&] { files.Manager()->Update(); });
        testwait::Until([&] { return files.Manager()->FindWriteRequest(entry->path) != nullptr; },
                        [&] { network.Update(); });
        ASSERT_NE(files.Manager()->FindWriteRequest(entry->path), nullptr) << c.how;
        const std::string path = entry->path.GetBuffer();
        c.remove(cache);
        ASSERT_TRUE(
            RunUntil([&] { return network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0; }))
            << c.how;
        int frames = 0;
        RunUntil([&] { return ++frames == 20; });
        EXPECT_NE(access(path.c_str(), F_OK), 0) << c.how << ": no queued write brings the file back";
    }
}

TEST_F(CacheTransferTest, StoredAndTemporaryEntriesUploadAndCopyLocally)
{
    Buffer bytes;
    const std::string content = loopback::Pattern(5000, 9);
    bytes.Append((u32)content.size(), content.data());
    ASSERT_TRUE(cache->StoreFile(String("Saves/slot.dat"), bytes));
    ASSERT_TRUE(cache->SendFile(String("Saves/slot.dat"), URL("/upload")));
    ASSERT_TRUE(RunUntil([&] { return cache->GetFileSendStatus(String("Saves/slot.dat")) >= 1.0f; }));
    const std::string request = loopback::RecordedRequest(log, 0);
    const size_t body = request.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    loopback::WriteFile(folder + "/upload.bin", request.substr(body + 4));
    const std::string type = "multipart/form-data; boundary=QuillFile";
    const std::string check =
        "python3 -c \"import email,sys;m=email.message_from_bytes(b'Content-Type: " + type +
        "\\r\\n\\r\\n'+open(sys.argv[1],'rb').read());p=m.get_payload()[0];"
        "sys.stdout.buffer.write(p.get_filename().encode()+b'|'+p.get_payload(decode=True))\" " +
        folder + "/upload.bin > " + folder + "/parsed.bin";
    ASSERT_EQ(std::system(check.c_str()), 0);
    EXPECT_TRUE(loopback::ReadFile(folder + "/parsed.bin") == "slot.dat|" + content);

    // A temporary entry goes as the form field "QMContent".
    ASSERT_TRUE(cache->StoreFile(String("Corvina@@Cache@@Temp/slot"), bytes));
    ASSERT_TRUE(cache->SendFile(String("Corvina@@Cache@@Temp/slot"), URL("/upload")));
    ASSERT_TRUE(RunUntil([&] { return !loopback::RecordedRequest(log, 1).empty(); }));
    const std::string form = loopback::RecordedRequest(log, 1);
    EXPECT_TRUE(form.size() > content.size() &&
                form.substr(form.size() - content.size() - 10) == "QMContent=" + content);

    // A "file://" target below the data path is a local copy; outside it fails.
    ASSERT_TRUE(cache->SendFile(String("Saves/slot.dat"), String("file://Out/copy.dat")));
    EXPECT_FLOAT_EQ(cache->GetFileSendStatus(String("Saves/slot.dat")), 1.0f);
    EXPECT_TRUE(loopback::ReadFile(files / "Out/copy.dat") == content);
    for (const char *target : {"file:///tmp/qel-outside.dat", "file://../outside.dat"})
    {
        EXPECT_FALSE(cache->SendFile(String("Saves/slot.dat"), String(target))) << target;
        EXPECT_FLOAT_EQ(cache->GetFileSendStatus(String("Saves/slot.dat")), -2.0f) << target;
    }
}

TEST_F(CacheTransferTest, ADownloadedTemporaryEntryInSeveralBuffersUploadsAndCopiesWhole)
{
    // 16384 bytes first, then, once they are in, the rest at once: more than a receive
    // buffer takes after them, so the entry holds its bytes in two.
    const std::string content = loopback::Pattern(FileManager::kStreamWindowSize + 200000, 17);
    loopback::WriteFile(folder + "/big.bin", content);
    const String name((std::string(Kernel::kCacheTemporaryPrefix) + "/big.bin").c_str());
    cache->AddFile(name, URL("/gate/big.bin"), String(), String(), nullptr, nullptr, nullptr, false, false);
    CacheEntry *entry = cache->FindEntry(name);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(RunUntil([&] { return entry->received == 16384; }));
    loopback::WriteFile(folder + "/open", "");
    loopback::WriteFile(folder + "/open2", "");
    ASSERT_TRUE(RunUntil([&] { return cache->GetFileStatus(name, false) >= 1.0f; }));
    ASSERT_GT(entry->buffers.count, 1u);

    ASSERT_TRUE(cache->SendFile(name, URL("/upload")));
    ASSERT_TRUE(RunUntil([&] { return cache->GetFileSendStatus(name) >= 1.0f; }));
    const std::string form = loopback::RecordedRequest(log, 1);
    const std::string field = "QMContent=" + content;
    EXPECT_TRUE(form.size() > field.size() && form.substr(form.size() - field.size()) == field)
        << form.size();

    ASSERT_TRUE(cache->SendFile(name, String("file://Out/big.bin")));
    EXPECT_TRUE(loopback::ReadFile(files / "Out/big.bin") == content);
}

TEST_F(CacheTransferTest, ASecondDownloadWithTheStoredHeadersEndsAtOnceAndWritesNothing)
{
    cache->SetCheckHeaders(true);
    kernel()->AddCacheFile(String("mid.bin"), URL("/dated/mid.bin"), String(), false);
    ASSERT_TRUE(RunUntil([&] { return Status("mid.bin") >= 1.0f; }));
    ASSERT_TRUE(EntryData("mid.bin") == Served());
    CacheEntry *entry = cache->FindEntry(String("mid.bin"));
    const std::string path = entry->path.GetBuffer();
    const std::string stored = loopback::ReadFile(path);
    struct stat first;
    ASSERT_EQ(stat(path.c_str(), &first), 0);

    // The answer carries the same Last-Modified, ETag and Content-Length: the request ends
    // at its header, before a byte of the slow body is taken, and the file stays as it was.
    kernel()->AddCacheFile(String("mid.bin"), URL("/dated/mid.bin"), String(), false);
    EXPECT_LT(Status("mid.bin"), 1.0f);
    ASSERT_TRUE(RunUntil([&] { return Status("mid.bin") >= 1.0f; }));
    EXPECT_EQ(entry->received, 0u);
    EXPECT_EQ(Requests().size(), 2u);
    ASSERT_TRUE(RunUntil([&] { return network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0; }));
    struct stat second;
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    EXPECT_TRUE(loopback::ReadFile(path) == stored);
    EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    EXPECT_EQ(second.st_ino, first.st_ino);
}

TEST_F(CacheTransferTest, ABrokenCachedPackIsDownloadedAgainFromTheAnswerAlreadyArriving)
{
    const std::string built =
        files.BuildPack("Served", {{"Games/Main.gam", loopback::Pattern(90000, 5), true},
                                   {"Resources/a.bin", loopback::Pattern(30000, 6), false}});
    ASSERT_FALSE(built.empty());
    const std::string pack = loopback::ReadFile(built);
    loopback::WriteFile(folder + "/pack.qmk", pack);
    cache->SetCheckHeaders(true);
    cache->AddFile(String("Main.qmk"), URL("/dated/pack.qmk"), String(), String(), nullptr, nullptr, nullptr,
                   false, false);
    ASSERT_TRUE(RunUntil([&] { return Status("Main.qmk") >= 1.0f; }));
    ASSERT_TRUE(EntryData("Main.qmk") == pack);
    const std::string path = cache->FindEntry(String("Main.qmk"))->path.GetBuffer();
    const u32 header = cache->FindEntry(String("Main.qmk"))->headerLength;

    struct Damage
    {
        const char *what;
        std::function<void(std::string &)> apply;
        // Whether the entry file is still taken for the entry when it is found again, its
        // header matching the answer (the pack check then finds the damage), or its length
        // gives the damage away.
        bool headerMatches;
    };
    const Damage damages[] = {
        // The same size as the answer announces, but the pack inside no longer reads.
        {"broken within its size",
         [&](std::string &bytes) { bytes.replace(header, 64, std::string(64, '\0')); }, true},
        // Its header and index read, but 64 bytes of an entry are not those written.
        {"an entry's bytes flipped",
         [&](std::string &bytes)
         {
             for (size_t i = 0; i < 64; ++i)
                 bytes[header + pack.size() / 2 + i] ^= 0xFF;
         },
         true},
        // Its end is gone.
        {"cut short", [&](std::string &bytes) { bytes.resize(header + pack.size() / 2); }, false},
    };
    for (const Damage &damage : damages)
    {
        std::string bytes = loopback::ReadFile(path);
        damage.apply(bytes);
        loopback::WriteFile(path, bytes);
        files.Manager()->UnloadFile(String(path.c_str()));
        // The next run: the entry file is found again, and with check headers on it is
        // revalidated by a download before it is used.
        cache->SetContext(String());
        cache->AddFile(String("Main.qmk"), URL("/dated/pack.qmk"), String(), String(), nullptr, nullptr,
                       nullptr, false, false);
        CacheEntry *entry = cache->FindEntry(String("Main.qmk"));
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(PakFile::CheckFile(String(path.c_str()), false, header)) << damage.what;
        if (damage.headerMatches)
        {
            EXPECT_EQ(entry->headerLength, header) << damage.what;
        }
        paktest::LogCapture captured;
        ASSERT_TRUE(RunUntil([&] { return Status("Main.qmk") >= 1.0f; })) << damage.what;
        if (damage.headerMatches)
        {
            EXPECT_TRUE(captured.Has(
                "Cache : the cached copy of 'Main.qmk' is damaged : it is deleted, to be downloaded again"))
                << damage.what;
        }
        EXPECT_EQ(entry->received, pack.size()) << damage.what << ": the whole body came again";
        EXPECT_TRUE(EntryData("Main.qmk") == pack) << damage.what;
        EXPECT_TRUE(PakFile::Validate(String(path.c_str()), false, entry->headerLength)) << damage.what;
    }
}

TEST_F(CacheTransferTest, ACompleteStreamIsReadToItsLastByteAndThenEnds)
{
    const u32 window = FileManager::kStreamWindowSize;
    const std::string served = loopback::Pattern(window + 100000, 12);
    loopback::WriteFile(folder + "/long.bin", served);
    cache->AddFile(String("Movies/long.bin"), URL("/file/long.bin"), String(), String(), nullptr, nullptr,
                   nullptr, true, false);
    ASSERT_TRUE(RunUntil([&] { return Status("Movies/long.bin") >= 1.0f; }));

    // Opened once the download is complete: the window is filled to the brim.
    File file;
    ASSERT_TRUE(file.OpenForRead("Movies/long.bin", true, " ", true, 0, true));
    file.Lock(true);
    ASSERT_EQ(file.GetSize(), window);
    std::string taken((const char *)file.GetData(), 10000);
    // A reader that takes little leaves less room than a whole run: the end still comes.
    file.DropFront(10000);
    file.Lock(false);
    ASSERT_TRUE(RunUntil(
        [&]
        {
            file.Lock(true);
            const bool refilled = file.GetSize() == window;
            file.Lock(false);
            return refilled;
        }));
    EXPECT_NE(file.GetSourceFlags() & File::kSourceStreamed, 0) << "bytes are still waiting";
    // The rest, taken as a movie takes it, until the stream ends.
    RunUntil(
        [&]
        {
            file.Lock(true);
            taken.append((const char *)file.GetData(), file.GetSize());
            file.DropFront(file.GetSize());
            const bool ended = (file.GetSourceFlags() & File::kSourceStreamed) == 0;
            file.Lock(false);
            return ended;
        });
    EXPECT_EQ(file.GetSourceFlags() & File::kSourceStreamed, 0);
    EXPECT_EQ(taken.size(), served.size());
    EXPECT_TRUE(taken == served);
}

TEST_F(CacheTransferTest, AStreamOpenedEarlyIsFedWhatArrivedAndDropsWhatComesAfterItCloses)
{
    const std::string served = loopback::Pattern(256 * 1024, 8);
    loopback::WriteFile(folder + "/clip.bin", served);
    cache->AddFile(String("Movies/clip.bin"), URL("/slow/clip.bin"), String(), String(), nullptr, nullptr,
                   nullptr, true, false);
    CacheEntry *entry = cache->FindEntry(String("Movies/clip.bin"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(RunUntil([&] { return entry->received > 0; }));

    // Opened for streaming while the download runs: it gets every byte received so far.
    const u32 early = entry->received;
    File file;
    ASSERT_TRUE(file.OpenForRead("Movies/clip.bin", true, " ", true, 0, true));
    EXPECT_TRUE(file.IsHookServed());
    // Under the file's lock: the file manager's thread sets the size as it refills.
    file.Lock(true);
    EXPECT_EQ(file.GetLogicalSize(), served.size());
    EXPECT_EQ(file.GetSize(), early);
    EXPECT_TRUE(std::string((const char *)file.GetData(), file.GetSize()) == served.substr(0, early));
    file.Lock(false);

    // Later bytes reach it through the file manager's refills, in order.
    u32 fed = 0;
    ASSERT_TRUE(RunUntil(
        [&]
        {
            file.Lock(true);
            fed = file.GetSize();
            file.Lock(false);
            return fed > early && entry->received >= 128 * 1024;
        }));
    file.Lock(true);
    fed = file.GetSize();
    EXPECT_TRUE(std::string((const char *)file.GetData(), fed) == served.substr(0, fed));
    file.Lock(false);

    // Once its file has closed, what arrives is counted and dropped while the entry holds
    // bytes. A stream that had drained its buffers (an emptied buffer may still be freed by
    // the file manager's next refill) keeps the first delivery after the close in a new one,
    // and drops the rest. The count received is read before the buffers: a delivery that
    // falls between the two readings is then on both sides of the bound.
    EXPECT_TRUE(file.Close());
    entry->lock.Lock();
    const u32 receivedAtClose = entry->received;
    entry->lock.Unlock();
    const u32 kept = Buffered(entry);
    ASSERT_TRUE(RunUntil([&] { return Status("Movies/clip.bin") >= 1.0f; }));
    EXPECT_EQ(entry->received, served.size());
    if (kept > 0)
        EXPECT_LE(Buffered(entry), kept);
    else
        EXPECT_LE(Buffered(entry), entry->received - receivedAtClose);
}

TEST_F(CacheTransferTest, AStreamReadAsItArrivesEndsWithItsLastByteOrWhenRemoved)
{
    // The file manager's thread refills the stream through the open hook on every pass
    // while the data callbacks change the same entry: the complete bit still ends the stream
    // once every byte was taken, the cancelled bit still ends a download, and receive
    // buffers the hook empties and frees never meet the callbacks' appends.
    loopback::WriteFile(folder + "/live.bin", loopback::Pattern(160 * 1024, 13));
    loopback::WriteFile(folder + "/long.bin", loopback::Pattern(FileManager::kStreamWindowSize + 300000, 14));
    const struct
    {
        const char *name;
        const char *url;
        bool removed;
    } cases[] = {
        {"Movies/live.bin", "/slow/live.bin", false},
        // 16 KB, then, once the stream is open, the rest at once: longer than a receive
        // buffer, so the stream takes bytes from several.
        {"Movies/long.bin", "/gate/long.bin", false},
        {"Movies/gone.bin", "/slow/live.bin", true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string served = loopback::ReadFile(folder + (std::strrchr(c.url, '/')));
        cache->AddFile(String(c.name), URL(c.url), String(), String(), nullptr, nullptr, nullptr, true,
                       false);
        CacheEntry *entry = cache->FindEntry(String(c.name));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(RunUntil([&] { return entry->received > 0; }));
        File file;
        ASSERT_TRUE(file.OpenForRead(c.name, true, " ", true, 0, true));
        loopback::WriteFile(folder + "/open", "");
        loopback::WriteFile(folder + "/open2", "");
        std::string taken;
        int frames = 0;
        ASSERT_TRUE(RunUntil(
            [&]
            {
                file.Lock(true);
                taken.append((const char *)file.GetData(), file.GetSize());
                file.DropFront(file.GetSize());
                const bool ended = (file.GetSourceFlags() & File::kSourceStreamed) == 0;
                file.Lock(false);
                if (c.removed && ++frames == 20)
                {
                    EXPECT_TRUE(cache->RemoveFile(String(c.name)));
                }
                return c.removed
                           ? frames > 20 && network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0
                           : ended;
            }));
        if (c.removed)
        {
            EXPECT_FLOAT_EQ(Status(c.name), -1.0f);
            EXPECT_LT(taken.size(), served.size());
        }
        else
        {
            EXPECT_FLOAT_EQ(Status(c.name), 1.0f);
            EXPECT_TRUE(taken == served) << taken.size();
        }
        EXPECT_TRUE(taken == served.substr(0, taken.size()));
        file.Close();
    }
}

namespace
{
// All the memory a stream read as it arrives may hold: a download's (the HTTP client's
// blocks, and the bytes the entry holds ahead of its reader: at most their bound and one
// piece) and the reading file's window.
constexpr u32 kStreamMemory = kDownloadMemory + FileManager::kStreamWindowSize;

s64 AllocatedSince(s64 before)
{
    return s64(Memory::GetAllocatedBytes()) - before;
}
} // namespace

TEST_F(CacheTransferTest, AStreamItsFileTakesGoesOnPastTheUnreadBoundInBoundedMemoryWithEveryByteInOrder)
{
    // A stream its file takes is never held to the bound on unread bytes: lowered here, it is
    // passed six times over.
    cache->SetMaxUnreadBytes(4u << 20);
    const char name[] = "Movies/endless.ogv";
    for (const char *path : {"/endless", "/endless-chunked", "/endless-long"})
    {
        SCOPED_TRACE(path);
        const std::string cycle = EndlessCycle(path);
        const s64 before = Memory::GetAllocatedBytes();
        cache->AddFile(String(name), URL(path), String(), String(), nullptr, nullptr, nullptr, true, false);
        CacheEntry *entry = cache->FindEntry(String(name));
        ASSERT_NE(entry, nullptr);
        File file;
        ASSERT_TRUE(file.OpenForRead(name, true, " ", true, 0, true));
        // The file takes at most 128 KiB a frame, slower than the loopback brings them, and
        // for 300 frames takes none (a movie paused); the loop stops early once the memory
        // plainly grows without a bound.
        size_t taken = 0;
        size_t wrong = 0;
        s64 most = 0;
        int frame = 0;
        ASSERT_TRUE(RunUntil(
            [&]
            {
                most = std::max(most, AllocatedSince(before));
                if (++frame < 50 || frame > 350)
                {
                    file.Lock(true);
                    const u32 count = std::min<u32>(file.GetSize(), 128 * 1024);
                    const char *bytes = (const char *)file.GetData();
                    for (u32 i = 0; i < count; ++i)
                        wrong += bytes[i] != cycle[(taken + i) % cycle.size()] ? 1 : 0;
                    taken += count;
                    file.DropFront(count);
                    file.Lock(false);
                }
                return taken >= (24u << 20) || most > 4 * s64(kStreamMemory);
            }));
        EXPECT_LE(most, s64(kStreamMemory));
        EXPECT_GE(taken, 24u << 20);
        EXPECT_EQ(wrong, 0u);
        EXPECT_GE(Status(name), 0.0f) << "the stream goes on";
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(cache->RemoveFile(String(name)));
        ASSERT_TRUE(
            RunUntil([&] { return network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0; }));
    }
}

TEST_F(CacheTransferTest, AStreamNoFileReadsAndATemporaryEntryAreRefusedPastTheUnreadBound)
{
    std::vector<std::string> warnings;
    static std::vector<std::string> *seen;
    seen = &warnings;
    Log::SetWarningCallback([](u32, const char *text) { seen->push_back(text); });
    const std::string temporary = std::string(Kernel::kCacheTemporaryPrefix) + "/";
    struct Case
    {
        std::string name;
        const char *path;
        bool stream;
        // The bound on unread bytes; 0 keeps the real one.
        u32 bound;
        bool refused;
    };
    const Case cases[] = {
        {"Movies/endless.ogv", "/endless", true, 4u << 20, true},
        {"Movies/chunked.ogv", "/endless-chunked", true, 4u << 20, true},
        {"Movies/long.ogv", "/endless-long", true, 4u << 20, true},
        {temporary + "endless.xml", "/endless", false, 0, true},
        {temporary + "chunked.xml", "/endless-chunked", false, 4u << 20, true},
        // Announced larger than the bound: refused at its header.
        {temporary + "long.xml", "/endless-long", false, 0, true},
        // The mid file is 65536 bytes: at the bound it arrives whole and waits for its
        // reader, one byte over it is refused.
        {"Movies/mid.ogv", "/file/mid.bin", true, 65536, false},
        {"Movies/mid2.ogv", "/file/mid.bin", true, 65535, true},
        {temporary + "mid.xml", "/file/mid.bin", false, 65536, false},
        {temporary + "mid2.xml", "/file/mid.bin", false, 65535, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const char *name = c.name.c_str();
        const u32 bound = c.bound ? c.bound : CacheManager::kMaxUnreadBytes;
        warnings.clear();
        cache->SetMaxUnreadBytes(bound);
        const s64 before = Memory::GetAllocatedBytes();
        s64 most = 0;
        cache->AddFile(String(name), URL(c.path), String(), String(), nullptr, nullptr, nullptr, c.stream,
                       false);
        ASSERT_TRUE(RunUntil(
            [&]
            {
                most = std::max(most, AllocatedSince(before));
                return Status(name) < 0.0f || Status(name) >= 1.0f ||
                       most > 2 * (s64(bound) + kDownloadMemory);
            }));
        EXPECT_LE(most, s64(bound) + kDownloadMemory);
        // A download that was not held to the bound ends here, before it takes any more.
        if (most > s64(bound) + kDownloadMemory)
            cache->RemoveFile(String(name));
        ASSERT_TRUE(
            RunUntil([&] { return network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0; }));
        CacheEntry *entry = cache->FindEntry(String(name));
        ASSERT_NE(entry, nullptr);
        if (!c.refused)
        {
            EXPECT_FLOAT_EQ(Status(name), 1.0f);
            EXPECT_EQ(Buffered(entry), 65536u);
            EXPECT_TRUE(warnings.empty());
            if (!c.stream)
            {
                File file;
                ASSERT_TRUE(file.OpenForRead(name, true, " ", true, 0, false));
                EXPECT_TRUE(std::string((const char *)file.GetData(), file.GetSize()) == Served());
                file.Close();
            }
            continue;
        }
        EXPECT_FLOAT_EQ(Status(name), -2.0f);
        EXPECT_EQ(Buffered(entry), 0u) << "its bytes are freed";
        // The closed request's blocks go at the next frames.
        EXPECT_TRUE(RunUntil([&] { return AllocatedSince(before) < s64(1u << 20); }))
            << AllocatedSince(before);
        const std::string refusal = "Cache : download of '" + c.name + "' refused : its unread data pass " +
                                    std::to_string(bound) + " bytes, the most an entry kept in memory holds";
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings[0], refusal);
    }
    Log::SetWarningCallback(nullptr);
}

TEST_F(CacheTransferTest, AStreamOpenedBeforeItsFirstByteIsFedOnlyWhileItsReaderDoesNotHoldIt)
{
    // Opened at status 0.0, before any byte has come (an endless body stays at 0.0): the
    // file manager's thread fills it through the open hook, and a reader that holds the
    // file's lock sees it unchanged meanwhile, however many bytes arrive.
    const char name[] = "Movies/early.ogv";
    const std::string cycle = EndlessCycle("/endless");
    cache->AddFile(String(name), URL("/endless"), String(), String(), nullptr, nullptr, nullptr, true, false);
    CacheEntry *entry = cache->FindEntry(String(name));
    ASSERT_NE(entry, nullptr);
    File file;
    ASSERT_TRUE(file.OpenForRead(name, true, " ", true, 0, true));
    file.Lock(true);
    const u32 sizeAtLock = file.GetSize();
    int frames = 0;
    const bool arrived = RunUntil([&] { return entry->received > (256u << 10) && ++frames > 50; });
    const u32 sizeBeforeUnlock = file.GetSize();
    file.Lock(false);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(sizeBeforeUnlock, sizeAtLock);

    // Once let go, it is fed in order.
    std::string taken;
    ASSERT_TRUE(RunUntil(
        [&]
        {
            file.Lock(true);
            taken.append((const char *)file.GetData(), file.GetSize());
            file.DropFront(file.GetSize());
            file.Lock(false);
            return taken.size() >= (2u << 20);
        }));
    size_t wrong = 0;
    for (size_t i = 0; i < taken.size(); ++i)
        wrong += taken[i] != cycle[i % cycle.size()] ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(cache->RemoveFile(String(name)));
    ASSERT_TRUE(RunUntil([&] { return network.GetHTTPConnectionManager()->GetActiveRequestCount() == 0; }));
}

TEST_F(CacheTransferTest, PausesThroughTheKernelLetOtherDownloadsPassAndResumeByRange)
{
    loopback::WriteFile(folder + "/other.bin", loopback::Pattern(5000, 4));
    kernel()->AddCacheFile(String("first.bin"), URL("/slow/mid.bin"), String(), false);
    for (int pause = 0; pause < 2; ++pause)
    {
        const f32 before = kernel()->GetCacheFileStatus(String("first.bin"));
        ASSERT_TRUE(
            RunUntil([&] { return kernel()->GetCacheFileStatus(String("first.bin")) > before + 0.05f; }));
        kernel()->PauseCacheFileReceiving(String("first.bin"));
        int frames = 0;
        RunUntil([&] { return ++frames == 20; });
        const f32 paused = kernel()->GetCacheFileStatus(String("first.bin"));
        EXPECT_GT(paused, 0.0f);
        EXPECT_LT(paused, 1.0f);
        if (pause == 0)
        {
            // One connection at a time, and still another download runs while the first waits.
            kernel()->AddCacheFile(String("other.bin"), URL("/file/other.bin"), String(), false);
            ASSERT_TRUE(RunUntil([&] { return kernel()->GetCacheFileStatus(String("other.bin")) >= 1.0f; }));
        }
        frames = 0;
        RunUntil([&] { return ++frames == 20; });
        EXPECT_FLOAT_EQ(kernel()->GetCacheFileStatus(String("first.bin")), paused) << "no byte while paused";
        kernel()->ResumeCacheFileReceiving(String("first.bin"));
    }
    ASSERT_TRUE(RunUntil([&] { return kernel()->GetCacheFileStatus(String("first.bin")) >= 1.0f; }));
    EXPECT_TRUE(EntryData("first.bin") == Served());
    EXPECT_EQ(network.GetHTTPConnectionManager()->GetMaxConnections(), 1);
    int ranges = 0;
    for (const std::string &request : Requests())
        ranges += request.find("\nRange: bytes=") != std::string::npos;
    EXPECT_EQ(ranges, 2) << "each resume asks for the rest";
}

TEST_F(CacheTransferTest, UploadsAndLocalCopiesReportTheirSendStatusThroughTheKernel)
{
    Buffer bytes;
    const std::string content = loopback::Pattern(40000, 11);
    bytes.Append((u32)content.size(), content.data());
    ASSERT_TRUE(kernel()->StoreCacheFile(String("slot.dat"), bytes));
    EXPECT_FLOAT_EQ(kernel()->GetCacheFileSendStatus(String("slot.dat")), -1.0f) << "nothing sent yet";

    ASSERT_TRUE(kernel()->SendCacheFile(String("slot.dat"), URL("/upload")));
    std::vector<f32> seen{kernel()->GetCacheFileSendStatus(String("slot.dat"))};
    ASSERT_TRUE(RunUntil(
        [&]
        {
            seen.push_back(kernel()->GetCacheFileSendStatus(String("slot.dat")));
            return seen.back() >= 1.0f || seen.back() < 0.0f;
        }));
    EXPECT_FLOAT_EQ(seen.front(), 0.0f);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]) << "the send status only rises";
    const std::string request = loopback::RecordedRequest(log, 0);
    EXPECT_NE(request.find("filename=\"slot.dat\""), std::string::npos);
    EXPECT_NE(request.find(content), std::string::npos);

    // A failed upload's status is -2.0.
    ASSERT_TRUE(kernel()->SendCacheFile(String("slot.dat"), URL("/nowhere")));
    ASSERT_TRUE(RunUntil([&] { return kernel()->GetCacheFileSendStatus(String("slot.dat")) < 0.0f; }));
    EXPECT_FLOAT_EQ(kernel()->GetCacheFileSendStatus(String("slot.dat")), -2.0f);

    // "file://" targets below the data path are local copies, made at once.
    struct Case
    {
        const char *target;
        bool written;
    };
    for (const Case &c :
         {Case{"file://Out/deep/copy.dat", true}, Case{"file://../outside.dat", false},
          Case{"file:///tmp/qel-outside-copy.dat", false}, Case{"file://Out/../../x.dat", false}})
    {
        EXPECT_EQ(kernel()->SendCacheFile(String("slot.dat"), String(c.target)), c.written) << c.target;
        EXPECT_FLOAT_EQ(kernel()->GetCacheFileSendStatus(String("slot.dat")), c.written ? 1.0f : -2.0f)
            << c.target;
    }
    EXPECT_TRUE(loopback::ReadFile(files / "Out/deep/copy.dat") == content);
    EXPECT_NE(access("/tmp/qel-outside-copy.dat", F_OK), 0);
}
