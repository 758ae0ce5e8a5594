// Script: compaction of a chunk's Lua source and the plain-text reading of its header, body,
// return statements and declared names.
#include <cstring>

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

namespace
{
bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || IsLineBreak(c);
}

// Removing the white space between `left` and `right` would change what Lua reads: two
// names or numbers would merge, "- -" would start a comment, "1 .." would make a
// malformed number.
bool NeedsSeparator(char left, char right)
{
    if (IsNameCharacter(left) && IsNameCharacter(right))
        return true;
    if (left == '-' && right == '-')
        return true;
    return right == '.' && (IsDigit(left) || left == '.');
}

// Length of the line break at `i`: CR LF counts as one break of two characters.
u32 LineBreakLength(const char *text, u32 count, u32 i)
{
    return (text[i] == '\r' && i + 1 < count && text[i + 1] == '\n') ? 2 : 1;
}

// The word at `i` stands alone on its left (at the start, or after a character that is
// not part of a name).
bool StartsWord(const char *text, u32 i)
{
    return i == 0 || !IsNameCharacter(text[i - 1]);
}

bool WordAt(const char *text, u32 count, u32 i, const char *word)
{
    const u32 length = (u32)std::strlen(word);
    return i + length <= count && std::memcmp(text + i, word, length) == 0 && StartsWord(text, i);
}

// Writes the compacted text. `last` is the last character that counts as written: a line
// break kept for a comment and an opening quote whose string is dropped do not.
class Compactor
{
  public:
    Compactor(Buffer &output, bool dropQuoted, bool joinAllLines)
        : out(output), dropStrings(dropQuoted), joinLines(joinAllLines)
    {
    }

    void Run(const char *text, u32 count)
    {
        u32 i = 0;
        while (i < count)
        {
            switch (mode)
            {
            case kCode:
                i = Code(text, count, i);
                break;
            case kLineComment:
                i = LineComment(text, count, i);
                break;
            case kBlockComment:
                i = BlockComment(text, count, i);
                break;
            default:
                i = Quoted(text, count, i);
                break;
            }
        }
    }

  private:
    enum Mode
    {
        kCode,
        kLineComment,
        kBlockComment,
        kQuoted,
    };

    void Emit(char c, bool counts)
    {
        out.Append(1, &c);
        if (counts)
            last = c;
        emitted = c;
        pendingSpace = false;
    }

    // A run of white space (comments included) becomes one space where it separates
    // tokens, and disappears elsewhere; a line break written within the run separates
    // them already.
    void EmitToken(char c)
    {
        if (pendingSpace && !IsLineBreak(emitted) && NeedsSeparator(last, c))
            Emit(' ', true);
        Emit(c, true);
    }

    void CommentLineBreak()
    {
        if (!joinLines)
            Emit('\n', false);
    }

    u32 Code(const char *text, u32 count, u32 i)
    {
        const char c = text[i];
        if (c == '-' && i + 1 < count && text[i + 1] == '-')
        {
            // Lua reads a comment as white space.
            pendingSpace = true;
            if (i + 3 < count && text[i + 2] == '[' && text[i + 3] == '[')
            {
                mode = kBlockComment;
                return i + 4;
            }
            mode = kLineComment;
            return i + 2;
        }
        if (c == '\'' || c == '"')
        {
            Emit(c, !dropStrings);
            quote = c;
            mode = kQuoted;
            return i + 1;
        }
        if (c == ' ' || c == '\t')
        {
            pendingSpace = true;
            return i + 1;
        }
        if (IsLineBreak(c))
        {
            // The CR of a CR LF pair is white space; the LF, or a lone CR, is kept unless
            // lines are joined.
            const bool pairedCR = c == '\r' && LineBreakLength(text, count, i) == 2;
            if (joinLines || pairedCR)
                pendingSpace = true;
            else
                Emit(c, true);
            return i + 1;
        }
        EmitToken(c);
        return i + 1;
    }

    u32 LineComment(const char *text, u32 count, u32 i)
    {
        if (!IsLineBreak(text[i]))
            return i + 1;
        mode = kCode;
        CommentLineBreak();
        pendingSpace = true;
        return i + LineBreakLength(text, count, i);
    }

    u32 BlockComment(const char *text, u32 count, u32 i)
    {
        if (text[i] == ']' && i + 1 < count && text[i + 1] == ']')
        {
            mode = kCode;
            pendingSpace = true;
            return i + 2;
        }
        if (!IsLineBreak(text[i]))
            return i + 1;
        CommentLineBreak();
        pendingSpace = true;
        return i + LineBreakLength(text, count, i);
    }

    u32 Quoted(const char *text, u32 count, u32 i)
    {
        const char c = text[i];
        if (c == quote)
        {
            Emit(c, true);
            mode = kCode;
            return i + 1;
        }
        // A backslash escapes the next character, whatever it is: an escaped quote does
        // not end the string, and an escaped backslash does not escape the quote after it.
        const u32 length = (c == '\\' && i + 1 < count) ? 2 : 1;
        if (!dropStrings)
        {
            for (u32 k = 0; k < length; ++k)
                Emit(text[i + k], true);
        }
        return i + length;
    }

    Buffer &out;
    const bool dropStrings;
    const bool joinLines;
    Mode mode = kCode;
    char quote = 0;
    char last = 0;
    char emitted = 0;
    bool pendingSpace = false;
};

// Where the header's path and name lie: "function " Path "." name, the name ending at the
// nearer of the next " " and the next "(". False when a part is missing.
struct Header
{
    u32 pathStart = 0;
    u32 pathEnd = 0;
    u32 nameEnd = 0;
};

bool FindHeader(const String &text, Header &header, bool withName)
{
    if (text.IsEmpty())
        return false;
    const s32 keyword = text.Find("function ", 0, String::kEndOfText, true, false);
    if (keyword < 0)
        return false;
    header.pathStart = (u32)keyword + 9;
    const s32 dot = text.Find(".", header.pathStart, String::kEndOfText, true, false);
    if (dot < 0)
        return false;
    header.pathEnd = (u32)dot;
    if (!withName)
        return true;
    const s32 paren = text.Find("(", header.pathEnd + 1, String::kEndOfText, true, false);
    if (paren < 0)
        return false;
    // A name followed directly by "(" (no space anywhere after it) ends at the "(".
    const s32 space = text.Find(" ", header.pathEnd + 1, String::kEndOfText, true, false);
    header.nameEnd = (u32)(space >= 0 && space < paren ? space : paren);
    return true;
}

void Substring(const String &text, u32 start, u32 end, String &out)
{
    out.Clear();
    out.AppendBytes(end - start, text.GetBuffer() + start);
}

void Replace(String &text, u32 start, u32 end, const String &with)
{
    text.Erase(start, end - start);
    text.Insert(with, start);
}

// Reads a name at `i` (name characters, at most the listed length; the rest of a longer
// run is skipped) and returns the position after the run.
u32 ReadName(const char *text, u32 count, u32 i, String &name)
{
    const u32 start = i;
    while (i < count && IsNameCharacter(text[i]))
        ++i;
    const u32 kept = i - start < Script::kMaxListedNameLength ? i - start : Script::kMaxListedNameLength;
    name.Clear();
    name.AppendBytes(kept, text + start);
    return i;
}

void AddOnce(Array<String> &names, const String &name)
{
    if (name.IsEmpty())
        return;
    for (u32 i = 0; i < names.count; ++i)
    {
        if (HashTableKey<String>::Compare(names.items[i], name) == 0)
            return;
    }
    names.Add(name);
}

u32 SkipSpaces(const char *text, u32 count, u32 i)
{
    while (i < count && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i;
}

// The comma-separated names from `i` (spaces allowed around the commas). After "local",
// "function" announces a local function: its one name is taken instead.
void ReadNameList(const char *text, u32 count, u32 i, bool afterLocal, Array<String> &names)
{
    String name;
    i = SkipSpaces(text, count, i);
    i = ReadName(text, count, i, name);
    if (afterLocal && name.Equals("function"))
    {
        ReadName(text, count, SkipSpaces(text, count, i), name);
        AddOnce(names, name);
        return;
    }
    for (;;)
    {
        AddOnce(names, name);
        i = SkipSpaces(text, count, i);
        if (i >= count || text[i] != ',')
            return;
        i = SkipSpaces(text, count, i + 1);
        i = ReadName(text, count, i, name);
    }
}

// The number of values of the expression list from `i`: the commas outside brackets of
// any kind, plus one when anything but spaces and tabs was seen. It ends at a line break,
// ';', the end of the text or the word "end" followed by white space or the end.
u32 CountListValues(const char *text, u32 count, u32 i)
{
    u32 depth = 0, commas = 0;
    bool seen = false;
    for (; i < count; ++i)
    {
        const char c = text[i];
        if (IsLineBreak(c) || c == ';')
            break;
        if (WordAt(text, count, i, "end") && (i + 3 == count || IsBlank(text[i + 3])))
            break;
        if (c == '(' || c == '{' || c == '[')
            ++depth;
        else if ((c == ')' || c == '}' || c == ']') && depth)
            --depth;
        else if (c == ',' && depth == 0)
            ++commas;
        if (c != ' ' && c != '\t')
            seen = true;
    }
    return commas + (seen ? 1 : 0);
}
} // namespace

// Unlike a scan that stops before the final character, every character is examined: a
// text need not end with a line break, and a one-character text compacts to itself.
void Script::CompactSource(String &out, const String &text, bool dropStrings, bool joinLines)
{
    out.Clear();
    const u32 count = text.GetCharCount();
    Buffer compacted;
    // The result is never longer than the text: one exact reservation.
    if (count == 0 || !compacted.Reserve(count))
        return;
    Compactor(compacted, dropStrings, joinLines).Run(text.GetBuffer(), count);
    out.AppendBytes(compacted.GetSize(), compacted.GetData());
}

void Script::GetCompactSource(String &out) const
{
    CompactSource(out, source, false, false);
}

bool Script::IsBodyEmpty(const String &text, bool &empty)
{
    empty = false;
    if (text.IsEmpty())
        return false;
    String compact;
    CompactSource(compact, text, true, true);
    const s32 open = compact.Find(")", 0, String::kEndOfText, true, false);
    const s32 close = compact.FindLast("end", 0, String::kEndOfText, true, false);
    if (open < 0 || close < 0 || open > close)
        return false;
    const char *body = compact.GetBuffer();
    empty = true;
    for (s32 i = open + 1; i < close && empty; ++i)
        empty = IsBlank(body[i]);
    return true;
}

bool Script::CountReturnValues(const String &text, u32 &count)
{
    count = 0;
    String compact;
    CompactSource(compact, text, true, false);
    const char *body = compact.GetBuffer();
    const u32 length = compact.GetCharCount();
    for (s32 at = compact.Find("return", 0, String::kEndOfText, true, false); at >= 0;
         at = compact.Find("return", (u32)at + 1, String::kEndOfText, true, false))
    {
        const u32 after = (u32)at + 6;
        // "return" must be a word of its own, and a bare one returns nothing.
        if (!StartsWord(body, (u32)at) || (after < length && IsNameCharacter(body[after])))
            continue;
        if (after == length || IsLineBreak(body[after]))
            continue;
        const u32 values = CountListValues(body, length, after);
        if (values > count)
            count = values;
    }
    return count > 0;
}

bool Script::GetFunctionPath(const String &text, String &out)
{
    Header header;
    if (!FindHeader(text, header, false))
        return false;
    Substring(text, header.pathStart, header.pathEnd, out);
    return !out.IsEmpty();
}

bool Script::GetFunctionName(const String &text, String &out)
{
    Header header;
    if (!FindHeader(text, header, true))
        return false;
    Substring(text, header.pathEnd + 1, header.nameEnd, out);
    return !out.IsEmpty();
}

bool Script::RenameFunctionPath(String &text, const String &newPath)
{
    Header header;
    if (!FindHeader(text, header, false))
        return false;
    Replace(text, header.pathStart, header.pathEnd, newPath);
    return true;
}

bool Script::RenameFunctionName(String &text, const String &newName)
{
    Header header;
    if (!FindHeader(text, header, true))
        return false;
    Replace(text, header.pathEnd + 1, header.nameEnd, newName);
    return true;
}

bool Script::ListParameterNames(const String &text, Array<String> &out)
{
    out.Clear(true);
    const s32 keyword = text.Find("function ", 0, String::kEndOfText, true, false);
    if (keyword < 0)
        return false;
    const s32 paren = text.Find("(", (u32)keyword, String::kEndOfText, true, false);
    if (paren < 0)
        return false;
    const char *body = text.GetBuffer();
    const u32 count = text.GetCharCount();
    String name;
    for (u32 i = (u32)paren + 1; i < count && body[i] != ')';)
    {
        if (IsNameCharacter(body[i]))
        {
            i = ReadName(body, count, i, name);
            AddOnce(out, name);
        }
        else
        {
            ++i;
        }
    }
    return out.count > 0;
}

bool Script::ListLocalNames(const String &text, Array<String> &out)
{
    out.Clear(true);
    String compact;
    CompactSource(compact, text, true, false);
    const char *body = compact.GetBuffer();
    const u32 count = compact.GetCharCount();
    for (u32 i = 0; i < count; ++i)
    {
        const bool isLocal = WordAt(body, count, i, "local");
        if (!isLocal && !WordAt(body, count, i, "for"))
            continue;
        const u32 after = i + (isLocal ? 5 : 3);
        if (after < count && !IsBlank(body[after]))
            continue;
        ReadNameList(body, count, after, isLocal, out);
    }
    return out.count > 0;
}
