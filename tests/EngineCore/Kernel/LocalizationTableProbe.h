// Reading, filling and probing a LocalizationTable in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/Kernel/LocalizationTable.h"

namespace LocalizationProbe
{
inline std::string Text(const String &text)
{
    return std::string(text.GetBuffer(), text.GetCharCount());
}

inline void Set(LocalizationTable &table, u32 language, const std::string &section, const std::string &key,
                const std::string &text)
{
    String keyText(key.c_str());
    String textText(text.c_str());
    table.SetString(language, String(section.c_str()), keyText, textText);
}

// The text, or the key when there is none; read before the temporary key goes.
inline std::string Get(const LocalizationTable &table, u32 language, const std::string &section,
                       const std::string &key)
{
    return Text(table.GetString(language, String(section.c_str()), String(key.c_str())));
}

// Whether language 1 or above holds an entry for the key, also one whose text is the key:
// storing an empty text keeps a text that is there and stores "" for a new key.
inline bool Holds(LocalizationTable &table, u32 language, const std::string &section, const std::string &key)
{
    Set(table, language, section, key, "");
    return !table.GetString(language, String(section.c_str()), String(key.c_str())).IsEmpty();
}

struct Lookup
{
    u32 language;
    const char *section;
    const char *key;
    const char *text;
};

template <size_t N> void ExpectLookups(const LocalizationTable &table, const Lookup (&cases)[N])
{
    for (const Lookup &c : cases)
        EXPECT_EQ(Get(table, c.language, c.section, c.key), c.text)
            << c.language << " " << c.section << " " << c.key;
}
} // namespace LocalizationProbe
