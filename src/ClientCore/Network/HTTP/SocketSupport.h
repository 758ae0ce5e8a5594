// SocketSupport: the blocking IPv4 TCP steps that the HTTP client and the multiplayer
// connections share: name resolution, connecting, and the SOCKS4 CONNECT handshake.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace SocketSupport
{
// The IPv4 address of the name in network order: a dotted address is converted without a
// name lookup, any other name goes through the thread-safe resolver. False when there is none.
bool Resolve(const String &name, u32 &address);
// A blocking TCP connection with TCP_NODELAY; -1 when it cannot be made.
s32 ConnectTo(u32 address, u16 port);
// Shuts both directions down and closes; the descriptor becomes -1.
void Close(s32 &socket);
// The last socket call failed only because it would have waited.
bool WouldBlock();

enum ProxyResult : u32
{
    kProxyGranted,
    // The proxy answered with anything but "granted".
    kProxyDenied,
    // The request could not be sent, or no whole reply came within the time limit.
    kProxyFailed,
};
// SOCKS4 CONNECT to the address and port over a socket connected to the proxy: the 9-byte
// request (empty user ID), then the 8-byte reply read within `replyMs` milliseconds (an
// early close or a silent proxy fails).
ProxyResult Socks4Connect(s32 socket, u32 address, u16 port, s32 replyMs);
} // namespace SocketSupport
