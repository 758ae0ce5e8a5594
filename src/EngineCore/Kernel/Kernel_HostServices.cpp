// The kernel's host services beside the cache: opening URLs, the network services, the busy
// tick, and the host's client options and client functions.
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
const char kNetworkUnavailable[] = "Networking system not available...";

// Every slot that carries a user pointer, for the walks over all of them.
template <typename Services, typename Visit> void ForEachUserSlot(Services &services, Visit &&visit)
{
    visit(services.launchPack);
    visit(services.openURL);
    visit(services.cacheAddFile);
    visit(services.cacheStatus);
    visit(services.cachePause);
    visit(services.cacheResume);
    visit(services.cacheSendStatus);
    visit(services.cacheStore);
    visit(services.cacheRemove);
    visit(services.cacheSend);
    visit(services.cacheEmpty);
    visit(services.createServer);
    visit(services.searchServers);
    visit(services.authenticate);
    visit(services.disconnect);
}
constexpr u32 kUserSlotCount = 15;
// A slot added to KernelServices must be walked above too.
static_assert(sizeof(KernelServices) == kUserSlotCount * sizeof(KernelServiceSlot<KernelDisconnectService>) +
                                            sizeof(KernelBusyTickService),
              "every slot of KernelServices is in ForEachUserSlot");
} // namespace

void KernelServices::RemoveUser(const void *user)
{
    ForEachUserSlot(*this,
                    [user](auto &slot)
                    {
                        if (slot.user == user)
                            slot.Set(nullptr, nullptr);
                    });
}

u32 KernelServices::CountInstalled() const
{
    u32 count = busyTick ? 1 : 0;
    ForEachUserSlot(*this, [&count](const auto &slot) { count += slot.IsSet() ? 1 : 0; });
    return count;
}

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
