// Cache transfers through the HTTP client against a raw recording server on 127.0.0.1:
// downloads into entry files, pause and resume, removal during a download, 404, and
// uploads of stored and temporary entries (read back by Python's email parser).
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"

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
        network.GetHTTPConnectionManager()->Reset(false);
        QEL_DELETE(cache);
        std::system(("rm -rf " + folder).c_str());
    }
    String URL(const std::string &path) const
    {
        return String(("http://127.0.0.1:" + std::to_string(raw.port) + path).c_str());
    }
    bool RunUntil(const std::function<bool()> &condition)
    {
        for (int frame = 0; frame < 5000; ++frame)
        {
            network.Update();
            files.Manager()->Update();
            if (condition())
                return true;
            usleep(2000);
        }
        return false;
    }
    f32 Status(const char *name) { return cache->GetFileStatus(String(name), false); }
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
    ASSERT_TRUE(RunUntil([&] { return Status("Data/mid.bin") >= 1.0f; }));
    const std::string data = EntryData("Data/mid.bin");
    EXPECT_EQ(loopback::ReadFile(cache->FindEntry(String("Data/mid.bin"))->path.GetBuffer()).substr(0, 4),
              "QMC2");
    EXPECT_EQ(data.size(), Served().size());
    EXPECT_TRUE(data == Served());
    // The rest came by a range request.
    EXPECT_NE(loopback::RecordedRequest(log, 1).find("\nRange: bytes="), std::string::npos)
        << loopback::RecordedRequest(log, 1);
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
