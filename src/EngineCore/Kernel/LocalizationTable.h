// LocalizationTable: translated texts by language, section and key; the kernel owns one.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class XMLNode;

// Texts are keyed by the CRC-32 of their key, sections by the CRC-32 of their name, so two
// keys with the same CRC-32 share one entry. Language 0 is the description table: the
// entries "Long_Language_Description_%i" (a name such as "English") and
// "Short_Language_Description_%i" (a code such as "US") name language i, numbered from 1.
// The language count is the number of description entries divided by 2; adding
// descriptions appends empty language tables to keep up with it. A lookup that finds
// nothing gives back its key. Texts are stored byte for byte. Main thread only.
class LocalizationTable
{
  public:
    typedef SortedHashTable<u32, String, kMemMisc> TextTable;
    typedef SortedHashTable<u32, TextTable *, kMemMisc> LanguageTable;

    LocalizationTable();
    ~LocalizationTable();
    LocalizationTable(const LocalizationTable &) = delete;
    LocalizationTable &operator=(const LocalizationTable &) = delete;

    // Adds or replaces one text. For a language of 1 or more an empty text does not replace
    // a text already there, and a key or text holding the escapes "\t" or "\n" is also
    // stored under its unescaped key; both are then rewritten with the escapes turned
    // into a tab and a line feed. A language beyond the count changes nothing.
    void SetString(u32 language, const String &section, String &key, String &text);
    // The stored text, or `key` itself (the caller's object: a temporary key must be read
    // before it goes). Language 0 ignores the section.
    const String &GetString(u32 language, const String &section, const String &key) const;
    // GetString in the language that matches the platform's.
    const String &GetLocalizedString(const String &section, const String &key) const;
    // The language whose short description matches the platform's language; 1 without
    // asking the platform while there is at most one language.
    u32 GetSystemLanguage() const;
    // The language whose short (long) description equals the text; when none does, 1 if
    // there is a language table, else 0.
    u32 FindLanguageByShortDescription(const String &code) const;
    u32 FindLanguageByLongDescription(const String &name) const;
    u32 GetLanguageCount() const { return descriptions.keys.count / 2; }
    // Appends an empty language table: its 0-based index, -1 when memory runs out.
    s32 AddLanguage();
    // Removes the section with its texts from every language.
    void RemoveSection(const String &section);
    // Destroys every language table, keeping the descriptions and the array's storage.
    void ClearLanguages();
    // Adds the languages and texts of an XML string-table file to what is there: root
    // "S" elements are descriptions ("Ref" the key), each "L" the next language with "C"
    // sections ("Cat") of "S" texts, an empty text storing its key. An unreadable or empty
    // file changes nothing but the source path.
    void LoadXML(const String &path);

    // The path LoadXML was last given.
    const String &GetSourcePath() const { return sourcePath; }

  private:
    const String *FindText(u32 language, u32 sectionCrc, u32 keyCrc) const;
    u32 FindLanguageByDescription(const char *keyFormat, const String &text) const;
    // Language 0: replaces the text of a description or inserts it, then keeps the
    // language tables up with the count.
    void StoreDescription(u32 keyCrc, const String &text);
    // The section of a language table, added empty when absent; null when it cannot be.
    TextTable *GetOrAddSection(LanguageTable &language, u32 sectionCrc);
    // The "C" sections of an "L" element of a string-table file.
    void LoadLanguage(LanguageTable &language, const XMLNode *element);
    static void DestroyLanguage(LanguageTable *language);

    String sourcePath;
    TextTable descriptions;
    Array<LanguageTable *, kMemMisc> languages;
};
