// GameManager multiplayer side: forwarding of queued events, remote players, the local
// user's new ID, scene notices, further local users and voice streams, read from the
// connections' queues.
#include "ClientCore/Engine/GameManager.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecordBytes.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

using namespace MessageRecordBytes;

namespace
{
constexpr u32 kRemote = 9;

std::string Frame(char letter, u32 id1, u32 id2, const std::string &payload)
{
    return "SMN3" + std::string(1, letter) + Word(u32(payload.size())) + Word(id1) + Word(id2) + payload;
}

std::string Sent(QMBINConnection *connection)
{
    Buffer queue;
    connection->CopySendQueue(queue);
    return Bytes(queue);
}

std::string Streamed(QMBINConnection *connection)
{
    Buffer queue;
    connection->CopyStreamSendQueue(queue);
    return Bytes(queue);
}

// The system message frames in a connection's send queue as "kind:id" texts.
std::vector<std::string> Messages(QMBINConnection *connection)
{
    Buffer queue;
    connection->CopySendQueue(queue);
    std::vector<std::string> texts;
    bool tooLong = false;
    QMBINFrame::ReadFrames(
        queue.GetData(), queue.GetSize(),
        [](const u8 *, const QMBINFrame::Header &h, void *user)
        {
            if (h.letter == 'S' || h.letter == 'T' || h.letter == 'Y')
                static_cast<std::vector<std::string> *>(user)->push_back(std::to_string(h.id2) + ":" +
                                                                         std::to_string(h.id1));
        },
        &texts, tooLong);
    return texts;
}

int handlerCalls = 0;
void CountCall(u8, QelX::AIVariable *, void *)
{
    ++handlerCalls;
}

// A bound game with its default user, a remote player 9 and the network manager's
// connections: the server connection, one to user 9, and three peers of a served game.
class GameManagerMultiplayerTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(network.Init(kernel, manager));
        manager->SetNetworkManager(&network);
        manager->SetGame(game, String("file:///p/QelMain.qmk"));
        local = game->GetPlayer(game->GetDefaultUserID());
        ASSERT_NE(local, nullptr);
        manager->AddNewGamePlayer(kRemote, 4);
        connections = network.GetQMBINConnectionManager();
        server = Open(connections->CreateConnection(), false, false);
        connections->SetMainConnection(server);
        toRemote = Open(connections->CreateConnection(), false);
        connections->RegisterUser(toRemote, kRemote);
        joined = Open(connections->CreateConnection(), true);
        loopback = Open(connections->CreateConnection(), true);
        loopback->SetLoopback(true);
        stranger = Open(connections->CreateConnection(), false);
        Authenticate(true);
        handlerCalls = 0;
        log.Clear();
    }
    void TearDown() override
    {
        delete manager;
        game->Release();
        Authenticate(false);
        KernelFixture::TearDown();
    }
    // Every connection but the server's stands for a peer the player accepted: a
    // second-level client.
    static QMBINConnection *Open(QMBINConnection *connection, bool joinedGame, bool accepted = true)
    {
        connection->SetOpen(true);
        connection->SetJoined(joinedGame);
        connection->SetOutgoing(!accepted);
        connection->SetRelayLevel(2);
        return connection;
    }
    void Authenticate(bool on)
    {
        kernel->GetNetworkServerTable()->status =
            on ? NetworkServerTable::kStatusAuthenticated : NetworkServerTable::kStatusPending;
    }
    // Puts the record alone in the game's queue and calls the hook on it.
    int Hook(const std::string &record)
    {
        MessageQueue *queue = game->GetMessageQueue();
        queue->GetRecords().SetSize(0);
        queue->GetRecords().Append(u32(record.size()), record.data());
        return manager->OnQueuedMessage(queue, 0);
    }

    GameManager *manager = new GameManager();
    NetworkManager network;
    Game *game = nullptr;
    GamePlayer *local = nullptr;
    QMBINConnectionManager *connections = nullptr;
    QMBINConnection *server = nullptr;
    QMBINConnection *toRemote = nullptr;
    QMBINConnection *joined = nullptr;
    QMBINConnection *loopback = nullptr;
    QMBINConnection *stranger = nullptr;
};

// Qualified: another test file of this folder has a Record of its own.
std::string UserEvent(u32 user)
{
    return MessageRecordBytes::Record(MessageQueue::kKindUserEvent, Word(user), "Ship",
                                      {StringArgument("onHit"), NumberArgument(1)});
}

std::string SceneEvent(u32 scene)
{
    return MessageRecordBytes::Record(MessageQueue::kKindSceneEvent, Word(scene), "Ship",
                                      {StringArgument("onHit")});
}
} // namespace

TEST_F(GameManagerMultiplayerTest, QueuedEventsGoWhereTheirTargetLives)
{
    // The local user takes ID 1, so that user 0 is a remote one.
    manager->ChangeLocalUserID(game->GetDefaultUserID(), 1);
    const u32 me = game->GetDefaultUserID();
    ASSERT_EQ(me, 1u);
    connections->RegisterUser(toRemote, me);
    connections->RegisterUser(toRemote, 0);
    const std::string toPlayer = UserEvent(kRemote);
    const std::string toScene = SceneEvent(4);
    const std::string toNoScene = SceneEvent(0);
    const struct
    {
        const char *what;
        std::string record;
        bool serving;
        bool authenticated;
        int consumed;
        // What the server connection, the one to user 9 and the joined peer queued.
        std::string server, remote, peer;
    } cases[] = {
        {"user event for a local player", UserEvent(me), false, true, 0, "", "", ""},
        {"user event for a remote player", toPlayer, false, true, 1, "", Frame('M', me, kRemote, toPlayer),
         ""},
        {"user event for a user without a connection", UserEvent(11), false, true, 0, "", "", ""},
        {"scene event from a client", toScene, false, true, 0, Frame('B', me, 4, toScene), "", ""},
        {"scene event on the server", toScene, true, true, 0, "", "", Frame('B', me, 4, toScene)},
        {"scene event for no scene goes to user 0", toNoScene, false, true, 1, "",
         Frame('B', me, 0, toNoScene), ""},
        {"object event",
         Record(MessageQueue::kKindObjectEvent, Word(4) + Word(5), "Ship", {StringArgument("a")}), false,
         true, 0, "", "", ""},
        {"user event while not authenticated", toPlayer, false, false, 0, "", "", ""},
        {"scene event while not authenticated", toScene, false, false, 0, "", "", ""},
    };
    for (const auto &c : cases)
    {
        const std::string before[] = {Sent(server), Sent(toRemote), Sent(joined)};
        connections->SetServing(c.serving);
        Authenticate(c.authenticated);
        EXPECT_EQ(Hook(c.record), c.consumed) << c.what;
        EXPECT_EQ(Sent(server), before[0] + c.server) << c.what;
        EXPECT_EQ(Sent(toRemote), before[1] + c.remote) << c.what;
        EXPECT_EQ(Sent(joined), before[2] + c.peer) << c.what;
        EXPECT_EQ(Sent(loopback), "") << c.what;
        EXPECT_EQ(Sent(stranger), "") << c.what;
    }
}

TEST_F(GameManagerMultiplayerTest, AForwardedEventSkipsTheLocalHandlersAndAKeptOneReachesThem)
{
    ASSERT_TRUE(manager->AddMessageHandler("Ship", "onHit", CountCall, nullptr));
    const std::string records = UserEvent(kRemote) + UserEvent(game->GetDefaultUserID());
    MessageQueue *queue = game->GetMessageQueue();
    EXPECT_EQ(queue->AppendOutsideRecords(reinterpret_cast<const u8 *>(records.data()), u32(records.size())),
              2u);
    queue->Flush();
    EXPECT_EQ(handlerCalls, 1) << "only the event for the local player";
    EXPECT_EQ(Sent(toRemote), Frame('M', game->GetDefaultUserID(), kRemote, UserEvent(kRemote)));
    EXPECT_EQ(queue->GetRecords().GetSize(), 0u);
}

TEST_F(GameManagerMultiplayerTest, PlayersJoinMoveAndLeave)
{
    GamePlayer *remote = game->GetPlayer(kRemote);
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(remote->IsRemote());
    EXPECT_EQ(remote->GetSceneID(), 4u);
    for (u32 i = 0; i < game->GetUpdateUsers().count; ++i)
        EXPECT_NE(game->GetUpdateUsers().items[i], remote) << "a remote player is no local user";

    manager->AddNewGamePlayer(kRemote, 5);
    EXPECT_EQ(remote->GetSceneID(), 5u) << "a known remote player only moves";
    manager->AddNewGamePlayer(local->GetUserID(), 7);
    EXPECT_EQ(local->GetSceneID(), 0u) << "a known local player is left alone";
    EXPECT_TRUE(log.messages.empty());
    manager->AddNewGamePlayer(10, 0x1f);
    EXPECT_TRUE(log.Logged(kLogNone, "GameManager::AddNewGamePlayer 10, 1f"));
    ASSERT_NE(game->GetPlayer(10), nullptr);

    manager->RemoveGamePlayer(kRemote);
    EXPECT_EQ(game->GetPlayer(kRemote), nullptr);
    // A local player stays; its departure goes out on its own connection when it has one.
    manager->RemoveGamePlayer(local->GetUserID());
    EXPECT_TRUE(Messages(toRemote).empty());
    connections->RegisterUser(toRemote, local->GetUserID());
    manager->RemoveGamePlayer(local->GetUserID());
    EXPECT_EQ(game->GetPlayer(local->GetUserID()), local);
    const std::string leave = "2:" + std::to_string(local->GetUserID());
    EXPECT_EQ(Messages(toRemote), (std::vector<std::string>{leave}));
    manager->RemoveGamePlayer(77);

    // Releasing every player: remote ones are destroyed, each local one leaves the server.
    game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    delete manager;
    manager = nullptr;
    EXPECT_EQ(game->GetPlayer(10), nullptr);
    EXPECT_NE(game->GetPlayer(3), nullptr);
    EXPECT_EQ(Messages(server), (std::vector<std::string>{leave, leave}));
}

// A server that announces thousands of users at once, as the wire brings them (a user
// announce and a scene join each): every client update adds a bounded number of them, in
// order, and the rest wait for the next updates, the server's other messages with them.
TEST_F(GameManagerMultiplayerTest, AFloodOfAnnouncedUsersIsSpreadOverUpdates)
{
    const u32 kUsers = 5000;
    const u32 kFirst = 1000;
    const u32 kScene = 0x1234;
    std::string flood;
    for (u32 id = kFirst; id < kFirst + kUsers; ++id)
    {
        flood += Frame('Y', id, 1, Word(0) + Word(8) + std::string("Default", 8));
        flood += Frame('Y', id, 16, Word(kScene));
    }
    // A hello after the flood is answered once the users before it are in.
    flood += Frame('Y', 77, 256, "");
    ASSERT_TRUE(server->TakeReceived(u32(flood.size()), flood.data()));
    const u32 before = game->GetUserCount();
    u32 updates = 0;
    for (u32 count = before; count < before + kUsers && updates < 100; ++updates)
    {
        EXPECT_TRUE(Messages(server).empty()) << "the hello waits behind the users";
        connections->Update();
        const u32 added = game->GetUserCount() - count;
        EXPECT_LE(added, GameManager::kPlayersAddedPerUpdate) << "update " << updates;
        count = game->GetUserCount();
        manager->Update();
    }
    EXPECT_EQ(updates,
              (kUsers + GameManager::kPlayersAddedPerUpdate - 1) / GameManager::kPlayersAddedPerUpdate);
    ASSERT_EQ(game->GetUserCount(), before + kUsers);
    for (u32 i = 0; i < kUsers; ++i)
    {
        GamePlayer *user = game->GetUserAt(before + i);
        ASSERT_EQ(user->GetUserID(), kFirst + i) << "in the order announced";
        EXPECT_TRUE(user->IsRemote());
        EXPECT_EQ(user->GetSceneID(), kScene);
        EXPECT_EQ(connections->GetUserConnection(kFirst + i), server);
    }
    connections->Update();
    EXPECT_EQ(Messages(server), (std::vector<std::string>{"512:77"}));
}

// A link that carries thousands of users goes: they leave the game's table at once, from the
// last of them to the first, so that no removal moves the users after it; the users of
// another link, among and after them, stay in their order with their entries. Their
// destruction is spread over the next updates, a bounded number each; a link that comes
// back meanwhile and names some of them brings new users of those IDs.
TEST_F(GameManagerMultiplayerTest, ALinksUsersLeaveTheTableAtOnceAndAreDestroyedOverUpdates)
{
    constexpr u32 kUsers = 5000;
    constexpr u32 kFirst = 1000;
    constexpr u32 kOther = 100000;
    for (u32 id = kFirst; id < kFirst + kUsers; ++id)
    {
        manager->AddNewGamePlayer(id, 0);
        connections->RegisterUser(server, id);
        if (id % 100 == 0)
        {
            manager->AddNewGamePlayer(kOther + id, 0);
            connections->RegisterUser(toRemote, kOther + id);
        }
    }
    std::vector<u32> staying;
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        const u32 id = game->GetUserAt(i)->GetUserID();
        if (id < kFirst || id >= kFirst + kUsers)
            staying.push_back(id);
    }
    manager->Update();
    log.Clear();
    server->SetRemoved(true);
    connections->Update();

    ASSERT_EQ(game->GetUserCount(), staying.size());
    for (u32 i = 0; i < staying.size(); ++i)
        EXPECT_EQ(game->GetUserAt(i)->GetUserID(), staying[i]);
    EXPECT_EQ(game->GetPendingPlayerCount(), kUsers);
    EXPECT_FALSE(connections->HasUserConnection(kFirst));
    EXPECT_FALSE(connections->HasUserConnection(kFirst + kUsers - 1));
    EXPECT_EQ(connections->GetUserConnection(kOther + kFirst), toRemote);
    EXPECT_EQ(connections->GetUserConnection(kRemote), toRemote);
    EXPECT_EQ(toRemote->GetUserCount(), 1u + kUsers / 100);
    // Scripts' queued events for them go to no link.
    EXPECT_EQ(Hook(UserEvent(kFirst + 3)), 0);
    EXPECT_TRUE(Messages(toRemote).empty());

    // The server's link comes back and announces the first ten again.
    QMBINConnection *again = Open(connections->CreateConnection(), false, false);
    connections->SetMainConnection(again);
    std::string announces;
    for (u32 id = kFirst; id < kFirst + 10; ++id)
        announces += Frame('Y', id, 1, "");
    ASSERT_TRUE(again->TakeReceived(u32(announces.size()), announces.data()));
    std::vector<u32> gone;
    const auto takeDestroyed = [&]
    {
        const size_t before = gone.size();
        for (const std::string &line : log.messages)
        {
            if (line.rfind("Destroyed player ", 0) == 0)
                gone.push_back(u32(std::stoul(line.substr(17))));
        }
        log.Clear();
        return gone.size() - before;
    };
    // Each user of an ID that comes back is destroyed as the new one comes.
    connections->Update();
    EXPECT_EQ(takeDestroyed(), 10u);
    constexpr u32 kBound = GameManager::kPlayersRemovedPerUpdate;
    u32 updates = 0;
    for (; game->GetPendingPlayerCount() && updates < 20; ++updates)
    {
        manager->Update();
        EXPECT_LE(takeDestroyed(), kBound) << "update " << updates;
    }
    // The update of their departure destroys none of them.
    EXPECT_EQ(updates, 1 + (kUsers - 10 + kBound - 1) / kBound);
    std::sort(gone.begin(), gone.end());
    ASSERT_EQ(gone.size(), kUsers);
    for (u32 i = 0; i < kUsers; ++i)
        ASSERT_EQ(gone[i], kFirst + i);
    ASSERT_EQ(game->GetUserCount(), staying.size() + 10);
    for (u32 id = kFirst; id < kFirst + 10; ++id)
    {
        ASSERT_NE(game->GetPlayer(id), nullptr) << id;
        EXPECT_TRUE(game->GetPlayer(id)->IsRemote());
        EXPECT_EQ(connections->GetUserConnection(id), again);
    }
    EXPECT_EQ(game->GetPlayer(kFirst + 10), nullptr);
}

TEST_F(GameManagerMultiplayerTest, BindingAGameClosesThePreviousSessionsConnections)
{
    // The binding of the set-up made the own two; the set-up added five.
    ASSERT_EQ(connections->GetConnectionCount(), 7u);
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    // Only this player's own connections, new, are left.
    EXPECT_EQ(connections->GetConnectionCount(), 2u);
    ASSERT_NE(connections->GetMainConnection(), nullptr);
    ASSERT_NE(connections->GetStreamConnection(), nullptr);
    EXPECT_FALSE(connections->GetMainConnection()->IsConnected());
    EXPECT_FALSE(connections->HasUserConnection(kRemote));
    // A frame with no connection left sends nothing and fails nothing.
    EXPECT_EQ(Hook(UserEvent(kRemote)), 0);
    manager->Update();
}

TEST_F(GameManagerMultiplayerTest, TheLocalUsersNewIDDropsItsEntriesAndRenamesIt)
{
    const u32 old = local->GetUserID();
    connections->RegisterUser(toRemote, old);
    connections->RegisterStreamUser(toRemote, old);
    Buffer body;
    body.Append(2, "ab");
    ASSERT_TRUE(manager->WriteEnvironmentFile(String("Env"), body));
    // The save folder is made once after binding: gone now, it is made again only after a
    // change of the user's ID.
    const std::string folder = manager->GetSaveFolder().GetBuffer();
    ASSERT_EQ(unlink((folder + "/Env.qms").c_str()), 0);
    ASSERT_EQ(rmdir(folder.c_str()), 0);

    manager->ChangeLocalUserID(old, old);
    EXPECT_FALSE(connections->HasUserConnection(old));
    EXPECT_EQ(connections->GetStreamConnection(old), nullptr);
    EXPECT_FALSE(manager->WriteEnvironmentFile(String("Env"), body));

    connections->RegisterUser(toRemote, old);
    manager->ChangeLocalUserID(old, 12);
    EXPECT_FALSE(connections->HasUserConnection(old));
    EXPECT_EQ(game->GetPlayer(12), local);
    EXPECT_EQ(game->GetDefaultUserID(), 12u);
    EXPECT_STREQ(manager->GetSaveFolder().GetBuffer(), manager->GetSaveRoot().GetBuffer());
    EXPECT_TRUE(manager->WriteEnvironmentFile(String("Env"), body));
}

TEST_F(GameManagerMultiplayerTest, SceneChangesAreToldWhileAuthenticated)
{
    const u32 id = local->GetUserID();
    connections->RegisterUser(toRemote, id);
    local->SetSceneID(3);
    manager->OnPlayerSceneChanged(local);
    local->SetSceneID(0);
    manager->OnPlayerSceneChanged(local);
    const std::string me = std::to_string(id);
    EXPECT_EQ(Messages(toRemote), (std::vector<std::string>{"16:" + me, "32:" + me}));

    Authenticate(false);
    manager->OnPlayerSceneChanged(local);
    Authenticate(true);
    manager->OnPlayerSceneChanged(game->GetPlayer(kRemote));
    manager->OnPlayerSceneChanged(nullptr);
    EXPECT_EQ(Messages(toRemote).size(), 2u) << "nothing more";
}

TEST_F(GameManagerMultiplayerTest, FurtherLocalUsersAreAnnouncedOnce)
{
    GamePlayer *second = game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    ASSERT_NE(second, nullptr);
    server->SetState(1);
    manager->Update();
    EXPECT_TRUE(Messages(server).empty()) << "the server has not answered yet";
    server->SetState(2);
    Authenticate(false);
    manager->Update();
    EXPECT_TRUE(Messages(server).empty()) << "not authenticated";
    Authenticate(true);
    manager->Update();
    manager->Update();
    EXPECT_EQ(Messages(server), (std::vector<std::string>{"16384:3"}));
    EXPECT_TRUE(connections->HasUserConnection(3));
    EXPECT_EQ(connections->GetUserConnection(3), nullptr);
    EXPECT_FALSE(connections->HasUserConnection(local->GetUserID()));
}

TEST_F(GameManagerMultiplayerTest, VoiceStreamsGoToTheDiffusionList)
{
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    ASSERT_TRUE(sound->SetBackEnd(SNDDevice::kBackEndSilent) && sound->Init());
    ASSERT_TRUE(sound->StartMicrophoneDiffusion());
    auto record = [&](const char *bytes)
    {
        sound->LockMicrophoneBuffer();
        sound->GetMicrophoneBuffer().Append(u32(std::strlen(bytes)), bytes);
        sound->UnlockMicrophoneBuffer();
    };
    const u32 id = local->GetUserID();
    const u32 format = 11025 | 1 << 16;

    // An empty list drops the data.
    record("lost");
    manager->SendPlayerStreams();
    EXPECT_EQ(sound->GetMicrophoneBuffer().GetSize(), 0u);
    EXPECT_EQ(Streamed(toRemote), "");

    // A client sends to its own connection; the changed list is told first, once there is
    // a connection to tell it on.
    ASSERT_TRUE(local->AddUserToDiffusionList(kRemote));
    ASSERT_TRUE(local->flags & kGamePlayerDiffusionChanged);
    record("hi");
    manager->SendPlayerStreams();
    EXPECT_TRUE(local->flags & kGamePlayerDiffusionChanged) << "no connection: the notice waits";
    connections->RegisterUser(toRemote, id);
    record("hello");
    manager->SendPlayerStreams();
    EXPECT_FALSE(local->flags & kGamePlayerDiffusionChanged);
    EXPECT_EQ(Messages(toRemote), (std::vector<std::string>{"64:" + std::to_string(id)}));
    const std::string hello = Frame('N', id, 0, Word(5) + Word(format) + "hello");
    EXPECT_EQ(Streamed(toRemote), hello) << "the first data had no connection to go on";
    // The direct connection goes before the user connection.
    connections->RegisterStreamUser(joined, id);
    record("hello");
    manager->SendPlayerStreams();
    EXPECT_EQ(Streamed(joined), hello);

    // The server sends to each listener: direct connection, else user connection, else none.
    connections->SetServing(true);
    local->AddUserToDiffusionList(10);
    local->AddUserToDiffusionList(11);
    connections->RegisterStreamUser(stranger, kRemote);
    connections->RegisterUser(loopback, 10);
    record("hello");
    manager->SendPlayerStreams();
    EXPECT_EQ(Streamed(stranger), hello);
    EXPECT_EQ(Streamed(loopback), hello);
    EXPECT_EQ(Streamed(joined), hello) << "nothing more to the player's own";
    sound->StopMicrophoneCapture();
}
