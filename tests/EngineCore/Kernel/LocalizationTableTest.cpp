// LocalizationTable: descriptions and languages, lookups with the key as last resort,
// storing rules, the platform's language and XML string-table files.
#include "EngineCore/Kernel/LocalizationTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "EngineCore/Kernel/LocalizationTableProbe.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
using namespace LocalizationProbe;

// Stores both descriptions in language 0 under keys that end in the decimal index, so index 2
// fills Short_Language_Description_2 and Long_Language_Description_2. Two new entries there raise
// the language count by one, so a test that wants to store texts for a language has to describe it
// first.
void Describe(LocalizationTable &table, u32 language, const char *code, const char *name)
{
    const std::string index = std::to_string(language);
    Set(table, 0, "_Localization", "Short_Language_Description_" + index, code);
    Set(table, 0, "_Localization", "Long_Language_Description_" + index, name);
}

// The three languages the client describes.
void DescribeClientLanguages(LocalizationTable &table)
{
    // Octal 347 is byte 0xE7, the c with a cedilla in ISO-8859-1. An octal escape ends after three
    // digits, while a hex escape would also swallow the "a" that follows.
    Describe(table, 1, "FR", "Fran\347ais");
    Describe(table, 2, "US", "English");
    Describe(table, 3, "Unknown", "Unknown");
}

// Clears the language variables and the cached platform language, restoring both after.
class PlatformLanguage
{
  public:
    PlatformLanguage() { Reset(); }
    ~PlatformLanguage() { Reset(); }
    // LC_ALL and LC_MESSAGES were unset by the constructor and would otherwise take precedence
    // over LANG. The cached index has to go as well, or the next query would still answer with the
    // language read before.
    void SetLocale(const char *locale)
    {
        setenv("LANG", locale, 1);
        System::SetOSLanguage(0);
    }

  private:
    // Runs from the constructor and the destructor, so a test starts and ends with the three
    // variables unset and no language cached. With 0 cached, the next GetOSLanguage reads the
    // environment again.
    static void Reset()
    {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        unsetenv("LANG");
        System::SetOSLanguage(0);
    }
};
} // namespace

TEST(LocalizationTable, DescriptionPairsMakeTheLanguages)
{
    LocalizationTable table;
    EXPECT_EQ(table.GetLanguageCount(), 0u);
    // Dropped, not kept for later: there is no table for language 1 yet. The same call has to be
    // repeated below, once the pair is complete.
    Set(table, 1, "Menu", "Quit", "Quitter");
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quit") << "no language yet";

    // One description is half a pair, so the count stays 0 until the long one follows.
    Set(table, 0, "_Localization", "Short_Language_Description_1", "FR");
    EXPECT_EQ(table.GetLanguageCount(), 0u);
    Set(table, 0, "_Localization", "Long_Language_Description_1", "Fran\347ais");
    EXPECT_EQ(table.GetLanguageCount(), 1u);
    Set(table, 1, "Menu", "Quit", "Quitter");
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");

    // Language 2 needs the second pair: before it, nothing is stored.
    Set(table, 2, "Menu", "Quit", "Quit!");
    Set(table, 0, "_Localization", "Short_Language_Description_2", "US");
    Set(table, 2, "Menu", "Quit", "Quit!");
    // The stored text has an exclamation mark that the key lacks, so the bare "Quit" can only be
    // the fallback and not a text that slipped in.
    EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Quit");
    Set(table, 0, "_Localization", "Long_Language_Description_2", "English");
    EXPECT_EQ(table.GetLanguageCount(), 2u);
    Set(table, 2, "Menu", "Quit", "Quit!");
    EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Quit!");

    // Replacing a description adds no language; language 0 ignores the section.
    Set(table, 0, "Anything", "Long_Language_Description_2", "British");
    EXPECT_EQ(table.GetLanguageCount(), 2u);
    // AddLanguage returns the zero-based index of the table it adds, while lookups count languages
    // from 1. Tables 0 and 1 belong to languages 1 and 2, so the new one is index 2.
    EXPECT_EQ(table.AddLanguage(), 2) << "two language tables so far";
    EXPECT_EQ(Get(table, 0, "_Localization", "Long_Language_Description_2"), "British");
    // "British" went in under "Anything" and is found under other section names too, because
    // language 0 drops the section on both storing and reading.
    EXPECT_EQ(Get(table, 0, "Menu", "Long_Language_Description_2"), "British");
    EXPECT_EQ(Get(table, 0, "", "Long_Language_Description_1"), "Fran\347ais");
}

TEST(LocalizationTable, LookupsGiveTheKeyWhenNothingIsStored)
{
    LocalizationTable table;
    const String key("Nowhere");
    // Comparing addresses shows that the caller's own key comes back by reference, not a copy of
    // it. A caller passing a temporary key must therefore copy the result before the temporary is
    // destroyed.
    EXPECT_EQ(&table.GetString(1, String("Menu"), key), &key) << "no languages";
    EXPECT_EQ(&table.GetLocalizedString(String("Menu"), key), &key);

    DescribeClientLanguages(table);
    Set(table, 1, "Menu", "Quit", "Quitter");
    // Each row misses for a different reason, except the first: a key in another case, an unknown
    // section, a language without the entry, language 4 past the three tables, and language 0,
    // which holds descriptions. The row with the empty key gives back that empty key.
    const Lookup cases[] = {
        {1, "Menu", "Quit", "Quitter"},
        {1, "Menu", "quit", "quit"},
        {1, "Other", "Quit", "Quit"},
        {2, "Menu", "Quit", "Quit"},
        {4, "Menu", "Quit", "Quit"},
        {0, "Menu", "Quit", "Quit"},
        {1, "Menu", "", ""},
        {9, "", "Nowhere", "Nowhere"},
    };
    ExpectLookups(table, cases);
    EXPECT_EQ(&table.GetString(3, String("Menu"), key), &key);
    // With three languages described, GetLocalizedString asks the platform which one to use, so
    // the machine's own locale is kept out from here on. The earlier call needed no such guard, as
    // a table without languages does not ask.
    PlatformLanguage platform;
    EXPECT_EQ(&table.GetLocalizedString(String("Menu"), key), &key);
}

TEST(LocalizationTable, StoringRules)
{
    LocalizationTable table;
    DescribeClientLanguages(table);

    // An empty text keeps a text already there; for a new key it is stored.
    Set(table, 1, "Menu", "Quit", "Quitter");
    Set(table, 1, "Menu", "Quit", "");
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");
    Set(table, 1, "Menu", "Blank", "");
    // The empty result is the stored text; a missing entry would have given "Blank". The Holds
    // probe relies on this difference.
    EXPECT_EQ(Get(table, 1, "Menu", "Blank"), "");
    Set(table, 1, "Menu", "Blank", "Filled");
    EXPECT_EQ(Get(table, 1, "Menu", "Blank"), "Filled");

    // Two keys with the same CRC-32 are one entry: the second replaces the first's text.
    ASSERT_EQ(CRC32::ComputeString("plumless"), CRC32::ComputeString("buckeroo"));
    // The entry is found by the checksum alone and the key's characters are not compared, so
    // "buckeroo" overwrites what "plumless" stored.
    Set(table, 2, "Menu", "plumless", "first");
    Set(table, 2, "Menu", "buckeroo", "second");
    EXPECT_EQ(Get(table, 2, "Menu", "plumless"), "second");
    // Sections are keyed the same way.
    EXPECT_EQ(Get(table, 2, "buckeroo", "plumless"), "plumless");
    // The lookup before this one found no section for either name. Storing under "plumless"
    // creates it, and "buckeroo" then reaches the same section through the shared checksum.
    Set(table, 2, "plumless", "Key", "in the shared section");
    EXPECT_EQ(Get(table, 2, "buckeroo", "Key"), "in the shared section");
}

TEST(LocalizationTable, EscapedKeysAreStoredUnderBothForms)
{
    // In the first row the key with a written backslash-n keeps the text with its written
    // backslash-t, while the key with a real line break gets the text with a real tab. For "Plain"
    // both forms are the same key, so one entry remains and it holds the unescaped text.
    struct Case
    {
        const char *key;
        const char *text;
        // The text under the written key, and the key and text after the call.
        const char *writtenKeyText;
        const char *unescapedKey;
        const char *unescapedText;
    } cases[] = {
        {"Line\\nBreak", "a\\tb", "a\\tb", "Line\nBreak", "a\tb"},
        {"Tab\\tKey", "plain", "plain", "Tab\tKey", "plain"},
        // A key without escapes keeps only the unescaped text.
        {"Plain", "x\\ny\\tz", "x\ny\tz", "Plain", "x\ny\tz"},
        // A backslash before another letter stays as it is.
        {"Path\\q", "c:\\dir", "c:\\dir", "Path\\q", "c:\\dir"},
    };
    for (const Case &c : cases)
    {
        // A new table for each case keeps entries of an earlier case from answering a lookup.
        LocalizationTable table;
        DescribeClientLanguages(table);
        // Named strings are needed because SetString writes the unescaped forms back into its key
        // and text arguments. The written form is still at hand in c.key for the lookups below.
        String key(c.key);
        String text(c.text);
        table.SetString(1, String("Menu"), key, text);
        EXPECT_EQ(Text(key), c.unescapedKey) << "rewritten in place: " << c.key;
        EXPECT_EQ(Text(text), c.unescapedText) << c.key;
        EXPECT_EQ(Get(table, 1, "Menu", c.key), c.writtenKeyText) << c.key;
        EXPECT_EQ(Get(table, 1, "Menu", c.unescapedKey), c.unescapedText) << c.key;
        // Holds comes after the lookups because it stores an empty text when the key is missing,
        // which would change what they read.
        EXPECT_TRUE(Holds(table, 1, "Menu", c.unescapedKey)) << c.key;
    }

    // Language 0 stores descriptions as they are written.
    LocalizationTable table;
    // No language has to exist for this: language 0 accepts entries from the start. Its keys are
    // not unescaped, so the lookup with a real line break falls back to the key.
    Set(table, 0, "_Localization", "Note\\n", "a\\tb");
    EXPECT_EQ(Get(table, 0, "", "Note\\n"), "a\\tb");
    EXPECT_EQ(Get(table, 0, "", "Note\n"), "Note\n");
}

TEST(LocalizationTable, FindLanguageByDescription)
{
    LocalizationTable table;
    // 0 means that there is no language at all. Once languages exist, a search without a match
    // gives 1 instead, so callers cannot tell 1 as a match from 1 as the default.
    EXPECT_EQ(table.FindLanguageByLongDescription(String("English")), 0u) << "no language table";
    EXPECT_EQ(table.FindLanguageByShortDescription(String("US")), 0u);

    DescribeClientLanguages(table);
    // "English" is the long description of language 2 and nobody's short one, so it gives 2 and 1.
    // "US" is the reverse. Part of a name, another case or a plain c for the cedilla does not
    // match and gives the default 1.
    struct Case
    {
        const char *text;
        u32 byLong;
        u32 byShort;
    } cases[] = {
        {"Fran\347ais", 1, 1}, {"English", 2, 1}, {"Unknown", 3, 3}, {"US", 1, 2},       {"FR", 1, 1},
        {"english", 1, 1},     {"Englis", 1, 1},  {"", 1, 1},        {"Francais", 1, 1},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(table.FindLanguageByLongDescription(String(c.text)), c.byLong) << c.text;
        EXPECT_EQ(table.FindLanguageByShortDescription(String(c.text)), c.byShort) << c.text;
    }

    // A description that is missing reads as its key, as a lookup gives it.
    LocalizationTable partial;
    Describe(partial, 1, "FR", "Fran\347ais");
    Set(partial, 0, "_Localization", "Short_Language_Description_2", "US");
    // This unrelated entry is the fourth in language 0, and four entries count as two languages
    // even though the second has no long description.
    Set(partial, 0, "_Localization", "Stray", "x");
    ASSERT_EQ(partial.GetLanguageCount(), 2u);
    // Reading the missing long description of language 2 yields its key, which equals the text
    // searched for, so language 2 matches.
    EXPECT_EQ(partial.FindLanguageByLongDescription(String("Long_Language_Description_2")), 2u);
}

// The platform's language index picks the language whose short description is its code.
TEST(LocalizationTable, SystemLanguageFollowsThePlatform)
{
    PlatformLanguage platform;
    LocalizationTable table;
    DescribeClientLanguages(table);

    // The rows that expect 3 match language 3 through its short description "Unknown". German and
    // the two Chinese rows have codes that no language here describes, so they take the default 1,
    // the same number that French gets by a real match.
    struct Case
    {
        u32 platformLanguage;
        u32 expected;
    } cases[] = {
        {System::kLanguageFrench, 1},
        {System::kLanguageEnglish, 2},
        {System::kLanguageUnknown, 3},
        {System::kLanguageBrazilianPortuguese, 3},
        {System::kLanguageBritishEnglish, 3},
        {99, 3},
        {System::kLanguageGerman, 1},
        {System::kLanguageSimplifiedChinese, 1},
        {System::kLanguageTraditionalChinese, 1},
    };
    for (const Case &c : cases)
    {
        System::SetOSLanguage(c.platformLanguage);
        EXPECT_EQ(table.GetSystemLanguage(), c.expected) << c.platformLanguage;
    }

    // Through the locale the platform reports.
    const struct
    {
        const char *locale;
        u32 expected;
    } locales[] = {{"fr_FR.UTF-8", 1}, {"en_US.UTF-8", 2}, {"C", 3}, {"de_DE.UTF-8", 1}};
    for (const auto &c : locales)
    {
        platform.SetLocale(c.locale);
        EXPECT_EQ(table.GetSystemLanguage(), c.expected) << c.locale;
    }
    // A code that the table describes becomes its language.
    Describe(table, 4, "GER", "Deutsch");
    // The same locale gave language 1 a moment ago and only the table has changed since. The table
    // works out the system language on each call, so a newly described language takes effect at
    // once.
    platform.SetLocale("de_DE.UTF-8");
    EXPECT_EQ(table.GetSystemLanguage(), 4u);
    Set(table, 4, "Menu", "Quit", "Beenden");
    EXPECT_EQ(Text(table.GetLocalizedString(String("Menu"), String("Quit"))), "Beenden");
}

TEST(LocalizationTable, OneLanguageOrNoneIsLanguageOneWithoutAskingThePlatform)
{
    PlatformLanguage platform;
    LocalizationTable none;
    LocalizationTable one;
    Describe(one, 1, "US", "English");

    // German matches neither table, and a failed match would also give 1. The results alone
    // therefore cannot show whether the platform was asked; the check of its cache at the end
    // does.
    platform.SetLocale("de_DE.UTF-8");
    EXPECT_EQ(none.GetSystemLanguage(), 1u);
    EXPECT_EQ(one.GetSystemLanguage(), 1u);
    // Had the table asked, the platform would have cached German.
    setenv("LANG", "it_IT.UTF-8", 1);
    // LANG was changed directly because SetLocale would also have emptied the cache and hidden an
    // earlier query. Italian here means that nothing was cached before this call.
    EXPECT_EQ(System::GetOSLanguage(), u32(System::kLanguageItalian));
}

TEST(LocalizationTable, AddLanguageRemoveSectionAndClearLanguages)
{
    LocalizationTable table;
    DescribeClientLanguages(table);
    for (u32 language = 1; language <= 3; ++language)
    {
        Set(table, language, "Menu", "Quit", "quit");
        Set(table, language, "Console", "Hide", "hide");
    }

    table.RemoveSection(String("Menu"));
    table.RemoveSection(String("Absent"));
    for (u32 language = 1; language <= 3; ++language)
    {
        // Holds is used since a plain lookup gives "Quit" for a missing key. As a side effect it
        // stores an empty "Quit" under "Menu", which the rest of the test does not read.
        EXPECT_FALSE(Holds(table, language, "Menu", "Quit")) << language;
        EXPECT_EQ(Get(table, language, "Console", "Hide"), "hide") << language;
    }

    EXPECT_EQ(table.AddLanguage(), 3);
    // One allocation fails, then things work again. The next index is 4, right after 3, so the
    // failed call left no half-made table behind.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(table.AddLanguage(), -1) << "the table cannot be allocated";
    EXPECT_EQ(table.AddLanguage(), 4);

    // The descriptions stay, the languages go; texts need language tables again.
    table.ClearLanguages();
    // The count comes from the descriptions in language 0 and not from the tables: five tables
    // existed before the call and none after it, yet it stays 3.
    EXPECT_EQ(table.GetLanguageCount(), 3u);
    EXPECT_EQ(Get(table, 0, "", "Short_Language_Description_2"), "US");
    EXPECT_EQ(Get(table, 1, "Console", "Hide"), "Hide");
    Set(table, 1, "Console", "Hide", "again");
    EXPECT_EQ(Get(table, 1, "Console", "Hide"), "Hide");
    // Numbering starts over, so index 0 serves language 1 again. The text stored just before was
    // dropped for want of a table and has to be stored once more.
    EXPECT_EQ(table.AddLanguage(), 0);
    Set(table, 1, "Console", "Hide", "again");
    EXPECT_EQ(Get(table, 1, "Console", "Hide"), "again");
}

class LocalizationTableXML : public ::testing::Test
{
  protected:
    // Returns the path so that a test can write and load in one expression. The check is an EXPECT
    // because a fatal ASSERT can be used only in functions that return void.
    std::string Write(const char *name, const std::string &text)
    {
        const std::string path = dir / name;
        EXPECT_TRUE(TestTempDir::WriteFile(path, text));
        return path;
    }
    void Load(const std::string &path) { table.LoadXML(String(path.c_str())); }

    TestTempDir dir;
    LocalizationTable table;
};

TEST_F(LocalizationTableXML, LoadsDescriptionsAndLanguagesInOrder)
{
    // An "L" carries no number; its place among the "L" elements decides its language. "LL" and
    // "l" are skipped without using up a number, so the last "L" is language 2. The declared
    // encoding matches the single 0xE7 byte in the long description.
    Load(Write("strings.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                              "<Strings>\n"
                              " <S Ref=\"Short_Language_Description_1\">FR</S>\n"
                              " <S Ref=\"Long_Language_Description_1\">Fran\347ais</S>\n"
                              " <S Ref=\"Short_Language_Description_2\">US</S>\n"
                              " <S Ref=\"Long_Language_Description_2\">English</S>\n"
                              " <!-- comments and other elements are passed over -->\n"
                              " <L>\n"
                              "  <C Cat=\"Menu\">\n"
                              "   <S Ref=\"Quit\">Quitter</S>\n"
                              "   <S Ref=\"Empty\"></S>\n"
                              "   <S Ref=\"Tab\\tKey\">a\\tb</S>\n"
                              "   <S Ref=\"Line\">x\\ny</S>\n"
                              "   <s Ref=\"Lower\">x</s><SS Ref=\"Longer\">x</SS>\n"
                              "  </C>\n"
                              "  <c Cat=\"Lower\"><S Ref=\"Ignored\">x</S></c>\n"
                              " </L>\n"
                              " <LL><C Cat=\"Menu\"><S Ref=\"Quit\">Wrong</S></C></LL>\n"
                              " <l><C Cat=\"Menu\"><S Ref=\"Quit\">Wrong</S></C></l>\n"
                              " <L><C Cat=\"Menu\"><S Ref=\"Quit\">Quit</S></C></L>\n"
                              "</Strings>\n"));
    EXPECT_EQ(table.GetLanguageCount(), 2u);
    EXPECT_EQ(table.FindLanguageByLongDescription(String("Fran\347ais")), 1u);
    EXPECT_EQ(table.FindLanguageByShortDescription(String("US")), 2u);
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");
    EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Quit");
    // An entry without a text stores its key.
    EXPECT_EQ(Get(table, 1, "Menu", "Empty"), "Empty");
    // A lookup gives "Empty" with or without an entry, so Holds has to show that one was really
    // stored.
    EXPECT_TRUE(Holds(table, 1, "Menu", "Empty"));
    // Escapes: the written key keeps the written text, the unescaped key the unescaped one.
    EXPECT_EQ(Get(table, 1, "Menu", "Tab\\tKey"), "a\\tb");
    EXPECT_EQ(Get(table, 1, "Menu", "Tab\tKey"), "a\tb");
    // The key has no escapes, so its two forms coincide and the unescaped text is the one left.
    EXPECT_EQ(Get(table, 1, "Menu", "Line"), "x\ny");
    // Names compare whole and with case.
    EXPECT_FALSE(Holds(table, 1, "Menu", "Lower"));
    EXPECT_FALSE(Holds(table, 1, "Menu", "Longer"));
    EXPECT_FALSE(Holds(table, 1, "Lower", "Ignored"));
    EXPECT_EQ(table.AddLanguage(), 2) << "two languages were read";
}

TEST_F(LocalizationTableXML, AddsToWhatIsThere)
{
    DescribeClientLanguages(table);
    Set(table, 1, "Menu", "Quit", "Quitter");
    Set(table, 2, "Menu", "Quit", "Quit");
    // The empty "L" elements still take a place: the first stands for language 1 and leaves its
    // texts alone, so "Back" and "Exit" go to language 2. The third passes over language 3, and
    // the last one is language 4.
    Load(Write("more.xml", "<T>\n"
                           " <S Ref=\"Long_Language_Description_2\">American</S>\n"
                           " <L/>\n"
                           " <L><C Cat=\"Menu\"><S Ref=\"Back\">Back</S><S Ref=\"Quit\">Exit</S></C></L>\n"
                           " <L/>\n"
                           " <L><C Cat=\"Extra\"><S Ref=\"Key\">Value</S></C></L>\n"
                           "</T>\n"));
    EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter");
    EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Exit");
    EXPECT_EQ(Get(table, 2, "Menu", "Back"), "Back");
    EXPECT_EQ(Get(table, 0, "", "Long_Language_Description_2"), "American");
    // A fourth "L" adds a language table beyond the described three.
    EXPECT_EQ(table.GetLanguageCount(), 3u);
    // Lookups reach a language by its table, so language 4 answers although the count of described
    // languages is 3.
    EXPECT_EQ(Get(table, 4, "Extra", "Key"), "Value");
}

TEST_F(LocalizationTableXML, UnreadableFilesChangeOnlyTheSourcePath)
{
    Describe(table, 1, "FR", "Fran\347ais");
    Set(table, 1, "Menu", "Quit", "Quitter");
    // A valid language, then elements nested deeper than the parser accepts.
    std::string nested = "<T><L><C Cat=\"Menu\"><S Ref=\"Quit\">Deep</S></C></L>";
    for (int i = 0; i < 300; ++i)
        nested += "<X>";
    for (int i = 0; i < 300; ++i)
        nested += "</X>";
    nested += "</T>";
    // The broken and the nested file both hold a complete language before the point where they
    // fail. A loader that stored texts while still parsing would leave "Broken" or "Deep" in
    // language 1, so these files show that nothing is taken over until the whole file has been
    // accepted.
    const std::string paths[] = {
        dir / "missing.xml",
        Write("empty.xml", ""),
        Write("broken.xml", "<T><L><C Cat=\"Menu\"><S Ref=\"Quit\">Broken</S></C></L>"),
        Write("text.xml", "no markup at all"),
        Write("nested.xml", nested),
        Write("rootless.xml", "<?xml version=\"1.0\"?><!-- nothing else -->"),
    };
    for (const std::string &path : paths)
    {
        Load(path);
        // The path is recorded even when the load fails, so it names the file last tried and not
        // the one the texts came from.
        EXPECT_EQ(Text(table.GetSourcePath()), path);
        EXPECT_EQ(Get(table, 1, "Menu", "Quit"), "Quitter") << path;
        EXPECT_EQ(Get(table, 2, "Menu", "Quit"), "Quit") << path;
        EXPECT_EQ(table.GetLanguageCount(), 1u) << path;
    }
    // Checked once after the loop, because AddLanguage itself adds a table. Index 1 means that
    // language 1 still had the only one.
    EXPECT_EQ(table.AddLanguage(), 1) << "no language table was added";
    // An empty path replaces the recorded one as well, so the path of the file before does not
    // linger.
    Load("");
    EXPECT_TRUE(table.GetSourcePath().IsEmpty());
}
