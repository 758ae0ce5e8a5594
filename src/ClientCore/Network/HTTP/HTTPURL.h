// HTTPURL: how a URL splits into its host, port and scheme, for the HTTP client and the
// network manager alike, and the escape of what a request line or header must not carry.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace HTTPURL
{
// `https` is whether the URL starts with "https" in any letter case. The host runs from
// after the first "://" (or from the start) to the next "/" or the end; a ":" inside it
// ends the host and starts the port, read as `ParseNumber` reads it. Without one the port
// is 443 with `https` and 80 without. True when no "/" follows the host.
bool Split(const String &url, String &host, u32 &port, bool &https);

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
} // namespace HTTPURL
