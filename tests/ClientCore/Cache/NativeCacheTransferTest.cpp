// The native callbacks of the cache package over the client's cache manager and HTTP client,
// against python3's http.server on 127.0.0.1: a download followed to its end, the file's size
// and an image's width and height, its content, and a cancel that keeps a complete file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
// Binding to port 0 lets the system pick a free port, which the script prints and flushes before
// it serves; URL() then builds its addresses from server.port. A path that does not exist under
// the root gets a 404, and the missing-file check at the end of the first test depends on that.
const char *const kNativeCacheServer = R"PY(
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
root = sys.argv[1]
class Handler(SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def log_message(self, *args):
        pass
server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print('port %d' % server.server_address[1], flush=True)
server.serve_forever()
)PY";

class NativeCacheTransferTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        // The base fixture goes first, because the steps below use its Data() folder and its
        // kernel.
        ScriptAPIFixture::SetUp();
        mkdir(Data("Cache").c_str(), 0755);
        network.Init(nullptr, nullptr);
        network.SetClientMode(1);
        cache = QEL_NEW(CacheManager, kMemCache);
        ASSERT_NE(cache, nullptr);
        // The cache works through the network object, so network has to outlive it. It does:
        // TearDown deletes the cache, while network is a member and goes only with the fixture.
        cache->Init(&network, kernel);
        cache->SetContext(String());
        // Call() looks its callbacks up in this table, so it has to be filled before a test calls
        // anything.
        ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
        folder = loopback::MakeTempDir();
        ASSERT_FALSE(folder.empty());
        // The served folder also holds the script itself and is passed as its first argument, the
        // root. Files a test writes there later can be fetched without a restart.
        ASSERT_TRUE(server.Start("python3 -u " + loopback::Script(folder, "serve.py", kNativeCacheServer) +
                                 " " + folder + " 2>/dev/null"));
    }
    void TearDown() override
    {
        // The connections are reset while the cache that started the transfers still exists; only
        // then is the cache deleted.
        network.GetHTTPConnectionManager()->Reset(false);
        QEL_DELETE(cache);
        std::system(("rm -rf " + folder).c_str());
        ScriptAPIFixture::TearDown();
    }
    std::string URL(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(server.port) + path;
    }
    // The callback of the identifier's slot, called with the values; its first result.
    QelX::AIVariable Call(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &arguments)
    {
        // Zeroed results mean that a callback which stores nothing yields a zero value here, not
        // leftover stack contents.
        QelX::AIVariable results[4] = {};
        const NativeAPICallback callback = table.GetSlot(PluginEngineAPITable::FindSlot(identifier));
        // ASSERT_NE would not compile in a function that returns a value, so a missing callback is
        // recorded as a failure and the null check below skips the call.
        EXPECT_NE(callback, nullptr);
        if (callback)
            callback(int(arguments.size()), arguments.data(), results);
        return results[0];
    }
    static QelX::AIVariable Text(const char *text)
    {
        QelX::AIVariable value = {};
        value.SetStringValue(text);
        return value;
    }
    static QelX::AIVariable Number(f32 number)
    {
        QelX::AIVariable value = {};
        value.SetNumberValue(number);
        return value;
    }
    // Frames of the network, the file layer and the cache until the file's status leaves
    // [0, 1) ; the last status.
    f32 Download(const char *name, const std::string &path)
    {
        // The temporary string from URL() lives until the end of this full expression, so its
        // c_str() stays valid for the whole call.
        Call(kNativeAPI_cache_addStreamFile, {Text(name), Text(URL(path).c_str())});
        return WaitFor(name);
    }
    f32 WaitFor(const char *name)
    {
        // Zero lies inside [0, 1), so the end condition cannot hold before a frame has set a real
        // status.
        f32 status = 0.0f;
        // A negative status ends the wait as a failure, 1 or more as a complete file. If the wait
        // runs out first, the status returned is still in [0, 1) and fails both kinds of check the
        // tests make, equal to 1 and below 0.
        testwait::Until([&] { return status < 0.0f || status >= 1.0f; },
                        [&]
                        {
                            // The status is asked for last, after the network, the files and the
                            // cache have each had their turn, so it includes this frame's
                            // progress.
                            network.Update();
                            kernel->GetFileManager()->Update();
                            cache->Update();
                            status = Call(kNativeAPI_cache_getFileStatus, {Text(name)}).numberValue;
                        },
                        testwait::kSeconds, 2000);
        return status;
    }

    NetworkManager network;
    CacheManager *cache = nullptr;
    PluginEngineAPITable table;
    loopback::Process server;
    std::string folder;
};
} // namespace

TEST_F(NativeCacheTransferTest, ADownloadReachesItsEndWithItsPropertiesAndContent)
{
    const std::string text = "first line\nsecond line, the last";
    loopback::WriteFile(folder + "/notes.txt", text);
    const std::vector<u8> pixels(30 * 20 * 3, 0x40);
    // The buffer is sized by capacity, and the encoder reports the bytes it really used in length;
    // only those go into the file.
    std::vector<u8> tga(ImageUtils::GetTGAEncodedCapacity(30, 20, 3));
    u32 length = 0;
    ASSERT_TRUE(ImageUtils::EncodeTGA(30, 20, 3, pixels.data(), tga.data(), &length, false, false));
    loopback::WriteFile(folder + "/photo.tga",
                        std::string(reinterpret_cast<const char *>(tga.data()), length));

    EXPECT_EQ(Download("notes.txt", "/notes.txt"), 1.0f);
    EXPECT_EQ(Download("photo.tga", "/photo.tga"), 1.0f);
    // Property 6 is the size in bytes: 11 for the first line with its newline and 21 for the
    // second make 32. Properties 1 and 2 below are the image's width and height.
    EXPECT_EQ(Call(kNativeAPI_cache_getFileProperty, {Text("notes.txt"), Number(6)}).numberValue,
              f32(text.size()));
    EXPECT_EQ(Call(kNativeAPI_cache_getFileProperty, {Text("photo.tga"), Number(1)}).numberValue, 30.0f);
    EXPECT_EQ(Call(kNativeAPI_cache_getFileProperty, {Text("photo.tga"), Number(2)}).numberValue, 20.0f);
    const QelX::AIVariable content = Call(kNativeAPI_cache_getFileContentAsString, {Text("notes.txt")});
    // The type is asserted first, since building a std::string from a value that holds no string
    // could read a null pointer.
    ASSERT_EQ(content.type, QelX::AIVariable::kTypeString);
    EXPECT_EQ(std::string(content.stringValue), text);

    // A complete file stays when its receiving is cancelled.
    Call(kNativeAPI_cache_cancelFileReceiving, {Text("notes.txt")});
    EXPECT_EQ(Call(kNativeAPI_cache_getFileStatus, {Text("notes.txt")}).numberValue, 1.0f);
    EXPECT_EQ(std::string(Call(kNativeAPI_cache_getFileContentAsString, {Text("notes.txt")}).stringValue),
              text);
    // A missing file fails.
    EXPECT_LT(Download("none.txt", "/none.txt"), 0.0f);
}

// cache.addFile downloads the whole file under its name; the two callbacks only plug-ins have
// read it into the plug-in's buffer and store a buffer as a local file that reads back.
TEST_F(NativeCacheTransferTest, WholeFilesBetweenTheCacheAndAPluginsBuffer)
{
    const std::string text = "downloaded whole\n";
    loopback::WriteFile(folder + "/whole.txt", text);
    Call(kNativeAPI_cache_addFile, {Text("whole.txt"), Text(URL("/whole.txt").c_str())});
    EXPECT_EQ(WaitFor("whole.txt"), 1.0f);
    QelX::AIVariable buffer = {};
    buffer.type = QelX::AIVariable::kTypeHandle;
    // The text has 17 bytes and the buffer 25. The '#' filling shows whether the copy goes past
    // the content: index 17 must still hold '#', so not even a terminating zero is added.
    std::vector<char> copy(text.size() + 8, '#');
    buffer.pointerValue = copy.data();
    QelX::AIVariable copied = Call(kNativeAPI_cache_copyFileContent, {Text("whole.txt"), buffer});
    ASSERT_EQ(copied.type, QelX::AIVariable::kTypeBoolean);
    EXPECT_TRUE(copied.booleanValue);
    EXPECT_EQ(std::string(copy.data(), text.size()), text);
    EXPECT_EQ(copy[text.size()], '#');

    // The zero in the middle proves that the length given counts, not the end of a C string:
    // sizeof is 15, less the closing zero 14, where strlen would give 6.
    char bytes[] = "stored\0locally";
    buffer.pointerValue = bytes;
    const QelX::AIVariable stored =
        Call(kNativeAPI_cache_addFileFromBuffer, {Text("local.bin"), buffer, Number(f32(sizeof(bytes) - 1))});
    ASSERT_EQ(stored.type, QelX::AIVariable::kTypeBoolean);
    EXPECT_TRUE(stored.booleanValue);
    // No frames run between the store and this check: a file made from a buffer is complete at
    // once.
    EXPECT_EQ(Call(kNativeAPI_cache_getFileStatus, {Text("local.bin")}).numberValue, 1.0f);
    // Refilling wipes the first file's bytes, so the comparison below can only pass on what this
    // copy writes. The vector keeps its size, and 14 bytes fit in its 25.
    std::fill(copy.begin(), copy.end(), '#');
    buffer.pointerValue = copy.data();
    EXPECT_TRUE(Call(kNativeAPI_cache_copyFileContent, {Text("local.bin"), buffer}).booleanValue);
    EXPECT_EQ(std::string(copy.data(), sizeof(bytes) - 1), std::string(bytes, sizeof(bytes) - 1));
    EXPECT_EQ(Call(kNativeAPI_cache_getFileProperty, {Text("local.bin"), Number(6)}).numberValue,
              f32(sizeof(bytes) - 1));
}
