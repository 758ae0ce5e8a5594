// HTTPRequest: the bytes of HTTP/1.0 requests (GET, form and SOAP posts, multipart
// uploads) and the reading of a response's header block.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

#include <strings.h>

#include <cstring>

#include "ClientCore/Network/HTTP/HTTPURL.h"

namespace
{
// The line carries its own line end because BuildRequestText appends it as it stands between the
// Host line and the caller's headers.
const char kUserAgentLine[] = "User-Agent: Kalvex WebPlayer\r\n";
const char kFormType[] = "application/x-www-form-urlencoded";
const char kSOAPType[] = "text/xml; charset=utf-8";
// The same text is written in three forms that must agree: bare in the Content-Type header, after
// "--" to open the part, and between two "--" to close the body.
const char kBoundary[] = "QuillFile";

// Chooses the line end only for what the header and multipart builders write. The request line,
// the Host line, the User-Agent line and the closing blank line in BuildRequestText end in "\r\n"
// whatever the flag says.
const char *LineEnd(bool lineFeedOnly)
{
    return lineFeedOnly ? "\n" : "\r\n";
}

// "name: value" and the line end, when the value is not empty; control characters of the
// value are percent-encoded, so that it stays one line.
void AppendLine(String &out, const char *name, const String &value, bool lineFeedOnly)
{
    // An empty value writes no line at all, so the builders can pass cookies, referer or
    // validators without testing them first.
    if (value.IsEmpty())
        return;
    out.AppendText(name);
    HTTPURL::AppendEscaped(out, value.GetBuffer(), value.GetCharCount(), "");
    out.AppendText(LineEnd(lineFeedOnly));
}

// Hands on the result of Append, so that BuildRequestText can chain its parts with && and stop at
// the first one that fails.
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
// first "\n" of the first "\n\n", when every line of it holds something and a ":", and no
// control character but a tab or a carriage return at its end (it could start another line
// on the wire). `blockSize` is its length (0 for none); `hasReferer` whether the candidate
// names one.
void FindCallerHeaderBlock(const Buffer &body, u32 &blockSize, bool &hasReferer)
{
    blockSize = 0;
    hasReferer = false;
    const u32 blank = body.Find(2, "\n\n", 0);
    if (blank == Buffer::kNotFound)
        return;
    // The candidate takes in the first "\n" but not the second. For the body "A: b\n\nx=1", blank
    // is 4, candidate is 5, and what is left to send starts at 6, which is candidate + 1.
    const u32 candidate = blank + 1;
    const char *bytes = (const char *)body.GetData();
    const char kReferer[] = "Referer:";
    // The bound is a sum, not a difference, so a candidate shorter than the name cannot wrap below
    // zero. The match is case-sensitive, may sit anywhere in the candidate, and is settled before
    // the line checks, so it stays set when these reject the block.
    for (u32 i = 0; i + sizeof(kReferer) - 1 <= candidate && !hasReferer; ++i)
        hasReferer = std::memcmp(bytes + i, kReferer, sizeof(kReferer) - 1) == 0;
    u32 lineStart = 0;
    for (u32 i = 0; i < candidate; ++i)
    {
        const u8 c = (u8)bytes[i];
        if (c != '\n')
        {
            // Reading bytes[i + 1] stays inside the candidate: its last byte is "\n", and this
            // branch runs only for bytes that are not.
            const bool lineEnd = c == '\r' && bytes[i + 1] == '\n';
            // Each early return leaves blockSize at 0, so the whole body is then sent as body and
            // none of it becomes a header.
            if ((c < 0x20 && c != '\t' && !lineEnd) || c == 0x7F)
                return;
            continue;
        }
        // Since the candidate stops at the first "\n\n", an empty line can only be its first one,
        // when the body begins with "\n".
        if (i == lineStart || !std::memchr(bytes + lineStart, ':', i - lineStart))
            return;
        lineStart = i + 1;
    }
    blockSize = candidate;
}

// The caller's block, each line ended as the request's own lines are.
void AppendCallerHeaders(String &headers, const char *block, u32 size, bool lineFeedOnly)
{
    u32 lineStart = 0;
    for (u32 i = 0; i < size; ++i)
    {
        if (block[i] != '\n')
            continue;
        // A carriage return before the line feed is dropped, otherwise the line would go out
        // ending in "\r\r\n". The test i > lineStart keeps the look back within the current line,
        // and within the block when i is 0.
        const u32 end = i > lineStart && block[i - 1] == '\r' ? i - 1 : i;
        headers.AppendBytes(end - lineStart, block + lineStart);
        headers.AppendText(LineEnd(lineFeedOnly));
        lineStart = i + 1;
    }
}

// Writes the request line, Host, User-Agent, the caller's header lines, the range lines and the
// blank line, in that order. `method` must end with its space, and extraHeaders and rangeHeader
// must end their own lines, since nothing is put between them. On false, io may already hold the
// first parts of the text.
bool BuildRequestText(Buffer &io, const char *method, const String &url, const String &host,
                      const String &extraHeaders, const String &rangeHeader)
{
    // The path and the host go out percent-encoded where they hold a control character or
    // a space: neither can end the request line early or add a line of its own.
    u32 pathLength = 0;
    const char *path = HTTPRequest::FindPath(url, pathLength);
    String line;
    HTTPURL::AppendEscaped(line, path, pathLength, " ");
    String hostText;
    HTTPURL::AppendEscaped(hostText, host.GetBuffer(), host.GetCharCount(), " ");
    // A resume asks in HTTP/1.1: some servers (lighttpd) honour a range only there. Its
    // "Connection: close" still ends the body with the connection when nothing else does.
    const char *version = rangeHeader.IsEmpty() ? " HTTP/1.0\r\nHost: " : " HTTP/1.1\r\nHost: ";
    return AppendText(io, method) && AppendString(io, line) && AppendText(io, version) &&
           AppendString(io, hostText) && AppendText(io, "\r\n") && AppendText(io, kUserAgentLine) &&
           AppendString(io, extraHeaders) && AppendString(io, rangeHeader) && AppendText(io, "\r\n");
}

// What ReadValueAt strips from both ends by default. As the quote is among them, a value sent as
// "v1" in quotes comes back as v1 without them.
bool IsTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '"' || c == ';';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The position after the ":" of the first field `name` whose line starts at or after `from`
// (-1 when there is none). The status line is never a field.
s32 FindField(const String &headers, const char *name, u32 from)
{
    const char *text = headers.GetBuffer();
    const u32 length = headers.GetCharCount();
    const u32 nameLength = (u32)std::strlen(name);
    const void *firstEnd = std::memchr(text, '\n', length);
    // Without a line feed there is only a status line, so there are no fields to look through.
    if (!firstEnd)
        return -1;
    u32 line = (u32)((const char *)firstEnd - text) + 1;
    while (line < length)
    {
        // `from` lets a caller go on after a match: given the position after a ":", which lies
        // inside that field's line, the search takes up again at the next line. Since line <
        // length, the subtraction cannot wrap.
        if (line >= from && length - line > nameLength && strncasecmp(text + line, name, nameLength) == 0)
        {
            u32 at = line + nameLength;
            while (at < length && (text[at] == ' ' || text[at] == '\t'))
                ++at;
            // The ":" must follow the name, with only spaces or tabs between. So
            // "Content-Length-X: 5" is no match for "Content-Length", though its first bytes
            // agree.
            if (at < length && text[at] == ':')
                return (s32)(at + 1);
        }
        const void *end = std::memchr(text + line, '\n', length - line);
        if (!end)
            break;
        line = (u32)((const char *)end - text) + 1;
    }
    return -1;
}

// Every byte the same (a value of outside bytes may hold a NUL, which strcmp would stop at).
bool SameBytes(const String &a, const String &b)
{
    return a.GetCharCount() == b.GetCharCount() &&
           std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetCharCount()) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The value from `start` up to the first carriage return, line feed or ";" (trimmed).
// `asSent`: up to the line's end, without the spaces and tabs at both ends only. False
// when nothing ends it.
bool ReadValueAt(const String &headers, u32 start, String &value, bool asSent = false)
{
    const s32 stop = headers.FindFirstOf(asSent ? "\r\n" : "\r\n;", start, String::kEndOfText, true);
    if (stop < 0)
        return false;
    const char *text = headers.GetBuffer();
    bool (*const trimmed)(char) = asSent ? IsBlank : IsTrimmed;
    u32 begin = start;
    u32 end = (u32)stop;
    // Both loops stop where begin meets end, so a value of nothing but trimmed characters becomes
    // empty and still counts as read. For ETag: "v1" the result is v1 by default, and "v1" with
    // its quotes when asSent is set.
    while (begin < end && trimmed(text[begin]))
        ++begin;
    while (end > begin && trimmed(text[end - 1]))
        --end;
    value.Clear();
    value.AppendBytes(end - begin, text + begin);
    return true;
}

// A decimal number of 32 bits filling [begin, end) exactly.
bool ReadDecimal(const char *begin, const char *end, u32 &number)
{
    if (begin == end)
        return false;
    u64 value = 0;
    for (const char *p = begin; p < end; ++p)
    {
        if (!IsDigit(*p))
            return false;
        value = value * 10 + (u64)(*p - '0');
        // Testing after every digit also protects the 64-bit sum: value is at most 0xFFFFFFFF
        // before a step, so ten times that plus 9 still fits. 4294967295 is taken, while
        // 4294967296 is refused at its last digit.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    number = (u32)value;
    return true;
}

// Tells the two failures of ReadDecimal apart for the message in ReadContentLength: a value made
// of digits alone can only have failed by being too large.
bool IsDecimal(const String &text)
{
    if (text.IsEmpty())
        return false;
    for (u32 i = 0; i < text.GetCharCount(); ++i)
        if (!IsDigit(text.GetBuffer()[i]))
            return false;
    return true;
}
} // namespace

// Goes through every Content-Length field, since a repeated one is harmless only if it says the
// same. 100 and 100 give kLengthRead with 100; 100 and 200 give kLengthUnreadable. `length` is
// written only by a field that was read, so it keeps the caller's value when there is none. `why`
// may be null.
HTTPRequest::LengthField HTTPRequest::ReadContentLength(const String &headers, u32 &length, String *why)
{
    bool found = false;
    u32 from = 0;
    for (s32 at; (at = FindField(headers, "Content-Length", from)) >= 0; from = (u32)at)
    {
        String value;
        u32 number = 0;
        // A value without an end is none.
        if (!ReadValueAt(headers, (u32)at, value))
            continue;
        // The whole value must be one number, so a list in a single field, such as "12, 12", is
        // unreadable even though its numbers agree.
        if (!ReadDecimal(value.GetBuffer(), value.GetBuffer() + value.GetCharCount(), number))
        {
            if (why)
            {
                why->Clear();
                why->AppendText("its Content-Length '");
                HTTPURL::AppendQuoted(*why, value.GetBuffer(), value.GetCharCount());
                why->AppendText(IsDecimal(value) ? "' passes 32 bits" : "' is not a decimal number");
            }
            return kLengthUnreadable;
        }
        if (found && number != length)
        {
            if (why)
                why->Format("its Content-Length fields disagree (%u and %u)", length, number);
            return kLengthUnreadable;
        }
        length = number;
        found = true;
    }
    return found ? kLengthRead : kLengthAbsent;
}

// Returns a pointer into the buffer of `url`, not a copy: it is good only while `url` lives
// unchanged, and the text does not end at `length`, so the two must be used together. What lies
// from parts.fragment on is left out of the span.
const char *HTTPRequest::FindPath(const String &url, u32 &length)
{
    HTTPURL::Parts parts;
    HTTPURL::Parse(url.GetBuffer(), url.GetCharCount(), parts);
    length = parts.fragment - parts.authorityEnd;
    return url.GetBuffer() + parts.authorityEnd;
}

// Each part is tested with the same extra characters that the builders pass to AppendEscaped: a
// space for path and host, a quote for the file name, none for cookies and referer. Change one
// side and the other must follow, or this answer no longer tells what gets escaped.
bool HTTPRequest::NeedsEscapes(const String &url, const String &host, const String &cookies,
                               const String &referer, const String &fileName)
{
    u32 pathLength = 0;
    const char *path = FindPath(url, pathLength);
    return HTTPURL::HasUnsafeBytes(path, pathLength, " ") ||
           HTTPURL::HasUnsafeBytes(host.GetBuffer(), host.GetCharCount(), " ") ||
           HTTPURL::HasUnsafeBytes(cookies.GetBuffer(), cookies.GetCharCount(), "") ||
           HTTPURL::HasUnsafeBytes(referer.GetBuffer(), referer.GetCharCount(), "") ||
           HTTPURL::HasUnsafeBytes(fileName.GetBuffer(), fileName.GetCharCount(), "\"");
}

// Only adds lines and leaves the block open; BuildRequestText writes the blank line that ends it.
void HTTPRequest::BuildGetHeaders(String &headers, const String &cookies, const String &referer,
                                  bool lineFeedOnly)
{
    headers.AppendText("Content-Type: ");
    headers.AppendText(kFormType);
    headers.AppendText(lineFeedOnly ? "\nConnection: close\n" : "\r\nConnection: close\r\n");
    AppendLine(headers, "Cookie: ", cookies, lineFeedOnly);
    AppendLine(headers, "Referer: ", referer, lineFeedOnly);
}

// Splits the caller's body in two: a leading header block, if FindCallerHeaderBlock accepts one,
// goes into `headers`, and the rest is appended to bodySent. It is bodySent, not `body`, that the
// Content-Length written here describes. On false the header lines have already been added.
bool HTTPRequest::BuildPostHeaders(String &headers, Buffer &bodySent, const Buffer &body,
                                   const String &cookies, const String &referer, bool lineFeedOnly)
{
    u32 blockSize = 0;
    bool callerReferer = false;
    FindCallerHeaderBlock(body, blockSize, callerReferer);
    headers.AppendText("Content-Type: ");
    // The search covers all of `body`, the caller's header block included.
    headers.AppendText(Contains(body, "<soap") ? kSOAPType : kFormType);
    headers.AppendText(lineFeedOnly ? "\nConnection: close\n" : "\r\nConnection: close\r\n");
    // The caller's own Referer takes the place of the one passed in, so the request does not carry
    // two.
    if (!callerReferer)
        AppendLine(headers, "Referer: ", referer, lineFeedOnly);
    if (blockSize)
        AppendCallerHeaders(headers, (const char *)body.GetData(), blockSize, lineFeedOnly);
    // The blank line after the caller's block is not part of the body.
    const u32 bodyStart = blockSize ? blockSize + 1 : 0;
    // This cannot wrap: a block is accepted only when "\n\n" was found, so both line feeds lie
    // inside the body. For the 9 bytes of "A: b\n\nx=1", bodyStart is 6 and the announced length
    // is 3.
    const u32 bodySize = body.GetSize() - bodyStart;
    headers.AppendText("Content-Length: ");
    headers.Append(String::FromUInt(bodySize));
    headers.AppendText(LineEnd(lineFeedOnly));
    AppendLine(headers, "Cookie: ", cookies, lineFeedOnly);
    return bodySize == 0 || bodySent.Append(bodySize, body.GetData() + bodyStart);
}

// Builds the multipart body first, because its size goes into the headers. A false return comes
// before anything is appended to bodySent or `headers`.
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
    // The quote is escaped here as well, since a bare one would end the quoted filename early.
    HTTPURL::AppendEscaped(head, fileName.GetBuffer(), fileName.GetCharCount(), "\"");
    head.AppendText("\"");
    head.AppendText(eol);
    head.AppendText("Content-Type: application/octet-stream");
    head.AppendText(eol);
    head.AppendText("Content-Transfer-Encoding: binary");
    head.AppendText(eol);
    // This second line end is the blank line that separates the part's headers from the file's
    // bytes.
    head.AppendText(eol);
    String tail;
    // The line end before the closing boundary belongs to the boundary, not to the file, so a
    // receiver does not count it as file data.
    tail.AppendText(eol);
    tail.AppendText("--");
    tail.AppendText(kBoundary);
    tail.AppendText("--");
    tail.AppendText(eol);
    // `size` is this upload alone, while `total` adds what bodySent already holds. Both are summed
    // in 64 bits, so the test against 32 bits sees the true value.
    const u64 size = (u64)head.GetCharCount() + fileData.GetSize() + tail.GetCharCount();
    const u64 total = (u64)bodySent.GetSize() + size;
    // Room for head, file and tail is reserved in one go, which is what lets the three appends
    // below go without a check of their own.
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
    // The length covers the part's head and tail too. With "\r\n" line ends, a file of 100 bytes
    // named a.txt gives 155 + 100 + 17 = 272. The cast loses nothing, as `size` is no larger than
    // the checked total.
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

// `body` must be the bytes that BuildPostHeaders or BuildFilePostHeaders put in bodySent. The
// caller's raw body may still hold its header block, and would then not match the Content-Length
// in extraHeaders.
bool HTTPRequest::BuildPostText(Buffer &io, const String &url, const String &host, const String &extraHeaders,
                                const String &rangeHeader, const Buffer &body)
{
    return BuildRequestText(io, "POST ", url, host, extraHeaders, rangeHeader) &&
           io.Append(body.GetSize(), body.GetData());
}

// headerSize counts the blank line too, so the body starts right at that offset: "HTTP/1.0 200
// OK\r\n\r\n" gives 15 + 4 = 19. False means the end has not arrived yet and leaves headerSize
// alone; TakeHeaders counts on the 0 it set before the call.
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

// Accepts only "HTTP/", digits, ".", digits, one space and exactly three digits, and sets `code`
// only then. "HTTP/1.1 206 Partial Content" gives 206; "HTTP/1.1 2000" is refused, because a
// fourth digit follows.
bool HTTPRequest::ReadStatusCode(const String &headers, u32 &code)
{
    const char *text = headers.GetBuffer();
    const u32 length = headers.GetCharCount();
    u32 at = 5;
    if (length < at || std::strncmp(text, "HTTP/", 5) != 0)
        return false;
    const u32 major = at;
    while (at < length && IsDigit(text[at]))
        ++at;
    if (at == major || at >= length || text[at] != '.')
        return false;
    const u32 minor = ++at;
    while (at < length && IsDigit(text[at]))
        ++at;
    // at + 4 covers the space and the three digits, so the reads of digits[0] to digits[2] below
    // stay inside the text.
    if (at == minor || at + 4 > length || text[at] != ' ')
        return false;
    const char *digits = text + at + 1;
    if (!IsDigit(digits[0]) || !IsDigit(digits[1]) || !IsDigit(digits[2]))
        return false;
    // When the text ends right after the code there is no byte to look at, and a line feed stands
    // in for it, so a status line without a reason passes.
    const char after = at + 4 < length ? digits[3] : '\n';
    if (after != ' ' && after != '\r' && after != '\n')
        return false;
    code = (u32)(digits[0] - '0') * 100 + (u32)(digits[1] - '0') * 10 + (u32)(digits[2] - '0');
    return true;
}

// Adds to `out` without clearing it, so that callers such as ReadHeaders can go on with the
// sentence.
void HTTPRequest::DescribeStatus(const String &headers, String &out)
{
    const char *text = headers.GetBuffer();
    const s32 lineEnd = headers.FindFirstOf("\r\n", 0, String::kEndOfText, true);
    const u32 lineLength = lineEnd < 0 ? headers.GetCharCount() : (u32)lineEnd;
    u32 code = 0;
    if (!ReadStatusCode(headers, code))
    {
        out.AppendText("its answer does not begin with an HTTP status line: '");
        HTTPURL::AppendQuoted(out, text, lineLength);
        out.AppendText("'");
        return;
    }
    out.AppendText("status ");
    out.Append(String::FromUInt(code));
    // The reason text follows the code and its space.
    const char *reason = (const char *)std::memchr(text, ' ', lineLength) + 5;
    // The 5 skips the first space, the three digits and the space after them. In "HTTP/1.1 404 Not
    // Found" the reason starts at 13; in "HTTP/1.1 404" that is past the 12 bytes of the line, so
    // no reason is shown.
    if (reason < text + lineLength)
    {
        out.AppendText(" '");
        HTTPURL::AppendQuoted(out, reason, (u32)(text + lineLength - reason));
        out.AppendText("'");
    }
}

// `offset` is the first byte wanted, counted from 0, and the open end asks for everything after
// it. CheckPartialContent holds the answer to this: it must start at that byte and reach the end.
void HTTPRequest::BuildRangeHeader(String &out, u32 offset)
{
    out.Format("Range: bytes=%u-\r\n", offset);
}

// Both values are cleared first, so an empty one means the answer did not give it. They are read
// as sent, since AppendIfRange sends them back and needs the quotes and the "W/" mark unchanged.
void HTTPRequest::ReadValidators(const String &headers, Validators &out)
{
    out.eTag.Clear();
    out.lastModified.Clear();
    const s32 eTag = FindField(headers, "ETag", 0);
    if (eTag >= 0)
        ReadValueAt(headers, (u32)eTag, out.eTag, true);
    const s32 lastModified = FindField(headers, "Last-Modified", 0);
    if (lastModified >= 0)
        ReadValueAt(headers, (u32)lastModified, out.lastModified, true);
}

// Compares only what the first answer gave. A validator that has since gone missing counts as a
// difference, one that is new is ignored, and if the first answer had none the result is true.
// `why` may be null; it names the first difference, with ETag looked at before Last-Modified.
bool HTTPRequest::IsSameVersion(const Validators &first, const Validators &answer, String *why)
{
    const struct
    {
        const char *name;
        const String &first;
        const String &answer;
    } fields[] = {{"ETag", first.eTag, answer.eTag},
                  {"Last-Modified", first.lastModified, answer.lastModified}};
    for (const auto &field : fields)
    {
        if (field.first.IsEmpty() || SameBytes(field.answer, field.first))
            continue;
        if (why)
        {
            why->Clear();
            if (field.answer.IsEmpty())
            {
                why->AppendText("it has no ");
                why->AppendText(field.name);
                why->AppendText(" where the first answer had '");
            }
            else
            {
                why->AppendText("its ");
                why->AppendText(field.name);
                why->AppendText(" '");
                HTTPURL::AppendQuoted(*why, field.answer.GetBuffer(), field.answer.GetCharCount());
                why->AppendText("' differs from the first answer's '");
            }
            HTTPURL::AppendQuoted(*why, field.first.GetBuffer(), field.first.GetCharCount());
            why->AppendText("'");
        }
        return false;
    }
    return true;
}

// If-Range allows no weak entity tag, so one that begins with "W/" gives way to the Last-Modified
// value. With neither at hand, AppendLine writes nothing. A server whose file has changed then
// answers 200 with the whole body, which ReadHeaders marks as restarted.
void HTTPRequest::AppendIfRange(String &out, const Validators &first)
{
    const bool strong = !first.eTag.IsEmpty() && !first.eTag.BeginsWith(String("W/"));
    AppendLine(out, "If-Range: ", strong ? first.eTag : first.lastModified, false);
}

// Any other status makes ReadHeaders end the transfer. Passing here is not the last word: 206 must
// still agree with the range asked for, and a resume takes no 204.
bool HTTPRequest::IsAcceptedStatus(u32 code)
{
    return code == 200 || code == 204 || code == 206 || IsRedirectStatus(code);
}

// The message ReadHeaders gives for other 3xx codes names these three, so the two must change
// together.
bool HTTPRequest::IsRedirectStatus(u32 code)
{
    return code == 301 || code == 302 || code == 307;
}

// Looks at the first field of that name only, and cuts its value at the first ";" and strips its
// quotes. Use ReadValidators where the exact bytes matter.
bool HTTPRequest::FindHeaderValue(const String &headers, const char *name, String &value)
{
    const s32 at = FindField(headers, name, 0);
    return at >= 0 && ReadValueAt(headers, (u32)at, value);
}

bool HTTPRequest::ReadContentRange(const String &headers, u32 &first, u32 &last, u32 &total, bool &totalKnown)
{
    const s32 at = FindField(headers, "Content-Range", 0);
    String value;
    if (at < 0 || !ReadValueAt(headers, (u32)at, value) || value.GetCharCount() < 6 ||
        strncasecmp(value.GetBuffer(), "bytes ", 6) != 0)
        return false;
    const char *begin = value.GetBuffer() + 6;
    const char *end = value.GetBuffer() + value.GetCharCount();
    while (begin < end && *begin == ' ')
        ++begin;
    const char *dash = (const char *)std::memchr(begin, '-', (size_t)(end - begin));
    // The search for "/" starts at the dash, so the two can only be found in the right order.
    const char *slash = dash ? (const char *)std::memchr(dash, '/', (size_t)(end - dash)) : nullptr;
    if (!slash || !ReadDecimal(begin, dash, first) || !ReadDecimal(dash + 1, slash, last) || last < first)
        return false;
    totalKnown = !(end - slash == 2 && slash[1] == '*');
    return !totalKnown || ReadDecimal(slash + 1, end, total);
}

// `kind` decides which output is used: `text` for cookies, Last-Modified and ETag, `number` for
// the content length. The status and transfer coding kinds answer by the return value alone and
// touch neither, so the pointer a kind uses must not be null.
bool HTTPRequest::ParseResponseHeader(const String &headers, u32 kind, String *text, u32 *number)
{
    switch (kind)
    {
    case kHeaderStatus:
    {
        u32 code = 0;
        return ReadStatusCode(headers, code) && IsAcceptedStatus(code);
    }
    case kHeaderCookies:
    {
        String value;
        u32 from = 0;
        for (s32 at; (at = FindField(headers, "Set-Cookie", from)) >= 0; from = (u32)at)
        {
            // ReadValueAt stops at the first ";", which drops the attributes. "a=1; Path=/" and
            // "b=2" together give "a=1; b=2; ".
            if (ReadValueAt(headers, (u32)at, value))
            {
                text->Append(value);
                text->AppendText("; ");
            }
        }
        // `text` is added to and never cleared here, so this means that a cookie was found only if
        // the caller passed it in empty.
        return !text->IsEmpty();
    }
    case kHeaderContentLength:
    {
        const LengthField field = ReadContentLength(headers, *number, nullptr);
        // An unreadable length still returns true, with the largest u32 as its number, so that a
        // caller can tell it from a missing field.
        if (field == kLengthUnreadable)
            *number = 0xFFFFFFFFu;
        return field != kLengthAbsent;
    }
    case kHeaderLastModified:
        return FindHeaderValue(headers, "Last-Modified", *text);
    case kHeaderETag:
        return FindHeaderValue(headers, "ETag", *text);
    case kHeaderTransferCoding:
    {
        String value;
        // The whole value has to be "chunked"; a list such as "gzip, chunked" does not count.
        return FindHeaderValue(headers, "Transfer-Encoding", value) &&
               value.Compare(String("chunked"), false) == 0;
    }
    default:
        return false;
    }
}
