// The native callbacks of the network package: the network status, the servers of the
// kernel's server table and the current one, authentication and disconnection through the
// kernel's services. Each gives what its script function of the same name gives, through the
// operations both share, and acts only for a current game: the host acts on the server table.
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"

using NativeCallback::Arguments;
using NativeCallback::EmptyTextResult;
using NativeCallback::InGame;
using NativeCallback::NilResult;
using NativeCallback::NoResult;
using NativeCallback::ZeroResult;
namespace Network = AIScriptAPI::Network;

namespace
{
// The password is read in place: no copy of it is made here.
int NetworkAuthenticate(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // Each argument has its own String because the three texts are in use at the same time. They
    // are declared ahead of the call so that whatever TextView places in them lives until
    // Authenticate returns.
    const Arguments a(count, arguments);
    String url, login, password;
    Network::Authenticate(NativeCallback::TextView(a, 0, url), NativeCallback::TextView(a, 1, login),
                          NativeCallback::TextView(a, 2, password));
    return 0;
}

int NetworkDisconnect(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    // Without a kernel there is nothing to disconnect, and the call ends quietly, as in the script
    // function.
    if (Kernel *kernel = AIContext::Get().kernel)
        kernel->NetworkDisconnect();
    return 0;
}

int NetworkGetStatus(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    // A missing table reads as status 0, the number the script function gives too.
    const NetworkServerTable *table = Network::GetServerTable();
    return NativeCallback::Number(results[0], table ? f32(table->status) : 0.0f);
}

int NetworkGetServerCount(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    // This counts the keys, while ServerAt bounds its index by the count of values. The two arrays
    // must stay equally long for a plug-in that loops from 0 to count - 1 to reach each server.
    const NetworkServerTable *table = Network::GetServerTable();
    return NativeCallback::Number(results[0], table ? f32(table->keys.count) : 0.0f);
}

int NetworkSetCurrentServer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The String stands outside the if so that it outlives the text read through it. An empty name
    // has the key 0: no server is added, yet the status still becomes 1.
    String name;
    if (NetworkServerTable *table = Network::GetServerTable())
        Network::SetCurrentServer(*table, NativeCallback::TextView(Arguments(count, arguments), 0, name));
    return 0;
}

int NetworkGetCurrentServer(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    // The handle carries the current server's key, not an address in the table. With no table or
    // no current server the key is 0, and MakeKeyHandle answers with the invalid handle.
    const NetworkServerTable *table = Network::GetServerTable();
    return NativeCallback::HandleNumber(
        results[0], Network::MakeKeyHandle(kAIHandleServer, table ? table->currentServer : 0));
}

int NetworkGetServerNameAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The index is unsigned, so the single comparison with the count in ServerAt covers the whole
    // range. The server belongs to the table; only its name goes into the result.
    const NetworkServer *server = Network::ServerAt(Arguments(count, arguments).Unsigned(0));
    return server ? NativeCallback::Text(results[0], server->name) : NativeCallback::Text(results[0], "");
}

// The port keeps its low 16 bits.
int NetworkCreateServer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The cast drops the higher bits: 65616 (65536 + 80) becomes port 80. The shared operation
    // resets the current server's status before it calls the kernel, and does neither without a
    // table.
    Network::CreateServer(u16(Arguments(count, arguments).Unsigned(0)));
    return 0;
}

int NetworkSearchForServers(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // Unlike the creation of a server, the search goes straight to the kernel: it asks for no
    // table here and leaves the current server's status alone.
    if (Kernel *kernel = AIContext::Get().kernel)
        kernel->SearchForServers(u16(Arguments(count, arguments).Unsigned(0)));
    return 0;
}

// Each row ties a callback's identifier to its function wrapped in InGame, whose second argument
// is the answer when no game is current. That answer must match what the function writes: zero for
// numbers, nil for the handle, an empty text for the name, and NoResult for functions that leave
// their results untouched. A new callback needs its row here to be registered.
const NativeCallback::Registration kNetworkRegistrations[] = {
    {kNativeAPI_network_authenticate, InGame<NetworkAuthenticate, NoResult>},
    {kNativeAPI_network_disconnect, InGame<NetworkDisconnect, NoResult>},
    {kNativeAPI_network_getStatus, InGame<NetworkGetStatus, ZeroResult>},
    {kNativeAPI_network_getServerCount, InGame<NetworkGetServerCount, ZeroResult>},
    {kNativeAPI_network_setCurrentServer, InGame<NetworkSetCurrentServer, NoResult>},
    {kNativeAPI_network_getCurrentServer, InGame<NetworkGetCurrentServer, NilResult>},
    {kNativeAPI_network_getServerNameAt, InGame<NetworkGetServerNameAt, EmptyTextResult>},
    {kNativeAPI_network_createServer, InGame<NetworkCreateServer, NoResult>},
    {kNativeAPI_network_searchForServers, InGame<NetworkSearchForServers, NoResult>},
};
} // namespace

bool AIScriptAPI::Network::GetKeyOfNativeValue(const QelX::AIVariable &value, u8 kind, u32 &key)
{
    // handleValue is read only when the type says that the value is a handle. Any other type is
    // looked up as handle 0, so it ends as the key 0 with the answer true, not as a handle of the
    // wrong kind, which gives false.
    return GetKeyOfHandle(value.type == QelX::AIVariable::kTypeHandle ? value.handleValue : 0, kind, key);
}

NativeCallback::RegistrationList NativeCallback::GetNetworkRegistrations()
{
    // The count follows from the array's size, so a new row needs no other change. The array has
    // static storage, and the pointer stays valid for the whole run.
    return {kNetworkRegistrations, sizeof(kNetworkRegistrations) / sizeof(kNetworkRegistrations[0])};
}
