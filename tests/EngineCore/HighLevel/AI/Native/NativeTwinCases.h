// Twin cases of the native callbacks: a callback called through qeltest.call beside its script
// function called from Lua, with the same argument text, each traced as text.
#pragma once

#include <string>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"

struct NativeTwinCase
{
    // "package.function", as scripts call it.
    const char *function;
    NativeAPIIdentifier identifier;
    const char *arguments;
};

// Lua that traces what the callback gives, then what the script function gives.
inline std::string NativeTwinCode(const NativeTwinCase &c)
{
    const std::string arguments = *c.arguments ? std::string(", ") + c.arguments : std::string();
    return std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
           std::to_string(PluginEngineAPITable::FindSlot(c.identifier)) + arguments + " ) )\ntrace ( " +
           c.function + " ( " + c.arguments + " ) )";
}
