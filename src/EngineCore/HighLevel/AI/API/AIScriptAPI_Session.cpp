// The script package "session": scripts look at the status and the name of the session that
// server.setCurrentSession or network.createServer made current. A function acts only for a
// handle that carries the current session's key while a server is current.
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
// The table when argument 1 carries the current session's key and a server is current; null
// otherwise, and for a handle of another kind.
NetworkServerTable *CurrentSessionTable(lua_State *L)
{
    u32 key = 0;
    const bool valid = GetKeyArgument(L, 1, kAIHandleSession, key);
    return Network::CurrentSessionTable(valid, key);
}

int GetStatus(lua_State *L)
{
    const NetworkServerTable *table = CurrentSessionTable(L);
    return PushNumber(L, table ? f32(table->currentSessionStatus) : 0.0f);
}

// The name of the session in the current server's entry; "" when either is absent.
int GetName(lua_State *L)
{
    NetworkServerTable *table = CurrentSessionTable(L);
    NetworkServer *server = table ? table->FindServer(table->currentServer) : nullptr;
    const NetworkSession *session = server ? server->FindSession(table->currentSession) : nullptr;
    return session ? PushString(L, session->name) : PushText(L, "");
}

const AIFunctionRecord kFunctions[] = {
    {"getStatus", GetStatus, "nStatus", "hSession", nullptr, 0},
    {"getName", GetName, "sName", "hSession", nullptr, 0},
};

class AIScriptAPI_Session final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "session"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return kStatusConstantCount; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kStatusConstants[index]; }
};

AIScriptAPI_Session package;
} // namespace

AIScriptPackage *AIScriptAPI::GetSessionPackage()
{
    return &package;
}
