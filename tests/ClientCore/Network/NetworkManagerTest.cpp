// The network manager: URL utilities, the source page and referer, the pending warning
// handed over by a worker thread, reset, initialisation and the kernel's services.
#include "ClientCore/Network/NetworkManager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
// These tests drive a real NetworkManager against the fixture's kernel and judge it by what it
// returns, by the captured log, and by the state left in the environment and the kernel's server
// table. Each test starts from a manager that SetUp has initialised, passed to the game manager
// and given an empty log. Work handed to the manager, such as a pending warning or an HTTP
// request, moves on only when a test calls Update, so tests that wait for a result keep calling
// it. The last test also runs a local Python server and reads back the requests it recorded.
class NetworkManagerTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        network = new NetworkManager();
        ASSERT_TRUE(network->Init(kernel, &gameManager));
        gameManager.SetNetworkManager(network);
        // Lines logged while starting up are dropped here, because tests compare exact counts,
        // such as a single message after the first source page.
        log.Clear();
    }
    void TearDown() override
    {
        // The manager goes before the kernel is torn down, since its destructor takes its services
        // off that kernel. A test that has already deleted it sets the pointer to null, which
        // makes this delete do nothing.
        delete network;
        KernelFixture::TearDown();
    }

    GameManager gameManager;
    NetworkManager *network = nullptr;
};
} // namespace

TEST_F(NetworkManagerTest, URLsAndAddressesSplit)
{
    // URLs split as the HTTP client splits them (the whole table: HTTPRequestTextTest).
    String host;
    u32 port = 0;
    bool https = false;
    // The call returns false for this address and still fills all three outputs: the scheme is
    // matched whatever its case, and the absent port becomes 443.
    EXPECT_FALSE(NetworkManager::SplitURL(String("HTTPS://h/x"), host, port, https));
    EXPECT_STREQ(host.GetBuffer(), "h");
    EXPECT_EQ(port, 443u);
    EXPECT_TRUE(https);

    // A missing port gives the default 5354, while a port that is present but not a number gives
    // 0, as "h:abc" shows below. The two cases must stay distinct.
    NetworkManager::SplitHostPort(String("h"), host, port);
    EXPECT_STREQ(host.GetBuffer(), "h");
    EXPECT_EQ(port, 5354u);
    NetworkManager::SplitHostPort(String("h:abc"), host, port);
    EXPECT_STREQ(host.GetBuffer(), "h");
    EXPECT_EQ(port, 0u);
    NetworkManager::SplitHostPort(String("srv:6000"), host, port);
    EXPECT_STREQ(host.GetBuffer(), "srv");
    EXPECT_EQ(port, 6000u);

    // The local address is the machine's name or one of its private IPv4 addresses.
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte still ends a name that
    // gethostname cut short.
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    const String local = NetworkManager::GetLocalAddress();
    in_addr address;
    if (!local.IsEmpty() && !local.Equals(name))
    {
        ASSERT_EQ(inet_pton(AF_INET, local.GetBuffer(), &address), 1) << local.GetBuffer();
        // Host byte order puts the first octet in the top byte, which the shifts below rely on.
        const u32 value = ntohl(address.s_addr);
        EXPECT_TRUE((value >> 24) == 10 || (value >> 20) == 0xAC1 || (value >> 16) == 0xC0A8)
            << local.GetBuffer();
    }
}

TEST_F(NetworkManagerTest, RelativeURLsResolveAgainstTheBaseOrTheSourcePage)
{
    struct Case
    {
        const char *url;
        const char *base;
        const char *result;
    };
    // These cases must run before a source page is set: with an empty base the page would be used
    // instead, and "a.xml" would no longer come back unchanged.
    const Case withoutPage[] = {
        {"/x", "http://host/dir/", "http://host/x"},
        {"a.xml", "http://host/dir/", "http://host/dir/a.xml"},
        {"http://other/a.xml", "http://host/dir/", "http://other/a.xml"},
        {"file:///p/a.qmk", "", "file:///p/a.qmk"},
        {"a.xml", "", "a.xml"},
        // The root ends at the first "/" after the host, however short the host.
        {"/x", "http://a/dir/", "http://a/x"},
    };
    for (const Case &c : withoutPage)
        EXPECT_STREQ(network->ResolveURL(String(c.url), String(c.base)).GetBuffer(), c.result) << c.url;

    // Only the folder part counts as the base, so "a.xml" lands in /games/, while "/a.xml" goes to
    // the root and keeps port 8000. A base passed explicitly wins over the page.
    network->SetSourcePage(String("http://127.0.0.1:8000/games/QelMain.qmk"));
    EXPECT_STREQ(network->ResolveURL(String("a.xml"), String()).GetBuffer(),
                 "http://127.0.0.1:8000/games/a.xml");
    EXPECT_STREQ(network->ResolveURL(String("/a.xml"), String()).GetBuffer(), "http://127.0.0.1:8000/a.xml");
    EXPECT_STREQ(network->ResolveURL(String("a.xml"), String("http://b/")).GetBuffer(), "http://b/a.xml");
}

TEST_F(NetworkManagerTest, TheFirstHTTPPackURLSetsTheSourcePageAndTheReferer)
{
    EXPECT_STREQ(network->GetReferer().GetBuffer(), "localhost");
    // None of these may become the page: the first two are not plain http, and the third holds a
    // line break, which would begin a new header line if it were sent as the referer.
    for (const char *url : {"file:///home/u/app/native/QelMain.qmk", "https://h/secure/QelMain.qmk",
                            "http://h/a\r\nX-Injected: 1/QelMain.qmk"})
    {
        network->SetSourcePage(String(url));
        EXPECT_TRUE(network->GetSourcePage().IsEmpty()) << url;
        EXPECT_STREQ(network->GetReferer().GetBuffer(), "localhost") << url;
    }
    EXPECT_TRUE(log.channels.empty());

    // The scheme is accepted in capitals and kept as written; the text after the last slash is cut
    // off.
    network->SetSourcePage(String("HTTP://h:8000/games/QelMain.qmk"));
    EXPECT_STREQ(network->GetSourcePage().GetBuffer(), "HTTP://h:8000/games/");
    EXPECT_STREQ(network->GetHTTPConnectionManager()->GetSourcePage().GetBuffer(), "HTTP://h:8000/games/");
    EXPECT_STREQ(network->GetReferer().GetBuffer(), "HTTP://h:8000/games/");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.Logged(kLogNone, "change Source Page to HTTP://h:8000/games/ "));

    // The page is already set, so this call changes nothing and logs nothing: the message count
    // stays at 1.
    network->SetSourcePage(String("http://other/next/Pack.qmk"));
    EXPECT_STREQ(network->GetSourcePage().GetBuffer(), "HTTP://h:8000/games/");
    EXPECT_STREQ(network->GetReferer().GetBuffer(), "HTTP://h:8000/games/");
    EXPECT_EQ(log.messages.size(), 1u);
    // Forcing replaces it.
    network->ForceSourcePage(String("http://other/next/Pack.qmk"));
    EXPECT_STREQ(network->GetReferer().GetBuffer(), "http://other/next/");
}

TEST_F(NetworkManagerTest, APendingWarningIsLoggedOnceAndDropsTheServerAndSessionStates)
{
    NetworkEnvironment *environment = network->GetEnvironment();
    environment->serverState = 2;
    environment->sessionState = 1;
    network->Update();
    EXPECT_EQ(environment->serverState, 2u) << "nothing pending";

    network->SetPendingWarning("Proxy NetworkRequest Denied");
    // The first update takes the warning and the second finds none, so exactly one line is
    // expected.
    network->Update();
    network->Update();
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Proxy NetworkRequest Denied"});
    EXPECT_TRUE(log.Logged(kLogNetwork, "Proxy NetworkRequest Denied"));
    EXPECT_EQ(environment->serverState, 0u);
    EXPECT_EQ(environment->sessionState, 0u);

    // A worker thread leaves warnings while the main thread reads them: every logged line is
    // whole, and the last one left is logged.
    log.Clear();
    std::atomic<bool> done(false);
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                network->SetPendingWarning(i % 2 ? "Proxy NetworkRequest Denied" : "Another warning");
            // Set after the last hand-over, so the main loop cannot stop while warnings are still
            // being left.
            done = true;
        });
    while (!done)
        network->Update();
    worker.join();
    // The last warning may arrive after the loop's final update, so one more is needed once the
    // worker has ended.
    network->Update();
    ASSERT_FALSE(log.warnings.empty());
    // Fewer than 2000 lines is correct, as warnings left between two updates need not each be
    // logged; more would mean that one was logged twice.
    EXPECT_LE(log.warnings.size(), 2000u);
    for (const std::string &line : log.warnings)
        EXPECT_TRUE(line == "Proxy NetworkRequest Denied" || line == "Another warning") << line;
    // The last index is 1999, which is odd, so the worker's final text is this one.
    EXPECT_EQ(log.warnings.back(), "Proxy NetworkRequest Denied");
}

TEST_F(NetworkManagerTest, ResetForgetsTheEnvironmentButTheAuthenticationServer)
{
    // The order matters: a reset without notification leaves IsResetting true, and the second pass
    // shows that one with notification brings it back to false.
    for (bool notify : {false, true})
    {
        NetworkEnvironment *environment = network->GetEnvironment();
        // Every field gets a small non-zero value, so one that Reset missed would show. The sums
        // checked below can be 0 only if each part is 0.
        environment->status = 2;
        environment->serverState = environment->sessionState = 2;
        environment->currentServerKey = environment->currentSessionKey = 7;
        environment->environmentServerKey = environment->dataServerKey = 8;
        environment->authServerKey = 9;
        ASSERT_NE(environment->AddServer(CRC32::ComputeString("s")), nullptr);
        ASSERT_NE(environment->AddCookieHost(String("h.example.org"), String("a=1; ")), nullptr);
        NetworkServerTable *table = kernel->GetNetworkServerTable();
        ASSERT_NE(table->AddServer(String("s")), nullptr);
        table->status = 2;
        table->currentServer = table->currentSession = 5;
        table->currentServerStatus = table->currentSessionStatus = 2;
        table->currentPingDelay = table->averagePingDelay = 0.5f;

        network->Reset(notify);
        EXPECT_EQ(network->IsResetting(), !notify);
        EXPECT_EQ(environment->status, 0u);
        EXPECT_EQ(environment->serverState + environment->sessionState, 0u);
        EXPECT_EQ(environment->currentServerKey + environment->currentSessionKey, 0u);
        EXPECT_EQ(environment->environmentServerKey + environment->dataServerKey, 0u);
        // The one key that survives, so a later login without a URL can still find its server.
        EXPECT_EQ(environment->authServerKey, 9u);
        EXPECT_EQ(environment->GetServerCount(), 0u);
        EXPECT_EQ(environment->GetCookieHostCount(), 0u);
        EXPECT_EQ(table->keys.count, 0u);
        EXPECT_EQ(table->status + table->currentServer + table->currentSession, 0u);
        EXPECT_EQ(table->currentServerStatus + table->currentSessionStatus, 0u);
        EXPECT_EQ(table->currentPingDelay + table->averagePingDelay, 0.0f);
    }
}

TEST_F(NetworkManagerTest, InitRunsTwiceAndDestructionLeavesNoKernelServiceBehind)
{
    HTTPConnectionManager *http = network->GetHTTPConnectionManager();
    QMBINConnectionManager *qmbin = network->GetQMBINConnectionManager();
    ASSERT_NE(http, nullptr);
    ASSERT_NE(qmbin, nullptr);
    EXPECT_STREQ(qmbin->GetFrameMagic().GetBuffer(), "SMN3");
    // A second Init must keep the existing connection managers, because pointers taken from the
    // first one are compared below.
    EXPECT_TRUE(network->Init(kernel, &gameManager));
    EXPECT_EQ(network->GetHTTPConnectionManager(), http);
    EXPECT_EQ(network->GetQMBINConnectionManager(), qmbin);
    // The platform reports no proxy.
    EXPECT_STREQ(network->GetSocksHost().GetBuffer(), "");
    EXPECT_EQ(network->GetSocksPort(), 1080u);
    EXPECT_EQ(network->GetClientMode(), 0u);
    EXPECT_FALSE(network->ConnectionFailed());
    static int retries = 2;
    // The lambda captures nothing and so converts to a plain function pointer; its state travels
    // through the user pointer. Without a callback ConnectionFailed gave false, and with this one,
    // which returns 2 plus the code, it gives true.
    network->SetConnectionFailedCallback([](void *user, s32 code) { return *(int *)user + code; }, &retries);

    // Opening URLs reaches the HTTP client (which has no hook: nothing to see, no warning).
    kernel->OpenURL(String("http://h/"), String());
    EXPECT_TRUE(log.warnings.empty());
    // Every service is installed.
    EXPECT_TRUE(log.warnings.empty());
    EXPECT_TRUE(network->ConnectionFailed());

    NetworkManager other;
    // Initialised with neither kernel nor game manager, it gets another frame magic than the
    // fixture's manager, and it installs nothing on the fixture's kernel, as the warnings below
    // confirm.
    other.Init(nullptr, nullptr);
    EXPECT_STREQ(other.GetQMBINConnectionManager()->GetFrameMagic().GetBuffer(), "SMS3");

    delete network;
    network = nullptr;
    // The destructor also clears the game manager's pointer, which would otherwise dangle.
    EXPECT_EQ(gameManager.GetNetworkManager(), nullptr);
    log.Clear();
    kernel->OpenURL(String("http://h/"), String());
    kernel->CreateServer(5354);
    kernel->SearchForServers(5354);
    kernel->NetworkAuthenticate(String("http://h/"), String("l"), String("p"));
    kernel->NetworkDisconnect();
    // OpenURL has a warning text of its own and the other four services share one, hence 1 + 4 =
    // 5.
    EXPECT_EQ(log.warnings.size(), 5u);
    EXPECT_EQ(log.warnings[0], "OpenURL system not available...");
    EXPECT_EQ(LogCapture::Count(log.warnings, "Networking system not available..."), 4u);
}

namespace
{
// Counts the end of a request in the caller's counter, passed as user1. Either the done flag or a
// length of -2 counts as the end, and a call with both still adds only one.
s32 Finished(const void *, s32 length, u32, bool done, const char *, void *user1, void *)
{
    if (done || length == -2)
        *static_cast<int *>(user1) += 1;
    return done ? 0 : 1;
}
} // namespace

TEST_F(NetworkManagerTest, ServerCookiesComeBackToTheirHostAndModeZeroSendsNone)
{
    const std::string folder = loopback::MakeTempDir();
    const std::string requests = folder + "/log";
    mkdir(requests.c_str(), 0700);
    loopback::Process raw;
    ASSERT_TRUE(raw.Start("python3 -u " + loopback::Script(folder, "raw.py", loopback::kRawServer) + " " +
                          folder + " " + requests));
    const std::string base = "http://127.0.0.1:" + std::to_string(raw.port);
    HTTPConnectionManager *http = network->GetHTTPConnectionManager();
    int done = 0;
    auto get = [&](const std::string &path)
    {
        // The counter runs on across requests, so each one is awaited as a change from its value
        // here. Finishing one before starting the next also keeps the recorded numbers in order.
        const int before = done;
        ASSERT_TRUE(http->CreateGetRequest(String((base + path).c_str()), String(), Finished, &done, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        testwait::Until([&] { return done != before; }, [&] { network->Update(); }, testwait::kSeconds, 2000);
        ASSERT_EQ(done, before + 1) << path;
    };
    // The first Set-Cookie carries a path attribute: only names and values are kept.
    network->SetClientMode(1);
    get("/cookie");
    get("/nothing");
    // Requests are numbered from 0, so 1 is the "/nothing" that followed "/cookie". Each pair ends
    // in "; ", the last one included.
    EXPECT_NE(loopback::RecordedRequest(requests, 1).find("\r\nCookie: a=1; b=2; \r\n"), std::string::npos)
        << loopback::RecordedRequest(requests, 1);
    // A cookie filed again under its name replaces the old value.
    get("/cookie2");
    get("/nothing");
    // The replaced cookie moves to the end: a=1 is gone and a=3 comes after b=2.
    EXPECT_NE(loopback::RecordedRequest(requests, 3).find("\r\nCookie: b=2; a=3; \r\n"), std::string::npos)
        << loopback::RecordedRequest(requests, 3);

    network->SetClientMode(0);
    get("/cookie");
    get("/nothing");
    // Request 4 was answered with cookies again, yet request 5 carries none, because the client
    // mode is 0.
    EXPECT_EQ(loopback::RecordedRequest(requests, 5).find("Cookie"), std::string::npos);
    std::system(("rm -rf " + folder).c_str());
}
