// XMLText: the character scanners of the XML parser, over a text that ends at a given
// pointer.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

// Every scanner reads the characters from its start up to `end` and never past it; a text
// held in a C string passes its NUL's position as `end`. Scanners that search return
// `end` when they find nothing, and null for a null start. The escape arguments are the
// parser's escape character, 0 for none.
class XMLText
{
  public:
    // The scans for the '<' that ends character data and for the quote that ends an
    // attribute value always take the backslash as an escape, whatever the options say;
    // the writer keeps to the same rule so that what it writes reads back.
    static const char kTextEscape = '\\';

    // The first character that is not white space in the C library's sense (space, tab,
    // line feed, vertical tab, form feed, carriage return).
    static const char *SkipBlanks(const char *p, const char *end);
    // The first `c`. An escape character hides the character after it.
    static const char *ScanTo(const char *p, const char *end, char c, char escape);
    // The first character that occurs in `set`. An escape character is never a match
    // itself unless it follows another skipped escape character; the character after a
    // skipped escape character is tested as any other.
    static const char *ScanToAny(const char *p, const char *end, const char *set, char escape);
    // 0 when n characters of `s` equal the first n of `pattern` ignoring case; else 1 when
    // the differing byte of `s` is greater (as a signed byte), -1 otherwise (also when `s`
    // ends first). Escape characters of `s` are skipped without being compared.
    static s32 CompareN(const char *s, const char *end, const char *pattern, u32 n, char escape);
    // The first position where CompareN is 0; no match is tried at an escape character.
    static const char *Find(const char *s, const char *end, const char *pattern, u32 n, char escape);
    // Find with the whole of the NUL-terminated pattern.
    static const char *FindZ(const char *s, const char *end, const char *pattern, char escape);
    // The characters of `text` before `end` and before a NUL (a null `end`: before the NUL
    // only); a nonzero `c` is dropped under the escape rule of ScanToAny.
    static u32 CountChars(char c, const char *text, const char *end);
    // Copies what CountChars counts into `out` and terminates it with a NUL.
    static void CopyChars(char *out, char c, const char *text, const char *end);
    // `out` = [start, end) less the tabs, carriage returns and line feeds at both ends;
    // a result of spaces only is empty; `trimSpaces` then also removes the outer spaces.
    static void Extract(const char *start, const char *end, String &out, bool trimSpaces);
    // The bounds Extract keeps of [start, end); `*start == *end` for an empty result.
    static void TrimRange(const char **start, const char **end, bool trimSpaces);
};
