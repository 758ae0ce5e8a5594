// ClientText: the client's own texts in three languages, which it registers into the
// kernel's localization table, and the lookup of its messages by key.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class LocalizationTable;

class ClientText
{
  public:
    // The table and language the client texts use; ClientOptions::Init sets both.
    static void SetTables(LocalizationTable *table, u32 language);
    static LocalizationTable *GetTable();
    static u32 GetLanguage();
    // Writes the language descriptions (French 1, English 2, "Unknown" 3), then each
    // language's texts, into the table set; nothing without one.
    static void RegisterTexts();
    // The key itself: the client logs its messages by their keys.
    static String Get(const String &section, const String &key);
};
