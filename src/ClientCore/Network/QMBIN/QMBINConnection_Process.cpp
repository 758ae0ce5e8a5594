// QMBINConnection: the main thread's processing of received system messages (users,
// sessions, scenes and the link itself) and of voice streams.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

#include <cmath>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

namespace
{
// A decoding stream mixed by the converter thread.
constexpr u32 kVoiceStreamMode = 6;
// Bytes of an 'N' payload before the voice data: its length and its format word.
constexpr u32 kStreamHeaderSize = 8;
// The quietest a voice gets on either side.
constexpr f32 kMinimumVoiceGain = 0.2f;
// A user ID that a first-level client asks the server to replace.
constexpr u32 kHighestPlaceholderID = 4;

bool IsHandshake(u32 kind)
{
    return kind == QMBINFrame::kGameJoin || kind == QMBINFrame::kCreateConnection ||
           kind == QMBINFrame::kCreateUser;
}

bool IsAboutTheLink(u32 kind)
{
    return kind == QMBINFrame::kHello || kind == QMBINFrame::kHelloAnswer;
}

// The kinds whose id1 names a user: every kind this player handles but the hello and its
// answer, which name whoever the other side spoke for.
bool NamesAUser(u32 kind)
{
    switch (kind)
    {
    case QMBINFrame::kUserAnnounce:
    case QMBINFrame::kUserLeave:
    case QMBINFrame::kGameJoin:
    case QMBINFrame::kSceneJoin:
    case QMBINFrame::kSceneLeave:
    case QMBINFrame::kDiffusionList:
    case QMBINFrame::kGameMismatch:
    case QMBINFrame::kCreateConnection:
    case QMBINFrame::kCreateUser:
        return true;
    default:
        return false;
    }
}

// A server's answer gives this player's user `old` the ID `given`: both name users, `old`
// is one of this player's own (or none of the game's), and no other user holds `given`.
bool MayTakeGivenID(const Game *game, u32 old, u32 given)
{
    if (!QMBINFrame::IsUserID(old) || !QMBINFrame::IsUserID(given))
        return false;
    const GamePlayer *user = game ? game->GetPlayer(old) : nullptr;
    const GamePlayer *holder = game ? game->GetPlayer(given) : nullptr;
    return (!user || !user->IsRemote()) && (!holder || holder == user);
}

// The session list of a game join answer: u32 count, then per session a counted name and
// a u32 user count. Without `host` it only checks that the list holds in the payload.
bool ReadSessionList(MessageRecord::Reader &in, NetworkHost *host)
{
    u32 count = 0;
    if (!in.U32(count))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        const char *text = nullptr;
        u32 characters = 0;
        u32 users = 0;
        if (!in.Name(text, characters) || !in.U32(users))
            return false;
        if (!host)
            continue;
        SessionInfo info;
        info.name.AppendBytes(characters, text);
        info.userCount = users;
        const u32 key = NetworkServerTable::GetKey(info.name);
        if (!host->sessions.SetValue(key, info))
            host->sessions.Add(key, info);
    }
    return true;
}
} // namespace

void QMBINConnection::ProcessSystemMessages()
{
    QMBINConnectionManager *manager = GetManager();
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    if (!manager || !games)
        return;
    // Answers on the serving player's own connection land in systemInput at once: there
    // each frame is copied out before it is handled, and the loop reads them in the same
    // pass. At most a frame's worth of bytes is handled in an update (a whole longest frame
    // at least): the rest waits for the next, and the inboxes hold the peer back meanwhile.
    const bool ownInput = IsOwnServingConnection();
    Buffer frame;
    const u32 start = systemRead;
    u32 at = start;
    // An accepted peer's frames and new users are bounded too: each new user is a player
    // made, logged and told to every peer.
    const u32 frameBound = isOutgoing ? 0xFFFFFFFFu : kSystemFramesPerUpdate;
    const u32 userBound = isOutgoing ? 0xFFFFFFFFu : userCount + kNewUsersPerUpdate;
    u32 frames = 0;
    QMBINFrame::Header header;
    while (at - start < kProcessedBytesPerUpdate && frames < frameBound && userCount < userBound &&
           !dropped && games->MayAddPlayers() &&
           QMBINFrame::FindFrame(systemInput.GetData(), systemInput.GetSize(), at, header) ==
               QMBINFrame::kFound)
    {
        at = header.end;
        ++frames;
        NoteHeard();
        if (header.letter != QMBINFrame::kLetterSystem && header.letter != QMBINFrame::kLetterRequest &&
            header.letter != QMBINFrame::kLetterRelay)
            continue;
        const u8 *bytes = systemInput.GetData() + header.start;
        if (ownInput)
        {
            frame.SetSize(0);
            if (!frame.Append(header.end - header.start, bytes))
                break;
            bytes = frame.GetData();
        }
        const u32 resumed = diffusionFilled;
        HandleSystemMessage(bytes, header);
        // A frame handled in parts waits at the head of the input for its next part, as
        // long as each update moves it on.
        if (diffusionFilled > resumed)
        {
            at = header.start;
            break;
        }
        diffusionFilled = 0;
    }
    ConsumeInput(systemInput, systemRead, at);
}

void QMBINConnection::ConsumeInput(Buffer &input, u32 &read, u32 at)
{
    // The bytes handled leave at once when they are all of it; otherwise the rest moves to
    // the front only once the handled part is the larger, so that a backlog handled an
    // update's worth at a time is not moved again at every update.
    if (at >= input.GetSize())
    {
        input.Empty(false);
        read = 0;
    }
    else if (at > input.GetSize() / 2)
    {
        input.DropFront(at);
        read = 0;
    }
    else
        read = at;
}

void QMBINConnection::DropFrame(const char *why, u32 kind, u32 user, bool malformed)
{
    WarnAboutPeer(malformed, "QMBIN : dropped system message %u about user %u from %s:%i: %s", kind, user,
                  LogQuote(host).GetText(), (int)port, why);
}

void QMBINConnection::HandleSystemMessage(const u8 *frame, const QMBINFrame::Header &header)
{
    QMBINConnectionManager *manager = GetManager();
    GameManager *games = networkManager->GetGameManager();
    NetworkEnvironment *environment = networkManager->GetEnvironment();
    Game *game = games->GetGame();
    const u32 kind = header.id2;
    u32 w = header.id1;
    const bool serving = manager->IsServing();
    const bool asServer = serving && header.letter != QMBINFrame::kLetterRelay;
    // A client never relays to its server: on a serving player an accepted peer that
    // writes as a server would steer this player's own users.
    if (serving && !isOutgoing && header.letter == QMBINFrame::kLetterRelay)
        return DropFrame("a client wrote as a server", kind, w, false);
    // The id that stands for its writer's own user names none: taken as a user's, it would
    // make a player of a fresh ID that no link carries or removes, and every relay about it
    // would speak of this player's own user.
    if (NamesAUser(kind) && !QMBINFrame::IsUserID(w))
        return DropFrame("the user ID is reserved", kind, w, true);
    // A hello and its answer concern the link: the user they name is the one the other side
    // spoke for (this player's own, in an answer to its hello).
    if (asServer && !IsHandshake(kind) && !IsAboutTheLink(kind) && !manager->MaySpeakFor(this, w))
        return DropFrame("the user belongs to another connection", kind, w, false);
    MessageRecord::Reader in(frame, QMBINFrame::kHeaderSize, QMBINFrame::kHeaderSize + header.length);
    GamePlayer *player = game ? game->GetPlayer(w) : nullptr;
    const bool local = player && !player->IsRemote();
    switch (kind)
    {
    case QMBINFrame::kUserAnnounce:
        if (asServer)
        {
            // Every user a peer brings is its link's, and leaves with it.
            if (!isOutgoing)
            {
                if (!manager->MayTakeUser(this, w) || !manager->RegisterUser(this, w))
                    return;
                games->AddNewGamePlayer(w, 0);
            }
            manager->BroadcastSystemMessage(QMBINFrame::kUserAnnounce, w, QMBINFrame::kDefaultUser);
            // The peer learns the game's users once; from then on the relays of every
            // announce, scene change and departure keep it up to date.
            if (usersListed)
                return;
            usersListed = 1;
            for (u32 i = 0; game && i < game->GetUserCount() && !dropped; ++i)
            {
                const u32 user = game->GetUserAt(i)->GetUserID();
                QueueSystemMessage(QMBINFrame::kUserAnnounce, user, 0, true);
                QueueSystemMessage(QMBINFrame::kSceneJoin, user, 0, true);
            }
        }
        else if (local)
        {
            if (environment)
                environment->sessionState = 2;
            if (player->GetSceneID() != 0)
                QueueSystemMessage(QMBINFrame::kSceneJoin, w, 0, false);
        }
        else if (manager->RegisterUser(this, w))
            games->AddNewGamePlayer(w, 0);
        return;
    case QMBINFrame::kUserLeave:
        if (asServer)
        {
            // A peer removes its own users only: one that no link holds is nobody's, and its
            // relay would reach the clients whose own user has that ID.
            if (!isOutgoing && !manager->IsUserOf(this, w))
                return DropFrame("the user is not one of the connection's", kind, w, false);
            if (!local)
                games->RemoveGamePlayer(w);
            manager->BroadcastSystemMessage(QMBINFrame::kUserLeave, w, QMBINFrame::kDefaultUser);
        }
        else if (local)
            LeaveServer(environment);
        else
            games->RemoveGamePlayer(w);
        return;
    case QMBINFrame::kGameJoin:
        if (asServer)
            return JoinAsServer(header, in, w);
        return JoinAsClient(header, in);
    case QMBINFrame::kSceneJoin:
    case QMBINFrame::kSceneLeave:
    {
        u32 scene = 0;
        if (kind == QMBINFrame::kSceneJoin && !in.U32(scene))
            return DropFrame("the scene ID is missing", kind, w, true);
        if (!local)
        {
            if (!manager->MayTakeUser(this, w) || !manager->RegisterUser(this, w))
                return;
            games->AddNewGamePlayer(w, scene);
        }
        if (asServer)
            manager->BroadcastSystemMessage(kind, w, QMBINFrame::kDefaultUser);
        return;
    }
    case QMBINFrame::kDiffusionList:
    {
        const u32 done = diffusionFilled;
        diffusionFilled = 0;
        if (!player || local)
            return;
        u32 unused = 0;
        u32 count = 0;
        if (!in.U32(unused) || !in.U32(count) || u64(count) * 4 + 8 != header.length)
            return DropFrame("the list does not fill the frame", kind, w, true);
        // The list's memory is taken once, with its first part (no part then grows and
        // rehashes it), and a long list is filled a part an update: the frame stays at the
        // head of the input until its last part, and the frames after it wait.
        if (done == 0)
        {
            player->ResetDiffusionList(count);
            if (!player->ReserveDiffusionList(count))
                return DropFrame("the list does not fit in memory", kind, w, false);
        }
        in.at += 4 * done;
        const u32 last = count - done < kDiffusionUsersPerUpdate ? count : done + kDiffusionUsersPerUpdate;
        u32 users[256];
        for (u32 next = done; next < last;)
        {
            const u32 part = last - next < 256 ? last - next : 256;
            for (u32 i = 0; i < part; ++i)
                in.U32(users[i]);
            if (!player->AddUsersToDiffusionList(users, part))
                return DropFrame("the list does not fit in memory", kind, w, false);
            next += part;
        }
        diffusionFilled = last < count ? last : 0;
        return;
    }
    case QMBINFrame::kHello:
        NoteHeard();
        QueueSystemMessage(QMBINFrame::kHelloAnswer, w, 0, asServer);
        return;
    case QMBINFrame::kHelloAnswer:
        if (!asServer && environment)
        {
            if (NetworkHost *server = environment->FindServer(environment->currentServerKey))
            {
                server->currentPingDelay = f32(QMBINConnectionManager::Now() - manager->GetPingStart());
                server->averagePingDelay = (server->averagePingDelay + server->currentPingDelay) * 0.5f;
            }
        }
        missedReplies = 0;
        NoteHeard();
        return;
    case QMBINFrame::kGameMismatch:
        if (local)
            LeaveServer(environment);
        return;
    case QMBINFrame::kCreateConnection:
    case QMBINFrame::kCreateUser:
        if (asServer)
            return CreateAsServer(header, in, w);
        return CreateAsClient(header, in);
    default:
        return;
    }
}

void QMBINConnection::LeaveServer(NetworkEnvironment *environment)
{
    if (environment)
    {
        environment->serverState = 0;
        environment->sessionState = 0;
    }
    // The connections cannot be destroyed while one of them is being processed.
    GetManager()->RequestDisconnect();
}

void QMBINConnection::JoinAsServer(const QMBINFrame::Header &header, MessageRecord::Reader &in, u32 w)
{
    QMBINConnectionManager *manager = GetManager();
    GameManager *games = networkManager->GetGameManager();
    if (relayLevel == 0)
    {
        const u8 level = header.letter == QMBINFrame::kLetterRequest ? 2 : 1;
        requestLevel = level;
        relayLevel = level;
    }
    u32 identifier = 0;
    if (!in.U32(identifier))
        return DropFrame("the game identifier is missing", header.id2, w, true);
    if (identifier != games->GetGameIdentifier() && !games->AcceptsAnyGame())
    {
        QueueSystemMessage(QMBINFrame::kGameMismatch, w, 0, true);
        return;
    }
    if (w <= kHighestPlaceholderID && relayLevel <= 1)
    {
        if (!manager->MayTakeUser(this, QMBINConnectionManager::kNewUser))
            return;
        w = manager->GiveUserID(this);
        manager->RegisterUser(this, w);
    }
    else if (!manager->MaySpeakFor(this, w))
        return DropFrame("the user belongs to another connection", header.id2, w, false);
    SetJoined(true);
    QueueSystemMessage(QMBINFrame::kGameJoin, w, 0, true);
}

void QMBINConnection::JoinAsClient(const QMBINFrame::Header &header, MessageRecord::Reader &in)
{
    GameManager *games = networkManager->GetGameManager();
    NetworkEnvironment *environment = networkManager->GetEnvironment();
    if (requestLevel == 0)
    {
        requestLevel = header.letter == QMBINFrame::kLetterRelay ? 2 : 1;
        relayLevel = 2;
    }
    NetworkHost *server = environment ? environment->FindServer(environment->currentServerKey) : nullptr;
    if (header.length <= 4)
    {
        if (server)
            server->sessions.Clear(false);
        return;
    }
    // The whole list is checked before the table is touched.
    MessageRecord::Reader check = in;
    if (!ReadSessionList(check, nullptr))
        return DropFrame("the session list does not hold", header.id2, header.id1, true);
    if (server)
        server->sessions.Clear(false);
    ReadSessionList(in, server);
    state = 2;
    if (environment)
    {
        environment->serverState = environment->currentServerKey ? 2 : 0;
        environment->sessionState = environment->currentSessionKey ? 2 : 0;
    }
    u8 mark = 0;
    if (!in.Has(1) || !in.U8(mark) || mark != QMBINFrame::kGivenUserMark)
        return;
    u32 given = 0;
    if (!in.U32(given))
        return DropFrame("the given user ID is missing", header.id2, header.id1, true);
    Game *game = games->GetGame();
    const u32 old = game ? game->GetDefaultUserID() : 0;
    if (!MayTakeGivenID(game, old, given))
        return DropFrame("the given user ID is reserved or another user's", header.id2, given, true);
    TakeGivenID(old, given);
}

void QMBINConnection::TakeGivenID(u32 old, u32 given)
{
    QMBINConnectionManager *manager = GetManager();
    GameManager *games = networkManager->GetGameManager();
    Game *game = games->GetGame();
    const bool renaming = game && old != given && game->GetPlayer(old);
    games->ChangeLocalUserID(old, given);
    manager->RegisterUser(this, given);
    // A client's user has this ID for as long as its server link lasts.
    if (renaming && isOutgoing && !manager->IsServing() && game->GetPlayer(given))
        manager->NoteGivenUser(old, given);
}

void QMBINConnection::CreateAsServer(const QMBINFrame::Header &header, MessageRecord::Reader &in, u32 w)
{
    QMBINConnectionManager *manager = GetManager();
    GameManager *games = networkManager->GetGameManager();
    u8 version = 0;
    if (header.length == 0)
        return DropFrame("the payload is missing", header.id2, w, true);
    if (relayLevel == 0)
    {
        requestLevel = 2;
        // A level byte of 0 would leave the level unknown for good.
        version = in.bytes[in.at];
        relayLevel = header.letter == QMBINFrame::kLetterRequest ? (version ? version : 1) : 1;
    }
    if (relayLevel >= 2)
        in.U8(version);
    u32 identifier = 0;
    if (!in.U32(identifier))
        return DropFrame("the game identifier is missing", header.id2, w, true);
    if (identifier != games->GetGameIdentifier() && !games->AcceptsAnyGame())
    {
        QueueSystemMessage(QMBINFrame::kGameMismatch, w, 0, true);
        return;
    }
    if (!manager->MayTakeUser(this, QMBINConnectionManager::kNewUser))
        return;
    const u32 given = manager->GiveUserID(this);
    manager->RegisterUser(this, given);
    SetJoined(true);
    QueueSystemMessage(header.id2, given, w, true);
}

void QMBINConnection::CreateAsClient(const QMBINFrame::Header &header, MessageRecord::Reader &in)
{
    GameManager *games = networkManager->GetGameManager();
    if (header.length == 0)
        return DropFrame("the payload is missing", header.id2, header.id1, true);
    if (requestLevel == 0)
    {
        const u8 version = in.bytes[in.at];
        requestLevel = header.letter == QMBINFrame::kLetterRelay ? (version ? version : 1) : 1;
        relayLevel = 2;
    }
    u8 skipped = 0;
    if (requestLevel >= 2)
        in.U8(skipped);
    u8 mark = 0;
    if (header.length <= 4 || !in.U8(mark) || mark != QMBINFrame::kGivenUserMark)
        return;
    u32 old = 0;
    u32 given = 0;
    if (!in.U32(old) || !in.U32(given))
        return DropFrame("the user IDs are missing", header.id2, header.id1, true);
    if (!MayTakeGivenID(games->GetGame(), old, given))
        return DropFrame("the given user ID is reserved or another user's", header.id2, given, true);
    TakeGivenID(old, given);
    if (header.id2 == QMBINFrame::kCreateUser)
    {
        QueueSystemMessage(QMBINFrame::kUserAnnounce, given, 0, false);
        QueueSystemMessage(QMBINFrame::kSceneJoin, given, 0, false);
    }
}

void QMBINConnection::ProcessStreams()
{
    QMBINConnectionManager *manager = GetManager();
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    Game *game = games ? games->GetGame() : nullptr;
    if (!manager || !games)
        return;
    const u32 start = streamRead;
    u32 at = start;
    u32 sender = 0;
    bool seen = false;
    QMBINFrame::Header header;
    while (at - start < kProcessedBytesPerUpdate && !dropped &&
           QMBINFrame::FindFrame(streamInput.GetData(), streamInput.GetSize(), at, header) ==
               QMBINFrame::kFound)
    {
        at = header.end;
        if (header.letter != QMBINFrame::kLetterStream || !SpeaksForItsOwn(header, nullptr))
            continue;
        const u8 *frame = streamInput.GetData() + header.start;
        MessageRecord::Reader in(frame, QMBINFrame::kHeaderSize, QMBINFrame::kHeaderSize + header.length);
        u32 size = 0;
        u32 format = 0;
        // The data fills the frame exactly: a shorter frame would read past it.
        if (!in.U32(size) || !in.U32(format) || u64(size) + kStreamHeaderSize != header.length)
        {
            DropFrame("the voice data does not fill the frame", header.id2, header.id1, true);
            continue;
        }
        GamePlayer *player = game ? game->GetPlayer(header.id1) : nullptr;
        // Only a remote player of the game gets an entry: a peer naming senders at will
        // would grow the table without end.
        if (player && player->IsRemote())
        {
            sender = header.id1;
            seen = true;
        }
        bool play = !manager->IsServing();
        if (manager->IsServing() && player)
        {
            for (u32 i = 0; i < player->GetDiffusionListCount(); ++i)
            {
                const u32 listener = player->GetDiffusionListAt(i);
                GamePlayer *target = game->GetPlayer(listener);
                if (target && !target->IsRemote())
                {
                    play = true;
                    continue;
                }
                QMBINConnection *connection = manager->GetStreamConnection(listener);
                if (!connection)
                    connection = manager->GetUserConnection(listener);
                if (connection && connection != this)
                    connection->QueueStreamFrame(header.end - header.start, frame);
            }
        }
        if (play && player && size)
            PlayVoice(player, format, size, frame + QMBINFrame::kHeaderSize + kStreamHeaderSize);
    }
    ConsumeInput(streamInput, streamRead, at);
    if (seen)
    {
        // The link keeps what else it carries: a voice frame may come on the main link.
        manager->RegisterStreamUser(this, sender);
    }
}

void QMBINConnection::PlayVoice(GamePlayer *sender, u32 format, u32 size, const u8 *data)
{
    const u16 rate = u16(format & 0xFFFF);
    const u8 channels = u8(format >> 16);
    // The device plays one or two channels at a rate: a stream of any other format would
    // never be set up or drained, and its data would only wait.
    if (rate == 0 || channels == 0 || channels > 2)
    {
        if (!voiceRefusedSaid)
            Log::WarningF(kLogNetwork,
                          "QMBIN : voice of %u channels at %u Hz from %s:%i refused, it cannot be played",
                          (u32)channels, (u32)rate, LogQuote(host).GetText(), (int)port);
        voiceRefusedSaid = 1;
        return;
    }
    // Without a sound device nothing would take the data out of the stream.
    SNDDevice *device = DeviceContext::Get().soundDevice;
    if (!device)
        return;
    if (!voiceStream)
    {
        voiceStream = QEL_NEW(SNDStream, kMemNetwork);
        if (!voiceStream)
            return;
    }
    if (voiceStream->GetSampleRate() == rate && voiceStream->GetChannelCount() == channels)
    {
        s32 left = 0;
        s32 right = 0;
        ComputeVoiceGains(sender, left, right);
        voiceStream->SetGains(left, right);
        voiceStream->AppendInput(size, data);
        return;
    }
    if (voiceStream->GetSampleRate() != 0)
        device->RemoveSoundStream(voiceStream);
    voiceStream->SetMode(kVoiceStreamMode);
    voiceStream->SetChannelCount(channels);
    voiceStream->SetSampleRate(rate);
    voiceStream->AppendInput(size, data);
    device->AddSoundStream(voiceStream);
}

void QMBINConnection::ComputeGains(const Vector3 &source, const Vector3 &listener, const Vector3 &xAxis,
                                   f32 referenceDistance, f32 rolloff, s32 &left, s32 &right)
{
    const Vector3 offset = source - listener;
    const f32 distance = offset.GetLength();
    const f32 clamped = distance < referenceDistance ? referenceDistance
                        : distance > 1000.0f         ? 1000.0f
                                                     : distance;
    const f32 denominator = referenceDistance + rolloff * (clamped - referenceDistance);
    const f32 gain = denominator > 0.0f ? referenceDistance / denominator : 1.0f;
    const f32 side = offset.GetSquaredLength() > 1e-10f ? offset.Dot(xAxis) / distance : 0.0f;
    const f32 pan = side * std::fabs(side);
    const auto toFixed = [](f32 value) {
        return s32((value <= kMinimumVoiceGain ? kMinimumVoiceGain : value > 1.0f ? 1.0f : value) * 65536.0f);
    };
    left = toFixed((1.0f - pan) * gain);
    right = toFixed((1.0f + pan) * gain);
}

void QMBINConnection::ComputeVoiceGains(const GamePlayer *sender, s32 &left, s32 &right)
{
    left = right = 65536;
    Object *source = sender ? sender->GetLocalSoundSourceObject() : nullptr;
    if (!source)
        return;
    // The listening object is this player's: its own sound source object, else its
    // camera; the sender's object when this player has neither.
    GameManager *games = networkManager ? networkManager->GetGameManager() : nullptr;
    Game *game = games ? games->GetGame() : nullptr;
    GamePlayer *self = game ? game->GetPlayer(game->GetDefaultUserID()) : nullptr;
    Object *listener = self ? self->GetLocalSoundSourceObject() : nullptr;
    if (!listener && self)
        listener = self->GetActiveCamera();
    if (!listener)
        listener = source;
    ComputeGains(source->transform.ComputeGlobalTranslation(), listener->transform.ComputeGlobalTranslation(),
                 listener->transform.GetGlobalXAxis(), sender->localSoundSourceReferenceDistance,
                 sender->localSoundSourceRolloffFactor, left, right);
}
