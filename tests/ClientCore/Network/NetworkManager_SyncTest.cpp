// The network manager's synchronisation of the kernel's server table (T, what scripts read
// and write) with the network environment (E), frame by frame, and the kernel's services
// that create a server and disconnect.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/HighLevel/AI/MessageRecordBytes.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
using MessageRecordBytes::Bytes;
using MessageRecordBytes::Word;

class NetworkSyncTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        network = new NetworkManager();
        ASSERT_TRUE(network->Init(kernel, &gameManager));
        gameManager.SetNetworkManager(network);
        table = kernel->GetNetworkServerTable();
        e = network->GetEnvironment();
        qmbin = network->GetQMBINConnectionManager();
        log.Clear();
    }
    void TearDown() override
    {
        delete network;
        KernelFixture::TearDown();
    }
    static u32 Key(const char *name) { return NetworkServerTable::GetKey(String(name)); }
    // A server record of the environment under its name's key.
    NetworkHost *EnvironmentServer(const char *name)
    {
        NetworkHost *record = e->AddServer(Key(name));
        record->name = name;
        return record;
    }
    std::string Sent()
    {
        Buffer queue;
        qmbin->GetMainConnection()->CopySendQueue(queue);
        return Bytes(queue);
    }

    GameManager gameManager;
    NetworkManager *network = nullptr;
    NetworkServerTable *table = nullptr;
    NetworkEnvironment *e = nullptr;
    QMBINConnectionManager *qmbin = nullptr;
};
} // namespace

TEST_F(NetworkSyncTest, AServerThatScriptsNameIsConnectedAndAnUnknownOneDropped)
{
    // Each frame T's status becomes E's.
    for (u32 status : {2u, 3u, 0u})
    {
        e->status = status;
        table->status = 1;
        network->SyncServerTable();
        EXPECT_EQ(table->status, status);
    }

    // A server named by its address on an empty environment.
    ASSERT_NE(table->AddServer(String("127.0.0.5:6000")), nullptr);
    table->currentServer = Key("127.0.0.5:6000");
    table->currentServerStatus = 1;
    network->SyncServerTable();
    EXPECT_TRUE(log.Logged(kLogNone, "----- BuildHostName 127.0.0.5:6000 - "));
    const NetworkHost *record = e->FindServer(Key("127.0.0.5:6000"));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->host.GetBuffer(), "127.0.0.5");
    EXPECT_EQ(record->port, 6000u);
    EXPECT_EQ(e->currentServerKey, Key("127.0.0.5:6000"));
    EXPECT_EQ(e->serverState, 1u);
    EXPECT_EQ(table->currentServerStatus, 1u);
    ASSERT_NE(qmbin->GetMainConnection(), nullptr);
    EXPECT_STREQ(qmbin->GetMainConnection()->GetHost().GetBuffer(), "127.0.0.5");
    EXPECT_EQ(qmbin->GetMainConnection()->GetPort(), 6000);
    qmbin->StopThread();

    // T names a server while E holds as many others: nothing is copied, the request finds
    // no record and is dropped with a disconnection.
    table->RemoveAllServers();
    e->ClearServers();
    EnvironmentServer("127.0.0.6:7000");
    ASSERT_NE(table->AddServer(String("127.0.0.7:7000")), nullptr);
    table->currentServer = Key("127.0.0.7:7000");
    table->currentServerStatus = 1;
    network->SyncServerTable();
    EXPECT_EQ(e->FindServer(Key("127.0.0.7:7000")), nullptr);
    EXPECT_EQ(table->currentServer, 0u);
    EXPECT_EQ(e->currentServerKey, 0u);
    EXPECT_EQ(table->currentServerStatus, 0u);
    EXPECT_EQ(e->serverState, 0u);
    EXPECT_FALSE(qmbin->IsRunning());
    EXPECT_STREQ(qmbin->GetMainConnection()->GetHost().GetBuffer(), "");

    // Servers E learns appear in T under their names.
    EnvironmentServer("lan-a:5354");
    EnvironmentServer("lan-b:5354");
    network->SyncServerTable();
    for (const char *name : {"127.0.0.6:7000", "lan-a:5354", "lan-b:5354"})
    {
        const NetworkServer *server = table->FindServer(Key(name));
        ASSERT_NE(server, nullptr) << name;
        EXPECT_STREQ(server->name.GetBuffer(), name);
    }
}

// A server that scripts name with user information ("user:password@host:port") is looked for
// at its host, not at "user:password@host", and the log shows the information masked.
TEST_F(NetworkSyncTest, AServerNamedWithUserInformationIsReachedAtItsHost)
{
    u16 port = 0;
    const int listener = loopback::Listen(port, 4);
    ASSERT_GE(listener, 0);
    const std::string name = "player:secret@127.0.0.1:" + std::to_string(port);
    ASSERT_NE(table->AddServer(String(name.c_str())), nullptr);
    table->currentServer = Key(name.c_str());
    table->currentServerStatus = 1;
    network->SyncServerTable();
    EXPECT_TRUE(log.Logged(kLogNone, "----- BuildHostName ***@127.0.0.1:" + std::to_string(port) + " - "));
    const NetworkHost *record = e->FindServer(Key(name.c_str()));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->host.GetBuffer(), "127.0.0.1");
    EXPECT_EQ(record->port, port);
    // The player's link reaches the listener.
    pollfd ready = {listener, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 20000), 1);
    qmbin->StopThread();
    for (const auto &line : log.channels)
        EXPECT_EQ(line.second.find("secret"), std::string::npos) << line.second;
    ::close(listener);
}

TEST_F(NetworkSyncTest, ASessionWaitsForItsServerAndFollowsTheEnvironmentUntilJoined)
{
    qmbin->ResetLocalConnections();
    const u32 server = Key("127.0.0.1:5354");
    NetworkHost *record = EnvironmentServer("127.0.0.1:5354");
    ASSERT_TRUE(record->sessions.Add(Key("Default"), SessionInfo{String("Default"), 3}));
    table->AddServer(String("127.0.0.1:5354"));
    table->currentServer = server;
    e->currentServerKey = server;
    e->serverState = 1;
    table->currentServerStatus = 1;
    table->currentSession = Key("Default");
    table->currentSessionStatus = 1;

    // Requested before the server is connected: it waits.
    network->SyncServerTable();
    EXPECT_EQ(e->currentSessionKey, 0u);
    EXPECT_EQ(table->currentSessionStatus, 1u);
    EXPECT_EQ(Sent(), "");

    // Connected: T's sessions follow E's, and the session is announced (kind 1).
    e->serverState = 2;
    network->SyncServerTable();
    EXPECT_EQ(table->currentServerStatus, 2u);
    const NetworkSession *session = table->FindServer(server)->FindSession(Key("Default"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->userCount, 3u);
    EXPECT_EQ(e->currentSessionKey, Key("Default"));
    EXPECT_EQ(e->sessionState, 1u);
    EXPECT_EQ(table->currentSessionStatus, 1u);
    const std::string announce = "SMN3S" + Word(4 + 4 + 8) + Word(0) + Word(1) +
                                 Word(gameManager.GetGameIdentifier()) + Word(8) + std::string("Default", 8);
    EXPECT_EQ(Sent(), announce);

    // Joined: the session list stays, the ping delays still follow. A hello answer a quarter
    // of a second (on the advanced clock) after the hello sets the current delay and
    // averages it with the last average.
    e->sessionState = 2;
    record->sessions.values.items[0].userCount = 9;
    record->averagePingDelay = 0.5f;
    qmbin->RestartPingTimer();
    QMBINConnectionManager::AdvanceClock(0.25);
    const std::string answer = qmbintest::SystemFrame('S', 0, 512, "");
    ASSERT_TRUE(qmbin->GetMainConnection()->TakeReceived(u32(answer.size()), answer.data()));
    qmbin->Update();
    qmbin->Update();
    network->SyncServerTable();
    EXPECT_EQ(table->FindServer(server)->FindSession(Key("Default"))->userCount, 3u);
    EXPECT_EQ(table->currentSessionStatus, 2u);
    EXPECT_GE(table->currentPingDelay, 0.25f);
    EXPECT_LT(table->currentPingDelay, 0.5f);
    EXPECT_FLOAT_EQ(table->averagePingDelay, (0.5f + table->currentPingDelay) * 0.5f);

    // A session key of 0 leaves (kind 2).
    table->currentSession = 0;
    table->currentSessionStatus = 1;
    network->SyncServerTable();
    EXPECT_EQ(e->currentSessionKey, 0u);
    EXPECT_EQ(table->currentSessionStatus, 0u);
    EXPECT_EQ(Sent(), announce + "SMN3S" + Word(0) + Word(0) + Word(2));
}

TEST_F(NetworkSyncTest, ClearingTheEnvironmentURLKeepsTheDataServerAndPostsFormFields)
{
    table->environmentURL = "http://127.0.0.1/env";
    network->SyncServerTable();
    EXPECT_EQ(e->environmentServerKey, Key("http://127.0.0.1/env"));
    EXPECT_EQ(e->dataServerKey, Key("http://127.0.0.1/env"));
    EXPECT_STREQ(e->GetEnvironmentServerHost()->host.GetBuffer(), "http://127.0.0.1/env");
    gameManager.SetEnvironmentUploadMode(GameManager::kUploadXMLField);
    table->environmentURL.Clear();
    network->SyncServerTable();
    EXPECT_EQ(e->environmentServerKey, 0u);
    EXPECT_EQ(e->dataServerKey, Key("http://127.0.0.1/env"));
    EXPECT_EQ(gameManager.GetEnvironmentUploadMode(), u32(GameManager::kUploadFormFields));
}

TEST_F(NetworkSyncTest, TheKernelCreatesAServerAndDisconnects)
{
    // Without the manager behind them the services do nothing.
    e->status = 2;
    NetworkManager::OnOpenURL(String("http://127.0.0.1/"), String(), nullptr);
    NetworkManager::OnCreateServer(5354, nullptr);
    NetworkManager::OnSearchForServers(5354, nullptr);
    NetworkManager::OnAuthenticate(String("http://127.0.0.1/login"), String("l"), String("p"), nullptr);
    NetworkManager::OnDisconnect(nullptr);
    EXPECT_FALSE(qmbin->IsServing());
    EXPECT_FALSE(qmbin->IsRunning());
    EXPECT_EQ(e->status, 2u);
    EXPECT_EQ(network->GetHTTPConnectionManager()->GetActiveRequestCount(), 0u);
    e->status = 0;

    const u16 port = qmbintest::FreePort();
    kernel->CreateServer(port);
    ASSERT_TRUE(qmbin->IsServing()) << "port " << port;
    const std::string name =
        std::string(qmbin->GetListener()->GetHost().GetBuffer()) + ":" + std::to_string(port);
    for (const u32 key : {table->currentServer, e->currentServerKey})
        EXPECT_EQ(key, Key(name.c_str()));
    EXPECT_EQ(table->currentServerStatus, 2u);
    EXPECT_EQ(table->currentSessionStatus, 2u);
    ASSERT_NE(table->FindServer(Key(name.c_str())), nullptr);
    EXPECT_NE(table->FindServer(Key(name.c_str()))->FindSession(Key("Default")), nullptr);
    EXPECT_NE(e->FindServer(Key(name.c_str())), nullptr);

    table->environmentURL = "http://127.0.0.1/env";
    network->SyncServerTable();
    e->status = 2;
    kernel->NetworkDisconnect();
    EXPECT_FALSE(qmbin->IsServing());
    // The search started to cancel one ends at its first step.
    testwait::Until([&] { return !qmbin->IsRunning(); });
    EXPECT_FALSE(qmbin->IsRunning());
    EXPECT_EQ(qmbin->GetLANSearchPort(), -1);
    EXPECT_EQ(e->status, 0u);
    EXPECT_EQ(table->status, 0u);
    EXPECT_EQ(e->GetServerCount(), 0u);
    EXPECT_EQ(table->keys.count, 0u);
    EXPECT_EQ(table->currentServer, 0u);
    EXPECT_EQ(table->currentServerStatus, 0u);
    EXPECT_TRUE(table->environmentURL.IsEmpty());
    EXPECT_EQ(e->environmentServerKey, 0u);
}

namespace
{
std::vector<std::string> syncOpenedURLs;

int SyncRecordOpenedURL(const char *url, const char *target, void *)
{
    syncOpenedURLs.push_back(std::string(url) + " " + target);
    return 1;
}
} // namespace

TEST_F(NetworkSyncTest, TheKernelOpensURLsThroughTheHTTPClient)
{
    syncOpenedURLs.clear();
    network->GetHTTPConnectionManager()->SetOpenURLCallback(SyncRecordOpenedURL, nullptr);
    const struct
    {
        u32 clientMode;
        const char *url, *target, *opened;
    } cases[] = {
        {0, "http://127.0.0.1/a", "", "http://127.0.0.1/a _self"},
        {0, "http://127.0.0.1/b", "_blank", "http://127.0.0.1/b _blank"},
        {0, "file:///tmp/c", "", "file:///tmp/c _self"},
        {1, "file:///tmp/d", "", nullptr},
        {1, "http://127.0.0.1/e", "", "http://127.0.0.1/e _self"},
        {0, "", "_self", nullptr},
    };
    std::vector<std::string> expected;
    for (const auto &c : cases)
    {
        network->SetClientMode(c.clientMode);
        kernel->OpenURL(String(c.url), String(c.target));
        if (c.opened)
            expected.push_back(c.opened);
    }
    EXPECT_EQ(syncOpenedURLs, expected);
}

namespace
{
// The login server: each POST is written aside as "path\nCookie line\nbody"; the answer is
// the URL-encoded environment document of a game server, the authentication server with
// the session text "tok", and the local user 42 ("INVALID" for the login "bad"). The login
// "error" is answered with a server error, "garbage" with a text that is no document, and
// "silent" never.
const char *kLoginServer = R"PY(
import os, sys, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
folder = sys.argv[1]
count = [0]
class Handler(BaseHTTPRequestHandler):
    def answer(self, code, payload):
        self.send_response(code)
        self.send_header('Content-Length', str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0))).decode('latin-1')
        cookie = self.headers.get('Cookie')
        name = os.path.join(folder, 'login-%03d.txt' % count[0])
        count[0] += 1
        with open(name + '.part', 'w') as f:
            f.write(self.path + '\n' + ('' if cookie is None else 'Cookie: ' + cookie) + '\n' + body)
        os.replace(name + '.part', name)
        port = self.server.server_address[1]
        login = urllib.parse.parse_qs(body).get('LOGIN')
        if login == ['error']:
            return self.answer(500, b'down for maintenance')
        if login == ['garbage']:
            return self.answer(200, b'Service%20unavailable')
        if login == ['silent']:
            time.sleep(3600)
        user = 'INVALID' if login == ['bad'] else '42'
        doc = ('<R><N><SS n="127.0.0.1:%d" u="127.0.0.1:%d"/><AS u="http://127.0.0.1:%d/login" s="tok"/></N>'
               '<U><L idu="%s"/></U></R>' % (port, port, port, user))
        self.answer(200, urllib.parse.quote(doc).encode())
    def log_message(self, *args):
        pass
server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print('port %d' % server.server_address[1], flush=True)
server.serve_forever()
)PY";

class NetworkLoginTest : public qmbintest::GameFixture
{
  protected:
    void SetUp() override
    {
        qmbintest::GameFixture::SetUp();
        folder = loopback::MakeTempDir();
        TestTempDir::WriteFile(folder + "/login.py", kLoginServer);
        ASSERT_TRUE(server.Start("python3 " + folder + "/login.py " + folder));
        base = "http://127.0.0.1:" + std::to_string(server.port);
        // Cookies are sent by players (client mode not 0).
        network.SetClientMode(1);
        table = kernel->GetNetworkServerTable();
        e = network.GetEnvironment();
    }
    void TearDown() override
    {
        std::system(("rm -rf " + folder).c_str());
        qmbintest::GameFixture::TearDown();
    }
    // The n-th request the server received, waiting for it while frames run ("" when none
    // came).
    std::string Request(int n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/login-%03d.txt", n);
        const std::string path = folder + name;
        if (!testwait::Until([&] { return ::access(path.c_str(), F_OK) == 0; }, [&] { network.Update(); },
                             testwait::kSeconds, 2000))
            return "";
        return TestTempDir::ReadFile(path);
    }
    // Frames until the kernel's table shows a status other than pending.
    u32 Settled()
    {
        testwait::Until([&] { return e->status != 1 && table->status == e->status; },
                        [&] { network.Update(); }, testwait::kSeconds, 2000);
        return table->status;
    }

    std::string folder;
    std::string base;
    loopback::Process server;
    NetworkServerTable *table = nullptr;
    NetworkEnvironment *e = nullptr;
};
} // namespace

TEST_F(NetworkLoginTest, TheLoginPostsEncodedCredentialsAndTheAnswerAuthenticates)
{
    // Credentials that would change the fields or add headers are sent form-encoded.
    kernel->NetworkAuthenticate(String((base + "/login").c_str()), String("a&b=c"),
                                String("p%+ \r\n\r\nX: y"));
    EXPECT_EQ(table->status, 1u);
    EXPECT_EQ(Request(0), "/login\n\nLOGIN=a%26b%3Dc&PWD=p%25%2B+%0D%0A%0D%0AX%3A+y");
    EXPECT_EQ(Settled(), 2u);
    EXPECT_EQ(e->status, 2u);
    const std::string name = "127.0.0.1:" + std::to_string(server.port);
    EXPECT_NE(table->FindServer(NetworkServerTable::GetKey(String(name.c_str()))), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoading, "Local User : 42"));
    EXPECT_EQ(game->GetDefaultUserID(), 42u);

    // Without a URL the known authentication server is asked, with its session text; letters
    // and digits go unchanged.
    kernel->NetworkAuthenticate(String(), String("user1"), String("pw2"));
    EXPECT_EQ(Request(1), "/login\nCookie: tok\nLOGIN=user1&PWD=pw2");
    EXPECT_EQ(Settled(), 2u);

    // A relative URL resolves against the source page; the session text of the
    // authentication server is not sent to another host.
    network.ForceSourcePage(String(("http://localhost:" + std::to_string(server.port) + "/site/").c_str()));
    kernel->NetworkAuthenticate(String("login"), String("user1"), String("pw2"));
    EXPECT_EQ(Request(2), "/site/login\n\nLOGIN=user1&PWD=pw2");
    EXPECT_EQ(Settled(), 2u);

    // A refused user leaves the status at none.
    kernel->NetworkAuthenticate(String((base + "/login").c_str()), String("bad"), String("x"));
    EXPECT_NE(Request(3), "");
    EXPECT_EQ(Settled(), 0u);
}

TEST_F(NetworkLoginTest, ALoginWithoutURLOrServerSendsNothing)
{
    e->status = 3;
    kernel->NetworkAuthenticate(String(), String("user1"), String("pw2"));
    EXPECT_EQ(table->status, 1u) << "the kernel's pending status";
    network.Update();
    EXPECT_EQ(table->status, 3u) << "E's status copied back";
    for (int i = 0; i < 50; ++i)
    {
        network.Update();
        usleep(2000);
    }
    EXPECT_NE(::access((folder + "/login-000.txt").c_str(), F_OK), 0);
}

TEST_F(NetworkLoginTest, AFailedGarbledOrSilentLoginEndsRefused)
{
    const std::string url = base + "/login";
    const struct
    {
        const char *login;
        // The warning on the loading channel that ends the login ("" ends the comparison:
        // the parser's own text follows).
        std::string warning;
        bool silent;
    } cases[] = {
        {"error", url + " failed", false},
        {"garbage", "incomplete XML : ", false},
        {"silent", url + " timeout", true},
    };
    int sent = 0;
    for (const auto &c : cases)
    {
        log.Clear();
        kernel->NetworkAuthenticate(String(url.c_str()), String(c.login), String("pw"));
        EXPECT_EQ(Request(sent++), "/login\n\nLOGIN=" + std::string(c.login) + "&PWD=pw") << c.login;
        if (c.silent)
        {
            // Accepted and unanswered: pending until 20 s of silence have passed.
            for (int i = 0; i < 50; ++i)
                network.Update();
            EXPECT_EQ(table->status, 1u);
            HTTPConnectionManager::AdvanceClock(21.0);
        }
        EXPECT_EQ(Settled(), 0u) << c.login;
        EXPECT_EQ(e->status, 0u) << c.login;
        EXPECT_EQ(table->keys.count, 0u) << c.login;
        bool warned = false;
        for (const auto &line : log.channels)
            warned = warned || (line.first == kLogLoading && line.second.rfind(c.warning, 0) == 0);
        EXPECT_TRUE(warned) << c.login;
        EXPECT_NE(game->GetDefaultUserID(), 42u) << c.login;
    }
}
