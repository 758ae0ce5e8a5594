// What the pixel map's files share: sizing its pixel arrays and checking names from scripts.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace GFXPixelMapArrays
{
// Gives the array exactly `count` items (64-bit count, so width x height cannot wrap);
// false, with the array unchanged, when they cannot be had. New items are not set.
template <typename T, u32 category> bool SizeTo(Array<T, category> &array, u64 count)
{
    if (count > 0xFFFFFFFFull / sizeof(T))
        return false;
    if (count > array.capacity && !array.SetCapacity(static_cast<u32>(count)))
        return false;
    array.count = static_cast<u32>(count);
    return true;
}

// A texture or cache name from a script becomes part of a host path: no "..", no
// backslash and no leading '/'.
inline bool IsSafeName(const String &name)
{
    const char *text = name.GetBuffer();
    return FileUtils::IsSafeRelativePath(text) && !std::strstr(text, "..") && !std::strchr(text, '\\');
}
} // namespace GFXPixelMapArrays
