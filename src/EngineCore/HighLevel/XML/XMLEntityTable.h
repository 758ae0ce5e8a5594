// XMLEntityTable: the five predefined XML entities and the escaping and unescaping of text
// through them.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

struct XMLEntity
{
    char character;
    // The reference, NUL-terminated.
    char entity[11];
    u32 length;
};

// A table uses the first `count` entries of the fixed table (&amp; &quot; &apos; &lt; &gt;,
// in that order; lookups take the first match). The default options of the parser and the
// writer refer to a table with no entries in use, so as the engine runs no text is ever
// escaped or unescaped: stored files and servers see the characters exactly as stored.
class XMLEntityTable
{
  public:
    static const u32 kFixedCount = 5;
    static const XMLEntity kFixedEntries[kFixedCount];

    // No entries in use.
    constexpr XMLEntityTable() : entries(kFixedEntries), count(0) {}
    // All five entries in use.
    explicit XMLEntityTable(const XMLEntity *entries);

    // The table with no entries that the default options records use, and one with all five.
    static const XMLEntityTable *GetEmpty();
    static const XMLEntityTable *GetFixed();

    u32 GetCount() const { return count; }
    const XMLEntity *GetAt(u32 index) const;
    const XMLEntity *FindByChar(char c) const;
    // The entry whose whole reference starts `text` (which starts with '&'), or null;
    // the text ends at `end`.
    const XMLEntity *MatchAt(const char *text, const char *end) const;
    // The number of characters of the NUL-terminated text that have an entry.
    u32 CountEscapable(const char *text) const;
    // `out` = `in` with each character that has an entry replaced by its reference, or the
    // other way round; `in` and `out` may be the same String.
    void Escape(const String &in, String &out) const;
    void Unescape(const String &in, String &out) const;

  private:
    const XMLEntity *entries;
    u32 count;
};
