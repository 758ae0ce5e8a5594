// QMBINConnection socket transport: IPv4 TCP sockets, reached without waiting, directly or
// through the network manager's SOCKS4 proxy; the listener of a serving player; the worker's
// receive and send steps.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/SocketSupport.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"

namespace
{
// Bytes one receive call takes at most.
constexpr u32 kReceiveChunk = 65536;
} // namespace

// Carries a connection's bytes over TCP with calls that return at once. An outgoing link gets its
// endpoint from SetHost, and repeated Open calls advance the connector until it yields a socket;
// an accepted link is handed its socket by SetSocket. ReceiveStep moves arriving bytes into
// receiveBuffer and SendStep drains both send queues under sendMutex, each calling Open first
// while the link is not connected. Errors are kept in the failed and unreachable flags, and Close
// ends both the socket and an attempt in progress.
void QMBINConnection::SetHost(const String &hostName, u16 portNumber)
{
    Log::MessageF(kLogNone, "Connected ( %s ) :SetHost %s:%i->%s:%i", IsConnected() ? "true" : "false",
                  LogQuote(host).GetText(), (int)port, LogQuote(hostName).GetText(), (int)portNumber);
    // The same endpoint keeps its socket or running attempt; only the error flags below start
    // afresh.
    if (host.Compare(hostName, true) != 0 || port != portNumber)
    {
        Close();
        host = hostName;
        port = portNumber;
    }
    unreachable = 0;
    failed = 0;
    NoteHeard();
}

// False also covers an attempt still in progress, which leaves the flags untouched, so callers
// repeat the call until it returns true or unreachable is set.
bool QMBINConnection::Open()
{
    if (IsConnected())
        return true;
    // An accepted link's host and port are its peer's: this side never connects to them.
    if (!isOutgoing || host.IsEmpty() || port == 0 || port == 0xFFFF)
    {
        unreachable = 1;
        return false;
    }
    const bool proxy = networkManager && !networkManager->GetSocksHost().IsEmpty();
    const SocketConnector::Result result =
        connector.Advance(host, port, proxy ? networkManager->GetSocksHost() : String(),
                          proxy ? networkManager->GetSocksPort() : 0, QMBINConnectionManager::Now());
    if (result == SocketConnector::kPending)
        return false;
    if (result == SocketConnector::kConnected)
    {
        // The socket is stored before open is set, and Close clears open before taking the socket
        // away, so open is not 1 while the descriptor is still -1.
        socket = connector.TakeSocket();
        unreachable = 0;
        failed = 0;
        open = 1;
        return true;
    }
    if (result == SocketConnector::kDenied && networkManager)
        networkManager->SetPendingWarning("Proxy NetworkRequest Denied");
    // The manager's ConnectionFailed can keep the link from being marked unreachable; without a
    // manager, a failed attempt marks it.
    unreachable = networkManager && networkManager->ConnectionFailed() ? 0 : 1;
    return false;
}

// Returns -1 and leaves events unwritten when no attempt is running.
s32 QMBINConnection::GetConnectingSocket(short &events) const
{
    return connector.IsActive() ? connector.GetPollSocket(events) : -1;
}

// Close must come first, because Open returns true at once on a connected link. The rejoin flag
// outlasts a pending Open and is used up by the next AskGreeting.
bool QMBINConnection::Reconnect()
{
    Close();
    rejoin = 1;
    return Open();
}

void QMBINConnection::AskGreeting()
{
    // Adds to the bits already waiting instead of replacing them.
    greeting.fetch_or(u8(kGreeting | (rejoin ? kRejoin : 0)));
    rejoin = 0;
}

void QMBINConnection::Close()
{
    open = 0;
    connector.Cancel();
    // Taking the descriptor and leaving -1 is a single step, so overlapping calls cannot both
    // close one descriptor number, which the system may have reused by then.
    s32 closing = socket.exchange(-1);
    SocketSupport::Close(closing);
}

// Queues the leave messages, removes the link from its manager, flushes, then closes. sendMutex is
// released in between, so RemoveConnection does not run under it.
void QMBINConnection::Disconnect()
{
    if (!networkManager || !IsConnected())
        return;
    GameManager *games = networkManager->GetGameManager();
    Game *game = games ? games->GetGame() : nullptr;
    sendMutex.Lock();
    // Only a link that carries this player's system messages speaks for its users: not the
    // listener, not the voice link.
    if (isOutgoing && game && (roles & kRoleSystem))
    {
        for (u32 i = 0; i < game->GetUserCount(); ++i)
        {
            const GamePlayer *player = game->GetUserAt(i);
            if (player && !player->IsRemote())
                WriteSystemMessage(QMBINFrame::kUserLeave, player->GetUserID(), 0, sendQueue, false);
        }
    }
    sendMutex.Unlock();
    if (QMBINConnectionManager *manager = GetManager())
        manager->RemoveConnection(this);
    // What the socket takes now goes; the main thread does not wait for a peer that does
    // not read (the last frames of a link are small: they fit unless the peer stopped
    // reading long ago).
    sendMutex.Lock();
    // A send may take only part: of 1000 bytes, 600 may go first and the next call offers the
    // remaining 400. The first result of zero or less ends the loop, and the rest is discarded.
    u32 sent = 0;
    const u32 size = sendQueue.GetSize();
    while (sent < size)
    {
        const ssize_t n =
            ::send(socket, sendQueue.GetData() + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += u32(n);
    }
    sendQueue.Empty(false);
    sendMutex.Unlock();
    Close();
}

bool QMBINConnection::Listen(u16 portNumber)
{
    Close();
    port = portNumber;
    if (portNumber == 0)
    {
        Log::Warning(kLogNetwork, "Cannot create listener  : invalid port.");
        return false;
    }
    socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket < 0)
    {
        Log::WarningF(kLogNetwork, "Cannot create listener (error code : %d).", errno);
        return false;
    }
    // Lets bind succeed while earlier connections on this port linger in TIME_WAIT.
    int one = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0)
    {
        Log::WarningF(kLogNetwork, "Cannot setup listener (error code : %d).", errno);
        return false;
    }
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(portNumber);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
    {
        Log::WarningF(kLogNetwork, "Cannot bind listener (error code : %d).", errno);
        return false;
    }
    if (::listen(socket, 1024) != 0)
    {
        Log::WarningF(kLogNetwork, "Cannot create listener (error code : %d).", errno);
        return false;
    }
    host = NetworkManager::GetLocalAddress();
    Log::MessageF(kLogNetwork, "Server created on port %d.", (int)portNumber);
    return true;
}

// The link owns the descriptor from here on: Close will close it. A negative value marks the link
// as not open and keeps host and port.
void QMBINConnection::SetSocket(s32 value)
{
    socket = value;
    open = value >= 0 ? 1 : 0;
    acceptedAt = QMBINConnectionManager::Now();
    if (value >= 0)
        TakePeerAddress();
}

// Host and port change only once the peer is known to be IPv4 and its address has been converted
// to text.
void QMBINConnection::TakePeerAddress()
{
    sockaddr_in peer;
    socklen_t size = sizeof(peer);
    char dotted[INET_ADDRSTRLEN];
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &size) != 0 ||
        peer.sin_family != AF_INET || !inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof(dotted)))
        return;
    host = dotted;
    port = ntohs(peer.sin_port);
}

s32 QMBINConnection::AcceptPending()
{
    // Tests the descriptor and not open, which Listen leaves at 0.
    if (socket < 0)
        return -1;
    pollfd entry = {socket, POLLIN, 0};
    // The zero timeout makes this a pure check, so accept is called only when a connection is
    // reported waiting. Each call takes one at most, and the caller owns the result.
    if (::poll(&entry, 1, 0) <= 0 || !(entry.revents & POLLIN))
        return -1;
    const s32 accepted = ::accept(socket, nullptr, nullptr);
    if (accepted >= 0)
    {
        int one = 1;
        setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    return accepted;
}

bool QMBINConnection::ReceiveStep()
{
    if (!IsConnected() && !Open())
        return false;
    int pending = 0;
    if (::ioctl(socket, FIONREAD, &pending) != 0)
    {
        failed = 1;
        return false;
    }
    if (pending == 0)
    {
        // Nothing to read: a peer that closed its side shows as the end of the stream, a
        // broken link as an error, on a read that takes nothing.
        u8 byte = 0;
        const ssize_t n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        // Zero means the peer ended its stream; an error that only says "would block" is an idle,
        // healthy link.
        if (n == 0 || (n < 0 && !SocketSupport::WouldBlock()))
            failed = 1;
        return !failed;
    }
    // Straight into the receive buffer's free space, which grows as a peer's frames do.
    const u32 size = receiveBuffer.GetSize();
    // With 100000 bytes pending, this step takes 65536 and leaves 34464 for a later one.
    const u32 want = u32(pending) < kReceiveChunk ? u32(pending) : kReceiveChunk;
    if (!receiveBuffer.MakeRoom(want))
        return false;
    // GetData is asked after MakeRoom, since growing a buffer can move its storage.
    const ssize_t n = ::recv(socket, receiveBuffer.GetData() + size, want, MSG_DONTWAIT);
    if (n < 0 && !SocketSupport::WouldBlock())
        failed = 1;
    if (failed)
        return false;
    if (n > 0)
    {
        // Grows by what arrived, not by want, as recv may deliver less.
        receiveBuffer.SetSize(size + u32(n));
        TakeReceived(0, nullptr);
    }
    return true;
}

bool QMBINConnection::SendStep()
{
    if (!IsConnected() && !Open())
        return false;
    // When another thread holds the queues, the step is skipped instead of blocking the worker;
    // the data stays queued for a later one.
    if (!sendMutex.TryLock())
        return !failed;
    for (Buffer *queue : {&sendQueue, &streamSendQueue})
    {
        if (queue->GetSize() == 0 || failed)
            continue;
        // If the socket takes 3000 of 5000 bytes, DropFront leaves the last 2000 at the head of
        // the queue. An error on the first queue makes the loop skip the second.
        const ssize_t n = ::send(socket, queue->GetData(), queue->GetSize(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
        {
            if (!SocketSupport::WouldBlock())
                failed = 1;
        }
        else if (u32(n) >= queue->GetSize())
            queue->Empty(false);
        else
            queue->DropFront(u32(n));
    }
    sendMutex.Unlock();
    return !failed;
}

// Queued bytes count even without a connection, so that SendStep can be run and call Open. The
// socket is queried only when reading is set.
bool QMBINConnection::HasWork(bool reading)
{
    int pending = 0;
    if (reading && IsConnected() && ::ioctl(socket, FIONREAD, &pending) == 0 && pending > 0)
        return true;
    sendMutex.Lock();
    const bool queued = sendQueue.GetSize() || streamSendQueue.GetSize();
    sendMutex.Unlock();
    return queued;
}
