// QMBINConnectionManager: the multiplayer protocol's connections, which connection reaches
// which user, the worker thread that moves their bytes, and the builders of the message and
// stream frames.
#pragma once

#include "ClientCore/Network/QMBIN/QMBINFrame.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/IndexedHashTable.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Thread.h"

#include <atomic>

#include <poll.h>

class NetworkManager;
class QMBINConnection;
struct ifaddrs;

// Looks at the message queue record at `offset` of `records` without consuming it: a user
// event (kind 17) sets *userID, a scene event (kind 34) *sceneID, to the record's target.
// False for any other kind or a record that is not whole.
bool PeekMessageTarget(const Buffer &records, u32 offset, u32 *userID, u32 *sceneID);
// For a whole user event record at `offset` whose first argument is a string: `name` =
// the AI model name followed by the handler name, *argumentCount = the record's argument
// count (the handler's included), and the result is the offset of the second argument.
// 0 for any other record.
u32 PeekUserEventHandler(const Buffer &records, u32 offset, String &name, u8 *argumentCount);

// The connections are created and owned here; the tables map user IDs to them. The main
// thread writes the list, the connections' roles, the listener and what it publishes for
// the worker under the manager's lock and reads them without it; the worker thread holds
// the lock for each whole cycle, which never waits (connections are made a step at a time),
// so what it calls reads them without taking it again. The worker never reads the game, the
// game manager, the environment or the user tables: what it needs of them the main thread
// publishes (the user its hellos speak for, whether the LAN search is still wanted), and
// what needs the game it asks the main thread for (a handshake) or leaves to it (routing
// what arrived).
class QMBINConnectionManager : public Thread
{
  public:
    QMBINConnectionManager();
    ~QMBINConnectionManager() override;
    QMBINConnectionManager(const QMBINConnectionManager &) = delete;
    QMBINConnectionManager &operator=(const QMBINConnectionManager &) = delete;

    // The owner: every connection made here reaches the game through it.
    void SetNetworkManager(NetworkManager *value) { networkManager = value; }
    NetworkManager *GetNetworkManager() const { return networkManager; }
    void SetFrameMagic(const char *magic) { frameMagic = magic; }
    const String &GetFrameMagic() const { return frameMagic; }
    // This device serves the multiplayer game.
    bool IsServing() const { return serving != 0; }
    void SetServing(bool value) { serving = value ? 1 : 0; }

    // A new connection in the list, with its roles, and accepted on `acceptedSocket` when it
    // is not -1 (else outgoing); null when it cannot be made, and the accepted socket then
    // stays the caller's.
    QMBINConnection *CreateConnection(u8 roles = 0, s32 acceptedSocket = -1);
    // Peers a serving player keeps at once (adopted and waiting for adoption): a further
    // one is accepted and closed at once, with a warning. A peer that ends its link leaves
    // at once, and one that has not joined the game within kJoinSeconds of its adoption is
    // removed, so that neither dead nor silent peers hold the slots.
    static constexpr u32 kMaxPeers = 64;
    static constexpr f64 kJoinSeconds = 10.0;
    u32 GetConnectionCount() const { return connections.count; }
    QMBINConnection *GetConnectionAt(u32 index) const { return connections.items[index]; }
    // This device's connection to the server (one of the list, or null).
    QMBINConnection *GetMainConnection() const { return mainConnection; }
    void SetMainConnection(QMBINConnection *connection);
    // Destroys every connection kept for the previous game and empties the tables.
    void CloseSessionConnections();
    // This player's own connections start again: the main one (system frames and
    // messages) and the stream one (voice), both in the list. Without a network manager
    // the old ones only go. Call while the thread is stopped.
    void ResetLocalConnections();
    QMBINConnection *GetStreamConnection() const { return streamConnection; }
    // The keep-alive clock, in seconds: monotonic, plus what tests advanced it by.
    static f64 Now();
    // Test seam: moves the clock forward.
    static void AdvanceClock(f64 seconds);
    // Restarted by each hello about a local user; the round trip is measured from it.
    void RestartPingTimer() { pingStart = Now(); }
    f64 GetPingStart() const { return pingStart.load(); }
    // Main thread: publishes, under the connections lock, what the worker's hellos say of
    // this player: the game's default user (0 without a game) and whether it is local; no
    // hello at all without a game manager. Each update publishes it, and so do the start of
    // the thread and a change of the local user's ID.
    void PublishSpeaker();
    // Worker thread, with the connections lock held: appends a hello (kind 256, not relayed:
    // 'T' to a second-level peer, else 'S') about the published user to `out`, restarting
    // the ping timer when that user is local; false, with nothing appended, without a game
    // manager.
    bool WriteHello(const QMBINConnection &connection, Buffer &out);

    // Worker thread: a socket the listener accepted waits here until the main thread adopts
    // it; false (the socket closed) when it cannot be recorded.
    bool AddPendingSocket(s32 socket);
    u32 GetPendingSocketCount();
    // A connection for an accepted socket (not outgoing), in the list; null without memory.
    QMBINConnection *AdoptSocket(s32 socket);
    // Removes the connection from the list and both tables; each user it carried leaves the
    // game (and, while serving, the other clients are told), at a cost linear in the users.
    void RemoveConnection(QMBINConnection *connection);
    // Queues the system message on every living accepted connection that carries messages,
    // relayed.
    void BroadcastSystemMessage(u32 kind, u32 id, u32 id2);
    // Once a frame, on the main thread: adopts the accepted sockets (when their lock is
    // free; they are processed from the next frame on), destroys dead connections once
    // what they received before they died is handled (at once, unhandled, for a link
    // dropped for what its peer did), queues the handshake of each link the
    // worker connected, and handles what each connection received: its system messages,
    // then its message frames, then its voice frames. A disconnection asked for while
    // processing happens at the end.
    void Update();
    // Stops serving and every connection (the connection state cleared), starts the own
    // connections again and restarts the thread when it ran.
    void Reset();
    // Processing asks for the player to leave its server at the end of the update.
    void RequestDisconnect() { disconnectRequested = 1; }
    // Main thread, on a client: the server gave this player's user `before` the ID `given`.
    // Once the link ends, the user takes its ID from before the link again, so that the
    // next server gives it one as to a player that never joined.
    void NoteGivenUser(u32 before, u32 given);
    // Whether an accepted `connection` may take `userID` (kNewUser: a new ID the server
    // gives) as one more of its users: always for a user registered on it already, else
    // while it carries fewer than QMBINConnection::kMaxUsersPerPeer. The first refusal of a
    // link is logged. Outgoing links always may.
    static constexpr u32 kNewUser = 0xFFFFFFFFu;
    bool MayTakeUser(QMBINConnection *connection, u32 userID);
    // On a serving player: whether `connection` may send messages about (or as) `userID`:
    // the user is registered on it, or no connection holds it and it is not one of this
    // player's own users seen from an accepted connection.
    bool MaySpeakFor(const QMBINConnection *connection, u32 userID);
    // The user is registered on `connection`.
    bool IsUserOf(const QMBINConnection *connection, u32 userID);
    // The next user ID the server gives (the game manager's counter + 1, stored back),
    // passing over IDs that another connection or this player's game holds.
    u32 GiveUserID(const QMBINConnection *connection);

    // Serves a game on the port: the listener opens, the environment's and the kernel's
    // tables hold the server "host:port" with its session "Default" as current (states 2),
    // the main connection speaks the second level, and the thread runs. Port 0 (after
    // stopping the thread) and 0xFFFF end serving instead. False when the listener cannot
    // open.
    bool StartServer(u16 port);
    // The main connection goes to the host and port and the thread runs; an empty host or
    // port 0xFFFF leaves the player disconnected, the thread stopped and the connection
    // state cleared.
    void Connect(const String &host, u16 port);
    // Searches the local /24 private network for a player serving on the port, one host a
    // worker cycle (hosts 1 to 246, never 127), while the environment's status is 1: an
    // ICMP echo (every host passes without the right to send one), a port probe and a
    // hello. The first host that answers is entered into the environment as the server
    // "a.b.c.d" with the session "Default" at the next Update, which also sets the status 3
    // once the search ended. Port -1 starts nothing; port 0 stops the thread first.
    void StartLANSearch(s32 port);
    s32 GetLANSearchPort() const { return lanSearchPort; }
    u32 GetLANSearchHost() const { return lanSearchHost; }
    // The address (host order) the search tried last; 0 before the first.
    u32 GetLANSearchTried() const { return lanSearchTried; }
    // The bytes of an ICMP echo request: an IPv4 header (identification 1, TTL 100) and the
    // echo (identifier 0x80 0x06, sequence 0) with the send time as a little-endian f32;
    // addresses in host order.
    static constexpr u32 kEchoRequestSize = 32;
    static void BuildEchoRequest(u32 source, u32 target, f32 sendTime, u8 *out);
    // The RFC 1071 checksum of the bytes (an odd last byte counts as a word's high byte).
    static u16 ComputeInternetChecksum(const u8 *bytes, u32 length);
    // The address of the first IPv4 interface that is up and not loopback (host order),
    // else of the first loopback one; all bits set when there is none.
    static u32 GetLocalAddress();
    // The same choice over an interface list.
    static u32 PickLocalAddress(const ifaddrs *list);
    // Test seam: the address GetLocalAddress answers instead (0: the interface list's).
    static void SetLocalAddressForTests(u32 address);
    // Worker thread: one ICMP echo from source to target (host order; source all bits set:
    // GetLocalAddress): seconds until the reply, 0 for this machine's own address, 1.0 without
    // the right to open a raw socket, -1.0 without a reply within the budget.
    f32 Ping(u32 source, u32 target, u32 budgetMs);
    QMBINConnection *GetListener() const { return listener; }
    // The thread's pause between cycles: 0 after a cycle that moved bytes, else one more
    // millisecond, at most 10.
    u32 GetIdleSleepMs() const { return idleSleepMs.load(); }
    // Asks the thread to leave and waits for it: a few milliseconds at most, whatever the
    // thread was doing (connecting, looking a name up, searching the LAN).
    void StopThread();

    // The user entry exists, with or without a connection.
    bool HasUserConnection(u32 userID);
    // The user's connection for messages, and the direct one carrying its voice stream;
    // null when absent or closing.
    QMBINConnection *GetUserConnection(u32 userID);
    QMBINConnection *GetStreamConnection(u32 userID);
    // Sets or adds the user's entry (null: an entry without a connection); false for an ID
    // that names no user (QMBINFrame::IsUserID).
    bool RegisterUser(QMBINConnection *connection, u32 userID);
    bool RegisterStreamUser(QMBINConnection *connection, u32 userID);
    // The n-th user (table order) whose messages go through the connection; -1 when none.
    u32 GetConnectionUserID(const QMBINConnection *connection, u32 n);
    // Main thread: counts the changes of the user table, so that what is found in it can be
    // kept until it changes.
    u64 GetUserTableChanges() const { return userTableChanges; }
    // Main thread: a scene or broadcast frame from `from` goes on to every other accepted,
    // living connection that carries messages.
    void RelayToClients(const QMBINConnection *from, u32 length, const void *frame);
    // Removes both entries of the user.
    void UnregisterUser(u32 userID);

    // Frames the whole record at the read offset of `records` into `out` (emptied first):
    // 'M' to `targetID` for a user event, which is consumed (the read offset moves past it,
    // true); 'B' to the scene for a scene event, which stays (false). Without `out` the
    // record is consumed and nothing written. A record that is not whole, or of another
    // kind, writes nothing and stays (false).
    bool BuildMessageFrame(const Buffer &records, u32 &readOffset, u32 senderID, u32 targetID, Buffer *out);
    // Rewrites `out` as one 'N' frame around `data` (which may be `out` itself): payload the
    // u32 data size, the u32 format and the data. Null data: nothing written, true. False
    // when the frame cannot be held.
    bool BuildStreamFrame(const Buffer *data, u32 senderID, u32 id2, u32 format, Buffer &out);

  protected:
    // The worker thread: accepts for the listener (kMaxPeers at most), moves the attempts
    // of the outgoing connections on a step a cycle (each that connects queues its
    // handshake), runs every connected link's receive step (not while its inboxes are
    // full) and send step, and keeps each link alive with hellos. A link whose peer ended
    // it (the end of its stream, a reset, an error) is dead at once, and so is an accepted
    // peer that has not joined within kJoinSeconds. It never waits but in
    // its pause between cycles, which a connection's bytes, a peer to accept, an attempt
    // moving on or StopThread ends. A player that neither serves nor has a link to serve
    // leaves.
    void Run() override;

  private:
    enum LANSearchResult : u32
    {
        kLANSearchRunning,
        kLANSearchFound,
        kLANSearchEnded,
    };
    // Worker thread: one host of the LAN search.
    void ScanNextLANHost();
    // Worker thread: whether a player serving on target:port answers a hello within 2 s.
    bool SayHello(u32 target, u16 port);
    // Main thread: what the worker's search found, into the environment; whether the
    // environment still wants the search (its status 1), for the worker.
    void TakeLANSearchResult();
    void PublishLANSearch();
    // The connection state of the network environment and of the kernel's server table:
    // the session's (key and state), and the server's too when `server`. The kernel's table
    // keeps a request the scripts made since the environment took its last one (a server
    // or session of another key, or a session asked again, pending): the next
    // synchronisation carries it out.
    void ClearConnectionState(bool server);
    // The players' own links end: each user a server renamed takes its ID from before.
    void ReturnGivenUsers();
    // Main thread, in Update, on a client: its link to its server ended, whatever ended it
    // (the server closed or reset it, stopped answering hellos, could not be reached). The
    // player is one that never joined from this update on, as the scripts then read: no
    // current server or session, its users' IDs from before the link, no own link left (the
    // next Connect makes them). Said in the log.
    void EndServerLink();
    void StartThread();
    // Worker thread, one connection of a cycle: moves its connection attempt on (asking the
    // main thread for the handshake of a link that connected), keeps it alive; false when
    // its socket is not to be served this cycle.
    bool PrepareConnection(QMBINConnection *connection);
    // Main thread: the handshake of an outgoing link the worker connected; a link that
    // reconnected also announces its user and scene again.
    void Greet(QMBINConnection *connection, bool rejoin);
    // Worker thread: the link is dead; on a client that was its server link, the thread
    // ends.
    void GiveUp(QMBINConnection *connection);
    // Worker thread, connections lock held: takes a peer waiting on the listener.
    void AcceptPeers();
    // Worker thread: the pause between cycles, on the watched sockets (`watch`) and the wake
    // event.
    void Pause(int milliseconds, bool watch);
    // Destroys every connection and empties the list and the tables.
    void DestroyAllConnections();
    QMBINConnection *CreateOwnConnection(u8 roles);
    // Destroys a connection that is no longer in the list or the tables.
    void DestroyConnection(QMBINConnection *connection);
    QMBINConnection *FindLive(HashTable<u32, QMBINConnection *, kMemNetwork> &table, u32 userID);
    bool SetEntry(HashTable<u32, QMBINConnection *, kMemNetwork> &table, QMBINConnection *connection,
                  u32 userID, u8 roles);

    NetworkManager *networkManager;
    QMBINConnection *mainConnection;
    QMBINConnection *streamConnection;
    Array<QMBINConnection *> connections;
    IndexedHashTable<QMBINConnection *, kMemNetwork> userConnections;
    IndexedHashTable<QMBINConnection *, kMemNetwork> streamConnections;
    // Main thread: RemoveConnection's lists, kept from one removal to the next, and the users
    // they have room for.
    Array<u32> leavingScratch;
    Array<u8> removalMarks;
    u32 removalRoom = 0;
    Mutex connectionsMutex;
    Array<s32> pendingSockets;
    // Main thread: the sockets Update takes out of pendingSockets to adopt, and how many of
    // them are not yet in the list (set under pendingMutex, lowered under connectionsMutex
    // as each joins the list; the worker counts its peers under both).
    Array<s32> adopting;
    std::atomic<u32> adoptingCount{0};
    // Taken after connectionsMutex when both are held.
    Mutex pendingMutex;
    String frameMagic;
    Buffer streamScratch;
    // Written by whichever thread writes a hello about a local user or sends an echo.
    std::atomic<f64> pingStart;
    // What the worker's hellos say, published by the main thread under connectionsMutex.
    struct Speaker
    {
        u32 user;
        u8 present;
        u8 local;
    };
    Speaker speaker;
    std::atomic<u8> serving;
    QMBINConnection *listener;
    std::atomic<u8> stopRequested;
    std::atomic<u32> idleSleepMs;
    // Worker thread: the sockets its idle pause watches.
    Array<pollfd> watched;
    std::atomic<s32> lanSearchPort;
    std::atomic<u32> lanSearchHost;
    std::atomic<u32> lanSearchTried;
    std::atomic<u32> lanSearchResult;
    std::atomic<u32> lanFoundAddress;
    std::atomic<u32> lanFoundPort;
    // Set by the main thread while the environment's status asks for the search.
    std::atomic<u8> lanSearchWanted;
    // Worker thread: a refused peer was said since the last one accepted.
    u8 refusedSaid;
    u8 disconnectRequested;
    // Main thread: the users the current server link renamed, with their IDs from before.
    struct GivenUser
    {
        u32 before;
        u32 given;
    };
    Array<GivenUser> givenUsers;
    // Ends the worker's pause when the main thread asks it to stop.
    s32 wakeEvent;
    u64 userTableChanges;
};
