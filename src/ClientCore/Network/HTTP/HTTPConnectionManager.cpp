// HTTPConnectionManager: requests, the form data, and the main thread's frame step:
// purge, cancel, redirect, fail, deliver, suspend, time out and activate.
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

#include <time.h>

#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/HTTP/HTTPURL.h"
#include "ClientCore/Network/HTTP/SocketSupport.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace
{
// Microseconds tests moved the clock forward by.
std::atomic<s64> clockOffset{0};

bool IsFormPlain(u8 c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

// The URL a "Location" value names, against the request's own URL: with a scheme, as it is;
// "//" and a host, with the request's scheme; a path, with the request's scheme, host and
// port; a query, on the request's path; a fragment, on the request's URL; anything else in
// place of the last segment of that path.
String ResolveLocation(const String &location, const String &url)
{
    const char *text = location.GetBuffer();
    HTTPURL::Parts target;
    HTTPURL::Parse(text, location.GetCharCount(), target);
    if (target.authority > 0)
        return location;
    HTTPURL::Parts base;
    HTTPURL::Parse(url.GetBuffer(), url.GetCharCount(), base);
    if (text[0] == '/' && text[1] == '/')
        return String::Concat(String::Left(url, base.authority >= 2 ? base.authority - 2 : 0), location);
    if (text[0] == '/')
        return String::Concat(String::Left(url, base.authorityEnd), location);
    if (text[0] == '?')
        return String::Concat(String::Left(url, base.query), location);
    if (text[0] == '#')
        return String::Concat(String::Left(url, base.fragment), location);
    const u32 folder = HTTPURL::FolderEnd(url.GetBuffer(), base);
    if (folder == base.authorityEnd)
        return String::Concat(String::ConcatCString(String::Left(url, folder), "/"), location);
    return String::Concat(String::Left(url, folder), location);
}

bool IsRedirect(const String &headers)
{
    u32 code = 0;
    return HTTPRequest::ReadStatusCode(headers, code) && HTTPRequest::IsRedirectStatus(code);
}
} // namespace

f64 HTTPConnectionManager::Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return f64(now.tv_sec) + f64(now.tv_nsec) * 1e-9 + f64(clockOffset.load()) * 1e-6;
}

void HTTPConnectionManager::AdvanceClock(f64 seconds)
{
    clockOffset += s64(seconds * 1e6);
}

HTTPConnectionManager::HTTPConnectionManager()
    : context(nullptr), openURLCallback(nullptr), openURLUser(nullptr), channels(), maxConnections(1),
      nextChannel(0), preferHostTransport(1), servicing(0), resetRequested(0), stopRequested(0),
      idleSleepMs(10), wakeEvent(SocketSupport::OpenWakeEvent())
{
    SetName("HTTPConnectionManager");
}

HTTPConnectionManager::~HTTPConnectionManager()
{
    StopThread();
    DestroyAll();
    SocketSupport::CloseWakeEvent(wakeEvent);
}

void HTTPConnectionManager::StopThread()
{
    // The transport never waits with the mutex held, and its poll ends at the wake event.
    stopRequested = 1;
    SocketSupport::SignalWakeEvent(wakeEvent);
    WaitUntilEnded(500);
    stopRequested = 0;
}

void HTTPConnectionManager::DestroyAll()
{
    for (u32 i = 0; i < pending.count; ++i)
        QEL_DELETE(pending.items[i]);
    pending.Clear(true);
    mutex.Lock();
    for (HTTPRequest *&request : channels)
    {
        QEL_DELETE(request);
        request = nullptr;
    }
    mutex.Unlock();
}

void HTTPConnectionManager::Reset(bool)
{
    if (!servicing)
    {
        // The thread may be inside a pass: it finds the channels empty once it takes the mutex.
        DestroyAll();
        return;
    }
    // Called from a callback inside Update: the requests are still in use, so those on
    // channels are closed (no further callback) and freed by the next purge, and the
    // pending ones are dropped once the callbacks are over.
    for (HTTPRequest *request : channels)
        if (request)
            request->closed = 1;
    resetRequested = 1;
}

void HTTPConnectionManager::DropPendingAfterReset()
{
    if (!resetRequested)
        return;
    resetRequested = 0;
    for (u32 i = 0; i < pending.count; ++i)
        QEL_DELETE(pending.items[i]);
    pending.Clear(true);
}

void HTTPConnectionManager::SetOpenURLCallback(HTTPOpenURLCallback callback, void *user)
{
    openURLCallback = callback;
    openURLUser = user;
}

void HTTPConnectionManager::OpenURL(const String &url, const String &target)
{
    if (url.IsEmpty() || !openURLCallback)
        return;
    if (context && context->GetClientMode() != 0 && url.BeginsWith(String("file://")))
        return;
    openURLCallback(url.GetBuffer(), target.IsEmpty() ? "_self" : target.GetBuffer(), openURLUser);
}

void HTTPConnectionManager::SetMaxConnections(s32 count)
{
    const s32 magnitude = count < 0 ? -count : count;
    maxConnections = (u16)(magnitude == 0 ? 1 : magnitude > 8 ? 8 : magnitude);
}

u32 HTTPConnectionManager::GetActiveRequestCount() const
{
    u32 active = 0;
    for (const HTTPRequest *request : channels)
        active += request && !request->closed ? 1 : 0;
    return active;
}

bool HTTPConnectionManager::CreateRequest(u32 kind, const String &url, const String &cookies,
                                          const Buffer &body, const String &fileName, HTTPDataCallback onData,
                                          void *dataUser1, void *dataUser2, HTTPRequestTest onPause,
                                          void *pauseUser1, void *pauseUser2, HTTPRequestTest onCancel,
                                          void *cancelUser1, void *cancelUser2, u32 redirects,
                                          const char *failure)
{
    HTTPRequest *request = QEL_NEW(HTTPRequest, kMemNetwork);
    if (!request)
    {
        if (failure)
            Log::Warning(kLogNetwork, failure);
        return false;
    }
    String host;
    u32 port = 0;
    bool https = false;
    // The URL as it is sent and logged: the user information and the fragment go, and a URL
    // without a path asks for "/".
    request->url = HTTPURL::RequestURL(url);
    HTTPURL::Split(request->url, host, port, https);
    HTTPURL::Parts parts;
    HTTPURL::Parse(url.GetBuffer(), url.GetCharCount(), parts);
    if (parts.HasUserInfo())
        Log::WarningF(kLogLoading, "%s : the user information of its URL is not sent",
                      LogURL(request->url).GetText());
    request->kind = kind;
    request->host = host;
    request->connectHost = host;
    request->port = port > 0xFFFFu ? 0 : (u16)port;
    request->https = https ? 1 : 0;
    request->context = context;
    request->redirects = redirects;
    request->fileName = fileName;
    request->onData = onData;
    request->dataUser1 = dataUser1;
    request->dataUser2 = dataUser2;
    request->onPause = onPause;
    request->pauseUser1 = pauseUser1;
    request->pauseUser2 = pauseUser2;
    request->onCancel = onCancel;
    request->cancelUser1 = cancelUser1;
    request->cancelUser2 = cancelUser2;
    // The cookie line comes from the table for this request's own host; the caller's text
    // replaces it. A client of mode 0 sends none.
    String cookieText;
    if (context && context->GetClientMode() != 0)
    {
        String stored;
        context->GetCookies(host, stored, request->cookieKey);
        cookieText = cookies.IsEmpty() ? stored : cookies;
    }
    const String referer = context ? context->GetReferer() : String();
    if (HTTPRequest::NeedsEscapes(request->url, host, cookieText, referer, fileName))
    {
        String shown;
        HTTPURL::AppendEscaped(shown, request->url.GetBuffer(), request->url.GetCharCount(), " ");
        Log::WarningF(kLogLoading, "%s : control characters or spaces of the request sent percent-encoded",
                      LogURL(shown).GetText());
    }
    bool built = request->body.Assign(body);
    if (kind == HTTPRequest::kKindGet)
        HTTPRequest::BuildGetHeaders(request->extraHeaders, cookieText, referer, false);
    else if (kind == HTTPRequest::kKindPost)
        built = built && HTTPRequest::BuildPostHeaders(request->extraHeaders, request->sentBody, body,
                                                       cookieText, referer, false);
    else
        built = built && HTTPRequest::BuildFilePostHeaders(request->extraHeaders, request->sentBody, body,
                                                           fileName, cookieText, referer, false);
    if (!built || !request->BuildText() || pending.Add(request) == kNoIndex)
    {
        QEL_DELETE(request);
        if (failure)
            Log::Warning(kLogNetwork, failure);
        return false;
    }
    return true;
}

bool HTTPConnectionManager::CreateGetRequest(const String &url, const String &cookies,
                                             HTTPDataCallback onData, void *dataUser1, void *dataUser2,
                                             HTTPRequestTest onPause, void *pauseUser1, void *pauseUser2,
                                             HTTPRequestTest onCancel, void *cancelUser1, void *cancelUser2)
{
    return CreateRequest(HTTPRequest::kKindGet, url, cookies, Buffer(), String(), onData, dataUser1,
                         dataUser2, onPause, pauseUser1, pauseUser2, onCancel, cancelUser1, cancelUser2, 0,
                         "Failed to create HTTP Get Request.");
}

bool HTTPConnectionManager::CreatePostRequest(const String &url, const String &cookies,
                                              HTTPDataCallback onData, void *dataUser1, void *dataUser2,
                                              HTTPRequestTest onPause, void *pauseUser1, void *pauseUser2,
                                              HTTPRequestTest onCancel, void *cancelUser1, void *cancelUser2)
{
    const bool created = CreateRequest(HTTPRequest::kKindPost, url, cookies, formData, String(), onData,
                                       dataUser1, dataUser2, onPause, pauseUser1, pauseUser2, onCancel,
                                       cancelUser1, cancelUser2, 0, "Failed to create HTTP Post Request.");
    formData.Empty(false);
    return created;
}

bool HTTPConnectionManager::CreateFilePostRequest(const String &url, const String &cookies,
                                                  const Buffer &fileData, const String &fileName,
                                                  HTTPDataCallback onData, void *dataUser1, void *dataUser2,
                                                  HTTPRequestTest onPause, void *pauseUser1, void *pauseUser2,
                                                  HTTPRequestTest onCancel, void *cancelUser1,
                                                  void *cancelUser2)
{
    return CreateRequest(HTTPRequest::kKindFilePost, url, cookies, fileData, fileName, onData, dataUser1,
                         dataUser2, onPause, pauseUser1, pauseUser2, onCancel, cancelUser1, cancelUser2, 0,
                         "Failed to create HTTP File Post Request.");
}

bool HTTPConnectionManager::AddFormData(const String &text)
{
    return formData.Append(text.GetCharCount(), text.GetBuffer());
}

bool HTTPConnectionManager::AppendField(const String &name, u32 length, const void *value, u32 reserve)
{
    if (name.IsEmpty())
        return true;
    const u64 needed =
        (u64)formData.GetSize() + (reserve > length ? reserve : length) + name.GetCharCount() + 2;
    if (needed > 0xFFFFFFFFull || !formData.Reserve((u32)needed))
        return false;
    if (formData.GetSize() != 0)
        formData.Append(1, "&");
    formData.Append(name.GetCharCount(), name.GetBuffer());
    formData.Append(1, "=");
    return formData.Append(length, value);
}

bool HTTPConnectionManager::AddFormField(const String &name, const String &value, u32 reserve)
{
    return AppendField(name, value.GetCharCount(), value.GetBuffer(), reserve);
}

bool HTTPConnectionManager::AddFormField(const String &name, const Buffer &value, u32 reserve)
{
    return AppendField(name, value.GetSize(), value.GetData(), reserve);
}

bool HTTPConnectionManager::AppendFormEncoded(Buffer &out, u32 length, const void *bytes)
{
    const u8 *in = static_cast<const u8 *>(bytes);
    u64 encoded = 0;
    for (u32 i = 0; i < length; ++i)
        encoded += IsFormPlain(in[i]) || in[i] == ' ' ? 1 : 3;
    const u64 needed = (u64)out.GetSize() + encoded;
    if (needed > 0xFFFFFFFFull || !out.Reserve((u32)needed))
        return false;
    const u32 start = out.GetSize();
    out.SetSize((u32)needed);
    u8 *write = out.GetData() + start;
    static const char kHex[] = "0123456789ABCDEF";
    for (u32 i = 0; i < length; ++i)
    {
        const u8 c = in[i];
        if (IsFormPlain(c))
        {
            *write++ = c;
        }
        else if (c == ' ')
        {
            *write++ = '+';
        }
        else
        {
            *write++ = '%';
            *write++ = (u8)kHex[c >> 4];
            *write++ = (u8)kHex[c & 15];
        }
    }
    return true;
}

void HTTPConnectionManager::TakeTransfers()
{
    for (HTTPRequest *request : channels)
    {
        if (!request || request->closed)
            continue;
        HTTPRequest &r = *request;
        TakeArrivedBody(r);
        if (r.deliveredHeaders.IsEmpty() && !r.responseHeaders.IsEmpty())
        {
            r.deliveredHeaders = r.responseHeaders;
            r.answeredAt = Now();
            // The first answer's length and validators: a resume must bring the rest of that
            // body. An answer that starts the body again is a first answer too.
            const bool body = r.statusCode == 200 || r.statusCode == 206;
            const bool first = (r.rangeStart == 0 || r.restarted) && r.statusOk && body;
            HTTPRequest::Validators answer;
            HTTPRequest::ReadValidators(r.responseHeaders, answer);
            // A 200 to a resume of the same version is a server that does not honour ranges;
            // one of another version (it honours If-Range) is a change, as a 206 of one is.
            if (r.otherVersion ||
                (first && r.restarted && !HTTPRequest::IsSameVersion(r.validators, answer, nullptr)))
                ++r.versionChanges;
            if (first)
            {
                r.wholeKnown = r.noContentLength ? 0 : 1;
                r.wholeLength = r.noContentLength ? 0 : r.contentLength + r.bodyStart;
                r.validators = answer;
            }
            // A body from its first byte while the caller holds bytes of another: after a
            // 200 to a resume, or the whole body asked again.
            r.restartPending = first && r.deliveredOffset != 0;
            r.seenOtherVersion = r.otherVersion;
        }
        // What failed it, once it has failed (a connection tried again clears its problem).
        if (r.seenProblem.IsEmpty() && !r.problem.IsEmpty() && (r.done || r.failed))
            r.seenProblem = r.problem;
        // The whole body's length, also while a range answer brings its rest.
        r.deliveredContentLength = r.noContentLength ? r.contentLength : r.contentLength + r.bodyStart;
        r.seenOk = r.statusOk;
        r.seenNoLength = r.noContentLength;
        r.seenTraffic = r.hadTraffic;
        // Done only once every received byte was taken above.
        r.seenDone = r.done.load() && r.responseBody.GetSize() == 0;
    }
}

void HTTPConnectionManager::TakeArrivedBody(HTTPRequest &r)
{
    const u32 arrived = r.responseBody.GetSize();
    const u32 waiting = r.delivery.GetSize();
    if (arrived == 0 || waiting == 0)
    {
        // The blocks change hands: the transport goes on in the one the caller emptied.
        if (arrived != 0)
            r.delivery.Swap(r.responseBody);
        r.bodyWaiting = 0;
        return;
    }
    // The caller left bytes untaken: more join them only up to the bound, so a caller that
    // waits (for room of its own, or for the whole body) holds the socket back, not memory.
    // The room doubles up to the bound: a caller that waits many frames is copied a bounded
    // number of times.
    const u64 needed = (u64)waiting + arrived;
    u64 room = (u64)r.delivery.GetCapacity() * 2;
    room = room < needed ? needed : room > kMaxWaitingBody ? kMaxWaitingBody : room;
    if (needed <= kMaxWaitingBody && (r.delivery.Reserve((u32)room) || r.delivery.Reserve((u32)needed)) &&
        r.delivery.Append(arrived, r.responseBody.GetData()))
        r.responseBody.Empty(false);
    r.bodyWaiting = r.responseBody.GetSize() != 0 ? 1 : 0;
}

void HTTPConnectionManager::Update()
{
    // The transport holds the mutex while it connects and moves bytes: this frame's work
    // then waits for the next frame.
    if (!mutex.TryLock())
        return;
    bool changed = false;
    for (HTTPRequest *&request : channels)
    {
        if (request && request->closed)
        {
            QEL_DELETE(request);
            request = nullptr;
            changed = true;
        }
    }
    TakeTransfers();
    mutex.Unlock();

    bool active = false;
    servicing = 1;
    for (u32 channel = 0; channel < kChannelCount; ++channel)
    {
        if (!channels[channel] || channels[channel]->closed)
            continue;
        changed = ServiceChannel(channel) || changed;
        active = active || (channels[channel] && !channels[channel]->closed);
    }
    if (!resetRequested && !changed)
        ActivateOne();
    servicing = 0;
    DropPendingAfterReset();
    // A request activated while the thread was leaving its loop is still served.
    if (active && !IsRunning())
        Start();
}

bool HTTPConnectionManager::ServiceChannel(u32 channel)
{
    HTTPRequest &r = *channels[channel];
    if (r.onCancel && r.onCancel(r.cancelUser1, r.cancelUser2))
    {
        r.failed = 1;
        CancelConnection(channel);
        return true;
    }
    if (!r.deliveredHeaders.IsEmpty() && !r.redirectChecked)
    {
        r.redirectChecked = 1;
        if (IsRedirect(r.deliveredHeaders))
        {
            // A redirect not followed is no answer: its body is not the resource.
            String why;
            if (!FollowRedirect(channel, r, why))
                Finish(channel, r, false, "failed", why);
            return true;
        }
    }
    if (r.failed)
    {
        Finish(channel, r, false, "failed", r.seenProblem);
        return true;
    }
    if ((r.seenOtherVersion || r.restartPending) && r.versionChanges > kMaxVersionChanges)
    {
        String why;
        why.Format("the server answered with another version of the file %u times in one download",
                   r.versionChanges);
        Finish(channel, r, false, "failed", why);
        return true;
    }
    if (r.seenOtherVersion)
    {
        // Nothing of that answer was taken: the caller hears of the restart with the answer
        // to the request for the whole body, before any byte of it.
        Log::MessageF(kLogLoading,
                      "%s : the answer to the request for the rest from byte %u is of another version of "
                      "the file (%s): the body is asked again from its first byte",
                      LogURL(r.url).GetText(), r.rangeStart, r.seenProblem.GetBuffer());
        if (Requeue(r, true))
            CancelConnection(channel);
        else
            Finish(channel, r, false, "failed", String("no memory to ask for the body again"));
        return true;
    }
    if (r.restartPending && r.seenOk)
    {
        // The caller hears of it in a frame of its own, before any byte of the new body.
        RestartBody(channel, r);
        return true;
    }
    // The rest is asked for again from what the caller holds, once it resumes. A caller that
    // suspended gets no call before then: also not when the transport took in the whole
    // answer meanwhile, or when it suspended at the call that said the answer was whole.
    const auto suspend = [&]()
    {
        if (Requeue(r, false))
            CancelConnection(channel);
        else
            Finish(channel, r, false, "failed", String("no memory to suspend it"));
        return true;
    };
    if (r.suspended)
        return suspend();
    if (r.seenDone)
    {
        if (!r.seenOk)
            Finish(channel, r, false, "failed", r.seenProblem);
        else if (Deliver(r, true, true) || HTTPConnectionManager::Now() - r.lastActivity > kDoneLimit)
            CancelConnection(channel);
        return !channels[channel] || channels[channel]->closed;
    }
    if (r.seenOk && Deliver(r, false, true))
    {
        CancelConnection(channel);
        return true;
    }
    // The callback may have reset the manager.
    if (r.closed)
        return true;
    if (r.bodyWaiting && r.deliveredOffset == 0 && (r.lastResult == -16 || r.lastResult == -1))
    {
        // It gathers the whole body before it takes any, and the body passes what it may gather.
        String why;
        why.Format("the body passes %u bytes before its caller takes any", kMaxWaitingBody);
        Finish(channel, r, false, "failed", why);
        return true;
    }
    if (r.suspended)
        return suspend();
    const f64 now = HTTPConnectionManager::Now();
    if (!r.onData && r.seenOk && !r.deliveredHeaders.IsEmpty() &&
        (r.deliveredOffset > kMaxWaitingBody || now - r.answeredAt > kUntakenSeconds))
    {
        // Nobody reads this answer: it may not hold the requests behind it.
        String why;
        if (r.deliveredOffset > kMaxWaitingBody)
            why.Format("the answer nobody takes passes %u bytes", kMaxWaitingBody);
        else
            why.Format("the answer nobody takes lasts more than %u seconds", (u32)kUntakenSeconds);
        Finish(channel, r, false, "failed", why);
        return true;
    }
    if (context && context->IsResetting())
    {
        Finish(channel, r, false, "timeout", String("the network is being reset"));
        return true;
    }
    if (now - r.lastActivity > kIdleLimit)
    {
        String why;
        why.Format(r.deliveredHeaders.IsEmpty() ? "no answer within %u seconds" : "no data for %u seconds",
                   (u32)kIdleLimit);
        Finish(channel, r, false, "timeout", why);
        return true;
    }
    if (now - r.windowStart > kProgressSeconds)
    {
        String why;
        why.Format("fewer than %u bytes moved in %u seconds", kMinProgressBytes, (u32)kProgressSeconds);
        Finish(channel, r, false, "timeout", why);
        return true;
    }
    return false;
}

bool HTTPConnectionManager::Requeue(HTTPRequest &r, bool wholeAgain)
{
    HTTPRequest *copy = QEL_NEW(HTTPRequest, kMemNetwork);
    if (!copy || !copy->CopyFrom(r))
    {
        QEL_DELETE(copy);
        return false;
    }
    // The range counts from the body the caller holds now: after a restart, the new one's.
    // It is taken only of the first answer's version: the If-Range line asks a server that
    // holds another for the whole new body.
    copy->rangeStart = r.deliveredOffset;
    // Only a body whose first answer named its version (an ETag, a Last-Modified) can be
    // joined by a rest: without one, nothing would tell a rest of another version, and the
    // whole body is asked again.
    const bool unnamed = copy->rangeStart != 0 && !HTTPRequest::NamesVersion(copy->validators);
    if (unnamed && !wholeAgain)
        Log::MessageF(kLogLoading,
                      "%s : the first answer named no version of the file (no ETag, no Last-Modified), so "
                      "no rest from byte %u can be told to be of it : the body is asked again from its first "
                      "byte",
                      LogURL(r.url).GetText(), copy->rangeStart);
    if (wholeAgain || unnamed)
        copy->ForgetFirstAnswer();
    copy->BuildResumeHeader();
    if (!copy->BuildText() || pending.Add(copy) == kNoIndex)
    {
        QEL_DELETE(copy);
        return false;
    }
    return true;
}

bool HTTPConnectionManager::RestartBody(u32 channel, HTTPRequest &r)
{
    r.restartPending = 0;
    // The whole body asked again after a part of another version was logged as it was asked.
    if (r.restarted)
        Log::MessageF(
            kLogLoading,
            "%s : status 200 answers the request for the rest from byte %u : the body starts again from "
            "its first byte",
            LogURL(r.url).GetText(), r.rangeStart);
    // What the caller took belongs to the old body: the new one counts from its start.
    r.deliveredOffset = 0;
    r.lastActivity = Now();
    const s32 result = r.onData ? r.onData(nullptr, kBodyRestarts, r.deliveredContentLength, false,
                                           r.deliveredHeaders.GetBuffer(), r.dataUser1, r.dataUser2)
                                : 0;
    r.lastResult = result;
    // The callback may have reset the manager.
    if (r.closed || result != -2)
        return !r.closed;
    Log::WarningF(kLogLoading, "%s cannot be processed.", LogURL(r.url).GetText());
    r.delivery.Empty(true);
    if (context)
        context->OnRequestFailed();
    CancelConnection(channel);
    return false;
}

void HTTPConnectionManager::Finish(u32 channel, HTTPRequest &request, bool ok, const char *outcome,
                                   const String &why)
{
    if (outcome && why.IsEmpty())
        Log::WarningF(kLogLoading, "%s %s", LogURL(request.url).GetText(), outcome);
    else if (outcome)
        Log::WarningF(kLogLoading, "%s %s : %s", LogURL(request.url).GetText(), outcome, why.GetBuffer());
    Deliver(request, true, ok);
    if (!ok && context)
        context->OnRequestFailed();
    CancelConnection(channel);
}

bool HTTPConnectionManager::FollowRedirect(u32 channel, HTTPRequest &r, String &why)
{
    String location;
    if (!HTTPRequest::FindHeaderValue(r.deliveredHeaders, "Location", location) || location.IsEmpty())
    {
        HTTPRequest::DescribeStatus(r.deliveredHeaders, why);
        why.AppendText(" names no Location");
        return false;
    }
    // A password in the Location is never written to the log, whatever the form of the
    // reference.
    String shown;
    HTTPURL::AppendQuotedURL(shown, location.GetBuffer(), location.GetCharCount());
    const String target = ResolveLocation(location, r.url);
    String host;
    u32 port = 0;
    bool https = false;
    HTTPURL::Split(target, host, port, https);
    HTTPURL::Parts parts;
    HTTPURL::Parse(target.GetBuffer(), target.GetCharCount(), parts);
    String refusal;
    if (r.redirects >= kMaxRedirects)
        refusal.Format("the request was redirected %u times already", r.redirects);
    else if (parts.HasUserInfo())
        refusal.Format("it holds user information, which this player neither sends nor follows");
    else if (https)
        refusal.Format("https needs TLS, which this player does not have");
    else if (host.IsEmpty())
        refusal.Format("it names no host");
    else if (port == 0 || port > 0xFFFFu)
        refusal.Format("it names no port that can be used");
    if (!refusal.IsEmpty())
    {
        HTTPRequest::DescribeStatus(r.deliveredHeaders, why);
        String rest;
        rest.Format(" to '%s' is not followed: %s", shown.GetBuffer(), refusal.GetBuffer());
        why.Append(rest);
        return false;
    }
    // The old request files its cookies first: the new one reads the table for its host.
    CancelConnection(channel);
    why.Format("no memory to follow its redirect");
    if (!CreateRequest(r.kind, target, String(), r.body, r.fileName, r.onData, r.dataUser1, r.dataUser2,
                       r.onPause, r.pauseUser1, r.pauseUser2, r.onCancel, r.cancelUser1, r.cancelUser2,
                       r.redirects + 1, nullptr))
        return false;
    // A resumed request asks the new place for the same rest of the same body: of the version
    // the first answer named, which the new place's answer is held to as the first place's
    // would be.
    HTTPRequest *next = pending.items[pending.count - 1];
    next->deliveredOffset = r.deliveredOffset;
    next->rangeStart = r.rangeStart;
    next->wholeLength = r.wholeLength;
    next->wholeKnown = r.wholeKnown;
    next->validators = r.validators;
    next->versionChanges = r.versionChanges;
    next->BuildResumeHeader();
    if (!next->rangeHeader.IsEmpty() && !next->BuildText())
    {
        pending.RemoveAt(pending.count - 1);
        QEL_DELETE(next);
        return false;
    }
    return true;
}

bool HTTPConnectionManager::Deliver(HTTPRequest &r, bool done, bool ok)
{
    const u32 size = r.delivery.GetSize();
    if (!r.onData)
    {
        // Dropped, but counted: an answer nobody takes is bounded as one that is taken.
        r.lastResult = 0;
        r.deliveredOffset += size;
        r.delivery.Empty(false);
        return done;
    }
    const s32 result =
        r.onData(size ? r.delivery.GetData() : nullptr, ok ? (s32)size : -2, r.deliveredContentLength, done,
                 r.deliveredHeaders.GetBuffer(), r.dataUser1, r.dataUser2);
    const s32 previous = r.lastResult;
    r.lastResult = result;
    switch (result)
    {
    case 0:
        r.deliveredOffset += size;
        r.delivery.Empty(true);
        return true;
    case -2:
        if (ok)
            Log::WarningF(kLogLoading, "%s cannot be processed.", LogURL(r.url).GetText());
        r.deliveredOffset += size;
        r.delivery.Empty(true);
        return true;
    case -256:
        r.suspended = 1;
        return false;
    case -16:
        // The caller waiting for more keeps a response alive, but is no answer itself: a
        // server that never answers still times out.
        if (!r.seenNoLength && !r.deliveredHeaders.IsEmpty())
            r.lastActivity = Now();
        return false;
    case -1:
        break;
    default:
        r.deliveredOffset += size;
        r.delivery.Empty(false);
        break;
    }
    if (previous != result)
        r.lastActivity = Now();
    return false;
}

void HTTPConnectionManager::CancelConnection(u32 channel)
{
    HTTPRequest *request = channel < kChannelCount ? channels[channel] : nullptr;
    if (!request || request->closed)
        return;
    if (!request->deliveredHeaders.IsEmpty())
        HTTPRequest::ParseResponseHeader(request->deliveredHeaders, HTTPRequest::kHeaderCookies,
                                         &request->cookies, nullptr);
    if (context && context->GetClientMode() != 0 && request->cookieKey != 0 && !request->cookies.IsEmpty())
        context->FileCookies(request->cookieKey, request->host, request->cookies);
    request->closed = 1;
}

void HTTPConnectionManager::ActivateOne()
{
    u32 active = 0;
    for (const HTTPRequest *request : channels)
        active += request ? 1 : 0;
    if (active >= maxConnections || pending.count == 0)
        return;
    u32 channel = kChannelCount;
    for (u32 j = 0; j < kChannelCount; ++j)
    {
        const u32 probe = (nextChannel + j) % kChannelCount;
        if (!channels[probe])
        {
            channel = probe;
            break;
        }
    }
    if (channel == kChannelCount)
        return;
    for (u32 i = 0; i < pending.count; ++i)
    {
        HTTPRequest *request = pending.items[i];
        const bool cancelled =
            request->onCancel && request->onCancel(request->cancelUser1, request->cancelUser2);
        if (resetRequested)
            return;
        if (cancelled)
        {
            QEL_DELETE(request);
            pending.RemoveAt(i);
            return;
        }
        if (request->suspended)
        {
            const bool paused =
                request->onPause && request->onPause(request->pauseUser1, request->pauseUser2);
            if (resetRequested)
                return;
            if (paused)
                continue;
            request->suspended = 0;
        }
        if (!mutex.TryLock())
            return;
        pending.RemoveAt(i);
        request->channel = (s32)channel;
        request->lastActivity = Now();
        request->windowStart = request->lastActivity.load();
        request->windowBytes = 0;
        channels[channel] = request;
        mutex.Unlock();
        nextChannel = (u16)((nextChannel + 1) % kChannelCount);
        if (!IsRunning())
            Start();
        return;
    }
}
