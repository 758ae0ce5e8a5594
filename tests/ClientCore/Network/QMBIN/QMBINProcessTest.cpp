// Received system messages processed at the update: the server's answers to a joining client
// by its protocol level and to announces (the users once, then the relays), the client taking
// its user ID and the session list, remote users followed across scenes, the peers of a
// serving player kept to their own and a bounded number of users and a few hundred frames an
// update, hostile payloads dropped with warnings a peer gets once a second, and the voice
// gains.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

using namespace qmbintest;

namespace
{
std::string Sessions(u32 users, bool given = false, u32 id = 0)
{
    return Word(1) + Word(8) + std::string("Default\0", 8) + Word(users) + (given ? "U" + Word(id) : "");
}

std::string UserEventFrame(u32 sender, u32 target)
{
    const std::string record = MessageRecordBytes::Record(MessageQueue::kKindUserEvent, Word(target), "Ship",
                                                          {MessageRecordBytes::StringArgument("onHit")});
    return "SMN3M" + Word(u32(record.size())) + Word(sender) + Word(target) + record;
}

class QMBINProcessTest : public GameFixture
{
  protected:
    // What a peer sends arrives on the link and the next update processes it.
    void Receive(QMBINConnection *link, const std::string &bytes)
    {
        ASSERT_TRUE(link->TakeReceived(u32(bytes.size()), bytes.data()));
        connections->Update();
        connections->Update();
    }
    // A client's connection as the serving player accepted it.
    QMBINConnection *Accepted()
    {
        QMBINConnection *link = connections->CreateConnection();
        link->SetOutgoing(false);
        return link;
    }
    std::string Two() const { return std::string(1, '\2'); }
};
} // namespace

TEST_F(QMBINProcessTest, AServerAnswersAJoiningClientByItsLevel)
{
    connections->SetServing(true);
    const u32 users = game->GetUserCount();
    const std::string wrong = Word(manager->GetGameIdentifier() ^ 1);
    const struct
    {
        const char *what;
        std::string received;
        std::string answer;
    } cases[] = {
        {"second level: the ID comes with the create-connection answer, the join has no 'U'",
         SystemFrame('T', 50, 4096, Two() + Identifier()) + SystemFrame('S', 50, 4, Identifier()),
         SystemFrame('Y', 6, 4096, Two() + "U" + Word(50) + Word(6)) +
             SystemFrame('Y', 50, 4, Sessions(users))},
        {"first level with a placeholder ID: the join answer gives the ID after 'U'",
         SystemFrame('S', 0, 4, Identifier()), SystemFrame('S', 6, 4, Sessions(users, true, 6))},
        {"first level with an ID above 4 keeps it", SystemFrame('S', 50, 4, Identifier()),
         SystemFrame('S', 50, 4, Sessions(users, true, 50))},
        {"another game's create-connection request", SystemFrame('T', 50, 4096, Two() + wrong),
         SystemFrame('Y', 50, 1024, "")},
        {"another game's join", SystemFrame('S', 0, 4, wrong), SystemFrame('S', 0, 1024, "")},
    };
    for (const auto &c : cases)
    {
        // Each case gives ID 6 again.
        manager->SetLastNetworkUserID(5);
        connections->UnregisterUser(6);
        QMBINConnection *link = Accepted();
        Receive(link, c.received);
        EXPECT_EQ(Sent(link), c.answer) << c.what;
    }

    // The remote-control game serves players of any game.
    EXPECT_FALSE(manager->AcceptsAnyGame());
    game->name = GameManager::kRemoteControlGameName;
    EXPECT_TRUE(manager->AcceptsAnyGame());
    manager->SetLastNetworkUserID(5);
    connections->UnregisterUser(6);
    QMBINConnection *link = Accepted();
    Receive(link, SystemFrame('T', 50, 4096, Two() + wrong));
    EXPECT_EQ(Sent(link), SystemFrame('Y', 6, 4096, Two() + "U" + Word(50) + Word(6)));
    EXPECT_EQ(connections->GetUserConnection(6), link) << "the given ID is registered on its connection";
}

TEST_F(QMBINProcessTest, AServerAddsAnAnnouncedUserAndAnswersWithItsOwn)
{
    SetSession("Default");
    connections->SetServing(true);
    manager->SetLastNetworkUserID(5);
    connections->UnregisterUser(6);
    QMBINConnection *link = Accepted();
    Receive(link, SystemFrame('T', 50, 4096, Two() + Identifier()));
    const size_t handshake = Sent(link).size();
    const std::string session = Identifier() + Word(8) + std::string("Default\0", 8);
    Receive(link, SystemFrame('T', 6, 1, session));
    ASSERT_NE(game->GetPlayer(6), nullptr);
    EXPECT_TRUE(game->GetPlayer(6)->IsRemote());
    bool logged = false;
    for (const std::string &line : log.messages)
        logged = logged || line.find("GameManager::AddNewGamePlayer 6, 0") != std::string::npos;
    EXPECT_TRUE(logged);
    // The announce goes back relayed (with its join), then kinds 1 and 16 for every user.
    const std::string sent = Sent(link).substr(handshake);
    EXPECT_EQ(sent.find(SystemFrame('Y', 6, 1, session)), 0u) << "relayed to every client, this one too";
    EXPECT_NE(sent.find(SystemFrame('Y', local, 1, session)), std::string::npos);
    EXPECT_NE(sent.find(SystemFrame('Y', local, 16, Word(6))), std::string::npos);
    EXPECT_NE(sent.find(SystemFrame('Y', kRemote, 16, Word(4))), std::string::npos);
}

TEST_F(QMBINProcessTest, APeersFirstAnnounceGetsEveryUserAndLaterOnesOnlyTheRelay)
{
    SetSession("Default");
    connections->SetServing(true);
    manager->SetLastNetworkUserID(5);
    connections->UnregisterUser(6);
    const std::string session = Identifier() + Word(8) + std::string("Default\0", 8);
    QMBINConnection *link = Accepted();
    Receive(link, SystemFrame('T', 50, 4096, Two() + Identifier()));
    Receive(link, SystemFrame('T', 6, 1, session));
    const size_t listed = Sent(link).size();
    // Its second user goes to every client, this one too, and that is all this one gets.
    Receive(link, SystemFrame('T', 7, 1, session));
    EXPECT_EQ(Sent(link).substr(listed),
              SystemFrame('Y', 7, 1, session) + SystemFrame('Y', 7, 4, Sessions(game->GetUserCount())));

    // A peer that joins later gets every user once, with its scene.
    QMBINConnection *later = Accepted();
    Receive(later, SystemFrame('T', 51, 4096, Two() + Identifier()));
    ASSERT_EQ(connections->GetUserConnection(8), later);
    const size_t handshake = Sent(later).size();
    Receive(later, SystemFrame('T', 8, 1, session));
    const std::string sent = Sent(later).substr(handshake);
    const auto count = [&](const std::string &part)
    {
        size_t n = 0;
        for (size_t at = sent.find(part); at != std::string::npos; at = sent.find(part, at + 1))
            ++n;
        return n;
    };
    for (u32 user : {local, kRemote, 6u, 7u})
        EXPECT_EQ(count(SystemFrame('Y', user, 1, session)), 1u) << user;
    EXPECT_EQ(count(SystemFrame('Y', 8, 1, session)), 2u) << "its own relay and its place in the list";
    EXPECT_EQ(count(SystemFrame('Y', local, 16, Word(6))), 1u);
    EXPECT_EQ(count(SystemFrame('Y', kRemote, 16, Word(4))), 1u);
}

TEST_F(QMBINProcessTest, APeerSpeaksForABoundedNumberOfUsersAFewNewOnesAnUpdate)
{
    SetSession("Default");
    connections->SetServing(true);
    const std::string session = Identifier() + Word(8) + std::string("Default\0", 8);
    const u32 users = game->GetUserCount();
    constexpr u32 kBound = QMBINConnection::kMaxUsersPerPeer;
    QMBINConnection *link = Accepted();
    std::string announces;
    for (u32 i = 0; i < kBound + 10; ++i)
        announces += SystemFrame('T', 100 + i, 1, session) + SystemFrame('T', 100 + i, 16, Word(3));
    log.Clear();
    ASSERT_TRUE(link->TakeReceived(u32(announces.size()), announces.data()));
    connections->Update();
    EXPECT_EQ(game->GetUserCount(), users + QMBINConnection::kNewUsersPerUpdate)
        << "a few new users an update";
    for (int update = 0; update < 16; ++update)
        connections->Update();
    EXPECT_EQ(game->GetUserCount(), users + kBound);
    EXPECT_EQ(link->GetUserCount(), kBound);
    ASSERT_NE(game->GetPlayer(100 + kBound - 1), nullptr);
    EXPECT_EQ(game->GetPlayer(100 + kBound - 1)->GetSceneID(), 3u);
    EXPECT_EQ(game->GetPlayer(100 + kBound), nullptr);
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{
                  "QMBIN : LocalHost:65535 speaks for 64 users already, further users refused"});

    // No new user ID for it either; its own users go on.
    const size_t before = Sent(link).size();
    Receive(link, SystemFrame('T', 50, 4096, Two() + Identifier()));
    EXPECT_EQ(Sent(link).size(), before);
    Receive(link, SystemFrame('T', 100, 32, ""));
    EXPECT_EQ(game->GetPlayer(100)->GetSceneID(), 0u);
    EXPECT_EQ(log.warnings.size(), 1u);

    // Its users leave with it.
    link->SetRemoved(true);
    connections->Update();
    EXPECT_EQ(game->GetUserCount(), users);
}

TEST_F(QMBINProcessTest, AnAcceptedPeersSystemFramesAreHandledAFewHundredAnUpdate)
{
    connections->SetServing(true);
    QMBINConnection *link = Accepted();
    link->SetRelayLevel(2);
    connections->RegisterUser(link, 30);
    std::string hellos;
    for (int i = 0; i < 1000; ++i)
        hellos += SystemFrame('T', 30, 256, "");
    ASSERT_TRUE(link->TakeReceived(u32(hellos.size()), hellos.data()));
    const std::string answer = SystemFrame('Y', 30, 512, "");
    connections->Update();
    EXPECT_EQ(Sent(link).size(), answer.size() * QMBINConnection::kSystemFramesPerUpdate);
    for (int update = 0; update < 4; ++update)
        connections->Update();
    EXPECT_EQ(Sent(link).size(), answer.size() * 1000);
}

TEST_F(QMBINProcessTest, AClientsHelloAnswerAboutTheServersUserIsTaken)
{
    // This player serves; its own user is held by its own connection, as serving makes it.
    connections->SetServing(true);
    connections->RegisterUser(connection, local);
    QMBINConnection *link = Accepted();
    link->SetRequestLevel(2);
    link->SetRelayLevel(2);
    connections->RegisterUser(link, 30);
    // The server's hello named its own user, and the client's answer names it back.
    log.Clear();
    link->CountMissedReply();
    link->CountMissedReply();
    Receive(link, SystemFrame('T', local, 512, ""));
    EXPECT_EQ(link->GetMissedReplies(), 0u);
    Receive(link, SystemFrame('T', local, 256, ""));
    EXPECT_EQ(Sent(link), SystemFrame('Y', local, 512, ""));
    EXPECT_TRUE(log.warnings.empty()) << log.warnings[0];
}

TEST_F(QMBINProcessTest, WarningsAboutAPeerComeOnceASecondAndAFloodOfMalformedFramesDropsIt)
{
    const std::string bad = SystemFrame('Y', kRemote, 16, "");
    const std::string line =
        "QMBIN : dropped system message 16 about user 9 from LocalHost:65535: the scene ID is missing";
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += bad;
    log.Clear();
    Receive(connection, ten);
    EXPECT_EQ(log.warnings, std::vector<std::string>{line});
    QMBINConnectionManager::AdvanceClock(1.0);
    connections->Update();
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{
                  line, "QMBIN : 9 more warnings about LocalHost:65535 within a second were not logged"}));

    // Past the bound within a second the link is dropped: what came after is not handled.
    QMBINConnectionManager::AdvanceClock(1.0);
    log.Clear();
    std::string flood;
    for (u32 i = 0; i <= QMBINConnection::kMaxMalformedPerSecond; ++i)
        flood += bad;
    flood += SystemFrame('Y', kRemote, 16, Word(8));
    ASSERT_TRUE(connection->TakeReceived(u32(flood.size()), flood.data()));
    const u32 links = connections->GetConnectionCount();
    connections->Update();
    EXPECT_TRUE(connection->WasDropped());
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{line, "QMBIN : LocalHost:65535 sent more than 64 malformed frames "
                                              "within a second, connection removed"}));
    connections->Update();
    EXPECT_EQ(connections->GetConnectionCount(), links - 1) << "gone at the next update, with what it sent";
    EXPECT_EQ(game->GetPlayer(kRemote)->GetSceneID(), 4u);
    ASSERT_EQ(log.warnings.size(), 3u);
    EXPECT_EQ(log.warnings[2],
              "QMBIN : 64 more warnings about LocalHost:65535 within a second were not logged");
}

TEST_F(QMBINProcessTest, AClientTakesItsIDAndTheSessionsAndFollowsRemoteUsers)
{
    NetworkEnvironment *environment = network.GetEnvironment();
    NetworkHost *host = environment->AddServer(77);
    ASSERT_NE(host, nullptr);
    environment->currentServerKey = 77;
    environment->currentSessionKey = 78;

    Receive(connection, SystemFrame('Y', 60, 4096, Two() + "U" + Word(local) + Word(60)));
    EXPECT_EQ(game->GetDefaultUserID(), 60u);
    EXPECT_EQ(connections->GetUserConnection(60), connection);
    EXPECT_EQ(connection->GetRequestLevel(), 2);
    const std::string twoSessions = Word(2) + Word(8) + std::string("Default\0", 8) + Word(3) + Word(6) +
                                    std::string("Arena\0", 6) + Word(0);
    Receive(connection, SystemFrame('Y', 60, 4, twoSessions));
    ASSERT_EQ(host->sessions.keys.count, 2u);
    SessionInfo *first = host->sessions.FindValue(NetworkServerTable::GetKey(String("Default")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->userCount, 3u);
    EXPECT_EQ(environment->serverState, 2u);
    EXPECT_EQ(environment->sessionState, 2u);

    // A remote user joins, moves, empties its scene, names its listeners and leaves.
    Receive(connection, SystemFrame('Y', 20, 1, ""));
    ASSERT_NE(game->GetPlayer(20), nullptr);
    EXPECT_TRUE(game->GetPlayer(20)->IsRemote());
    EXPECT_EQ(connections->GetUserConnection(20), connection);
    Receive(connection, SystemFrame('Y', 20, 16, Word(3)));
    EXPECT_EQ(game->GetPlayer(20)->GetSceneID(), 3u);
    Receive(connection, SystemFrame('Y', 20, 32, ""));
    EXPECT_EQ(game->GetPlayer(20)->GetSceneID(), 0u);
    Receive(connection, SystemFrame('Y', 20, 64, Word(0) + Word(2) + Word(60) + Word(kRemote)));
    ASSERT_EQ(game->GetPlayer(20)->GetDiffusionListCount(), 2u);
    EXPECT_EQ(game->GetPlayer(20)->GetDiffusionListAt(1), kRemote);
    Receive(connection, SystemFrame('Y', 20, 2, ""));
    EXPECT_EQ(game->GetPlayer(20), nullptr);

    // A hello is answered; an answer resets the missed count.
    const size_t before = Sent(connection).size();
    Receive(connection, SystemFrame('Y', 60, 256, ""));
    EXPECT_EQ(Sent(connection).substr(before), SystemFrame('T', 60, 512, ""));
    connection->CountMissedReply();
    Receive(connection, SystemFrame('Y', 60, 512, ""));
    EXPECT_EQ(connection->GetMissedReplies(), 0u);

    // Told that its own user left, the client leaves the server.
    Receive(connection, SystemFrame('Y', 60, 2, ""));
    EXPECT_EQ(environment->serverState, 0u);
    EXPECT_EQ(environment->sessionState, 0u);
    EXPECT_FALSE(connections->IsRunning());
}

TEST_F(QMBINProcessTest, AFirstLevelClientTakesItsIDAfterTheMark)
{
    Receive(connection, SystemFrame('S', local, 4, Sessions(2, true, 88)));
    EXPECT_EQ(game->GetDefaultUserID(), 88u);
    EXPECT_EQ(connection->GetRequestLevel(), 1);
    EXPECT_EQ(connections->GetUserConnection(88), connection);
}

TEST_F(QMBINProcessTest, AServingPlayerKeepsEachPeerToItsOwnUsers)
{
    connections->SetServing(true);
    manager->SetLastNetworkUserID(5);
    QMBINConnection *a = Accepted();
    QMBINConnection *b = Accepted();
    Receive(a, SystemFrame('T', 50, 4096, Two() + Identifier()));
    Receive(b, SystemFrame('T', 51, 4096, Two() + Identifier()));
    ASSERT_EQ(connections->GetUserConnection(6), a);
    ASSERT_EQ(connections->GetUserConnection(7), b);
    Receive(a, SystemFrame('T', 6, 16, Word(2)));
    ASSERT_NE(game->GetPlayer(6), nullptr);

    const struct
    {
        const char *what;
        std::string frame;
    } refused[] = {
        {"another connection's user leaves", SystemFrame('T', 6, 2, "")},
        {"another connection's user moves", SystemFrame('T', 6, 16, Word(9))},
        {"this player's own user moves", SystemFrame('T', local, 32, "")},
        {"this player's own user is refused", SystemFrame('T', local, 1024, "")},
        {"a client writes as a server", SystemFrame('Y', 7, 4096, Two() + "U" + Word(local) + Word(7))},
        {"a message sent as another connection's user", UserEventFrame(6, local)},
    };
    MessageQueue *queue = game->GetMessageQueue();
    const u32 queued = queue->GetRecords().GetSize();
    const u32 defaultUser = game->GetDefaultUserID();
    for (const auto &c : refused)
    {
        // A peer gets a warning line a second.
        QMBINConnectionManager::AdvanceClock(1.0);
        log.Clear();
        Receive(b, c.frame);
        EXPECT_EQ(log.warnings.size(), 1u) << c.what;
    }
    EXPECT_NE(game->GetPlayer(6), nullptr);
    EXPECT_EQ(game->GetPlayer(6)->GetSceneID(), 2u);
    EXPECT_EQ(game->GetDefaultUserID(), defaultUser);
    EXPECT_EQ(game->GetPlayer(local)->GetSceneID(), 6u);
    EXPECT_EQ(queue->GetRecords().GetSize(), queued);
    EXPECT_EQ(network.GetEnvironment()->serverState, 0u);

    // Each speaks for its own users, and for a user no connection holds yet.
    Receive(a, UserEventFrame(6, local));
    EXPECT_GT(queue->GetRecords().GetSize(), queued);
    Receive(b, SystemFrame('T', 30, 16, Word(1)));
    EXPECT_EQ(connections->GetUserConnection(30), b);
    log.Clear();
    Receive(a, SystemFrame('T', 30, 2, ""));
    EXPECT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(game->GetPlayer(30), nullptr);
    // A given ID passes over those already held.
    manager->SetLastNetworkUserID(29);
    QMBINConnection *c = Accepted();
    Receive(c, SystemFrame('T', 52, 4096, Two() + Identifier()));
    EXPECT_EQ(connections->GetUserConnection(31), c);
}

// The ID that stands for a writer's own user (kind 1's, the game's and the writers' "no
// user" too) named as a user: a serving player made a player of a fresh ID for each such
// announce or scene join, past every bound, registered it to no link, so that none left
// with the peer, and relayed the announce (and the leave, as the peer went) as one of this
// player's own user, which its clients then destroyed. It is a malformed frame in every
// kind that names a user, from a peer or from a server, and makes and removes no user.
TEST_F(QMBINProcessTest, TheReservedUserIDNamesNoUserInAnyFrame)
{
    SetSession("Default");
    connections->SetServing(true);
    // This player's own user is held by its own connection, as serving makes it.
    connections->RegisterUser(connection, local);
    const u32 kReserved = QMBINFrame::kDefaultUser;
    const std::string session = Identifier() + Word(8) + std::string("Default\0", 8);
    const std::string voice =
        "SMN3N" + Word(12) + Word(kReserved) + Word(0) + Word(4) + Word(8000 | 1 << 16) + "abcd";
    // A joined client, which hears every relay.
    QMBINConnection *client = Accepted();
    client->SetRelayLevel(2);
    connections->RegisterUser(client, 40);
    const struct
    {
        const char *what;
        std::string frame;
    } cases[] = {
        {"a user announce", SystemFrame('T', kReserved, 1, session)},
        {"a scene join", SystemFrame('T', kReserved, 16, Word(3))},
        {"a scene leave", SystemFrame('T', kReserved, 32, "")},
        {"a user leave", SystemFrame('T', kReserved, 2, "")},
        {"a diffusion list", SystemFrame('T', kReserved, 64, Word(0) + Word(0))},
        {"a game join", SystemFrame('T', kReserved, 4, Identifier())},
        {"a create connection", SystemFrame('T', kReserved, 4096, Two() + Identifier())},
        {"a game mismatch", SystemFrame('T', kReserved, 1024, "")},
        {"a user message", UserEventFrame(kReserved, local)},
        {"voice", voice},
    };
    const u32 users = game->GetUserCount();
    MessageQueue *queue = game->GetMessageQueue();
    const u32 queued = queue->GetRecords().GetSize();
    for (const auto &c : cases)
    {
        // A peer gets a warning line a second.
        QMBINConnectionManager::AdvanceClock(1.0);
        QMBINConnection *peer = Accepted();
        peer->SetRelayLevel(2);
        log.Clear();
        Receive(peer, c.frame);
        EXPECT_EQ(game->GetUserCount(), users) << c.what;
        EXPECT_EQ(peer->GetUserCount(), 0u) << c.what;
        EXPECT_EQ(log.warnings.size(), 1u) << c.what;
        EXPECT_EQ(Sent(peer), "") << c.what;
        EXPECT_EQ(Sent(client), "") << c.what << ": no relay speaks of this player's own user";
        peer->SetRemoved(true);
        connections->Update();
        EXPECT_EQ(game->GetUserCount(), users) << c.what;
    }
    EXPECT_EQ(queue->GetRecords().GetSize(), queued);
    EXPECT_EQ(game->GetPlayer(local)->GetSceneID(), 6u);
    EXPECT_FALSE(connections->HasUserConnection(kReserved));

    // A flood of them is a flood of malformed frames: the peer is dropped, and no user
    // stays behind it.
    QMBINConnectionManager::AdvanceClock(1.0);
    const u32 links = connections->GetConnectionCount();
    QMBINConnection *flooder = Accepted();
    flooder->SetRelayLevel(2);
    std::string flood;
    for (int i = 0; i < 300; ++i)
        flood += SystemFrame('T', kReserved, 1, session) + SystemFrame('T', kReserved, 16, Word(3));
    log.Clear();
    ASSERT_TRUE(flooder->TakeReceived(u32(flood.size()), flood.data()));
    for (int update = 0; update < 8; ++update)
    {
        connections->Update();
        manager->Update();
    }
    EXPECT_EQ(game->GetUserCount(), users);
    EXPECT_EQ(connections->GetConnectionCount(), links);
    EXPECT_TRUE(log.Logged(kLogNetwork, "QMBIN : LocalHost:65535 sent more than 64 malformed frames within a "
                                        "second, connection removed"));
    EXPECT_EQ(Sent(client), "");

    // A server's frames are held to the same: it names no remote user, and gives this
    // player neither that ID nor the ID of another user.
    connections->SetServing(false);
    const struct
    {
        const char *what;
        std::string frame;
    } fromServer[] = {
        {"a user announce", SystemFrame('Y', kReserved, 1, "")},
        {"a scene join", SystemFrame('Y', kReserved, 16, Word(3))},
        {"the reserved ID given", SystemFrame('Y', local, 4096, Two() + "U" + Word(local) + Word(kReserved))},
        {"a remote user's ID given",
         SystemFrame('Y', kRemote, 4096, Two() + "U" + Word(local) + Word(kRemote))},
        {"a remote user renamed", SystemFrame('Y', 70, 4096, Two() + "U" + Word(kRemote) + Word(70))},
        {"a remote user's ID given after the mark", SystemFrame('S', local, 4, Sessions(1, true, kRemote))},
    };
    connection->SetRequestLevel(2);
    for (const auto &c : fromServer)
    {
        QMBINConnectionManager::AdvanceClock(1.0);
        log.Clear();
        Receive(connection, c.frame);
        EXPECT_EQ(log.warnings.size(), 1u) << c.what;
        EXPECT_EQ(game->GetUserCount(), users) << c.what;
        EXPECT_EQ(game->GetDefaultUserID(), local) << c.what;
        ASSERT_NE(game->GetPlayer(kRemote), nullptr) << c.what;
        EXPECT_TRUE(game->GetPlayer(kRemote)->IsRemote()) << c.what;
    }
}

namespace
{
size_t CountLines(const std::vector<std::string> &lines, const std::string &prefix)
{
    size_t n = 0;
    for (const std::string &line : lines)
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}
} // namespace

// A link of thousands of users goes: its users leave the game at once (from then on no
// lookup finds them, no count holds them, no message reaches them and no peer is told of
// them) and are destroyed over the next updates, a bounded number each; another link that
// names one of them meanwhile brings a new user of that ID, which stays.
TEST_F(QMBINProcessTest, ALinksUsersAreGoneAtOnceAndDestroyedOverTheNextUpdates)
{
    constexpr u32 kUsers = 3000;
    constexpr u32 kFirst = 1000;
    constexpr u32 kBound = GameManager::kPlayersRemovedPerUpdate;
    SetSession("Default");
    connections->SetServing(true);
    connections->RegisterUser(connection, local);
    const std::string session = Identifier() + Word(8) + std::string("Default\0", 8);
    QMBINConnection *crowd = Accepted();
    for (u32 id = kFirst; id < kFirst + kUsers; ++id)
    {
        manager->AddNewGamePlayer(id, 3);
        connections->RegisterUser(crowd, id);
    }
    QMBINConnection *peer = Accepted();
    peer->SetRelayLevel(2);
    connections->RegisterUser(peer, 40);
    manager->AddNewGamePlayer(40, 0);
    manager->Update();
    const u32 users = game->GetUserCount() - kUsers;

    log.Clear();
    crowd->SetRemoved(true);
    connections->Update();
    EXPECT_EQ(game->GetUserCount(), users);
    for (u32 id : {kFirst, kFirst + 1500, kFirst + kUsers - 1})
    {
        EXPECT_EQ(game->GetPlayer(id), nullptr) << id;
        EXPECT_FALSE(connections->HasUserConnection(id)) << id;
    }
    EXPECT_EQ(game->GetPendingPlayerCount(), kUsers);
    EXPECT_EQ(CountLines(log.messages, "Destroyed player "), 0u);
    EXPECT_NE(Sent(peer).find(SystemFrame('Y', kFirst + 1500, 2, "")), std::string::npos)
        << "the other clients are told each leaves";

    // A peer that joins meanwhile is told of the game's users: not of those.
    QMBINConnection *later = Accepted();
    later->SetRelayLevel(2);
    Receive(later, SystemFrame('T', 41, 1, session));
    EXPECT_NE(Sent(later).find(SystemFrame('Y', local, 1, session)), std::string::npos);
    EXPECT_EQ(Sent(later).find(SystemFrame('Y', kFirst, 1, session)), std::string::npos);
    // A message for one of them reaches nobody.
    const size_t told = Sent(later).size();
    const u32 queued = game->GetMessageQueue()->GetRecords().GetSize();
    Receive(peer, UserEventFrame(40, kFirst + 2));
    EXPECT_EQ(Sent(later).size(), told);
    EXPECT_EQ(game->GetMessageQueue()->GetRecords().GetSize(), queued);

    // Another link names one of them: the user that left is destroyed, and a new one of
    // its ID comes on that link.
    log.Clear();
    Receive(peer, SystemFrame('T', kFirst + 7, 16, Word(5)));
    GamePlayer *again = game->GetPlayer(kFirst + 7);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsRemote());
    EXPECT_EQ(connections->GetUserConnection(kFirst + 7), peer);
    EXPECT_EQ(log.messages.front(), "Destroyed player " + std::to_string(kFirst + 7));
    EXPECT_EQ(CountLines(log.messages, "Created player "), 1u);

    // The others, a bounded number an update from the next one on.
    size_t destroyed = 1;
    u32 updates = 0;
    for (; game->GetPendingPlayerCount() && updates < 20; ++updates)
    {
        log.Clear();
        manager->Update();
        const size_t lines = CountLines(log.messages, "Destroyed player ");
        EXPECT_LE(lines, kBound) << "update " << updates;
        destroyed += lines;
    }
    // The update of their departure destroys none of them.
    EXPECT_EQ(updates, 1 + (kUsers - 1 + kBound - 1) / kBound);
    EXPECT_EQ(destroyed, kUsers);
    EXPECT_EQ(game->GetPlayer(kFirst + 7), again);
    EXPECT_EQ(again->GetSceneID(), 5u);
    EXPECT_EQ(game->GetUserCount(), users + 2) << "user 41 and the new one";
}

TEST_F(QMBINProcessTest, PayloadsThatDoNotHoldAreDroppedWithAWarning)
{
    NetworkEnvironment *environment = network.GetEnvironment();
    NetworkHost *host = environment->AddServer(77);
    ASSERT_NE(host, nullptr);
    environment->currentServerKey = 77;
    host->sessions.Add(5, SessionInfo());
    game->GetPlayer(kRemote)->AddUserToDiffusionList(local);
    connection->SetRequestLevel(2);
    const struct
    {
        const char *what;
        std::string frame;
    } cases[] = {
        {"a session count past the payload", SystemFrame('Y', local, 4, Word(1000000) + Word(2))},
        {"a session name past the payload", SystemFrame('Y', local, 4, Word(1) + Word(900) + "ab")},
        {"a session without its user count",
         SystemFrame('Y', local, 4, Word(1) + Word(2) + std::string("a\0", 2))},
        {"a diffusion count past the payload", SystemFrame('Y', kRemote, 64, Word(0) + Word(5) + Word(1))},
        {"a diffusion list shorter than its frame",
         SystemFrame('Y', kRemote, 64, Word(0) + Word(0) + Word(1))},
        {"a scene join without its scene", SystemFrame('Y', kRemote, 16, "")},
        {"a given ID without its IDs", SystemFrame('Y', local, 4096, Two() + "U" + Word(1))},
        {"voice data longer than its frame",
         "SMN3N" + Word(12) + Word(kRemote) + Word(0) + Word(100) + Word(8000 | 1 << 16) + "abcd"},
    };
    for (const auto &c : cases)
    {
        // A peer gets a warning line a second.
        QMBINConnectionManager::AdvanceClock(1.0);
        log.Clear();
        Receive(connection, c.frame);
        EXPECT_EQ(log.warnings.size(), 1u) << c.what;
    }
    EXPECT_EQ(host->sessions.keys.count, 1u) << "the table is left as it was";
    EXPECT_EQ(game->GetPlayer(kRemote)->GetDiffusionListCount(), 1u);
    EXPECT_EQ(game->GetPlayer(kRemote)->GetSceneID(), 4u);
    EXPECT_EQ(game->GetDefaultUserID(), local);
    EXPECT_EQ(connection->GetVoiceStream(), nullptr);
}

TEST_F(QMBINProcessTest, ADiffusionListFrameReplacesTheListInOrderWithEachUserOnce)
{
    GamePlayer *remote = game->GetPlayer(kRemote);
    remote->AddUserToDiffusionList(77);
    const auto listFrame = [](const std::vector<u32> &ids)
    {
        std::string payload = Word(0) + Word(u32(ids.size()));
        for (u32 id : ids)
            payload += Word(id);
        return SystemFrame('Y', kRemote, 64, payload);
    };
    const struct
    {
        const char *what;
        std::vector<u32> sent;
        std::vector<u32> kept;
    } cases[] = {
        {"duplicates kept once, where they first came", {5, 3, 5, 9, 0xFFFFFFFFu, 3}, {5, 3, 9, 0xFFFFFFFFu}},
        {"an empty list", {}, {}},
        {"one user", {0}, {0}},
    };
    for (const auto &c : cases)
    {
        Receive(connection, listFrame(c.sent));
        ASSERT_EQ(remote->GetDiffusionListCount(), c.kept.size()) << c.what;
        for (u32 i = 0; i < c.kept.size(); ++i)
        {
            EXPECT_EQ(remote->GetDiffusionListAt(i), c.kept[i]) << c.what;
            EXPECT_TRUE(remote->IsInDiffusionList(c.kept[i])) << c.what;
        }
        EXPECT_FALSE(remote->IsInDiffusionList(77)) << c.what << ": the old list is replaced";
    }

    // The longest list a frame holds (4 x 262,142 + 8 bytes, the largest payload a peer may
    // send), every user twice, then a scene join: each membership test is one probe (a scan
    // of the list per user took 22 s on the optimised build), and an update enters a
    // bounded part of the list, the frames after it waiting for the rest.
    std::vector<u32> many;
    for (u32 i = 0; i < 262142; ++i)
        many.push_back((i % 131071) * 2654435761u);
    const std::string frames = listFrame(many) + SystemFrame('Y', kRemote, 16, Word(7));
    ASSERT_TRUE(connection->TakeReceived(u32(frames.size()), frames.data()));
    u32 updates = 0;
    for (u32 entered = 0; updates < 100 && remote->GetSceneID() != 7; ++updates)
    {
        connections->Update();
        const u32 now = remote->GetDiffusionListCount();
        EXPECT_LE(now - entered, QMBINConnection::kDiffusionUsersPerUpdate) << "update " << updates;
        entered = now;
    }
    // The parts of the list, then the scene join (the list filled the update's bytes).
    const u32 parts =
        (262142 + QMBINConnection::kDiffusionUsersPerUpdate - 1) / QMBINConnection::kDiffusionUsersPerUpdate;
    EXPECT_EQ(updates, parts + 1);
    ASSERT_EQ(remote->GetDiffusionListCount(), 131071u);
    for (u32 i = 0; i < 131071; ++i)
        ASSERT_EQ(remote->GetDiffusionListAt(i), many[i]);
    remote->RemoveUserFromDiffusionList(many[5]);
    EXPECT_FALSE(remote->IsInDiffusionList(many[5]));
    EXPECT_EQ(remote->GetDiffusionListAt(5), many[6]) << "the rest keeps its order";
}

TEST(QMBINVoiceGainTest, GainsFollowDistanceAndSide)
{
    const Vector3 origin = {0, 0, 0};
    const Vector3 xAxis = {1, 0, 0};
    const struct
    {
        const char *what;
        Vector3 source;
        f32 reference;
        f32 rolloff;
        s32 left;
        s32 right;
    } cases[] = {
        {"at the listener", {0, 0, 0}, 1.0f, 1.0f, 65536, 65536},
        {"straight ahead within the reference distance", {0, 0, -1}, 2.0f, 1.0f, 65536, 65536},
        {"on the +X side", {1, 0, 0}, 1.0f, 1.0f, 13107, 65536},
        {"on the -X side", {-1, 0, 0}, 1.0f, 1.0f, 65536, 13107},
        {"far ahead: r / (r + k (d - r))", {0, 0, -4}, 1.0f, 1.0f, 16384, 16384},
        {"beyond 1000 as at 1000", {0, 0, -5000}, 1.0f, 0.001f, 32784, 32784},
    };
    for (const auto &c : cases)
    {
        s32 left = 0;
        s32 right = 0;
        QMBINConnection::ComputeGains(c.source, origin, xAxis, c.reference, c.rolloff, left, right);
        EXPECT_NEAR(left, c.left, 2) << c.what;
        EXPECT_NEAR(right, c.right, 2) << c.what;
    }
}

TEST_F(QMBINProcessTest, VoiceThatCannotBePlayedIsRefusedAndWhatWaitsStaysBounded)
{
    const struct
    {
        const char *what;
        u32 format;
        bool played;
    } cases[] = {
        {"format word 0", 0, false},
        {"three channels", 22050 | 3u << 16, false},
        {"no rate", 1u << 16, false},
        {"mono at 8000 Hz", 8000 | 1u << 16, true},
    };
    const std::string data(1000000, '\x17');
    for (const auto &c : cases)
    {
        log.Clear();
        QMBINConnection *link = connections->CreateConnection();
        const std::string frame = "SMN3N" + Word(u32(data.size() + 8)) + Word(kRemote) + Word(0) +
                                  Word(u32(data.size())) + Word(c.format);
        for (int i = 0; i < 10; ++i)
            Receive(link, frame + data);
        SNDStream *stream = link->GetVoiceStream();
        EXPECT_EQ(stream != nullptr, c.played) << c.what;
        if (stream)
        {
            stream->LockInput();
            EXPECT_LE(stream->GetInput().GetSize(), stream->GetInputLimit()) << c.what;
            stream->UnlockInput();
            EXPECT_EQ(stream->GetInputLimit(),
                      8000u * SNDStream::kMaxWaitingVoiceMilliseconds * 260 / 512 / 1000);
        }
        const std::string refused = "QMBIN : voice of " + std::to_string(c.format >> 16) + " channels at " +
                                    std::to_string(c.format & 0xFFFF) +
                                    " Hz from LocalHost:65535 refused, it cannot be played";
        EXPECT_EQ(LogCapture::Count(log.warnings, refused), c.played ? 0u : 1u) << c.what << ": said once";
    }
}

TEST_F(QMBINProcessTest, VoiceGoesToTheSendersListenersAndPlaysForThisPlayersOwn)
{
    connections->SetServing(true);
    QMBINConnection *speaker = Accepted();
    QMBINConnection *listener = Accepted();
    manager->AddNewGamePlayer(20, 1);
    manager->AddNewGamePlayer(21, 1);
    connections->RegisterUser(speaker, 20);
    connections->RegisterUser(listener, 21);
    GamePlayer *sender = game->GetPlayer(20);
    sender->AddUserToDiffusionList(21);
    const u32 format = 8000 | 1u << 16;
    const std::string voice = "SMN3N" + Word(12) + Word(20) + Word(0) + Word(4) + Word(format) + "abcd";

    // Only a remote listener: forwarded on its connection, not played here.
    Receive(speaker, voice);
    Buffer forwarded;
    listener->CopyStreamSendQueue(forwarded);
    EXPECT_EQ(Bytes(forwarded), voice);
    EXPECT_EQ(speaker->GetVoiceStream(), nullptr);
    EXPECT_EQ(connections->GetStreamConnection(20), speaker) << "the sender's voice comes on this link";

    // With this player's user among the listeners it plays, set up from the format word.
    sender->AddUserToDiffusionList(local);
    Receive(speaker, voice);
    SNDStream *stream = speaker->GetVoiceStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSampleRate(), 8000);
    EXPECT_EQ(stream->GetChannelCount(), 1);
    // The same format again only adds data (a frame that would lock the stream twice hangs).
    Receive(speaker, voice);
    EXPECT_EQ(speaker->GetVoiceStream(), stream);
}
