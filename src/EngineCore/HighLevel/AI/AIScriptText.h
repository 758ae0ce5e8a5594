// AIScriptText: the Lua texts the AI engine generates to give models and plug-in packages
// their script functions.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

// Every name comes from a pack or a plug-in, so none is pasted as code: a name that is a
// plain Lua identifier (not a reserved word) is written as it is, any other is reached
// through an escaped string literal in brackets. Texts grow as long as their names need.
namespace AIScriptText
{
// The functions every model table gets after its variable accessors, in order.
constexpr u32 kFixedFunctionCount = 7;

// ASCII letters, digits and '_', not starting with a digit, and no reserved word.
bool IsPlainName(const char *name);
// `text` as a Lua string literal in double quotes: quotes, backslashes, line breaks and
// other control bytes become escapes. A null text is the empty literal.
void AppendStringLiteral(String &out, const char *text);
// ".name", or ["name"] with the name escaped.
void AppendField(String &out, const char *name);
// A global by name: the name itself, or _G["name"] with the name escaped.
void AppendGlobal(String &out, const char *name);
// The model path: the full name split at each '.', the first part a global and every
// further part a field of the one before ("Monsters.Orc").
void AppendModelPath(String &out, const String &fullName);

// Each replaces `out` with one whole text, line feed included.
// <path>.<variable>=function(...)return ai.setget("<variable>",unpack(arg))end
void BuildVariableAccessor(String &out, const String &fullName, const char *variable);
// <path>.getObject=..., getUser, sendEvent, postEvent, postStateChange, sendStateChange and
// setBaseVariable by `index` below kFixedFunctionCount.
void BuildFixedFunction(String &out, const String &fullName, u32 index);
// <path>.<state>=function(...)return ai.sendStateChange("<state>",unpack(arg))end
void BuildStateFunction(String &out, const String &fullName, const char *state);
// <package>.<function>=function(...)return ai.callNativePluginFunction(<index>,unpack(arg))end
void BuildPluginFunction(String &out, const char *package, const char *function, u32 index);
} // namespace AIScriptText
