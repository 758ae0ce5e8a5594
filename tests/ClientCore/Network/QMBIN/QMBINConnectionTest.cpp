// A connection's receiving side: frames parsed from received pieces into the double-buffered
// inboxes and collected in order, messages delivered by the main thread to this player's
// users or relayed while serving, records that do not hold dropped, and the serving
// player's own connection, which hands what it would send to itself.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"

using namespace qmbintest;
using MessageRecordBytes::NumberArgument;
using MessageRecordBytes::StringArgument;

namespace
{
std::string MessageFrame(char letter, u32 sender, u32 target, const std::string &record)
{
    return "SMN3" + std::string(1, letter) + Word(u32(record.size())) + Word(sender) + Word(target) + record;
}

std::string UserEvent(u32 user, const char *handler = "onHit")
{
    return MessageRecordBytes::Record(MessageQueue::kKindUserEvent, Word(user), "Ship",
                                      {StringArgument(handler), NumberArgument(1.0f)});
}

std::string SceneEvent(u32 scene)
{
    return MessageRecordBytes::Record(MessageQueue::kKindSceneEvent, Word(scene), "Ship",
                                      {StringArgument("onWave")});
}

class QMBINConnectionTest : public GameFixture
{
  protected:
    void Receive(QMBINConnection *link, const std::string &bytes)
    {
        ASSERT_TRUE(link->TakeReceived(u32(bytes.size()), bytes.data()));
    }
    // Everything of that kind collected so far (taken out of the input).
    static std::string Take(QMBINConnection *link, QMBINConnection::Input kind)
    {
        link->Collect(kind);
        link->Collect(kind);
        Buffer &input = link->GetInput(kind);
        const std::string bytes = Bytes(input);
        input.Empty(false);
        return bytes;
    }
    // The records the message frames received so far delivered to the game's queue (taken
    // out of it): the main thread routes them as it delivers them.
    std::string Delivered(QMBINConnection *link)
    {
        link->Collect(QMBINConnection::kInputMessages);
        link->Collect(QMBINConnection::kInputMessages);
        link->DeliverMessages();
        MessageQueue *queue = game->GetMessageQueue();
        const std::string bytes = Bytes(queue->GetRecords());
        queue->Clear();
        return bytes;
    }
};
} // namespace

TEST_F(QMBINConnectionTest, OneAndAHalfFramesHandOnOneAndTheHalfWaits)
{
    const std::string hello = SystemFrame('S', 42, 256, "");
    const std::string join = SystemFrame('T', 42, 4, Identifier());
    Receive(connection, "junk" + hello + join.substr(0, 20));
    EXPECT_EQ(Take(connection, QMBINConnection::kInputSystem), hello);
    Receive(connection, join.substr(20));
    EXPECT_EQ(Take(connection, QMBINConnection::kInputSystem), join);
    const std::string voice = "SMN3N" + Word(11) + Word(kRemote) + Word(0) + Word(3) + Word(11025) + "abc";
    Receive(connection, voice);
    EXPECT_EQ(Take(connection, QMBINConnection::kInputStreams), voice);
    EXPECT_FALSE(connection->IsDead());
}

TEST_F(QMBINConnectionTest, FramesKeepTheirOrderAcrossTheInboxFlips)
{
    // The worker thread receives 3,000 frames in pieces of any size while the main thread
    // collects: the inputs hold them whole and in order.
    std::string all;
    for (u32 i = 0; i < 3000; ++i)
        all += SystemFrame('S', i, 256, "");
    std::atomic<bool> finished{false};
    std::thread worker(
        [&]
        {
            std::mt19937 random(7);
            for (size_t at = 0; at < all.size();)
            {
                const size_t piece = std::min<size_t>(all.size() - at, 1 + random() % 100);
                connection->TakeReceived(u32(piece), all.data() + at);
                at += piece;
            }
            finished = true;
        });
    // Collects for as long as the worker runs, however slow it is, then until the inboxes
    // have stayed empty for a thousand rounds.
    std::string collected;
    for (int idle = 0; idle < 1000 && collected.size() < all.size();)
    {
        const bool worked = finished;
        if (connection->Collect(QMBINConnection::kInputSystem))
        {
            Buffer &input = connection->GetInput(QMBINConnection::kInputSystem);
            collected += Bytes(input);
            input.Empty(false);
            idle = 0;
        }
        else if (worked)
            ++idle;
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(collected.size(), all.size());
    EXPECT_TRUE(collected == all) << "the frames lost their order";
}

TEST_F(QMBINConnectionTest, MessagesForThisPlayersUsersAreDeliveredAndOthersRelayedWhileServing)
{
    const std::string mine = MessageFrame('M', kRemote, local, UserEvent(local));
    Receive(connection, mine);
    EXPECT_EQ(Delivered(connection), UserEvent(local));

    // A server passes two messages for a remote user on, unchanged and in order, to that
    // user's connection.
    connections->SetServing(true);
    connection->SetOutgoing(false);
    QMBINConnection *toRemote = connections->CreateConnection();
    toRemote->SetOutgoing(false);
    toRemote->SetRelayLevel(2);
    connections->RegisterUser(toRemote, kRemote);
    // The sender is the user of the connection the frames come on.
    connections->RegisterUser(connection, 12);
    const std::string first = MessageFrame('M', 12, kRemote, UserEvent(kRemote, "onOne"));
    const std::string second = MessageFrame('M', 12, kRemote, UserEvent(kRemote, "onTwo"));
    Receive(connection, first + second);
    EXPECT_EQ(Delivered(connection), "");
    EXPECT_EQ(Sent(toRemote), first + second);

    // Delivered records reach the game's queue through its checked entry.
    Receive(connection, MessageFrame('M', 12, local, UserEvent(local)));
    connection->Collect(QMBINConnection::kInputMessages);
    MessageQueue *queue = game->GetMessageQueue();
    const u32 before = queue->GetRecords().GetSize();
    connection->DeliverMessages();
    EXPECT_EQ(queue->GetRecords().GetSize(), before + UserEvent(local).size());
    EXPECT_EQ(connection->GetInput(QMBINConnection::kInputMessages).GetSize(), 0u);
}

TEST_F(QMBINConnectionTest, SceneMessagesReachLocalUsersByThePeersLevel)
{
    GamePlayer *second = game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    ASSERT_NE(second, nullptr);
    second->SetSceneID(5);
    const std::string frame = MessageFrame('B', kRemote, 6, SceneEvent(6));
    auto asUserEvent = [&](u32 user)
    {
        std::string record = SceneEvent(6);
        record[2] = char(MessageQueue::kKindUserEvent);
        return record.replace(3, 4, Word(user));
    };
    // A first-level peer's scene message reaches every local user, whatever its scene.
    connection->SetRequestLevel(1);
    Receive(connection, frame);
    const std::string got = Delivered(connection);
    EXPECT_EQ(got.size(), 2 * SceneEvent(6).size());
    EXPECT_NE(got.find(asUserEvent(local)), std::string::npos);
    EXPECT_NE(got.find(asUserEvent(3)), std::string::npos);
    // A second-level peer's only those in its scene.
    connection->SetRequestLevel(2);
    Receive(connection, frame);
    EXPECT_EQ(Delivered(connection), asUserEvent(local));

    // A client's scene message to its server keeps its scene, whatever the server's level.
    connections->RegisterUser(connection, local);
    ASSERT_TRUE(connection->QueueRelayedFrame(u32(frame.size()), frame.data()));
    EXPECT_EQ(Sent(connection), frame);

    // A server relays a client's scene message to its other clients; a first-level client
    // reads its id2 as its own user.
    connections->SetServing(true);
    connection->SetOutgoing(false);
    QMBINConnection *other = connections->CreateConnection();
    other->SetOutgoing(false);
    other->SetRelayLevel(1);
    connections->RegisterUser(other, 12);
    Receive(connection, frame);
    Delivered(connection);
    std::string relayed = frame;
    relayed.replace(13, 4, Word(12));
    EXPECT_EQ(Sent(other), relayed);
}

TEST_F(QMBINConnectionTest, AFirstLevelClientReadsItsFirstUserAsTheTargetAsTheTableChanges)
{
    // A server relays a client's scene messages to a first-level client as the table says
    // at each relay: the first user registered on that client's link, or -1 without one.
    connections->SetServing(true);
    connection->SetOutgoing(false);
    connections->RegisterUser(connection, kRemote);
    QMBINConnection *client = connections->CreateConnection();
    client->SetOutgoing(false);
    client->SetRelayLevel(1);
    const std::string frame = MessageFrame('B', kRemote, 6, SceneEvent(6));
    const struct
    {
        const char *change;
        void (*apply)(QMBINConnectionManager *manager, QMBINConnection *client);
        u32 target;
    } steps[] = {
        {"a first user", [](QMBINConnectionManager *m, QMBINConnection *c) { m->RegisterUser(c, 12); }, 12},
        {"a second one", [](QMBINConnectionManager *m, QMBINConnection *c) { m->RegisterUser(c, 11); }, 12},
        {"the first leaves", [](QMBINConnectionManager *m, QMBINConnection *) { m->UnregisterUser(12); }, 11},
        {"the first comes back",
         [](QMBINConnectionManager *m, QMBINConnection *c) { m->RegisterUser(c, 12); }, 11},
        {"both leave",
         [](QMBINConnectionManager *m, QMBINConnection *)
         {
             m->UnregisterUser(11);
             m->UnregisterUser(12);
         },
         0xFFFFFFFFu},
    };
    std::string expected;
    for (const auto &step : steps)
    {
        step.apply(connections, client);
        Receive(connection, frame);
        Delivered(connection);
        expected += std::string(frame).replace(13, 4, Word(step.target));
        EXPECT_EQ(Sent(client), expected) << step.change;
    }
}

TEST_F(QMBINConnectionTest, FramesWhoseRecordDoesNotHoldAreDroppedWithAWarning)
{
    std::string cut = UserEvent(local);
    cut.resize(cut.size() - 3);
    std::string badName = UserEvent(local);
    badName[7] = char(200);
    const struct
    {
        const char *what;
        std::string frame;
    } cases[] = {
        {"a record longer than its frame", MessageFrame('M', kRemote, local, UserEvent(local).substr(0, 10))},
        {"a record shorter than its frame", MessageFrame('M', kRemote, local, UserEvent(local) + "xx")},
        {"a scene event as a message", MessageFrame('M', kRemote, local, SceneEvent(6))},
        {"a user event as a scene message", MessageFrame('B', kRemote, 6, UserEvent(local))},
        {"a name past the record", MessageFrame('M', kRemote, local, badName)},
        {"an empty payload", MessageFrame('M', kRemote, local, "")},
    };
    // A frame that does not hold one record of its kind goes no further; a record that
    // fills its frame but does not hold as a record is refused by the game's queue when
    // delivered. Either way one warning says so on the network channel.
    MessageQueue *queue = game->GetMessageQueue();
    for (const auto &c : cases)
    {
        // A peer gets a warning line a second.
        QMBINConnectionManager::AdvanceClock(1.0);
        log.Clear();
        const u32 before = queue->GetRecords().GetSize();
        Receive(connection, c.frame);
        connection->Collect(QMBINConnection::kInputMessages);
        connection->Collect(QMBINConnection::kInputMessages);
        connection->DeliverMessages();
        EXPECT_EQ(queue->GetRecords().GetSize(), before) << c.what;
        EXPECT_EQ(connection->GetInput(QMBINConnection::kInputMessages).GetSize(), 0u) << c.what;
        size_t network = 0;
        for (const auto &entry : log.channels)
            network += entry.first == kLogNetwork;
        EXPECT_EQ(network, 1u) << c.what;
        EXPECT_FALSE(connection->IsDead()) << c.what;
    }
    // A length no peer may send removes the connection.
    Receive(connection, "SMN3M" + Word(QMBINFrame::kMaxPayload + 1) + Word(1) + Word(2));
    EXPECT_TRUE(connection->IsDead());
}

TEST_F(QMBINConnectionTest, TheServingPlayersOwnConnectionHandsItsFramesToItself)
{
    connections->SetServing(true);
    ASSERT_TRUE(connection->IsOutgoing());
    EXPECT_TRUE(connection->QueueSystemMessage(256, local, 0, false));
    EXPECT_EQ(Sent(connection), "") << "no socket";
    EXPECT_EQ(Bytes(connection->GetInput(QMBINConnection::kInputSystem)), SystemFrame('S', local, 256, ""));
    const std::string message = MessageFrame('M', local, kRemote, UserEvent(kRemote));
    EXPECT_TRUE(connection->QueueMessageFrame(u32(message.size()), message.data()));
    EXPECT_EQ(Sent(connection), "");
    EXPECT_EQ(Delivered(connection), UserEvent(kRemote));
}
