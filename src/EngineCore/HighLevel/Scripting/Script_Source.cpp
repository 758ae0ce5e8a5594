// Script: plain-text operations on a chunk's source and a scan of its compiled bytes.
#include "EngineCore/HighLevel/Scripting/Script.h"

#include <cstring>

namespace
{
const char kFunctionKeyword[] = "function ";
const u32 kFunctionKeywordLength = sizeof(kFunctionKeyword) - 1;

bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsLetterOrDigit(u8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Length of the line break at `i`: 2 for CR LF, 1 for a lone CR or LF, 0 for none.
u32 LineBreakLength(const char *text, u32 i, u32 count)
{
    if (text[i] == '\r')
        return (i + 1 < count && text[i + 1] == '\n') ? 2 : 1;
    return text[i] == '\n' ? 1 : 0;
}

// Collects the compacted text and remembers the last character that counts as written.
class CompactWriter
{
  public:
    explicit CompactWriter(u32 capacity) { bytes.Reserve(capacity); }
    void Put(char c, bool counts)
    {
        bytes.Append(1, &c);
        if (counts)
            last = c;
    }
    char GetLast() const { return last; }
    void MoveTo(String &out) const
    {
        out.Clear();
        out.AppendBytes(bytes.GetSize(), bytes.GetData());
    }

  private:
    Buffer bytes;
    char last = 0;
};

// Skips a comment whose text starts at `i`; returns where the source goes on. A line
// comment ends with its line break, a block comment after "]]". Each line break met writes
// one LF that does not count as written, unless lines are joined.
u32 SkipComment(const char *text, u32 i, u32 count, bool block, bool joinLines, CompactWriter &writer)
{
    while (i < count)
    {
        if (block && text[i] == ']' && i + 1 < count && text[i + 1] == ']')
            return i + 2;
        const u32 lineBreak = LineBreakLength(text, i, count);
        if (lineBreak == 0)
        {
            ++i;
            continue;
        }
        i += lineBreak;
        if (!joinLines)
            writer.Put('\n', false);
        if (!block)
            return i;
    }
    return count;
}

// Copies the string whose opening quote is at `i`; returns the position after its closing
// quote. A quote right after a backslash does not close it.
u32 CopyString(const char *text, u32 i, u32 count, bool dropStrings, CompactWriter &writer)
{
    const char quote = text[i];
    writer.Put(quote, !dropStrings);
    for (++i; i < count; ++i)
    {
        if (text[i] == quote && text[i - 1] != '\\')
        {
            writer.Put(quote, true);
            return i + 1;
        }
        if (!dropStrings)
            writer.Put(text[i], true);
    }
    return count;
}

bool IsCompactSpace(const char *text, u32 i, u32 count, bool joinLines)
{
    const char c = text[i];
    if (c == ' ' || c == '\t')
        return true;
    if (c == '\r' || c == '\n')
        return joinLines || (c == '\r' && i + 1 < count && text[i + 1] == '\n');
    return false;
}

// Position of the first '.' after the "function " keyword, whose position goes to
// `keyword`; -1 when either is missing.
s32 FindFunctionPathEnd(const String &source, s32 &keyword)
{
    keyword = source.Find(kFunctionKeyword, 0, String::kEndOfText, true, false);
    if (keyword < 0)
        return -1;
    return source.Find(".", u32(keyword) + kFunctionKeywordLength, String::kEndOfText, true, false);
}
} // namespace

// Every character is examined, the last one included: a text of one character compacts
// to itself (or to nothing when it is white space).
void Script::CompactSource(String &out, const String &text, bool dropStrings, bool joinLines)
{
    const char *source = text.GetBuffer();
    const u32 count = text.GetCharCount();
    CompactWriter writer(count);
    u32 i = 0;
    while (i < count)
    {
        const char c = source[i];
        if (c == '-' && i + 1 < count && source[i + 1] == '-')
        {
            const bool block = i + 3 < count && source[i + 2] == '[' && source[i + 3] == '[';
            i = SkipComment(source, i + (block ? 4 : 2), count, block, joinLines, writer);
        }
        else if (c == '"' || c == '\'')
        {
            i = CopyString(source, i, count, dropStrings, writer);
        }
        else if (IsCompactSpace(source, i, count, joinLines))
        {
            while (i < count && IsCompactSpace(source, i, count, joinLines))
                ++i;
            // One space only where it keeps two identifier characters apart.
            if (i < count && IsIdentifierChar(writer.GetLast()) && IsIdentifierChar(source[i]))
                writer.Put(' ', true);
        }
        else
        {
            writer.Put(c, true);
            ++i;
        }
    }
    writer.MoveTo(out);
}

bool Script::IsBodyEmpty(bool &empty) const
{
    empty = false;
    if (source.IsEmpty())
        return false;
    String compact;
    CompactSource(compact, source, true, true);
    const s32 open = compact.Find(")", 0, String::kEndOfText, true, false);
    const s32 end = compact.FindLast("end", 0, String::kEndOfText, true, false);
    if (open < 0 || end < 0 || end <= open)
        return false;
    const char *text = compact.GetBuffer();
    empty = true;
    for (s32 i = open + 1; i < end && empty; ++i)
        empty = text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n';
    return true;
}

// With neither a ' ' nor a '(' after the name there is no header to read: false.
bool Script::GetFunctionName(String &out) const
{
    s32 keyword;
    const s32 dot = FindFunctionPathEnd(source, keyword);
    if (dot < 0)
        return false;
    const u32 start = u32(dot) + 1;
    const s32 space = source.Find(" ", start, String::kEndOfText, true, false);
    const s32 paren = source.Find("(", start, String::kEndOfText, true, false);
    if (paren < 0)
        return false;
    const u32 end = (space >= 0 && space < paren) ? u32(space) : u32(paren);
    out.Clear();
    out.AppendBytes(end - start, source.GetBuffer() + start);
    return !out.IsEmpty();
}

bool Script::RenameFunctionPath(const String &newPath)
{
    s32 keyword;
    const s32 dot = FindFunctionPathEnd(source, keyword);
    if (dot < 0)
        return false;
    const u32 start = u32(keyword) + kFunctionKeywordLength;
    source.Erase(start, u32(dot) - start);
    source.Insert(newPath, start);
    return true;
}

// A compiled chunk stores every global and field name it uses as a zero-terminated text;
// bytes after the last zero belong to no name.
u32 Script::CollectIdentifiers(IdentifierSet &identifiers) const
{
    const u8 *bytes = compiled.GetData();
    const u32 size = compiled.GetSize();
    char run[kMaxIdentifierLength];
    u32 length = 0;
    for (u32 i = 0; i < size; ++i)
    {
        const u8 c = bytes[i];
        if (c == 0)
        {
            if (length != 0)
            {
                String identifier;
                identifier.AppendBytes(length, run);
                identifiers.Add(identifier, 0);
            }
            length = 0;
        }
        else if (IsLetterOrDigit(c) && length < kMaxIdentifierLength)
        {
            run[length++] = char(c);
        }
    }
    return identifiers.keys.count;
}
