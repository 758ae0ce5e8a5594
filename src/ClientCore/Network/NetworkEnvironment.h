// NetworkEnvironment: the network manager's model of the world it talks to: the game
// servers with their sessions and ping delays, the HTTP hosts it exchanged cookies with,
// which of those serve environments, authentication and data, and the network status
// that scripts read.
#pragma once

#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

// A session of a game server: the same record as the kernel's server table keeps.
typedef NetworkSession SessionInfo;

// One record of the server table or of the cookie table.
struct NetworkHost
{
    // The record's own key in its table.
    u32 key = 0;
    // Server table: the host part of the server's address. Cookie table: the host name,
    // or the whole URL for the environment, authentication and data servers.
    String host;
    // Server table: the port of the server's address.
    u32 port = 0xFFFFFFFFu;
    // Server table: the session the environment document named. Cookie table: the cookie
    // text that requests to this host send.
    String session;
    // Server table: the server name, whose CRC-32 is the key.
    String name;
    // Server table: the server's sessions by the CRC-32 of their names.
    SortedHashTable<u32, SessionInfo, kMemNetwork> sessions;
    // Seconds; kept by the multiplayer protocol.
    f32 currentPingDelay = 0.0f;
    f32 averagePingDelay = 0.0f;
};

class NetworkEnvironment
{
  public:
    // network.kStatus* values.
    enum Status : u32
    {
        kStatusNone = 0,
        kStatusPending = 1,
        kStatusAuthenticated = 2,
        kStatusSearchFinished = 3,
    };

    NetworkEnvironment();
    ~NetworkEnvironment();
    NetworkEnvironment(const NetworkEnvironment &) = delete;
    NetworkEnvironment &operator=(const NetworkEnvironment &) = delete;

    // Game servers, keyed by the CRC-32 of their names. Records stay where they are while
    // others are added.
    void ClearServers() { ClearTable(serverTable); }
    NetworkHost *FindServer(u32 key) { return Find(serverTable, key); }
    // The record of that key, inserted at its place when absent (port -1, no session);
    // null when it cannot be added.
    NetworkHost *AddServer(u32 key);
    u32 GetServerCount() const { return serverTable.keys.count; }
    NetworkHost *GetServerAt(u32 index) { return serverTable.values.items[index]; }

    // The record of the environment, authentication or data server: null while its key
    // is 0; otherwise the cookie-table record of that key, added (empty host and session)
    // when absent. Null only when it cannot be added.
    NetworkHost *GetEnvironmentServerHost() { return GetServiceHost(environmentServerKey); }
    NetworkHost *GetAuthServerHost() { return GetServiceHost(authServerKey); }
    NetworkHost *GetDataServerHost() { return GetServiceHost(dataServerKey); }

    // HTTP hosts and their cookie texts, keyed by the CRC-32 of the host text.
    void ClearCookies() { ClearTable(cookieTable); }
    NetworkHost *FindCookieHost(const String &host);
    NetworkHost *FindCookieKey(u32 key) { return Find(cookieTable, key); }
    // The record of the host (added when absent) with that session. An empty session
    // takes the cookie text of the first record, in key order, of the same domain (see
    // GetCookieDomain) that has one. Null when the record cannot be added.
    NetworkHost *AddCookieHost(const String &host, const String &session);
    u32 GetCookieHostCount() const { return cookieTable.keys.count; }
    NetworkHost *GetCookieHostAt(u32 index) { return cookieTable.values.items[index]; }
    // The domain whose hosts share cookie texts with `host`: the host from its first "."
    // on, when that suffix still holds two labels (a.b.c gives .b.c; a.com gives none)
    // and the host is a name, not a dotted address. False when it shares with nobody.
    static bool GetCookieDomain(const String &host, String &domain);

    // Cookie-table keys of the service servers (the CRC-32 of their addresses); 0 for none.
    u32 environmentServerKey;
    u32 authServerKey;
    u32 dataServerKey;
    // Status.
    u32 status;
    // Server-table key of the server the player is on or connecting to, and that
    // connection's state (server.kStatus*: 0 none, 1 pending, 2 connected).
    u32 currentServerKey;
    u32 serverState;
    // Key of the current session in the current server's sessions, and its state.
    u32 currentSessionKey;
    u32 sessionState;

  private:
    // The tables own their records.
    typedef SortedHashTable<u32, NetworkHost *, kMemNetwork> HostTable;

    static NetworkHost *Find(HostTable &table, u32 key);
    // The record of `key`, inserted at its place when absent; null when it cannot be.
    static NetworkHost *FindOrAdd(HostTable &table, u32 key);
    static void ClearTable(HostTable &table);
    NetworkHost *GetServiceHost(u32 key);

    HostTable serverTable;
    HostTable cookieTable;
};
