// The bytes of a buffer as a string, for comparing request and response texts in tests.
#pragma once

#include <string>

#include "EngineCore/LowLevel/Core/Buffer.h"

inline std::string Text(const Buffer &buffer)
{
    return std::string((const char *)buffer.GetData(), buffer.GetSize());
}
