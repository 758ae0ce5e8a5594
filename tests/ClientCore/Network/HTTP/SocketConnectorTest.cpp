// SocketConnector: attempts that end without ever waiting, each within its time limit,
// against real loopback listeners: one that accepts, a closed port, one whose full accept
// queue drops every attempt, and a proxy that accepts and never answers.
#include "ClientCore/Network/HTTP/SocketConnector.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
// A listener the kernel completes connections for; nothing ever reads them.
struct Listener
{
    Listener() : fd(loopback::Listen(port)) {}
    ~Listener() { ::close(fd); }
    u16 port = 0;
    int fd = -1;
};

u16 ClosedPort()
{
    Listener gone;
    const u16 port = gone.port;
    return port;
}

// Steps at the same moment of the attempt's clock until it is no longer pending (the kernel
// and the lookup thread move on meanwhile, in real time).
SocketConnector::Result StepUntilDone(SocketConnector &connector, f64 now)
{
    SocketConnector::Result result = SocketConnector::kPending;
    testwait::Until([&] { return (result = connector.Step(now)) != SocketConnector::kPending; });
    return result;
}
} // namespace

TEST(SocketConnectorTest, AnAttemptConnectsOrFailsWithoutWaiting)
{
    Listener listening;
    const struct
    {
        const char *what;
        const char *host;
        u16 port;
        SocketConnector::Result result;
    } cases[] = {
        {"a listening port", "127.0.0.1", listening.port, SocketConnector::kConnected},
        {"a name looked up on a thread of its own", "localhost", listening.port, SocketConnector::kConnected},
        {"a closed port", "127.0.0.1", ClosedPort(), SocketConnector::kFailed},
        {"no host", "", listening.port, SocketConnector::kFailed},
    };
    for (const auto &c : cases)
    {
        SocketConnector connector;
        connector.Start(String(c.host), c.port, String(), 0, 0.0);
        EXPECT_EQ(StepUntilDone(connector, 0.0), c.result) << c.what;
        const s32 socket = connector.TakeSocket();
        EXPECT_EQ(socket >= 0, c.result == SocketConnector::kConnected) << c.what;
        EXPECT_FALSE(connector.IsActive()) << c.what;
        if (socket >= 0)
            ::close(socket);
    }
}

TEST(SocketConnectorTest, AnAttemptThatIsDroppedEndsAtItsTimeLimit)
{
    loopback::FullListener dropping;
    ASSERT_TRUE(dropping.Open());
    SocketConnector connector;
    connector.Start(String("127.0.0.1"), dropping.port, String(), 0, 100.0);
    EXPECT_EQ(connector.Step(100.0), SocketConnector::kPending);
    short events = 0;
    EXPECT_GE(connector.GetPollSocket(events), 0) << "the socket to wait on";
    EXPECT_EQ(events, POLLOUT);
    EXPECT_EQ(connector.Step(100.0 + SocketConnector::kConnectSeconds - 0.1), SocketConnector::kPending);
    EXPECT_EQ(connector.Step(100.0 + SocketConnector::kConnectSeconds + 0.1), SocketConnector::kFailed);
    EXPECT_FALSE(connector.IsActive());
}

TEST(SocketConnectorTest, TheWholeProxyExchangeHasOneTimeLimit)
{
    // A proxy that takes the connection and never answers, and one that drops it.
    Listener silent;
    loopback::FullListener dropping;
    ASSERT_TRUE(dropping.Open());
    for (const u16 proxyPort : {silent.port, dropping.port})
    {
        SCOPED_TRACE(proxyPort == silent.port ? "silent proxy" : "dropping proxy");
        SocketConnector connector;
        connector.Start(String("127.0.0.1"), ClosedPort(), String("127.0.0.1"), proxyPort, 0.0);
        // The direct attempt is refused at once: the exchange with the proxy starts at 5 s.
        for (int i = 0; i < 200 && connector.Step(5.0) == SocketConnector::kPending; ++i)
        {
            short events = 0;
            const s32 socket = connector.GetPollSocket(events);
            if (proxyPort == silent.port && events == POLLIN)
                break;
            pollfd entry = {socket, events, 0};
            ::poll(&entry, 1, 5);
        }
        EXPECT_EQ(connector.Step(5.0 + SocketConnector::kProxySeconds - 0.1), SocketConnector::kPending);
        EXPECT_EQ(connector.Step(5.0 + SocketConnector::kProxySeconds + 0.1), SocketConnector::kFailed);
    }
}

TEST(SocketConnectorTest, ACancelledAttemptLeavesItsLookupToEndAlone)
{
    Listener listening;
    for (int i = 0; i < 20; ++i)
    {
        SocketConnector connector;
        connector.Start(String("localhost"), listening.port, String(), 0, 0.0);
        if (i % 2)
            connector.Step(0.0);
        connector.Cancel();
        EXPECT_FALSE(connector.IsActive());
        EXPECT_EQ(connector.Step(0.0), SocketConnector::kFailed) << "nothing under way";
    }
}
