// The native callbacks of the server package: the status, name, ping delays and sessions of
// the current server, choosing the current session, and sending an event. A callback acts
// only for a handle that carries the current server's key (a value that names no entry
// carries the key 0, so it stands for the current server while there is none), and only for
// a current game.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;
using NativeCallback::EmptyTextResult;
using NativeCallback::InGame;
using NativeCallback::NilResult;
using NativeCallback::NoResult;
using NativeCallback::ZeroResult;
namespace Network = AIScriptAPI::Network;

namespace
{
NetworkServerTable *ServerTableAt(const Arguments &a)
{
    u32 key = 0;
    const bool valid = Network::GetKeyOfNativeValue(a.At(0), kAIHandleServer, key);
    return Network::CurrentServerTable(valid, key);
}

NetworkServer *ServerEntryAt(const Arguments &a)
{
    NetworkServerTable *table = ServerTableAt(a);
    return table ? table->FindServer(table->currentServer) : nullptr;
}

int ServerGetStatus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NetworkServerTable *table = ServerTableAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], table ? f32(table->currentServerStatus) : 0.0f);
}

template <f32 NetworkServerTable::*delay>
int ServerPingDelay(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NetworkServerTable *table = ServerTableAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], table ? table->*delay : 0.0f);
}

int ServerGetName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NetworkServer *server = ServerEntryAt(Arguments(count, arguments));
    return server ? NativeCallback::Text(results[0], server->name) : NativeCallback::Text(results[0], "");
}

int ServerGetSessionCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NetworkServer *server = ServerEntryAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], server ? f32(server->sessions.keys.count) : 0.0f);
}

// The session at the index of the current server, for a handle that carries its key.
const NetworkSession *ServerSessionAt(const Arguments &a)
{
    u32 key = 0;
    const bool valid = Network::GetKeyOfNativeValue(a.At(0), kAIHandleServer, key);
    return Network::CurrentServerSessionAt(valid, key, a.Unsigned(1));
}

int ServerGetSessionNameAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NetworkSession *session = ServerSessionAt(Arguments(count, arguments));
    return session ? NativeCallback::Text(results[0], session->name) : NativeCallback::Text(results[0], "");
}

int ServerGetSessionUserCountAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NetworkSession *session = ServerSessionAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], session ? f32(session->userCount) : 0.0f);
}

int ServerSetCurrentSession(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    u32 key = 0;
    const bool valid = Network::GetKeyOfNativeValue(a.At(0), kAIHandleServer, key);
    String name;
    Network::SetCurrentSession(valid, key, NativeCallback::TextView(a, 1, name));
    return 0;
}

int ServerGetCurrentSession(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NetworkServerTable *table = ServerTableAt(Arguments(count, arguments));
    return NativeCallback::HandleNumber(
        results[0], Network::MakeKeyHandle(kAIHandleSession, table ? table->currentSession : 0));
}

// The extra arguments are read as a user event's would be, with the same warnings for those
// that cannot travel; nothing is sent: a server handle carries a key, not a user, and a
// user event aimed at the number would reach whichever user has it.
int ServerSendEvent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIEngine *engine = NativeCallback::GetEngine();
    const QelX::AIVariable &server = a.At(0);
    const AIHandleEntry *entry = engine && server.type == QelX::AIVariable::kTypeHandle
                                     ? engine->GetHandles().GetEntry(server.handleValue)
                                     : nullptr;
    if (!entry || !entry->object)
        return 0;
    for (u32 i = 3; i < a.GetCount(); ++i)
    {
        const QelX::AIVariable &value = a.At(i);
        switch (value.type)
        {
        case QelX::AIVariable::kTypeNil:
        case QelX::AIVariable::kTypeNumber:
        case QelX::AIVariable::kTypeString:
        case QelX::AIVariable::kTypeBoolean:
            break;
        case QelX::AIVariable::kTypeHandle:
        {
            const AIHandleEntry *argument = engine->GetHandles().GetEntry(value.handleValue);
            if (!argument || (argument->kind & 0xFFu) != kAIHandleObject)
                Log::Warning(kLogScripting, "Unsupported handle argument type : only use object handles");
            break;
        }
        default:
            Log::Warning(kLogScripting,
                         "Unsupported argument : please contact support (because it should be)");
            break;
        }
    }
    return 0;
}

const NativeCallback::Registration kServerRegistrations[] = {
    {kNativeAPI_server_getStatus, InGame<ServerGetStatus, ZeroResult>},
    {kNativeAPI_server_getName, InGame<ServerGetName, EmptyTextResult>},
    {kNativeAPI_server_getCurrentPingDelay,
     InGame<ServerPingDelay<&NetworkServerTable::currentPingDelay>, ZeroResult>},
    {kNativeAPI_server_getAveragePingDelay,
     InGame<ServerPingDelay<&NetworkServerTable::averagePingDelay>, ZeroResult>},
    {kNativeAPI_server_getSessionCount, InGame<ServerGetSessionCount, ZeroResult>},
    {kNativeAPI_server_setCurrentSession, InGame<ServerSetCurrentSession, NoResult>},
    {kNativeAPI_server_getCurrentSession, InGame<ServerGetCurrentSession, NilResult>},
    {kNativeAPI_server_sendEvent, InGame<ServerSendEvent, NoResult>},
    {kNativeAPI_server_getSessionNameAt, InGame<ServerGetSessionNameAt, EmptyTextResult>},
    {kNativeAPI_server_getSessionUserCountAt, InGame<ServerGetSessionUserCountAt, ZeroResult>},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetServerRegistrations()
{
    return {kServerRegistrations, sizeof(kServerRegistrations) / sizeof(kServerRegistrations[0])};
}
