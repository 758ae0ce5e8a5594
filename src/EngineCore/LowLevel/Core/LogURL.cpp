// URLs for the log: user information masked as "***", then quoted as LogQuote quotes.
#include "EngineCore/LowLevel/Core/LogURL.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
const char kMask[] = "***";

bool IsSlash(char c)
{
    return c == '/' || c == '\\';
}

// Where the masked text goes: as much as the room holds, and the whole length counted.
struct Sink
{
    char *out;
    u64 room;
    u64 whole;

    void Put(const char *from, const char *to)
    {
        const u64 count = u64(to - from);
        if (whole < room)
            std::memcpy(out + whole, from, room - whole < count ? room - whole : count);
        whole += count;
    }
    void PutMask() { Put(kMask, kMask + sizeof(kMask) - 1); }
};

// The last "@" of [begin, end), or null.
const char *FindLastAt(const char *begin, const char *end)
{
    for (const char *p = end; p > begin; --p)
        if (p[-1] == '@')
            return p - 1;
    return nullptr;
}

// What stands before the last "@" of [begin, end) reads "***"; returns where the rest starts.
const char *PutUserInfo(Sink &sink, const char *begin, const char *end)
{
    const char *at = FindLastAt(begin, end);
    if (!at)
        return begin;
    if (at > begin)
        sink.PutMask();
    return at;
}

// A run of a path, or of a reference without a scheme: what stands before its last "@" is
// user information for whoever reads the run as an authority, as a resolver may.
void PutRun(Sink &sink, const char *begin, const char *end)
{
    sink.Put(PutUserInfo(sink, begin, end), end);
}

// The authority: its user information, and a port that is no number, which is most likely
// the start of a password cut short by a "/" it should have escaped. A port ends at a "\",
// which browsers read as the path's start.
void PutAuthority(Sink &sink, const char *begin, const char *end)
{
    const char *rest = PutUserInfo(sink, begin, end);
    const char *host = rest < end && *rest == '@' ? rest + 1 : rest;
    // An IPv6 address in brackets holds colons of its own.
    const char *close =
        host < end && *host == '[' ? static_cast<const char *>(std::memchr(host, ']', end - host)) : nullptr;
    const char *from = close ? close : host;
    const char *colon = static_cast<const char *>(std::memchr(from, ':', end - from));
    const char *portEnd = colon ? colon + 1 : end;
    while (portEnd < end && *portEnd != '\\')
        ++portEnd;
    bool number = true;
    for (const char *p = colon ? colon + 1 : end; p < portEnd; ++p)
        number = number && *p >= '0' && *p <= '9';
    if (number)
    {
        sink.Put(rest, end);
        return;
    }
    sink.Put(rest, colon + 1);
    sink.PutMask();
    sink.Put(portEnd, end);
}
} // namespace

u64 LogURL::Mask(const void *bytes, u64 size, char *out, u64 outSize)
{
    Sink sink = {out, out ? outSize : 0, 0};
    if (!bytes)
        return 0;
    const char *text = static_cast<const char *>(bytes);
    const char *end = text + size;
    // An "@" in the query or the fragment is no user information.
    const char *masked = text;
    while (masked < end && *masked != '?' && *masked != '#')
        ++masked;
    // A scheme ends at the first "://" before any "/" or "\"; a reference without one that
    // starts with two slashes is scheme-relative.
    const char *authority = nullptr;
    for (const char *p = text; p + 3 <= masked && !IsSlash(*p); ++p)
    {
        if (p[0] == ':' && p[1] == '/' && p[2] == '/')
        {
            authority = p + 3;
            break;
        }
    }
    if (!authority && masked - text >= 2 && IsSlash(text[0]) && IsSlash(text[1]))
        authority = text + 2;
    const char *p = text;
    if (authority)
    {
        const char *authorityEnd = authority;
        while (authorityEnd < masked && *authorityEnd != '/')
            ++authorityEnd;
        sink.Put(text, authority);
        PutAuthority(sink, authority, authorityEnd);
        p = authorityEnd;
    }
    while (p < masked)
    {
        if (IsSlash(*p))
        {
            sink.Put(p, p + 1);
            ++p;
            continue;
        }
        const char *runEnd = p;
        while (runEnd < masked && !IsSlash(*runEnd))
            ++runEnd;
        PutRun(sink, p, runEnd);
        p = runEnd;
    }
    sink.Put(masked, end);
    return sink.whole;
}

u32 LogURL::Write(const void *bytes, u64 size, char *out, u32 outSize)
{
    // A quote of n characters takes at most n bytes: the start of the masked text is enough,
    // the rest only counted for the mark.
    char start[LogQuote::kMaxLength + 1];
    const u64 room = outSize < sizeof(start) ? outSize : sizeof(start);
    const u64 whole = Mask(bytes, size, start, room);
    const u64 given = whole < room ? whole : room;
    return LogQuote::Write(start, given, out, outSize, false, whole - given);
}

LogURL::LogURL(const void *bytes, u64 size)
{
    length = Write(bytes, size, text, sizeof(text));
}

LogURL::LogURL(const char *url) : LogURL(url, url ? std::strlen(url) : 0) {}

LogURL::LogURL(const String &url) : LogURL(url.GetBuffer(), url.GetCharCount()) {}
