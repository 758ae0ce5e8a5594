// The operations of the hashtable package that its script functions and their native
// callbacks share, so both change a map the same way.
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"

namespace AIScriptHashTable
{
typedef AIVariable::Hashtable Map;

// The value of a key that was absent and is now added with a nil value, for the caller to
// store into; null when the key is present (its value stays) or cannot be stored: a key
// too long or without memory is refused with an error, never replaced by another key.
// `caller` names the function in that error.
AIVariable *AddKey(Map &map, const char *text, const char *caller);
// The target becomes a copy of the source. The copy is built apart and then takes the
// target's place, so copying a map onto itself changes nothing and a source nested inside
// the target is read whole before the target's old content goes. Without memory for the
// copy the target stays as it was.
void Copy(Map &target, const Map &source);
// An empty map that the handle table owns and frees when the outermost AI call ends: its
// handle, or AIEngine::kInvalidHandle when it cannot be made.
u32 NewInstance();
} // namespace AIScriptHashTable
