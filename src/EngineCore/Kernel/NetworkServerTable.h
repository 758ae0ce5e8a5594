// NetworkServerTable: the network environment's servers and the network status the script
// packages read; the kernel owns one from Init to Shutdown and the network layer fills it.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

// A session of a server: its name and how many users are in it.
struct NetworkSession
{
    String name;
    u32 userCount = 0;
};

// A server of the environment and its sessions, keyed by the CRC-32 of their names.
class NetworkServer
{
  public:
    explicit NetworkServer(const String &serverName) : name(serverName) {}
    NetworkServer(const NetworkServer &) = delete;
    NetworkServer &operator=(const NetworkServer &) = delete;

    // The session of that name, added with no user when absent; null when it cannot be.
    NetworkSession *AddSession(const String &sessionName);
    NetworkSession *FindSession(u32 key) { return sessions.FindValue(key); }
    void RemoveSession(u32 key) { sessions.Remove(key); }

    String name;
    SortedHashTable<u32, NetworkSession, kMemNetwork> sessions;
};

// Servers keyed by the CRC-32 of their names; the table owns them.
class NetworkServerTable : public SortedHashTable<u32, NetworkServer *, kMemNetwork>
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

    NetworkServerTable();
    ~NetworkServerTable() override;
    NetworkServerTable(const NetworkServerTable &) = delete;
    NetworkServerTable &operator=(const NetworkServerTable &) = delete;

    static u32 GetKey(const String &name);
    // The server of that name, added without sessions when absent; null when it cannot be.
    NetworkServer *AddServer(const String &serverName);
    NetworkServer *FindServer(u32 key);
    void RemoveServer(u32 key);
    void RemoveAllServers();

    u32 status;
    // Key of the current server, 0 for none.
    u32 currentServer;
    // server.kStatus*: none 0, pending 1, connected 2.
    u32 currentServerStatus;
    f32 currentPingDelay;
    f32 averagePingDelay;
    // Key of the current session, 0 for none.
    u32 currentSession;
    // session.kStatus*: none 0, pending 1, connected 2.
    u32 currentSessionStatus;
    // The current user environment's URL, and whether a script set it.
    String environmentURL;
    u8 environmentURLSet;
};
