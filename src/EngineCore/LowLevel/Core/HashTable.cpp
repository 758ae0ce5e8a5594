// Key order of the string-keyed tables.
#include "EngineCore/LowLevel/Core/HashTable.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/String.h"

int HashTableKey<String>::Compare(const String &a, const String &b)
{
    return CompareText(a.GetBuffer(), a.GetLength(), b);
}

int HashTableKey<String>::CompareText(const char *text, u32 lengthA, const String &b)
{
    const u32 lengthB = b.GetLength();
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    // Empty keys have no buffer to compare; strncmp compares bytes as unsigned.
    if (lengthA <= 1)
        return 0;
    return strncmp(text, b.GetBuffer(), lengthA - 1);
}
