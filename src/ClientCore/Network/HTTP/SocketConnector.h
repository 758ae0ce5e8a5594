// SocketConnector: one IPv4 TCP connection attempt that never waits: the name is looked up
// on a helper thread, the connect runs without blocking, and a peer that cannot be reached
// directly is reached through a SOCKS4 proxy, each part within its time limit.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

struct SocketLookup;

// The owner steps the attempt from its own loop (the transport threads of the HTTP client
// and of the multiplayer connections), with the seconds of its own clock, until it ends.
class SocketConnector
{
  public:
    enum Result : u32
    {
        // Still under way: step again once the poll socket is ready, or a moment later.
        kPending,
        // TakeSocket hands the connected socket over.
        kConnected,
        // Neither directly nor through the proxy within the time limits.
        kFailed,
        // The proxy answered with anything but "granted".
        kDenied,
    };
    // Seconds a direct attempt may take, its name lookup included, and seconds the whole
    // SOCKS4 exchange may take (the proxy's lookup, connect, request and reply).
    static constexpr f64 kConnectSeconds = 10.0;
    static constexpr f64 kProxySeconds = 10.0;

    SocketConnector() = default;
    ~SocketConnector() { Cancel(); }
    SocketConnector(const SocketConnector &) = delete;
    SocketConnector &operator=(const SocketConnector &) = delete;

    // Starts an attempt to host:port at `now` (any attempt under way ends first). An empty
    // proxy host, or a proxy port of 0 or past 16 bits, means no proxy.
    void Start(const String &host, u16 port, const String &proxyHost, u32 proxyPort, f64 now);
    bool IsActive() const { return stage != kIdle; }
    // Moves the attempt on as far as it goes without waiting.
    Result Step(f64 now);
    // Starts an attempt when none is under way, then steps it.
    Result Advance(const String &host, u16 port, const String &proxyHost, u32 proxyPort, f64 now)
    {
        if (!IsActive())
            Start(host, port, proxyHost, proxyPort, now);
        return Step(now);
    }
    // While pending: the socket whose readiness (`events`) moves the attempt on; -1 while a
    // name is being looked up.
    s32 GetPollSocket(short &events) const;
    // After kConnected: the socket (blocking mode, TCP_NODELAY); the connector forgets it.
    s32 TakeSocket();
    // Ends the attempt: its socket closes; a lookup under way finishes alone and is dropped.
    void Cancel();
    // After kFailed or kDenied, appends why: "cannot connect to host:port: reason", and the
    // proxy's reason when it was tried.
    void DescribeFailure(String &out) const;

  private:
    enum Stage : u32
    {
        kIdle,
        kResolving,
        kConnecting,
        kProxyResolving,
        kProxyConnecting,
        kProxyRequest,
        kProxyReply,
        kDone,
    };
    // The direct attempt failed (`why`, with the errno of the failed call or 0): on to the
    // proxy, or the end.
    Result TryProxy(f64 now, const char *why, int error);
    // The proxy failed (`why`, `error` as above).
    Result FailProxy(Result result, const char *why, int error);
    Result Fail(Result result);
    // A non-blocking connect to the address; false when it failed at once.
    bool BeginConnect(u32 address, u16 toPort);
    // The lookup's answer: 1 found (into `out`), 0 not found, -1 still under way.
    s32 PollLookup(u32 &out);
    void DropLookup();

    Stage stage = kIdle;
    String host;
    u16 port = 0;
    String proxyHost;
    u16 proxyPort = 0;
    s32 socket = -1;
    SocketLookup *lookup = nullptr;
    // Network order; valid once targetResolved.
    u32 target = 0;
    bool targetResolved = false;
    f64 deadline = 0.0;
    u8 reply[8] = {};
    u32 replied = 0;
    // Why the direct attempt and the proxy failed (null while they have not), with errno
    // values (0 when the reason says all).
    const char *directFailure = nullptr;
    int directError = 0;
    const char *proxyFailure = nullptr;
    int proxyError = 0;
};
