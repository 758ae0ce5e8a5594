// GameManager: the multiplayer side: remote players, forwarding of queued events to other
// devices, scene notices, further local users and the voice streams.
#include "ClientCore/Engine/GameManager.h"

#include <algorithm>

#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// System message kinds sent here.
constexpr u32 kMessageUserLeave = 2;
constexpr u32 kMessageSceneJoin = 16;
constexpr u32 kMessageSceneLeave = 32;
constexpr u32 kMessageDiffusionList = 64;
constexpr u32 kMessageCreateUser = 0x4000;
// As a system message's user: this device's default user.
constexpr u32 kDefaultUser = 0xFFFFFFFFu;
constexpr u32 kNoObject = 0x80000000u;
// How far ahead a walk over many players asks the processor for the next ones.
constexpr u32 kPrefetchAhead = 8;

bool IsAuthenticated()
{
    NetworkServerTable *servers = Kernel::GetInstance()->GetNetworkServerTable();
    return servers && servers->status == NetworkServerTable::kStatusAuthenticated;
}
} // namespace

void GameManager::ReleasePlayerAt(u32 index)
{
    if (!game || index >= game->GetUserCount())
        return;
    GamePlayer *player = game->GetUserAt(index);
    if (!player)
        return;
    if (player->IsRemote())
    {
        game->DestroyPlayer(player->GetUserID());
        return;
    }
    QMBINConnectionManager *connections = GetConnections();
    if (QMBINConnection *server = connections ? connections->GetMainConnection() : nullptr)
        server->QueueSystemMessage(kMessageUserLeave, kDefaultUser, 0, false);
}

void GameManager::AddNewGamePlayer(u32 userID, u32 sceneID)
{
    // The game reads that ID as a request for a free one: a player of an ID nobody knows,
    // that no link would carry and none would remove.
    if (!game || userID == GamePlayer::kNoUser)
        return;
    if (GamePlayer *known = game->GetPlayer(userID))
    {
        if (known->IsRemote())
            known->SetSceneID(sceneID);
        return;
    }
    GamePlayer *player = game->CreatePlayer(userID, kNoObject, kNoObject);
    ++playersAddedThisUpdate;
    Log::MessageF(kLogNone, "GameManager::AddNewGamePlayer %i, %x", int(userID), sceneID);
    if (!player)
        return;
    player->SetLocal(false);
    player->SetSceneID(sceneID);
}

void GameManager::RemoveGamePlayer(u32 userID)
{
    GamePlayer *player = game ? game->GetPlayer(userID) : nullptr;
    if (!player)
        return;
    if (player->IsRemote())
    {
        game->DestroyPlayer(userID);
        return;
    }
    QMBINConnectionManager *connections = GetConnections();
    if (QMBINConnection *connection = connections ? connections->GetUserConnection(userID) : nullptr)
        connection->QueueSystemMessage(kMessageUserLeave, kDefaultUser, 0, false);
}

void GameManager::RemoveGamePlayers(const Array<u32> &linkUserIDs)
{
    if (!game || linkUserIDs.count == 0)
        return;
    // The remote players that stand in the table as their link brought them leave together;
    // the others (this player's own users among them) one by one.
    Array<u32> userIDs;
    game->DestroyPlayersLater(linkUserIDs, userIDs);
    if (userIDs.count == 0)
        return;
    // Each user's place in the table above its ID, sorted down.
    Array<u64> places;
    if (!places.SetCapacity(userIDs.count))
    {
        for (u32 i = 0; i < userIDs.count; ++i)
            RemoveGamePlayer(userIDs.items[i]);
        return;
    }
    for (u32 i = 0; i < userIDs.count; ++i)
    {
        const u32 index = game->GetUserIndex(userIDs.items[i]);
        if (index != kNoIndex)
            places.Add(u64(index) << 32 | userIDs.items[i]);
    }
    std::sort(places.items, places.items + places.count, [](u64 a, u64 b) { return a > b; });
    game->ReserveDepartures(places.count);
    // A user that leaves moves none of the places still to come. The players of a link
    // lie all over memory: each is asked of the processor a few users ahead, so that their
    // cache misses overlap.
    for (u32 i = 0; i < places.count; ++i)
    {
        if (i + kPrefetchAhead < places.count)
            __builtin_prefetch(game->GetUserAt(u32(places.items[i + kPrefetchAhead] >> 32)));
        const u32 index = u32(places.items[i] >> 32);
        const GamePlayer *player = game->GetUserAt(index);
        if (player && player->IsRemote())
            game->DestroyPlayerLaterAt(index);
        else
            RemoveGamePlayer(u32(places.items[i]));
    }
}

void GameManager::ChangeLocalUserID(u32 oldID, u32 newID)
{
    QMBINConnectionManager *connections = GetConnections();
    if (connections)
        connections->UnregisterUser(oldID);
    if (!game || oldID == newID || newID == GamePlayer::kNoUser || !game->ChangeUserID(oldID, newID))
        return;
    saveFolder = saveRoot;
    saveFolderCreated = 0;
    // The network thread's hellos speak for the user by its new ID from now on.
    if (connections)
        connections->PublishSpeaker();
}

void GameManager::OnPlayerSceneChanged(GamePlayer *player)
{
    QMBINConnectionManager *connections = GetConnections();
    if (!player || !connections || !IsAuthenticated() || player->IsRemote())
        return;
    const u32 id = player->GetUserID();
    if (QMBINConnection *connection = connections->GetUserConnection(id))
        connection->QueueSystemMessage(player->GetSceneID() ? kMessageSceneJoin : kMessageSceneLeave, id, 0,
                                       false);
}

void GameManager::AnnounceLocalUsers()
{
    QMBINConnectionManager *connections = GetConnections();
    QMBINConnection *server = connections ? connections->GetMainConnection() : nullptr;
    if (!game || !server || server->GetState() <= 1)
        return;
    const Array<GamePlayer *> &locals = game->GetUpdateUsers();
    for (u32 i = 0; i < locals.count; ++i)
    {
        const u32 id = locals.items[i]->GetUserID();
        if (id == game->GetDefaultUserID() || connections->HasUserConnection(id))
            continue;
        connections->RegisterUser(nullptr, id);
        server->QueueSystemMessage(kMessageCreateUser, id, 0, false);
    }
}

bool GameManager::ForwardQueuedMessage(MessageQueue *queue, u32 at)
{
    QMBINConnectionManager *connections = GetConnections();
    if (!game || !connections || !IsAuthenticated())
        return false;
    const Buffer &records = queue->GetRecords();
    u32 userID = 0;
    u32 sceneID = 0;
    if (!PeekMessageTarget(records, at, &userID, &sceneID))
        return false;
    const bool sceneEvent = records.GetData()[at + 2] == MessageQueue::kKindSceneEvent;
    const u32 sender = game->GetDefaultUserID();
    u32 position = at;

    if (sceneEvent && sceneID != 0)
    {
        // To the scene's users on the other devices, and to the local ones as well.
        connections->BuildMessageFrame(records, position, sender, sceneID, &outgoingFrame);
        if (outgoingFrame.GetSize() && !connections->IsServing())
        {
            if (QMBINConnection *server = connections->GetMainConnection())
                server->QueueRelayedFrame(outgoingFrame.GetSize(), outgoingFrame.GetData());
        }
        else if (outgoingFrame.GetSize())
        {
            for (u32 i = 0; i < connections->GetConnectionCount(); ++i)
            {
                QMBINConnection *connection = connections->GetConnectionAt(i);
                if (connection->IsOpen() && !connection->IsLoopback() && connection->IsJoined())
                    connection->QueueRelayedFrame(outgoingFrame.GetSize(), outgoingFrame.GetData());
            }
        }
        outgoingFrame.SetSize(0);
        return false;
    }

    // A scene event for no scene goes as one for user 0.
    const u32 target = sceneEvent ? 0 : userID;
    GamePlayer *player = target != kDefaultUser ? game->GetPlayer(target) : nullptr;
    if (player && !player->IsRemote())
        return false;
    QMBINConnection *connection = connections->GetUserConnection(target);
    if (!connection)
        return false;
    connections->BuildMessageFrame(records, position, sender, target, &outgoingFrame);
    const bool sent = outgoingFrame.GetSize() &&
                      connection->QueueMessageFrame(outgoingFrame.GetSize(), outgoingFrame.GetData());
    outgoingFrame.SetSize(0);
    // Sent, the record went to its user: it is not delivered here.
    return sent;
}

void GameManager::SendPlayerStreams()
{
    QMBINConnectionManager *connections = GetConnections();
    if (!game || game->GetUserCount() == 0)
        return;
    // The local players in table order, without walking the remote ones.
    const Array<GamePlayer *> &locals = game->GetUpdateUsers();
    for (u32 i = 0; i < locals.count; ++i)
    {
        GamePlayer *player = locals.items[i];
        u8 channels = 0;
        u16 rate = 0;
        streamBuffer.SetSize(0);
        if (!player->ReadMicrophoneData(streamBuffer, channels, rate))
            continue;
        const u32 id = player->GetUserID();
        if (player->GetDiffusionListCount() == 0 || !connections)
        {
            streamBuffer.SetSize(0);
            continue;
        }
        if (player->flags & kGamePlayerDiffusionChanged)
        {
            if (QMBINConnection *connection = connections->GetUserConnection(id))
            {
                connection->QueueSystemMessage(kMessageDiffusionList, id, 0, false);
                player->flags &= ~u32(kGamePlayerDiffusionChanged);
            }
        }
        if (!connections->BuildStreamFrame(&streamBuffer, id, 0, u32(rate) | u32(channels) << 16,
                                           streamBuffer))
        {
            streamBuffer.SetSize(0);
            continue;
        }
        if (connections->IsServing())
        {
            for (u32 j = 0; j < player->GetDiffusionListCount(); ++j)
            {
                const u32 listener = player->GetDiffusionListAt(j);
                QMBINConnection *connection = connections->GetStreamConnection(listener);
                if (!connection)
                    connection = connections->GetUserConnection(listener);
                if (connection)
                    connection->QueueStreamFrame(streamBuffer.GetSize(), streamBuffer.GetData());
            }
        }
        else
        {
            QMBINConnection *connection = connections->GetStreamConnection(id);
            if (!connection)
                connection = connections->GetUserConnection(id);
            if (connection)
                connection->QueueStreamFrame(streamBuffer.GetSize(), streamBuffer.GetData());
        }
        streamBuffer.SetSize(0);
    }
}
