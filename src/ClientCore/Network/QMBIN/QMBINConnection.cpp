// QMBINConnection: the system message frames and the send queues under the connection's
// lock.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"

namespace
{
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

// The frame: magic, letter, L, id1, id2 and the payload.
bool AppendFrame(Buffer &out, const String &magic, u8 letter, u32 id1, u32 id2, const Buffer &payload)
{
    return out.Append(QMBINFrame::kMagicSize, magic.GetBuffer()) && out.AppendU8(letter) &&
           out.AppendU32(payload.GetSize()) && out.AppendU32(id1) && out.AppendU32(id2) &&
           (payload.GetSize() == 0 || out.Append(payload.GetSize(), payload.GetData()));
}
} // namespace

QMBINConnection::QMBINConnection()
    : flags(0), state(0), open(0), removed(0), unreachable(0), loopback(0), networkManager(nullptr),
      isOutgoing(1), requestLevel(0), relayLevel(0)
{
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
    QMBINConnectionManager *manager = networkManager ? networkManager->GetQMBINConnectionManager() : nullptr;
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
    built = built && AppendFrame(out, manager->GetFrameMagic(), letter, id, kind, payload);
    if (built && joinFollows)
        built = WriteSystemMessage(QMBINFrame::kGameJoin, id, 0, out, true);
    if (!built)
        out.SetSize(start);
    return built;
}

QMBINConnection::~QMBINConnection() {}

bool QMBINConnection::Queue(Buffer &queue, u32 length, const void *bytes)
{
    if (!bytes || length == 0)
        return false;
    sendMutex.Lock();
    const bool queued = queue.Append(length, bytes);
    sendMutex.Unlock();
    return queued;
}

bool QMBINConnection::QueueMessageFrame(u32 length, const void *bytes)
{
    return Queue(sendQueue, length, bytes);
}

bool QMBINConnection::QueueRelayedFrame(u32 length, const void *bytes)
{
    return Queue(sendQueue, length, bytes);
}

bool QMBINConnection::QueueStreamFrame(u32 length, const void *bytes)
{
    return Queue(streamSendQueue, length, bytes);
}

bool QMBINConnection::QueueSystemMessage(u32 kind, u32 id, u32 id2, bool relay)
{
    scratch.Empty(false);
    if (!WriteSystemMessage(kind, id, id2, scratch, relay))
        return true;
    return Queue(sendQueue, scratch.GetSize(), scratch.GetData());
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
