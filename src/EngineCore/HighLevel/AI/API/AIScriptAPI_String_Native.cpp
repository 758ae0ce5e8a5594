// The native callbacks of the string package: each gives what its script function of the
// same name gives, through the text operations both share. A text argument is a string's
// characters or a number's "%g" text; any other value is no text. Text results are copies
// in the plug-in string ring.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/LowLevel/Core/HMACSHA1.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/SHA1.h"

using NativeCallback::Arguments;

namespace
{
// Gives true for an absent text as well as for "": the null test comes first, so the character is
// read only when there is a text.
int StringIsEmpty(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const char *text = Arguments(count, arguments).Text(0);
    return NativeCallback::Boolean(results[0], !text || !*text);
}

int StringGetLength(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const char *text = Arguments(count, arguments).Text(0);
    // An absent text counts 0, since strlen must not be given null. An f32 holds whole numbers
    // exactly up to 16,777,216; a longer text gives a rounded length.
    return NativeCallback::Number(results[0], text ? f32(std::strlen(text)) : 0.0f);
}

// A transformation of one text into a String.
template <void (*transform)(const char *, String &)>
int StringTransform(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    String out;
    // The transform gets its text unchecked, null included, so each function used as the template
    // argument must cope with an absent text itself.
    transform(Arguments(count, arguments).Text(0), out);
    return NativeCallback::Text(results[0], out);
}

// Fixes the case at compile time, which leaves the two-parameter signature that StringTransform
// takes.
template <bool upper> void ChangeCase(const char *text, String &out)
{
    AIScriptString::ChangeCase(text, upper, out);
}

// One of the String codings, applied to a copy of the text.
template <void (String::*code)()> void Coding(const char *text, String &out)
{
    // The coding takes no parameters and rewrites its own String, so `out` must hold the text
    // before the call.
    out = text;
    (out.*code)();
}

// Turns a digest function that returns its String into the out-parameter form StringTransform
// takes.
template <String (*digest)(const String &)> void Digest(const char *text, String &out)
{
    out = digest(String(text));
}

int StringCompare(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const char *first = a.Text(0), *second = a.Text(1);
    // strcmp must not be given null, so an absent text compares as "" and equals it. Only the sign
    // of the result has a meaning; its size may differ between C libraries.
    return NativeCallback::Number(results[0], f32(std::strcmp(first ? first : "", second ? second : "")));
}

int StringContains(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Boolean(results[0], AIScriptString::Contains(a.Text(0), a.Text(1)));
}

int StringReplace(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    String out;
    // When nothing is replaced, `out` can still be a view of argument 0's characters, so it must
    // not outlive the arguments.
    AIScriptString::Replace(a.Text(0), a.Text(1), a.Text(2), out);
    return NativeCallback::Text(results[0], out);
}

int StringToNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    f32 value = 0.0f;
    // Failure has to be nil and not 0, because "0" is a valid number. "0xFF" gives 255, and
    // "0x1FFFFFFFF" is clamped to 0xFFFFFFFF, which as an f32 rounds to 4294967296.
    if (!AIScriptString::ToNumber(Arguments(count, arguments).Text(0), value))
        return NativeCallback::Nil(results[0]);
    return NativeCallback::Number(results[0], value);
}

int StringEncodeBase64(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    String out;
    // With the flag set, "4142" stands for the two bytes 0x41 0x42 and gives "QUI="; without it
    // the four characters themselves are coded, giving "NDE0Mg==".
    AIScriptString::EncodeBase64(a.Text(0), a.Boolean(1), out);
    return NativeCallback::Text(results[0], out);
}

int StringHmacSha1(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // The message comes first and the key second; the two are not interchangeable.
    return NativeCallback::Text(results[0], HMACSHA1::ComputeHexDigest(String(a.Text(0)), String(a.Text(1))));
}

int StringCrc32(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Eight digits and the terminator. Crc32 takes a reference to an array of exactly this size,
    // so another size does not compile.
    char digits[9];
    AIScriptString::Crc32(Arguments(count, arguments).Text(0), digits);
    return NativeCallback::Text(results[0], digits);
}

int StringExplode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Pieces go after the items the table already has. "a,b," split at "," adds "a" and "b" with
    // no empty piece at the end, while ",a" adds "" and "a".
    const Arguments a(count, arguments);
    return NativeCallback::Boolean(
        results[0],
        AIScriptString::Explode(a.Text(0), a.Handle<AIVariable::Table>(1, kAIHandleTable), a.Text(2)));
}

// The format's arguments after the format itself; past the caller's count they read nil.
class NativeFormatArguments final : public AIScriptString::FormatArguments
{
  public:
    explicit NativeFormatArguments(const Arguments &a) : a(a) {}
    // Position 0 is the first value after the format, which is argument 0, hence the 1 added here
    // and in Text.
    f32 Number(u32 position) const override { return a.Number(position + 1); }
    const char *Text(u32 position) const override { return a.Text(position + 1); }

  private:
    // Held by reference, so the Arguments object must outlive this one.
    const Arguments &a;
};

int StringFormat(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    String out;
    // The temporary lives until Format returns, and `a` outlives it. For "%d %s", the number is
    // read from argument 1 and the text from argument 2.
    AIScriptString::Format(a.Text(0), NativeFormatArguments(a), out);
    return NativeCallback::Text(results[0], out);
}

int StringGetSubString(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const char *text = a.Text(0);
    size_t offset = 0, length = 0;
    // Success also means that `text` is not null, since an absent text has size 0 and is refused;
    // the pointer arithmetic below relies on that. For "hello" with start -3 and length 2, the
    // offset is 2 and the piece is "ll".
    if (!AIScriptString::SubString(text, a.Signed(1), a.Signed(2), offset, length))
        return NativeCallback::Text(results[0], "");
    results[0].SetNil();
    results[0].SetStringValue(QelX::AIVariable::StringPoolCopyBytes(u32(length + 1), text + offset));
    return 1;
}

// A signed 8-bit value, -1 past the end.
int StringGetByte(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const char *text = a.Text(0);
    const u32 index = a.Unsigned(1);
    // The index is unsigned and must be below the length, so the terminating NUL is never given as
    // a byte.
    if (!text || index >= std::strlen(text))
        return NativeCallback::Number(results[0], -1.0f);
    // The casts give the same sign whether or not the platform's char is signed: byte 0xE9 reads
    // -23. Byte 0xFF reads -1 like an index past the end, so only the length tells the two apart.
    return NativeCallback::Number(results[0], f32(int8_t(u8(text[index]))));
}

// The searches run on the caller's text in place.
int StringFindFirst(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // Declared outside the call because the reference from TextView may be to this object, which
    // then has to live through the search.
    String view;
    const String &text = NativeCallback::TextView(a, 0, view);
    return NativeCallback::Number(results[0],
                                  f32(text.Find(a.Text(1), a.Unsigned(2), String::kEndOfText, true, false)));
}

int StringFindFirstMatching(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    String view;
    const String &text = NativeCallback::TextView(a, 0, view);
    u32 start = 0, end = 0;
    if (!text.FindPattern(a.Text(1), &start, &end, a.Unsigned(2), String::kEndOfText))
    {
        NativeCallback::Number(results[0], -1.0f);
        // Number returns 1, the count of results it filled, so the sum is 2. A failed search fills
        // both results too, and the caller must provide two slots.
        return 1 + NativeCallback::Number(results[1], 0.0f);
    }
    NativeCallback::Number(results[0], f32(start));
    // `end` is the index just after the match: a match from 3 to 6 gives index 3 and length 3.
    return 1 + NativeCallback::Number(results[1], f32(end - start));
}

// Reverse already has the signature StringTransform needs and is passed directly; the case
// changes, codings and digests go through the adapters above.
const NativeCallback::Registration kStringRegistrations[] = {
    {kNativeAPI_string_isEmpty, StringIsEmpty},
    {kNativeAPI_string_getLength, StringGetLength},
    {kNativeAPI_string_format, StringFormat},
    {kNativeAPI_string_replace, StringReplace},
    {kNativeAPI_string_contains, StringContains},
    {kNativeAPI_string_explode, StringExplode},
    {kNativeAPI_string_lower, StringTransform<ChangeCase<false>>},
    {kNativeAPI_string_upper, StringTransform<ChangeCase<true>>},
    {kNativeAPI_string_toNumber, StringToNumber},
    {kNativeAPI_string_crc32, StringCrc32},
    {kNativeAPI_string_md5, StringTransform<Digest<MD5::ComputeHexDigest>>},
    {kNativeAPI_string_sha1, StringTransform<Digest<SHA1::ComputeHexDigest>>},
    {kNativeAPI_string_reverse, StringTransform<AIScriptString::Reverse>},
    {kNativeAPI_string_compare, StringCompare},
    {kNativeAPI_string_encodeHTML, StringTransform<Coding<&String::EncodeHTML>>},
    {kNativeAPI_string_decodeHTML, StringTransform<Coding<&String::DecodeHTML>>},
    {kNativeAPI_string_encodeURL, StringTransform<Coding<&String::EncodeURL>>},
    {kNativeAPI_string_decodeURL, StringTransform<Coding<&String::DecodeURL>>},
    {kNativeAPI_string_encodeBase64, StringEncodeBase64},
    {kNativeAPI_string_hmacsha1, StringHmacSha1},
    {kNativeAPI_string_getSubString, StringGetSubString},
    {kNativeAPI_string_getByte, StringGetByte},
    {kNativeAPI_string_findFirst, StringFindFirst},
    {kNativeAPI_string_findFirstMatching, StringFindFirstMatching},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetStringRegistrations()
{
    // The list points into the static array, which lasts as long as the program, and the count
    // follows the array when rows are added or removed.
    return {kStringRegistrations, sizeof(kStringRegistrations) / sizeof(kStringRegistrations[0])};
}
