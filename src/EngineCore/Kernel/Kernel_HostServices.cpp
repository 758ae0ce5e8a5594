// The kernel's host services beside the cache: opening URLs, the network services, the busy
// tick, and the host's client options and client functions.
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
const char kNetworkUnavailable[] = "Networking system not available...";
} // namespace

void Kernel::OpenURL(const String &url, const String &target)
{
    if (!services.openURL.IsSet())
    {
        Log::Warning(kLogNone, "OpenURL system not available...");
        return;
    }
    services.openURL.Call(url, target);
}

void Kernel::CreateServer(u32 port)
{
    // Scripts see the request pending whether or not a host can serve it.
    if (networkServerTable)
        networkServerTable->status = NetworkServerTable::kStatusPending;
    if (!services.createServer.IsSet())
    {
        Log::Warning(kLogNone, kNetworkUnavailable);
        return;
    }
    services.createServer.Call(port);
}

void Kernel::SearchForServers(u32 port)
{
    // The search answers into the host object behind the user pointer: without one there
    // is nobody to answer.
    if (!services.searchServers.IsSet() || !services.searchServers.user)
    {
        Log::Warning(kLogNone, kNetworkUnavailable);
        return;
    }
    services.searchServers.Call(port);
}

// A login or a disconnection that no host carries out leaves the status as it was: a
// pending login would never end, and a script would read a disconnection that never was.
void Kernel::NetworkAuthenticate(const String &url, const String &login, const String &password)
{
    if (!services.authenticate.IsSet())
    {
        Log::Warning(kLogNone, kNetworkUnavailable);
        return;
    }
    if (networkServerTable)
        networkServerTable->status = NetworkServerTable::kStatusPending;
    services.authenticate.Call(url, login, password);
}

void Kernel::NetworkDisconnect()
{
    if (!services.disconnect.IsSet())
    {
        Log::Warning(kLogNone, kNetworkUnavailable);
        return;
    }
    if (networkServerTable)
        networkServerTable->status = NetworkServerTable::kStatusNone;
    services.disconnect.Call();
}

void Kernel::CallIdleCallback()
{
    if (services.busyTick)
        services.busyTick(this);
}

void Kernel::SetClientOption(const String &name, const String &value)
{
    bool gameLoaded = false;
    for (u32 i = 0; i < layerCount; ++i)
        gameLoaded = gameLoaded || (layers[i]->hasGame && layers[i]->hasGame());
    if (!gameLoaded)
    {
        Log::Warning(kLogDebug, "Kernel::SetClientOption called while no game is loaded, ignored.");
        return;
    }
    Log::MessageF(kLogNone, "Client option: %s = %s", name.GetBuffer(), value.GetBuffer());
    // Add refuses a name that is there, so its first value stays.
    clientOptions.Add(name, value);
}

const String *Kernel::FindClientOption(const String &name)
{
    return clientOptions.FindValue(name);
}

bool Kernel::RegisterClientFunction(const String &name, ClientFunction *function)
{
    return clientFunctions.Add(name, function);
}

void Kernel::UnregisterClientFunction(const String &name)
{
    clientFunctions.Remove(name);
}

ClientFunction *Kernel::FindClientFunction(const String &name)
{
    ClientFunction **found = clientFunctions.FindValue(name);
    return found ? *found : nullptr;
}
