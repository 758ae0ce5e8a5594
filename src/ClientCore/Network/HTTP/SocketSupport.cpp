// SocketSupport: resolution, blocking connections and the SOCKS4 handshake.
#include "ClientCore/Network/HTTP/SocketSupport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

bool SocketSupport::Resolve(const String &name, u32 &address)
{
    if (name.IsEmpty())
        return false;
    in_addr dotted;
    if (inet_pton(AF_INET, name.GetBuffer(), &dotted) == 1)
    {
        address = dotted.s_addr;
        return true;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name.GetBuffer(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

s32 SocketSupport::ConnectTo(u32 address, u16 port)
{
    s32 fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof(target)) != 0)
    {
        Close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

void SocketSupport::Close(s32 &socket)
{
    if (socket < 0)
        return;
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    socket = -1;
}

bool SocketSupport::WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

SocketSupport::ProxyResult SocketSupport::Socks4Connect(s32 socket, u32 address, u16 port, s32 replyMs)
{
    u8 request[9] = {4, 1, u8(port >> 8), u8(port & 0xFF), 0, 0, 0, 0, 0};
    std::memcpy(request + 4, &address, 4);
    if (::send(socket, request, sizeof(request), MSG_NOSIGNAL) != (ssize_t)sizeof(request))
        return kProxyFailed;
    u8 reply[8];
    u32 received = 0;
    while (received < sizeof(reply))
    {
        pollfd entry = {socket, POLLIN, 0};
        if (::poll(&entry, 1, replyMs) <= 0)
            return kProxyFailed;
        const ssize_t n = ::recv(socket, reply + received, sizeof(reply) - received, 0);
        if (n == 0 || (n < 0 && !WouldBlock()))
            return kProxyFailed;
        received += n > 0 ? (u32)n : 0;
    }
    return reply[1] == 90 ? kProxyGranted : kProxyDenied;
}
