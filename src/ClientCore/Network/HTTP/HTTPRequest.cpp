// HTTPRequest: construction, the request text of its kind, and the copy a restart makes.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

namespace
{
// Each request text starts in an I/O buffer of this size, which also takes the answer.
constexpr u32 kIOReserve = 1024 * 1024;
} // namespace

// The idle and progress clocks start at construction, so their limits run even before a socket
// exists. statusOk and seenOk start at 1: a request counts as good until something marks it bad.
HTTPRequest::HTTPRequest()
    : kind(kKindGet), onData(nullptr), dataUser1(nullptr), dataUser2(nullptr), onPause(nullptr),
      pauseUser1(nullptr), pauseUser2(nullptr), onCancel(nullptr), cancelUser1(nullptr), cancelUser2(nullptr),
      context(nullptr), port(80), https(0), cookieKey(0), redirects(0), hasDataToSend(0), contentLength(0),
      noContentLength(0), statusOk(1), hadTraffic(0), transferred(0), bodyStart(0), statusCode(0),
      restarted(0), otherVersion(0), interimBytes(0), chunked(0), chunkState(0), chunkLeft(0),
      chunkLineLength(0), chunkLine(), windowBytes(0), windowStart(HTTPConnectionManager::Now()), socket(-1),
      transportError(0), ended(0), done(0), failed(0), closed(0), lastActivity(HTTPConnectionManager::Now()),
      deliveredContentLength(0), deliveredOffset(0), lastResult(0), channel(-1), suspended(0),
      redirectChecked(0), seenDone(0), seenOk(1), seenNoLength(0), seenTraffic(0), bodyWaiting(0),
      restartPending(0), seenOtherVersion(0), versionChanges(0), rangeStart(0), wholeLength(0), wholeKnown(0),
      answeredAt(0.0)
{
    io.Reserve(kIOReserve);
}

HTTPRequest::~HTTPRequest()
{
    SocketClose();
}

// The sums are 64-bit so that size plus length cannot wrap. With 1000 bytes held in a capacity of
// 1024, appending 100 needs 1100 and reserves 2048. A total past 32 bits skips the reserve and
// leaves the answer to Append.
bool HTTPRequest::AppendGrowing(Buffer &buffer, u32 length, const void *bytes)
{
    const u64 needed = (u64)buffer.GetSize() + length;
    const u64 doubled = (u64)buffer.GetCapacity() * 2;
    if (needed > buffer.GetCapacity() && needed <= 0xFFFFFFFFu)
    {
        const u64 wanted = doubled > needed && doubled <= 0xFFFFFFFFu ? doubled : needed;
        // When memory is too short for the doubled size, the exact size may still fit.
        if (!buffer.Reserve((u32)wanted) && !buffer.Reserve((u32)needed))
            return false;
    }
    return buffer.Append(length, bytes);
}

bool HTTPRequest::BuildText()
{
    // The builders append, so an earlier text must go first.
    io.Empty(false);
    const bool built = kind == kKindGet ? BuildGetText(io, url, host, extraHeaders, rangeHeader)
                                        : BuildPostText(io, url, host, extraHeaders, rangeHeader, sentBody);
    hasDataToSend = built ? 1 : 0;
    return built;
}

// Fields not listed here keep the target's own values, so the target should be newly constructed.
// A new field that must survive a restart has to be added here.
bool HTTPRequest::CopyFrom(const HTTPRequest &other)
{
    kind = other.kind;
    url = other.url;
    host = other.host;
    extraHeaders = other.extraHeaders;
    rangeHeader = other.rangeHeader;
    fileName = other.fileName;
    onData = other.onData;
    dataUser1 = other.dataUser1;
    dataUser2 = other.dataUser2;
    onPause = other.onPause;
    pauseUser1 = other.pauseUser1;
    pauseUser2 = other.pauseUser2;
    onCancel = other.onCancel;
    cancelUser1 = other.cancelUser1;
    cancelUser2 = other.cancelUser2;
    context = other.context;
    connectHost = other.connectHost;
    port = other.port;
    https = other.https;
    cookieKey = other.cookieKey;
    redirects = other.redirects;
    cookies = other.cookies;
    deliveredOffset = other.deliveredOffset;
    suspended = other.suspended;
    rangeStart = other.rangeStart;
    wholeLength = other.wholeLength;
    wholeKnown = other.wholeKnown;
    validators = other.validators;
    versionChanges = other.versionChanges;
    lastActivity = HTTPConnectionManager::Now();
    hasDataToSend = other.hasDataToSend;
    // The first failed copy stops the rest: on false the target is incomplete and must not be
    // sent.
    return body.Assign(other.body) && sentBody.Assign(other.sentBody) && io.Assign(other.io);
}

// Changes only the header line: io keeps its old text until BuildText runs again. A rangeStart of
// 500 gives "Range: bytes=500-", then the If-Range line if a validator allows one.
void HTTPRequest::BuildResumeHeader()
{
    rangeHeader.Clear();
    if (rangeStart == 0)
        return;
    BuildRangeHeader(rangeHeader, rangeStart);
    AppendIfRange(rangeHeader, validators);
}

// versionChanges stays, so the limit on restarts still counts over the whole download.
// deliveredOffset is also left as it was.
void HTTPRequest::ForgetFirstAnswer()
{
    rangeStart = 0;
    rangeHeader.Clear();
    wholeLength = 0;
    wholeKnown = 0;
    validators = Validators();
}
