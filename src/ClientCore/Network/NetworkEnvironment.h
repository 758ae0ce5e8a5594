// NetworkEnvironment: the network manager's model of the hosts it talks to: the HTTP hosts
// with their cookie texts and which of them serves environments and files.
// Not yet: no game servers, sessions or network status, and no login answer fills it.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

// One host record. For the service servers `host` is the whole address (a URL) and
// `session` the cookie text that requests to it send.
struct NetworkHost
{
    u32 key = 0;
    String host;
    u32 port = 0xFFFFFFFFu;
    String session;
    String name;
    f32 currentPingDelay = 0.0f;
    f32 averagePingDelay = 0.0f;
};

class NetworkEnvironment
{
  public:
    NetworkEnvironment();
    ~NetworkEnvironment();
    NetworkEnvironment(const NetworkEnvironment &) = delete;
    NetworkEnvironment &operator=(const NetworkEnvironment &) = delete;

    // The record of the environment server or of the data (file) server: null while its
    // key is 0; otherwise the cookie-table record of that key, added (empty host and
    // session) when absent. Null only when it cannot be added.
    NetworkHost *GetEnvironmentServerHost() { return GetServiceHost(environmentServerKey); }
    NetworkHost *GetDataServerHost() { return GetServiceHost(dataServerKey); }
    // The cookie-table record of that key, or null.
    NetworkHost *FindCookieKey(u32 key);
    // Forgets both service servers and every host record.
    void Clear();

    // Cookie-table keys (the CRC-32 of the server's address) of the service servers; 0 for
    // none.
    u32 environmentServerKey;
    u32 dataServerKey;

  private:
    NetworkHost *GetServiceHost(u32 key);

    SortedHashTable<u32, NetworkHost, kMemNetwork> cookieTable;
};
