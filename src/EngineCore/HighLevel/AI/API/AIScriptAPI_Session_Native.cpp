// The native callbacks of the session package: the status and name of the current session,
// for a handle that carries its key while a server is current, and only for a current game.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/NetworkServerTable.h"

using NativeCallback::Arguments;
using NativeCallback::EmptyTextResult;
using NativeCallback::InGame;
using NativeCallback::ZeroResult;
namespace Network = AIScriptAPI::Network;

namespace
{
NetworkServerTable *SessionTableAt(int count, const QelX::AIVariable *arguments)
{
    u32 key = 0;
    const bool valid = Network::GetKeyOfNativeValue(Arguments(count, arguments).At(0), kAIHandleSession, key);
    return Network::CurrentSessionTable(valid, key);
}

int SessionGetStatus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NetworkServerTable *table = SessionTableAt(count, arguments);
    return NativeCallback::Number(results[0], table ? f32(table->currentSessionStatus) : 0.0f);
}

int SessionGetName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    NetworkServerTable *table = SessionTableAt(count, arguments);
    NetworkServer *server = table ? table->FindServer(table->currentServer) : nullptr;
    const NetworkSession *session = server ? server->FindSession(table->currentSession) : nullptr;
    return session ? NativeCallback::Text(results[0], session->name) : NativeCallback::Text(results[0], "");
}

const NativeCallback::Registration kSessionRegistrations[] = {
    {kNativeAPI_session_getStatus, InGame<SessionGetStatus, ZeroResult>},
    {kNativeAPI_session_getName, InGame<SessionGetName, EmptyTextResult>},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetSessionRegistrations()
{
    return {kSessionRegistrations, sizeof(kSessionRegistrations) / sizeof(kSessionRegistrations[0])};
}
