// The script package "string": byte-string tests, a printf-style formatter, plain and pattern
// searches, splitting into a table, case changes, numbers from text, digests and codings, and
// the VM's own string library functions under hidden records. Texts are C strings: they end
// at their first NUL, and indices count bytes from 0.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_TableStore.h"
#include "EngineCore/LowLevel/Core/Base64.h"
#include "EngineCore/LowLevel/Core/CLocale.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/HMACSHA1.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/Core/String.h"

using namespace AIScriptAPI;

namespace
{
// A text argument: null for nil and for values that are neither strings nor numbers.
const char *Text(lua_State *L, int index)
{
    return GetStringArgument(L, index);
}

size_t Length(const char *text)
{
    return text ? std::strlen(text) : 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The loops over a whole text look at the thread's InterruptScope once a megabyte.
const size_t kInterruptStrideMask = (size_t(1) << 20) - 1;

// string.isEmpty (sString) -> bEmpty
int IsEmpty(lua_State *L)
{
    const char *text = Text(L, 1);
    return PushBoolean(L, !text || !*text);
}

// string.getLength (sString) -> nLength
int GetLength(lua_State *L)
{
    return PushNumber(L, f32(Length(Text(L, 1))));
}

// string.getByte (sString, nIndex) -> nByte: a signed 8-bit value, -1 past the end.
int GetByte(lua_State *L)
{
    const char *text = Text(L, 1);
    const u32 index = GetUnsignedArgument(L, 2);
    if (!text || index >= Length(text))
        return PushNumber(L, -1.0f);
    return PushNumber(L, f32(int8_t(u8(text[index]))));
}

// The format's arguments from position 2 of the stack on.
class LuaFormatArguments final : public AIScriptString::FormatArguments
{
  public:
    LuaFormatArguments(lua_State *L) : L(L), top(lua_gettop(L)) {}
    f32 Number(u32 position) const override
    {
        return Present(position) ? lua_tonumber(L, Index(position)) : 0.0f;
    }
    const char *Text(u32 position) const override
    {
        return Present(position) ? GetStringArgument(L, Index(position)) : nullptr;
    }

  private:
    int Index(u32 position) const { return int(position) + 2; }
    bool Present(u32 position) const { return u64(position) + 2 <= u64(top); }
    lua_State *L;
    int top;
};

// string.format (sFormat, ...) -> sString
int Format(lua_State *L)
{
    String out;
    AIScriptString::Format(Text(L, 1), LuaFormatArguments(L), out);
    return PushString(L, out);
}

// string.replace (sString, sPattern0, sPattern1) -> sString
int Replace(lua_State *L)
{
    String out;
    ScriptStopScope stop(L);
    AIScriptString::Replace(Text(L, 1), Text(L, 2), Text(L, 3), out);
    stop.RaiseIfStopped();
    return PushString(L, out);
}

// string.contains (sString, sPattern) -> bYes
int Contains(lua_State *L)
{
    return PushBoolean(L, AIScriptString::Contains(Text(L, 1), Text(L, 2)));
}

// string.findFirst (sString, sPattern, nStartIndex) -> nIndex
int FindFirst(lua_State *L)
{
    String text;
    String::Borrow(text, Text(L, 1));
    ScriptStopScope stop(L);
    const s32 found = text.Find(Text(L, 2), GetUnsignedArgument(L, 3), String::kEndOfText, true, false);
    stop.RaiseIfStopped();
    return PushNumber(L, f32(found));
}

// string.findFirstMatching (sString, sPattern, nStartIndex) -> nIndex, nLength
int FindFirstMatching(lua_State *L)
{
    String text;
    String::Borrow(text, Text(L, 1));
    u32 start = 0, end = 0;
    // A pattern search can backtrack for seconds.
    ScriptStopScope stop(L);
    const bool found =
        text.FindPattern(Text(L, 2), &start, &end, GetUnsignedArgument(L, 3), String::kEndOfText);
    stop.RaiseIfStopped();
    if (!found)
    {
        lua_pushnumber(L, -1.0f);
        lua_pushnumber(L, 0.0f);
        return 2;
    }
    lua_pushnumber(L, f32(start));
    lua_pushnumber(L, f32(end - start));
    return 2;
}

// string.explode (sString, tResult, sDelimiter) -> bOK
int Explode(lua_State *L)
{
    AIVariable::Table *table = static_cast<AIVariable::Table *>(ResolveHandle(L, 2, kAIHandleTable));
    ScriptStopScope stop(L);
    const bool exploded = AIScriptString::Explode(Text(L, 1), table, Text(L, 3));
    stop.RaiseIfStopped();
    return PushBoolean(L, exploded);
}

// string.upper and string.lower (sString) -> sString
template <bool upper> int ChangeCase(lua_State *L)
{
    String out;
    ScriptStopScope stop(L);
    AIScriptString::ChangeCase(Text(L, 1), upper, out);
    stop.RaiseIfStopped();
    return PushString(L, out);
}

// string.toNumber (sString) -> nNumber; nil when the text is not a number.
int ToNumber(lua_State *L)
{
    f32 value = 0.0f;
    if (!AIScriptString::ToNumber(Text(L, 1), value))
        return PushNil(L);
    return PushNumber(L, value);
}

// string.getSubString (sString, nStart, nLength) -> sString: a negative start counts from
// the end.
int GetSubString(lua_State *L)
{
    const char *text = Text(L, 1);
    size_t offset = 0, count = 0;
    if (!AIScriptString::SubString(text, GetSignedArgument(L, 2), GetSignedArgument(L, 3), offset, count))
        return PushText(L, "");
    lua_pushlstring(L, text + offset, count);
    return 1;
}

// string.crc32 (sString) -> sString
int Crc32(lua_State *L)
{
    char digits[9];
    AIScriptString::Crc32(Text(L, 1), digits);
    return PushText(L, digits);
}

int Md5(lua_State *L)
{
    ScriptStopScope stop(L);
    String text;
    const String digest = MD5::ComputeHexDigest(String::Borrow(text, Text(L, 1)));
    stop.RaiseIfStopped();
    return PushString(L, digest);
}

int Sha1(lua_State *L)
{
    ScriptStopScope stop(L);
    String text;
    const String digest = SHA1::ComputeHexDigest(String::Borrow(text, Text(L, 1)));
    stop.RaiseIfStopped();
    return PushString(L, digest);
}

// string.hmacsha1 (sString, sKey) -> sString: of the whole message, "" when a step fails.
int HmacSha1(lua_State *L)
{
    ScriptStopScope stop(L);
    String message;
    const String digest = HMACSHA1::ComputeHexDigest(String::Borrow(message, Text(L, 1)), String(Text(L, 2)));
    stop.RaiseIfStopped();
    return PushString(L, digest);
}

// string.reverse (sString) -> sString
int Reverse(lua_State *L)
{
    String out;
    ScriptStopScope stop(L);
    AIScriptString::Reverse(Text(L, 1), out);
    stop.RaiseIfStopped();
    return PushString(L, out);
}

// string.compare (sString, sOtherString) -> nResult: strcmp's sign; nil compares as "".
int Compare(lua_State *L)
{
    const char *a = Text(L, 1), *b = Text(L, 2);
    return PushNumber(L, f32(std::strcmp(a ? a : "", b ? b : "")));
}

// The four codings of records 19 to 22, each a String operation in place. The functions that
// only read their text borrow it where the script holds it: a copy of a long text takes
// about as long as the work, and no stop could end it.
template <void (String::*code)()> int Coding(lua_State *L)
{
    String text;
    String::Borrow(text, Text(L, 1));
    ScriptStopScope stop(L);
    (text.*code)();
    stop.RaiseIfStopped();
    return PushString(L, text);
}

// string.encodeBase64 (sString, bHexadecimal) -> sString
int EncodeBase64(lua_State *L)
{
    String out;
    ScriptStopScope stop(L);
    AIScriptString::EncodeBase64(Text(L, 1), GetBooleanArgument(L, 2), out);
    stop.RaiseIfStopped();
    return PushString(L, out);
}

const AIFunctionRecord kFunctions[] = {
    {"isEmpty", IsEmpty, "bEmpty", "sString", "", 0},
    {"getLength", GetLength, "nLength", "sString", "", 0},
    {"getByte", GetByte, "nByte", "sString, nIndex", "", 0},
    {"format", Format, "sString", "sFormat, ...", "", 0},
    {"replace", Replace, "sString", "sString, sPattern0, sPattern1", "", 0},
    {"contains", Contains, "bYes", "sString, sPattern", "", 0},
    {"findFirst", FindFirst, "nIndex", "sString, sPattern, nStartIndex", "", 0},
    {"findFirstMatching", FindFirstMatching, "nIndex, nLength", "sString, sPattern, nStartIndex", "", 0},
    {"explode", Explode, "bOK", "sString, tResult, sDelimiter", "", 0},
    {"lower", ChangeCase<false>, "sString", "sString", "", 0},
    {"upper", ChangeCase<true>, "sString", "sString", "", 0},
    {"toNumber", ToNumber, "nNumber", "sString", "", 0},
    {"getSubString", GetSubString, "sString", "sString, nStart, nLength", "", 0},
    {"crc32", Crc32, "sString", "sString", "", 0},
    {"md5", Md5, "sString", "sString", "", 0},
    {"sha1", Sha1, "sString", "sString", "", 0},
    {"hmacsha1", HmacSha1, "sString", "sString, sKey", "", 0},
    {"reverse", Reverse, "sString", "sString", "", 0},
    {"compare", Compare, "nResult", "sString, sOtherString", "", 0},
    {"encodeHTML", Coding<&String::EncodeHTML>, "sString", "sString", "", 0},
    {"decodeHTML", Coding<&String::DecodeHTML>, "sString", "sString", "", 0},
    {"encodeURL", Coding<&String::EncodeURL>, "sString", "sString", "", 0},
    {"decodeURL", Coding<&String::DecodeURL>, "sString", "sString", "", 0},
    {"encodeBase64", EncodeBase64, "sString", "sString, bHexadecimal", "", 0},
    // The VM's own string library, as scripts of that library expect it.
    {"len", strlib_len, "", "", "", 1},
    {"sub", strlib_sub, "", "", "", 1},
    {"char", strlib_char, "", "", "", 1},
    {"rep", strlib_rep, "", "", "", 1},
    {"byte", strlib_byte, "", "", "", 1},
    {"dump", strlib_dump, "", "", "", 1},
    {"find", strlib_find, "", "", "", 1},
    {"gfind", strlib_gfind, "", "", "", 1},
    {"gsub", strlib_gsub, "", "", "", 1},
};

class AIScriptAPI_String final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "string"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_String package;
} // namespace

AIScriptPackage *AIScriptAPI::GetStringPackage()
{
    return &package;
}

namespace
{
// The formatter's limits: a conversion's flags, width and precision, and the piece one
// conversion prints into (widths and precisions of two digits keep every piece below it).
const u32 kMaxConversionLength = 18;
const u32 kPieceSize = 512;

// Prints `conversion` ("%" ... letter) for the argument at `position`; an invalid letter
// logs and adds nothing.
void FormatConversion(const AIScriptString::FormatArguments &arguments, String &out, const char *conversion,
                      char letter, u32 position, bool hasPrecision)
{
    char piece[kPieceSize];
    piece[0] = 0;
    switch (letter)
    {
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        std::snprintf(piece, sizeof(piece), conversion, double(arguments.Number(position)));
        break;
    case 'd':
    case 'i':
    case 'c':
        std::snprintf(piece, sizeof(piece), conversion, int(ToSigned(arguments.Number(position))));
        break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        std::snprintf(piece, sizeof(piece), conversion, unsigned(ToUnsigned(arguments.Number(position))));
        break;
    case 's':
    {
        const char *text = arguments.Text(position);
        if (!text)
            return;
        const size_t length = std::strlen(text);
        // Long texts without a precision go in whole: no piece could hold them.
        if (!hasPrecision && length >= 100)
        {
            if (length < 0xFFFFFFFFu - out.GetLength())
                out.AppendBytes(u32(length), text);
            return;
        }
        std::snprintf(piece, sizeof(piece), conversion, text);
        break;
    }
    default:
        Log::Warning(kLogScripting, "invalid option to `format'");
        return;
    }
    // A "%c" of 0 prints a NUL: the result is a C string, so it ends the piece.
    out.AppendBytes(u32(std::strlen(piece)), piece);
}
} // namespace

void AIScriptString::Format(const char *p, const FormatArguments &arguments, String &out)
{
    out.Clear();
    if (!p)
        return;
    CLocale::Scope numbersInTheCLocale;
    u32 position = 0;
    while (*p)
    {
        if (*p != '%')
        {
            const char *run = p;
            while (*p && *p != '%')
                ++p;
            out.AppendBytes(u32(p - run), run);
            continue;
        }
        if (p[1] == '%')
        {
            out.AppendChar('%');
            p += 2;
            continue;
        }
        const char *start = p++;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        bool hasPrecision = false;
        bool tooManyDigits = false;
        for (u32 digits = 0; IsDigit(*p) && !tooManyDigits; ++p, ++digits)
            tooManyDigits = digits == 2;
        if (!tooManyDigits && *p == '.')
        {
            hasPrecision = true;
            ++p;
            for (u32 digits = 0; IsDigit(*p) && !tooManyDigits; ++p, ++digits)
                tooManyDigits = digits == 2;
        }
        // A third digit stays as the conversion letter, which no conversion accepts.
        if (tooManyDigits)
        {
            --p;
            Log::Warning(kLogScripting, "invalid format (width or precision too long)");
        }
        const char letter = *p;
        const u32 conversionPosition = position++;
        // A "%" at the very end of the text adds nothing.
        if (!letter)
            break;
        ++p;
        const size_t length = size_t(p - start) - 2;
        if (length > kMaxConversionLength)
        {
            Log::Warning(kLogScripting, "invalid format (too long)");
            continue;
        }
        char conversion[kMaxConversionLength + 3];
        std::memcpy(conversion, start, length + 2);
        conversion[length + 2] = 0;
        FormatConversion(arguments, out, conversion, letter, conversionPosition, hasPrecision);
    }
}

bool AIScriptString::Contains(const char *text, const char *pattern)
{
    const size_t textSize = text ? Length(text) + 1 : 0, patternSize = pattern ? Length(pattern) + 1 : 0;
    if (patternSize == 0)
        return true;
    if (patternSize == textSize)
        return std::strcmp(text, pattern) == 0;
    if (patternSize > textSize)
        return false;
    return std::strstr(text, pattern) != nullptr;
}

bool AIScriptString::ToNumber(const char *text, f32 &value)
{
    if (text && text[0] == '0' && text[1] == 'x')
    {
        const unsigned long long number = std::strtoull(text, nullptr, 16);
        value = f32(number > 0xFFFFFFFFull ? 0xFFFFFFFFull : number);
        return true;
    }
    return String(text).ToFloat(&value);
}

bool AIScriptString::SubString(const char *text, s64 start, s64 length, size_t &offset, size_t &count)
{
    const s64 size = s64(Length(text));
    if (size == 0 || length <= 0 || start >= size)
        return false;
    if (start < 0)
        start = start + size < 0 ? 0 : start + size;
    offset = size_t(start);
    count = size_t(length < size - start ? length : size - start);
    return true;
}

void AIScriptString::Reverse(const char *text, String &out)
{
    out.Clear();
    const size_t length = Length(text);
    if (length == 0 || length >= 0xFFFFFFFFu)
        return;
    out.AppendBytes(u32(length), text);
    char *data = out.GetData();
    for (size_t i = 0, j = length - 1; i < j; ++i, --j)
    {
        if ((i & kInterruptStrideMask) == 0 && InterruptScope::IsInterrupted())
        {
            out.Clear();
            return;
        }
        const char c = data[i];
        data[i] = data[j];
        data[j] = c;
    }
}

void AIScriptString::ChangeCase(const char *text, bool upper, String &out)
{
    out.Clear();
    const size_t length = Length(text);
    if (length == 0 || length >= 0xFFFFFFFFu)
        return;
    out.AppendBytes(u32(length), text);
    const char first = upper ? 'a' : 'A', last = upper ? 'z' : 'Z';
    const int shift = upper ? 'A' - 'a' : 'a' - 'A';
    char *data = out.GetData();
    for (size_t i = 0; i < length; ++i)
    {
        if ((i & kInterruptStrideMask) == 0 && InterruptScope::IsInterrupted())
        {
            out.Clear();
            return;
        }
        if (data[i] >= first && data[i] <= last)
            data[i] = char(data[i] + shift);
    }
}

void AIScriptString::Replace(const char *text, const char *what, const char *with, String &out)
{
    // The text is read where the caller holds it: only a result with a replacement is new.
    String::Borrow(out, text);
    out.Replace(String(what), String(with), false, String());
}

void AIScriptString::Crc32(const char *text, char (&digits)[9])
{
    std::snprintf(digits, sizeof(digits), "%08x", unsigned(CRC32::ComputeString(text)));
}

namespace
{
// Appends a string item of `count` bytes; false when the table cannot grow.
bool AppendPiece(AIVariable::Table &table, const char *bytes, u32 count)
{
    const u32 index = table.AddEmpty(true);
    if (index == kNoIndex)
        return false;
    table.items[index].SetStringCharacters(bytes, count);
    return true;
}

// The pieces of a text that holds the delimiter at `found`, appended to the table.
void AppendPieces(const String &text, s32 found, AIVariable::Table &table, const char *delimiter)
{
    const u32 count = text.GetCharCount(), step = u32(std::strlen(delimiter));
    u32 position = 0;
    // The searches look at the thread's InterruptScope every megabyte of text, and the
    // appends every 1,024 pieces, as the table's growth by 1,024 items moves it whole.
    u32 pieces = 0;
    for (; found >= 0; found = text.Find(delimiter, position, String::kEndOfText, true, false))
    {
        if ((++pieces & 1023) == 0 && InterruptScope::IsInterrupted())
            return;
        if (!AppendPiece(table, text.GetBuffer() + position, u32(found) - position))
            return;
        position = u32(found) + step;
    }
    // A search the scope ended found nothing: the rest is no piece.
    if (InterruptScope::IsInterrupted())
        return;
    if (position < count)
        AppendPiece(table, text.GetBuffer() + position, count - position);
}
} // namespace

bool AIScriptString::Explode(const char *source, AIVariable::Table *table, const char *delimiter)
{
    String text;
    String::Borrow(text, source);
    if (!table || text.IsEmpty() || !delimiter || !*delimiter)
        return false;
    const s32 found = text.Find(delimiter, 0, String::kEndOfText, true, false);
    if (found < 0)
        return false;
    const u32 first = table->count;
    AppendPieces(text, found, *table, delimiter);
    // Pieces that would take the table value past its bounds are taken out again.
    return AIScriptStore::KeepAppended(*table, first, "string.explode");
}

namespace
{
// The value of a pair of characters read as "%x" reads a two-character text: blanks, then
// hexadecimal digits. A pair that starts with anything else gives 0.
u8 HexPairValue(const char *pair)
{
    u32 i = 0, value = 0;
    while (i < 2 && (pair[i] == ' ' || (pair[i] >= '\t' && pair[i] <= '\r')))
        ++i;
    for (; i < 2; ++i)
    {
        const char c = pair[i];
        const int digit = IsDigit(c)               ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0)
            break;
        value = value * 16 + u32(digit);
    }
    return u8(value);
}
} // namespace

void AIScriptString::EncodeBase64(const char *text, bool hexadecimal, String &out)
{
    out.Clear();
    const size_t length = Length(text);
    if (length == 0 || length > 0x7FFFFFFFu)
        return;
    if (!hexadecimal)
    {
        out = Base64::Encode(s32(length), reinterpret_cast<const u8 *>(text));
        return;
    }
    if (length % 2)
        return;
    Array<u8, kMemGeneral> bytes;
    if (!bytes.SetCapacity(u32(length / 2)))
        return;
    for (size_t i = 0; i < length; i += 2)
    {
        if ((i & kInterruptStrideMask) == 0 && InterruptScope::IsInterrupted())
            return;
        bytes.Add(HexPairValue(text + i));
    }
    out = Base64::Encode(s32(bytes.count), bytes.items);
}
