// The script package "server": scripts look at the server that network.setCurrentServer or
// network.createServer made current (status, name, ping delays, sessions with their user
// counts) and choose the session to join or create. A function acts only for a handle that
// carries the current server's key; the network manager carries out what the table asks.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/Kernel/NetworkServerTable.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Network;

namespace
{
// The table when argument 1 carries the current server's key (a nil handle does while no
// server is current); null for any other key and for a handle of another kind.
NetworkServerTable *CurrentServerTable(lua_State *L)
{
    u32 key = 0;
    const bool valid = GetKeyArgument(L, 1, kAIHandleServer, key);
    return Network::CurrentServerTable(valid, key);
}

// The current server's entry when argument 1 carries its key; null otherwise.
NetworkServer *CurrentServerEntry(lua_State *L)
{
    NetworkServerTable *table = CurrentServerTable(L);
    return table ? table->FindServer(table->currentServer) : nullptr;
}

// The session at the index argument 2 gives, in ascending key order; null past the end.
const NetworkSession *SessionArgument(lua_State *L)
{
    u32 key = 0;
    const bool valid = GetKeyArgument(L, 1, kAIHandleServer, key);
    return Network::CurrentServerSessionAt(valid, key, GetUnsignedArgument(L, 2));
}

int GetStatus(lua_State *L)
{
    const NetworkServerTable *table = CurrentServerTable(L);
    return PushNumber(L, table ? f32(table->currentServerStatus) : 0.0f);
}

int GetName(lua_State *L)
{
    const NetworkServer *server = CurrentServerEntry(L);
    return server ? PushString(L, server->name) : PushText(L, "");
}

int GetCurrentPingDelay(lua_State *L)
{
    const NetworkServerTable *table = CurrentServerTable(L);
    return PushNumber(L, table ? table->currentPingDelay : 0.0f);
}

int GetAveragePingDelay(lua_State *L)
{
    const NetworkServerTable *table = CurrentServerTable(L);
    return PushNumber(L, table ? table->averagePingDelay : 0.0f);
}

int GetSessionCount(lua_State *L)
{
    const NetworkServer *server = CurrentServerEntry(L);
    return PushNumber(L, server ? f32(server->sessions.keys.count) : 0.0f);
}

int GetSessionNameAt(lua_State *L)
{
    const NetworkSession *session = SessionArgument(L);
    return session ? PushString(L, session->name) : PushText(L, "");
}

int GetSessionUserCountAt(lua_State *L)
{
    const NetworkSession *session = SessionArgument(L);
    return PushNumber(L, session ? f32(session->userCount) : 0.0f);
}

// server.setCurrentSession (hServer, sName): the session key becomes current and waits
// (status 1) for the network manager; a new name enters the current server's sessions at
// its key's rank with no user, the empty name asks to leave.
int SetCurrentSession(lua_State *L)
{
    u32 key = 0;
    const bool valid = GetKeyArgument(L, 1, kAIHandleServer, key);
    Network::SetCurrentSession(valid, key, String(GetStringArgument(L, 2)));
    return 0;
}

int GetCurrentSession(lua_State *L)
{
    const NetworkServerTable *table = CurrentServerTable(L);
    return PushKeyHandle(L, kAIHandleSession, table ? table->currentSession : 0);
}

// server.sendEvent (hUser, sAIModel, sEvent, ...) (hidden): a user event, as user.sendEvent
// sends it; only a user handle names a user: a server handle carries a key and sends nothing.
int SendEvent(lua_State *L)
{
    QueueUserEventFromArguments(L, ResolveHandle(L, 1, kAIHandleUser), 2, false, 0.0f);
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"getStatus", GetStatus, "nStatus", "hServer", nullptr, 0},
    {"getName", GetName, "sName", "hServer", nullptr, 0},
    {"getCurrentPingDelay", GetCurrentPingDelay, "nDelay", "hServer", nullptr, 0},
    {"getAveragePingDelay", GetAveragePingDelay, "nDelay", "hServer", nullptr, 0},
    {"getSessionCount", GetSessionCount, "nCount", "hServer", nullptr, 0},
    {"getSessionNameAt", GetSessionNameAt, "sName", "hServer, nIndex", nullptr, 0},
    {"getSessionUserCountAt", GetSessionUserCountAt, "nCount", "hServer, nIndex", nullptr, 0},
    {"setCurrentSession", SetCurrentSession, nullptr, "hServer, sName", nullptr, 0},
    {"getCurrentSession", GetCurrentSession, "hSession", "hServer", nullptr, 0},
    {"sendEvent", SendEvent, nullptr, "hServer, sAIModel, sEvent, ...", nullptr, 1},
};

class AIScriptAPI_Server final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "server"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return kStatusConstantCount; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kStatusConstants[index]; }
};

AIScriptAPI_Server package;
} // namespace

// The states of the current server and of the current session.
const AIConstantRecord AIScriptAPI::Network::kStatusConstants[kStatusConstantCount] = {
    {"kStatusConnected", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kStatusPending", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kStatusNone", AIConstantRecord::kTypeNumber, 0.0f, 0},
};

AIScriptPackage *AIScriptAPI::GetServerPackage()
{
    return &package;
}
