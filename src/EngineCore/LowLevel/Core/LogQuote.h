// Outside bytes made safe to quote in a log line: escaped and cut to a bounded length.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

// A run of bytes that came from outside (a server's answer or header, a URL, a peer's
// name, a pack entry's name, a script's error) as one printable text for a log line:
// every control byte (C0, DEL), every C1 control (U+0080 to U+009F, which terminals obey
// in UTF-8 as well) and every byte that is not part of well-formed UTF-8 is written as
// "\n", "\r", "\t" or "\xHH"; well-formed UTF-8 and printable ASCII stay as they are (a
// backslash too). A run longer than the room is cut and ends with a mark saying how many
// of its bytes were left out, "... (299,800 more bytes)". NULs are escaped like any
// control, so a run of known length is quoted whole, past its NULs.
//
// Use it where the printf forms of the log take a "%s" of outside bytes:
//     Log::WarningF(kLogLoading, "incomplete XML : %s", LogQuote(errorText).GetText());
// The quote lives until the end of the statement; it allocates nothing and may be used on
// any thread.
class LogQuote
{
  public:
    // The longest text of a quote, mark included (NUL excluded).
    static constexpr u32 kMaxLength = 1024;

    // `size` bytes at `bytes` (null gives the empty text).
    LogQuote(const void *bytes, u64 size);
    // The text up to its NUL (null gives the empty text).
    explicit LogQuote(const char *text);
    // Every byte of the String, NULs included.
    explicit LogQuote(const String &text);

    const char *GetText() const { return text; }
    u32 GetLength() const { return length; }

    // Writes the escaped bytes into `out` with a NUL and returns the length written
    // without it: at most outSize - 1 characters, the mark included when the run does not
    // fit. The log writer uses it for every line that is not plain printable ASCII, with
    // `keepTabs`: a tab can neither start a line nor begin a terminal's control sequence,
    // and the engine's own lines lay out columns with tabs. `more` counts bytes of the run
    // that follow the `size` given and are not given (a writer that prepared only the start
    // of a long run): with any, the text is cut and its mark counts them too.
    static u32 Write(const void *bytes, u64 size, char *out, u32 outSize, bool keepTabs = false,
                     u64 more = 0);

  private:
    char text[kMaxLength + 1];
    u32 length;
};
