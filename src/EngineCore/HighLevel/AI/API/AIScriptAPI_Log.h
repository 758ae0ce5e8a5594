// The package "log": the one line builder of its script functions and native callbacks, fed
// through each caller's own reader of arguments.
#pragma once

#include <cstddef>

#include "EngineCore/LowLevel/Core/Types.h"

struct AIHandleEntry;

namespace AIScriptAPI
{
namespace LogPackage
{
// One argument of a log call, as the caller's reader gives it.
struct LineArgument
{
    enum Kind
    {
        kNil,
        kBoolean,
        kNumber,
        kString,
        kHandle,
        // Anything without a text: tables, functions, unknown types.
        kOther,
    };
    Kind kind = kOther;
    bool boolean = false;
    f32 number = 0.0f;
    // A string's bytes (null reads as none) and their count.
    const char *text = nullptr;
    size_t length = 0;
    // The entry a handle names; null when it names none.
    const AIHandleEntry *entry = nullptr;
};
typedef LineArgument (*LineArgumentReader)(const void *context, u32 index);

// The line of `count` arguments: a single string is the line whole; anything else is built
// without separators in one 2,048-byte buffer (cut at its end): nil, "%g" numbers, at most
// 512 characters of each string, "true" or "false", an object handle's ID as "%#.8x", a
// scene handle's name, any other handle's object (null for none) as "%p". The text stays
// valid until the next line is built.
const char *BuildLine(u32 count, LineArgumentReader read, const void *context);
} // namespace LogPackage
} // namespace AIScriptAPI
