// The text operations of the string package that its script functions and their native
// callbacks share, so both give the same texts. A text is a C string; null is no text (a
// value that is neither a string nor a number).
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace AIScriptString
{
// The arguments of a format, read by position from 0: each conversion takes the next one.
// A position past the caller's arguments reads 0 and no text.
class FormatArguments
{
  public:
    virtual f32 Number(u32 position) const = 0;
    virtual const char *Text(u32 position) const = 0;

  protected:
    ~FormatArguments() = default;
};
// A printf-style format: flags, two width digits, a "." and two precision digits, then a
// conversion of c d i o u x X e E f g G s. A third digit, a directive longer than the bound,
// and any other conversion each log a warning on the scripting channel, append nothing
// and use up their argument; a "%" at the very end adds nothing.
void Format(const char *format, const FormatArguments &arguments, String &out);

// Both lengths counted with their terminator, 0 for no text: no pattern is found
// everywhere, "" in every text that is not absent, and equal lengths need equal texts.
bool Contains(const char *text, const char *pattern);
// "0x" and hexadecimal digits, clamped to 32 bits, or a decimal number with an optional
// exponent and nothing else; false otherwise.
bool ToNumber(const char *text, f32 &value);
// The bytes of a sub-string of the text: a negative start counts from the end (and stops at
// 0), and a length beyond the rest of the text gives the rest. False, for the empty text,
// when the text is empty, the length is not positive or the start is not below the length.
bool SubString(const char *text, s64 start, s64 length, size_t &offset, size_t &count);
// Reverse, ChangeCase, Replace, EncodeBase64 and Explode look at the thread's
// InterruptScope as they go over a long text: one that ends them gives up, and `out` holds
// no result then (Explode keeps the pieces it appended).
// The bytes in reverse order, at any length.
void Reverse(const char *text, String &out);
// The byte cases of the C locale, whatever locale the process runs in.
void ChangeCase(const char *text, bool upper, String &out);
// Every occurrence of `what` replaced by `with`.
void Replace(const char *text, const char *what, const char *with, String &out);
// Eight lower-case hexadecimal digits of the CRC-32.
void Crc32(const char *text, char (&digits)[9]);
// Base64 of the bytes, or of the bytes the text writes in hexadecimal pairs (an odd count
// gives "").
void EncodeBase64(const char *text, bool hexadecimal, String &out);
// The pieces between delimiters appended to the table; false, adding nothing, for no table,
// an empty text or delimiter, a text without the delimiter, and pieces that would take the
// table's value past its bounds (AIVariable::kMaxItems, kMaxText).
bool Explode(const char *text, AIVariable::Table *table, const char *delimiter);
} // namespace AIScriptString
