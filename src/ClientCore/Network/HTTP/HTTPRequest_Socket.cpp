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

// Where the decoder of a chunked body stands.
enum ChunkState : u8
{
    kChunkSize = 0,
    kChunkData,
    // The line end after a chunk's data.
    kChunkDataEnd,
    // Trailer lines up to the empty one that ends the body.
    kChunkTrailer,
};

bool IsBlankLine(const char *line, u32 length)
{
    return length == 0 || (length == 1 && line[0] == '\r');
}

s32 HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// " answers the request for the rest from byte N", after the status it follows.
void AppendRestAsked(String &problem, u32 offset)
{
    String rest;
    rest.Format(" answers the request for the rest from byte %u", offset);
    problem.Append(rest);
}

// The size of a chunk-size line ("1a2b", then optionally ";" and extensions); false when
// the line holds no hex number of 32 bits. `length` counts the whole line, of which the
// first `stored` bytes are in `line`.
bool ReadChunkSize(const char *line, u32 stored, u32 length, u32 &size)
{
    u64 value = 0;
    u32 i = 0;
    for (; i < stored && HexDigit(line[i]) >= 0; ++i)
    {
        value = value * 16 + (u64)HexDigit(line[i]);
        if (value > 0xFFFFFFFFull)
            return false;
    }
    if (i == 0 || (i == stored && length > stored))
        return false;
    const char next = i < stored ? line[i] : '\0';
    if (next != '\0' && next != ';' && next != ' ' && next != '\t' && next != '\r')
        return false;
    size = (u32)value;
    return true;
}
} // namespace

bool HTTPRequest::SocketConnect()
{
    if (socket >= 0)
        return true;
    if (connectHost.IsEmpty() || port == 0)
    {
        problem.Clear();
        problem.AppendText(connectHost.IsEmpty() ? "its URL names no host"
                                                 : "its URL names no port that can be used");
        failed = 1;
        return false;
    }
    // No TLS: an "https" request would go out in plain text. It fails before any byte.
    if (https)
    {
        problem.Format("https needs TLS, which this player does not have");
        Refuse();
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
        // An attempt that failed before, and was tried again, is no failure any more.
        problem.Clear();
        lastActivity = now;
        windowStart = now;
        windowBytes = 0;
        return true;
    }
    problem.Clear();
    connector.DescribeFailure(problem);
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
            OnStreamEnd(errno);
        }
        return false;
    }
    io.DropFront((u32)n);
    if (io.GetSize() == 0)
        hasDataToSend = 0;
    lastActivity = HTTPConnectionManager::Now();
    NoteProgress((u32)n);
    return true;
}

void HTTPRequest::NoteProgress(u32 bytes)
{
    const u64 moved = (u64)windowBytes + bytes;
    if (moved < HTTPConnectionManager::kMinProgressBytes)
    {
        windowBytes = (u32)moved;
        return;
    }
    windowBytes = 0;
    windowStart = HTTPConnectionManager::Now();
}

void HTTPRequest::Refuse()
{
    statusOk = 0;
    done = 1;
}

bool HTTPRequest::IsInterim(const String &headers) const
{
    // Only a request asked in HTTP/1.1 (a resume) may meet them; 101 would switch protocols.
    u32 code = 0;
    return !rangeHeader.IsEmpty() && ReadStatusCode(headers, code) && code >= 100 && code < 200 &&
           code != 101;
}

void HTTPRequest::ReadHeaders()
{
    u32 code = 0;
    statusCode = ReadStatusCode(responseHeaders, code) ? code : 0;
    statusOk = IsAcceptedStatus(statusCode) ? 1 : 0;
    u32 length = 0;
    String lengthProblem;
    const LengthField lengthField = ReadContentLength(responseHeaders, length, &lengthProblem);
    noContentLength = lengthField == kLengthAbsent ? 1 : 0;
    contentLength = lengthField == kLengthRead ? length : 0;
    // A failed status ends the transfer: its body is of no use.
    if (!statusOk)
    {
        problem.Clear();
        DescribeStatus(responseHeaders, problem);
        if (statusCode >= 300 && statusCode < 400)
            problem.AppendText(": a redirect the client does not follow (it follows 301, 302 and 307)");
        else if (rangeStart != 0)
            AppendRestAsked(problem, rangeStart);
        done = 1;
        return;
    }
    String coding;
    if (FindHeaderValue(responseHeaders, "Transfer-Encoding", coding) &&
        coding.Compare(String("identity"), false) != 0)
    {
        if (coding.Compare(String("chunked"), false) != 0)
        {
            String shown;
            HTTPURL::AppendEscaped(shown, coding.GetBuffer(), coding.GetCharCount(), "");
            problem.Format("its transfer coding '%s' cannot be read", shown.GetBuffer());
            return Refuse();
        }
        // The chunks tell where the body ends; a "Content-Length" beside them says nothing.
        chunked = 1;
        chunkState = kChunkSize;
        noContentLength = 1;
        contentLength = 0;
    }
    else if (lengthField == kLengthUnreadable)
    {
        // Not a number, two that disagree, or past the u32 field: it cannot be honoured.
        problem = lengthProblem;
        return Refuse();
    }
    // A resumed request takes the rest it asked for, or the whole body again from its first
    // byte (a server that does not honour ranges): its caller drops what it took, so the two
    // bodies never mix. Anything else brings neither.
    if (rangeStart != 0 && statusCode == 200)
    {
        restarted = 1;
    }
    else if (rangeStart != 0 && statusCode != 206 && !IsRedirectStatus(statusCode))
    {
        problem.Clear();
        DescribeStatus(responseHeaders, problem);
        AppendRestAsked(problem, rangeStart);
        return Refuse();
    }
    if (statusCode == 204)
    {
        // No content: whatever follows the headers is no body.
        chunked = 0;
        noContentLength = 0;
        contentLength = 0;
        done = 1;
        return;
    }
    if (statusCode == 206)
    {
        CheckPartialContent();
        if (!statusOk)
            return;
    }
    if (!noContentLength && contentLength == transferred)
        done = 1;
}

void HTTPRequest::CheckPartialContent()
{
    // A part of another version of the file would join bytes of two versions, whatever its
    // range says: none of it is kept, and the main thread asks for the whole body again.
    if (rangeStart != 0)
    {
        Validators answer;
        ReadValidators(responseHeaders, answer);
        if (!IsSameVersion(validators, answer, &problem))
        {
            otherVersion = 1;
            return Refuse();
        }
    }
    u32 first = 0, last = 0, total = 0;
    bool totalKnown = false;
    if (!ReadContentRange(responseHeaders, first, last, total, totalKnown) || !totalKnown)
    {
        problem.Format("its Content-Range is missing, unreadable or without a total");
        return Refuse();
    }
    if (first != rangeStart || (u64)last + 1 != total)
    {
        problem.Format("its Content-Range bytes %u-%u/%u is not the rest from byte %u to the end", first,
                       last, total, rangeStart);
        return Refuse();
    }
    // Without a range the answer is a first answer: the whole body it says it is.
    if (rangeStart != 0 && wholeKnown && total != wholeLength)
    {
        problem.Format("its Content-Range total %u differs from the %u bytes of the first answer", total,
                       wholeLength);
        return Refuse();
    }
    const u32 span = last - first + 1;
    if (!noContentLength && contentLength != span)
    {
        problem.Format("its Content-Length %u differs from the %u bytes of its Content-Range", contentLength,
                       span);
        return Refuse();
    }
    // The range gives the length when no "Content-Length" does (or the body is chunked).
    contentLength = span;
    noContentLength = 0;
    bodyStart = first;
}

void HTTPRequest::TakeBody(const u8 *bytes, u32 size)
{
    if (chunked)
        DecodeChunks(bytes, size);
    else
        KeepBody(bytes, size);
}

void HTTPRequest::KeepBody(const u8 *bytes, u32 size)
{
    if (!noContentLength)
    {
        const u32 room = contentLength - transferred;
        size = size < room ? size : room;
    }
    else if ((u64)transferred + size > 0xFFFFFFFFull)
    {
        problem.Format("its body passes %u bytes", 0xFFFFFFFFu);
        return Refuse();
    }
    transferred += size;
    if (size && !AppendGrowing(responseBody, size, bytes))
    {
        problem.Format("no memory for its body");
        return Refuse();
    }
    if (!noContentLength && transferred == contentLength)
        done = 1;
}

void HTTPRequest::DecodeChunks(const u8 *bytes, u32 size)
{
    u32 at = 0;
    while (at < size && !done)
    {
        if (chunkState == kChunkData)
        {
            const u32 take = size - at < chunkLeft ? size - at : chunkLeft;
            KeepBody(bytes + at, take);
            at += take;
            chunkLeft -= take;
            if (chunkLeft == 0)
                chunkState = kChunkDataEnd;
            continue;
        }
        const char c = (char)bytes[at++];
        // Trailer lines are bounded all together, every other line on its own.
        if (chunkState == kChunkTrailer && ++chunkLeft > HTTPConnectionManager::kMaxHeaderBytes)
        {
            problem.Format("the trailer of its chunked body passes %u bytes",
                           HTTPConnectionManager::kMaxHeaderBytes);
            return Refuse();
        }
        if (c == '\n')
        {
            EndChunkLine();
            continue;
        }
        if (chunkLineLength >= HTTPConnectionManager::kMaxHeaderBytes)
        {
            problem.Format("a line of its chunked body passes %u bytes",
                           HTTPConnectionManager::kMaxHeaderBytes);
            return Refuse();
        }
        if (chunkLineLength < sizeof(chunkLine))
            chunkLine[chunkLineLength] = c;
        ++chunkLineLength;
    }
}

void HTTPRequest::EndChunkLine()
{
    const u32 length = chunkLineLength;
    const u32 stored = length < sizeof(chunkLine) ? length : (u32)sizeof(chunkLine);
    chunkLineLength = 0;
    const bool blank = IsBlankLine(chunkLine, length);
    switch (chunkState)
    {
    case kChunkSize:
    {
        u32 next = 0;
        if (!ReadChunkSize(chunkLine, stored, length, next))
        {
            problem.Format("a chunk size of its chunked body cannot be read");
            return Refuse();
        }
        chunkLeft = next;
        chunkState = next ? kChunkData : kChunkTrailer;
        return;
    }
    case kChunkDataEnd:
        if (!blank)
        {
            problem.Format("a chunk of its chunked body does not end where its size says");
            return Refuse();
        }
        chunkState = kChunkSize;
        return;
    default:
        // A trailer field says nothing the client reads; the empty line ends the body.
        if (!blank)
            return;
        if (!noContentLength && transferred != contentLength)
        {
            problem.Format("its chunks end after %u of the %u bytes of its Content-Range", transferred,
                           contentLength);
            return Refuse();
        }
        done = 1;
        return;
    }
}

void HTTPRequest::OnStreamEnd(int error)
{
    ended = 1;
    if (done)
        return;
    done = 1;
    // Without headers, with fewer bytes than announced, or before the last chunk, the answer
    // is incomplete; a body without a length ends with the connection, unless it broke.
    if (transportError)
        problem.Format("the connection broke: %s", std::strerror(error));
    else if (responseHeaders.IsEmpty() && io.GetSize() == 0)
        problem.Format("the connection closed without an answer");
    else if (responseHeaders.IsEmpty())
        problem.Format("the connection closed inside the header block of its answer");
    else if (chunked && chunkState == kChunkData)
        problem.Format("the connection closed %u bytes before the end of a chunk of its chunked body",
                       chunkLeft);
    else if (chunked && chunkState == kChunkTrailer)
        problem.Format("the connection closed inside the trailer of its chunked body");
    else if (chunked)
        problem.Format("the connection closed before the last chunk of its chunked body");
    else if (!noContentLength)
        problem.Format("the connection closed after %u of the %u bytes of its body", transferred,
                       contentLength);
    else
        return;
    statusOk = 0;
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
            const int error = n < 0 ? errno : 0;
            transportError = n < 0 ? 1 : 0;
            OnStreamEnd(error);
            return;
        }
        hadTraffic = 1;
        lastActivity = HTTPConnectionManager::Now();
        NoteProgress((u32)n);
        if (!responseHeaders.IsEmpty())
        {
            TakeBody(chunk, (u32)n);
            continue;
        }
        if (!io.Append((u32)n, chunk))
        {
            problem.Format("no memory for its header block");
            return Refuse();
        }
        TakeHeaders();
    }
}

void HTTPRequest::TakeHeaders()
{
    for (;;)
    {
        u32 headerSize = 0;
        const bool split = SplitResponse(io.GetData(), io.GetSize(), headerSize);
        // A header block past its bound is refused rather than buffered for ever.
        if ((!split && io.GetSize() > HTTPConnectionManager::kMaxHeaderBytes) ||
            headerSize > HTTPConnectionManager::kMaxHeaderBytes)
        {
            problem.Format("its header block passes %u bytes", HTTPConnectionManager::kMaxHeaderBytes);
            return Refuse();
        }
        if (!split)
            return;
        responseHeaders.Clear();
        responseHeaders.AppendBytes(headerSize, io.GetData());
        if (IsInterim(responseHeaders))
        {
            responseHeaders.Clear();
            io.DropFront(headerSize);
            interimBytes += headerSize;
            if (interimBytes > HTTPConnectionManager::kMaxHeaderBytes)
            {
                problem.Format("its interim (1xx) answers pass %u bytes",
                               HTTPConnectionManager::kMaxHeaderBytes);
                return Refuse();
            }
            continue;
        }
        ReadHeaders();
        if (!done)
            TakeBody(io.GetData() + headerSize, io.GetSize() - headerSize);
        io.Empty(false);
        return;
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
                // Bytes the client holds back are no slowness of the server's.
                if (bodyHeld)
                {
                    request->windowStart = HTTPConnectionManager::Now();
                    request->windowBytes = 0;
                }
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
