// HTTP socket transport: the manager's thread polls the sockets of the active channels;
// each request connects a step a pass without waiting (directly, else through a SOCKS4
// proxy), sends its text and reads its answer. Everything here runs on the transport thread
// with the manager's mutex held, except the poll itself, so the mutex is never held
// across a wait.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/HTTP/HTTPURL.h"
#include "ClientCore/Network/HTTP/SocketSupport.h"

namespace
{
// Bytes one send call carries; bytes one receive call takes.
constexpr u32 kSendChunk = 16384;
constexpr u32 kReceiveChunk = 65536;
// Receive calls per readable socket and pass.
constexpr u32 kReceivesPerPass = 16;
// Longest wait of a pass while a name is looked up (no socket to wait on).
constexpr s32 kLookupPauseMs = 5;
} // namespace

bool HTTPRequest::SocketConnect()
{
    if (socket >= 0)
        return true;
    if (connectHost.IsEmpty() || port == 0)
    {
        failed = 1;
        return false;
    }
    // No TLS: an "https" request would go out in plain text. It fails before any byte.
    if (https)
    {
        statusOk = 0;
        done = 1;
        return false;
    }
    const f64 now = HTTPConnectionManager::Now();
    const bool proxy = context && !context->GetSocksHost().IsEmpty();
    const SocketConnector::Result result =
        connector.Advance(connectHost, port, proxy ? context->GetSocksHost() : String(),
                          proxy ? context->GetSocksPort() : 0, now);
    if (result == SocketConnector::kPending)
        return false;
    if (result == SocketConnector::kConnected)
    {
        socket = connector.TakeSocket();
        failed = 0;
        lastActivity = now;
        return true;
    }
    if (result == SocketConnector::kDenied && context)
        context->SetPendingWarning("Proxy NetworkRequest Denied");
    failed = context && context->ConnectionFailed() ? 0 : 1;
    return false;
}

void HTTPRequest::SocketClose()
{
    connector.Cancel();
    SocketSupport::Close(socket);
}

bool HTTPRequest::Send()
{
    if (socket < 0 && !SocketConnect())
        return false;
    const u32 size = io.GetSize() < kSendChunk ? io.GetSize() : kSendChunk;
    const ssize_t n = ::send(socket, io.GetData(), size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0)
    {
        if (!SocketSupport::WouldBlock())
        {
            transportError = 1;
            OnStreamEnd();
        }
        return false;
    }
    io.DropFront((u32)n);
    if (io.GetSize() == 0)
        hasDataToSend = 0;
    lastActivity = HTTPConnectionManager::Now();
    return true;
}

void HTTPRequest::ReadHeaders()
{
    statusOk = ParseResponseHeader(responseHeaders, kHeaderStatus, nullptr, nullptr) ? 1 : 0;
    u32 length = 0;
    noContentLength = ParseResponseHeader(responseHeaders, kHeaderContentLength, nullptr, &length) ? 0 : 1;
    contentLength = noContentLength ? 0 : length;
    // A length past the u32 field cannot be honoured.
    if (!noContentLength && length == 0xFFFFFFFFu)
        statusOk = 0;
    if (statusOk && rangeStart != 0)
    {
        // A range answer must start where it was asked to; a whole body skips what the
        // caller already has.
        if (responseHeaders.Find("206 Partial Content", 0, String::kEndOfText, true, false) >= 0)
        {
            String range;
            const s32 unit = FindHeaderValue(responseHeaders, "Content-Range", range)
                                 ? range.Find("bytes ", 0, String::kEndOfText, true, false)
                                 : -1;
            const char *first = range.GetBuffer() + unit + 6;
            if (unit < 0 ||
                HTTPURL::ParseNumber(first, range.GetBuffer() + range.GetCharCount()) != rangeStart ||
                (u64)rangeStart + contentLength > 0xFFFFFFFFull)
                statusOk = 0;
            else
                bodyStart = rangeStart;
        }
        else
        {
            skipBytes = rangeStart;
        }
    }
    // A failed status ends the transfer: its body is of no use.
    if (!statusOk || (!noContentLength && contentLength == transferred))
        done = 1;
}

void HTTPRequest::TakeBody(const u8 *bytes, u32 size)
{
    if (!noContentLength)
    {
        const u32 room = contentLength - transferred;
        size = size < room ? size : room;
    }
    transferred += size;
    const u32 skipped = size < skipBytes ? size : skipBytes;
    skipBytes -= skipped;
    if (size > skipped && !AppendGrowing(responseBody, size - skipped, bytes + skipped))
    {
        statusOk = 0;
        done = 1;
        return;
    }
    if (!noContentLength && transferred == contentLength)
        done = 1;
}

void HTTPRequest::OnStreamEnd()
{
    ended = 1;
    if (done)
        return;
    // Without headers, or with fewer bytes than announced, the answer is incomplete; a
    // body without a length ends with the connection, unless the connection broke.
    if (responseHeaders.IsEmpty() || !noContentLength || transportError)
        statusOk = 0;
    done = 1;
}

void HTTPRequest::Receive()
{
    if (socket < 0 || done)
        return;
    u8 chunk[kReceiveChunk];
    for (u32 pass = 0; pass < kReceivesPerPass && !done && !IsBodyHeld(); ++pass)
    {
        const ssize_t n = ::recv(socket, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n < 0 && SocketSupport::WouldBlock())
            return;
        if (n <= 0)
        {
            transportError = n < 0 ? 1 : 0;
            OnStreamEnd();
            return;
        }
        hadTraffic = 1;
        lastActivity = HTTPConnectionManager::Now();
        if (!responseHeaders.IsEmpty())
        {
            TakeBody(chunk, (u32)n);
            continue;
        }
        if (!io.Append((u32)n, chunk))
        {
            statusOk = 0;
            done = 1;
            return;
        }
        u32 headerSize = 0;
        if (!SplitResponse(io.GetData(), io.GetSize(), headerSize))
        {
            // A header block past its bound is refused rather than buffered for ever.
            if (io.GetSize() > HTTPConnectionManager::kMaxHeaderBytes)
            {
                statusOk = 0;
                done = 1;
            }
            continue;
        }
        if (headerSize > HTTPConnectionManager::kMaxHeaderBytes)
        {
            statusOk = 0;
            done = 1;
            return;
        }
        responseHeaders.Clear();
        responseHeaders.AppendBytes(headerSize, io.GetData());
        ReadHeaders();
        if (!done)
            TakeBody(io.GetData() + headerSize, io.GetSize() - headerSize);
        io.Empty(false);
    }
}

void HTTPConnectionManager::Run()
{
    RunSocketTransport();
}

void HTTPConnectionManager::RunSocketTransport()
{
    // One entry per channel and the wake event.
    pollfd entries[kChannelCount + 1];
    HTTPRequest *requests[kChannelCount];
    u32 slots[kChannelCount];
    bool connecting[kChannelCount];
    while (!stopRequested)
    {
        u32 count = 0;
        bool held = false;
        bool lookingUp = false;
        mutex.Lock();
        for (u32 channel = 0; channel < kChannelCount; ++channel)
        {
            HTTPRequest *request = channels[channel];
            if (!request || request->closed || request->failed || request->done)
                continue;
            short events = 0;
            s32 fd = request->socket;
            // A connection attempt moves on a step each pass, and wakes the poll when its
            // socket is ready.
            const bool attempt = fd < 0 && !request->SocketConnect();
            if (attempt)
            {
                fd = request->IsConnecting() ? request->GetConnectingSocket(events) : -1;
                lookingUp = lookingUp || (request->IsConnecting() && fd < 0);
                if (fd < 0)
                    continue;
            }
            else
            {
                // A full body buffer leaves the socket out of the poll until the main thread
                // takes the bytes (a hung-up socket would otherwise wake the poll at once).
                const bool bodyHeld = request->IsBodyHeld();
                held = held || bodyHeld;
                fd = bodyHeld ? -1 : request->socket;
                events = short(POLLIN | (request->hasDataToSend ? POLLOUT : 0));
            }
            entries[count] = {fd, events, 0};
            requests[count] = request;
            slots[count] = channel;
            connecting[count] = attempt;
            ++count;
        }
        mutex.Unlock();
        // Nothing to serve: the thread ends; the next activation starts it again.
        if (count == 0 && !lookingUp)
            break;
        s32 wait = held ? 1 : idleSleepMs.load();
        if (lookingUp && wait > kLookupPauseMs)
            wait = kLookupPauseMs;
        entries[count] = {wakeEvent, POLLIN, 0};
        const int ready = ::poll(entries, count + 1, wait);
        SocketSupport::ClearWakeEvent(wakeEvent);
        if (ready <= 0 || stopRequested)
        {
            if (!held)
                idleSleepMs = wait < 50 ? wait + 1 : 50;
            continue;
        }
        idleSleepMs = 1;
        mutex.Lock();
        for (u32 i = 0; i < count; ++i)
        {
            // The main thread may have purged the request, or reset everything, meanwhile.
            HTTPRequest *request = channels[slots[i]];
            if (connecting[i] || request != requests[i] || request->socket != entries[i].fd ||
                request->closed || request->done)
                continue;
            if ((entries[i].revents & POLLOUT) && request->hasDataToSend)
                request->Send();
            if (entries[i].revents & (POLLIN | POLLHUP | POLLERR))
                request->Receive();
        }
        mutex.Unlock();
    }
}
