// A URL for a log line: its user information (a password, often) shown as "***", then quoted.
#pragma once

#include "EngineCore/LowLevel/Core/LogQuote.h"

class String;

// Every URL the player logs or prints goes through this one writer, whatever the form of
// the reference, before or after it is resolved, so that no password reaches a log. What is
// masked, in the text before its query or fragment (the first "?" or "#"; an "@" there is
// no user information and stays):
// - the authority, after a scheme's "://" or after a leading "//" (scheme-relative; either
//   "/" may be a "\" there, as browsers read it) up to the first "/" (as requests read it):
//   everything before its last "@" reads "***", and so does a port that is no number (a
//   password that a "/" it should have escaped cut short: "http://user:pa/ss@host/");
// - every other run between two "/" or "\" (a relative reference resolves into a path, and
//   one without a scheme, "user:password@host/pack.qmk", starts with its user information):
//   everything before its last "@" reads "***".
// The masked text is then quoted as LogQuote quotes outside bytes: controls escaped, cut
// with its mark past LogQuote::kMaxLength characters.
//
//     Log::MessageF(kLogLoading, "Loading %s", LogURL(url).GetText());
//
// Like LogQuote, it lives until the end of the statement, allocates nothing and may be used
// on any thread.
class LogURL
{
  public:
    // `size` bytes at `bytes` (null gives the empty text).
    LogURL(const void *bytes, u64 size);
    // The text up to its NUL (null gives the empty text).
    explicit LogURL(const char *url);
    // Every byte of the String.
    explicit LogURL(const String &url);

    const char *GetText() const { return text; }
    u32 GetLength() const { return length; }

    // Writes the masked URL into `out`, at most `outSize` bytes and no NUL, and returns the
    // length of the whole masked text: with no room it only measures it. For texts that are
    // quoted with others (an environment document), or not quoted at all.
    static u64 Mask(const void *bytes, u64 size, char *out, u64 outSize);
    // Writes the masked URL quoted into `out` with a NUL, as LogQuote::Write does (the mark
    // counts the masked text's bytes left out), and returns the length written without it.
    static u32 Write(const void *bytes, u64 size, char *out, u32 outSize);

  private:
    char text[LogQuote::kMaxLength + 1];
    u32 length;
};
