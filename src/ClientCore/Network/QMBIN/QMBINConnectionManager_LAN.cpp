// QMBINConnectionManager: the LAN server search, one host of the player's /24 private
// network per worker cycle: an ICMP echo, a port probe and a protocol hello. What it finds
// is handed to the main thread, which enters it into the environment at its next update.
#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "ClientCore/Network/HTTP/SocketSupport.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace
{
// The last host byte tried, and the one never tried (the loopback network's own number).
constexpr u32 kLastLANHost = 246;
constexpr u32 kSkippedLANHost = 127;
// Milliseconds the echo, the port probe and the hello may take.
constexpr u32 kEchoBudgetMs = 250;
constexpr s32 kProbeMs = 1000;
constexpr s32 kHelloMs = 2000;
// The echo's identifier bytes.
constexpr u8 kEchoIdentifier[2] = {0x80, 0x06};

// Test seam: the local address to use instead of the interface list's (host order; 0: none).
std::atomic<u32> localAddressOverride{0};

bool IsPrivateOrLoopback(u32 address)
{
    return (address >> 24) == 10 || (address >> 24) == 127 || (address >> 20) == 0xAC1 ||
           (address >> 16) == 0xC0A8;
}

void SetTimeouts(int fd, int seconds)
{
    timeval limit = {seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

sockaddr_in Address(u32 hostOrder, u16 port)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(hostOrder);
    return address;
}

// A non-blocking TCP socket connecting to target:port; -1 when the attempt failed at once.
int BeginConnect(u32 target, u16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    const sockaddr_in address = Address(target, port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 ||
        errno == EINPROGRESS)
        return fd;
    ::close(fd);
    return -1;
}

// Waits (a stop asked meanwhile ends the wait) for the connection to be made; false when it
// was refused, took longer than `milliseconds`, or the wait was stopped.
bool WaitConnected(int fd, s32 milliseconds, const std::atomic<u8> &stop)
{
    int error = 0;
    socklen_t length = sizeof(error);
    return SocketSupport::WaitReady(fd, POLLOUT, milliseconds, stop) &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Whether the port accepts a connection within a second: the outcome, not only the
// attempt, decides.
bool ProbePort(u32 target, u16 port, const std::atomic<u8> &stop)
{
    int fd = BeginConnect(target, port);
    const bool open = fd >= 0 && WaitConnected(fd, kProbeMs, stop);
    SocketSupport::Close(fd);
    return open;
}
} // namespace

u16 QMBINConnectionManager::ComputeInternetChecksum(const u8 *bytes, u32 length)
{
    u32 sum = 0;
    for (u32 i = 0; i + 1 < length; i += 2)
        sum += u32(bytes[i]) << 8 | bytes[i + 1];
    if (length & 1)
        sum += u32(bytes[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return u16(~sum);
}

void QMBINConnectionManager::BuildEchoRequest(u32 source, u32 target, f32 sendTime, u8 *out)
{
    std::memset(out, 0, kEchoRequestSize);
    out[0] = 0x45;
    out[3] = kEchoRequestSize;
    out[5] = 1;
    out[8] = 100;
    out[9] = IPPROTO_ICMP;
    for (int i = 0; i < 4; ++i)
    {
        out[12 + i] = u8(source >> (24 - 8 * i));
        out[16 + i] = u8(target >> (24 - 8 * i));
    }
    const u16 headerSum = ComputeInternetChecksum(out, 20);
    out[10] = u8(headerSum >> 8);
    out[11] = u8(headerSum);
    out[20] = 8;
    out[24] = kEchoIdentifier[0];
    out[25] = kEchoIdentifier[1];
    std::memcpy(out + 28, &sendTime, 4);
    const u16 icmpSum = ComputeInternetChecksum(out + 20, 12);
    out[22] = u8(icmpSum >> 8);
    out[23] = u8(icmpSum);
}

u32 QMBINConnectionManager::GetLocalAddress()
{
    if (const u32 forced = localAddressOverride.load())
        return forced;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0xFFFFFFFFu;
    const u32 found = PickLocalAddress(list);
    freeifaddrs(list);
    return found;
}

u32 QMBINConnectionManager::PickLocalAddress(const ifaddrs *list)
{
    // On the tablet the first interface is the network's; on a desktop the first is the
    // loopback one, which would keep the search on this machine. The first IPv4 interface
    // that is up and not loopback serves, the first loopback one only when there is none.
    u32 loopback = 0xFFFFFFFFu;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        const u32 address = ntohl(reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr);
        if (!(entry->ifa_flags & IFF_LOOPBACK))
            return address;
        if (loopback == 0xFFFFFFFFu)
            loopback = address;
    }
    return loopback;
}

void QMBINConnectionManager::SetLocalAddressForTests(u32 address)
{
    localAddressOverride = address;
}

f32 QMBINConnectionManager::Ping(u32 source, u32 target, u32 budgetMs)
{
    if (source == 0xFFFFFFFFu)
        source = GetLocalAddress();
    if (source == target)
        return 0.0f;
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd < 0)
        return 1.0f;
    f32 result = -1.0f;
    for (int attempt = 0; attempt < 2 && result < 0.0f && !stopRequested; ++attempt)
    {
        RestartPingTimer();
        int one = 1;
        if (setsockopt(fd, IPPROTO_IP, IP_HDRINCL, &one, sizeof(one)) != 0)
            continue;
        SetTimeouts(fd, 1);
        u8 packet[kEchoRequestSize];
        BuildEchoRequest(source, target, f32(Now() - GetPingStart()), packet);
        const sockaddr_in to = Address(target, 0);
        ssize_t sent = -1;
        while ((sent = ::sendto(fd, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr *>(&to),
                                sizeof(to))) < 0 &&
               SocketSupport::WouldBlock() && !stopRequested)
            usleep(1000);
        if (sent < 0)
            continue;
        // Only an echo reply with this player's identifier answers; the raw socket also sees
        // other ICMP traffic (on loopback, this request itself), which is passed over.
        while (!stopRequested && (Now() - GetPingStart()) * 1000.0 <= budgetMs)
        {
            u8 reply[256];
            const ssize_t n = ::recv(fd, reply, sizeof(reply), 0);
            if (n < 0)
            {
                if (!SocketSupport::WouldBlock())
                    break;
                usleep(1000);
                continue;
            }
            const u32 header = u32(reply[0] & 0x0F) * 4;
            if (u32(n) < header + 12 || reply[header] != 0 || reply[header + 4] != kEchoIdentifier[0] ||
                reply[header + 5] != kEchoIdentifier[1])
                continue;
            f32 sentAt = 0.0f;
            std::memcpy(&sentAt, reply + header + 8, 4);
            result = f32(Now() - GetPingStart()) - sentAt;
            if (result < 0.0f)
                result = 0.0f;
            break;
        }
    }
    ::close(fd);
    RestartPingTimer();
    return result;
}

void QMBINConnectionManager::ScanNextLANHost()
{
    // The environment is the main thread's: it says at each update whether its status still
    // asks for the search.
    if (!lanSearchWanted.load())
    {
        lanSearchHost = 1;
        lanSearchPort = -1;
        return;
    }
    if (lanSearchHost > kLastLANHost)
    {
        lanSearchPort = -1;
        lanSearchResult = kLANSearchEnded;
        return;
    }
    u32 local = GetLocalAddress();
    if (local == 0)
        local = INADDR_LOOPBACK;
    const s32 port = lanSearchPort;
    if (local != 0xFFFFFFFFu && IsPrivateOrLoopback(local) && port > 0 && port <= 0xFFFF)
    {
        if (lanSearchHost == kSkippedLANHost)
            lanSearchHost = kSkippedLANHost + 1;
        const u32 target = (local & 0xFFFFFF00u) | lanSearchHost;
        lanSearchTried = target;
        if (Ping(local, target, kEchoBudgetMs) >= 0.0f && ProbePort(target, u16(port), stopRequested) &&
            SayHello(target, u16(port)))
        {
            lanFoundAddress = target;
            lanFoundPort = u32(port);
            lanSearchPort = -1;
            lanSearchResult = kLANSearchFound;
            return;
        }
    }
    lanSearchHost = lanSearchHost + 1;
}

bool QMBINConnectionManager::SayHello(u32 target, u16 port)
{
    // Within 2 s for the connection and 2 s for the answer, each wait ended by a stop. The
    // hello is the main connection's, written under the lock the main thread changes it
    // under.
    int fd = BeginConnect(target, port);
    bool answered = false;
    Buffer hello;
    bool written = false;
    if (fd >= 0 && WaitConnected(fd, kHelloMs, stopRequested))
    {
        connectionsMutex.Lock();
        written = mainConnection && WriteHello(*mainConnection, hello);
        connectionsMutex.Unlock();
    }
    if (written &&
        ::send(fd, hello.GetData(), hello.GetSize(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
            ssize_t(hello.GetSize()) &&
        SocketSupport::WaitReady(fd, POLLIN, kHelloMs, stopRequested))
        answered = ::recv(fd, hello.GetData(), hello.GetSize(), MSG_DONTWAIT) > 0;
    SocketSupport::Close(fd);
    return answered;
}

void QMBINConnectionManager::TakeLANSearchResult()
{
    const u32 result = lanSearchResult.exchange(kLANSearchRunning);
    NetworkEnvironment *environment = networkManager ? networkManager->GetEnvironment() : nullptr;
    if (result == kLANSearchRunning || !environment)
        return;
    if (result == kLANSearchFound)
    {
        const in_addr address = {htonl(lanFoundAddress.load())};
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof(text));
        if (NetworkHost *record = environment->AddServer(CRC32::ComputeString(text)))
        {
            record->host = text;
            record->name = text;
            record->port = lanFoundPort.load();
            record->session = QMBINFrame::kDefaultSession;
        }
    }
    // A search dropped meanwhile (the status left 1) stays dropped.
    if (environment->status == NetworkEnvironment::kStatusPending)
        environment->status = NetworkEnvironment::kStatusSearchFinished;
}

void QMBINConnectionManager::PublishLANSearch()
{
    NetworkEnvironment *environment = networkManager ? networkManager->GetEnvironment() : nullptr;
    lanSearchWanted = environment && environment->status == NetworkEnvironment::kStatusPending ? 1 : 0;
}
