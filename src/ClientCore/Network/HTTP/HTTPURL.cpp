// HTTPURL: the URL split shared by the HTTP client and the network manager.
#include "ClientCore/Network/HTTP/HTTPURL.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace HTTPURL
{
u32 ParseNumber(const char *p, const char *end)
{
    // The six characters skipped are the space and the range from tab to carriage return (tab,
    // line feed, vertical tab, form feed, carriage return). Each read is guarded by p < end, so
    // the text needs no NUL.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    u64 value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (u64)(*p - '0');
        // Testing after each digit means at most 4294967295 enters the next multiplication, so the
        // u64 cannot wrap however many digits follow. "4294967296" leaves the loop at its last
        // digit.
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    // "-0" still gives 0; "-1" gives 0xFFFFFFFF.
    if (negative && value != 0)
        return 0xFFFFFFFFu;
    return (u32)value;
}

void Parse(const char *url, u32 length, Parts &parts)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    parts.https = length >= 5 && lower(url[0]) == 'h' && lower(url[1]) == 't' && lower(url[2]) == 't' &&
                  lower(url[3]) == 'p' && lower(url[4]) == 's';
    // A scheme ends at the first "://" before any "/", "?" or "#": one in a query names
    // no scheme.
    parts.authority = 0;
    for (u32 i = 0; i < length && url[i] != '/' && url[i] != '?' && url[i] != '#'; ++i)
    {
        // The i + 3 <= length test comes before the two look-ahead reads and keeps them inside the
        // text.
        if (url[i] == ':' && i + 3 <= length && url[i + 1] == '/' && url[i + 2] == '/')
        {
            parts.authority = i + 3;
            break;
        }
    }
    parts.authorityEnd = length;
    parts.host = parts.authority;
    for (u32 i = parts.authority; i < length; ++i)
    {
        const char c = url[i];
        if (c == '/' || c == '?' || c == '#')
        {
            parts.authorityEnd = i;
            break;
        }
        if (c == '@')
            parts.host = i + 1;
    }
    parts.hostEnd = parts.authorityEnd;
    parts.port = 0;
    for (u32 i = parts.host; i < parts.authorityEnd; ++i)
    {
        if (url[i] == ':')
        {
            parts.hostEnd = i;
            // A place after a ":" is at least 1, which leaves 0 free to mean no port. "h:" still
            // sets it, so Split then reads an empty number and gives port 0 rather than a default.
            parts.port = i + 1;
            break;
        }
    }
    parts.fragment = length;
    bool query = false;
    for (u32 i = parts.authorityEnd; i < length; ++i)
    {
        if (url[i] == '?' && !query)
        {
            parts.query = i;
            query = true;
        }
        if (url[i] == '#')
        {
            parts.fragment = i;
            // Stopping here leaves a "?" after the "#" to the fragment: "h#a?b" has query and
            // fragment both at 1.
            break;
        }
    }
    if (!query)
        parts.query = parts.fragment;
}

u32 FolderEnd(const char *url, const Parts &parts)
{
    u32 end = parts.query;
    while (end > parts.authorityEnd && url[end - 1] != '/')
        --end;
    return end;
}

bool Split(const String &url, String &host, u32 &port, bool &https, u32 defaultPort)
{
    const char *text = url.GetBuffer();
    Parts parts;
    Parse(text, url.GetCharCount(), parts);
    https = parts.https;
    host.Clear();
    host.AppendBytes(parts.hostEnd - parts.host, text + parts.host);
    // The number is not limited to 16 bits here: "h:70000" gives 70000, so a caller has to check
    // the range.
    if (parts.port)
        port = ParseNumber(text + parts.port, text + parts.authorityEnd);
    else
        port = defaultPort ? defaultPort : https ? 443 : 80;
    // HasPath also holds for a bare query, so the character decides: "h?q" gives true, "h/?q"
    // false. Testing HasPath first avoids reading a character at the end of the text.
    return !parts.HasPath() || text[parts.authorityEnd] != '/';
}

String RequestURL(const String &url)
{
    const char *text = url.GetBuffer();
    Parts parts;
    Parse(text, url.GetCharCount(), parts);
    String out;
    out.AppendBytes(parts.authority, text);
    out.AppendBytes(parts.authorityEnd - parts.host, text + parts.host);
    if (!parts.HasPath() || text[parts.authorityEnd] != '/')
        out.AppendChar('/');
    out.AppendBytes(parts.fragment - parts.authorityEnd, text + parts.authorityEnd);
    return out;
}

namespace
{
// The room of a quote: kQuoteLimit characters, the longest mark of a cut ("... (18,446,744,
// 073,709,551,615 more bytes)") and the NUL.
constexpr u32 kQuoteRoom = kQuoteLimit + 44 + 1;

bool IsUnsafe(u8 c, const char *also)
{
    // The byte has to arrive unsigned: as a signed char, one from 0x80 up would be negative and
    // count as a control character.
    return c < 0x20 || c == 0x7F || (c && std::strchr(also, c));
}
} // namespace

bool HasUnsafeBytes(const char *text, u32 length, const char *also)
{
    for (u32 i = 0; i < length; ++i)
        if (IsUnsafe((u8)text[i], also))
            return true;
    return false;
}

void AppendEscaped(String &out, const char *text, u32 length, const char *also)
{
    static const char kHex[] = "0123456789ABCDEF";
    u32 from = 0;
    for (u32 i = 0; i < length; ++i)
    {
        const u8 c = (u8)text[i];
        if (!IsUnsafe(c, also))
            continue;
        // Plain bytes are appended in runs: from marks the first byte not yet written, and the
        // append after the loop writes the last run. A carriage return comes out as "%0D".
        out.AppendBytes(i - from, text + from);
        const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
        out.AppendBytes(3, escaped);
        from = i + 1;
    }
    out.AppendBytes(length - from, text + from);
}

void AppendQuoted(String &out, const char *text, u32 length)
{
    char quoted[kQuoteRoom];
    const u32 written = LogQuote::Write(text, length, quoted, sizeof(quoted));
    out.AppendBytes(written, quoted);
}

void AppendQuotedURL(String &out, const char *text, u32 length)
{
    char quoted[kQuoteRoom];
    const u32 written = LogURL::Write(text, length, quoted, sizeof(quoted));
    out.AppendBytes(written, quoted);
}
} // namespace HTTPURL
