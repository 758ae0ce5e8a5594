// QelX::AIVariable: reading plug-in values as numbers and texts, and the string ring that
// holds the texts the engine makes for plug-ins.
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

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

f32 QelX::AIVariable::ToNumber() const
{
    if (type == kTypeNumber)
        return numberValue;
    if (type != kTypeString || !stringValue)
        return 0.0f;
    char *end = nullptr;
    const f32 number = std::strtof(stringValue, &end);
    if (end == stringValue)
        return 0.0f;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return *end == '\0' ? number : 0.0f;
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
