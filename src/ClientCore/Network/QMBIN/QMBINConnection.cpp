// QMBINConnection: the system message frames, the send queues under the connection's lock,
// the frames sorted by the worker thread and the main thread's routing of message frames.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

#include <cstdarg>
#include <cstdio>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

namespace
{
// A link heard from for longer than this gets a hello.
constexpr f64 kSilenceSeconds = 5.0;
// A peer gets one warning line in this time at most.
constexpr f64 kWarningSeconds = 1.0;
constexpr u32 kWarningLineSize = 512;
// Offsets of a message record's kind and target (after its u16 size).
constexpr u32 kRecordKindAt = 2;
constexpr u32 kRecordTargetAt = 3;

void WriteU32(u8 *at, u32 value)
{
    at[0] = u8(value);
    at[1] = u8(value >> 8);
    at[2] = u8(value >> 16);
    at[3] = u8(value >> 24);
}

// A message frame's payload is exactly one record of the expected kind.
bool HoldsOneRecord(const u8 *frame, const QMBINFrame::Header &header, u8 kind)
{
    const u8 *payload = frame + QMBINFrame::kHeaderSize;
    return header.length >= 3 && 2u + (payload[0] | u32(payload[1]) << 8) == header.length &&
           payload[2] == kind;
}

// Appends a copy of the record rewritten as a user event for `user`, and keeps it only
// when it holds as a record from outside.
bool AppendUserEventCopy(Buffer &records, const u8 *record, u32 length, u32 user)
{
    const u32 start = records.GetSize();
    if (!records.MakeRoom(length) || !records.Append(length, record))
        return false;
    u8 *copy = records.GetData() + start;
    copy[kRecordKindAt] = MessageQueue::kKindUserEvent;
    WriteU32(copy + kRecordTargetAt, user);
    if (!MessageRecord::CheckOutside(copy, length))
        return true;
    records.SetSize(start);
    return false;
}

// The name of the current session of the kernel's current server; empty when there is none.
String CurrentSessionName(Kernel *kernel)
{
    NetworkServerTable *table = kernel ? kernel->GetNetworkServerTable() : nullptr;
    NetworkServer *server = table ? table->FindServer(table->currentServer) : nullptr;
    NetworkSession *session = server ? server->FindSession(table->currentSession) : nullptr;
    return session ? session->name : String();
}

// A text and its terminator, after its u32 length (terminator included).
bool AppendCountedText(Buffer &out, const String &text)
{
    const u32 length = text.GetCharCount() + 1;
    return out.AppendU32(length) && out.Append(length - 1, text.GetBuffer()) && out.AppendU8(0);
}

} // namespace

QMBINConnection::QMBINConnection()
    : flags(0), state(0), open(0), removed(0), unreachable(0), dropped(0), loopback(0),
      networkManager(nullptr), owner(nullptr), isOutgoing(1), requestLevel(0), relayLevel(0), roles(0),
      host("LocalHost"), port(0xFFFF), socket(-1), acceptedAt(QMBINConnectionManager::Now()), deadUpdates(0),
      failed(0), rejoin(0), greeting(0), systemRead(0), messageRead(0), streamRead(0), diffusionFilled(0),
      inboxSelector(1), inboxBytes(0), awaitingReply(0), lastHeard(QMBINConnectionManager::Now()),
      missedReplies(0), retryStart(QMBINConnectionManager::Now()), voiceStream(nullptr), voiceRefusedSaid(0),
      firstUser(0), firstUserChanges(0), userCount(0), usersListed(0), usersRefusedSaid(0),
      warningSecond(0.0), warningSaid(0), warningsUnsaid(0), malformedInSecond(0)
{
}

void QMBINConnection::WarnAboutPeer(bool malformed, const char *format, ...)
{
    const f64 now = QMBINConnectionManager::Now();
    if (now - warningSecond >= kWarningSeconds)
    {
        SayUnsaidWarnings(true);
        warningSecond = now;
        warningSaid = 0;
        malformedInSecond = 0;
    }
    if (malformed && ++malformedInSecond > kMaxMalformedPerSecond && !dropped)
    {
        // The line of the drop is said whatever else was said in this second.
        Log::WarningF(kLogNetwork,
                      "QMBIN : %s:%i sent more than %u malformed frames within a second, connection removed",
                      LogQuote(host).GetText(), (int)port, kMaxMalformedPerSecond);
        SetDropped();
    }
    if (warningSaid)
    {
        ++warningsUnsaid;
        return;
    }
    char line[kWarningLineSize];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    Log::Warning(kLogNetwork, line);
    warningSaid = 1;
}

void QMBINConnection::SayUnsaidWarnings(bool now)
{
    if (!warningsUnsaid || (!now && QMBINConnectionManager::Now() - warningSecond < kWarningSeconds))
        return;
    Log::WarningF(kLogNetwork, "QMBIN : %u more warnings about %s:%i within a second were not logged",
                  warningsUnsaid, LogQuote(host).GetText(), (int)port);
    warningsUnsaid = 0;
}

bool QMBINConnection::AppendSessionList(Buffer &out, u32 userCount, u32 givenUser) const
{
    if (!out.AppendU32(1) || !AppendCountedText(out, String(QMBINFrame::kDefaultSession)) ||
        !out.AppendU32(userCount))
        return false;
    // A second-level client takes its ID from the create-connection answer instead.
    return relayLevel > 1 || (out.AppendU8(QMBINFrame::kGivenUserMark) && out.AppendU32(givenUser));
}

bool QMBINConnection::WriteSystemMessage(u32 kind, u32 id, u32 id2, Buffer &out, bool relay)
{
    QMBINConnectionManager *manager = GetManager();
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    if (!manager || !games || manager->GetFrameMagic().GetCharCount() != QMBINFrame::kMagicSize)
        return false;
    const bool relayed = relay && (!isOutgoing || manager->IsServing());
    Game *game = games->GetGame();
    if (id == QMBINFrame::kDefaultUser)
        id = game ? game->GetDefaultUserID() : 0;
    GamePlayer *player = game ? game->GetPlayer(id) : nullptr;
    u8 letter = relayed ? (relayLevel >= 2 ? QMBINFrame::kLetterRelay : QMBINFrame::kLetterSystem)
                        : (requestLevel >= 2 ? QMBINFrame::kLetterRequest : QMBINFrame::kLetterSystem);
    Buffer payload;
    bool built = true;
    bool joinFollows = false;
    switch (kind)
    {
    case QMBINFrame::kUserAnnounce:
    {
        const String session = CurrentSessionName(networkManager->GetKernel());
        if (session.IsEmpty())
            return false;
        built = payload.AppendU32(games->GetGameIdentifier()) && AppendCountedText(payload, session);
        joinFollows = relayed;
        break;
    }
    case QMBINFrame::kUserLeave:
        joinFollows = relayed;
        break;
    case QMBINFrame::kGameJoin:
        built = relayed ? AppendSessionList(payload, game ? game->GetUserCount() : 0, id)
                        : payload.AppendU32(games->GetGameIdentifier());
        break;
    case QMBINFrame::kSceneJoin:
        if (!player)
            return false;
        built = payload.AppendU32(player->GetSceneID());
        break;
    case QMBINFrame::kDiffusionList:
        if (!player)
            return false;
        built = payload.AppendU32(0) && payload.AppendU32(player->GetDiffusionListCount());
        for (u32 i = 0; built && i < player->GetDiffusionListCount(); ++i)
            built = payload.AppendU32(player->GetDiffusionListAt(i));
        break;
    case QMBINFrame::kHello:
        if (player && !player->IsRemote())
            manager->RestartPingTimer();
        break;
    case QMBINFrame::kSceneLeave:
    case QMBINFrame::kHelloAnswer:
    case QMBINFrame::kGameMismatch:
        break;
    case QMBINFrame::kCreateConnection:
    case QMBINFrame::kCreateUser:
        // Only second-level peers know these kinds.
        if ((relayed ? relayLevel : requestLevel) == 1)
            return false;
        letter = relayed ? QMBINFrame::kLetterRelay : QMBINFrame::kLetterRequest;
        built = payload.AppendU8(2) && (relayed ? payload.AppendU8(QMBINFrame::kGivenUserMark) &&
                                                      payload.AppendU32(id2) && payload.AppendU32(id)
                                                : payload.AppendU32(games->GetGameIdentifier()));
        break;
    default:
        return false;
    }
    const u32 start = out.GetSize();
    built = built && QMBINFrame::AppendFrame(out, manager->GetFrameMagic().GetBuffer(), letter, id, kind,
                                             payload.GetSize(), payload.GetData());
    if (built && joinFollows)
        built = WriteSystemMessage(QMBINFrame::kGameJoin, id, 0, out, true);
    if (!built)
        out.SetSize(start);
    return built;
}

QMBINConnection::~QMBINConnection()
{
    SayUnsaidWarnings(true);
    Disconnect();
    Close();
    if (voiceStream)
    {
        if (SNDDevice *device = DeviceContext::Get().soundDevice)
            device->RemoveSoundStream(voiceStream);
        QEL_DELETE(voiceStream);
    }
}

bool QMBINConnection::HasRoomToSend(u32 length)
{
    const u64 queued = u64(sendQueue.GetSize()) + streamSendQueue.GetSize() + length;
    if (queued <= kMaxQueuedBytes)
        return true;
    if (!removed)
        Log::WarningF(kLogNetwork,
                      "QMBIN : %s:%i does not read what is sent to it (%u bytes wait), connection removed",
                      LogQuote(host).GetText(), (int)port, u32(queued - length));
    SetDropped();
    return false;
}

bool QMBINConnection::Queue(Buffer &queue, u32 length, const void *bytes)
{
    if (!bytes || length == 0)
        return false;
    sendMutex.Lock();
    const bool queued = HasRoomToSend(length) && queue.MakeRoom(length) && queue.Append(length, bytes);
    sendMutex.Unlock();
    return queued;
}

bool QMBINConnection::QueueMessageFrame(u32 length, const void *bytes)
{
    if (!bytes || length < QMBINFrame::kHeaderSize)
        return false;
    if (IsOwnServingConnection())
        return messageRecords.Append(length - QMBINFrame::kHeaderSize,
                                     static_cast<const u8 *>(bytes) + QMBINFrame::kHeaderSize);
    return Queue(sendQueue, length, bytes);
}

bool QMBINConnection::QueueRelayedFrame(u32 length, const void *bytes)
{
    if (!bytes || length < QMBINFrame::kHeaderSize)
        return false;
    if (IsOwnServingConnection())
        return messageRecords.Append(length - QMBINFrame::kHeaderSize,
                                     static_cast<const u8 *>(bytes) + QMBINFrame::kHeaderSize);
    QMBINConnectionManager *manager = GetManager();
    // A first-level client reads the id2 of a frame its server relays as its own user. A
    // frame this side sends to its server keeps its scene.
    const bool toOwnUser = !isOutgoing && relayLevel <= 1 && manager;
    const u32 user = toOwnUser ? FirstUser(*manager) : 0;
    sendMutex.Lock();
    const u32 start = sendQueue.GetSize();
    const bool queued =
        HasRoomToSend(length) && sendQueue.MakeRoom(length) && sendQueue.Append(length, bytes);
    if (queued && toOwnUser)
        WriteU32(sendQueue.GetData() + start + 13, user);
    sendMutex.Unlock();
    return queued;
}

u32 QMBINConnection::FirstUser(QMBINConnectionManager &manager)
{
    // The table is walked again only once it changed: a flood of relayed frames costs one
    // walk, however many users the table holds.
    const u64 changes = manager.GetUserTableChanges();
    if (firstUserChanges != changes)
    {
        firstUser = manager.GetConnectionUserID(this, 0);
        firstUserChanges = changes;
    }
    return firstUser;
}

bool QMBINConnection::QueueStreamFrame(u32 length, const void *bytes)
{
    if (!bytes || length == 0)
        return false;
    if (IsOwnServingConnection())
        return streamInput.Append(length, bytes);
    return Queue(streamSendQueue, length, bytes);
}

bool QMBINConnection::QueueSystemMessage(u32 kind, u32 id, u32 id2, bool relay)
{
    scratch.Empty(false);
    if (!WriteSystemMessage(kind, id, id2, scratch, relay))
        return true;
    // The serving player's own connection hands its messages to itself.
    if (IsOwnServingConnection())
    {
        ParseFrames(scratch, messageInput, systemInput, streamInput);
        return true;
    }
    return Queue(sendQueue, scratch.GetSize(), scratch.GetData());
}

bool QMBINConnection::QueueHello()
{
    // Its own buffer: `scratch` is the main thread's.
    QMBINConnectionManager *manager = GetManager();
    Buffer hello;
    return manager && manager->WriteHello(*this, hello) && Queue(sendQueue, hello.GetSize(), hello.GetData());
}

void QMBINConnection::CopySendQueue(Buffer &out)
{
    sendMutex.Lock();
    out.SetSize(0);
    Buffer::AppendBuffer(out, sendQueue);
    sendMutex.Unlock();
}

void QMBINConnection::CopyStreamSendQueue(Buffer &out)
{
    sendMutex.Lock();
    out.SetSize(0);
    Buffer::AppendBuffer(out, streamSendQueue);
    sendMutex.Unlock();
}

QMBINConnectionManager *QMBINConnection::GetManager() const
{
    return owner ? owner : networkManager ? networkManager->GetQMBINConnectionManager() : nullptr;
}

bool QMBINConnection::IsOwnServingConnection() const
{
    QMBINConnectionManager *manager = GetManager();
    return isOutgoing && manager && manager->IsServing();
}

void QMBINConnection::NoteHeard()
{
    lastHeard = QMBINConnectionManager::Now();
    awaitingReply = 0;
}

bool QMBINConnection::IsSilent() const
{
    return QMBINConnectionManager::Now() - lastHeard.load() > kSilenceSeconds;
}

f64 QMBINConnection::GetRetryElapsed() const
{
    return QMBINConnectionManager::Now() - retryStart.load();
}

void QMBINConnection::RestartRetryTimer()
{
    retryStart = QMBINConnectionManager::Now();
}

u32 QMBINConnection::ParseFrames(const Buffer &in, Buffer &messages, Buffer &system, Buffer &streams)
{
    struct Targets
    {
        QMBINConnection *self;
        Buffer *messages;
        Buffer *system;
        Buffer *streams;
    } targets = {this, &messages, &system, &streams};
    bool tooLong = false;
    const u32 consumed = QMBINFrame::ReadFrames(
        in.GetData(), in.GetSize(),
        [](const u8 *bytes, const QMBINFrame::Header &header, void *user)
        {
            Targets &t = *static_cast<Targets *>(user);
            t.self->HandleFrame(bytes + header.start, header, *t.messages, *t.system, *t.streams);
        },
        &targets, tooLong);
    if (tooLong)
    {
        Log::WarningF(kLogNetwork, "QMBIN : frame longer than %u bytes from %s:%i, connection removed",
                      QMBINFrame::kMaxPayload, LogQuote(host).GetText(), (int)port);
        SetDropped();
    }
    return consumed;
}

void QMBINConnection::HandleFrame(const u8 *frame, const QMBINFrame::Header &header, Buffer &messages,
                                  Buffer &system, Buffer &streams)
{
    Buffer *sorted = nullptr;
    switch (header.letter)
    {
    case QMBINFrame::kLetterSystem:
    case QMBINFrame::kLetterRequest:
    case QMBINFrame::kLetterRelay:
        sorted = &system;
        break;
    case QMBINFrame::kLetterStream:
        sorted = &streams;
        break;
    case QMBINFrame::kLetterMessage:
    case QMBINFrame::kLetterSceneMessage:
    case QMBINFrame::kLetterBroadcast:
        sorted = &messages;
        break;
    default:
        return;
    }
    const u32 whole = QMBINFrame::kHeaderSize + header.length;
    if (sorted->MakeRoom(whole))
        sorted->Append(whole, frame);
}

bool QMBINConnection::SpeaksForItsOwn(const QMBINFrame::Header &header, RouteMemo *memo)
{
    // The id that stands for a writer's own user names no sender.
    if (!QMBINFrame::IsUserID(header.id1))
    {
        WarnAboutPeer(true, "QMBIN : dropped a '%c' frame from %s:%i sent as the reserved user %u",
                      (char)header.letter, host.GetBuffer(), (int)port, header.id1);
        return false;
    }
    bool speaks = false;
    if (memo && memo->senderKnown && memo->sender == header.id1)
        speaks = memo->senderSpeaks != 0;
    else
    {
        // On a serving player a peer speaks only as the users registered on its own
        // connection.
        QMBINConnectionManager *manager = GetManager();
        speaks = !manager || !manager->IsServing() || manager->MaySpeakFor(this, header.id1);
        if (memo)
        {
            memo->sender = header.id1;
            memo->senderKnown = 1;
            memo->senderSpeaks = speaks ? 1 : 0;
        }
    }
    if (speaks)
        return true;
    WarnAboutPeer(false, "QMBIN : dropped a '%c' frame from %s:%i sent as user %u of another connection",
                  (char)header.letter, LogQuote(host).GetText(), (int)port, header.id1);
    return false;
}

void QMBINConnection::RouteMessage(const u8 *frame, const QMBINFrame::Header &header, RouteMemo &memo)
{
    if (!SpeaksForItsOwn(header, &memo))
        return;
    const u32 whole = QMBINFrame::kHeaderSize + header.length;
    QMBINConnectionManager *manager = GetManager();
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    Game *game = games ? games->GetGame() : nullptr;
    const bool serving = manager && manager->IsServing();
    if (header.letter == QMBINFrame::kLetterMessage)
    {
        if (HoldsOneRecord(frame, header, MessageQueue::kKindUserEvent))
        {
            if (!memo.targetKnown || memo.target != header.id2)
            {
                const GamePlayer *player = game ? game->GetPlayer(header.id2) : nullptr;
                memo.target = header.id2;
                memo.targetKnown = 1;
                memo.targetLocal = player && !player->IsRemote() ? 1 : 0;
            }
            if (memo.targetLocal)
            {
                // Copied once here, as it came; the game's queue checks it as it takes it.
                if (messageRecords.MakeRoom(header.length))
                    messageRecords.Append(header.length, frame + QMBINFrame::kHeaderSize);
            }
            else if (serving)
            {
                if (QMBINConnection *target = manager->GetUserConnection(header.id2))
                    target->QueueMessageFrame(whole, frame);
            }
            return;
        }
    }
    else if (HoldsOneRecord(frame, header, MessageQueue::kKindSceneEvent))
    {
        const bool broadcast = header.letter == QMBINFrame::kLetterBroadcast;
        // A broadcast is relayed only when it came from a client.
        if (serving && (!broadcast || !isOutgoing))
            manager->RelayToClients(this, whole, frame);
        DeliverToLocalUsers(frame, whole, header.id2, !broadcast && requestLevel > 1);
        return;
    }
    WarnAboutPeer(true, "QMBIN : dropped a '%c' frame from %s:%i whose record does not hold",
                  (char)header.letter, LogQuote(host).GetText(), (int)port);
}

void QMBINConnection::DeliverToLocalUsers(const u8 *frame, u32 length, u32 sceneID, bool sceneTest)
{
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    Game *game = games ? games->GetGame() : nullptr;
    if (!game)
        return;
    // Each local user gets its own copy of the record, rewritten in place as a user event
    // for that user; the frame as received stays as it was for the relays.
    const u8 *record = frame + QMBINFrame::kHeaderSize;
    const u32 size = length - QMBINFrame::kHeaderSize;
    const Array<GamePlayer *> &locals = game->GetUpdateUsers();
    for (u32 i = 0; i < locals.count; ++i)
    {
        const GamePlayer *player = locals.items[i];
        if (!player || (sceneTest && player->GetSceneID() != sceneID))
            continue;
        if (!AppendUserEventCopy(messageRecords, record, size, player->GetUserID()))
        {
            WarnAboutPeer(true, "QMBIN : dropped a scene message from %s:%i whose record does not hold",
                          LogQuote(host).GetText(), (int)port);
            return;
        }
    }
}

bool QMBINConnection::TakeReceived(u32 length, const void *bytes)
{
    if (length && !receiveBuffer.Append(length, bytes))
        return false;
    Inbox &inbox = inboxes[FilledInbox()];
    inbox.mutex.Lock();
    const u32 before = inbox.GetSize();
    const u32 consumed = ParseFrames(receiveBuffer, inbox.messages, inbox.system, inbox.streams);
    inboxBytes += inbox.GetSize() - before;
    if (!inbox.IsEmpty())
        inbox.hasData = 1;
    inbox.mutex.Unlock();
    if (consumed)
    {
        NoteHeard();
        if (consumed >= receiveBuffer.GetSize())
            receiveBuffer.Empty(false);
        else
            receiveBuffer.DropFront(consumed);
    }
    return true;
}

bool QMBINConnection::HasReceivedInput() const
{
    return inboxBytes.load() != 0 || systemInput.GetSize() != 0 || messageInput.GetSize() != 0 ||
           streamInput.GetSize() != 0 || messageRecords.GetSize() != 0;
}

Buffer &QMBINConnection::GetInput(Input kind)
{
    return kind == kInputSystem ? systemInput : kind == kInputMessages ? messageInput : streamInput;
}

bool QMBINConnection::Collect(Input kind)
{
    // What the input holds is handled first (an update's worth at a time): the inbox waits
    // until it is all handled, and then changes hands whole, without a copy.
    Buffer &input = GetInput(kind);
    if (input.GetSize() != 0)
        return true;
    // The worker thread holds the filled set's lock while it parses: only the idle set's
    // lock is taken here, without waiting; a busy one waits for the next frame.
    Inbox *idle = &inboxes[1 - FilledInbox()];
    if (!idle->mutex.TryLock())
        return input.GetSize() != 0;
    if (idle->IsEmpty() && inboxes[FilledInbox()].hasData.load())
    {
        // The sets flip only while the idle one is wholly empty, so frames keep their
        // order: the worker fills the emptied set from now on.
        idle->hasData = 0;
        inboxSelector = inboxSelector.load() ? 0 : 1;
        idle->mutex.Unlock();
        idle = &inboxes[1 - FilledInbox()];
        if (!idle->mutex.TryLock())
            return input.GetSize() != 0;
    }
    // An empty input takes the inbox's block whole (and leaves it its own, emptied).
    Buffer &arrived = idle->Of(kind);
    const u32 moved = arrived.GetSize();
    if (moved)
    {
        input.Swap(arrived);
        inboxBytes -= moved;
    }
    idle->mutex.Unlock();
    return input.GetSize() != 0;
}

void QMBINConnection::DeliverMessages()
{
    // The frames are routed here, on the main thread, with the game as it is now: the worker
    // thread that received them never reads the game. An update routes a frame's worth.
    const u32 start = messageRead;
    u32 at = start;
    QMBINFrame::Header header;
    RouteMemo memo;
    while (at - start < kProcessedBytesPerUpdate && !dropped &&
           QMBINFrame::FindFrame(messageInput.GetData(), messageInput.GetSize(), at, header) ==
               QMBINFrame::kFound)
    {
        at = header.end;
        RouteMessage(messageInput.GetData() + header.start, header, memo);
    }
    ConsumeInput(messageInput, messageRead, at);

    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    Game *game = games ? games->GetGame() : nullptr;
    MessageQueue *queue = game ? game->GetMessageQueue() : nullptr;
    if (!queue || !messageRecords.GetSize())
        return;
    // The queue's checked entry is the one check of a message record: what it refuses is
    // dropped there, and said here too.
    const u32 before = queue->GetRecords().GetSize();
    queue->AppendOutsideRecords(messageRecords.GetData(), messageRecords.GetSize());
    const u32 taken = queue->GetRecords().GetSize() - before;
    if (taken < messageRecords.GetSize())
        WarnAboutPeer(true, "QMBIN : dropped %u bytes of message records from %s:%i that do not hold",
                      messageRecords.GetSize() - taken, LogQuote(host).GetText(), (int)port);
    messageRecords.Empty(false);
}
