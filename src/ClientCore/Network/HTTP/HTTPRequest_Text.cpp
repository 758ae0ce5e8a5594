// HTTPRequest: the bytes of HTTP/1.0 requests (GET, form and SOAP posts, multipart
// uploads) and the reading of a response's header block.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

#include <cstring>

#include "ClientCore/Network/HTTP/HTTPURL.h"

namespace
{
const char kUserAgentLine[] = "User-Agent: Kalvex WebPlayer\r\n";
const char kFormType[] = "application/x-www-form-urlencoded";
const char kSOAPType[] = "text/xml; charset=utf-8";
const char kBoundary[] = "QuillFile";
const char *const kAcceptedStatuses[] = {
    "200 OK",    "204 No Content",        "206 Partial Content", "301 Moved Permanently",
    "302 Found", "307 Temporary Redirect"};

const char *LineEnd(bool lineFeedOnly)
{
    return lineFeedOnly ? "\n" : "\r\n";
}

// "name: value" and the line end, when the value is not empty; control characters of the
// value are percent-encoded, so that it stays one line.
void AppendLine(String &out, const char *name, const String &value, bool lineFeedOnly)
{
    if (value.IsEmpty())
        return;
    out.AppendText(name);
    HTTPURL::AppendEscaped(out, value.GetBuffer(), value.GetCharCount(), "");
    out.AppendText(LineEnd(lineFeedOnly));
}

bool AppendText(Buffer &out, const char *text)
{
    return out.Append((u32)std::strlen(text), text);
}

bool AppendString(Buffer &out, const String &text)
{
    return out.Append(text.GetCharCount(), text.GetBuffer());
}

bool Contains(const Buffer &body, const char *text)
{
    return body.Find((u32)std::strlen(text), text, 0) != Buffer::kNotFound;
}

// The caller's header block at the front of a post body: the bytes up to and including the
// first "\n" of the first "\n\n", when every line of it holds something and a ":".
// `blockSize` is its length (0 for none); `hasReferer` whether the candidate names one.
void FindCallerHeaderBlock(const Buffer &body, u32 &blockSize, bool &hasReferer)
{
    blockSize = 0;
    hasReferer = false;
    const u32 blank = body.Find(2, "\n\n", 0);
    if (blank == Buffer::kNotFound)
        return;
    const u32 candidate = blank + 1;
    const char *bytes = (const char *)body.GetData();
    const char kReferer[] = "Referer:";
    for (u32 i = 0; i + sizeof(kReferer) - 1 <= candidate && !hasReferer; ++i)
        hasReferer = std::memcmp(bytes + i, kReferer, sizeof(kReferer) - 1) == 0;
    u32 lineStart = 0;
    for (u32 i = 0; i < candidate; ++i)
    {
        if (bytes[i] != '\n')
            continue;
        if (i == lineStart || !std::memchr(bytes + lineStart, ':', i - lineStart))
            return;
        lineStart = i + 1;
    }
    blockSize = candidate;
}

bool BuildRequestText(Buffer &io, const char *method, const String &url, const String &host,
                      const String &extraHeaders, const String &rangeHeader)
{
    // The path and the host go out percent-encoded where they hold a control character or
    // a space: neither can end the request line early or add a line of its own.
    const char *path = HTTPRequest::FindPath(url);
    String line;
    HTTPURL::AppendEscaped(line, path, url.GetCharCount() - (u32)(path - url.GetBuffer()), " ");
    String hostText;
    HTTPURL::AppendEscaped(hostText, host.GetBuffer(), host.GetCharCount(), " ");
    return AppendText(io, method) && AppendString(io, line) && AppendText(io, " HTTP/1.0\r\nHost: ") &&
           AppendString(io, hostText) && AppendText(io, "\r\n") && AppendText(io, kUserAgentLine) &&
           AppendString(io, extraHeaders) && AppendString(io, rangeHeader) && AppendText(io, "\r\n");
}

bool IsTrimmed(char c)
{
    return c == ' ' || c == '"' || c == ';';
}

// The value after the first ":" at or after `from`, up to the first carriage return, line
// feed or ";" (trimmed). `next` is the position after that ":". False without a ":" or an
// end to the value.
bool ReadValueAfter(const String &headers, u32 from, String &value, u32 &next)
{
    const s32 colon = headers.Find(":", from, String::kEndOfText, true, false);
    if (colon < 0)
        return false;
    next = (u32)colon + 1;
    const s32 stop = headers.FindFirstOf("\r\n;", next, String::kEndOfText, true);
    if (stop < 0)
        return false;
    const char *text = headers.GetBuffer();
    u32 begin = next;
    u32 end = (u32)stop;
    while (begin < end && IsTrimmed(text[begin]))
        ++begin;
    while (end > begin && IsTrimmed(text[end - 1]))
        --end;
    value.Clear();
    value.AppendBytes(end - begin, text + begin);
    return true;
}
} // namespace

const char *HTTPRequest::FindPath(const String &url)
{
    const s32 slash = url.Find("/", 8, String::kEndOfText, true, false);
    return slash >= 0 ? url.GetBuffer() + slash : url.GetBuffer();
}

bool HTTPRequest::NeedsEscapes(const String &url, const String &host, const String &cookies,
                               const String &referer, const String &fileName)
{
    const char *path = FindPath(url);
    const u32 pathLength = url.GetCharCount() - (u32)(path - url.GetBuffer());
    return HTTPURL::HasUnsafeBytes(path, pathLength, " ") ||
           HTTPURL::HasUnsafeBytes(host.GetBuffer(), host.GetCharCount(), " ") ||
           HTTPURL::HasUnsafeBytes(cookies.GetBuffer(), cookies.GetCharCount(), "") ||
           HTTPURL::HasUnsafeBytes(referer.GetBuffer(), referer.GetCharCount(), "") ||
           HTTPURL::HasUnsafeBytes(fileName.GetBuffer(), fileName.GetCharCount(), "\"");
}

void HTTPRequest::BuildGetHeaders(String &headers, const String &cookies, const String &referer,
                                  bool lineFeedOnly)
{
    headers.AppendText("Content-Type: ");
    headers.AppendText(kFormType);
    headers.AppendText(lineFeedOnly ? "\nConnection: close\n" : "\r\nConnection: close\r\n");
    AppendLine(headers, "Cookie: ", cookies, lineFeedOnly);
    AppendLine(headers, "Referer: ", referer, lineFeedOnly);
}

bool HTTPRequest::BuildPostHeaders(String &headers, Buffer &bodySent, const Buffer &body,
                                   const String &cookies, const String &referer, bool lineFeedOnly)
{
    u32 blockSize = 0;
    bool callerReferer = false;
    FindCallerHeaderBlock(body, blockSize, callerReferer);
    headers.AppendText("Content-Type: ");
    headers.AppendText(Contains(body, "<soap") ? kSOAPType : kFormType);
    headers.AppendText(lineFeedOnly ? "\nConnection: close\n" : "\r\nConnection: close\r\n");
    if (!callerReferer)
        AppendLine(headers, "Referer: ", referer, lineFeedOnly);
    if (blockSize)
        headers.AppendBytes(blockSize, body.GetData());
    // The blank line after the caller's block is not part of the body.
    const u32 bodyStart = blockSize ? blockSize + 1 : 0;
    const u32 bodySize = body.GetSize() - bodyStart;
    headers.AppendText("Content-Length: ");
    headers.Append(String::FromUInt(bodySize));
    headers.AppendText(LineEnd(lineFeedOnly));
    AppendLine(headers, "Cookie: ", cookies, lineFeedOnly);
    return bodySize == 0 || bodySent.Append(bodySize, body.GetData() + bodyStart);
}

bool HTTPRequest::BuildFilePostHeaders(String &headers, Buffer &bodySent, const Buffer &fileData,
                                       const String &fileName, const String &cookies, const String &referer,
                                       bool lineFeedOnly)
{
    const char *eol = LineEnd(lineFeedOnly);
    String head;
    head.AppendText("--");
    head.AppendText(kBoundary);
    head.AppendText(eol);
    head.AppendText("Content-Disposition: form-data; name=\"QMFile\"; filename=\"");
    HTTPURL::AppendEscaped(head, fileName.GetBuffer(), fileName.GetCharCount(), "\"");
    head.AppendText("\"");
    head.AppendText(eol);
    head.AppendText("Content-Type: application/octet-stream");
    head.AppendText(eol);
    head.AppendText("Content-Transfer-Encoding: binary");
    head.AppendText(eol);
    head.AppendText(eol);
    String tail;
    tail.AppendText(eol);
    tail.AppendText("--");
    tail.AppendText(kBoundary);
    tail.AppendText("--");
    tail.AppendText(eol);
    const u64 size = (u64)head.GetCharCount() + fileData.GetSize() + tail.GetCharCount();
    const u64 total = (u64)bodySent.GetSize() + size;
    if (total > 0xFFFFFFFFull || !bodySent.Reserve((u32)total))
        return false;
    AppendString(bodySent, head);
    bodySent.Append(fileData.GetSize(), fileData.GetData());
    AppendString(bodySent, tail);

    headers.AppendText("Content-Type: multipart/form-data; boundary=");
    headers.AppendText(kBoundary);
    headers.AppendText(lineFeedOnly ? "\nConnection: close\n" : "\r\nConnection: close\r\n");
    AppendLine(headers, "Referer: ", referer, lineFeedOnly);
    headers.AppendText("Content-Length: ");
    headers.Append(String::FromUInt((u32)size));
    headers.AppendText(eol);
    AppendLine(headers, "Cookie: ", cookies, lineFeedOnly);
    return true;
}

bool HTTPRequest::BuildGetText(Buffer &io, const String &url, const String &host, const String &extraHeaders,
                               const String &rangeHeader)
{
    return BuildRequestText(io, "GET ", url, host, extraHeaders, rangeHeader);
}

bool HTTPRequest::BuildPostText(Buffer &io, const String &url, const String &host, const String &extraHeaders,
                                const String &rangeHeader, const Buffer &body)
{
    return BuildRequestText(io, "POST ", url, host, extraHeaders, rangeHeader) &&
           io.Append(body.GetSize(), body.GetData());
}

bool HTTPRequest::SplitResponse(const u8 *bytes, u32 size, u32 &headerSize)
{
    const void *crlf = size >= 4 ? memmem(bytes, size, "\r\n\r\n", 4) : nullptr;
    if (crlf)
    {
        headerSize = (u32)((const u8 *)crlf - bytes) + 4;
        return true;
    }
    const void *lf = size >= 2 ? memmem(bytes, size, "\n\n", 2) : nullptr;
    if (lf)
    {
        headerSize = (u32)((const u8 *)lf - bytes) + 2;
        return true;
    }
    return false;
}

bool HTTPRequest::FindHeaderValue(const String &headers, const char *name, String &value)
{
    const s32 at = headers.Find(name, 0, String::kEndOfText, true, false);
    u32 next = 0;
    return at >= 0 && ReadValueAfter(headers, (u32)at, value, next);
}

bool HTTPRequest::ParseResponseHeader(const String &headers, u32 kind, String *text, u32 *number)
{
    switch (kind)
    {
    case kHeaderStatus:
        for (const char *status : kAcceptedStatuses)
        {
            if (headers.Find(status, 0, String::kEndOfText, true, false) >= 0)
                return true;
        }
        return false;
    case kHeaderCookies:
    {
        String value;
        u32 from = 0;
        for (;;)
        {
            const s32 at = headers.Find("Set-Cookie", from, String::kEndOfText, true, false);
            if (at < 0)
                break;
            u32 next = 0;
            const bool found = ReadValueAfter(headers, (u32)at, value, next);
            if (next == 0)
                break;
            if (found)
            {
                text->Append(value);
                text->AppendText("; ");
            }
            from = next;
        }
        return !text->IsEmpty();
    }
    case kHeaderContentLength:
    {
        String value;
        if (!FindHeaderValue(headers, "Content-Length", value))
            return false;
        *number = HTTPURL::ParseNumber(value.GetBuffer(), value.GetBuffer() + value.GetCharCount());
        return true;
    }
    case kHeaderLastModified:
        return FindHeaderValue(headers, "Last-Modified", *text);
    case kHeaderETag:
        return FindHeaderValue(headers, "ETag", *text);
    case kHeaderTransferCoding:
    {
        String value;
        return FindHeaderValue(headers, "transfer-coding", value) && value.Equals("chunked");
    }
    default:
        return false;
    }
}
