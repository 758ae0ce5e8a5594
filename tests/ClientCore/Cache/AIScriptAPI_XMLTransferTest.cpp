// The package "xml", from scripts and from a plug-in's engine API table, over the client's
// cache manager and HTTP client, against python3's http.server on 127.0.0.1 with a small
// POST handler: a document received and parsed, a text that does not parse, a missing file,
// and a document sent and read back by the server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/Native/NativeValues.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
// http.server's file handler, and a POST handler that keeps each body as upload-N.bin and
// its path as upload-N.path in the served folder; it answers /upload with an empty body and
// any other path with the file, as a GET would.
const char *const kXMLTransferServer = R"PY(
import os, sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
root = sys.argv[1]
uploads = [0]
class Handler(SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        with open(os.path.join(root, 'upload-%d.bin' % uploads[0]), 'wb') as f:
            f.write(body)
        with open(os.path.join(root, 'upload-%d.path' % uploads[0]), 'w') as f:
            f.write(self.path)
        uploads[0] += 1
        if not self.path.startswith('/upload'):
            return self.do_GET()
        self.send_response(200)
        self.send_header('Content-Length', '0')
        self.end_headers()
    def log_message(self, *args):
        pass
server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print('port %d' % server.server_address[1], flush=True)
server.serve_forever()
)PY";

class AIScriptAPI_XMLTransferTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        mkdir(Data("Cache").c_str(), 0755);
        network.Init(nullptr, nullptr);
        network.SetClientMode(1);
        cache = QEL_NEW(CacheManager, kMemCache);
        ASSERT_NE(cache, nullptr);
        cache->Init(&network, kernel);
        cache->SetContext(String());
        // Removals reach the cache manager through a recorder.
        remove = kernel->GetServices().cacheRemove;
        kernel->GetServices().cacheRemove.Set(RecordRemoval, this);
        InstallTestPackage();
        InstallApiModel({{"doc", Typed(AIVariable::kTypeXML)}});
        RegisterPackages({AIScriptAPI::GetXMLPackage()});
        ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&pluginTable));
        folder = loopback::MakeTempDir();
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(server.Start("python3 -u " + loopback::Script(folder, "serve.py", kXMLTransferServer) +
                                 " " + folder + " 2>/dev/null"));
    }
    void TearDown() override
    {
        network.GetHTTPConnectionManager()->Reset(false);
        QEL_DELETE(cache);
        std::system(("rm -rf " + folder).c_str());
        ScriptAPIFixture::TearDown();
    }
    std::string URL(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(server.port) + path;
    }
    // Runs the code in the user's instance, whose variable doc is the document; what it traced.
    std::string RunOne(const std::string &code)
    {
        const std::vector<std::string> traced = Run(userInstance, std::string(kTraceAsText) + code);
        return traced.size() == 1 ? traced[0] : "<" + std::to_string(traced.size()) + " lines>";
    }
    // Frames of the network, the file layer and the cache until the status leaves the range 0
    // to 1 or reaches 1; every value seen, first to last.
    std::vector<float> PollUntilDone(const std::function<float()> &status)
    {
        std::vector<float> seen;
        testwait::Until([&] { return seen.back() < 0.0f || seen.back() >= 1.0f; },
                        [&]
                        {
                            network.Update();
                            kernel->GetFileManager()->Update();
                            cache->Update();
                            seen.push_back(status());
                        },
                        testwait::kSeconds, 2000);
        return seen;
    }
    // The same with the status as a Lua expression of the document.
    std::vector<float> PollUntilDone(const std::string &status)
    {
        return PollUntilDone([&] { return std::stof(RunOne("trace ( " + status + " )")); });
    }
    // The callback of the identifier's slot, as a plug-in's table holds it, called with a new
    // handle on the document in the variable doc and then the values; its first result.
    QelX::AIVariable CallNative(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &tail)
    {
        std::vector<QelX::AIVariable> arguments = {
            NativeHandle(engine->CreateHandle(kAIHandleXML, Variable(userInstance, "doc").xml, false))};
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        QelX::AIVariable results[2];
        results[0].SetNil();
        const NativeAPICallback callback = pluginTable.GetSlot(PluginEngineAPITable::FindSlot(identifier));
        EXPECT_NE(callback, nullptr);
        if (callback)
        {
            EXPECT_EQ(callback(int(arguments.size()), arguments.data(), results), 1);
        }
        return results[0];
    }
    // The native status getter's number, -100 when it gives anything else.
    float NativeStatus(NativeAPIIdentifier identifier)
    {
        const QelX::AIVariable status = CallNative(identifier, {});
        return status.type == QelX::AIVariable::kTypeNumber ? status.numberValue : -100.0f;
    }

    static bool RecordRemoval(const String &name, void *user)
    {
        AIScriptAPI_XMLTransferTest *self = static_cast<AIScriptAPI_XMLTransferTest *>(user);
        self->removed.push_back(name.GetBuffer());
        return self->remove.Call(name);
    }
    // The temporary cache name of the document in the variable doc.
    std::string TransferName()
    {
        return "Corvina@@Cache@@Temp/" + std::to_string(Variable(userInstance, "doc").xml->GetUniqueToken()) +
               ".xml";
    }

    NetworkManager network;
    CacheManager *cache = nullptr;
    KernelServiceSlot<KernelCacheRemoveService> remove;
    std::vector<std::string> removed;
    loopback::Process server;
    std::string folder;
    PluginEngineAPITable pluginTable;
};
} // namespace

TEST_F(AIScriptAPI_XMLTransferTest, ADocumentIsReceivedParsedAndItsTemporaryFileRemoved)
{
    loopback::WriteFile(folder + "/scores.xml", "<scores><s n=\"ann\">12</s><s n=\"bob\">7</s></scores>");
    ASSERT_EQ(RunOne("trace ( xml.receive ( this.doc ( ), '" + URL("/scores.xml") + "' ) )"), "true");
    const std::vector<float> seen = PollUntilDone("xml.getReceiveStatus ( this.doc ( ) )");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1.0f);
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_TRUE(seen[i] >= 0.0f && seen[i] < 1.0f) << seen[i];
    EXPECT_EQ(RunOne("local r = xml.getRootElement ( this.doc ( ) ) trace ( xml.getElementName ( r ), "
                     "xml.getElementChildCount ( r ), xml.getAttributeValue ( xml.getElementAttributeAt ( "
                     "xml.getElementChildAt ( r, 1 ), 0 ) ), xml.getReceiveStatus ( this.doc ( ) ) )"),
              "scores 2 bob 1");
    EXPECT_EQ(removed, std::vector<std::string>{TransferName()}) << "the temporary file is removed once";
}

TEST_F(AIScriptAPI_XMLTransferTest, ATextThatDoesNotParseGivesMinusThreeUntilTheNextReceive)
{
    loopback::WriteFile(folder + "/broken.xml", "<scores><s>");
    loopback::WriteFile(folder + "/good.xml", "<good/>");
    ASSERT_EQ(RunOne("trace ( xml.receive ( this.doc ( ), '" + URL("/broken.xml") + "' ) )"), "true");
    const std::vector<float> seen = PollUntilDone("xml.getReceiveStatus ( this.doc ( ) )");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), -3.0f);
    size_t warnings = 0;
    for (const auto &line : log.channels)
        warnings += line.first == kLogLoading && line.second.rfind("Parse XML failed : ", 0) == 0;
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(removed, std::vector<std::string>{TransferName()}) << "the temporary file is removed once";
    // The status stays without asking the cache again: a cache without any service answers it.
    const auto status = kernel->GetServices().cacheStatus;
    kernel->GetServices().cacheStatus.Set(nullptr, nullptr);
    log.Clear();
    EXPECT_EQ(
        RunOne("trace ( xml.getReceiveStatus ( this.doc ( ) ), xml.getReceiveStatus ( this.doc ( ) ) )"),
        "-3 -3");
    EXPECT_TRUE(log.warnings.empty()) << log.warnings.front();
    kernel->GetServices().cacheStatus = status;

    // The next receive starts again.
    ASSERT_EQ(RunOne("trace ( xml.receive ( this.doc ( ), '" + URL("/good.xml") + "' ) )"), "true");
    EXPECT_EQ(PollUntilDone("xml.getReceiveStatus ( this.doc ( ) )").back(), 1.0f);
    EXPECT_EQ(RunOne("trace ( xml.toString ( xml.getRootElement ( this.doc ( ) ) ) )"), "<good/>");
}

TEST_F(AIScriptAPI_XMLTransferTest, AMissingFileGivesTheCachesFailure)
{
    ASSERT_EQ(RunOne("trace ( xml.receive ( this.doc ( ), '" + URL("/none.xml") + "' ) )"), "true");
    EXPECT_LT(PollUntilDone("xml.getReceiveStatus ( this.doc ( ) )").back(), 0.0f);
}

TEST_F(AIScriptAPI_XMLTransferTest, ADocumentIsSentAsTheCachesUploadOfItsText)
{
    ASSERT_EQ(
        RunOne(
            "local d = this.doc ( ) xml.createFromString ( d, '<note to=\"server\"><line>hi</line></note>' ) "
            "trace ( xml.send ( d, '" +
            URL("/upload") + "' ) )"),
        "true");
    EXPECT_EQ(PollUntilDone("xml.getSendStatus ( this.doc ( ) )").back(), 1.0f);
    // A temporary file goes as the form field "QMContent": the document's text after it.
    const std::string body = loopback::ReadFile(folder + "/upload-0.bin");
    const std::string text = "<note to=\"server\" >\t<line>hi</line>\r\n</note>";
    EXPECT_EQ(body, "QMContent=" + text);
}

// A plug-in sends a document: the server receives exactly the bytes the document writes (as
// the form field of a temporary file), and the native send status reaches 1.
TEST_F(AIScriptAPI_XMLTransferTest, APluginsSendUploadsExactlyTheDocumentsText)
{
    ASSERT_EQ(RunOne("trace ( xml.createFromString ( this.doc ( ), "
                     "'<note to=\"server\" n=\"1\"><line>hi there</line><!--c--><empty/></note>' ) )"),
              "true");
    Buffer written;
    ASSERT_TRUE(Variable(userInstance, "doc").xml->WriteToBuffer(&written));
    const std::string text(reinterpret_cast<const char *>(written.GetData()), written.GetSize());
    ASSERT_FALSE(text.empty());

    EXPECT_EQ(NativeDescribe(CallNative(kNativeAPI_xml_send, {NativeText(URL("/upload").c_str())})), "b1");
    const std::vector<float> seen = PollUntilDone([&] { return NativeStatus(kNativeAPI_xml_getSendStatus); });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1.0f);
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_TRUE(seen[i] >= 0.0f && seen[i] < 1.0f) << seen[i];
    EXPECT_EQ(loopback::ReadFile(folder + "/upload-0.bin"), "QMContent=" + text);
    EXPECT_EQ(loopback::ReadFile(folder + "/upload-0.path"), "/upload");
}

// A plug-in receives a document and polls it through the native callbacks until it is parsed:
// without a header the file is fetched plainly; with one the header goes with the request
// for the same path.
TEST_F(AIScriptAPI_XMLTransferTest, APluginsReceiveIsParsedByItsPolls)
{
    loopback::WriteFile(folder + "/scores.xml", "<scores><s n=\"ann\">12</s></scores>");
    loopback::WriteFile(folder + "/menu.xml", "<menu><item id=\"7\"/></menu>");
    const auto receiveStatus = [&] { return NativeStatus(kNativeAPI_xml_getReceiveStatus); };

    EXPECT_EQ(NativeDescribe(CallNative(kNativeAPI_xml_receive, {NativeText(URL("/scores.xml").c_str())})),
              "b1");
    EXPECT_EQ(PollUntilDone(receiveStatus).back(), 1.0f);
    EXPECT_EQ(RunOne("local r = xml.getRootElement ( this.doc ( ) ) trace ( xml.getElementName ( r ), "
                     "xml.getElementValue ( xml.getElementChildAt ( r, 0 ) ) )"),
              "scores 12");
    EXPECT_EQ(loopback::ReadFile(folder + "/upload-0.path"), "") << "no header, no form data";

    EXPECT_EQ(NativeDescribe(CallNative(kNativeAPI_xml_receive,
                                        {NativeText(URL("/menu.xml").c_str()), NativeText("who=plugin")})),
              "b1");
    EXPECT_EQ(PollUntilDone(receiveStatus).back(), 1.0f);
    EXPECT_EQ(RunOne("trace ( xml.toString ( xml.getRootElement ( this.doc ( ) ) ) )"),
              "<menu>\t<item id=\"7\" />\r\n</menu>");
    EXPECT_EQ(loopback::ReadFile(folder + "/upload-0.path"), "/menu.xml");
    EXPECT_EQ(loopback::ReadFile(folder + "/upload-0.bin"), "who=plugin");
    EXPECT_EQ(removed.size(), 2u) << "each transfer file is removed once it is parsed";
}
