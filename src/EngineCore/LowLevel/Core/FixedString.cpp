// FixedString: bounded copies and searches in the fixed path buffer.
#include "EngineCore/LowLevel/Core/FixedString.h"

#include <cstring>

// Bounded writes and a search over one NUL-terminated buffer. Each write measures its source
// before copying and brings the NUL along, so Find can run strstr without passing a length.
bool FixedString::Assign(const char *source)
{
    if (!source || !*source)
    {
        length = 1;
        text[0] = 0;
        return true;
    }
    size_t count = std::strlen(source);
    if (count >= kCapacity)
        return false;
    std::memcpy(text, source, count + 1);
    length = (u32)count + 1;
    return true;
}

bool FixedString::Append(const char *source)
{
    if (!source || !*source)
        return true;
    size_t count = std::strlen(source);
    // length already counts the NUL: at length 1020 four more characters fit and bring it to
    // exactly 1024.
    if (count > kCapacity - length)
        return false;
    std::memcpy(text + length - 1, source, count + 1);
    length += (u32)count;
    return true;
}

s32 FixedString::Find(const char *pattern) const
{
    if (!pattern)
        return -1;
    const char *found = std::strstr(text, pattern);
    return found ? (s32)(found - text) : -1;
}
