// HTTPURL: the URL split shared by the HTTP client and the network manager.
#include "ClientCore/Network/HTTP/HTTPURL.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/LogQuote.h"

namespace HTTPURL
{
u32 ParseNumber(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    u64 value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (u64)(*p - '0');
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    if (negative && value != 0)
        return 0xFFFFFFFFu;
    return (u32)value;
}

bool Split(const String &url, String &host, u32 &port, bool &https)
{
    https = url.Find("https", 0, String::kEndOfText, false, false) == 0;
    const s32 scheme = url.Find("://", 0, String::kEndOfText, true, false);
    const u32 start = scheme >= 0 ? (u32)scheme + 3 : 0;
    const s32 slash = url.Find("/", start, String::kEndOfText, true, false);
    const u32 end = slash >= 0 ? (u32)slash : url.GetCharCount();
    const s32 colon = start < end ? url.Find(":", start, end, true, false) : -1;
    const char *text = url.GetBuffer();
    host.Clear();
    if (colon < 0)
    {
        if (end > start)
            host.AppendBytes(end - start, text + start);
        port = https ? 443 : 80;
    }
    else
    {
        host.AppendBytes((u32)colon - start, text + start);
        port = ParseNumber(text + colon + 1, text + end);
    }
    return slash < 0;
}

namespace
{
bool IsUnsafe(u8 c, const char *also)
{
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
        out.AppendBytes(i - from, text + from);
        const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
        out.AppendBytes(3, escaped);
        from = i + 1;
    }
    out.AppendBytes(length - from, text + from);
}

void AppendQuoted(String &out, const char *text, u32 length)
{
    // The log's own quoting, with room for kQuoteLimit characters, the longest mark of a
    // cut ("... (18,446,744,073,709,551,615 more bytes)") and the NUL.
    char quoted[kQuoteLimit + 44 + 1];
    const u32 written = LogQuote::Write(text, length, quoted, sizeof(quoted));
    out.AppendBytes(written, quoted);
}
} // namespace HTTPURL
