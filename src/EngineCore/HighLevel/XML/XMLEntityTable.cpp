// XMLEntityTable: lookups in the fixed entity table and the two text conversions.
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

// Converts text between plain characters and entity references by linear search of a small table.
// Escape looks up characters with FindByChar, and Unescape looks up references with MatchAt. Both
// first check whether there is anything to replace, then build the result in a scratch block and
// move it to the output. When that block cannot be had, the output stays as it was. Each length
// here leaves out the closing NUL and must agree with its text.
const XMLEntity XMLEntityTable::kFixedEntries[kFixedCount] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

namespace
{
// The constexpr constructor makes this table ready before any dynamic initializer runs, so static
// objects elsewhere may already refer to it.
const XMLEntityTable emptyTable;
const XMLEntityTable fixedTable(XMLEntityTable::kFixedEntries);

// A result is built apart, since the input may be the output String, then copied once.
struct ScratchText
{
    explicit ScratchText(u32 size)
        : size(size),
          text(size ? static_cast<char *>(Memory::Alloc(size, kMemXML, __FILE__, __LINE__)) : nullptr)
    {
    }
    ~ScratchText() { Memory::Free(text, size); }
    void MoveTo(String &out, u32 used)
    {
        // The text is copied into a new String first, so the output is replaced in a single step.
        String result;
        result.AppendBytes(used, text);
        out = static_cast<String &&>(result);
    }

    u32 size;
    char *text;
};
} // namespace

XMLEntityTable::XMLEntityTable(const XMLEntity *entries) : entries(entries), count(kFixedCount) {}

const XMLEntityTable *XMLEntityTable::GetEmpty()
{
    return &emptyTable;
}

const XMLEntityTable *XMLEntityTable::GetFixed()
{
    return &fixedTable;
}

const XMLEntity *XMLEntityTable::GetAt(u32 index) const
{
    return index < count ? &entries[index] : nullptr;
}

const XMLEntity *XMLEntityTable::FindByChar(char c) const
{
    for (u32 i = 0; i < count; ++i)
        if (entries[i].character == c)
            return &entries[i];
    return nullptr;
}

const XMLEntity *XMLEntityTable::MatchAt(const char *text, const char *end) const
{
    if (!text || text >= end || *text != '&')
        return nullptr;
    for (u32 i = 0; i < count; ++i)
    {
        const XMLEntity &entry = entries[i];
        // The length test comes first so that the comparison never reads past the end: with "&am"
        // left, 3 characters are fewer than any reference has.
        if ((u64)(end - text) >= entry.length && std::memcmp(text, entry.entity, entry.length) == 0)
            return &entry;
    }
    return nullptr;
}

u32 XMLEntityTable::CountEscapable(const char *text) const
{
    if (!text || !count)
        return 0;
    u32 escapable = 0;
    for (; *text; ++text)
        if (FindByChar(*text))
            ++escapable;
    return escapable;
}

void XMLEntityTable::Escape(const String &in, String &out) const
{
    const char *text = in.GetBuffer();
    u32 escapable = CountEscapable(text);
    if (escapable == 0)
    {
        if (&in != &out)
            out.Assign(in);
        return;
    }
    // References are at most 6 characters: one block of the exact size holds the result.
    u64 size = in.GetCharCount();
    // Each replaced character is already counted once, hence the minus 1: "a<b" needs 3 + 3 = 6
    // characters for "a&lt;b".
    for (const char *p = text; *p; ++p)
        if (const XMLEntity *entry = FindByChar(*p))
            size += entry->length - 1;
    // The sum is kept in 64 bits so that it cannot wrap; one too large for a String becomes size
    // 0, which allocates nothing and ends the call below.
    ScratchText built((u32)(size < 0xFFFFFFFEu ? size : 0));
    if (!built.text)
        return;
    char *write = built.text;
    for (const char *p = text; *p; ++p)
    {
        const XMLEntity *entry = FindByChar(*p);
        if (!entry)
        {
            *write++ = *p;
            continue;
        }
        std::memcpy(write, entry->entity, entry->length);
        write += entry->length;
    }
    built.MoveTo(out, (u32)(write - built.text));
}

void XMLEntityTable::Unescape(const String &in, String &out) const
{
    const char *text = in.GetBuffer();
    // No entries in use leaves every text as it is, as does a text without a reference.
    if (!count || !std::strchr(text, '&'))
    {
        if (&in != &out)
            out.Assign(in);
        return;
    }
    const char *end = text + in.GetCharCount();
    // The input's length is enough, as a reference of 4 to 6 characters shrinks to one.
    ScratchText built(in.GetCharCount());
    if (!built.text)
        return;
    char *write = built.text;
    for (const char *p = text; p < end;)
    {
        const XMLEntity *entry = MatchAt(p, end);
        if (!entry)
        {
            *write++ = *p++;
            continue;
        }
        *write++ = entry->character;
        // Skipping the whole reference means the result is not read again: "&amp;lt;" becomes
        // "&lt;", not "<".
        p += entry->length;
    }
    built.MoveTo(out, (u32)(write - built.text));
}
