// A client whose link to its server ends, whatever ended it (the server closing or resetting
// the link, no answer to its hellos, a disconnection the scripts ask for), is a client that
// never joined: the scripts see the server and the session go in the update the link goes,
// its user has its ID from before again, and the next server it names is joined as a first
// one (its handshake names that ID, it takes the ID that server gives, and announces its
// user once the scripts ask for the session). Servers played by the test on 127.0.0.1.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/QMBIN/QMBINFrameBytes.h"
#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

using namespace qmbintest;
using qmbinbytes::HeardFrame;
using qmbinbytes::HeardFrames;
using qmbinbytes::PutU32;
using qmbinbytes::ReadAll;

namespace
{
// A user of the server's that the client meets once it joined.
constexpr u32 kServerUser = 77;

// A second-level server on a port of its own: it gives the client's user `given` in its
// create-connection answer, lists the session "Default", and answers the client's user
// announce with that announce and its own user's (a user announce and a scene join).
struct ScriptedServer
{
    explicit ScriptedServer(u32 givenID) : given(givenID)
    {
        listener = loopback::Listen(port, 4);
        fcntl(listener, F_SETFL, O_NONBLOCK);
    }
    ~ScriptedServer()
    {
        if (fd >= 0)
            ::close(fd);
        ::close(listener);
    }
    std::string Name() const { return "127.0.0.1:" + std::to_string(port); }
    // Accepts the client, reads what it sent and answers each whole frame once.
    void Serve()
    {
        if (fd < 0)
            fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ReadAll(fd, heard);
        const std::vector<HeardFrame> frames = HeardFrames(heard);
        for (; answered < frames.size(); ++answered)
            Answer(frames[answered]);
    }
    void Answer(const HeardFrame &frame)
    {
        std::string out;
        std::string payload;
        switch (frame.kind)
        {
        case QMBINFrame::kCreateConnection:
            payload = "\x02U";
            PutU32(payload, frame.id1);
            PutU32(payload, given);
            out = SystemFrame('Y', given, QMBINFrame::kCreateConnection, payload);
            break;
        case QMBINFrame::kGameJoin:
            PutU32(payload, 1);
            PutU32(payload, 8);
            payload.append("Default", 8);
            PutU32(payload, 1);
            out = SystemFrame('Y', given, QMBINFrame::kGameJoin, payload);
            break;
        case QMBINFrame::kUserAnnounce:
            out = SystemFrame('Y', frame.id1, QMBINFrame::kUserAnnounce, frame.payload) +
                  SystemFrame('Y', kServerUser, QMBINFrame::kUserAnnounce, frame.payload) +
                  SystemFrame('Y', kServerUser, QMBINFrame::kSceneJoin, std::string(4, '\0'));
            break;
        case QMBINFrame::kHello:
            if (answersHellos)
                out = SystemFrame('Y', frame.id1, QMBINFrame::kHelloAnswer, "");
            break;
        default:
            break;
        }
        if (!out.empty())
        {
            EXPECT_EQ(::send(fd, out.data(), out.size(), MSG_NOSIGNAL), ssize_t(out.size()));
        }
    }
    // The frames of a kind the client sent, in order.
    std::vector<HeardFrame> Heard(u32 kind) const
    {
        std::vector<HeardFrame> found;
        for (const HeardFrame &frame : HeardFrames(heard))
            if (frame.kind == kind)
                found.push_back(frame);
        return found;
    }

    u16 port = 0;
    int listener = -1;
    int fd = -1;
    u32 given;
    std::string heard;
    size_t answered = 0;
    bool answersHellos = true;
};

class QMBINRejoinTest : public GameFixture
{
  protected:
    // Runs the client's frames (its network update) and the servers' answers until the
    // condition holds.
    bool Until(const std::function<bool()> &condition, std::vector<ScriptedServer *> servers = {})
    {
        return testwait::Until(condition,
                               [&]
                               {
                                   network.Update();
                                   for (ScriptedServer *server : servers)
                                       server->Serve();
                               });
    }
    // What network.setCurrentServer and server.setCurrentSession write into the table.
    void AskServer(const std::string &name)
    {
        NetworkServerTable *table = kernel->GetNetworkServerTable();
        ASSERT_NE(table->AddServer(String(name.c_str())), nullptr);
        table->currentServer = NetworkServerTable::GetKey(String(name.c_str()));
        table->currentServerStatus = 1;
    }
    void AskSession()
    {
        NetworkServerTable *table = kernel->GetNetworkServerTable();
        NetworkServer *server = table->FindServer(table->currentServer);
        ASSERT_NE(server, nullptr);
        ASSERT_NE(server->AddSession(String("Default")), nullptr);
        table->currentSession = NetworkServerTable::GetKey(String("Default"));
        table->currentSessionStatus = 1;
    }
    // Joins the server's session as scripts do: the handshake, then the announce.
    void Join(ScriptedServer &server)
    {
        NetworkServerTable *table = kernel->GetNetworkServerTable();
        AskServer(server.Name());
        ASSERT_TRUE(Until([&] { return table->currentServerStatus == 2; }, {&server})) << server.Name();
        AskSession();
        ASSERT_TRUE(Until([&] { return table->currentSessionStatus == 2 && game->GetPlayer(kServerUser); },
                          {&server}))
            << "the client announces its user to " << server.Name();
    }
};
} // namespace

TEST_F(QMBINRejoinTest, AClientWhoseLinkEndedJoinsTheNextServerAsAFirstJoin)
{
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    const struct
    {
        const char *what;
        std::function<void(ScriptedServer &)> end;
        // The end of the link is logged (a disconnection the scripts ask for is not).
        bool logged;
    } ways[] = {
        {"the server closes the link", [](ScriptedServer &server) { ::shutdown(server.fd, SHUT_RDWR); },
         true},
        {"the server resets the link",
         [](ScriptedServer &server)
         {
             const linger abort = {1, 0};
             setsockopt(server.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
             ::close(server.fd);
             server.fd = -1;
         },
         true},
        {"the server stops answering hellos",
         [&](ScriptedServer &server)
         {
             server.answersHellos = false;
             // Each silent window a hello, then a missed answer, until the third is missed.
             for (int window = 0; window < 10 && table->currentServerStatus != 0; ++window)
             {
                 QMBINConnection *link = connections->GetMainConnection();
                 const u32 before = link ? link->GetMissedReplies() * 2 + link->IsAwaitingReply() : 0;
                 QMBINConnectionManager::AdvanceClock(5.5);
                 Until(
                     [&]
                     {
                         QMBINConnection *now = connections->GetMainConnection();
                         return table->currentServerStatus != 2 || now != link || !now ||
                                now->GetMissedReplies() * 2 + now->IsAwaitingReply() != before;
                     },
                     {&server});
             }
         },
         true},
        {"the scripts disconnect", [&](ScriptedServer &) { kernel->NetworkDisconnect(); }, false},
    };
    NetworkEnvironment *environment = network.GetEnvironment();
    // The user the client has before any server gave it an ID.
    const u32 own = game->GetDefaultUserID();
    for (const auto &way : ways)
    {
        SCOPED_TRACE(way.what);
        ScriptedServer first(1500);
        ScriptedServer next(1600);
        Join(first);
        ASSERT_EQ(game->GetDefaultUserID(), 1500u);
        ASSERT_EQ(first.Heard(QMBINFrame::kUserAnnounce).size(), 1u);
        ASSERT_EQ(first.Heard(QMBINFrame::kUserAnnounce)[0].id1, 1500u);

        log.Clear();
        way.end(first);
        // In the update the server's user goes, the scripts see the server and the session go.
        bool together = true;
        ASSERT_TRUE(Until(
            [&]
            {
                const bool gone = !game->GetPlayer(kServerUser);
                together = together && gone == (table->currentServerStatus == 0);
                return gone;
            },
            {&first}));
        EXPECT_TRUE(together) << "the server's status went to 0 in another update than its user";
        EXPECT_EQ(table->currentServer, 0u);
        EXPECT_EQ(table->currentServerStatus, 0u);
        EXPECT_EQ(table->currentSession, 0u);
        EXPECT_EQ(table->currentSessionStatus, 0u);
        EXPECT_EQ(environment->currentServerKey, 0u);
        EXPECT_EQ(environment->serverState, 0u);
        EXPECT_EQ(environment->currentSessionKey, 0u);
        EXPECT_EQ(environment->sessionState, 0u);
        EXPECT_EQ(game->GetDefaultUserID(), own) << "the user has its ID from before the link again";
        if (way.logged)
        {
            EXPECT_TRUE(
                log.Logged(kLogNetwork, "QMBIN : the link to 127.0.0.1:" + std::to_string(first.port) +
                                            " ended : the player left that server"));
        }

        // The next server: the same handshake as a first join, the ID it gives, the announce.
        Join(next);
        const std::vector<HeardFrame> handshake = next.Heard(QMBINFrame::kCreateConnection);
        ASSERT_EQ(handshake.size(), 1u);
        EXPECT_EQ(handshake[0].id1, own);
        EXPECT_EQ(game->GetDefaultUserID(), 1600u);
        const std::vector<HeardFrame> announces = next.Heard(QMBINFrame::kUserAnnounce);
        ASSERT_EQ(announces.size(), 1u);
        EXPECT_EQ(announces[0].id1, 1600u);

        // The client leaves, its user as before any server, for the next way.
        kernel->NetworkDisconnect();
        network.Update();
        ASSERT_EQ(game->GetDefaultUserID(), own);
        ASSERT_EQ(game->GetPlayer(kServerUser), nullptr);
    }
}
