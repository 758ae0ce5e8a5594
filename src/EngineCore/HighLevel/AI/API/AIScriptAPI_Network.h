// The script packages "network", "server" and "session" share the kernel's server table and
// their key handles: a server or session handle carries the CRC-32 key of a name in its
// entry's object word, as an integer that is never used as an address.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class NetworkServerTable;
struct AIConstantRecord;
struct lua_State;

namespace AIScriptAPI
{
namespace Network
{
// The kernel's server table; null before the AI layer has a kernel.
NetworkServerTable *GetServerTable();
// The key a handle argument carries. False for a handle whose entry is of another kind than
// `kind`, which names no key; a value that names no entry at all (nil included) carries the
// key 0.
bool GetKeyArgument(lua_State *L, int index, u8 kind, u32 &key);
// Pushes a new handle of `kind` carrying `key`, or nil for the key 0; returns 1.
int PushKeyHandle(lua_State *L, u8 kind, u32 key);
// The constants of the server and session packages: kStatusConnected, kStatusPending and
// kStatusNone.
constexpr u32 kStatusConstantCount = 3;
extern const AIConstantRecord kStatusConstants[kStatusConstantCount];
} // namespace Network
} // namespace AIScriptAPI
