// The script package "network": scripts log in to a multiplayer environment, list its
// servers, search the local network, choose the server to join, start one of their own and
// disconnect. The package does no networking: it reads and writes the kernel's server table
// and calls the kernel's network services, which the client's network manager serves and
// which answer with a warning when no host serves them.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"

#include <cstdint>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Log.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Network;

namespace
{
// The container every key handle is indexed under: it is never freed, so no owner that
// forgets its object's handles ever clears a key that happens to equal its address.
const u8 kKeyHandles = 0;

Kernel *TheKernel()
{
    return AIContext::Get().kernel;
}

// A text argument as a String; nil and values without a text give the empty String.
String TextArgument(lua_State *L, int index)
{
    return String(GetStringArgument(L, index));
}

// A text argument with all its bytes, a zero byte included; "" for nil and values
// without a text.
String BytesArgument(lua_State *L, int index)
{
    String text;
    if (const char *bytes = GetStringArgument(L, index))
        text.AppendBytes(u32(lua_strlen(L, index)), bytes);
    return text;
}

// Overwrites the characters before the buffer goes back, so that a password leaves no copy
// in freed memory.
void Wipe(String &text)
{
    volatile char *c = text.GetData();
    for (u32 i = 0; c && i < text.GetCharCount(); ++i)
        c[i] = 0;
}

// network.authenticate (sURL, sLogin, sPassword): the password goes to the service and
// nowhere else; the package's own copy is wiped once the service has it. The login and the
// password keep all their bytes (a zero byte included), which the login form encodes as it
// encodes environment values.
int Authenticate(lua_State *L)
{
    String password = BytesArgument(L, 3);
    Network::Authenticate(TextArgument(L, 1), BytesArgument(L, 2), password);
    Wipe(password);
    return 0;
}

int Disconnect(lua_State *)
{
    if (Kernel *kernel = TheKernel())
        kernel->NetworkDisconnect();
    return 0;
}

int GetStatus(lua_State *L)
{
    const NetworkServerTable *table = GetServerTable();
    return PushNumber(L, table ? f32(table->status) : 0.0f);
}

int GetServerCount(lua_State *L)
{
    const NetworkServerTable *table = GetServerTable();
    return PushNumber(L, table ? f32(table->keys.count) : 0.0f);
}

// network.getServerNameAt (nIndex): in ascending key order; "" past the end.
int GetServerNameAt(lua_State *L)
{
    const NetworkServer *server = ServerAt(GetUnsignedArgument(L, 1));
    return server ? PushString(L, server->name) : PushText(L, "");
}

// network.setCurrentServer (sName): the key becomes current, a new name enters the table
// at its key's rank, and the request waits (status 1) for the network manager, also for the
// empty name, which asks to leave.
int SetCurrentServer(lua_State *L)
{
    if (NetworkServerTable *table = GetServerTable())
        Network::SetCurrentServer(*table, TextArgument(L, 1));
    return 0;
}

int GetCurrentServer(lua_State *L)
{
    const NetworkServerTable *table = GetServerTable();
    return PushKeyHandle(L, kAIHandleServer, table ? table->currentServer : 0);
}

// network.createServer (nPort): the low 16 bits of the port; the current server's status is
// none until the new server listens.
int CreateServer(lua_State *L)
{
    Network::CreateServer(GetUnsigned16Argument(L, 1));
    return 0;
}

int SearchForServers(lua_State *L)
{
    if (Kernel *kernel = TheKernel())
        kernel->SearchForServers(GetUnsigned16Argument(L, 1));
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"authenticate", Authenticate, nullptr, "sURL, sLogin, sPassword", nullptr, 0},
    {"disconnect", Disconnect, nullptr, nullptr, nullptr, 0},
    {"getStatus", GetStatus, "nStatus", nullptr, nullptr, 0},
    {"getServerCount", GetServerCount, "nCount", nullptr, nullptr, 0},
    {"getServerNameAt", GetServerNameAt, "sName", "nIndex", nullptr, 0},
    {"setCurrentServer", SetCurrentServer, nullptr, "sName", nullptr, 0},
    {"getCurrentServer", GetCurrentServer, "hServer", nullptr, nullptr, 0},
    {"createServer", CreateServer, nullptr, "nPort", nullptr, 0},
    {"searchForServers", SearchForServers, nullptr, "nPort", nullptr, 0},
};

const AIConstantRecord kConstants[] = {
    {"kStatusAuthenticated", AIConstantRecord::kTypeNumber, f32(NetworkServerTable::kStatusAuthenticated), 0},
    {"kStatusPending", AIConstantRecord::kTypeNumber, f32(NetworkServerTable::kStatusPending), 0},
    {"kStatusNone", AIConstantRecord::kTypeNumber, f32(NetworkServerTable::kStatusNone), 0},
    {"kStatusSearchFinished", AIConstantRecord::kTypeNumber, f32(NetworkServerTable::kStatusSearchFinished),
     0},
    {"kDefaultServerPort", AIConstantRecord::kTypeNumber, 5354.0f, 0},
    {"kBluetoothServerPort", AIConstantRecord::kTypeNumber, 0.0f, 0},
};

class AIScriptAPI_Network final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "network"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Network package;
} // namespace

NetworkServerTable *AIScriptAPI::Network::GetServerTable()
{
    Kernel *kernel = TheKernel();
    return kernel ? kernel->GetNetworkServerTable() : nullptr;
}

bool AIScriptAPI::Network::GetKeyArgument(lua_State *L, int index, u8 kind, u32 &key)
{
    return GetKeyOfHandle(u64(reinterpret_cast<uintptr_t>(lua_tolightuserdata(L, index))), kind, key);
}

bool AIScriptAPI::Network::GetKeyOfHandle(u64 handle, u8 kind, u32 &key)
{
    key = 0;
    const AIEngine *engine = GetEngine();
    const AIHandleEntry *entry = engine ? engine->GetHandles().GetEntry(handle) : nullptr;
    if (!entry)
        return true;
    if ((entry->kind & 0xFFu) != kind)
        return false;
    key = u32(reinterpret_cast<uintptr_t>(entry->object));
    return true;
}

int AIScriptAPI::Network::PushKeyHandle(lua_State *L, u8 kind, u32 key)
{
    const u32 handle = MakeKeyHandle(kind, key);
    if (handle == AIEngine::kInvalidHandle)
        return PushNil(L);
    AIEngine::PushHandle(L, handle);
    return 1;
}

u32 AIScriptAPI::Network::MakeKeyHandle(u8 kind, u32 key)
{
    AIEngine *engine = GetEngine();
    if (!engine || key == 0)
        return AIEngine::kInvalidHandle;
    return engine->CreateHandle(kind, reinterpret_cast<void *>(uintptr_t(key)), false, &kKeyHandles);
}

NetworkServerTable *AIScriptAPI::Network::CurrentServerTable(bool keyValid, u32 key)
{
    NetworkServerTable *table = GetServerTable();
    return table && keyValid && key == table->currentServer ? table : nullptr;
}

const NetworkServer *AIScriptAPI::Network::ServerAt(u32 index)
{
    const NetworkServerTable *table = GetServerTable();
    return table && index < table->values.count ? table->values.items[index] : nullptr;
}

const NetworkSession *AIScriptAPI::Network::CurrentServerSessionAt(bool keyValid, u32 key, u32 index)
{
    NetworkServerTable *table = CurrentServerTable(keyValid, key);
    const NetworkServer *server = table ? table->FindServer(table->currentServer) : nullptr;
    return server && index < server->sessions.values.count ? &server->sessions.values.items[index] : nullptr;
}

void AIScriptAPI::Network::CreateServer(u16 port)
{
    NetworkServerTable *table = GetServerTable();
    if (!table)
        return;
    table->currentServerStatus = 0;
    TheKernel()->CreateServer(port);
}

NetworkServerTable *AIScriptAPI::Network::CurrentSessionTable(bool keyValid, u32 key)
{
    NetworkServerTable *table = GetServerTable();
    return table && table->currentServer != 0 && keyValid && key == table->currentSession ? table : nullptr;
}

void AIScriptAPI::Network::SetCurrentServer(NetworkServerTable &table, const String &name)
{
    const u32 key = NetworkServerTable::GetKey(name);
    table.currentServer = key;
    if (key != 0)
        table.AddServer(name);
    table.currentServerStatus = 1;
}

void AIScriptAPI::Network::SetCurrentSession(bool keyValid, u32 serverKey, const String &name)
{
    NetworkServerTable *table = CurrentServerTable(keyValid, serverKey);
    if (!table)
    {
        if (GetServerTable())
            Log::Warning(kLogScripting,
                         "You must connect to a server in order to create or connect to a session");
        return;
    }
    table->currentSession = NetworkServerTable::GetKey(name);
    table->currentSessionStatus = 1;
    NetworkServer *server = table->FindServer(table->currentServer);
    if (!name.IsEmpty() && server)
        server->AddSession(name);
}

void AIScriptAPI::Network::Authenticate(const String &url, const String &login, const String &password)
{
    if (Kernel *kernel = TheKernel())
        kernel->NetworkAuthenticate(url, login, password);
}

AIScriptPackage *AIScriptAPI::GetNetworkPackage()
{
    return &package;
}
