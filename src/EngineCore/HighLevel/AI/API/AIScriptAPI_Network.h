// The script packages "network", "server" and "session" share the kernel's server table and
// their key handles: a server or session handle carries the CRC-32 key of a name in its
// entry's object word, as an integer that is never used as an address.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class NetworkServer;
class NetworkServerTable;
class String;
struct NetworkSession;
namespace QelX
{
struct AIVariable;
}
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
// The key the handle number carries, by the rule of GetKeyArgument.
bool GetKeyOfHandle(u64 handle, u8 kind, u32 &key);
// The key a plug-in value carries, by the same rule: any value but a handle carries the key 0.
bool GetKeyOfNativeValue(const QelX::AIVariable &value, u8 kind, u32 &key);
// Pushes a new handle of `kind` carrying `key`, or nil for the key 0; returns 1.
int PushKeyHandle(lua_State *L, u8 kind, u32 key);
// A new handle of `kind` carrying `key`; the invalid handle for the key 0 or without an engine.
u32 MakeKeyHandle(u8 kind, u32 key);
// The table when the key is the current server's; null otherwise.
NetworkServerTable *CurrentServerTable(bool keyValid, u32 key);
// The table when the key is the current session's while a server is current; null otherwise.
NetworkServerTable *CurrentSessionTable(bool keyValid, u32 key);
// The server at the index in ascending key order; null past the end.
const NetworkServer *ServerAt(u32 index);
// The session at the index, in ascending key order, of the current server when the key is
// its key; null otherwise and past the end.
const NetworkSession *CurrentServerSessionAt(bool keyValid, u32 key, u32 index);
// No server is current any more (status 0), and the kernel's network service is asked to
// start one on the port (its warning when there is none).
void CreateServer(u16 port);
// The name becomes the current server (the empty name none), entering the table at its key's
// rank when new; the request waits (status 1) for the network manager in every case.
void SetCurrentServer(NetworkServerTable &table, const String &name);
// On the current server only (else a warning): the name's key becomes the current session,
// pending, and a new name enters the current server's sessions with no user.
void SetCurrentSession(bool keyValid, u32 serverKey, const String &name);
// The three texts to the kernel's authentication service; the password goes nowhere else.
void Authenticate(const String &url, const String &login, const String &password);
// The constants of the server and session packages: kStatusConnected, kStatusPending and
// kStatusNone.
constexpr u32 kStatusConstantCount = 3;
extern const AIConstantRecord kStatusConstants[kStatusConstantCount];
} // namespace Network
} // namespace AIScriptAPI
