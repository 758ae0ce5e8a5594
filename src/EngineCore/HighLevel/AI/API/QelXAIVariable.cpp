// QelX::AIVariable: reading plug-in values as numbers and texts, and the string ring that
// holds the texts the engine makes for plug-ins.
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The room a number's text takes in the ring.
constexpr u32 kNumberTextBytes = 32;

// The ring and its cursor live for the whole run; main thread only.
char stringPool[QelX::AIVariable::kStringPoolSize];
u32 stringPoolCursor = 0;
} // namespace

char *QelX::AIVariable::StringPool(u32 size)
{
    if (size > kStringPoolSize)
    {
        Log::ErrorF(kLogDebug, "QelX::AIVariable::StringPool overflow: %d bytes requested, only %d available",
                    (int)size, (int)kStringPoolSize);
        return nullptr;
    }
    // A request that does not fit before the end wraps to the start.
    if (kStringPoolSize - stringPoolCursor < size)
        stringPoolCursor = 0;
    char *block = stringPool + stringPoolCursor;
    stringPoolCursor += size;
    return block;
}

char *QelX::AIVariable::StringPoolCopyText(const char *text)
{
    if (!text)
        return nullptr;
    // A text longer than the ring gets the ring's overflow line and null.
    const size_t bytes = std::strlen(text) + 1;
    char *copy =
        StringPool(bytes > kStringPoolSize ? u32(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes) : u32(bytes));
    // The text may itself lie in the ring, where the copy can overlap it once the ring wraps.
    if (copy)
        std::memmove(copy, text, bytes);
    return copy;
}

char *QelX::AIVariable::StringPoolCopyBytes(u32 length, const void *source)
{
    if (!source || length == 0)
        return nullptr;
    char *copy = StringPool(length);
    if (!copy)
        return nullptr;
    std::memmove(copy, source, length - 1);
    copy[length - 1] = '\0';
    return copy;
}

namespace
{
// A string's number when strtof reads at least one character and only white space follows.
bool ParseWholeNumber(const char *text, f32 &number)
{
    if (!text)
        return false;
    char *end = nullptr;
    number = std::strtof(text, &end);
    if (end == text)
        return false;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return *end == '\0';
}
} // namespace

f32 QelX::AIVariable::TextToNumber() const
{
    if (type == kTypeNumber)
        return numberValue;
    f32 number = 0.0f;
    return type == kTypeString && ParseWholeNumber(stringValue, number) ? number : 0.0f;
}

bool QelX::AIVariable::IsNumeric() const
{
    f32 number = 0.0f;
    return type == kTypeNumber || (type == kTypeString && ParseWholeNumber(stringValue, number));
}

const char *QelX::AIVariable::ToString() const
{
    if (type == kTypeString)
        return stringValue ? stringValue : "";
    if (type != kTypeNumber)
        return nullptr;
    char *text = StringPool(kNumberTextBytes);
    if (!text)
        return "";
    std::snprintf(text, kNumberTextBytes, "%g", double(numberValue));
    return text;
}
