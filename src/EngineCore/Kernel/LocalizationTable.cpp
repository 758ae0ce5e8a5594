// LocalizationTable: storing and finding texts, the language descriptions, the platform's
// language and XML string-table files.
#include "EngineCore/Kernel/LocalizationTable.h"

#include <cstdio>
#include <cstring>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/System.h"

namespace
{
// The number filled in is the 1-based language number, so language 2 is described under
// "Short_Language_Description_2".
const char kShortDescriptionKey[] = "Short_Language_Description_%u";
const char kLongDescriptionKey[] = "Long_Language_Description_%u";

// The short description that names each platform language index (System::Language);
// later indices have no code of their own and count as "Unknown".
const char *const kLanguageCodes[] = {
    "Unknown", "ALB", "ARA", "BAH", "BUL", "CAT", "CHI", "CZE", "DAN", "DUT", "US",  "FIN",
    "FR",      "GER", "GRE", "HEB", "HUN", "ICE", "ITA", "JAP", "KOR", "NOR", "POL", "POR",
    "RHA",     "ROM", "RUS", "SER", "SLO", "SPA", "SWE", "THA", "TUR", "URD", "CHI",
};
// 35 entries, so platform indices 0 to 34 have a code of their own; GetSystemLanguage reads entry
// 0 for an index of 35 or more.
const u32 kLanguageCodeCount = sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]);

// The tables keep this CRC and not the text itself, so two keys with the same CRC would share one
// entry.
u32 KeyOf(const String &text)
{
    return CRC32::ComputeString(text.GetBuffer());
}

bool SameBytes(const String &a, const String &b)
{
    // The lengths must match before the memcmp, which takes its byte count from `a` alone.
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetCharCount()) == 0;
}

// Turns the written escapes "\t" and "\n" of both texts into a tab and a line feed; false,
// with both untouched, when neither holds a backslash.
bool Unescape(String &key, String &text)
{
    // A backslash is enough to go on, even one that starts neither escape; the result is then true
    // with both texts unchanged, and the callers just store the same entry again.
    if (!std::strchr(key.GetBuffer(), '\\') && !std::strchr(text.GetBuffer(), '\\'))
        return false;
    const String tabEscape("\\t"), tab("\t"), lineFeedEscape("\\n"), lineFeed("\n"), noNeighbours;
    key.Replace(tabEscape, tab, false, noNeighbours);
    key.Replace(lineFeedEscape, lineFeed, false, noNeighbours);
    text.Replace(tabEscape, tab, false, noNeighbours);
    text.Replace(lineFeedEscape, lineFeed, false, noNeighbours);
    return true;
}

// Stores `value` under the CRC-32 of `key`; `keepOnEmpty` leaves a text already there in
// place of an empty value.
void StoreText(LocalizationTable::TextTable &texts, const String &key, const String &value, bool keepOnEmpty)
{
    const u32 keyCrc = KeyOf(key);
    u32 index;
    // A new key is added even with an empty value; `keepOnEmpty` matters only once the key is
    // there.
    if (!texts.Find(keyCrc, index))
        texts.Add(keyCrc, value);
    else if (!keepOnEmpty || !value.IsEmpty())
        texts.values.items[index] = value;
}

bool IsElementNamed(const XMLNode *node, const char *name)
{
    return node->GetKind() == kXMLElement && node->GetName().Equals(name);
}
} // namespace

LocalizationTable::LocalizationTable() {}

LocalizationTable::~LocalizationTable()
{
    // The array holds plain pointers, so the language tables must be destroyed before it is
    // cleared.
    ClearLanguages();
    languages.Clear(true);
    descriptions.Clear(true);
    sourcePath.Clear();
}

// A language owns its section tables through plain pointers, so they go first. The caller must
// drop its own pointer to the language.
void LocalizationTable::DestroyLanguage(LanguageTable *language)
{
    for (u32 i = 0; i < language->values.count; ++i)
        QEL_DELETE(language->values.items[i]);
    QEL_DELETE(language);
}

// Returns a 0-based index, or -1 on failure, while the other methods number languages from 1:
// index 0 here is language 1.
s32 LocalizationTable::AddLanguage()
{
    LanguageTable *language = QEL_NEW(LanguageTable, kMemMisc);
    if (!language)
        return -1;
    const u32 index = languages.Add(language);
    if (index == kNoIndex)
    {
        QEL_DELETE(language);
        return -1;
    }
    return s32(index);
}

// The descriptions stay. Storing a description again under a key already there adds no language
// table, but the "L" elements of LoadXML do.
void LocalizationTable::ClearLanguages()
{
    for (u32 i = 0; i < languages.count; ++i)
        DestroyLanguage(languages.items[i]);
    languages.Clear(false);
}

void LocalizationTable::RemoveSection(const String &section)
{
    const u32 sectionCrc = KeyOf(section);
    for (u32 i = 0; i < languages.count; ++i)
    {
        LanguageTable *language = languages.items[i];
        u32 index;
        if (!language->Find(sectionCrc, index))
            continue;
        // Deleted while the index still leads to it: RemoveAt drops the only pointer to the
        // section's texts.
        QEL_DELETE(language->values.items[index]);
        language->RemoveAt(index);
    }
}

// Returns null when the section can be neither found nor added, so callers must check. The
// language owns the returned table.
LocalizationTable::TextTable *LocalizationTable::GetOrAddSection(LanguageTable &language, u32 sectionCrc)
{
    u32 index;
    if (language.Find(sectionCrc, index))
        return language.values.items[index];
    TextTable *texts = QEL_NEW(TextTable, kMemMisc);
    if (texts && !language.Add(sectionCrc, texts))
    {
        QEL_DELETE(texts);
        texts = nullptr;
    }
    return texts;
}

void LocalizationTable::StoreDescription(u32 keyCrc, const String &text)
{
    u32 index;
    if (descriptions.Find(keyCrc, index))
    {
        descriptions.values.items[index] = text;
        return;
    }
    // Only a key that is new can bring a language table, and at most one for each call, until
    // there are as many tables as GetLanguageCount reports.
    if (descriptions.Add(keyCrc, text) && languages.count < GetLanguageCount())
        AddLanguage();
}

// Language 0 stands for the descriptions, where the section is ignored and escapes stay as
// written. For the other languages `key` and `text` are changed in place when they hold escapes,
// so the caller gets them back unescaped.
void LocalizationTable::SetString(u32 language, const String &section, String &key, String &text)
{
    if (language == 0)
    {
        StoreDescription(KeyOf(key), text);
        return;
    }
    // A language table that could not be added counts as missing.
    if (language > GetLanguageCount() || language > languages.count)
        return;
    TextTable *texts = GetOrAddSection(*languages.items[language - 1], KeyOf(section));
    if (!texts)
        return;
    StoreText(*texts, key, text, true);
    // With an escape in the key, the text can be found under both spellings, and the written one
    // keeps the written text. With an escape in the text alone, the key is the same, so this
    // second store replaces the raw text with the unescaped one.
    if (Unescape(key, text))
        StoreText(*texts, key, text, true);
}

// Returns null for a missing language, section or key. The pointer leads into the table's own
// array, so it should not be kept across changes to the table.
const String *LocalizationTable::FindText(u32 language, u32 sectionCrc, u32 keyCrc) const
{
    u32 index;
    if (language == 0)
        return descriptions.Find(keyCrc, index) ? descriptions.values.items + index : nullptr;
    if (language > languages.count)
        return nullptr;
    const LanguageTable *sections = languages.items[language - 1];
    if (!sections->Find(sectionCrc, index))
        return nullptr;
    const TextTable *texts = sections->values.items[index];
    return texts->Find(keyCrc, index) ? texts->values.items + index : nullptr;
}

// A missing text gives back the caller's own `key` by reference, so the result must not outlive
// the string passed in.
const String &LocalizationTable::GetString(u32 language, const String &section, const String &key) const
{
    const String *text = FindText(language, language ? KeyOf(section) : 0, KeyOf(key));
    return text ? *text : key;
}

const String &LocalizationTable::GetLocalizedString(const String &section, const String &key) const
{
    return GetString(GetSystemLanguage(), section, key);
}

u32 LocalizationTable::FindLanguageByDescription(const char *keyFormat, const String &text) const
{
    const u32 count = GetLanguageCount();
    for (u32 i = 1; i <= count; ++i)
    {
        char key[64];
        std::snprintf(key, sizeof(key), keyFormat, i);
        const String *description = FindText(0, 0, CRC32::ComputeString(key));
        // A missing description reads as its key, as GetString gives it.
        if (description ? SameBytes(*description, text) : text.Equals(key))
            return i;
    }
    // With no match the first language is the fallback; 0 means that no language table exists.
    return languages.count ? 1 : 0;
}

u32 LocalizationTable::FindLanguageByShortDescription(const String &code) const
{
    return FindLanguageByDescription(kShortDescriptionKey, code);
}

u32 LocalizationTable::FindLanguageByLongDescription(const String &name) const
{
    return FindLanguageByDescription(kLongDescriptionKey, name);
}

u32 LocalizationTable::GetSystemLanguage() const
{
    // With two descriptions or fewer there is no choice to make, so the platform is not asked. The
    // result is 1 even when no language table exists, and lookups then give back their key.
    if (descriptions.keys.count <= 2)
        return 1;
    const u32 index = System::GetOSLanguage();
    const String code(index < kLanguageCodeCount ? kLanguageCodes[index] : kLanguageCodes[0]);
    return FindLanguageByShortDescription(code);
}

void LocalizationTable::LoadLanguage(LanguageTable &language, const XMLNode *element)
{
    for (u32 i = 0; i < element->GetChildCount(); ++i)
    {
        const XMLNode *section = element->GetChildAt(i);
        if (!IsElementNamed(section, "C"))
            continue;
        TextTable *texts = GetOrAddSection(language, CRC32::ComputeString(section->GetValue("Cat")));
        if (!texts)
            continue;
        for (u32 j = 0; j < section->GetChildCount(); ++j)
        {
            const XMLNode *entry = section->GetChildAt(j);
            if (!IsElementNamed(entry, "S"))
                continue;
            String key(entry->GetValue("Ref"));
            String text(entry->GetValue(nullptr));
            // An entry without a text stores its key.
            StoreText(*texts, key, text.IsEmpty() ? key : text, false);
            if (Unescape(key, text))
                StoreText(*texts, key, text.IsEmpty() ? key : text, false);
        }
    }
}

// Adds to what the table already holds, with nothing cleared first. The path is remembered even
// when it is empty or the file fails to load.
void LocalizationTable::LoadXML(const String &path)
{
    sourcePath = path;
    if (path.IsEmpty())
        return;
    XMLObject document;
    if (!document.Load(path.GetBuffer()))
        return;
    const XMLNode *root = document.GetRootElement();
    if (!root)
        return;
    // The "L" elements are languages 1, 2, ... in the order they come.
    u32 language = 0;
    for (u32 i = 0; i < root->GetChildCount(); ++i)
    {
        const XMLNode *child = root->GetChildAt(i);
        if (IsElementNamed(child, "S"))
        {
            StoreDescription(CRC32::ComputeString(child->GetValue("Ref")), String(child->GetValue(nullptr)));
        }
        else if (IsElementNamed(child, "L"))
        {
            ++language;
            // Descriptions read earlier may already have added this table, so one is added only
            // when the count falls short.
            if (language > languages.count)
                AddLanguage();
            // If the table could not be added, this element is skipped but keeps its number, so
            // later elements do not move down into its place.
            if (language <= languages.count)
                LoadLanguage(*languages.items[language - 1], child);
        }
    }
}
