// QMBINConnection: one peer link of the multiplayer protocol and its send queues.
// Not yet: no socket and no receiving: what is given only waits.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"

class NetworkManager;

// The send operations may be called from any thread: each queue is taken under the
// connection's own lock. The states are set by the connection manager.
class QMBINConnection
{
  public:
    enum Flags : u32
    {
        // The peer joined this device's game.
        kFlagJoined = 2,
    };

    QMBINConnection();
    ~QMBINConnection();
    QMBINConnection(const QMBINConnection &) = delete;
    QMBINConnection &operator=(const QMBINConnection &) = delete;

    // A message frame for one user.
    bool QueueMessageFrame(u32 length, const void *bytes);
    // A frame relayed to the users behind the connection.
    bool QueueRelayedFrame(u32 length, const void *bytes);
    // A voice stream frame, on its own queue.
    bool QueueStreamFrame(u32 length, const void *bytes);
    // Writes the system message's frames (WriteSystemMessage) at the end of the send
    // queue. True also when the message writes nothing; false when the queue cannot grow.
    bool QueueSystemMessage(u32 kind, u32 id, u32 id2, bool relay);

    // Appends the frame of a system message about user `id` (kDefaultUser: the game's
    // default user) to `out`: relayed (when asked, on an accepted connection or while the
    // manager serves) as a server writes it to a client, else as a client writes it to a
    // server; a relayed user announce or leave is followed by a relayed game join. `id2` is
    // read by kinds 4096 and 16384 only (the user ID the client used). False, with nothing
    // appended, without a network manager, connection manager or game manager, for an
    // unknown kind, a user announce without a current session name, a scene join or
    // diffusion list about a user the game does not have, and kinds 4096 and 16384 on a
    // first-level peer. A hello about a local user restarts the manager's ping timer.
    bool WriteSystemMessage(u32 kind, u32 id, u32 id2, Buffer &out, bool relay);

    // The owner chain: the network manager reaches the connection manager and the game.
    void SetNetworkManager(NetworkManager *value) { networkManager = value; }
    NetworkManager *GetNetworkManager() const { return networkManager; }
    // Set (the default) for connections this side opens, clear for accepted ones.
    bool IsOutgoing() const { return isOutgoing != 0; }
    void SetOutgoing(bool value) { isOutgoing = value ? 1 : 0; }
    // The peer's protocol levels: for frames this side sends as a client (request) and as
    // a server (relay); 0 not yet known, 1 or 2.
    u8 GetRequestLevel() const { return requestLevel; }
    void SetRequestLevel(u8 value) { requestLevel = value; }
    u8 GetRelayLevel() const { return relayLevel; }
    void SetRelayLevel(u8 value) { relayLevel = value; }

    // Copies of the queues, taken under the lock (the network thread and the tests read them).
    void CopySendQueue(Buffer &out);
    void CopyStreamSendQueue(Buffer &out);

    bool IsOpen() const { return open != 0; }
    // Given up by the keep-alive, or unreachable: the next update destroys it.
    bool IsDead() const { return removed != 0 || unreachable != 0; }
    bool IsLoopback() const { return loopback != 0; }
    bool IsJoined() const { return (flags & kFlagJoined) != 0; }
    void SetOpen(bool value) { open = value ? 1 : 0; }
    void SetRemoved(bool value) { removed = value ? 1 : 0; }
    void SetUnreachable(bool value) { unreachable = value ? 1 : 0; }
    void SetLoopback(bool value) { loopback = value ? 1 : 0; }
    void SetJoined(bool value) { flags = value ? (flags | kFlagJoined) : (flags & ~u32(kFlagJoined)); }
    // The link's progress: above 1 once the server answered this device.
    u32 GetState() const { return state; }
    void SetState(u32 value) { state = value; }

  private:
    bool Queue(Buffer &queue, u32 length, const void *bytes);
    // The payload of a relayed game join: the one session and, for a first-level client,
    // the user ID given to it.
    bool AppendSessionList(Buffer &out, u32 userCount, u32 givenUser) const;

    Mutex sendMutex;
    Buffer sendQueue;
    Buffer streamSendQueue;
    // The frame being written by QueueSystemMessage.
    Buffer scratch;
    u32 flags;
    u32 state;
    u8 open;
    std::atomic<u8> removed;
    std::atomic<u8> unreachable;
    u8 loopback;
    NetworkManager *networkManager;
    u8 isOutgoing;
    u8 requestLevel;
    u8 relayLevel;
};
