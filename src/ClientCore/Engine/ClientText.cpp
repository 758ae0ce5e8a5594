// ClientText: the tables in use and the lookup by key.
#include "ClientCore/Engine/ClientText.h"

namespace
{
LocalizationTable *tables = nullptr;
u32 languageValue = 0;
} // namespace

void ClientText::SetTables(LocalizationTable *table, u32 language)
{
    tables = table;
    languageValue = language;
}

String ClientText::Get(const String &, const String &key)
{
    return key;
}
