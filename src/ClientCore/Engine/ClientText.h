// ClientText: the client's own messages, looked up by section and key.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class LocalizationTable;

class ClientText
{
  public:
    // The table and language the lookups use.
    static void SetTables(LocalizationTable *table, u32 language);
    // The key itself: the client logs its messages by their keys.
    static String Get(const String &section, const String &key);
};
