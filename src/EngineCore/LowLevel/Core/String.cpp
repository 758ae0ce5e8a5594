// String: construction, assignment, editing, comparison, formatting and conversions.
#include "EngineCore/LowLevel/Core/String.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/CLocale.h"
#include "EngineCore/LowLevel/Core/StringManager.h"

namespace
{
// Keeps text in a buffer from StringManager with a length that counts the closing NUL, so "abc"
// has length 4; a cleared String has length 0 and no buffer. Edits that change the length first
// try to resize in place; when that is refused they fill a new buffer and pass it to Adopt, which
// gives the old one back. A borrowed String points at the caller's bytes, which are neither
// written nor freed here. An edit that would be too long or gets no memory leaves the text as it
// was, except that TakeOwnership then empties it.
const u32 kMaxLength = 0xFFFFFFFFu;

// Character classes and case of the C locale, whatever locale the process runs in.
inline bool IsDigit(u8 c)
{
    return c >= '0' && c <= '9';
}
inline u8 ToUpper(u8 c)
{
    return c >= 'a' && c <= 'z' ? u8(c - 'a' + 'A') : c;
}

// The sum of two lengths, or 0 when it does not fit a u32 length field.
inline u32 AddLengths(u64 a, u64 b)
{
    // 0 can stand for failure because each caller passes at least one nonzero length.
    return a + b <= kMaxLength ? u32(a + b) : 0;
}

// Gives 1 for the value 0 and 2 for 255 in radix 16. The radix must be 2 or more: with 1 the loop
// would not end.
u32 CountDigits(u32 value, u32 radix)
{
    u32 digits = 1;
    while (value >= radix)
    {
        value /= radix;
        ++digits;
    }
    return digits;
}

// Writes exactly the given number of characters and no NUL. The number has to come from
// CountDigits for the same value and radix, or leading digits would be lost.
void WriteDigits(char *out, u32 value, u32 radix, u32 digits)
{
    // Most significant digit first, produced from the end.
    for (u32 i = digits; i-- > 0;)
    {
        out[i] = "0123456789abcdef"[value % radix];
        value /= radix;
    }
}

// The text to number rule of the C library's strtoul on a 32-bit system: digits of the
// base after an optional '-' (the caller has checked them); a magnitude beyond 32 bits
// gives the largest u32, otherwise a '-' negates modulo 2^32.
u32 ParseUInt32(const char *text, u32 count, u32 base)
{
    u32 i = 0;
    bool negative = false;
    if (i < count && text[i] == '-')
    {
        negative = true;
        ++i;
    }
    if (base == 16 && i + 1 < count && text[i] == '0' && text[i + 1] == 'x')
        i += 2;
    u64 magnitude = 0;
    for (; i < count; ++i)
    {
        const u8 c = u8(text[i]);
        const u32 digit = IsDigit(c) ? c - '0' : (ToUpper(c) - 'A' + 10);
        magnitude = magnitude * base + digit;
        // Tested after each digit, so magnitude cannot overflow its 64 bits: it reaches at most
        // 0xFFFFFFFF * 16 + 15 before the return.
        if (magnitude > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    // "-5" gives 0xFFFFFFFB, which ToInt's cast turns into -5.
    return negative ? u32(0u - u32(magnitude)) : u32(magnitude);
}

bool IsHexDigit(u8 c)
{
    return IsDigit(c) || (ToUpper(c) >= 'A' && ToUpper(c) <= 'F');
}
} // namespace

char *String::AllocBuffer(u32 newLength)
{
    return StringManager::GetInstance()->Alloc(newLength);
}

// The old buffer goes back here, so the caller must already have copied what it needs from it.
// Free is given the old length too, which is why length changes only afterwards.
void String::Adopt(u32 newLength, char *buffer)
{
    if (length && !borrowed)
        StringManager::GetInstance()->Free(length, data);
    length = newLength;
    borrowed = false;
    data = buffer;
}

// A borrowed text is never resized or written in place: every change takes a new buffer.
bool String::CanResizeInPlace(u32 newLength) const
{
    return !borrowed &&
           (newLength == length || StringManager::GetInstance()->CanResize(length, data, newLength));
}

bool String::ResizeInPlace(u32 newLength)
{
    if (borrowed)
        return false;
    // length changes only after the manager has agreed, so a refusal leaves the String intact for
    // the caller's copying path.
    if (newLength != length && !StringManager::GetInstance()->Resize(length, data, newLength))
        return false;
    length = newLength;
    return true;
}

// Makes the String hold `count` bytes of `text` and a NUL. `text` may lie in this String's
// own buffer: a kept buffer moves the bytes in place, a new one gets them copied before the
// old one is given back.
void String::AssignBytes(const char *text, u32 count)
{
    if (count == 0)
    {
        Clear();
        return;
    }
    // There is no room for the NUL: count + 1 would wrap to 0.
    if (count == kMaxLength)
        return;
    // A buffer that shrinks keeps its old bytes usable until the text has moved.
    const u32 newLength = count + 1;
    // A growing buffer needs its room before the bytes move. A shrinking one is only asked about
    // here and cut further down, as text may lie in the part to be given up.
    if (newLength < length ? CanResizeInPlace(newLength) : ResizeInPlace(newLength))
    {
        std::memmove(data, text, count);
        data[count] = 0;
        // Cuts a shrinking buffer to size; after growth length already equals newLength and
        // nothing happens.
        ResizeInPlace(newLength);
        return;
    }
    char *buffer = AllocBuffer(count + 1);
    if (!buffer)
        return;
    std::memcpy(buffer, text, count);
    buffer[count] = 0;
    Adopt(count + 1, buffer);
}

// Null and empty text take no buffer. Text that is too long, or a failed allocation, also gives an
// empty String.
String::String(const char *text) : length(0), borrowed(false), data(nullptr)
{
    if (!text || !*text)
        return;
    const size_t count = std::strlen(text);
    if (count >= kMaxLength)
        return;
    char *buffer = AllocBuffer(u32(count) + 1);
    if (!buffer)
        return;
    std::memcpy(buffer, text, count + 1);
    length = u32(count) + 1;
    data = buffer;
}

String &String::operator=(String &&other) noexcept
{
    if (this != &other)
    {
        Clear();
        length = other.length;
        borrowed = other.borrowed;
        data = other.data;
        // other must let go of the buffer, or two Strings would hold it and could both give it
        // back.
        other.length = 0;
        other.borrowed = false;
        other.data = nullptr;
    }
    return *this;
}

void String::Clear()
{
    if (length && !borrowed)
        StringManager::GetInstance()->Free(length, data);
    length = 0;
    borrowed = false;
    data = nullptr;
}

// Copies nothing: text must stay alive and unchanged while it is borrowed, and must not lie in
// out's own buffer, which is cleared first. The const_cast leads to no write, because
// ResizeInPlace refuses a borrowed text and ReplaceChar copies it first.
String &String::Borrow(String &out, const char *text)
{
    out.Clear();
    if (!text)
        return out;
    const size_t count = std::strlen(text);
    if (count >= kMaxLength)
        return out;
    out.length = u32(count) + 1;
    out.borrowed = true;
    out.data = const_cast<char *>(text);
    return out;
}

void String::TakeOwnership()
{
    if (!borrowed)
        return;
    const u32 count = GetCharCount();
    char *buffer = AllocBuffer(count + 1);
    if (buffer)
    {
        std::memcpy(buffer, data, count);
        buffer[count] = 0;
    }
    // Without a buffer the String becomes empty and no longer refers to the borrowed text.
    Adopt(buffer ? count + 1 : 0, buffer);
}

String String::FromInt(s32 value)
{
    String result;
    // Negating as unsigned also works for -2147483648, whose magnitude 2147483648 does not fit an
    // s32.
    const u32 magnitude = value < 0 ? 0u - u32(value) : u32(value);
    const u32 digits = CountDigits(magnitude, 10);
    const u32 sign = value < 0 ? 1 : 0;
    char *buffer = AllocBuffer(sign + digits + 1);
    if (!buffer)
        return result;
    // Written in any case: for 42 sign is 0 and the first digit overwrites it, for -42 the digits
    // start one place further on.
    buffer[0] = '-';
    WriteDigits(buffer + sign, magnitude, 10, digits);
    buffer[sign + digits] = 0;
    result.length = sign + digits + 1;
    result.data = buffer;
    return result;
}

String String::FromUInt(u32 value, u32 radix)
{
    String result;
    if (radix < 2 || radix > 16)
        return result;
    const u32 digits = CountDigits(value, radix);
    char *buffer = AllocBuffer(digits + 1);
    if (!buffer)
        return result;
    WriteDigits(buffer, value, radix, digits);
    buffer[digits] = 0;
    result.length = digits + 1;
    result.data = buffer;
    return result;
}

String String::FromFloat(float value)
{
    // "%f" of the largest float has 39 integer digits, a sign, a point and 6 decimals.
    char text[64];
    {
        // "%f" takes its decimal point from the locale, and ToFloat accepts only '.'. The inner
        // block ends the scope as soon as the text is printed.
        CLocale::Scope cLocale;
        std::snprintf(text, sizeof(text), "%f", double(value));
    }
    return String(text);
}

String String::Left(const String &source, u32 count)
{
    String result;
    const u32 available = source.GetCharCount();
    result.AssignBytes(source.data, count < available ? count : available);
    return result;
}

String String::Concat(const String &a, const String &b)
{
    String result;
    const u32 countA = a.IsEmpty() ? 0 : a.length - 1;
    const u32 countB = b.IsEmpty() ? 0 : b.length - 1;
    // A sum that does not fit a length gives an empty result, not a shortened one.
    const u32 newLength = AddLengths(u64(countA) + countB, 1);
    if (countA + u64(countB) == 0 || newLength == 0)
        return result;
    char *buffer = AllocBuffer(newLength);
    if (!buffer)
        return result;
    if (countA)
        std::memcpy(buffer, a.data, countA);
    if (countB)
        std::memcpy(buffer + countA, b.data, countB);
    buffer[countA + countB] = 0;
    result.length = newLength;
    result.data = buffer;
    return result;
}

String String::ConcatCString(const String &a, const char *b)
{
    String result(a);
    result.AppendText(b);
    return result;
}

void String::AssignText(const char *text)
{
    if (!text || !*text)
    {
        Clear();
        return;
    }
    const size_t count = std::strlen(text);
    if (count < kMaxLength)
        AssignBytes(text, u32(count));
}

void String::Assign(const String &other)
{
    if (&other == this)
        return;
    if (other.IsEmpty())
        Clear();
    else
        AssignBytes(other.data, other.length - 1);
}

void String::AppendChar(char c)
{
    const u32 count = GetCharCount();
    const u32 newLength = AddLengths(count, 2);
    if (newLength == 0)
        return;
    if (length && ResizeInPlace(newLength))
    {
        data[count] = c;
        data[count + 1] = 0;
        return;
    }
    char *buffer = AllocBuffer(newLength);
    if (!buffer)
        return;
    if (count)
        std::memcpy(buffer, data, count);
    buffer[count] = c;
    buffer[count + 1] = 0;
    Adopt(newLength, buffer);
}

void String::AppendBytes(u32 count, const void *bytes)
{
    // A first byte of 0 counts as empty text, whatever count says; later zeros are copied like
    // other bytes.
    if (count == 0 || !bytes || *static_cast<const char *>(bytes) == 0)
        return;
    const u32 current = GetCharCount();
    const u32 newLength = AddLengths(u64(current) + count, 1);
    if (newLength == 0)
        return;
    // Appending a String to itself is safe: in place the new bytes land behind the old
    // ones, and a new buffer is filled before the old one goes.
    if (length && ResizeInPlace(newLength))
    {
        std::memmove(data + current, bytes, count);
        data[current + count] = 0;
        return;
    }
    char *buffer = AllocBuffer(newLength);
    if (!buffer)
        return;
    if (current)
        std::memcpy(buffer, data, current);
    std::memcpy(buffer + current, bytes, count);
    buffer[current + count] = 0;
    Adopt(newLength, buffer);
}

void String::Append(const String &other)
{
    if (!other.IsEmpty())
        AppendBytes(other.length - 1, other.data);
}

void String::AppendText(const char *text)
{
    if (!text || !*text)
        return;
    const size_t count = std::strlen(text);
    if (count < kMaxLength)
        AppendBytes(u32(count), text);
}

void String::Insert(const String &text, u32 position)
{
    if (text.IsEmpty())
        return;
    if (IsEmpty())
    {
        Assign(text);
        return;
    }
    const u32 count = length - 1;
    const u32 inserted = text.length - 1;
    if (position > count)
        position = count;
    const u32 newLength = AddLengths(length, inserted);
    if (newLength == 0)
        return;
    // The String itself cannot be inserted in place, since the move below would shift bytes that
    // are still to be copied.
    if (&text != this && ResizeInPlace(newLength))
    {
        // The + 1 takes the NUL along. Inserting "XY" into "abcd" at 1 moves "bcd" and its NUL, 4
        // bytes, from 1 to 3 and gives "aXYbcd".
        std::memmove(data + position + inserted, data + position, count - position + 1);
        std::memcpy(data + position, text.data, inserted);
        return;
    }
    char *buffer = AllocBuffer(newLength);
    if (!buffer)
        return;
    std::memcpy(buffer, data, position);
    std::memcpy(buffer + position, text.data, inserted);
    std::memcpy(buffer + position + inserted, data + position, count - position + 1);
    Adopt(newLength, buffer);
}

void String::Erase(u32 position, u32 count)
{
    const u32 characters = GetCharCount();
    if (position >= characters || count == 0)
        return;
    // Compared by subtraction because position + count could pass 32 bits.
    if (count > characters - position)
        count = characters - position;
    const u32 newLength = length - count;
    // Asks first and shrinks last, as the tail has to move while the old length is still held.
    // Erasing 2 characters at 1 from "abcdef" moves "def" and its NUL from 3 to 1 and leaves
    // length 5.
    if (CanResizeInPlace(newLength))
    {
        std::memmove(data + position, data + position + count, characters - position - count + 1);
        ResizeInPlace(newLength);
        return;
    }
    char *buffer = AllocBuffer(newLength);
    if (!buffer)
        return;
    std::memcpy(buffer, data, position);
    std::memcpy(buffer + position, data + position + count, characters - position - count + 1);
    Adopt(newLength, buffer);
}

void String::ReplaceChar(char from, char to)
{
    // A borrowed text is copied even if from does not occur in it. If the copy fails, the String
    // is empty and the loop has nothing to do.
    if (borrowed)
        TakeOwnership();
    const u32 count = GetCharCount();
    for (u32 i = 0; i < count; ++i)
        if (data[i] == from)
            data[i] = to;
}

s32 String::Compare(const String &other, bool caseSensitive) const
{
    if (caseSensitive)
        return std::strcmp(GetBuffer(), other.GetBuffer());
    const u32 countA = GetCharCount();
    const u32 countB = other.GetCharCount();
    const u32 shorter = countA < countB ? countA : countB;
    for (u32 i = 0; i < shorter; ++i)
    {
        // Bytes compare as signed here, so those from 0x80 up sort before ASCII, whereas strcmp
        // places them after it.
        const s8 a = s8(ToUpper(u8(data[i])));
        const s8 b = s8(ToUpper(u8(other.data[i])));
        if (a != b)
            return a < b ? -1 : 1;
    }
    // After a common beginning the shorter text comes first: "ab" against "ABC" gives -1.
    if (countA != countB)
        return countA < countB ? -1 : 1;
    return 0;
}

bool String::Equals(const char *text) const
{
    if (IsEmpty())
        return !text || !*text;
    if (!text)
        return false;
    const size_t count = std::strlen(text);
    return count + 1 == length && std::memcmp(data, text, count) == 0;
}

bool String::BeginsWith(const String &prefix) const
{
    if (prefix.IsEmpty())
        return true;
    if (prefix.length > length)
        return false;
    return std::memcmp(data, prefix.data, prefix.length - 1) == 0;
}

bool String::EndsWith(const String &suffix) const
{
    if (suffix.IsEmpty())
        return true;
    if (suffix.length > length)
        return false;
    // Both lengths include a NUL, so the offset needs no correction: ".txt" in "hello.txt" starts
    // at 10 - 5 = 5.
    return std::memcmp(data + (length - suffix.length), suffix.data, suffix.length - 1) == 0;
}

void String::Format(const char *format, ...)
{
    if (!format)
    {
        Clear();
        return;
    }
    // A buffer of the call's own: bounded, and never shared between threads.
    char text[kFormatBufferSize];
    va_list arguments;
    va_start(arguments, format);
    {
        CLocale::Scope cLocale;
        // Longer output is cut to kFormatBufferSize - 1 characters. The String changes only
        // afterwards, so arguments may point into its own text.
        std::vsnprintf(text, sizeof(text), format, arguments);
    }
    va_end(arguments);
    AssignText(text);
}

bool String::ToFloat(float *out) const
{
    if (IsEmpty())
        return false;
    const u32 count = length - 1;
    // Without out only the set of characters is checked, not their order.
    if (!out)
    {
        for (u32 i = 0; i < count; ++i)
        {
            const u8 c = u8(data[i]);
            if (!IsDigit(c) && c != '.' && c != '+' && c != '-' && c != 'E' && c != 'e')
                return false;
        }
        return true;
    }

    float mantissa = 0.0f;
    float weight = 1.0f;
    u32 exponent = 0;
    bool negative = false;
    bool inFraction = false;
    bool inExponent = false;
    bool negativeExponent = false;
    for (u32 i = 0; i < count; ++i)
    {
        const u8 c = u8(data[i]);
        if (c == '+')
            continue;
        if (c == '-')
        {
            // A '-' after the 'e' belongs to the exponent; before it, one is refused as soon as
            // the mantissa is nonzero.
            if (inExponent)
                negativeExponent = true;
            else if (mantissa != 0.0f)
                return false;
            else
                negative = true;
        }
        else if (c == '.')
        {
            inFraction = true;
            weight = 1.0f;
        }
        else if (c == 'E' || c == 'e')
        {
            inExponent = true;
        }
        else if (IsDigit(c))
        {
            const u32 digit = c - '0';
            if (inExponent)
            {
                // Far beyond any float's range already; stop before the integer overflows.
                if (exponent < 100000)
                    exponent = exponent * 10 + digit;
            }
            else if (inFraction)
            {
                // In "2.5" the weight falls to 0.1 before the 5 is added: 2 + 5 * 0.1.
                weight = weight * 0.1f;
                mantissa = mantissa + float(digit) * weight;
            }
            else
            {
                mantissa = mantissa * 10.0f + float(digit);
            }
        }
        else
        {
            return false;
        }
    }
    // "15e-1" becomes 15 * 10^-1 = 1.5, up to float rounding.
    if (inExponent)
        mantissa = mantissa * powf(10.0f, negativeExponent ? -float(exponent) : float(exponent));
    *out = negative ? -mantissa : mantissa;
    return true;
}

bool String::ToUInt(u32 *out) const
{
    if (IsEmpty())
        return false;
    const u32 count = length - 1;
    // At least one digit has to follow "0x": with count 2 the text is read as decimal and fails at
    // the 'x'. An upper-case 'X' does not make a prefix.
    const bool hex = count >= 3 && data[0] == '0' && data[1] == 'x';
    // ParseUInt32 checks no characters itself, so all of them are checked before it runs, and out
    // stays untouched on false.
    for (u32 i = hex ? 2 : 0; i < count; ++i)
        if (hex ? !IsHexDigit(u8(data[i])) : !IsDigit(u8(data[i])))
            return false;
    if (out)
        *out = ParseUInt32(data, count, hex ? 16 : 10);
    return true;
}

bool String::ToInt(s32 *out) const
{
    if (IsEmpty())
        return false;
    const u32 count = length - 1;
    const bool hex = count >= 3 && data[0] == '0' && data[1] == 'x';
    for (u32 i = hex ? 2 : 0; i < count; ++i)
    {
        const u8 c = u8(data[i]);
        // A '-' passes only as the first character of a decimal number; "-0x10" is read as decimal
        // and refused at the 'x'.
        if (hex ? !IsHexDigit(c) : !(IsDigit(c) || (c == '-' && i == 0)))
            return false;
    }
    if (out)
        *out = s32(ParseUInt32(data, count, hex ? 16 : 10));
    return true;
}

bool String::ToBool(bool *out) const
{
    bool value;
    // Only these two lower-case spellings count; "1" or "True" returns false and leaves out
    // untouched.
    if (Equals("true"))
        value = true;
    else if (Equals("false"))
        value = false;
    else
        return false;
    if (out)
        *out = value;
    return true;
}
