// QMBINConnection: one peer link of the multiplayer protocol: its socket, its send queues,
// the inboxes the worker thread fills and the processing of what arrived.
#pragma once

#include <atomic>

#include "ClientCore/Network/HTTP/SocketConnector.h"
#include "ClientCore/Network/QMBIN/QMBINFrame.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

class GamePlayer;
class NetworkEnvironment;
class NetworkManager;
class QMBINConnectionManager;
class SNDStream;
struct Vector3;
namespace MessageRecord
{
struct Reader;
}

// The worker thread moves bytes: it reads the socket into the inboxes, sorted by letter
// only, and sends the queues, each taken under the connection's own lock. Everything that
// needs the game (routing a message, handling a system message or a voice frame, writing a
// system message) runs on the main thread, which the worker asks for the handshake of a
// link it connected; the one frame the worker writes, the keep-alive hello, says what the
// main thread published of its user. The states are set by the connection manager.
class QMBINConnection
{
  public:
    enum Flags : u32
    {
        // The peer joined this device's game.
        kFlagJoined = 2,
    };
    // What the link carries.
    enum Roles : u8
    {
        kRoleSystem = 1,
        kRoleMessages = 2,
        kRoleStreams = 4,
    };
    // The kinds of received content the main thread collects.
    enum Input : u32
    {
        kInputSystem,
        kInputMessages,
        kInputStreams,
    };

    QMBINConnection();
    ~QMBINConnection();
    QMBINConnection(const QMBINConnection &) = delete;
    QMBINConnection &operator=(const QMBINConnection &) = delete;

    // Main thread: a message frame for one user.
    bool QueueMessageFrame(u32 length, const void *bytes);
    // Main thread: a frame relayed to the users behind the connection.
    bool QueueRelayedFrame(u32 length, const void *bytes);
    // Main thread: a voice stream frame, on its own queue.
    bool QueueStreamFrame(u32 length, const void *bytes);
    // Main thread: writes the system message's frames (WriteSystemMessage) at the end of
    // the send queue. True also when the message writes nothing; false when the queue
    // cannot grow.
    bool QueueSystemMessage(u32 kind, u32 id, u32 id2, bool relay);
    // Worker thread, with the manager's connections lock held: a hello (kind 256, not
    // relayed) about the user the main thread last published, at the end of the send queue;
    // false when nothing was queued.
    bool QueueHello();

    // Main thread: appends the frame of a system message about user `id` (kDefaultUser:
    // the game's default user) to `out`: relayed (when asked, on an accepted connection or
    // while the manager serves) as a server writes it to a client, else as a client writes
    // it to a server; a relayed user announce or leave is followed by a relayed game join.
    // `id2` is read by kinds 4096 and 16384 only (the user ID the client used). False, with
    // nothing appended, without a network manager, connection manager or game manager, for
    // an unknown kind, a user announce without a current session name, a scene join or
    // diffusion list about a user the game does not have, and kinds 4096 and 16384 on a
    // first-level peer. A hello about a local user restarts the manager's ping timer.
    bool WriteSystemMessage(u32 kind, u32 id, u32 id2, Buffer &out, bool relay);

    // The owner chain: the network manager reaches the game, and the connection manager
    // that made the connection (the network manager's, unless another is set) its frame
    // magic, the serving state and the user tables.
    void SetNetworkManager(NetworkManager *value) { networkManager = value; }
    NetworkManager *GetNetworkManager() const { return networkManager; }
    void SetOwner(QMBINConnectionManager *value) { owner = value; }
    QMBINConnectionManager *GetManager() const;
    // Set (the default) for connections this side opens, clear for accepted ones.
    bool IsOutgoing() const { return isOutgoing != 0; }
    void SetOutgoing(bool value) { isOutgoing = value ? 1 : 0; }
    // The peer's protocol levels: for frames this side sends as a client (request) and as
    // a server (relay); 0 not yet known, 1 or 2.
    u8 GetRequestLevel() const { return requestLevel.load(); }
    void SetRequestLevel(u8 value) { requestLevel = value; }
    u8 GetRelayLevel() const { return relayLevel.load(); }
    void SetRelayLevel(u8 value) { relayLevel = value; }

    // The peer: "LocalHost" and 0xFFFF until it is known.
    const String &GetHost() const { return host; }
    u16 GetPort() const { return port; }
    u8 GetRoles() const { return roles; }
    void SetRoles(u8 value) { roles = value; }
    // The own connection of a serving player has no socket: what it would send is handed
    // straight to its own inputs.
    bool IsOwnServingConnection() const;

    // Hands each whole frame of `in` on by its letter, as it is (system frames, message
    // frames and voice frames each to their buffer; other letters are skipped), and answers
    // the bytes consumed; the rest waits for more. A frame longer than any peer may send
    // marks the connection removed. Reads nothing of the game: the worker thread calls it.
    u32 ParseFrames(const Buffer &in, Buffer &messages, Buffer &system, Buffer &streams);
    // Worker thread: received bytes join the receive buffer and its whole frames go to the
    // inbox set being filled, which keeps the rest for the next bytes.
    bool TakeReceived(u32 length, const void *bytes);
    // Main thread: once an input is all handled, gives it the inbox content of its kind
    // (flipping the inbox sets once the idle one is empty, so frames keep their order; a
    // busy inbox waits for the next frame) and answers whether that input holds anything.
    bool Collect(Input kind);
    Buffer &GetInput(Input kind);
    // Main thread: routes the received message frames: a record for one of this player's
    // users, or for the users of a scene or of every user, goes to the game's message queue
    // through its checked entry, rewritten for each local user it reaches; while serving, a
    // message for another user goes on to that user's connection, and scene messages and
    // broadcasts to the other clients. On a serving player a peer speaks only for the users
    // registered on its connection (or held by none); a frame that speaks for another, or
    // whose record does not hold, is dropped with a warning. An update routes
    // kProcessedBytesPerUpdate of frames at most; the rest waits for the next.
    void DeliverMessages();
    // Main thread: records wait for the game's queue (those this player's own connection
    // handed itself while serving, or that found no game yet).
    bool HasMessageRecords() const { return messageRecords.GetSize() != 0; }
    // Main thread: handles the received system messages in order (users, sessions, scenes,
    // the link itself), answering on this connection. A message that names a user by an ID
    // that names none (QMBINFrame::IsUserID) is malformed, whoever sends it. On a serving
    // player a peer speaks only for the users registered on its connection (or held by
    // none; hellos and their answers concern the link and speak for nobody), removes only
    // its own, for kMaxUsersPerPeer users at most, and never as a server; anything else,
    // and a payload that does not hold, is dropped with a warning. A peer's first user
    // announce is answered with every user of the game and its scene; later ones only go to
    // every peer, as every change does. An update handles kProcessedBytesPerUpdate of them
    // at most (a long diffusion list kDiffusionUsersPerUpdate users at a time), and
    // kSystemFramesPerUpdate frames of an accepted peer, or fewer once kNewUsersPerUpdate
    // users joined through it; the rest waits for the next.
    void ProcessSystemMessages();
    // Main thread: each whole voice frame is forwarded (serving) to the sender's listeners
    // and played here when one of them is this player's, or always on a client; a format
    // the device cannot play (no rate, no channel, more than two) is refused with a warning.
    // An update handles kProcessedBytesPerUpdate of them at most.
    void ProcessStreams();
    // The 16.16 gains of a voice heard from `source` by a listener at `listener` facing
    // its `xAxis`: fainter with distance, louder on the side the source is on.
    static void ComputeGains(const Vector3 &source, const Vector3 &listener, const Vector3 &xAxis,
                             f32 referenceDistance, f32 rolloff, s32 &left, s32 &right);
    SNDStream *GetVoiceStream() const { return voiceStream; }

    // Restarts the silence clock and clears the wait for a hello answer.
    void NoteHeard();
    f64 GetLastHeard() const { return lastHeard; }
    // Keep-alive state, kept by the worker thread: silent for more than 5 s; a hello
    // waits for its answer; unanswered cycles and failed steps since the last answer.
    bool IsSilent() const;
    bool IsAwaitingReply() const { return awaitingReply != 0; }
    void SetAwaitingReply() { awaitingReply = 1; }
    u32 GetMissedReplies() const { return missedReplies; }
    void CountMissedReply() { missedReplies = missedReplies + 1; }
    // Seconds since the last host change, failed step or reconnection.
    f64 GetRetryElapsed() const;
    void RestartRetryTimer();

    // The socket transport. SetHost (main thread) logs the change and, for another host or
    // port, disconnects first; the counters start again in any case.
    void SetHost(const String &hostName, u16 portNumber);
    // Worker thread: moves the connection attempt on without waiting (starting one when
    // none runs): directly, else through the network manager's SOCKS4 proxy, each within
    // its time limit. True once connected; false while the attempt is under way (IsConnecting)
    // or when it failed, which makes the link unreachable unless the host asks to try again.
    bool Open();
    bool IsConnecting() const { return connector.IsActive(); }
    // While connecting: the socket whose readiness (`events`) moves the attempt on; -1 while
    // the name is looked up.
    s32 GetConnectingSocket(short &events) const;
    // Closes and opens again; the link rejoins its server once the new socket connects.
    bool Reconnect();
    // Worker thread: the link connected: its handshake is asked of the main thread, with
    // the announce of its user and scene again when it was reconnected since it last
    // connected.
    void AskGreeting();
    // What the worker asks: the handshake, and the announce again after a reconnection.
    enum Greeting : u8
    {
        kGreeting = 1,
        kRejoin = 2,
    };
    // Main thread: the handshake the worker asked for since the last call: 0 none, else
    // kGreeting, with kRejoin for a reconnected link.
    u8 TakeGreeting() { return greeting.exchange(0); }
    // Ends an attempt under way too.
    void Close();
    // Main thread, while the worker no longer serves the connection: a connected link this
    // side opened tells its peer that each local user of the game leaves (kind 2); the
    // connection leaves the manager's list and tables, sends what is queued (waiting at most
    // a moment for a peer that does not read) and closes. The destructor calls it.
    void Disconnect();
    // Main thread, serving: listens on the port on every address; the host becomes the
    // local address.
    bool Listen(u16 portNumber);
    // The listener: a connection waiting to be accepted, or -1.
    s32 AcceptPending();
    // An accepted socket, for a connection the manager adopts; its time to join starts now,
    // and the peer's IPv4 address and port become its host and port (what the warnings
    // about it name). -1 hands the socket back: the connection no longer closes it.
    void SetSocket(s32 value);
    // When the accepted socket was set, on the manager's clock.
    f64 GetAcceptedAt() const { return acceptedAt; }
    // Bytes both send queues may hold together: a peer that leaves more unread is removed.
    // Four times the longest frame, so that any frame fits a queue that is not stuck.
    static constexpr u32 kMaxQueuedBytes = 4 * (QMBINFrame::kHeaderSize + QMBINFrame::kMaxPayload);
    // Bytes of received frames the inboxes may hold before the worker stops reading the
    // socket, so that a peer faster than the main thread is held back by TCP.
    static constexpr u32 kMaxInboxBytes = 4 * (QMBINFrame::kHeaderSize + QMBINFrame::kMaxPayload);
    // Bytes of system frames, and of voice frames, the main thread handles for a connection
    // in one update (a whole longest frame at least); what is left waits for the next.
    static constexpr u32 kProcessedBytesPerUpdate = QMBINFrame::kHeaderSize + QMBINFrame::kMaxPayload;
    // Users of a diffusion list frame that one update enters (about 2 ms of work): a longer
    // list (a frame may hold 262,142) is entered over several updates, in order.
    static constexpr u32 kDiffusionUsersPerUpdate = 4096;
    // System frames of an accepted peer that one update handles: however small its frames,
    // what a peer makes a serving player do (and send to every other peer) in an update
    // stays within a few hundred answers and relays.
    static constexpr u32 kSystemFramesPerUpdate = 256;
    // New users an accepted peer brings in one update: a device announces its few local
    // users in one, and a flood of them is spread over updates.
    static constexpr u32 kNewUsersPerUpdate = 8;
    // Users one accepted peer may speak for on a serving player: a device has a few local
    // users; a peer that announces more is refused the rest, said once.
    static constexpr u32 kMaxUsersPerPeer = 64;
    // Worker thread: the inboxes are full.
    bool IsInboxFull() const { return inboxBytes.load() >= kMaxInboxBytes; }
    s32 GetSocket() const { return socket; }
    bool IsConnected() const { return socket >= 0; }
    bool HasRemoteHost() const { return port != 0xFFFF && !host.Equals("LocalHost"); }
    bool HasFailed() const { return failed != 0; }
    // Worker thread: reads what arrived and parses its frames into the inbox being filled;
    // sends what is queued (a busy queue waits for the next step). False when the link
    // failed: a read that meets the end of the peer's stream or an error, a send that
    // meets an error.
    bool ReceiveStep();
    bool SendStep();
    // Worker thread: bytes wait to be read (when `reading`) or to be sent.
    bool HasWork(bool reading = true);

    // Copies of the queues, taken under the lock (the network thread and the tests read them).
    void CopySendQueue(Buffer &out);
    void CopyStreamSendQueue(Buffer &out);

    bool IsOpen() const { return open != 0; }
    // Given up by the keep-alive, or unreachable: the next update destroys it.
    bool IsDead() const { return removed != 0 || unreachable != 0; }
    // Removed for what its peer did (a flood of malformed frames, a frame too long, leaving
    // what is sent to it unread): what that peer sent and is not handled yet never is, and
    // the next update destroys the link.
    bool WasDropped() const { return dropped.load() != 0; }
    void SetDropped()
    {
        dropped = 1;
        removed = 1;
    }
    bool IsLoopback() const { return loopback != 0; }
    bool IsJoined() const { return (flags.load() & kFlagJoined) != 0; }
    void SetOpen(bool value) { open = value ? 1 : 0; }
    void SetRemoved(bool value) { removed = value ? 1 : 0; }
    void SetUnreachable(bool value) { unreachable = value ? 1 : 0; }
    void SetLoopback(bool value) { loopback = value ? 1 : 0; }
    void SetJoined(bool value)
    {
        if (value)
            flags.fetch_or(kFlagJoined);
        else
            flags.fetch_and(~u32(kFlagJoined));
    }
    // Main thread: frames received from the peer wait in the inboxes or the inputs.
    bool HasReceivedInput() const;
    // Main thread: the updates that handled what a dead link had received before it died.
    u32 CountDeadUpdate() { return ++deadUpdates; }
    // The link's progress: above 1 once the server answered this device's game join.
    u32 GetState() const { return state; }
    void SetState(u32 value) { state = value; }

    // Main thread: the users registered on this link in the manager's user table, which
    // keeps the count.
    u32 GetUserCount() const { return userCount; }
    void SetUserCount(u32 value) { userCount = value; }
    // Main thread: the refusal of users past the bound of a link was said.
    bool TakeUserRefusalToSay()
    {
        const bool first = !usersRefusedSaid;
        usersRefusedSaid = 1;
        return first;
    }

    // Main thread: a warning about what the peer sent (its text names the peer). A peer gets
    // one line a second at most: the warnings between are counted, and the count is said
    // with its next line, or by SayUnsaidWarnings once the second is over. A malformed frame
    // (one whose payload does not hold) also counts: a peer that sends more than
    // kMaxMalformedPerSecond of them within a second is dropped, with a line of its own.
    void WarnAboutPeer(bool malformed, const char *format, ...) QEL_PRINTF_FORMAT(3, 4);
    static constexpr u32 kMaxMalformedPerSecond = 64;
    // Main thread: says how many warnings about the peer were not logged, once the second
    // they fell in is over (at once with `now`).
    void SayUnsaidWarnings(bool now = false);

  private:
    // With the send lock held: whether `length` more bytes keep the queues within their
    // bound; a link past it is removed, with a warning.
    bool HasRoomToSend(u32 length);
    bool Queue(Buffer &queue, u32 length, const void *bytes);
    // Main thread: the first user of the connection in the manager's user table (-1 when
    // none), which a first-level client reads as the target of what is relayed to it.
    u32 FirstUser(QMBINConnectionManager &manager);
    // One system frame of ProcessSystemMessages, and its parts.
    void HandleSystemMessage(const u8 *frame, const QMBINFrame::Header &header);
    void JoinAsServer(const QMBINFrame::Header &header, MessageRecord::Reader &in, u32 w);
    void JoinAsClient(const QMBINFrame::Header &header, MessageRecord::Reader &in);
    void CreateAsServer(const QMBINFrame::Header &header, MessageRecord::Reader &in, u32 w);
    void CreateAsClient(const QMBINFrame::Header &header, MessageRecord::Reader &in);
    // A server's answer gives this player's user `old` the ID `given` (checked already).
    void TakeGivenID(u32 old, u32 given);
    // This player's own user left the server, or was refused: the states drop to 0 and
    // the manager disconnects after this update.
    void LeaveServer(NetworkEnvironment *environment);
    // A system message dropped, with a warning: `malformed` when its payload does not hold.
    void DropFrame(const char *why, u32 kind, u32 user, bool malformed);
    // The input's bytes before `at` were handled.
    static void ConsumeInput(Buffer &input, u32 &read, u32 at);
    void PlayVoice(GamePlayer *sender, u32 format, u32 size, const u8 *data);
    void ComputeVoiceGains(const GamePlayer *sender, s32 &left, s32 &right);
    // The payload of a relayed game join: the one session and, for a first-level client,
    // the user ID given to it.
    bool AppendSessionList(Buffer &out, u32 userCount, u32 givenUser) const;
    // The peer's address and port, as the peer of an accepted socket.
    void TakePeerAddress();
    // One whole frame of ParseFrames.
    void HandleFrame(const u8 *bytes, const QMBINFrame::Header &header, Buffer &messages, Buffer &system,
                     Buffer &streams);
    // What the routing of one DeliverMessages learnt of the last sender and the last target
    // user it met: nothing the routing does changes either, and the frames of a flood
    // mostly repeat them, so the tables and the game are asked once for each.
    struct RouteMemo
    {
        u32 sender = 0;
        u32 target = 0;
        u8 senderKnown = 0;
        u8 senderSpeaks = 0;
        u8 targetKnown = 0;
        u8 targetLocal = 0;
    };
    // Main thread: a message or voice frame speaks as a user this connection may speak for
    // (asked of `memo` first, when given); a frame that does not is said with a warning.
    bool SpeaksForItsOwn(const QMBINFrame::Header &header, RouteMemo *memo);
    // Main thread: one whole message frame of DeliverMessages.
    void RouteMessage(const u8 *frame, const QMBINFrame::Header &header, RouteMemo &memo);
    // The record of a message frame for the game's users: each gets its copy as a user
    // event of its own (scene events only for the users of that scene when asked).
    void DeliverToLocalUsers(const u8 *frame, u32 length, u32 sceneID, bool sceneTest);
    // The inbox set the worker thread fills.
    u32 FilledInbox() const { return inboxSelector.load() ? 0 : 1; }

    struct Inbox
    {
        Buffer messages;
        Buffer system;
        Buffer streams;
        Mutex mutex;
        // Set by the worker thread once it put something in the set.
        std::atomic<u8> hasData{0};
        Buffer &Of(Input kind)
        {
            return kind == kInputSystem ? system : kind == kInputMessages ? messages : streams;
        }
        bool IsEmpty() const { return !messages.GetSize() && !system.GetSize() && !streams.GetSize(); }
        u32 GetSize() const { return messages.GetSize() + system.GetSize() + streams.GetSize(); }
    };

    Mutex sendMutex;
    Buffer sendQueue;
    Buffer streamSendQueue;
    // The frame being written by QueueSystemMessage.
    Buffer scratch;
    // Set by the main thread, read by the worker too.
    std::atomic<u32> flags;
    u32 state;
    std::atomic<u8> open;
    std::atomic<u8> removed;
    std::atomic<u8> unreachable;
    std::atomic<u8> dropped;
    u8 loopback;
    NetworkManager *networkManager;
    QMBINConnectionManager *owner;
    u8 isOutgoing;
    // Set by the main thread as the peer's first handshake message arrives; the worker's
    // hellos read the request level.
    std::atomic<u8> requestLevel;
    std::atomic<u8> relayLevel;
    u8 roles;
    String host;
    u16 port;
    // Written by the worker as it connects, read by the main thread.
    std::atomic<s32> socket;
    // Set before the connection is listed, read by the worker.
    f64 acceptedAt;
    // Main thread: updates since the link died that still found what it received waiting.
    u32 deadUpdates;
    std::atomic<u8> failed;
    // The attempt under way; worker thread.
    SocketConnector connector;
    // Worker thread: reconnected since the link last connected.
    u8 rejoin;
    // The handshake asked of the main thread (Greeting bits).
    std::atomic<u8> greeting;
    // Worker thread: bytes read and not yet parsed.
    Buffer receiveBuffer;
    // Main thread: the frames collected that wait for processing.
    Buffer systemInput;
    Buffer messageInput;
    Buffer streamInput;
    // Main thread: records for the game's message queue.
    Buffer messageRecords;
    // Where the handling of each input goes on at the next update.
    u32 systemRead;
    u32 messageRead;
    u32 streamRead;
    // Users of the diffusion list frame at systemRead already entered (0: none yet).
    u32 diffusionFilled;
    Inbox inboxes[2];
    // Which set the worker thread fills: 1 the first, 0 the second.
    std::atomic<u8> inboxSelector;
    // Bytes in both inbox sets: added by the worker, taken off by the main thread.
    std::atomic<u32> inboxBytes;
    std::atomic<u8> awaitingReply;
    std::atomic<f64> lastHeard;
    std::atomic<u32> missedReplies;
    std::atomic<f64> retryStart;
    // Plays what the peer says; made by the first voice frame.
    SNDStream *voiceStream;
    // A voice format that cannot be played was refused (said once per link).
    u8 voiceRefusedSaid;
    // Main thread: FirstUser as found at the manager's user table change firstUserChanges.
    u32 firstUser;
    u64 firstUserChanges;
    // Main thread: the users registered on the link; the game's users were sent to the
    // peer (once, at its first announce); users past the bound were refused and said so.
    u32 userCount;
    u8 usersListed;
    u8 usersRefusedSaid;
    // Main thread: the second of warnings under way (from when on the manager's clock),
    // whether its line was logged, the warnings since that line, and the malformed frames
    // within it.
    f64 warningSecond;
    u8 warningSaid;
    u32 warningsUnsaid;
    u32 malformedInSecond;
};
