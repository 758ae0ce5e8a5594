// The multiplayer connections' sockets on 127.0.0.1: the listener, a client that connects and
// sends frames the accepted side receives, host changes, and the SOCKS4 proxy (a python3
// relay) used only when the peer cannot be reached directly.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/HTTP/SocketConnector.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/QMBIN/QMBINFrameBytes.h"
#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

using namespace qmbintest;
using qmbinbytes::HeardFrame;
using qmbinbytes::HeardFrames;
using qmbinbytes::HeardKind;
using qmbinbytes::ReadAll;

namespace
{
class QMBINSocketTest : public GameFixture
{
  protected:
    // Polls every millisecond until the condition holds: a slow or busy machine (or a
    // sanitizer build) takes longer than the few milliseconds these steps need, and nothing
    // waits longer than the condition does.
    bool Until(const std::function<bool()> &condition) { return testwait::Until(condition); }
    QMBINConnection *ServeOnePeer(int &peer, int receiveBuffer);
    // Starts `client` towards a plain listener of the test's own on 127.0.0.1, which plays its
    // server: the listener in `server`, the accepted side (non-blocking) in `fd`.
    bool ConnectToPlainServer(QMBINConnectionManager &client, int &server, int &fd)
    {
        u16 port = 0;
        server = loopback::Listen(port, 8);
        if (server < 0)
            return false;
        client.SetNetworkManager(&network);
        client.Connect(String("127.0.0.1"), port);
        return Until([&] { return (fd = ::accept4(server, nullptr, nullptr, SOCK_NONBLOCK)) >= 0; });
    }
    // A listener on a free port and a client connected to it, with the accepted side.
    void Pair(QMBINConnection *&listener, QMBINConnection *&client, QMBINConnection *&accepted)
    {
        listener = connections->CreateConnection();
        const u16 port = FreePort();
        ASSERT_TRUE(listener->Listen(port));
        client = connection;
        client->SetHost(String("127.0.0.1"), port);
        ASSERT_TRUE(client->Open());
        s32 fd = -1;
        ASSERT_TRUE(Until([&] { return (fd = listener->AcceptPending()) >= 0; }));
        accepted = connections->CreateConnection();
        accepted->SetOutgoing(false);
        accepted->SetSocket(fd);
    }
};
} // namespace

TEST_F(QMBINSocketTest, AListenerOpensOnAValidPortOnly)
{
    QMBINConnection *listener = connections->CreateConnection();
    EXPECT_FALSE(listener->Listen(0));
    EXPECT_TRUE(log.Logged(kLogNetwork, "Cannot create listener  : invalid port."));
    EXPECT_EQ(LogCapture::Count(log.Warnings(), "Cannot create listener  : invalid port."), 1u);
    EXPECT_FALSE(listener->IsConnected()) << "no socket";
    const u16 port = FreePort();
    ASSERT_TRUE(listener->Listen(port));
    EXPECT_TRUE(log.Logged(kLogNetwork, "Server created on port " + std::to_string(port) + "."));
    EXPECT_EQ(listener->GetHost().Compare(NetworkManager::GetLocalAddress(), true), 0);
}

TEST_F(QMBINSocketTest, FramesGoFromAClientToTheAcceptedSideInOrder)
{
    QMBINConnection *listener = nullptr, *client = nullptr, *accepted = nullptr;
    Pair(listener, client, accepted);
    std::string want;
    for (u32 i = 0; i < 200; ++i)
    {
        ASSERT_TRUE(client->QueueSystemMessage(i % 2 ? 16 : 32, local, 0, false));
        want += SystemFrame('S', local, i % 2 ? 16 : 32, i % 2 ? Word(6) : "");
    }
    std::string got;
    ASSERT_TRUE(Until(
        [&]
        {
            client->SendStep();
            accepted->ReceiveStep();
            if (accepted->Collect(QMBINConnection::kInputSystem))
            {
                got += Bytes(accepted->GetInput(QMBINConnection::kInputSystem));
                accepted->GetInput(QMBINConnection::kInputSystem).Empty(false);
            }
            return got.size() >= want.size();
        }));
    EXPECT_TRUE(got == want);
    EXPECT_FALSE(client->HasFailed());
    EXPECT_FALSE(accepted->HasFailed());

    // The same host and port keep the socket; another closes it.
    log.Clear();
    const s32 socket = client->GetSocket();
    client->SetHost(client->GetHost(), client->GetPort());
    const std::string port = std::to_string(client->GetPort());
    EXPECT_TRUE(
        log.Logged(kLogNone, "Connected ( true ) :SetHost 127.0.0.1:" + port + "->127.0.0.1:" + port));
    EXPECT_EQ(client->GetSocket(), socket);
    client->SetHost(String("127.0.0.1"), FreePort());
    EXPECT_FALSE(client->IsConnected());
}

TEST_F(QMBINSocketTest, TheProxyCarriesOnlyWhatCannotBeReachedDirectly)
{
    // A peer that listens, reachable directly: a proxy that only counts is never asked.
    QMBINConnection *listener = nullptr, *client = nullptr, *accepted = nullptr;
    QMBINConnection *countingProxy = connections->CreateConnection();
    const u16 proxyPort = FreePort();
    ASSERT_TRUE(countingProxy->Listen(proxyPort));
    network.SetSocksProxy(String("127.0.0.1"), proxyPort);
    Pair(listener, client, accepted);
    usleep(20000);
    EXPECT_LT(countingProxy->AcceptPending(), 0) << "the proxy was contacted";

    // A peer on a closed port: the granting relay carries the connection to the listener.
    const std::string folder = loopback::MakeTempDir();
    const std::string relay = loopback::Script(folder, "socks.py", loopback::kSocksRelay);
    loopback::Process granting;
    loopback::Process denying;
    ASSERT_TRUE(granting.Start("python3 -u " + relay + " " + std::to_string(listener->GetPort()) + " grant"));
    ASSERT_TRUE(denying.Start("python3 -u " + relay + " " + std::to_string(listener->GetPort()) + " deny"));
    QMBINConnection *viaProxy = connections->CreateConnection();
    network.SetSocksProxy(String("127.0.0.1"), granting.port);
    viaProxy->SetHost(String("127.0.0.1"), FreePort());
    // The attempt moves on a step at a time: the direct connect is refused, the relay
    // answers.
    ASSERT_TRUE(Until([&] { return viaProxy->Open(); }));
    s32 fd = -1;
    ASSERT_TRUE(Until([&] { return (fd = listener->AcceptPending()) >= 0; }));
    ::close(fd);

    // A relay that refuses: the connection fails, and the warning waits for the next update.
    QMBINConnection *refused = connections->CreateConnection();
    network.SetSocksProxy(String("127.0.0.1"), denying.port);
    refused->SetHost(String("127.0.0.1"), FreePort());
    log.Clear();
    EXPECT_TRUE(Until([&] { return refused->Open() || refused->IsDead(); }));
    EXPECT_FALSE(refused->IsConnected());
    EXPECT_TRUE(refused->IsDead()) << "no host callback asks to try again";
    network.Update();
    EXPECT_TRUE(log.Logged(kLogNetwork, "Proxy NetworkRequest Denied"));
    EXPECT_EQ(LogCapture::Count(log.Warnings(), "Proxy NetworkRequest Denied"), 1u);
    std::system(("rm -rf " + folder).c_str());
}

// A server that drops connection attempts (a listener whose accept queue is full): the
// worker's blocking connect held the connections lock, and Connect, Reset, StartServer,
// StartLANSearch and the destructor waited for the worker, for about two minutes. The
// attempt now moves on a step a cycle, ends at its time limit on the manager's clock, and a
// stop asked meanwhile ends it at once.
TEST_F(QMBINSocketTest, AConnectionAttemptEndsAtItsTimeLimitAndNeverHoldsTheMainThread)
{
    loopback::FullListener dropping;
    ASSERT_TRUE(dropping.Open());
    const auto seconds = [](std::chrono::steady_clock::time_point since)
    { return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(); };
    // Each way stops the thread first (a reset and a search start it again afterwards).
    const struct
    {
        const char *what;
        void (*stop)(std::unique_ptr<QMBINConnectionManager> &client);
        bool stopped;
    } stops[] = {
        {"connect nowhere", [](std::unique_ptr<QMBINConnectionManager> &c) { c->Connect(String(), 0xFFFF); },
         true},
        {"reset", [](std::unique_ptr<QMBINConnectionManager> &c) { c->Reset(); }, false},
        {"serve", [](std::unique_ptr<QMBINConnectionManager> &c) { c->StartServer(0); }, true},
        {"search", [](std::unique_ptr<QMBINConnectionManager> &c) { c->StartLANSearch(0); }, false},
        {"destruction", [](std::unique_ptr<QMBINConnectionManager> &c) { c.reset(); }, true},
    };
    for (const auto &stop : stops)
    {
        SCOPED_TRACE(stop.what);
        auto client = std::make_unique<QMBINConnectionManager>();
        client->SetNetworkManager(&network);
        client->Connect(String("127.0.0.1"), dropping.port);
        QMBINConnection *link = client->GetMainConnection();
        usleep(50000);
        ASSERT_TRUE(client->IsRunning());
        EXPECT_FALSE(link->IsConnected());
        // The main thread's own uses of the connections lock go on meanwhile.
        auto begin = std::chrono::steady_clock::now();
        client->RegisterUser(link, 77);
        client->UnregisterUser(77);
        EXPECT_LT(seconds(begin), testwait::kPromptSeconds) << "the lock is not held across the attempt";
        // Not a measure of speed (the frame budget is the benchmark's): a guard where the
        // blocking connect took minutes.
        begin = std::chrono::steady_clock::now();
        stop.stop(client);
        EXPECT_LT(seconds(begin), testwait::kPromptSeconds);
        if (client && stop.stopped)
        {
            EXPECT_FALSE(client->IsRunning());
        }
    }

    // Left alone, the attempt ends at its time limit: the link is unreachable and the
    // client's thread, with nothing left to serve, ends.
    QMBINConnectionManager client;
    client.SetNetworkManager(&network);
    client.Connect(String("127.0.0.1"), dropping.port);
    QMBINConnection *link = client.GetMainConnection();
    usleep(50000);
    EXPECT_FALSE(link->IsDead());
    QMBINConnectionManager::AdvanceClock(SocketConnector::kConnectSeconds + 1.0);
    EXPECT_TRUE(Until([&] { return link->IsDead(); }));
    EXPECT_TRUE(Until([&] { return !client.IsRunning(); }));
}

namespace
{
// A client socket of this process connected to the serving player on `port`.
int ConnectPeer(u16 port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

u32 AcceptedCount(QMBINConnectionManager *connections)
{
    u32 count = 0;
    for (u32 i = 0; i < connections->GetConnectionCount(); ++i)
        count += connections->GetConnectionAt(i)->IsOutgoing() ? 0 : 1;
    return count;
}

QMBINConnection *FirstAccepted(QMBINConnectionManager *connections)
{
    for (u32 i = 0; i < connections->GetConnectionCount(); ++i)
        if (!connections->GetConnectionAt(i)->IsOutgoing())
            return connections->GetConnectionAt(i);
    return nullptr;
}
} // namespace

// This player serves, and one peer of this process (`peer`, with that receive buffer when
// not 0) connects: its adopted connection, registered for user 30.
QMBINConnection *QMBINSocketTest::ServeOnePeer(int &peer, int receiveBuffer)
{
    const u16 port = FreePort();
    peer = connections->StartServer(port) ? ConnectPeer(port, receiveBuffer) : -1;
    if (peer < 0 || !Until(
                        [&]
                        {
                            connections->Update();
                            return AcceptedCount(connections) == 1;
                        }))
        return nullptr;
    QMBINConnection *accepted = FirstAccepted(connections);
    connections->RegisterUser(accepted, 30);
    return accepted;
}

TEST_F(QMBINSocketTest, APeerThatNeverReadsIsDroppedAtTheBoundOfWhatWaitsForIt)
{
    int peer = -1;
    QMBINConnection *silent = ServeOnePeer(peer, 4096);
    ASSERT_NE(silent, nullptr);

    // Voice relayed to it, a frame of the longest payload at a time, while it reads nothing,
    // until the worker has found it does not read (a few MiB taken by the sockets).
    const std::string data(QMBINFrame::kMaxPayload - 8, '\x17');
    const std::string frame = "SMN3N" + Word(QMBINFrame::kMaxPayload) + Word(31) + Word(0) +
                              Word(u32(data.size())) + Word(8000 | 1u << 16) + data;
    log.Clear();
    size_t most = 0;
    EXPECT_TRUE(testwait::Until([&] { return silent->IsDead(); },
                                [&]
                                {
                                    silent->QueueStreamFrame(u32(frame.size()), frame.data());
                                    Buffer queued;
                                    silent->CopyStreamSendQueue(queued);
                                    most = std::max(most, size_t(queued.GetSize()));
                                },
                                testwait::kSeconds, 5000));
    EXPECT_LE(most, QMBINConnection::kMaxQueuedBytes);
    ASSERT_EQ(log.Warnings().size(), 1u);
    sockaddr_in address;
    socklen_t size = sizeof(address);
    ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr *>(&address), &size), 0);
    const std::string name = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    EXPECT_EQ(log.Warnings()[0].find("QMBIN : " + name + " does not read what is sent to it ("), 0u);
    connections->Update();
    EXPECT_EQ(AcceptedCount(connections), 0u) << "dropped at the next update";
    EXPECT_FALSE(connections->HasUserConnection(30));
    ::close(peer);
}

TEST_F(QMBINSocketTest, APeerFasterThanTheMainThreadIsHeldBackByItsFullInboxes)
{
    int peer = -1;
    QMBINConnection *fast = ServeOnePeer(peer, 0);
    ASSERT_NE(fast, nullptr);
    manager->AddNewGamePlayer(30, 4);

    // 32 voice frames of the longest payload (no listener: they are only looked at), sent
    // while the main thread does not update.
    const std::string data(QMBINFrame::kMaxPayload - 8, '\x17');
    const std::string frame = "SMN3N" + Word(QMBINFrame::kMaxPayload) + Word(30) + Word(0) +
                              Word(u32(data.size())) + Word(8000 | 1u << 16) + data;
    const u32 before = Memory::GetAllocatedBytes();
    std::atomic<int> sent{0};
    std::thread sender(
        [&]
        {
            for (int i = 0; i < 32; ++i)
            {
                for (size_t at = 0; at < frame.size();)
                {
                    const ssize_t n = ::send(peer, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    at += size_t(n);
                }
                ++sent;
            }
        });
    usleep(500000);
    const u32 held = Memory::GetAllocatedBytes() - before;
    EXPECT_LT(held, 3 * QMBINConnection::kMaxInboxBytes) << "the worker stopped reading a full inbox";
    EXPECT_LT(sent.load(), 32) << "TCP holds the peer back";

    // The updates take the backlog, and the peer's sends go on.
    testwait::Until([&] { return sent.load() == 32; }, [&] { connections->Update(); });
    sender.join();
    EXPECT_EQ(sent.load(), 32);
    EXPECT_FALSE(fast->IsDead());
    ::close(peer);
}

TEST_F(QMBINSocketTest, AServingPlayerKeepsABoundedNumberOfPeersAtASmallCostEach)
{
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    connections->Update();
    const u32 before = Memory::GetAllocatedBytes();
    // Cleared before the peers connect: the worker may accept them all, and warn once, while
    // the later ones are still connecting.
    log.Clear();
    std::vector<int> peers;
    for (u32 i = 0; i < QMBINConnectionManager::kMaxPeers + 3; ++i)
        peers.push_back(ConnectPeer(port));
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            return AcceptedCount(connections) == QMBINConnectionManager::kMaxPeers && !log.Warnings().empty();
        }));
    usleep(50000);
    connections->Update();
    EXPECT_EQ(AcceptedCount(connections), QMBINConnectionManager::kMaxPeers);
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"QMBIN : 64 peers connected already, further peers refused"});
    // An adopted peer costs its connection, not a receive buffer of a megabyte before it
    // sent anything.
    const u32 grown = Memory::GetAllocatedBytes() - before;
    EXPECT_LT(grown, QMBINConnectionManager::kMaxPeers * 64u * 1024) << grown << " bytes";
    // The refused ones are closed at once.
    u32 closed = 0;
    for (int fd : peers)
    {
        char byte = 0;
        pollfd entry = {fd, POLLIN, 0};
        closed += ::poll(&entry, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0 ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(closed, 3u);
}

// The worker accepts on the listener and reads each connection's roles as it serves it:
// the main thread closes and opens the listener and registers users only under the
// connections lock (a ThreadSanitizer build shows any other way).
TEST_F(QMBINSocketTest, TheListenerAndTheRolesChangeUnderTheLockTheWorkerReadsThemUnder)
{
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(connections->AddPendingSocket(pair[0]));
    // The worker adopts the socket when it next runs: on a busy machine after a few frames.
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            return AcceptedCount(connections) == 1u;
        }));
    QMBINConnection *peer = FirstAccepted(connections);
    for (int round = 0; round < 40; ++round)
    {
        connections->RegisterUser(peer, 40);
        connections->RegisterStreamUser(peer, 40);
        connections->UnregisterUser(40);
        // Serving ends at once (the thread is not waited for), and starts again.
        EXPECT_FALSE(connections->StartServer(0xFFFF));
        ASSERT_TRUE(connections->StartServer(port));
        connections->Update();
        usleep(1000);
    }
    EXPECT_TRUE(connections->IsServing());
    EXPECT_TRUE(connections->IsRunning());
    ::close(pair[1]);
}

TEST_F(QMBINSocketTest, UpdateAdoptsAcceptedSocketsDeliversMessagesAndDropsDeadConnections)
{
    QMBINConnection *listener = connections->CreateConnection();
    const u16 port = FreePort();
    ASSERT_TRUE(listener->Listen(port));
    connection->SetHost(String("127.0.0.1"), port);
    ASSERT_TRUE(connection->Open());
    s32 fd = -1;
    ASSERT_TRUE(Until([&] { return (fd = listener->AcceptPending()) >= 0; }));
    ASSERT_TRUE(connections->AddPendingSocket(fd));
    const u32 before = connections->GetConnectionCount();
    EXPECT_EQ(connections->GetPendingSocketCount(), 1u);
    connections->Update();
    ASSERT_EQ(connections->GetConnectionCount(), before + 1) << "adopted by the update";
    EXPECT_EQ(connections->GetPendingSocketCount(), 0u);
    QMBINConnection *adopted = connections->GetConnectionAt(before);
    EXPECT_FALSE(adopted->IsOutgoing());
    EXPECT_EQ(adopted->GetSocket(), fd);

    // A message for this player's user reaches the game's queue at an update.
    const std::string record = MessageRecordBytes::Record(MessageQueue::kKindUserEvent, Word(local), "Ship",
                                                          {MessageRecordBytes::StringArgument("onHit")});
    const std::string frame = "SMN3M" + Word(u32(record.size())) + Word(kRemote) + Word(local) + record;
    ASSERT_TRUE(connection->QueueMessageFrame(u32(frame.size()), frame.data()));
    MessageQueue *queue = game->GetMessageQueue();
    const u32 queued = queue->GetRecords().GetSize();
    ASSERT_TRUE(Until(
        [&]
        {
            connection->SendStep();
            adopted->ReceiveStep();
            connections->Update();
            return queue->GetRecords().GetSize() > queued;
        }));
    EXPECT_EQ(queue->GetRecords().GetSize(), queued + record.size());

    // A serving player drops a dead client: its users leave the game and the other clients
    // are told.
    connections->SetServing(true);
    QMBINConnection *other = connections->CreateConnection();
    other->SetOutgoing(false);
    other->SetRelayLevel(2);
    connections->RegisterUser(other, 12);
    connections->RegisterUser(adopted, kRemote);
    adopted->SetRemoved(true);
    const u32 users = game->GetUserCount();
    connections->Update();
    EXPECT_EQ(connections->GetConnectionCount(), before + 1) << "the dead connection is gone";
    EXPECT_FALSE(connections->HasUserConnection(kRemote));
    EXPECT_EQ(game->GetPlayer(kRemote), nullptr);
    // Told before the user leaves the game: the count still holds it.
    const std::string sessions = Word(1) + Word(8) + std::string("Default\0", 8) + Word(users);
    EXPECT_EQ(Sent(other), SystemFrame('Y', kRemote, 2, "") + SystemFrame('Y', kRemote, 4, sessions));
}

TEST_F(QMBINSocketTest, AClientManagerConnectsToAServingOneAndSendsItsHandshake)
{
    // The server is the network manager's own connection manager; the client another one
    // behind the same network manager, as a second player would be.
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    EXPECT_TRUE(connections->IsServing());
    EXPECT_TRUE(connections->IsRunning());
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    const String name =
        String::ConcatCString(connections->GetListener()->GetHost(), (":" + std::to_string(port)).c_str());
    EXPECT_EQ(table->currentServer, NetworkServerTable::GetKey(name));
    EXPECT_EQ(table->currentSession, NetworkServerTable::GetKey(String("Default")));
    EXPECT_EQ(table->currentServerStatus, 2u);
    EXPECT_EQ(table->currentSessionStatus, 2u);
    ASSERT_NE(table->FindServer(table->currentServer), nullptr);
    EXPECT_NE(table->FindServer(table->currentServer)->FindSession(table->currentSession), nullptr);
    EXPECT_EQ(network.GetEnvironment()->serverState, 2u);
    ASSERT_NE(connections->GetMainConnection(), nullptr);
    // The serving player's own create-connection request is handed to itself.
    EXPECT_EQ(Bytes(connections->GetMainConnection()->GetInput(QMBINConnection::kInputSystem)),
              SystemFrame('T', local, 4096, std::string(1, '\2') + Identifier()));
    // Processed at the next update: the own user takes its ID before the client writes.
    connections->Update();
    const u32 own = game->GetDefaultUserID();

    QMBINConnectionManager client;
    client.SetNetworkManager(&network);
    client.SetFrameMagic(QMBINFrame::kClientMagic);
    client.Connect(String("127.0.0.1"), port);
    EXPECT_TRUE(client.IsRunning());
    QMBINConnection *adopted = nullptr;
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            for (u32 i = 0; i < connections->GetConnectionCount() && !adopted; ++i)
                if (!connections->GetConnectionAt(i)->IsOutgoing())
                    adopted = connections->GetConnectionAt(i);
            return adopted != nullptr;
        }));
    std::string got;
    const std::string want = SystemFrame('T', own, 4096, std::string(1, '\2') + Identifier()) +
                             SystemFrame('S', own, 4, Identifier());
    // The client's update writes the handshake of the link its worker connected.
    ASSERT_TRUE(Until(
        [&]
        {
            client.Update();
            if (adopted->Collect(QMBINConnection::kInputSystem))
            {
                got += Bytes(adopted->GetInput(QMBINConnection::kInputSystem));
                adopted->GetInput(QMBINConnection::kInputSystem).Empty(false);
            }
            return got.size() >= want.size();
        }));
    EXPECT_EQ(got, want);
    EXPECT_LE(client.GetIdleSleepMs(), 10u);
    EXPECT_LE(connections->GetIdleSleepMs(), 10u);

    // Connecting nowhere leaves the client disconnected, its thread stopped.
    client.Connect(String(), port);
    EXPECT_FALSE(client.IsRunning());
    EXPECT_FALSE(client.GetMainConnection()->IsConnected());
    // Port 0 ends serving after the thread stopped; 0xFFFF ends it at once.
    EXPECT_FALSE(connections->StartServer(0));
    EXPECT_FALSE(connections->IsServing());
    EXPECT_FALSE(connections->IsRunning());
    EXPECT_EQ(table->currentServer, 0u);
    EXPECT_EQ(table->currentServerStatus, 0u);
    ASSERT_TRUE(connections->StartServer(port));
    EXPECT_FALSE(connections->StartServer(0xFFFF));
    EXPECT_FALSE(connections->IsServing());
    connections->StopThread();
    connections->StartLANSearch(-1);
    EXPECT_EQ(connections->GetLANSearchPort(), -1);
    EXPECT_FALSE(connections->IsRunning());
}

namespace
{
size_t Count(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST_F(QMBINSocketTest, AServerSaysHelloToASilentPeerAndGivesItUpAfterThreeMissedAnswers)
{
    ASSERT_TRUE(connections->StartServer(FreePort()));
    // The serving player's own user takes its ID from the counter through its own connection.
    connections->Update();
    EXPECT_EQ(game->GetDefaultUserID(), 6u);
    EXPECT_EQ(connections->GetUserConnection(6), connections->GetMainConnection());

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(connections->AddPendingSocket(pair[0]));
    connections->Update();
    QMBINConnection *peer = nullptr;
    for (u32 i = 0; i < connections->GetConnectionCount(); ++i)
        if (!connections->GetConnectionAt(i)->IsOutgoing())
            peer = connections->GetConnectionAt(i);
    ASSERT_NE(peer, nullptr);
    connections->RegisterUser(peer, 30);

    std::string heard;
    const std::string hello = SystemFrame('S', 6, 256, "");
    QMBINConnectionManager::AdvanceClock(5.5);
    ASSERT_TRUE(Until([&] { return ReadAll(pair[1], heard).find(hello) != std::string::npos; }));
    // The answer resets the missed count.
    peer->CountMissedReply();
    const std::string answer = SystemFrame('S', 30, 512, "");
    ASSERT_EQ(::send(pair[1], answer.data(), answer.size(), 0), ssize_t(answer.size()));
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            return peer->GetMissedReplies() == 0 && !peer->IsAwaitingReply();
        }));

    // Silent from now on: a hello, a missed answer, and so on until the third is missed.
    for (int window = 0; window < 8 && !peer->IsDead(); ++window)
    {
        const u32 before = peer->GetMissedReplies() * 2 + peer->IsAwaitingReply();
        QMBINConnectionManager::AdvanceClock(5.5);
        Until([&]
              { return peer->IsDead() || peer->GetMissedReplies() * 2 + peer->IsAwaitingReply() != before; });
    }
    EXPECT_TRUE(peer->IsDead());
    EXPECT_EQ(peer->GetMissedReplies(), 3u);
    EXPECT_EQ(Count(ReadAll(pair[1], heard), hello), 4u);
    connections->Update();
    EXPECT_FALSE(connections->HasUserConnection(30)) << "the dead peer is gone";
    EXPECT_TRUE(connections->IsRunning()) << "a server keeps serving";
    ::close(pair[1]);
}

TEST_F(QMBINSocketTest, AClientSaysHelloEveryTwentySecondsAndLeavesAServerThatStopsAnswering)
{
    QMBINConnectionManager client;
    int server = -1, fd = -1;
    ASSERT_TRUE(ConnectToPlainServer(client, server, fd));
    QMBINConnection *link = client.GetMainConnection();
    ASSERT_NE(link, nullptr);

    // Never silent for 5 s, the client still says hello once 20 s passed since the last.
    std::string heard;
    const std::string hello = SystemFrame('S', local, 256, "");
    const std::string answer = SystemFrame('Y', local, 512, "");
    for (int step = 0; step < 5; ++step)
    {
        QMBINConnectionManager::AdvanceClock(4.2);
        ASSERT_EQ(::send(fd, answer.data(), answer.size(), 0), ssize_t(answer.size()));
        ASSERT_TRUE(Until([&] { return QMBINConnectionManager::Now() - link->GetLastHeard() < 1.0; }));
    }
    ASSERT_TRUE(Until([&] { return ReadAll(fd, heard).find(hello) != std::string::npos; }));
    EXPECT_EQ(Count(heard, hello), 1u);

    // No more answers: after the third missed one the client's thread ends.
    for (int window = 0; window < 8 && client.IsRunning(); ++window)
    {
        const u32 before = link->GetMissedReplies() * 2 + link->IsAwaitingReply();
        QMBINConnectionManager::AdvanceClock(5.5);
        Until(
            [&] {
                return !client.IsRunning() ||
                       link->GetMissedReplies() * 2 + link->IsAwaitingReply() != before;
            });
    }
    EXPECT_TRUE(Until([&] { return !client.IsRunning(); }));
    EXPECT_TRUE(link->IsDead());
    ::close(fd);
    ::close(server);
}

TEST_F(QMBINSocketTest, EveryWayOfClosingTellsTheServerThatEachLocalUserLeaves)
{
    // A second local user beside the default one; the remote player 9 is the server's.
    ASSERT_NE(game->CreatePlayer(12, 0x80000000u, 0x80000000u), nullptr);
    const struct
    {
        const char *name;
        void (*close)(std::unique_ptr<QMBINConnectionManager> &client);
    } ways[] = {
        {"connect nowhere", [](std::unique_ptr<QMBINConnectionManager> &c) { c->Connect(String(), 0xFFFF); }},
        {"reset", [](std::unique_ptr<QMBINConnectionManager> &c) { c->Reset(); }},
        {"destruction", [](std::unique_ptr<QMBINConnectionManager> &c) { c.reset(); }},
    };
    for (const auto &way : ways)
    {
        SCOPED_TRACE(way.name);
        auto client = std::make_unique<QMBINConnectionManager>();
        int server = -1, fd = -1;
        ASSERT_TRUE(ConnectToPlainServer(*client, server, fd));
        // The handshake went out (written by the client's update): the link is open.
        std::string heard;
        ASSERT_TRUE(Until(
            [&]
            {
                client->Update();
                return ReadAll(fd, heard).find(SystemFrame('S', local, 4, Identifier())) != std::string::npos;
            }));
        ASSERT_NE(game->GetPlayer(kRemote), nullptr);
        client->RegisterUser(client->GetMainConnection(), kRemote);

        way.close(client);
        heard.clear();
        ASSERT_TRUE(Until(
            [&]
            {
                char byte = 0;
                ReadAll(fd, heard);
                return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
            }))
            << "the link closes";
        EXPECT_EQ(heard, SystemFrame('S', local, 2, "") + SystemFrame('S', 12, 2, ""));
        EXPECT_EQ(game->GetPlayer(kRemote), nullptr) << "the server's user left with its connection";
        if (client)
        {
            EXPECT_TRUE(Until([&] { return !client->IsRunning(); }));
            EXPECT_EQ(client->GetMainConnection() ? client->GetMainConnection()->GetSocket() : -1, -1);
        }
        manager->AddNewGamePlayer(kRemote, 4);
        ::close(fd);
        ::close(server);
    }
}

namespace
{
// The other end of the link has closed: reading through what it sent before, the peer
// meets the end of the stream.
bool SeesEnd(int fd)
{
    char bytes[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, bytes, sizeof(bytes), MSG_DONTWAIT)) > 0)
    {
    }
    return n == 0;
}

// No log line counts more than three missed hello answers.
bool CountsAtMostThreeMissed(const std::vector<std::string> &warnings)
{
    for (const std::string &line : warnings)
    {
        const size_t at = line.find(" missed ");
        if (at != std::string::npos && std::stoul(line.substr(at + 8)) > 3)
            return false;
    }
    return true;
}
} // namespace

// Peers that connected and closed without a byte stayed in CLOSE-WAIT: the worker read only
// when bytes were pending, so it never saw the end of their streams, and the 64 dead peers
// held every slot for good. The end of a stream, a reset or a shut sending side now removes
// the link at once, joined or not.
TEST_F(QMBINSocketTest, PeersThatEndTheirLinksAreRemovedAtOnceAndLeaveTheirSlotsFree)
{
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    connections->Update();
    const struct
    {
        const char *what;
        void (*end)(int fd);
        // The peer still reads, and sees the server close its side.
        bool reads;
    } ways[] = {
        {"closes", [](int fd) { ::close(fd); }, false},
        {"shuts its sending side", [](int fd) { ::shutdown(fd, SHUT_WR); }, true},
        {"resets",
         [](int fd)
         {
             const linger abort = {1, 0};
             setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
             ::close(fd);
         },
         false},
    };
    std::vector<int> peers;
    for (u32 i = 0; i < QMBINConnectionManager::kMaxPeers; ++i)
        peers.push_back(ConnectPeer(port));
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            return AcceptedCount(connections) == QMBINConnectionManager::kMaxPeers;
        }));
    // Every other peer joins first: its user is registered when its link ends.
    const std::string join =
        SystemFrame('T', 0, QMBINFrame::kCreateConnection, std::string(1, '\2') + Identifier());
    for (size_t i = 0; i < peers.size(); i += 2)
        ASSERT_EQ(::send(peers[i], join.data(), join.size(), 0), ssize_t(join.size()));
    std::vector<std::string> heard(peers.size());
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            bool all = true;
            for (size_t i = 0; i < peers.size(); i += 2)
                all = HeardKind(ReadAll(peers[i], heard[i]), QMBINFrame::kCreateConnection) && all;
            return all;
        }));
    std::vector<u32> given;
    for (size_t i = 0; i < peers.size(); i += 2)
        given.push_back(HeardFrames(heard[i])[0].id1);
    for (u32 user : given)
        EXPECT_TRUE(connections->HasUserConnection(user));

    log.Clear();
    for (size_t i = 0; i < peers.size(); ++i)
        ways[i % 3].end(peers[i]);
    EXPECT_TRUE(Until(
        [&]
        {
            connections->Update();
            return AcceptedCount(connections) == 0;
        }))
        << AcceptedCount(connections) << " ended peers still held";
    for (u32 user : given)
        EXPECT_FALSE(connections->HasUserConnection(user)) << "the joined peers' users left";
    // The peers that still read see the server close its side.
    EXPECT_TRUE(Until(
        [&]
        {
            size_t open = 0;
            for (size_t i = 0; i < peers.size(); ++i)
                open += ways[i % 3].reads && !SeesEnd(peers[i]) ? 1 : 0;
            return open == 0;
        }));
    for (size_t i = 0; i < peers.size(); ++i)
    {
        if (ways[i % 3].reads)
            ::close(peers[i]);
    }

    // A further peer gets a slot and joins.
    const int late = ConnectPeer(port);
    ASSERT_GE(late, 0);
    ASSERT_EQ(::send(late, join.data(), join.size(), 0), ssize_t(join.size()));
    std::string answer;
    EXPECT_TRUE(Until(
        [&]
        {
            connections->Update();
            return HeardKind(ReadAll(late, answer), QMBINFrame::kCreateConnection);
        }));
    EXPECT_EQ(AcceptedCount(connections), 1u);
    EXPECT_TRUE(log.Warnings().empty()) << log.Warnings()[0];
    ::close(late);
}

// A joined peer whose link broke was given up only by the keep-alive, which counted one
// missed hello answer for every worker cycle the broken link failed: "missed 2214 hello
// answers". The link goes as it breaks, and a missed answer is one hello left unanswered.
TEST_F(QMBINSocketTest, AJoinedPeerThatGoesAwayIsNotCountedAsThousandsOfMissedAnswers)
{
    ASSERT_TRUE(connections->StartServer(FreePort()));
    connections->Update();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(connections->AddPendingSocket(pair[0]));
    connections->Update();
    QMBINConnection *peer = FirstAccepted(connections);
    ASSERT_NE(peer, nullptr);
    connections->RegisterUser(peer, 30);
    log.Clear();
    ::close(pair[1]);
    for (int window = 0; window < 4 && !Until([&] { return peer->IsDead(); }); ++window)
        QMBINConnectionManager::AdvanceClock(5.5);
    EXPECT_TRUE(peer->IsDead());
    EXPECT_LE(peer->GetMissedReplies(), 3u);
    EXPECT_TRUE(CountsAtMostThreeMissed(log.Warnings())) << log.Warnings()[0];
    connections->Update();
    EXPECT_FALSE(connections->HasUserConnection(30));
}

// A peer that connected and never joined held its slot for as long as it kept the link
// open. It has 10 s to join; a joined peer is kept alive with hellos from then on, even
// before its user is announced.
TEST_F(QMBINSocketTest, APeerThatDoesNotJoinInTimeIsRemovedAndAJoinedOneIsKeptAlive)
{
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    connections->Update();
    const struct
    {
        const char *what;
        std::string says;
        bool kept;
    } peers[] = {
        {"silent", "", false},
        {"joins at the second level",
         SystemFrame('T', 0, QMBINFrame::kCreateConnection, std::string(1, '\2') + Identifier()), true},
        {"joins at the first level as its own user",
         SystemFrame('S', 40, QMBINFrame::kGameJoin, Identifier()), true},
    };
    std::vector<int> fds;
    std::vector<std::string> heard(3);
    for (const auto &p : peers)
    {
        fds.push_back(ConnectPeer(port));
        ASSERT_GE(fds.back(), 0);
        ASSERT_TRUE(Until(
            [&]
            {
                connections->Update();
                return AcceptedCount(connections) == fds.size();
            }));
        if (!p.says.empty())
        {
            ASSERT_EQ(::send(fds.back(), p.says.data(), p.says.size(), 0), ssize_t(p.says.size()));
        }
    }
    for (size_t i = 1; i < fds.size(); ++i)
        ASSERT_TRUE(Until(
            [&]
            {
                connections->Update();
                return !HeardFrames(ReadAll(fds[i], heard[i])).empty();
            }))
            << peers[i].what << " is answered";

    log.Clear();
    QMBINConnectionManager::AdvanceClock(QMBINConnectionManager::kJoinSeconds + 1.0);
    for (size_t i = 0; i < fds.size(); ++i)
    {
        SCOPED_TRACE(peers[i].what);
        if (peers[i].kept)
        {
            EXPECT_TRUE(Until([&] { return HeardKind(ReadAll(fds[i], heard[i]), QMBINFrame::kHello); }))
                << "a hello after its silence";
        }
        else
        {
            EXPECT_TRUE(Until(
                [&]
                {
                    connections->Update();
                    return SeesEnd(fds[i]);
                }))
                << "removed";
        }
    }
    connections->Update();
    EXPECT_EQ(AcceptedCount(connections), 2u);
    // Named by its address and port.
    sockaddr_in address;
    socklen_t size = sizeof(address);
    ASSERT_EQ(::getsockname(fds[0], reinterpret_cast<sockaddr *>(&address), &size), 0);
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"QMBIN : 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                                       " did not join within 10 s, connection removed"});
    for (int fd : fds)
        ::close(fd);
}

// The client's link to a server that closed it stayed open until the keep-alive gave it
// up, seconds later; it goes at once, and the client's thread with it.
TEST_F(QMBINSocketTest, AClientLeavesAServerThatClosesItsLinkAtOnce)
{
    QMBINConnectionManager client;
    int server = -1, fd = -1;
    ASSERT_TRUE(ConnectToPlainServer(client, server, fd));
    std::string heard;
    ASSERT_TRUE(Until(
        [&]
        {
            client.Update();
            return HeardKind(ReadAll(fd, heard), QMBINFrame::kGameJoin);
        }));
    QMBINConnection *link = client.GetMainConnection();
    ASSERT_NE(link, nullptr);
    ::close(fd);
    EXPECT_TRUE(Until([&] { return link->IsDead(); }));
    EXPECT_TRUE(Until([&] { return !client.IsRunning(); }));
    ::close(server);
}

// A peer's last frames arrive with the end of its stream: they are handled before its link
// goes.
TEST_F(QMBINSocketTest, WhatAPeerSentBeforeItClosedIsStillHandled)
{
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    connections->Update();
    // The serving player's own user took its ID from the counter.
    const u32 own = game->GetDefaultUserID();
    const std::string record = MessageRecordBytes::Record(MessageQueue::kKindUserEvent, Word(own), "Ship",
                                                          {MessageRecordBytes::StringArgument("onHit")});
    const std::string frame = "SMN3M" + Word(u32(record.size())) + Word(50) + Word(own) + record;
    for (int shut : {SHUT_RDWR, SHUT_WR})
    {
        SCOPED_TRACE(shut == SHUT_WR ? "shuts its sending side" : "closes");
        MessageQueue *queue = game->GetMessageQueue();
        const u32 queued = queue->GetRecords().GetSize();
        const int peer = ConnectPeer(port);
        ASSERT_GE(peer, 0);
        ASSERT_EQ(::send(peer, frame.data(), frame.size(), 0), ssize_t(frame.size()));
        if (shut == SHUT_WR)
            ::shutdown(peer, SHUT_WR);
        else
            ::close(peer);
        EXPECT_TRUE(Until(
            [&]
            {
                connections->Update();
                return AcceptedCount(connections) == 0 && queue->GetRecords().GetSize() > queued;
            }));
        EXPECT_EQ(queue->GetRecords().GetSize(), queued + record.size());
        if (shut == SHUT_WR)
            ::close(peer);
    }
}

namespace
{
// The local port of a peer socket of this process, as the server sees it.
u16 LocalPort(int fd)
{
    sockaddr_in address;
    socklen_t size = sizeof(address);
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0 ? ntohs(address.sin_port)
                                                                                 : 0;
}

bool SendAll(int fd, const std::string &bytes)
{
    for (size_t at = 0; at < bytes.size();)
    {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}
} // namespace

// A joined peer announces 300 users (a user announce and a scene join each) at once, while a
// correct joiner comes: the serving player takes the peer's first users up to 64, sends it the
// game's users once and each of its users' relays, and the joiner gets its user ID.
TEST_F(QMBINSocketTest, APeerAnnouncingManyUsersGetsTheUsersOnceAndSpeaksForABoundedNumber)
{
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    connections->Update();
    const u32 own = game->GetDefaultUserID();
    const u32 users = game->GetUserCount();
    ASSERT_NE(table->currentSession, 0u);
    const std::string session = Identifier() + Word(8) + std::string("Default\0", 8);
    const int flooder = ConnectPeer(port);
    ASSERT_GE(flooder, 0);
    std::string flood = SystemFrame('T', 0, 4096, std::string(1, '\2') + Identifier());
    for (u32 i = 0; i < 300; ++i)
        flood += SystemFrame('T', 1000 + i, 1, session) + SystemFrame('T', 1000 + i, 16, Word(1));
    log.Clear();
    ASSERT_TRUE(SendAll(flooder, flood));
    const int joiner = ConnectPeer(port);
    ASSERT_GE(joiner, 0);
    ASSERT_TRUE(SendAll(joiner, SystemFrame('T', 0, 4096, std::string(1, '\2') + Identifier())));

    std::string heard;
    std::string answered;
    const std::string given = std::string(1, '\2') + "U" + Word(0);
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            ReadAll(flooder, heard);
            return game->GetUserCount() == users + QMBINConnection::kMaxUsersPerPeer - 1 &&
                   ReadAll(joiner, answered).find(given) != std::string::npos && !log.Warnings().empty();
        }));
    for (int update = 0; update < 20; ++update)
    {
        connections->Update();
        ReadAll(flooder, heard);
        usleep(1000);
    }
    // Its given user ID is one of the 64.
    EXPECT_EQ(game->GetUserCount(), users + QMBINConnection::kMaxUsersPerPeer - 1);
    EXPECT_EQ(game->GetPlayer(1000 + QMBINConnection::kMaxUsersPerPeer - 1), nullptr);
    EXPECT_EQ(AcceptedCount(connections), 2u) << "the peer is still served";
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"QMBIN : 127.0.0.1:" + std::to_string(LocalPort(flooder)) +
                                       " speaks for 64 users already, further users refused"});
    // The game's users once, in answer to its first announce; its own users' announces and
    // scenes as every peer gets them.
    EXPECT_EQ(Count(heard, SystemFrame('Y', own, 1, session)), 1u);
    EXPECT_EQ(Count(heard, SystemFrame('Y', 1001, 1, session)), 1u);
    EXPECT_EQ(Count(heard, SystemFrame('Y', 1001, 16, Word(1))), 1u);
    EXPECT_LT(heard.size(), 64u * 1024) << "bytes sent to the peer";
    ::close(joiner);
    ::close(flooder);
}

// A joined peer sends 2,000 frames whose payloads do not hold (voice whose size word lies,
// scene joins without their scene): a few warning lines that name it by its address, and
// the link is dropped.
TEST_F(QMBINSocketTest, APeerSendingMalformedFramesIsNamedOnAFewLinesAndDropped)
{
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    connections->Update();
    const int peer = ConnectPeer(port);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(SendAll(peer, SystemFrame('T', 0, 4096, std::string(1, '\2') + Identifier())));
    std::string answered;
    const std::string given = std::string(1, '\2') + "U" + Word(0);
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            return ReadAll(peer, answered).find(given) != std::string::npos;
        }));
    const u32 user = 7;
    ASSERT_EQ(connections->GetUserConnection(user), FirstAccepted(connections));
    const std::string voice =
        "SMN3N" + Word(12) + Word(user) + Word(0) + Word(100) + Word(8000 | 1u << 16) + "abcd";
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += voice + SystemFrame('T', user, 16, "");
    log.Clear();
    ASSERT_TRUE(SendAll(peer, flood));
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            char byte = 0;
            return AcceptedCount(connections) == 0 && ::recv(peer, &byte, 1, MSG_DONTWAIT) == 0;
        }))
        << log.Warnings().size() << " warnings";
    const std::string name = "127.0.0.1:" + std::to_string(LocalPort(peer));
    const std::vector<std::string> warnings = log.Warnings();
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_LE(warnings.size(), 4u);
    for (const std::string &line : warnings)
        EXPECT_NE(line.find(name), std::string::npos) << line;
    EXPECT_EQ(LogCapture::Count(
                  warnings, "QMBIN : " + name +
                                " sent more than 64 malformed frames within a second, connection removed"),
              1u);
    EXPECT_FALSE(connections->HasUserConnection(user));
    ::close(peer);
}

// Joined peers name the reserved user ID (what writers send as "their own user") in user
// announces and scene joins, then go: a few, and the peer ends its stream or resets it; a
// flood of them. The serving player made a player of a fresh ID for each frame, registered
// to no link, so that every one stayed when the peer went, and told its clients of its own
// user as arriving and, as the peer went, as leaving, which they obeyed. Now each such
// frame is a malformed one (a flood drops the peer), no player is made, and a joined
// client never hears of this player's own user.
TEST_F(QMBINSocketTest, APeerNamingTheReservedUserMakesNoUserAndLeavesNoneBehind)
{
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    connections->Update();
    const u32 own = game->GetDefaultUserID();
    const std::string join = SystemFrame('T', 0, 4096, std::string(1, '\2') + Identifier());
    const std::string given = std::string(1, '\2') + "U" + Word(0);
    const std::string session = Identifier() + Word(8) + std::string("Default\0", 8);
    const int client = ConnectPeer(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(SendAll(client, join));
    std::string heard;
    ASSERT_TRUE(Until(
        [&]
        {
            connections->Update();
            return ReadAll(client, heard).find(given) != std::string::npos;
        }));
    const u32 users = game->GetUserCount();
    const struct
    {
        const char *what;
        u32 frames;
        bool reset;
    } peers[] = {
        {"a few, and the peer ends its stream", 15, false},
        {"a few, and the peer resets its link", 15, true},
        {"a flood", 300, false},
    };
    for (const auto &p : peers)
    {
        const int peer = ConnectPeer(port);
        ASSERT_GE(peer, 0);
        const std::string name = "127.0.0.1:" + std::to_string(LocalPort(peer));
        const std::string dropped = "QMBIN : " + name +
                                    " sent more than 64 malformed frames within a second, "
                                    "connection removed";
        std::string frames = join;
        for (u32 i = 0; i < p.frames; ++i)
            frames += SystemFrame('T', QMBINFrame::kDefaultUser, 1, session) +
                      SystemFrame('T', QMBINFrame::kDefaultUser, 16, Word(1));
        log.Clear();
        ASSERT_TRUE(SendAll(peer, frames));
        // Its join is answered, unless its flood dropped it before the answer went.
        std::string answered;
        ASSERT_TRUE(Until(
            [&]
            {
                connections->Update();
                manager->Update();
                ReadAll(client, heard);
                return ReadAll(peer, answered).find(given) != std::string::npos ||
                       LogCapture::Count(log.Warnings(), dropped) != 0;
            }))
            << p.what;
        for (int update = 0; update < 10; ++update)
        {
            connections->Update();
            manager->Update();
        }
        if (p.reset)
        {
            const linger abort = {1, 0};
            setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        }
        ::close(peer);
        EXPECT_TRUE(Until(
            [&]
            {
                connections->Update();
                manager->Update();
                ReadAll(client, heard);
                return AcceptedCount(connections) == 1;
            }))
            << p.what;
        EXPECT_EQ(game->GetUserCount(), users) << p.what;
        EXPECT_EQ(game->GetPendingPlayerCount(), 0u) << p.what;
        const std::vector<std::string> warnings = log.Warnings();
        ASSERT_FALSE(warnings.empty()) << p.what;
        for (const std::string &line : warnings)
            EXPECT_NE(line.find(name), std::string::npos) << line;
        EXPECT_EQ(LogCapture::Count(warnings, dropped), p.frames > 64 ? 1u : 0u) << p.what;
    }
    EXPECT_EQ(Count(heard, SystemFrame('Y', own, 1, session)), 0u) << "this player's own user never arrives";
    EXPECT_EQ(Count(heard, SystemFrame('Y', own, 2, "")), 0u) << "nor leaves";
    ::close(client);
}
