// SocketConnector: the stages of an attempt (lookup, connect, then the SOCKS4 exchange),
// each moved on by non-blocking calls only.
#include "ClientCore/Network/HTTP/SocketConnector.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

#include "ClientCore/Network/HTTP/SocketSupport.h"
#include "EngineCore/LowLevel/Core/Memory.h"

// A name lookup on a thread of its own: the resolver may wait for seconds, and neither a
// transport thread nor the main thread that stops it may wait with it. The attempt and the
// lookup thread each hold a reference; the last one frees it, so an attempt that ends first
// simply lets go.
struct SocketLookup
{
    // Starts at 2, one for the attempt and one for the thread, before the thread exists, so
    // neither side can free the lookup while the other still uses it.
    std::atomic<u32> references{2};
    // Set last by the thread. Its release store, paired with the acquire load in PollLookup, is
    // what makes the plain fields found and address readable from the attempt's thread.
    std::atomic<u8> done{0};
    u8 found = 0;
    u32 address = 0;
    char name[256] = {};
};

namespace
{
// SOCKS4's "request granted".
constexpr u8 kProxyGranted = 90;

void Release(SocketLookup *lookup)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder. A null
    // lookup is accepted, which lets DropLookup run when no lookup is held.
    if (lookup && lookup->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QEL_DELETE(lookup);
}

void *RunLookup(void *argument)
{
    SocketLookup *lookup = static_cast<SocketLookup *>(argument);
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(lookup->name, nullptr, &hints, &found) == 0 && found)
    {
        // The hints ask for IPv4 only, so the result can be read as a sockaddr_in. The first
        // address is taken and kept in network byte order.
        lookup->address = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
        lookup->found = 1;
    }
    if (found)
        freeaddrinfo(found);
    lookup->done.store(1, std::memory_order_release);
    // The attempt may already have let go, so this can free the lookup; nothing may touch it
    // afterwards.
    Release(lookup);
    return nullptr;
}

// A dotted address is taken as it is; any other name starts a lookup. 1 found, 0 not
// found (an empty or overlong name, or no thread for the lookup), -1 under way.
s32 StartLookup(const String &name, SocketLookup *&lookup, u32 &address)
{
    // The old pointer is overwritten, not released: a caller has to drop its lookup first or the
    // reference is lost. Start does so through Cancel.
    lookup = nullptr;
    if (name.IsEmpty() || name.GetCharCount() >= sizeof(SocketLookup::name))
        return 0;
    in_addr dotted;
    if (inet_pton(AF_INET, name.GetBuffer(), &dotted) == 1)
    {
        address = dotted.s_addr;
        return 1;
    }
    SocketLookup *started = QEL_NEW(SocketLookup, kMemNetwork);
    if (!started)
        return 0;
    // The length is at most 255 and name starts zeroed, so the copy stays NUL-terminated for
    // getaddrinfo.
    std::memcpy(started->name, name.GetBuffer(), name.GetCharCount());
    pthread_attr_t attributes;
    bool created = false;
    if (pthread_attr_init(&attributes) == 0)
    {
        pthread_t thread;
        // The thread is detached because nobody joins it; the reference count alone decides how
        // long the lookup lives.
        created = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&thread, &attributes, RunLookup, started) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!created)
    {
        // No thread took its reference, so the lookup is deleted directly; a single Release would
        // leave the count at 1.
        QEL_DELETE(started);
        return 0;
    }
    lookup = started;
    return -1;
}

// 1 connected, 0 under way, -1 failed (`error` the socket's error).
s32 CheckConnect(s32 socket, int &error)
{
    pollfd entry = {socket, POLLOUT, 0};
    // The zero timeout makes this a glance, not a wait. A failing poll also counts as under way,
    // and the deadline in Step then ends the attempt.
    if (::poll(&entry, 1, 0) <= 0)
        return 0;
    error = 0;
    socklen_t length = sizeof(error);
    // poll reports a refused connection as ready too, so only SO_ERROR tells success from failure.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return error == 0 ? 1 : -1;
}

void AppendReason(String &out, const char *why, int error)
{
    out.AppendText(why ? why : "it failed");
    if (error != 0)
    {
        out.AppendText(" (");
        out.AppendText(std::strerror(error));
        out.AppendText(")");
    }
}

// The connector keeps pointers to these texts until DescribeFailure reads them, so they need
// static storage. The 10 s is plain text and does not follow a change to kConnectSeconds or
// kProxySeconds.
const char kNotLookedUp[] = "its name cannot be looked up";
const char kLookupTooLong[] = "its name was not looked up within 10 s";
const char kNotConnected[] = "the connection could not be made";
const char kConnectTooLong[] = "no connection within 10 s";
} // namespace

void SocketConnector::Start(const String &hostName, u16 hostPort, const String &proxyName, u32 proxyNumber,
                            f64 now)
{
    Cancel();
    host = hostName;
    port = hostPort;
    // A proxy port of 0 or above 65535 leaves the name empty, which TryProxy takes as no proxy.
    // The narrowed proxyPort is then never used.
    proxyHost = proxyNumber != 0 && proxyNumber <= 0xFFFFu ? proxyName : String();
    proxyPort = u16(proxyNumber);
    targetResolved = false;
    directFailure = nullptr;
    directError = 0;
    proxyFailure = nullptr;
    proxyError = 0;
    // The lookup and the direct connect share this one limit; it is not renewed when the name is
    // found.
    deadline = now + kConnectSeconds;
    const s32 found = StartLookup(host, lookup, target);
    if (found < 0)
    {
        stage = kResolving;
        return;
    }
    // A name not found, or a connect refused at once, leaves no socket: the first step
    // goes on to the proxy.
    targetResolved = found == 1;
    stage = kConnecting;
    if (!targetResolved)
        directFailure = kNotLookedUp;
    else if (!BeginConnect(target, port))
    {
        directFailure = kNotConnected;
        directError = errno;
    }
}

// Runs through as many stages as can finish now: continue enters the next stage at once, and
// kPending is returned only while something is still awaited. The deadline is tested only then, so
// a result that is ready counts even if the call comes late.
SocketConnector::Result SocketConnector::Step(f64 now)
{
    for (;;)
    {
        switch (stage)
        {
        // A finished attempt reports kConnected once. Another Step gives kFailed although the
        // socket is still held, so TakeSocket should follow at once.
        case kIdle:
        case kDone:
            return kFailed;
        case kResolving:
        {
            const s32 found = PollLookup(target);
            if (found < 0)
            {
                if (now <= deadline)
                    return kPending;
                // Needed before TryProxy, whose StartLookup overwrites the pointer. The thread may
                // still be waiting in the resolver and frees the lookup when it ends.
                DropLookup();
                return TryProxy(now, kLookupTooLong, 0);
            }
            targetResolved = found == 1;
            if (!targetResolved)
                return TryProxy(now, kNotLookedUp, 0);
            if (!BeginConnect(target, port))
                return TryProxy(now, kNotConnected, errno);
            stage = kConnecting;
            continue;
        }
        case kConnecting:
        {
            // A lookup that found nothing, or a connect refused at once, leaves no socket.
            int error = 0;
            // Noted before the close below, so that a failure Start already recorded keeps its own
            // reason and error instead of a general one.
            const bool noSocket = socket < 0;
            const s32 state = noSocket ? -1 : CheckConnect(socket, error);
            if (state > 0)
            {
                stage = kDone;
                return kConnected;
            }
            if (state == 0 && now <= deadline)
                return kPending;
            SocketSupport::Close(socket);
            if (noSocket)
                return TryProxy(now, directFailure ? directFailure : kNotConnected, directError);
            return state == 0 ? TryProxy(now, kConnectTooLong, 0) : TryProxy(now, kNotConnected, error);
        }
        case kProxyResolving:
        {
            u32 proxy = 0;
            const s32 found = PollLookup(proxy);
            // A timeout needs no DropLookup here, because FailProxy ends in Cancel, which drops
            // it.
            if (found < 0)
                return now <= deadline ? kPending : FailProxy(kFailed, kLookupTooLong, 0);
            if (found == 0)
                return FailProxy(kFailed, kNotLookedUp, 0);
            if (!BeginConnect(proxy, proxyPort))
                return FailProxy(kFailed, kNotConnected, errno);
            stage = kProxyConnecting;
            continue;
        }
        case kProxyConnecting:
        {
            int error = 0;
            const s32 state = CheckConnect(socket, error);
            if (state < 0)
                return FailProxy(kFailed, kNotConnected, error);
            if (state == 0)
                return now <= deadline ? kPending : FailProxy(kFailed, kConnectTooLong, 0);
            stage = kProxyRequest;
            continue;
        }
        case kProxyRequest:
        {
            // CONNECT, the port high byte first, the address as it travels, an empty user ID.
            u8 request[9] = {4, 1, u8(port >> 8), u8(port & 0xFF), 0, 0, 0, 0, 0};
            const u32 address = targetResolved ? target : 0xFFFFFFFFu;
            // The address is already in network byte order, so its bytes are copied without a
            // swap.
            std::memcpy(request + 4, &address, 4);
            // MSG_NOSIGNAL turns a send on a closed connection into an error instead of a SIGPIPE
            // that could end the process.
            const ssize_t n = ::send(socket, request, sizeof(request), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && SocketSupport::WouldBlock())
                return now <= deadline ? kPending
                                       : FailProxy(kFailed, "its request was not sent within 10 s", 0);
            // A partial send fails the attempt as well, since no count of sent bytes is kept from
            // which a later step could go on.
            if (n != (ssize_t)sizeof(request))
                return FailProxy(kFailed, "its request could not be sent", n < 0 ? errno : 0);
            replied = 0;
            stage = kProxyReply;
            continue;
        }
        case kProxyReply:
        {
            // replied is a member, so a reply that arrives in pieces is gathered over several
            // steps. No more than the reply is read: bytes behind it belong to the target's stream
            // and stay in the socket for its new owner.
            while (replied < sizeof(reply))
            {
                const ssize_t n = ::recv(socket, reply + replied, sizeof(reply) - replied, MSG_DONTWAIT);
                if (n < 0 && SocketSupport::WouldBlock())
                    return now <= deadline ? kPending : FailProxy(kFailed, "it did not reply within 10 s", 0);
                // A proxy that closes before its whole reply fails the attempt.
                if (n <= 0)
                    return FailProxy(kFailed, "it closed the connection before its whole reply",
                                     n < 0 ? errno : 0);
                replied += u32(n);
            }
            if (reply[1] != kProxyGranted)
                return FailProxy(kDenied, "it refused the connection", 0);
            // From here the socket carries the target's data just as a direct connection would, so
            // both routes end in the same stage.
            stage = kDone;
            return kConnected;
        }
        }
    }
}

// Records why the direct way failed, then starts on the proxy or ends the attempt when there is
// none. The lookup must already be dropped by now.
SocketConnector::Result SocketConnector::TryProxy(f64 now, const char *why, int error)
{
    SocketSupport::Close(socket);
    directFailure = why;
    directError = error;
    if (proxyHost.IsEmpty())
        return Fail(kFailed);
    // One limit for the whole exchange with the proxy.
    deadline = now + kProxySeconds;
    u32 proxy = 0;
    const s32 found = StartLookup(proxyHost, lookup, proxy);
    if (found == 0)
        return FailProxy(kFailed, kNotLookedUp, 0);
    if (found == 1 && !BeginConnect(proxy, proxyPort))
        return FailProxy(kFailed, kNotConnected, errno);
    stage = found == 1 ? kProxyConnecting : kProxyResolving;
    // Step calls this method and is called again here, but the proxy stages never lead back to
    // TryProxy, so the nesting goes one level deep.
    return Step(now);
}

SocketConnector::Result SocketConnector::FailProxy(Result result, const char *why, int error)
{
    proxyFailure = why;
    proxyError = error;
    return Fail(result);
}

// The reasons outlive the attempt, because Cancel leaves them alone and only Start clears them. A
// proxy part appears only if the proxy failed too, as in "cannot connect to h:80: no connection
// within 10 s, nor through the SOCKS4 proxy p:1080: it refused the connection".
void SocketConnector::DescribeFailure(String &out) const
{
    String text;
    text.Format("cannot connect to %s:%u: ", host.GetBuffer(), (u32)port);
    AppendReason(text, directFailure, directError);
    if (proxyFailure)
    {
        String proxy;
        proxy.Format(", nor through the SOCKS4 proxy %s:%u: ", proxyHost.GetBuffer(), (u32)proxyPort);
        text.Append(proxy);
        AppendReason(text, proxyFailure, proxyError);
    }
    out.Append(text);
}

SocketConnector::Result SocketConnector::Fail(Result result)
{
    // This puts the stage back to kIdle, so kDenied is returned once and a further Step gives
    // kFailed.
    Cancel();
    return result;
}

// Takes the address in network byte order but the port in host order. True means connected or
// under way; CheckConnect later tells which.
bool SocketConnector::BeginConnect(u32 address, u16 toPort)
{
    SocketSupport::Close(socket);
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0)
        return false;
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(toPort);
    to.sin_addr.s_addr = address;
    // On a non-blocking socket EINPROGRESS is the usual answer, not a failure.
    if (::connect(socket, reinterpret_cast<sockaddr *>(&to), sizeof(to)) == 0 || errno == EINPROGRESS)
        return true;
    SocketSupport::Close(socket);
    return false;
}

s32 SocketConnector::PollLookup(u32 &out)
{
    if (!lookup)
        return 0;
    if (!lookup->done.load(std::memory_order_acquire))
        return -1;
    const s32 found = lookup->found ? 1 : 0;
    // Both fields are copied out before DropLookup, which may free the lookup. The result can thus
    // be taken once; a second call finds no lookup and gives 0.
    out = lookup->address;
    DropLookup();
    return found;
}

void SocketConnector::DropLookup()
{
    Release(lookup);
    lookup = nullptr;
}

s32 SocketConnector::GetPollSocket(short &events) const
{
    // A pending connect shows its end by becoming writable, and the request needs room to send;
    // only the reply waits for input.
    events = stage == kProxyReply ? POLLIN : POLLOUT;
    // During a lookup there is no socket to wait on, so the caller gets -1 and has to call Step
    // again on its own timing.
    return stage == kConnecting || stage == kProxyConnecting || stage == kProxyRequest || stage == kProxyReply
               ? socket
               : -1;
}

s32 SocketConnector::TakeSocket()
{
    if (stage != kDone || socket < 0)
        return -1;
    const s32 taken = socket;
    // The caller now owns the socket and must close it. Clearing the member keeps a later Cancel
    // or Start from closing it too.
    socket = -1;
    stage = kIdle;
    // The connected socket works like an accepted one: blocking, every call on it told not
    // to wait.
    const int mode = fcntl(taken, F_GETFL);
    // Only O_NONBLOCK is removed and the other flags are kept; if they could not be read, nothing
    // is changed.
    if (mode >= 0)
        fcntl(taken, F_SETFL, mode & ~O_NONBLOCK);
    int one = 1;
    // TCP_NODELAY sends small writes at once instead of holding them back to join them with later
    // ones.
    setsockopt(taken, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return taken;
}

// Never waits for a lookup thread: it only gives up the attempt's reference.
void SocketConnector::Cancel()
{
    SocketSupport::Close(socket);
    DropLookup();
    stage = kIdle;
}
