// HTTPURL: how a URL splits into its host, port and scheme, for the HTTP client and the
// network manager alike, and the escape of what a request line or header must not carry.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace HTTPURL
{
// Where the parts of a URL lie in its text: [scheme "://"] [user information "@"] host
// [":" port] [path] ["?" query] ["#" fragment]. The authority (user information, host and
// port) runs from after the first "://" (or from the start) to the first "/", "?" or "#";
// the user information is what comes before its last "@", and the port follows the first
// ":" of the host. Every user of a URL (requests, redirects, the servers scripts name)
// reads it through this one reading.
struct Parts
{
    u32 authority;
    u32 host;
    u32 hostEnd;
    // After the ":" that starts the port; 0 without one.
    u32 port;
    // The end of the authority: where the path, the query or the fragment starts.
    u32 authorityEnd;
    // Where the query's "?" is; the fragment's place without one.
    u32 query;
    // Where the fragment's "#" is; the length of the text without one.
    u32 fragment;
    bool https;
    bool HasUserInfo() const { return host > authority; }
    bool HasPath() const { return authorityEnd < fragment; }
};
// `https` is whether the URL starts with "https" in any letter case.
void Parse(const char *url, u32 length, Parts &parts);
// The end of the folder of the URL's path: after the path's last "/" (the authority's end
// when the path has none).
u32 FolderEnd(const char *url, const Parts &parts);

// The host and the port of the URL (read as `ParseNumber` reads it; without one 443 with
// `https`, 80 without, or `defaultPort` when it is not 0). True when the URL has no path
// (nothing, a query or a fragment follows the host).
bool Split(const String &url, String &host, u32 &port, bool &https, u32 defaultPort = 0);

// The URL as a request sends it: without its user information and its fragment, neither
// of which a request carries, and with the path "/" when it has none (before its query). A
// log line shows it, as any URL, through LogURL.
String RequestURL(const String &url);

// The decimal number at the start of [begin, end) the way atoi reads it (leading white
// space, a sign, then digits; none gives 0), as a u32: a negative number or one past
// 32 bits gives 0xFFFFFFFF, which no port or length check accepts.
u32 ParseNumber(const char *begin, const char *end);

// Whether the text holds a byte that the request line or a header line must not carry as
// it is: a control character (a carriage return or line feed would end the line and start
// another), or one of `also` (a space ends a part of the request line).
bool HasUnsafeBytes(const char *text, u32 length, const char *also);
// Appends the text with each such byte as '%' and two upper-case hex digits.
void AppendEscaped(String &out, const char *text, u32 length, const char *also);

// Characters of outside text (a status line's reason, a header value, a redirect's target) a
// log line quotes: past them the quote is cut and ends with the log's mark of a cut.
constexpr u32 kQuoteLimit = 64;
// Appends outside text for a log line as the log quotes it (LogQuote): control characters
// and bytes that are not UTF-8 escaped, cut past about kQuoteLimit characters, so that the
// line stays one short line.
void AppendQuoted(String &out, const char *text, u32 length);
// The same for a URL (a redirect's target): its user information masked first (LogURL).
void AppendQuotedURL(String &out, const char *text, u32 length);
} // namespace HTTPURL
