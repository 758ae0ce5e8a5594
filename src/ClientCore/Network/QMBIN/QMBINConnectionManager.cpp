// QMBINConnectionManager: the connection list and tables, the record peeks and the frame
// builders.
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"

#include <atomic>
#include <chrono>

#include <poll.h>
#include <unistd.h>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/SocketSupport.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/ArrayRoom.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"

namespace
{
std::atomic<f64> clockAdvance{0.0};
// A link whose peer leaves more hellos than this unanswered is given up.
constexpr u32 kMaxMissedReplies = 2;
// A client says hello to its server at least this often.
constexpr f64 kClientHelloSeconds = 20.0;
// Longest pause of the worker between cycles while a name is looked up (no socket to wait on).
constexpr int kLookupPauseMs = 5;
// Peers the worker accepts in one cycle at most.
constexpr u32 kAcceptsPerCycle = 16;
// Updates that handle what a dead link received before it died, at most: enough for its
// full inboxes a frame's worth at a time.
constexpr u32 kDeadLinkUpdates = 8;

// A reader over the whole record at `offset` past its size word, and its kind; false when
// the record is not whole or has no kind byte.
bool OpenRecord(const Buffer &records, u32 offset, MessageRecord::Reader &in, u8 &kind)
{
    const u32 size = MessageRecord::RecordSize(records, offset);
    if (size < 3)
        return false;
    in = MessageRecord::Reader(records.GetData(), offset + 2, offset + size);
    return in.U8(kind);
}
} // namespace

bool PeekMessageTarget(const Buffer &records, u32 offset, u32 *userID, u32 *sceneID)
{
    MessageRecord::Reader in(nullptr, 0, 0);
    u8 kind = 0;
    u32 target = 0;
    if (!OpenRecord(records, offset, in, kind) || !in.U32(target))
        return false;
    if (kind == MessageQueue::kKindUserEvent)
    {
        if (userID)
            *userID = target;
        return true;
    }
    if (kind == MessageQueue::kKindSceneEvent)
    {
        if (sceneID)
            *sceneID = target;
        return true;
    }
    return false;
}

u32 PeekUserEventHandler(const Buffer &records, u32 offset, String &name, u8 *argumentCount)
{
    MessageRecord::Reader in(nullptr, 0, 0);
    u8 kind = 0;
    u32 target = 0;
    u8 count = 0;
    u8 tag = 0;
    MessageRecord::Value model;
    MessageRecord::Value handler;
    if (!OpenRecord(records, offset, in, kind) || kind != MessageQueue::kKindUserEvent || !in.U32(target) ||
        !MessageRecord::DecodeValue(in, MessageQueue::kTagString, model) || !in.U8(count) || count == 0 ||
        !in.U8(tag) || tag != MessageQueue::kTagString || !MessageRecord::DecodeValue(in, tag, handler))
        return 0;
    // Both names are read as texts: each must end inside the record.
    if (!model.terminated || !handler.terminated)
        return 0;
    name.Clear();
    name.AppendBytes(model.characters, model.text);
    name.AppendBytes(handler.characters, handler.text);
    if (argumentCount)
        *argumentCount = count;
    return in.at;
}

f64 QMBINConnectionManager::Now()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<f64>(since).count() + clockAdvance.load();
}

void QMBINConnectionManager::AdvanceClock(f64 seconds)
{
    clockAdvance = clockAdvance.load() + seconds;
}

QMBINConnectionManager::QMBINConnectionManager()
    : networkManager(nullptr), mainConnection(nullptr), streamConnection(nullptr),
      frameMagic(QMBINFrame::kClientMagic), pingStart(Now()), speaker{0, 0, 0}, serving(0), listener(nullptr),
      stopRequested(0), idleSleepMs(0), lanSearchPort(-1), lanSearchHost(0), lanSearchTried(0),
      lanSearchResult(kLANSearchRunning), lanFoundAddress(0), lanFoundPort(0), lanSearchWanted(0),
      refusedSaid(0), disconnectRequested(0), wakeEvent(-1), userTableChanges(1)
{
    SetName("QMBINConnectionManager");
    wakeEvent = SocketSupport::OpenWakeEvent();
}

QMBINConnectionManager::~QMBINConnectionManager()
{
    StopThread();
    SocketSupport::CloseWakeEvent(wakeEvent);
    QEL_DELETE(listener);
    for (u32 i = 0; i < pendingSockets.count; ++i)
        ::close(pendingSockets.items[i]);
    pendingSockets.Clear(true);
    adopting.Clear(true);
    // Each peer hears this player's users leave before its link closes.
    DestroyAllConnections();
    connections.Clear(true);
    userConnections.Clear(true);
    streamConnections.Clear(true);
}

QMBINConnection *QMBINConnectionManager::CreateConnection(u8 roles, s32 acceptedSocket)
{
    QMBINConnection *connection = QEL_NEW(QMBINConnection, kMemNetwork);
    if (!connection)
        return nullptr;
    // Set up whole before the worker can see it in the list.
    connection->SetNetworkManager(networkManager);
    connection->SetOwner(this);
    connection->SetRoles(roles);
    if (acceptedSocket >= 0)
    {
        connection->SetOutgoing(false);
        connection->SetSocket(acceptedSocket);
    }
    connectionsMutex.Lock();
    const bool added = connections.Add(connection) != kNoIndex;
    // An adopted socket leaves the count of those being adopted as it joins the list, under
    // the lock the worker holds while it counts both.
    if (acceptedSocket >= 0 && adoptingCount.load() != 0)
        adoptingCount.fetch_sub(1);
    connectionsMutex.Unlock();
    if (!added)
    {
        // The accepted socket stays the caller's, which closes it: destroyed with it, it
        // would be closed twice.
        if (acceptedSocket >= 0)
            connection->SetSocket(-1);
        QEL_DELETE(connection);
        return nullptr;
    }
    return connection;
}

bool QMBINConnectionManager::AddPendingSocket(s32 socket)
{
    pendingMutex.Lock();
    const bool recorded = pendingSockets.Add(socket) != 0xFFFFFFFFu;
    pendingMutex.Unlock();
    // A socket nobody will adopt would leak.
    if (!recorded)
        ::close(socket);
    return recorded;
}

u32 QMBINConnectionManager::GetPendingSocketCount()
{
    pendingMutex.Lock();
    const u32 count = pendingSockets.count;
    pendingMutex.Unlock();
    return count;
}

QMBINConnection *QMBINConnectionManager::AdoptSocket(s32 socket)
{
    return CreateConnection(0, socket);
}

void QMBINConnectionManager::DestroyConnection(QMBINConnection *connection)
{
    if (mainConnection == connection)
        mainConnection = nullptr;
    if (streamConnection == connection)
        streamConnection = nullptr;
    QEL_DELETE(connection);
}

void QMBINConnectionManager::RemoveConnection(QMBINConnection *connection)
{
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    // The link's users leave the user table in one walk of it, however many they are (a
    // client's server link carries nearly every user), and are handed on from the last to
    // the first. The lists are kept from one removal to the next: a link that goes takes no
    // fresh memory.
    Array<u32> leaving;
    leaving.Swap(leavingScratch);
    leaving.Clear(false);
    connectionsMutex.Lock();
    const u32 entries = userConnections.values.count;
    if (entries > removalMarks.capacity)
        removalMarks.SetCapacity(entries);
    const bool marked = removalMarks.capacity >= entries;
    if (connection && connection->GetUserCount() > leaving.capacity)
        leaving.SetCapacity(connection->GetUserCount());
    for (u32 i = entries; i-- > 0;)
    {
        const bool leaves = userConnections.values.items[i] == connection;
        if (marked)
            removalMarks.items[i] = leaves ? 1 : 0;
        if (!leaves)
            continue;
        // Without the memory to remember it, the user still leaves the table.
        leaving.Add(userConnections.keys.items[i]);
        if (!marked)
            userConnections.RemoveAt(i);
    }
    if (marked)
    {
        removalMarks.count = entries;
        userConnections.RemoveFlagged(removalMarks.items);
        removalMarks.count = 0;
    }
    if (connection)
        connection->SetUserCount(0);
    ++userTableChanges;
    connectionsMutex.Unlock();
    // In table order: while serving, the other clients are told, then the users leave the
    // game.
    for (u32 i = leaving.count; serving && i-- > 0;)
        BroadcastSystemMessage(QMBINFrame::kUserLeave, leaving.items[i], 0);
    if (games)
        games->RemoveGamePlayers(leaving);
    connectionsMutex.Lock();
    for (u32 i = streamConnections.values.count; i-- > 0;)
    {
        if (streamConnections.values.items[i] == connection)
            streamConnections.RemoveAt(i);
    }
    for (u32 i = 0; i < connections.count; ++i)
    {
        if (connections.items[i] == connection)
        {
            connections.RemoveAt(i);
            break;
        }
    }
    connectionsMutex.Unlock();
    leaving.Clear(false);
    leavingScratch.Swap(leaving);
}

void QMBINConnectionManager::BroadcastSystemMessage(u32 kind, u32 id, u32 id2)
{
    for (u32 i = 0; i < connections.count; ++i)
    {
        QMBINConnection *connection = connections.items[i];
        if (connection && !connection->IsDead() && !connection->IsOutgoing() &&
            (connection->GetRoles() & (QMBINConnection::kRoleSystem | QMBINConnection::kRoleMessages)))
            connection->QueueSystemMessage(kind, id, id2, true);
    }
}

void QMBINConnectionManager::Update()
{
    TakeLANSearchResult();
    PublishLANSearch();
    PublishSpeaker();
    // Connections adopted now are processed from the next update on, whatever their worker
    // already received.
    u32 served = connections.count;
    // Taken out under their lock, adopted after it: the worker takes the connections lock
    // before this one.
    if (pendingMutex.TryLock())
    {
        adopting.Swap(pendingSockets);
        adoptingCount.store(adopting.count);
        pendingMutex.Unlock();
        for (u32 i = 0; i < adopting.count; ++i)
        {
            if (!AdoptSocket(adopting.items[i]))
                ::close(adopting.items[i]);
        }
        // Those that could not be listed were closed.
        adoptingCount.store(0);
        adopting.Clear(false);
    }
    bool serverLinkEnded = false;
    for (u32 i = 0; i < served && i < connections.count;)
    {
        QMBINConnection *connection = connections.items[i];
        // What a peer sent before its link ended is handled first (the worker no longer
        // serves a dead link, so that ends within a few updates).
        if (connection && connection->IsDead() &&
            (connection->WasDropped() || !connection->HasReceivedInput() ||
             connection->CountDeadUpdate() > kDeadLinkUpdates))
        {
            // A client's link to its server ended, whatever ended it: from the end of this
            // update the player is one that never joined.
            const bool serverLink = connection == mainConnection && connection->IsOutgoing() && !serving;
            if (serverLink)
                Log::MessageF(kLogNetwork, "QMBIN : the link to %s:%i ended : the player left that server",
                              LogQuote(connection->GetHost()).GetText(), (int)connection->GetPort());
            serverLinkEnded = serverLinkEnded || serverLink;
            RemoveConnection(connection);
            DestroyConnection(connection);
            --served;
            continue;
        }
        if (connection)
        {
            // A link that became this serving player's own since it connected says nothing.
            const u8 greeting = connection->TakeGreeting();
            if (greeting && !connection->IsOwnServingConnection())
                Greet(connection, (greeting & QMBINConnection::kRejoin) != 0);
            if (connection->Collect(QMBINConnection::kInputSystem))
                connection->ProcessSystemMessages();
            if (connection->Collect(QMBINConnection::kInputMessages) || connection->HasMessageRecords())
                connection->DeliverMessages();
            if (connection->Collect(QMBINConnection::kInputStreams))
                connection->ProcessStreams();
            connection->SayUnsaidWarnings();
        }
        ++i;
    }
    if (serverLinkEnded)
        EndServerLink();
    if (disconnectRequested)
    {
        disconnectRequested = 0;
        Connect(String(), 0xFFFF);
    }
}

bool QMBINConnectionManager::MayTakeUser(QMBINConnection *connection, u32 userID)
{
    if (connection->IsOutgoing())
        return true;
    QMBINConnection **slot = userID != kNewUser ? userConnections.FindValue(userID) : nullptr;
    if ((slot && *slot == connection) || connection->GetUserCount() < QMBINConnection::kMaxUsersPerPeer)
        return true;
    if (connection->TakeUserRefusalToSay())
        Log::WarningF(kLogNetwork, "QMBIN : %s:%i speaks for %u users already, further users refused",
                      LogQuote(connection->GetHost()).GetText(), (int)connection->GetPort(),
                      connection->GetUserCount());
    return false;
}

bool QMBINConnectionManager::MaySpeakFor(const QMBINConnection *connection, u32 userID)
{
    if (!QMBINFrame::IsUserID(userID))
        return false;
    QMBINConnection **slot = userConnections.FindValue(userID);
    if (slot && *slot)
        return *slot == connection;
    if (connection->IsOutgoing())
        return true;
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    GamePlayer *player = games && games->GetGame() ? games->GetGame()->GetPlayer(userID) : nullptr;
    return !player || player->IsRemote();
}

bool QMBINConnectionManager::IsUserOf(const QMBINConnection *connection, u32 userID)
{
    QMBINConnection **slot = userConnections.FindValue(userID);
    return slot && *slot == connection;
}

u32 QMBINConnectionManager::GiveUserID(const QMBINConnection *connection)
{
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    if (!games)
        return 0;
    Game *game = games->GetGame();
    u32 id = games->GetLastNetworkUserID();
    for (;;)
    {
        ++id;
        QMBINConnection **slot = userConnections.FindValue(id);
        if ((slot && *slot && *slot != connection) || (game && game->GetPlayer(id)) ||
            id == QMBINFrame::kDefaultUser)
            continue;
        break;
    }
    games->SetLastNetworkUserID(id);
    return id;
}

void QMBINConnectionManager::SetMainConnection(QMBINConnection *connection)
{
    mainConnection = connection;
}

QMBINConnection *QMBINConnectionManager::CreateOwnConnection(u8 roles)
{
    return CreateConnection(roles);
}

void QMBINConnectionManager::ResetLocalConnections()
{
    for (QMBINConnection *own : {mainConnection, streamConnection})
    {
        if (!own)
            continue;
        RemoveConnection(own);
        DestroyConnection(own);
    }
    if (!networkManager)
        return;
    mainConnection = CreateOwnConnection(QMBINConnection::kRoleSystem | QMBINConnection::kRoleMessages);
    streamConnection = CreateOwnConnection(QMBINConnection::kRoleStreams);
}

void QMBINConnectionManager::DestroyAllConnections()
{
    // Each connection says its local users leave and closes; the users it carried leave
    // the game with it.
    while (connections.count)
    {
        QMBINConnection *connection = connections.items[0];
        connection->Disconnect();
        RemoveConnection(connection);
        if (connections.count && connections.items[0] == connection)
            connections.RemoveAt(0);
        DestroyConnection(connection);
    }
    CloseSessionConnections();
}

void QMBINConnectionManager::Reset()
{
    const bool wasRunning = IsRunning();
    StopThread();
    QEL_DELETE(listener);
    listener = nullptr;
    serving = 0;
    ClearConnectionState(true);
    DestroyAllConnections();
    // The game the IDs were given in goes.
    givenUsers.Clear(false);
    ResetLocalConnections();
    if (wasRunning)
        StartThread();
}

void QMBINConnectionManager::CloseSessionConnections()
{
    // Out of the list and the tables first: each connection's destruction disconnects it,
    // which takes the lock again.
    Array<QMBINConnection *> closing;
    connectionsMutex.Lock();
    closing.Swap(connections);
    userConnections.Clear(false);
    streamConnections.Clear(false);
    ++userTableChanges;
    mainConnection = nullptr;
    streamConnection = nullptr;
    connectionsMutex.Unlock();
    for (u32 i = 0; i < closing.count; ++i)
        QEL_DELETE(closing.items[i]);
    closing.Clear(true);
}

bool QMBINConnectionManager::HasUserConnection(u32 userID)
{
    u32 index = 0;
    return userConnections.Find(userID, index);
}

QMBINConnection *QMBINConnectionManager::FindLive(HashTable<u32, QMBINConnection *, kMemNetwork> &table,
                                                  u32 userID)
{
    QMBINConnection **slot = table.FindValue(userID);
    return slot && *slot && !(*slot)->IsDead() ? *slot : nullptr;
}

QMBINConnection *QMBINConnectionManager::GetUserConnection(u32 userID)
{
    return FindLive(userConnections, userID);
}

QMBINConnection *QMBINConnectionManager::GetStreamConnection(u32 userID)
{
    return FindLive(streamConnections, userID);
}

bool QMBINConnectionManager::SetEntry(HashTable<u32, QMBINConnection *, kMemNetwork> &table,
                                      QMBINConnection *connection, u32 userID, u8 roles)
{
    if (!QMBINFrame::IsUserID(userID))
        return false;
    // The worker reads the roles under this lock as it serves the connection.
    connectionsMutex.Lock();
    if (connection)
        connection->SetRoles(roles);
    QMBINConnection **slot = table.FindValue(userID);
    QMBINConnection *before = slot ? *slot : nullptr;
    bool stored = true;
    if (slot)
        *slot = connection;
    else
        stored = table.Add(userID, connection);
    // Each link counts the users of the user table it carries.
    if (stored && &table == &userConnections && before != connection)
    {
        if (before)
            before->SetUserCount(before->GetUserCount() - 1);
        if (connection)
            connection->SetUserCount(connection->GetUserCount() + 1);
    }
    ++userTableChanges;
    const u32 entries = userConnections.keys.count;
    connectionsMutex.Unlock();
    // RemoveConnection's lists take room for twice the users as they come: a link of
    // thousands that goes takes no fresh memory.
    if (entries > removalRoom && entries <= 0x7FFFFFFFu)
    {
        removalRoom = entries * 2;
        ReserveWritten(leavingScratch, removalRoom);
        ReserveWritten(removalMarks, removalRoom);
    }
    return stored;
}

bool QMBINConnectionManager::RegisterUser(QMBINConnection *connection, u32 userID)
{
    return SetEntry(userConnections, connection, userID,
                    QMBINConnection::kRoleSystem | QMBINConnection::kRoleMessages);
}

bool QMBINConnectionManager::RegisterStreamUser(QMBINConnection *connection, u32 userID)
{
    return SetEntry(streamConnections, connection, userID,
                    QMBINConnection::kRoleSystem | QMBINConnection::kRoleMessages |
                        QMBINConnection::kRoleStreams);
}

u32 QMBINConnectionManager::GetConnectionUserID(const QMBINConnection *connection, u32 n)
{
    for (u32 i = 0; i < userConnections.values.count; ++i)
    {
        if (userConnections.values.items[i] == connection && n-- == 0)
            return userConnections.keys.items[i];
    }
    return 0xFFFFFFFFu;
}

void QMBINConnectionManager::RelayToClients(const QMBINConnection *from, u32 length, const void *frame)
{
    for (u32 i = 0; i < connections.count; ++i)
    {
        QMBINConnection *connection = connections.items[i];
        if (connection && connection != from && !connection->IsDead() && !connection->IsOutgoing() &&
            (connection->GetRoles() & QMBINConnection::kRoleMessages))
            connection->QueueRelayedFrame(length, frame);
    }
}

void QMBINConnectionManager::UnregisterUser(u32 userID)
{
    connectionsMutex.Lock();
    if (QMBINConnection **slot = userConnections.FindValue(userID))
    {
        if (*slot)
            (*slot)->SetUserCount((*slot)->GetUserCount() - 1);
    }
    userConnections.Remove(userID);
    streamConnections.Remove(userID);
    ++userTableChanges;
    connectionsMutex.Unlock();
}

bool QMBINConnectionManager::BuildMessageFrame(const Buffer &records, u32 &readOffset, u32 senderID,
                                               u32 targetID, Buffer *out)
{
    const u32 size = MessageRecord::RecordSize(records, readOffset);
    if (size < 3)
        return false;
    const u8 *record = records.GetData() + readOffset;
    const u8 kind = record[2];
    if (kind != MessageQueue::kKindUserEvent && kind != MessageQueue::kKindSceneEvent)
        return false;
    if (out)
    {
        out->SetSize(0);
        const u8 letter = kind == MessageQueue::kKindUserEvent ? QMBINFrame::kLetterMessage
                                                               : QMBINFrame::kLetterSceneMessage;
        // Half a frame would be taken for a whole one by the peer.
        if (!QMBINFrame::AppendFrame(*out, frameMagic.GetBuffer(), letter, senderID, targetID, size, record))
        {
            out->SetSize(0);
            return false;
        }
        if (kind == MessageQueue::kKindSceneEvent)
            return false;
    }
    readOffset += size;
    return true;
}

bool QMBINConnectionManager::BuildStreamFrame(const Buffer *data, u32 senderID, u32 id2, u32 format,
                                              Buffer &out)
{
    if (!data)
        return true;
    streamScratch.SetSize(0);
    const u32 dataSize = data->GetSize();
    if (!Buffer::AppendBuffer(streamScratch, *data) ||
        u64(dataSize) + 8 + QMBINFrame::kHeaderSize > 0xFFFFFFFFu)
        return false;
    out.SetSize(0);
    if (!QMBINFrame::AppendFrame(out, frameMagic.GetBuffer(), QMBINFrame::kLetterStream, senderID, id2,
                                 dataSize + 8) ||
        !out.AppendU32(dataSize) || !out.AppendU32(format) || !out.Append(dataSize, streamScratch.GetData()))
    {
        out.SetSize(0);
        return false;
    }
    return true;
}

void QMBINConnectionManager::StopThread()
{
    // The worker never waits on a socket or a lookup for longer than a slice of a few
    // milliseconds, and its pause ends at the wake event: it leaves well within a frame.
    stopRequested = 1;
    SocketSupport::SignalWakeEvent(wakeEvent);
    WaitUntilEnded(500);
}

void QMBINConnectionManager::StartThread()
{
    PublishSpeaker();
    stopRequested = 0;
    Start();
}

void QMBINConnectionManager::PublishSpeaker()
{
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    Game *game = games ? games->GetGame() : nullptr;
    Speaker now = {0, u8(games ? 1 : 0), 0};
    if (game)
    {
        now.user = game->GetDefaultUserID();
        const GamePlayer *player = game->GetPlayer(now.user);
        now.local = player && !player->IsRemote() ? 1 : 0;
    }
    // Only the main thread writes it, so it reads it without the lock, which it takes for a
    // change only.
    if (now.user == speaker.user && now.present == speaker.present && now.local == speaker.local)
        return;
    connectionsMutex.Lock();
    speaker = now;
    connectionsMutex.Unlock();
}

bool QMBINConnectionManager::WriteHello(const QMBINConnection &connection, Buffer &out)
{
    if (!speaker.present || frameMagic.GetCharCount() != QMBINFrame::kMagicSize)
        return false;
    if (speaker.local)
        RestartPingTimer();
    const u8 letter =
        connection.GetRequestLevel() >= 2 ? QMBINFrame::kLetterRequest : QMBINFrame::kLetterSystem;
    return QMBINFrame::AppendFrame(out, frameMagic.GetBuffer(), letter, speaker.user, QMBINFrame::kHello, 0);
}

void QMBINConnectionManager::ClearConnectionState(bool server)
{
    NetworkEnvironment *environment = networkManager ? networkManager->GetEnvironment() : nullptr;
    Kernel *kernel = networkManager ? networkManager->GetKernel() : nullptr;
    NetworkServerTable *table = kernel ? kernel->GetNetworkServerTable() : nullptr;
    const u32 serverKey = environment ? environment->currentServerKey : 0;
    const u32 sessionKey = environment ? environment->currentSessionKey : 0;
    const bool joining = environment && environment->sessionState == 1;
    if (table)
    {
        // A request of the scripts that the environment has not taken yet stays.
        const bool serverAsked = table->currentServerStatus == 1 && table->currentServer != serverKey;
        const bool sessionAsked = table->currentSessionStatus == 1 &&
                                  (table->currentSession != sessionKey || !joining || serverAsked);
        if (server && !serverAsked)
        {
            table->currentServer = 0;
            table->currentServerStatus = 0;
        }
        if (!sessionAsked)
        {
            table->currentSession = 0;
            table->currentSessionStatus = 0;
        }
    }
    if (environment)
    {
        if (server)
        {
            environment->currentServerKey = 0;
            environment->serverState = 0;
        }
        environment->currentSessionKey = 0;
        environment->sessionState = 0;
    }
}

bool QMBINConnectionManager::StartServer(u16 port)
{
    // The worker accepts on the listener under the connections lock: the listener opens and
    // closes under it too, never under a running accept or poll.
    if (port == 0 || port == 0xFFFF)
    {
        if (port == 0)
            StopThread();
        serving = 0;
        connectionsMutex.Lock();
        if (listener)
            listener->Close();
        connectionsMutex.Unlock();
        ClearConnectionState(true);
        return false;
    }
    connectionsMutex.Lock();
    if (!listener)
    {
        listener = QEL_NEW(QMBINConnection, kMemNetwork);
        if (listener)
        {
            listener->SetNetworkManager(networkManager);
            listener->SetOwner(this);
        }
    }
    const bool listening = listener && listener->Listen(port);
    connectionsMutex.Unlock();
    if (!listening)
        return false;
    if (networkManager)
    {
        serving = 1;
        String name(listener->GetHost());
        name.AppendChar(':');
        char digits[8];
        snprintf(digits, sizeof(digits), "%u", (unsigned)port);
        name.Append(String(digits));
        const String session(QMBINFrame::kDefaultSession);
        const u32 serverKey = NetworkServerTable::GetKey(name);
        const u32 sessionKey = NetworkServerTable::GetKey(session);
        if (NetworkEnvironment *environment = networkManager->GetEnvironment())
        {
            if (NetworkHost *host = environment->AddServer(serverKey))
            {
                host->name = name;
                host->host = listener->GetHost();
                host->port = port;
                host->session = session;
                if (!host->sessions.FindValue(sessionKey))
                    host->sessions.Add(sessionKey, SessionInfo());
                if (SessionInfo *info = host->sessions.FindValue(sessionKey))
                    info->name = session;
            }
            environment->currentServerKey = serverKey;
            environment->currentSessionKey = sessionKey;
            environment->serverState = 2;
            environment->sessionState = 2;
        }
        Kernel *kernel = networkManager->GetKernel();
        if (NetworkServerTable *table = kernel ? kernel->GetNetworkServerTable() : nullptr)
        {
            if (NetworkServer *server = table->AddServer(name))
                server->AddSession(session);
            table->currentServer = serverKey;
            table->currentSession = sessionKey;
            table->currentServerStatus = 2;
            table->currentSessionStatus = 2;
        }
        if (!mainConnection)
            ResetLocalConnections();
        if (streamConnection)
        {
            streamConnection->SetRequestLevel(2);
            streamConnection->SetRelayLevel(2);
        }
        if (mainConnection)
        {
            mainConnection->SetRequestLevel(2);
            mainConnection->SetRelayLevel(2);
            GameManager *games = networkManager->GetGameManager();
            if (games && games->GetGame())
                mainConnection->QueueSystemMessage(QMBINFrame::kCreateConnection, QMBINFrame::kDefaultUser, 0,
                                                   false);
        }
    }
    StartThread();
    return true;
}

void QMBINConnectionManager::Connect(const String &host, u16 port)
{
    StopThread();
    // The links go (each server hears this player's users leave), and with them what this
    // player was given and joined through them: its users' IDs and the session. The next
    // server is joined as a first one: the scripts' session request announces the user
    // again, and that server gives it its ID.
    DestroyAllConnections();
    ReturnGivenUsers();
    ClearConnectionState(false);
    ResetLocalConnections();
    // Without a network manager there is no game to speak for: one bare connection.
    if (!mainConnection)
        mainConnection = CreateOwnConnection(QMBINConnection::kRoleSystem | QMBINConnection::kRoleMessages);
    for (QMBINConnection *own : {mainConnection, streamConnection})
        if (own)
            own->SetHost(host, port);
    if (host.IsEmpty() || port == 0xFFFF)
    {
        QEL_DELETE(listener);
        listener = nullptr;
        serving = 0;
        ClearConnectionState(true);
        return;
    }
    StartThread();
}

void QMBINConnectionManager::EndServerLink()
{
    // The voice link went to the same server; the next Connect makes both own links anew.
    // The worker may still finish its cycle (it leaves, having nothing to serve): a link
    // leaves its list under the lock before it is destroyed, as every dead link does.
    if (QMBINConnection *voice = streamConnection)
    {
        RemoveConnection(voice);
        DestroyConnection(voice);
    }
    ReturnGivenUsers();
    ClearConnectionState(true);
}

void QMBINConnectionManager::NoteGivenUser(u32 before, u32 given)
{
    // A user renamed again by the same link keeps its first ID.
    for (u32 i = 0; i < givenUsers.count; ++i)
    {
        if (givenUsers.items[i].given == before)
        {
            givenUsers.items[i].given = given;
            return;
        }
    }
    givenUsers.Add(GivenUser{before, given});
}

void QMBINConnectionManager::ReturnGivenUsers()
{
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    Game *game = games ? games->GetGame() : nullptr;
    for (u32 i = givenUsers.count; game && i-- > 0;)
    {
        const GivenUser &entry = givenUsers.items[i];
        const GamePlayer *user = game->GetPlayer(entry.given);
        // Only a local user that still has its given ID; an ID another user took since stays
        // taken (the game refuses it).
        if (user && !user->IsRemote())
            games->ChangeLocalUserID(entry.given, entry.before);
    }
    givenUsers.Clear(false);
}

void QMBINConnectionManager::StartLANSearch(s32 port)
{
    if (port == 0)
        StopThread();
    // The network manager sets the environment's status before it asks for a search.
    PublishLANSearch();
    lanSearchPort = port;
    lanSearchHost = 1;
    lanSearchTried = 0;
    lanSearchResult = kLANSearchRunning;
    if (port != -1)
        StartThread();
}

void QMBINConnectionManager::Greet(QMBINConnection *connection, bool rejoin)
{
    // A new user ID, then the game join; a link that reconnected also announces its user
    // and scene again. Written here, by the main thread, from the game as it is now.
    for (u32 kind : {QMBINFrame::kCreateConnection, QMBINFrame::kGameJoin, QMBINFrame::kUserAnnounce,
                     QMBINFrame::kSceneJoin})
    {
        if (!rejoin && (kind == QMBINFrame::kUserAnnounce || kind == QMBINFrame::kSceneJoin))
            break;
        connection->QueueSystemMessage(kind, QMBINFrame::kDefaultUser, 0, false);
    }
}

bool QMBINConnectionManager::PrepareConnection(QMBINConnection *connection)
{
    const bool system = (connection->GetRoles() & QMBINConnection::kRoleSystem) != 0;
    if (connection->IsOutgoing())
    {
        if (!connection->HasRemoteHost() || serving)
            return false;
        // The voice link opens only once there is voice to send.
        if (!system && !connection->IsConnected() && !connection->IsConnecting() && !connection->HasWork())
            return false;
        if (!connection->IsConnected())
        {
            // The attempt moves on a step each cycle; once it connected, the main thread
            // writes the handshake at its next update.
            if (!connection->Open())
                return false;
            if (system)
                connection->AskGreeting();
        }
    }
    if (!connection->IsConnected())
        return false;
    // An accepted peer has a time to join the game; once joined (or once it speaks for a
    // user) it is kept alive like a server link.
    const bool accepted = !connection->IsOutgoing();
    const bool joined = accepted && (system || connection->IsJoined());
    if (accepted && !joined && Now() - connection->GetAcceptedAt() > kJoinSeconds)
    {
        Log::WarningF(kLogNetwork, "QMBIN : %s:%i did not join within %u s, connection removed",
                      LogQuote(connection->GetHost()).GetText(), (int)connection->GetPort(),
                      u32(kJoinSeconds));
        connection->SetRemoved(true);
        return false;
    }
    if ((system || joined) && connection->IsSilent())
    {
        if (!connection->IsAwaitingReply())
        {
            connection->NoteHeard();
            connection->QueueHello();
            connection->SetAwaitingReply();
        }
        else
        {
            // One missed reply per silent interval after a hello.
            connection->CountMissedReply();
            connection->RestartRetryTimer();
            if (connection->GetMissedReplies() > kMaxMissedReplies)
            {
                Log::WarningF(kLogNetwork, "QMBIN : %s:%i missed %u hello answers, connection removed",
                              LogQuote(connection->GetHost()).GetText(), (int)connection->GetPort(),
                              connection->GetMissedReplies());
                GiveUp(connection);
                return false;
            }
            if (connection->IsOutgoing() && connection->Reconnect())
                connection->AskGreeting();
            connection->NoteHeard();
        }
    }
    if (!connection->IsConnected() || connection->IsDead())
        return false;
    if (!serving && connection->IsOutgoing() && system && Now() - pingStart > kClientHelloSeconds)
        connection->QueueHello();
    return true;
}

void QMBINConnectionManager::GiveUp(QMBINConnection *connection)
{
    connection->SetRemoved(true);
    // A client without its server link has nothing left to serve.
    if (!serving && connection->IsOutgoing() && (connection->GetRoles() & QMBINConnection::kRoleSystem))
        stopRequested = 1;
}

void QMBINConnectionManager::AcceptPeers()
{
    // Adopted connections and the sockets waiting for adoption count alike, and so do the
    // sockets Update has taken and not yet listed (counted with the waiting ones, under their
    // lock, and with the list, under the connections lock this thread holds).
    pendingMutex.Lock();
    u32 peers = pendingSockets.count + adoptingCount.load();
    pendingMutex.Unlock();
    for (u32 i = 0; i < connections.count; ++i)
        peers += connections.items[i] && !connections.items[i]->IsOutgoing() ? 1 : 0;
    // A few a cycle: a burst of peers is taken at once, and a flood does not hold the cycle.
    for (u32 taken = 0; taken < kAcceptsPerCycle; ++taken)
    {
        const s32 accepted = listener->AcceptPending();
        if (accepted < 0)
            return;
        if (peers < kMaxPeers)
        {
            refusedSaid = 0;
            peers += AddPendingSocket(accepted) ? 1 : 0;
            continue;
        }
        if (!refusedSaid)
            Log::WarningF(kLogNetwork, "QMBIN : %u peers connected already, further peers refused", peers);
        refusedSaid = 1;
        ::close(accepted);
    }
}

void QMBINConnectionManager::Run()
{
    while (!stopRequested)
    {
        if (lanSearchPort.load() != -1)
        {
            ScanNextLANHost();
            if (stopRequested)
                break;
        }
        connectionsMutex.Lock();
        if (listener && !listener->IsConnected())
        {
            connectionsMutex.Unlock();
            stopRequested = 1;
            break;
        }
        if (listener)
            AcceptPeers();
        connectionsMutex.Unlock();
        // Accepted sockets are served only once the main thread adopted them.
        if (GetPendingSocketCount() != 0)
        {
            Pause(1, false);
            continue;
        }
        bool linked = false;
        bool moved = false;
        bool lookingUp = false;
        watched.Clear(false);
        connectionsMutex.Lock();
        if (listener && listener->IsConnected())
            watched.Add(pollfd{listener->GetSocket(), POLLIN, 0});
        for (u32 i = 0; i < connections.count && !stopRequested; ++i)
        {
            QMBINConnection *connection = connections.items[i];
            if (!connection || connection->IsDead() || !PrepareConnection(connection))
            {
                // An attempt under way wakes the pause when its socket is ready.
                short events = 0;
                const s32 pending =
                    connection && connection->IsConnecting() ? connection->GetConnectingSocket(events) : -1;
                if (pending >= 0)
                    watched.Add(pollfd{pending, events, 0});
                lookingUp = lookingUp || (connection && connection->IsConnecting() && pending < 0);
                linked = linked || (connection && connection->IsConnecting());
                continue;
            }
            linked = true;
            // A link whose inboxes are full is not read until the main thread took them.
            const bool reading = !connection->IsInboxFull();
            if (reading)
                watched.Add(pollfd{connection->GetSocket(), POLLIN, 0});
            moved = connection->HasWork(reading) || moved;
            const bool received = !reading || connection->ReceiveStep();
            if (!connection->SendStep() || !received)
                connection->RestartRetryTimer();
            // A peer that closed its side, or a broken link: the link goes at once, with
            // what it received before.
            if (connection->HasFailed())
                GiveUp(connection);
        }
        const bool listening = listener != nullptr;
        connectionsMutex.Unlock();
        // A client with nothing to serve leaves; the next connection starts it again.
        if (!linked && !serving && lanSearchPort == -1 && !listening)
            stopRequested = 1;
        const u32 sleep = idleSleepMs.load();
        idleSleepMs = moved ? 0 : sleep < 10 ? sleep + 1 : 10;
        if (idleSleepMs.load())
            Pause(lookingUp && idleSleepMs.load() > kLookupPauseMs ? kLookupPauseMs : int(idleSleepMs.load()),
                  true);
    }
}

void QMBINConnectionManager::Pause(int milliseconds, bool watch)
{
    // An idle pause ends as soon as a served socket has bytes, a peer waits to be accepted,
    // an attempt moves on or the owner asks the thread to stop.
    if (!watch)
        watched.Clear(false);
    if (wakeEvent >= 0)
        watched.Add(pollfd{wakeEvent, POLLIN, 0});
    if (watched.count)
        ::poll(watched.items, watched.count, milliseconds);
    else
        usleep(u32(milliseconds) * 1000);
    SocketSupport::ClearWakeEvent(wakeEvent);
}
